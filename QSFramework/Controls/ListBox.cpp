#include "QSFramework/Controls/ListBox.h"

#include <algorithm>
#include <limits>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

bool IsSelectedValue(double value)
{
    return value >= 0.5;
}

} // namespace

LListBox::LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LListBox::~LListBox() = default;

void LListBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mListBoxHandlerRCPtr &&
        mListBoxHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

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
    return result;
}

// --- Items ---------------------------------------------------------------------------------

uint32_t LListBox::GetItemCount() const
{
    return mItemEntries.GetCount();
}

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

bool LListBox::IsItemSelectable(uint32_t) const
{
    return true;
}

int32_t LListBox::SetItemCount(uint32_t count)
{
    if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return QS_E_INVALIDARG;
    while (GetItemCount() < count) {
        const uint32_t before = GetItemCount();
        if (Failed(InsertItemEntry(before)) || GetItemCount() == before)
            break;
    }
    while (GetItemCount() > count)
        RemoveItem(GetItemCount() - 1);
    const int32_t reached = static_cast<int32_t>(GetItemCount());
    return GetItemCount() == count ? reached : -reached;
}

Result LListBox::SetItemTexts(const StringArrayT<WChar, char>& texts)
{
    return SetItems(CreateStringTagArray(texts));
}

Result LListBox::SetItems(const RCPtr<ItemObjectArray>& objectsRCPtr)
{
    if (!objectsRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t count = objectsRCPtr->GetCount();
    SetItemCount(count);
    // Item controls are bound once, after the last object is in.
    const bool wasBulk = mLayoutSuspended;
    mLayoutSuspended = true;
    Result result = QS_S_OK;
    for (uint32_t i = count; i-- > 0;) {
        result = SetItemObject(i, (*objectsRCPtr)[i]);
        if (Failed(result))
            break;
    }
    mLayoutSuspended = wasBulk;
    return result;
}

Result LListBox::SetItemObject(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr)
{
    if (index < GetItemCount())
        GetItemEntry(index).object = objectRCPtr;
    return QS_S_OK;
}

RCPtr<LTaggableObject> LListBox::GetItemObjectAt(uint32_t index)
{
    return index < GetItemCount() ? GetItemEntry(index).object : RCPtr<LTaggableObject>();
}

Result LListBox::RemoveItems(uint32_t start, uint32_t count)
{
    if (count == 0)
        return QS_S_FALSE;
    if (static_cast<uint64_t>(start) + count > GetItemCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    for (uint32_t i = start + count; i-- > start;)
        RemoveItem(i);
    return QS_S_OK;
}

Result LListBox::RemoveAllItems()
{
    if (GetItemCount() == 0)
        return QS_S_FALSE;
    return RemoveItems(0, GetItemCount()) >= 0 ? QS_S_OK : QS_E_FAIL;
}

int32_t LListBox::RemoveItem(uint32_t index)
{
    if (index >= GetItemCount())
        return QS_E_INVALIDARG;
    DeselectItem(index);
    RemoveItemEntry(index);
    const int32_t removed = static_cast<int32_t>(index);
    if (removed < mCaret) {
        if (removed < mAnchor) {
            --mCaret;
            --mAnchor;
        } else {
            mCaret = mAnchor = -1;
        }
    } else if (removed < mAnchor) {
        mCaret = mAnchor = -1;
    }
    return static_cast<int32_t>(GetItemCount());
}

// --- Selection -----------------------------------------------------------------------------

bool LListBox::IsItemSelected(uint32_t index)
{
    return index < GetItemCount() && IsSelectedValue(GetItemEntry(index).selectionValue);
}

Result LListBox::SetItemSelectionValue(uint32_t index, double value)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    ItemEntry& record = GetItemEntry(index);
    const bool was = IsSelectedValue(record.selectionValue);
    const bool now = IsSelectedValue(value);
    if (was != now)
        mSelectedCount += now ? 1 : -1;
    record.selectionValue = value;
    return QS_S_OK;
}

int32_t LListBox::SetSelection(int32_t first, int32_t last, bool exclusive)
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (first < 0 || first >= count)
        return QS_E_INVALIDARG;
    if (last < 0)
        last = first;
    last = std::min(last, count - 1);
    if (first == last && IsItemSelected(static_cast<uint32_t>(first)) && (!exclusive || mSelectedCount == 1))
        return first;
    RCPtr<LControl> holdRCPtr(this);
    mAnchor = first;
    mCaret = last;
    bool changed = false;
    if (exclusive) {
        const int32_t low = std::min(first, last);
        const int32_t high = std::max(first, last);
        for (int32_t i = count - 1; i >= 0; --i) {
            const bool inside = i >= low && i <= high;
            if (inside != IsItemSelected(static_cast<uint32_t>(i))) {
                SetItemSelectionValue(static_cast<uint32_t>(i), inside ? 1.0 : 0.0);
                changed = true;
            }
        }
    } else {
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
    if (changed)
        NotifySelectionChanged();
    return first;
}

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
        if (mAnchor == item)
            mAnchor = selected(item + 1) ? item + 1 : (selected(item - 1) ? item - 1 : -1);
    } else {
        const int32_t oldCaret = mCaret;
        int32_t caret;
        if (selected(item + 1)) {
            caret = item + 1;
        } else if (selected(item - 1)) {
            caret = item - 1;
        } else if (mAnchor >= 0 && mAnchor < static_cast<int32_t>(GetItemCount()) && mAnchor != item) {
            caret = mAnchor;
        } else {
            caret = -1;
            for (int32_t i = static_cast<int32_t>(GetItemCount()) - 1; i >= 0 && caret < 0; --i) {
                if (selected(i))
                    caret = i;
            }
            mAnchor = caret;
        }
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
    mCaret = mAnchor = -1;
    if (changed)
        NotifySelectionChanged();
}

