/*
 * Keeps a list of item entries and shows them through row controls bound to the items at the
 * scroll offset. Item changes alter the entries first, then the rows, then the extent, the width
 * and the drop-down height; mLayoutSuspended postpones that last part so that a bulk change does
 * it once. Presses, hovers and keys reach SetSelection or DeselectItem, which keep the selected
 * count, the caret and the anchor in step and then notify. Receivers run in the middle of these
 * calls and may shorten or release the list, hence the held references and the repeated index
 * checks.
 */
#include "QSFramework/Controls/ListBox.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

// The one threshold for being selected: 0.5 is, 0.49 is not. mSelectedCount stays right only while
// the code that writes selection values compares them through this function.
bool IsSelectedValue(double value)
{
    return value >= 0.5;
}

// Key codes of the list's key table.
constexpr uint32_t kKeyUp = KeyCode::Pressed(VirtualKey::kUp);
constexpr uint32_t kKeyDown = KeyCode::Pressed(VirtualKey::kDown);
constexpr uint32_t kKeyShiftUp = KeyCode::Pressed(VirtualKey::kUp, KeyCode::kShift);
constexpr uint32_t kKeyShiftDown = KeyCode::Pressed(VirtualKey::kDown, KeyCode::kShift);
constexpr uint32_t kKeyLeft = KeyCode::Pressed(VirtualKey::kLeft);
constexpr uint32_t kKeyRight = KeyCode::Pressed(VirtualKey::kRight);
constexpr uint32_t kKeyPageUp = KeyCode::Pressed(VirtualKey::kPageUp);
constexpr uint32_t kKeyPageDown = KeyCode::Pressed(VirtualKey::kPageDown);
constexpr uint32_t kKeyHome = KeyCode::Pressed(VirtualKey::kHome);
constexpr uint32_t kKeyEnd = KeyCode::Pressed(VirtualKey::kEnd);
constexpr uint32_t kKeyEnter = KeyCode::Pressed(VirtualKey::kReturn);

constexpr uint32_t kModifierCtrl = 0x1;
constexpr uint32_t kModifierShift = 0x8;

const WChar* const kItemPrefix = QSW("ITEM.");
// Has to equal the length of kItemPrefix: LoadItemsFromStringTable skips this many characters to
// reach the number in a key such as ITEM.12.
constexpr int32_t kItemPrefixLength = 5;

// Whether an item's text matches a searched text: ordinal, or by the framework's
// unit-wise case folding.
bool TextMatches(const RCPtr<LTaggableObject>& objectRCPtr, const WString& text, bool caseSensitive)
{
    if (!objectRCPtr)
        return false;
    return objectRCPtr->ToString().Compare(text, caseSensitive) == 0;
}

} // namespace

LListBox::LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LListBox::~LListBox() = default;

// The list's own handler is asked first, and the scroll view sees a notification only when that
// handler answers NH_FORWARD_TO_BASE. Before the list is initialised there is no such detour.
void LListBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mListBoxHandlerRCPtr &&
        mListBoxHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

// Removes the registration from the list's handler as well as from the scroll view's side. The
// handler does not exist until Initialize has got past the scroll view's part, hence the check.
Result LListBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mListBoxHandlerRCPtr)
        mListBoxHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LListBox::Initialize()
{
    const Result result = LScrollView::Initialize();
    if (Failed(result))
        return result;
    mListBoxHandlerRCPtr = new LNotificationHandler<LListBox>(this);
    // The extent follows the items, not the item controls.
    SetAutoClientExtent(0, 0, 0);
    // With a templateItem child the items come from the string table; without one the string table
    // is not read here.
    const RCPtr<LControl> templateRCPtr = GetChild(QSW("templateItem"));
    if (templateRCPtr) {
        UseTemplateItem(templateRCPtr);
        LoadItemsFromStringTable(GetStringTable());
    } else {
        AdoptItemControls();
    }
    return result;
}

// --- Entries -------------------------------------------------------------------------------

uint32_t LListBox::GetItemCount() const
{
    return mItemEntries.GetCount();
}

// Does not check the index, so callers compare it with GetItemCount first. The reference must not
// be kept across an insertion or a removal, which moves the entries.
LListBox::ItemEntry& LListBox::GetItemEntry(uint32_t index)
{
    return mItemEntries[index];
}

Result LListBox::InsertItemEntry(uint32_t index)
{
    mItemEntries.InsertAt(index, ItemEntry());
    return QS_S_OK;
}

Result LListBox::RemoveItemEntry(uint32_t index)
{
    mItemEntries.RemoveCount(index, 1);
    return QS_S_OK;
}

// A refusal is not fatal to a bulk removal: RemoveUnselectedRange then answers false and
// RemoveItems takes the items out one at a time.
Result LListBox::RemoveItemEntries(uint32_t start, uint32_t count)
{
    // A class that keeps entries of its own has none here.
    if (GetItemCount() != mItemEntries.GetCount())
        return QS_E_NOTIMPL;
    mItemEntries.RemoveCount(start, count);
    return QS_S_OK;
}

// Exchanges whole entries, so the selection value and the flags travel with the object.
// SortItemRange relies on this, and also calls it with two equal indices just to learn whether
// exchanges are allowed.
Result LListBox::SwapItemEntries(uint32_t a, uint32_t b)
{
    std::swap(GetItemEntry(a), GetItemEntry(b));
    return QS_S_OK;
}

bool LListBox::IsItemSelectable(uint32_t) const
{
    return true;
}

// --- Items ---------------------------------------------------------------------------------