void LListBox::NotifySelectionChanged()
{
    if (!mDropDownMode)
        Distribute(LNotification::Create(QSW("NID_SELECTION_CHANGE"), nullptr));
}

// --- Not yet built ---------------------------------------------------------------------

void LListBox::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LScrollView::OnConditionsChanged(conditionsRCPtr);
}

Result LListBox::HandleKey(const RCPtr<LKeyParam>&)
{
    return QS_S_FALSE;
}

int32_t LListBox::InsertItem(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr)
{
    if (index > GetItemCount())
        return QS_E_INVALIDARG;
    InsertItemEntry(index);
    GetItemEntry(index).object = objectRCPtr;
    return static_cast<int32_t>(index);
}

Result LListBox::SetItemAlternate(uint32_t index, bool alternate)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    GetItemEntry(index).alternate = alternate;
    return QS_S_FALSE;
}

Result LListBox::SetItemSeparator(uint32_t index, bool separator)
{
    if (index >= GetItemCount())
        return QS_S_OK;
    GetItemEntry(index).separator = separator;
    return QS_S_FALSE;
}

bool LListBox::IsItemAlternate(uint32_t index)
{
    return index < GetItemCount() && GetItemEntry(index).alternate;
}

void LListBox::SetItemEntryValues(uint32_t, const RCPtr<LTaggableObject>&, double, bool, bool) {}

Result LListBox::LoadItemsFromStringTable(const RCPtr<LStringTable>& tableRCPtr)
{
    return tableRCPtr ? QS_S_OK : QS_E_INVALIDARG;
}

Result LListBox::SetItemHidden(uint32_t index, bool)
{
    return index < GetItemCount() ? QS_S_FALSE : QS_E_INVALIDARG;
}

void LListBox::SwapItemEntries(uint32_t a, uint32_t b)
{
    std::swap(GetItemEntry(a), GetItemEntry(b));
}

Result LListBox::SortItemRange(uint32_t, uint32_t count)
{
    return count == 0 ? QS_S_FALSE : QS_S_OK;
}

bool LListBox::SortItems()
{
    return SortItemRange(0, GetItemCount()) >= 0;
}

double LListBox::GetItemSelectionValue(uint32_t index)
{
    return index < GetItemCount() ? GetItemEntry(index).selectionValue : 0.0;
}

const ArrayBuffer<uint32_t>& LListBox::GetSelectedIndices()
{
    return mSelectedIndices;
}

void LListBox::ActivateItem(int32_t) {}

int32_t LListBox::FindItemByText(const WString&, bool)
{
    return -1;
}

int32_t LListBox::SelectItemByText(const WString&, int32_t, bool)
{
    return -1;
}

NHRESULT LListBox::OnItemMouseDown(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

NHRESULT LListBox::OnItemMouseUp(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

NHRESULT LListBox::OnItemLeftDragChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

NHRESULT LListBox::OnItemHoverChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

NHRESULT LListBox::OnItemEdited(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

void LListBox::HandleItemPress(const RCPtr<LListBoxItem>&, const RCPtr<LMouseButtonParam>&) {}

void LListBox::HandleItemRightPress(const RCPtr<LListBoxItem>&, const RCPtr<LMouseButtonParam>&) {}

} // namespace QS