int32_t LListBox::InsertItem(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr)
{
    // An index equal to the count is accepted and appends.
    if (index > GetItemCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // The second test catches an entry store that reports success without having grown; the next
    // statement writes to the entry at this index.
    if (Failed(InsertItemEntry(index)) || index >= GetItemCount())
        return QS_E_FAIL;
    GetItemEntry(index).object = objectRCPtr;
    // The caret and the anchor stay on their items.
    const int32_t item = static_cast<int32_t>(index);
    // With the caret on item 2, an insertion at 2 moves it to 3 and an insertion at 3 leaves it
    // alone.
    if (mCaret >= item)
        ++mCaret;
    if (mAnchor >= item)
        ++mAnchor;
    // The rows follow the view, not the items: a bulk change fills them once at its end,
    // so a template that makes no row is not tried again for every item.
    if (!mLayoutSuspended)
        FillWithItemControls();
    RefreshItemControlsFrom(static_cast<int32_t>(index));
    if (!mLayoutSuspended) {
        UpdateClientExtent();
        NoteItemWidth(GetItemWidth(index));
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    if (mSorted)
        SortItems();
    return static_cast<int32_t>(index);
}

// Works in a fixed order: measure the item while it exists, deselect it, which may run receivers,
// drop its entry, then correct the hidden count, the caret and the anchor. Answers the number of
// items left, or the failure of RemoveItemEntry. Two flags postpone the rest: mLayoutSuspended the
// measuring and the extent, mRemovingItems the rows and the scroll position. The bulk callers set
// both and do that work themselves afterwards.
int32_t LListBox::RemoveItem(uint32_t index)
{
    if (index >= GetItemCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t width = mLayoutSuspended ? 0 : GetItemWidth(index);
    DeselectItem(index);
    // A receiver of the selection change may have removed items already.
    if (index >= GetItemCount())
        return static_cast<int32_t>(GetItemCount());
    // Read before the entry disappears; the count is lowered only once the removal has succeeded.
    const bool wasHidden = GetItemEntry(index).hidden;
    const Result removed = RemoveItemEntry(index);
    if (Failed(removed))
        return removed;
    if (wasHidden)
        --mHiddenCount;
    const int32_t item = static_cast<int32_t>(index);
    MoveCaretAndAnchorOffRemoved(item, static_cast<int32_t>(GetItemCount()));
    // A bulk removal settles the rows and the view once, at its end.
    if (!mRemovingItems)
        SettleRowsAfterRemoval(item);
    if (!mLayoutSuspended) {
        // The extent loses the row's height whatever the width does.
        UpdateClientExtent();
        ForgetItemWidth(width);
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    if (!mRemovingItems)
        KeepViewOnItems();
    return static_cast<int32_t>(GetItemCount());
}

// Moves both indices down when both lie beyond the removed item. If the item lies between them, or
// is the lower of the two, the stretch they mark is broken and both are cleared. With the caret on
// 5 and the anchor on 3, removing item 1 gives 4 and 2, while removing item 4 gives -1 and -1.
void LListBox::MoveCaretAndAnchorOffRemoved(int32_t item, int32_t countAfter)
{
    if (item < mCaret) {
        if (item < mAnchor) {
            --mCaret;
            --mAnchor;
        } else {
            mCaret = mAnchor = -1;
        }
    } else if (item < mAnchor) {
        mCaret = mAnchor = -1;
    }
    // A caret left on an item that was never selected (its value set directly) may now
    // point past the end.
    if (mCaret >= countAfter)
        mCaret = -1;
    if (mAnchor >= countAfter)
        mAnchor = -1;
}

void LListBox::SettleRowsAfterRemoval(int32_t from)
{
    // The offset stays, but the items under it moved up: with hidden items before the
    // top, or the top gone past the end, the offset now shows another index.
    const int32_t top = GetTopAtScrollOffset();
    const bool topMoved = top != mFirstShownItem;
    mFirstShownItem = top;
    FillWithItemControls();
    // With an unchanged top, the rows before the removed item still show the right items, so
    // binding can start at the removal. With a new top, each shown row stands for another item.
    RefreshItemControlsFrom(topMoved ? top : from);
}

void LListBox::KeepViewOnItems()
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    // Clamps the top to the last item: a top of 9 with six items left becomes 5. An empty list has
    // nothing to scroll to.
    if (count > 0)
        EnsureItemVisible(static_cast<uint32_t>(std::min(mFirstShownItem, count - 1)));
}

// Takes the whole range out in one step, or changes nothing and answers false when one of its
// items is selected or the entry store refuses. The range has to be valid, which RemoveItems has
// checked. Hidden items are counted beforehand, since their flags go with the entries.
bool LListBox::RemoveUnselectedRange(uint32_t start, uint32_t count)
{
    uint32_t hidden = 0;
    for (uint32_t i = start; i < start + count; ++i) {
        if (IsItemSelected(i))
            return false;
        hidden += GetItemEntry(i).hidden ? 1 : 0;
    }
    if (Failed(RemoveItemEntries(start, count)))
        return false;
    mHiddenCount -= hidden;
    // The caret and the anchor as the removals one at a time from the last leave them.
    const int32_t left = static_cast<int32_t>(GetItemCount());
    // Replays the removals with the count each would have left. Taking items 2 to 4 from ten
    // leaves seven, so the calls are item 4 with 9, item 3 with 8 and item 2 with 7; a caret and
    // an anchor on 8 end on 5.
    for (uint32_t i = start + count; i-- > start;)
        MoveCaretAndAnchorOffRemoved(static_cast<int32_t>(i), left + static_cast<int32_t>(i - start));
    return true;
}

Result LListBox::RemoveItems(uint32_t start, uint32_t count)
{
    if (count == 0)
        return QS_S_FALSE;
    // Added in 64 bits, because the sum of two large 32-bit numbers could wrap round and pass the
    // test.
    if (static_cast<uint64_t>(start) + count > GetItemCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    {
        // Both flags return to their former values at the end of this block, before the rows and
        // the extent are settled. If the caller had suspended the layout itself, the extent goes
        // on waiting for that caller.
        LFlagScope suspended(mLayoutSuspended, true);
        LFlagScope removing(mRemovingItems, true);
        // With no item of the range selected nothing is told between the removals, and
        // the entries go in one step; otherwise each goes as RemoveItem takes it, its
        // deselection told while the items after it are gone already.
        if (!RemoveUnselectedRange(start, count)) {
            // Goes from the last item down, so that a removal does not shift the items still to be
            // removed.
            for (uint32_t i = start + count; i-- > start;) {
                // Receivers of the selection changes may shorten the list meanwhile.
                if (i < GetItemCount())
                    RemoveItem(i);
            }
        }
    }
    SettleRowsAfterRemoval(static_cast<int32_t>(start));
    KeepViewOnItems();
    if (!mLayoutSuspended) {
        UpdateClientExtent();
        RecomputeContentWidth();
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    return QS_S_OK;
}

// Deselects everything in one go, so owners hear of it at most once, where RemoveItem would report
// each selected item. If an entry cannot be removed, the loop stops and QS_E_FAIL is answered; the
// counters are therefore rebuilt from the entries that remain instead of simply being zeroed.
Result LListBox::RemoveAllItems()
{
    if (GetItemCount() == 0)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    // Has to come while the items still exist, since afterwards there is no item 0 to scroll to.
    EnsureItemVisible(0);
    DeselectAll();
    Result result = QS_S_OK;
    for (uint32_t i = GetItemCount(); i-- > 0;) {
        if (Failed(RemoveItemEntry(i))) {
            result = QS_E_FAIL;
            break;
        }
    }
    // A receiver of DeselectAll's notification may have selected items again.
    mSelectedCount = 0;
    mHiddenCount = 0;
    for (uint32_t i = 0; i < GetItemCount(); ++i) {
        mSelectedCount += IsItemSelected(i) ? 1 : 0;
        mHiddenCount += GetItemEntry(i).hidden ? 1 : 0;
    }
    mCaret = mAnchor = -1;
    // The scroll to the first item above left the top on the first one shown, which a
    // hidden first item puts past it.
    mFirstShownItem = GetTopAtScrollOffset();
    FillWithItemControls();
    RefreshItemControlsFrom(0);
    if (!mLayoutSuspended) {
        RecomputeContentWidth();
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    return result;
}

// Grows the list with items that have no object, or shrinks it from the end. Answers the count
// when it was reached, and otherwise the count actually reached with its sign turned: a list that
// was to hold 10 items but stopped at 7 answers -7.
int32_t LListBox::SetItemCount(uint32_t count)
{
    // Item indices are passed around as int32_t, with -1 for none, so a longer list could not be
    // addressed.
    if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return QS_E_INVALIDARG;
    if (GetItemCount() == count)
        return static_cast<int32_t>(count);
    RCPtr<LControl> holdRCPtr(this);
    const bool wasSuspended = mLayoutSuspended;
    mLayoutSuspended = true;
    // Comparing with the length before the call ends the loop when an insertion brings no growth;
    // it would otherwise run for ever. The removal loop below is guarded in the same way.
    while (GetItemCount() < count) {
        const uint32_t before = GetItemCount();
        if (Failed(InsertItem(before, RCPtr<LTaggableObject>())) || GetItemCount() <= before)
            break;
    }
    if (GetItemCount() > count) {
        LFlagScope removing(mRemovingItems, true);
        while (GetItemCount() > count) {
            const uint32_t before = GetItemCount();
            if (Failed(RemoveItem(before - 1)) || GetItemCount() >= before)
                break;
        }
        // RemoveItem leaves the rows and the view alone while mRemovingItems is set, so they are
        // settled here once for the whole run.
        SettleRowsAfterRemoval(static_cast<int32_t>(GetItemCount()));
        KeepViewOnItems();
    }
    // InsertItem does not fill the rows while the layout is suspended, so the rows for appended
    // items are made here in one pass.
    FillWithItemControls();
    mLayoutSuspended = wasSuspended;
    if (!mLayoutSuspended) {
        UpdateClientExtent();
        RecomputeContentWidth();
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    const int32_t reached = static_cast<int32_t>(GetItemCount());
    return GetItemCount() == count ? reached : -reached;
}

Result LListBox::SetItemTexts(const StringArrayT<WChar, char>& texts)
{
    return SetItems(CreateStringTagArray(texts));
}

// Brings the list to the array's length and then replaces the objects in place, so items that were
// there before keep their selection values and flags. The first object that cannot be set ends the
// filling, and its failure is answered after the layout has been settled.
Result LListBox::SetItems(const RCPtr<ItemObjectArray>& objectsRCPtr)
{
    if (!objectsRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t count = objectsRCPtr->GetCount();
    // Measured once at the end rather than item by item.
    const bool wasSuspended = mLayoutSuspended;
    mLayoutSuspended = true;
    SetItemCount(count);
    const bool wasFilling = mFillingInvisibleList;
    mFillingInvisibleList = !IsVisible(true);
    Result result = QS_S_OK;
    // The smaller of the two counts, because SetItemCount may have stopped short of the length
    // asked for.
    for (uint32_t i = std::min(count, GetItemCount()); i-- > 0;) {
        result = SetItemObject(i, (*objectsRCPtr)[i]);
        if (Failed(result))
            break;
    }
    mFillingInvisibleList = wasFilling;
    mLayoutSuspended = wasSuspended;
    if (!mLayoutSuspended) {
        UpdateClientExtent();
        RecomputeContentWidth();
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    return result;
}

Result LListBox::SetItemObject(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    // Measured before the object is replaced, as the old width cannot be had afterwards. Bulk
    // callers suspend the layout, which skips both measurements, and compute the content width
    // once at their end.
    const int32_t oldWidth = mLayoutSuspended ? 0 : GetItemWidth(index);
    GetItemEntry(index).object = objectRCPtr;
    const int32_t slot = GetItemControlSlot(static_cast<int32_t>(index));
    if (slot >= 0) {
        int32_t updatedSlot = -1;
        UpdateItemControl(static_cast<int32_t>(index), updatedSlot);
    }
    if (mLayoutSuspended)
        return QS_S_OK;
    if (mDropDownMode) {
        UpdateClientExtent();
        FitHeightToContent(GetContentHeight());
    }
    if (index < GetItemCount() && !ForgetItemWidth(oldWidth))
        NoteItemWidth(GetItemWidth(index));
    return QS_S_OK;
}

RCPtr<LTaggableObject> LListBox::GetItemObjectAt(uint32_t index)
{
    return index < GetItemCount() ? GetItemEntry(index).object : RCPtr<LTaggableObject>();
}

// Reorders the objects alone; selection values, flags, the caret and the anchor stay at their
// positions. Each entry names the former index of the object that belongs there: {2, 0, 1} turns
// A, B, C into C, A, B.
Result LListBox::PermuteItemObjects(std::span<const uint32_t> formerIndices)
{
    const uint32_t count = GetItemCount();
    if (formerIndices.size() != count)
        return QS_E_INVALIDARG;
    // A former index out of range or named twice is refused before anything moves. Together with
    // the equal length this proves that each object is used exactly once.
    std::vector<bool> taken(count);
    for (const uint32_t former : formerIndices) {
        if (former >= count || taken[former])
            return QS_E_INVALIDARG;
        taken[former] = true;
    }
    RCPtr<LControl> holdRCPtr(this);
    std::vector<RCPtr<LTaggableObject>> objects(count);
    // Moves the objects aside first, since writing straight into the entries would overwrite
    // objects that have not been placed yet.
    for (uint32_t i = 0; i < count; ++i)
        objects[i] = std::move(GetItemEntry(i).object);
    for (uint32_t n = 0; n < count; ++n)
        GetItemEntry(n).object = std::move(objects[formerIndices[n]]);
    RefreshItemControlsFrom(mFirstShownItem);
    return QS_S_OK;
}

Result LListBox::SetItemAlternate(uint32_t index, bool alternate)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    GetItemEntry(index).alternate = alternate;
    int32_t slot = -1;
    UpdateItemControl(static_cast<int32_t>(index), slot);
    return QS_S_FALSE;
}

Result LListBox::SetItemSeparator(uint32_t index, bool separator)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    GetItemEntry(index).separator = separator;
    int32_t slot = -1;
    UpdateItemControl(static_cast<int32_t>(index), slot);
    return QS_S_FALSE;
}

bool LListBox::IsItemAlternate(uint32_t index)
{
    return index < GetItemCount() && GetItemEntry(index).alternate;
}

// Sets an item's object, selection value and two flags with a single row update; the hidden flag
// is left alone. The selection changes quietly here: no owner is told, and the caret and the
// anchor do not move, unlike with SetSelection.
void LListBox::SetItemEntryValues(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr, double selectionValue,
                                  bool alternate, bool separator)
{
    if (index >= GetItemCount())
        return;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t oldWidth = mLayoutSuspended ? 0 : GetItemWidth(index);
    {
        ItemEntry& entry = GetItemEntry(index);
        // The same rule as SetItemSelectionValue, so the count never drifts.
        const bool was = IsSelectedValue(entry.selectionValue);
        const bool now = IsSelectedValue(selectionValue);
        // Only a crossing of the threshold counts: going from 0.2 to 0.7 adds one, and going from
        // 0.6 to 1.0 changes nothing.
        if (was != now)
            mSelectedCount += now ? 1 : -1;
        entry.object = objectRCPtr;
        entry.selectionValue = selectionValue;
        entry.alternate = alternate;
        entry.separator = separator;
    }
    const int32_t slot = GetItemControlSlot(static_cast<int32_t>(index));
    if (slot >= 0) {
        int32_t updatedSlot = -1;
        UpdateItemControl(static_cast<int32_t>(index), updatedSlot);
    }
    if (mLayoutSuspended)
        return;
    if (mDropDownMode) {
        UpdateClientExtent();
        FitHeightToContent(GetContentHeight());
    }
    if (index < GetItemCount() && !ForgetItemWidth(oldWidth))
        NoteItemWidth(GetItemWidth(index));
}

Result LListBox::SetItemHidden(uint32_t index, bool hidden)
{
    if (index >= GetItemCount())
        return QS_E_INVALIDARG;
    // Also protects mHiddenCount, which would drift if an item were hidden or shown twice in a
    // row.
    if (GetItemEntry(index).hidden == hidden)
        return QS_S_FALSE;
    if (!hidden) {
        GetItemEntry(index).hidden = false;
        --mHiddenCount;
        return QS_S_OK;
    }
    RCPtr<LControl> holdRCPtr(this);
    // A hidden item must not remain part of the selection. This can notify owners before the item
    // is marked as hidden.
    DeselectItem(index);
    // A receiver of the selection change may have removed the item.
    if (index >= GetItemCount())
        return QS_S_FALSE;
    GetItemEntry(index).hidden = true;
    ++mHiddenCount;
    if (static_cast<int32_t>(index) == mFirstShownItem) {
        // No valid top: the scroll below picks the first shown item afresh.
        mFirstShownItem = static_cast<int32_t>(GetItemCount());
        EnsureItemVisible(index);
        // No scroll chose a top: the offset stayed where it was (the new top lies on the
        // same row), or nothing is left to show. The top is the one that offset shows and
        // the rows are bound again, or the first row would go on showing the hidden item.
        if (mFirstShownItem >= static_cast<int32_t>(GetItemCount())) {
            mFirstShownItem = GetTopAtScrollOffset();
            RefreshItemControlsFrom(mFirstShownItem);
        }
    }
    return QS_S_OK;
}

Result LListBox::LoadItemsFromStringTable(const RCPtr<LStringTable>& tableRCPtr)
{
    if (!tableRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // The old items go before the table is read, so a table without usable item keys leaves the
    // list empty.
    RemoveAllItems();
    Array<LStringTable::IdAndText> strings;
    tableRCPtr->GetAllStrings(strings);
    std::vector<WString> texts;
    const WString prefix(kItemPrefix);
    for (uint32_t i = 0; i < strings.GetCount(); ++i) {
        const WString& key = strings[i].first;
        if (!key.StartsWith(prefix))
            continue;
        const int32_t number = Text::ParseInt32(std::span<const WChar>(
            key.GetString() + kItemPrefixLength, static_cast<size_t>(key.GetLength() - kItemPrefixLength)));
        // A negative or absurd number is a typing error; it must not size the list.
        if (number < 0 || number > kMaxStringTableItem)
            continue;
        // Numbers may come in any order and with gaps. The keys ITEM.0 and ITEM.3 alone give four
        // items, of which 1 and 2 have empty text. If two keys read as the same number, the one
        // that comes later in the table wins.
        if (texts.size() <= static_cast<size_t>(number))
            texts.resize(static_cast<size_t>(number) + 1);
        texts[static_cast<size_t>(number)] = strings[i].second;
    }
    const bool wasSuspended = mLayoutSuspended;
    mLayoutSuspended = true;
    SetItemCount(static_cast<uint32_t>(texts.size()));
    for (uint32_t i = 0; i < texts.size() && i < GetItemCount(); ++i)
        SetItemObject(i, CreateStringTag(texts[i]));
    mLayoutSuspended = wasSuspended;
    if (!mLayoutSuspended) {
        UpdateClientExtent();
        RecomputeContentWidth();
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    return QS_S_OK;
}

// --- Selection -----------------------------------------------------------------------------

double LListBox::GetItemSelectionValue(uint32_t index)
{
    return index < GetItemCount() ? GetItemEntry(index).selectionValue : 0.0;
}

bool LListBox::IsItemSelected(uint32_t index)
{
    return index < GetItemCount() && IsSelectedValue(GetItemEntry(index).selectionValue);
}

// Stores the value, keeps mSelectedCount right and updates the item's row, but tells no owner and
// moves neither the caret nor the anchor. SetSelection, DeselectItem and DeselectAll build on it
// and notify once when they have finished.
Result LListBox::SetItemSelectionValue(uint32_t index, double value)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    {
        ItemEntry& entry = GetItemEntry(index);
        const bool was = IsSelectedValue(entry.selectionValue);
        const bool now = IsSelectedValue(value);
        if (was != now)
            mSelectedCount += now ? 1 : -1;
        entry.selectionValue = value;
    }
    int32_t slot = -1;
    UpdateItemControl(static_cast<int32_t>(index), slot);
    return QS_S_OK;
}

// Selects the items from first to last, in either direction; a negative last means first alone.
// The anchor goes to first and the caret to last, and an exclusive call also clears the items
// outside the range. Answers first, or QS_E_INVALIDARG with nothing changed. Owners are told once,
// after the scroll, and only if an item's state changed.
int32_t LListBox::SetSelection(int32_t first, int32_t last, bool exclusive)
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (first < 0 || first >= count)
        return QS_E_INVALIDARG;
    if (last < 0)
        last = first;
    // A range past the end would walk off the entries and leave the caret outside.
    if (last >= count)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // The item already has the state asked for, so it is only scrolled into view. The caret and
    // the anchor stay where they were, and nobody is told.
    if (first == last && IsItemSelected(static_cast<uint32_t>(first)) && (!exclusive || mSelectedCount == 1)) {
        EnsureItemVisible(static_cast<uint32_t>(first));
        return first;
    }
    mAnchor = first;
    mCaret = last;
    bool changed = false;
    if (exclusive) {
        const int32_t low = std::min(first, last);
        const int32_t high = std::max(first, last);
        // Writes only the items whose state differs from the wanted one. With 1 and 3 selected and
        // a range of 3 to 4, item 4 is set, item 1 is cleared and item 3 is not touched.
        for (int32_t i = count - 1; i >= 0; --i) {
            const bool inside = i >= low && i <= high;
            if (inside != IsItemSelected(static_cast<uint32_t>(i))) {
                SetItemSelectionValue(static_cast<uint32_t>(i), inside ? 1.0 : 0.0);
                changed = true;
            }
        }
    } else {
        // A range from 5 to 3 is walked as 5, 4, 3, with the caret following. The end test stands
        // after the work so that last itself is included in both directions.
        const int32_t step = last >= first ? 1 : -1;
        for (int32_t i = first;; i += step) {
            mCaret = i;
            if (!IsItemSelected(static_cast<uint32_t>(i))) {
                SetItemSelectionValue(static_cast<uint32_t>(i), 1.0);
                changed = true;
            }
            if (i == last)
                break;
        }
    }
    EnsureItemVisible(static_cast<uint32_t>(mCaret));
    if (changed)
        NotifySelectionChanged();
    return first;
}

// Deselects one item and finds new places for the caret and the anchor if they stood on it.
// Answers QS_S_FALSE, without telling anyone, when the item was not selected or the index is past
// the end. The notification comes last, so receivers find the caret and the anchor already
// settled.
Result LListBox::DeselectItem(uint32_t index)
{
    if (!IsItemSelected(index))
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    SetItemSelectionValue(index, 0.0);
    const int32_t item = static_cast<int32_t>(index);
    auto selected = [this](int32_t i) { return i >= 0 && IsItemSelected(static_cast<uint32_t>(i)); };
    if (mSelectedCount == 0) {
        mCaret = mAnchor = -1;
    } else if (item != mCaret) {
        // The caret is elsewhere and stays. The anchor moves to a selected neighbour, the
        // following one before the preceding one, and is cleared if neither is selected.
        if (mAnchor == item)
            mAnchor = selected(item + 1) ? item + 1 : (selected(item - 1) ? item - 1 : -1);
    } else {
        const int32_t oldCaret = mCaret;
        int32_t caret;
        // The caret looks for a new place in this order: the next item, the previous one, the
        // anchor, then the highest selected index. With 2 and 6 selected, the anchor on 2 and the
        // caret on 6, deselecting 6 puts the caret on 2.
        if (selected(item + 1)) {
            caret = item + 1;
        } else if (selected(item - 1)) {
            caret = item - 1;
        } else if (mAnchor >= 0 && mAnchor < static_cast<int32_t>(GetItemCount()) && mAnchor != item) {
            caret = mAnchor;
        } else {
            const ArrayBuffer<uint32_t>& indices = GetSelectedIndices();
            caret = indices.GetCount() > 0 ? static_cast<int32_t>(indices[indices.GetCount() - 1]) : -1;
            mAnchor = caret;
        }
        // An anchor that shared the caret's item moves along. With 3 and 4 selected and both on 3,
        // deselecting 3 puts both on 4.
        if (mAnchor == oldCaret)
            mAnchor = caret;
        mCaret = caret;
    }
    NotifySelectionChanged();
    return QS_S_OK;
}

void LListBox::DeselectAll()
{
    RCPtr<LControl> holdRCPtr(this);
    bool changed = false;
    for (uint32_t i = GetItemCount(); i-- > 0;) {
        if (IsItemSelected(i)) {
            SetItemSelectionValue(i, 0.0);
            changed = true;
        }
    }
    // Cleared even if nothing was selected, while owners are told only of a real change.
    mCaret = mAnchor = -1;
    if (changed)
        NotifySelectionChanged();
}

// Answers the indices in ascending order in a buffer that belongs to the list. The next call
// refills that buffer, and DeselectItem makes such a call, so a caller that deselects while
// walking the result needs a copy.
const ArrayBuffer<uint32_t>& LListBox::GetSelectedIndices()
{
    mSelectedIndices.SetCount(0);
    for (uint32_t i = 0; i < GetItemCount(); ++i) {
        if (IsItemSelected(i))
            mSelectedIndices.Add(i);
    }
    return mSelectedIndices;
}

void LListBox::NotifySelectionChanged()
{
    // Receivers may clear the list or drop the last reference to it.
    RCPtr<LControl> holdRCPtr(this);
    // Runs in both modes, while the notification below is kept from the owners of a drop-down
    // list.
    OnSelectionChanged();
    if (!mDropDownMode)
        Distribute(LNotification::Create(QSW("NID_SELECTION_CHANGE"), nullptr));
}

// --- Presses on rows -----------------------------------------------------------------------

namespace {

// A button parameter like the row's, its point moved into the root window's coordinates.
RCPtr<LMouseButtonParam> ToRootWindowPoint(const LListBox& listBox, const LControl& itemControl,
                                           const LMouseButtonParam& button)
{
    const DoubleRect& rect = itemControl.GetRect();
    const DoublePoint& scroll = listBox.GetScrollOffset();
    const DoublePoint root = listBox.GetRootPosition();
    // The row's rectangle does not include the scroll, so the offset comes off before the list's
    // own position is added. A row at y 300, scrolled by 250 in a list at y 40, starts at 90; a
    // press 5 pixels into it lies at 95.
    const IntPoint origin = DoublePointToIntPoint({rect.x - scroll.x + root.x, rect.y - scroll.y + root.y});
    const IntPoint point{button.GetPoint().x + origin.x, button.GetPoint().y + origin.y};
    return LMouseButtonParam::Create(button.GetButton(), point, button.GetModifiers(), button.IsDoubleClick(),
                                     button.GetButtonState(), button.GetClickIndex());
}

// The point, in root-window coordinates, as a point in the control.
IntPoint ToControlPoint(const LControl& control, const IntPoint& rootPoint)
{
    const IntPoint origin = DoublePointToIntPoint(control.GetRootPosition());
    return {rootPoint.x - origin.x, rootPoint.y - origin.y};
}

} // namespace

// Decides whether a press acts now or at the release. With single selection it acts at once; with
// multiple selection it does so only on an item that is not selected yet, and OnItemMouseUp
// handles the others. Button 4 takes the right-press path, which a drop-down list leaves out.
NHRESULT LListBox::OnItemMouseDown(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LListBoxItem> itemRCPtr = ItemControlOf(distributorRCPtr);
    auto* button = dynamic_cast<LMouseButtonParam*>(notificationRCPtr->GetPayload().Get());
    if (!itemRCPtr || button == nullptr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LMouseButtonParam> rootButtonRCPtr = ToRootWindowPoint(*this, *itemRCPtr, *button);
    if (button->GetButton() == 1) {
        // In a drop-down list the selection follows the pointer, in OnItemHoverChange, so a press
        // selects nothing here.
        if (mDropDownMode)
            return 0;
        if (!mMultipleSelection) {
            HandleItemPress(itemRCPtr, rootButtonRCPtr);
            return 0;
        }
        const int32_t index = GetIndexOfItemControl(itemRCPtr);
        // A press on a selected item may start a drag of the selection: it waits for
        // the release.
        if (index >= 0 && !IsItemSelected(static_cast<uint32_t>(index))) {
            HandleItemPress(itemRCPtr, rootButtonRCPtr);
            // Remembers that this press has been dealt with. Otherwise its release would find the
            // item selected and handle it again, which in the toggling style would deselect it at
            // once.
            mPendingPressItem = index;
        }
    } else if (button->GetButton() == 4 && !mDropDownMode) {
        HandleItemRightPress(itemRCPtr, rootButtonRCPtr);
    }
    return 0;
}

NHRESULT LListBox::OnItemMouseUp(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LListBoxItem> itemRCPtr = ItemControlOf(distributorRCPtr);
    auto* button = dynamic_cast<LMouseButtonParam*>(notificationRCPtr->GetPayload().Get());
    if (!itemRCPtr || button == nullptr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    if (button->GetButton() == 1 && !mDropDownMode && mMultipleSelection) {
        const int32_t index = GetIndexOfItemControl(itemRCPtr);
        // A press on an already selected item left mPendingPressItem at -1, so it is handled now.
        // An item selected by this very press is skipped.
        if (index >= 0 && IsItemSelected(static_cast<uint32_t>(index)) && index != mPendingPressItem)
            HandleItemPress(itemRCPtr, ToRootWindowPoint(*this, *itemRCPtr, *button));
    }
    // Without this, a later click on the same, now selected, item would be mistaken for the press
    // already handled.
    mPendingPressItem = -1;
    return 0;
}

// Applies a press according to the selection mode. Single selection selects just the item. Style 1
// does the same for a plain press, extends from the anchor with Shift, toggles with Ctrl, and adds
// the item as the new anchor with both. Other styles toggle whatever the modifiers. The button's
// point has to be in root-window coordinates, because MovePressToItem converts it back.
void LListBox::HandleItemPress(const RCPtr<LListBoxItem>& itemControlRCPtr,
                               const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!itemControlRCPtr || !buttonRCPtr)
        return;
    const int32_t index = GetIndexOfItemControl(itemControlRCPtr);
    if (index < 0)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t modifiers = buttonRCPtr->GetModifiers();
    const bool ctrl = (modifiers & kModifierCtrl) != 0;
    const bool shift = (modifiers & kModifierShift) != 0;
    auto toggle = [this, index]() {
        if (IsItemSelected(static_cast<uint32_t>(index)))
            DeselectItem(static_cast<uint32_t>(index));
        else
            SetSelection(index, index, false);
    };
    if (!mMultipleSelection) {
        SetSelection(index, index, true);
        // SetSelection scrolls the item into view, which can leave it on a different row from the
        // one pressed; the press then has to move to that row.
        MovePressToItem(itemControlRCPtr, index, LRootWindow::kLeftButton, buttonRCPtr->GetPoint());
    } else if (mSelectionStyle == 1) {
        if (shift) {
            // Set here because SetSelection returns early for an item that is already selected and
            // would then leave the caret, and with Ctrl the anchor, where they were.
            mCaret = index;
            if (ctrl) {
                mAnchor = index;
                SetSelection(index, index, false);
            } else {
                // The anchor stays put, so repeated presses grow or shrink the range from the same
                // end. With the anchor on 2, a press on 5 selects 2 to 5, and one on 4 then
                // selects 2 to 4.
                SetSelection(mAnchor, index, true);
            }
        } else if (ctrl) {
            toggle();
        } else {
            SetSelection(index, index, true);
        }
    } else {
        toggle();
    }
    if (buttonRCPtr->IsDoubleClick())
        Distribute(LNotification::Create(QSW("NID_ITEM_DOUBLE_CLICKED"), nullptr));
}

// Reports the item's index without changing the selection. The double-click press sends no second
// notification, but it is still moved to the row that shows the item.
void LListBox::HandleItemRightPress(const RCPtr<LListBoxItem>& itemControlRCPtr,
                                    const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!itemControlRCPtr || !buttonRCPtr)
        return;
    const int32_t index = GetIndexOfItemControl(itemControlRCPtr);
    if (index < 0)
        return;
    RCPtr<LControl> holdRCPtr(this);
    if (!buttonRCPtr->IsDoubleClick())
        Distribute(LNotification::Create(QSW("NID_ITEM_RIGHT_CLICK"),
                                         RCPtr<LRefCountedObject>(new LHolder<int>(index))));
    MovePressToItem(itemControlRCPtr, index, LRootWindow::kRightButton, buttonRCPtr->GetPoint());
}

// Hands a running press over to the row that shows the item now, after a scroll or a change made
// by a receiver. Does nothing if the item is gone, has no row, or is still shown by the row that
// was pressed.
void LListBox::MovePressToItem(const RCPtr<LListBoxItem>& pressedRCPtr, int32_t index, int32_t button,
                               const IntPoint& rootPoint)
{
    // The receivers of the press may have changed the list: the item may be gone.
    if (index < 0 || static_cast<uint32_t>(index) >= GetItemCount())
        return;
    const int32_t slot = GetItemControlSlot(index);
    if (slot < 0)
        return;
    const RCPtr<LListBoxItem> nowRCPtr = GetItemControl(static_cast<uint32_t>(slot));
    if (!nowRCPtr || nowRCPtr == pressedRCPtr)
        return;
    // The same point within the row, on the row that shows the item now.
    const IntPoint local = ToControlPoint(*pressedRCPtr, rootPoint);
    nowRCPtr->BeginMouseDrag(button, local.x, local.y);
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr)
        return;
    const IntPoint origin = DoublePointToIntPoint(nowRCPtr->GetRootPosition());
    IntPoint screen{origin.x + local.x, origin.y + local.y};
    if (IWindowOSServices* services = rootWindowRCPtr->GetWindowServices())
        services->ClientToScreen(screen, screen);
    // Takes the cursor to the same spot within the new row, so that it still points at the pressed
    // item. The hover control is then set to that row as well.
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->SetCursorPos(screen.x, screen.y);
    rootWindowRCPtr->SetHoverControl(nowRCPtr);
}

NHRESULT LListBox::OnItemHoverChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LListBoxItem> itemRCPtr = ItemControlOf(distributorRCPtr);
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (!itemRCPtr || conditions == nullptr || !itemRCPtr->IsEnabled(true))
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t previous = conditions->GetPreviousMask();
    const uint32_t current = conditions->GetCurrentMask();
    const DoublePoint point = conditions->GetPoint();
    int32_t index = GetIndexOfItemControl(itemRCPtr);
    // True only on entry, when none of these condition bits was set before and at least one is
    // now. Further condition changes under a resting pointer therefore do not select again.
    if (mDropDownMode && (current & kConditionHoverOrHighlighted) != 0 &&
        (previous & kConditionHoverOrHighlighted) == 0 && index >= 0 && static_cast<uint32_t>(index) < GetItemCount() &&
        IsItemSelectable(static_cast<uint32_t>(index))) {
        SetSelection(index, -1, true);
        // Looked up again because the selection may have scrolled the list and bound this row to
        // another item.
        index = GetIndexOfItemControl(itemRCPtr);
    }
    Distribute(LNotification::Create(
        QSW("NID_ITEM_HOVER_CONDITION_CHANGE"),
        RCPtr<LRefCountedObject>(new LItemConditionsParam(previous, current, point, index,
                                                          itemRCPtr->GetCurrentLookIndex(),
                                                          itemRCPtr->GetConditionFlags().hover))));
    return 0;
}

NHRESULT LListBox::OnItemLeftDragChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                        const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LListBoxItem> itemRCPtr = ItemControlOf(distributorRCPtr);
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (!itemRCPtr || conditions == nullptr || !itemRCPtr->IsEnabled(true))
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    Distribute(LNotification::Create(
        QSW("NID_ITEM_LEFT_DRAG_CONDITION_CHANGE"),
        RCPtr<LRefCountedObject>(new LItemConditionsParam(
            conditions->GetPreviousMask(), conditions->GetCurrentMask(), conditions->GetPoint(),
            GetIndexOfItemControl(itemRCPtr), itemRCPtr->GetCurrentLookIndex(), itemRCPtr->GetConditionFlags().hover))));
    return 0;
}

// Stores the edited text in both places that hold the entry: the row's copy and the list's own. A
// payload that is not a string leaves the item unchanged, but NID_ITEM_EDITED is sent all the
// same, with the item's index.
NHRESULT LListBox::OnItemEdited(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LListBoxItem> itemRCPtr = ItemControlOf(distributorRCPtr);
    if (!itemRCPtr)
        return 1;
    const int32_t index = FindItemIndexOfItemControl(itemRCPtr);
    if (index < 0)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LTaggableString> textRCPtr =
        RCPtr<LTaggableString>::Downcast(RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()));
    if (textRCPtr) {
        ItemEntry entry = itemRCPtr->GetItemEntry();
        RCPtr<LTaggableObject> objectRCPtr;
        const RCPtr<ItemObjectArray> choicesRCPtr = RCPtr<ItemObjectArray>::Downcast(entry.object);
        if (itemRCPtr->HasComboBoxEditor() && choicesRCPtr) {
            // A combo editor's item is its list of choices, named by the chosen text.
            choicesRCPtr->SetName(*textRCPtr);
            objectRCPtr = entry.object;
        } else {
            objectRCPtr = textRCPtr;
        }
        entry.object = objectRCPtr;
        itemRCPtr->SetItemEntry(entry, true);
        // The row has just been given its new entry, so the index is compared with the count once
        // more before the list's entry is written.
        if (static_cast<uint32_t>(index) < GetItemCount()) {
            GetItemEntry(static_cast<uint32_t>(index)).object = objectRCPtr;
            RefreshItem(static_cast<uint32_t>(index));
        }
    }
    Distribute(LNotification::Create(QSW("NID_ITEM_EDITED"), RCPtr<LRefCountedObject>(new LHolder<int>(index))));
    return 1;
}

// --- Looks and keys ------------------------------------------------------------------------

void LListBox::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LScrollView::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    // The exclusive-or leaves the bits that differ, so a change of hover alone does not select a
    // look.
    const uint32_t changed = conditionsRCPtr->GetPreviousMask() ^ conditionsRCPtr->GetCurrentMask();
    if ((changed & (kConditionEnabled | kConditionHasFocus)) == 0)
        return;
    // Look 0 is the normal one, 1 the disabled and 2 the focused. Disabled is tested first and
    // wins over the focus, and a skin that lacks the chosen look falls back to 0.
    uint32_t look = 0;
    if (!IsEnabled(true))
        look = 1;
    else if ((conditionsRCPtr->GetCurrentMask() & kConditionHasFocus) != 0)
        look = 2;
    if (look >= GetLooks().GetCount() || !GetLooks()[look])
        look = 0;
    SelectLook(look);
}

// Answers QS_S_OK for each key in the list's table, even when it has no effect, such as Up on the
// first item, and 1 for the rest. Up and Down move the selection, the paging and sideways keys go
// to the scroll bars, and Enter activates the caret's item.
Result LListBox::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const KeyCode& key = keyRCPtr->GetKeyCode();
    const uint32_t code = key.code;
    auto matches = [code](uint32_t tableKey) { return KeyCode::Matches(tableKey, code); };
    const int32_t count = static_cast<int32_t>(GetItemCount());
    auto navigable = [this](int32_t i) {
        return !GetItemEntry(static_cast<uint32_t>(i)).hidden && IsItemSelectable(static_cast<uint32_t>(i));
    };
    // Hands the key to a scroll bar, naming the list as its sender. A skin may leave a bar out;
    // the key then does nothing but still counts as handled.
    auto passToBar = [this, &key](const WChar* name) {
        const RCPtr<LControl> barRCPtr = GetChild(name);
        if (barRCPtr)
            SendNotificationTo(NotificationReceiverRCPtr(barRCPtr), QSW("NID_SIBLING_KEY"),
                               LSiblingKeyParam::Create(key, RCPtr<LControl>(this)));
    };
    const bool up = matches(kKeyUp) || matches(kKeyShiftUp);
    const bool down = matches(kKeyDown) || matches(kKeyShiftDown);
    if (up || down) {
        int32_t target = -1;
        if (up) {
            // Searches upwards for the nearest item that is shown and selectable: from 4, with 3
            // hidden, it finds 2. Without a caret, or with it on item 0, there is no target and
            // the selection stays.
            for (int32_t i = std::min(mCaret, count) - 1; mCaret > 0 && i >= 0 && target < 0; --i) {
                if (navigable(i))
                    target = i;
            }
        } else {
            // Without a caret the search starts at item 0, so the first Down selects the first
            // item that can be reached.
            for (int32_t i = std::max(mCaret + 1, 0); i < count && target < 0; ++i) {
                if (navigable(i))
                    target = i;
            }
        }
        if (target >= 0) {
            const bool shift = matches(kKeyShiftUp) || matches(kKeyShiftDown);
            if (shift && mMultipleSelection)
                SetSelection(mAnchor, target, false);
            else
                SetSelection(target, -1, true);
        }
        return QS_S_OK;
    }
    if (matches(kKeyLeft) || matches(kKeyRight)) {
        passToBar(QSW("hBar"));
        return QS_S_OK;
    }
    if (matches(kKeyPageUp) || matches(kKeyPageDown)) {
        passToBar(QSW("vBar"));
        return QS_S_OK;
    }
    if (matches(kKeyHome) || matches(kKeyEnd)) {
        passToBar(QSW("hBar"));
        passToBar(QSW("vBar"));
        return QS_S_OK;
    }
    if (matches(kKeyEnter)) {
        if (mCaret >= 0)
            ActivateItem(mCaret);
        return QS_S_OK;
    }
    return 1;
}

// --- Activation, search and sorting --------------------------------------------------------

void LListBox::ActivateItem(int32_t index)
{
    // A caret can stand on an item that a derived class declares not selectable; such an item is
    // not activated.
    if (index < 0 || static_cast<uint32_t>(index) >= GetItemCount() ||
        !IsItemSelectable(static_cast<uint32_t>(index)))
        return;
    RCPtr<LControl> holdRCPtr(this);
    // OnItemActivation can veto: if it answers false, a drop-down list stays open and owners hear
    // nothing.
    const bool go = OnItemActivation();
    if (!go)
        return;
    // A drop-down list is hidden before its owner is told, so the receiver finds it already
    // closed.
    if (mDropDownMode)
        SetVisible(false);
    if (GetParent())
        Distribute(LNotification::Create(QSW("NID_ITEM_ACTIVATED"), nullptr));
}

// Searches from the end, so of several items with the same text the highest index is answered; -1
// if there is none. An item without an object does not match, not even an empty text.
int32_t LListBox::FindItemByText(const WString& text, bool caseSensitive)
{
    for (uint32_t i = GetItemCount(); i-- > 0;) {
        if (TextMatches(GetItemEntry(i).object, text, caseSensitive))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Searches forward from the item behind `after` and wraps round, so repeated calls step through
// equal texts. With five items and `after` at 3 the order is 4, 0, 1, 2, 3. An `after` outside the
// list starts at item 0. Answers SetSelection's result, or -1 without a match.
int32_t LListBox::SelectItemByText(const WString& text, int32_t after, bool caseSensitive)
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (after < -1 || after >= count)
        after = -1;
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t i = (after + k) % count;
        if (TextMatches(GetItemEntry(static_cast<uint32_t>(i)).object, text, caseSensitive))
            return SetSelection(i, -1, true);
    }
    return -1;
}

// Sorts part of the list by the objects' text, ignoring case. The order is worked out on copies of
// the texts, and the entries are then brought into it by exchanges through SwapItemEntries, the
// one operation a class with its own entries has to provide. The caret and the anchor move with
// their items, and owners are not told.
Result LListBox::SortItemRange(uint32_t first, uint32_t count)
{
    if (count == 0)
        return QS_S_FALSE;
    if (static_cast<uint64_t>(first) + count > GetItemCount())
        return QS_E_INVALIDARG;
    // A list that refuses exchanges is asked before anything moves, so a refusal
    // leaves the order, the caret and the anchor as they were.
    if (const Result refused = SwapItemEntries(first, first); Failed(refused))
        return refused;
    RCPtr<LControl> holdRCPtr(this);
    struct Key {
        uint32_t oldIndex;
        WString text;
    };
    std::vector<Key> keys;
    keys.reserve(count);
    for (uint32_t i = first; i < first + count; ++i)
        keys.push_back({i, GetObjectText(GetItemEntry(i).object)});
    // Stable, so items of equal text keep their order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.text.Compare(b.text, false) < 0; });

    // newPosition[old - first]: where the item at old goes.
    std::vector<uint32_t> newPosition(count);
    for (uint32_t k = 0; k < count; ++k)
        newPosition[keys[k].oldIndex - first] = first + k;
    // An index outside the sorted range stays as it is, including -1 for none.
    auto follow = [&](int32_t& index) {
        if (index >= static_cast<int32_t>(first) && static_cast<uint32_t>(index) < first + count)
            index = static_cast<int32_t>(newPosition[static_cast<uint32_t>(index) - first]);
    };
    follow(mCaret);
    follow(mAnchor);

    // at[p]: the original index of the entry now at first + p; where[o]: the position
    // now holding the entry that started at first + o.
    std::vector<uint32_t> at(count), where(count);
    for (uint32_t p = 0; p < count; ++p)
        at[p] = where[p] = p;
    // Fills the positions from the front, each with one exchange at most. For C, A, B the sorted
    // former indices are 1, 2, 0: exchanging positions 0 and 1 gives A, C, B, exchanging 1 and 2
    // gives A, B, C, and position 2 is then already right.
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t wanted = keys[k].oldIndex - first;
        // An entry may have been displaced by an earlier exchange, so its present position is
        // looked up instead of its original one. In the example above, C has moved from 0 to 1 and
        // then to 2.
        const uint32_t from = where[wanted];
        if (from == k)
            continue;
        SwapItemEntries(first + k, first + from);
        const uint32_t displaced = at[k];
        at[from] = displaced;
        where[displaced] = from;
        at[k] = wanted;
        where[wanted] = k;
    }
    RefreshItemControlsFrom(mFirstShownItem);
    if (mCaret >= 0)
        EnsureItemVisible(static_cast<uint32_t>(mCaret));
    return QS_S_OK;
}

bool LListBox::SortItems()
{
    // Success codes are not negative, so an empty list, for which SortItemRange answers
    // QS_S_FALSE, counts as sorted.
    return SortItemRange(0, GetItemCount()) >= 0;
}

} // namespace QS
