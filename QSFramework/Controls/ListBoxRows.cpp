// The list box's rows: where the item controls come from, which item each shows,
// scrolling by rows, the content extent and width, drop-down sizing and the mouse in
// drop-down mode.
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/ListBox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

const WChar* const kTemplateItemName = QSW("templateItem");
const WChar* const kMouseDownId = QSW("NID_MOUSE_DOWN");
const WChar* const kMouseUpId = QSW("NID_MOUSE_UP");

// Ten times the machine epsilon of a double. Neighbouring doubles from 16 upwards already lie
// further apart than this, so for ordinary pixel extents the test in UpdateClientExtent amounts to
// an exact comparison.
constexpr double kRowExtentEpsilon = 2.220446049250313e-15;

// Asks whether the list itself widens to its longest entry. A missing descriptor or font counts as
// no, so callers may pass the template descriptor before one has been set.
bool HasExpandingFont(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return descriptorRCPtr && descriptorRCPtr->GetFont() &&
           descriptorRCPtr->GetFont()->GetXOverflow() == LFontDescriptor::kOverflowExpand;
}

bool HasEditor(const RCPtr<LListBoxItem>& itemRCPtr)
{
    // Looks at the bound editor first and then for a child by the editor's name, so a row whose
    // editor child exists but is not yet bound counts as editable too.
    return itemRCPtr->GetEditor() || itemRCPtr->GetChild(LListBoxItem::kEditorName);
}

// The part of a control's height outside its current look's client area (none without
// a look), whole pixels.
double NonClientHeight(const LControl& control)
{
    if (!control.GetLook(-1))
        return 0.0;
    // The fraction is dropped, not rounded: a rect 24.8 high around a client area of 20 gives 4.
    return std::trunc(control.GetRect().height - control.GetLookClientRect(-1).height);
}

} // namespace

double LListBox::GetNonClientHeight() const { return NonClientHeight(*this); }

// --- Where the rows come from ----------------------------------------------------------------

Result LListBox::UseTemplateItem(const RCPtr<LControl>& templateRCPtr)
{
    if (!templateRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // The parameter is a reference to someone else's pointer. This copy keeps the template alive
    // through Destroy even if that pointer is cleared on the way.
    RCPtr<LControl> heldTemplateRCPtr(templateRCPtr);
    // Stored before ApplyTemplateItem, which asks this descriptor whether the font expands, and
    // before the template is destroyed. AddItemControl clones the rows from it later.
    mTemplateDescriptorRCPtr = heldTemplateRCPtr->GetDescriptor();
    ApplyTemplateItem(heldTemplateRCPtr);
    // The template is only measured; its clones are the rows.
    heldTemplateRCPtr->Destroy();
    // From here the list scrolls by rows: ScrollCache and GetTopAtScrollOffset bind by offset only
    // with a non-zero mode and a size of at least 1. The size comes from the measurement just
    // made, so this cannot move above ApplyTemplateItem.
    mVerticalItemMode = 1;
    mVerticalItemSize = mItemHeight;
    UpdateScrollBarRanges();
    FillWithItemControls();
    return QS_S_OK;
}

void LListBox::AdoptItemControls()
{
    RCPtr<LControl> holdRCPtr(this);
    uint32_t adopted = 0;
    // Rows the skin placed itself are found by name, counting from 1 and ending at the first gap:
    // with "item1", "item2" and "item4" two rows are adopted.
    for (int32_t n = 1;; ++n) {
        RCPtr<LListBoxItem> itemRCPtr =
            RCPtr<LListBoxItem>::Downcast(GetChild(WString::Format(QSW("item%d"), n)));
        if (!itemRCPtr)
            break;
        // The first adopted row serves as the measuring template and gives the item height and
        // text margin for the whole list. It stays a row and is not destroyed.
        if (adopted == 0)
            ApplyTemplateItem(RCPtr<LControl>(itemRCPtr));
        // The table holds child indices in insertion order, not pointers, so a change to the child
        // list must be carried over to it. OnChildRemoved and CreateOrApplyChild do that.
        mItemControlIndices.Add(static_cast<uint32_t>(GetChildIndex(RCPtr<LControl>(itemRCPtr), kInsertionOrder)));
        InsertItemEntry(adopted);
        SetItemObject(adopted, CreateStringTag(itemRCPtr->GetLabelText()));
        AttachItemControl(itemRCPtr);
        ++adopted;
    }
    if (adopted == 0)
        return;
    // Rows are bound in one pass after the loop, when each adopted row has its entry. Sorting
    // waits until the very end, because it needs the complete set of entries.
    RefreshItemControlsFrom(0);
    if (mDropDownMode)
        FitHeightToContent(GetContentHeight());
    UpdateClientExtent();
    if (mSorted)
        SortItems();
}

Result LListBox::ApplyTemplateItem(const RCPtr<LControl>& itemControlRCPtr)
{
    if (!itemControlRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // Both values are read before the list is narrowed below: the width may come back as the
    // minimum width, and the frame height goes into the drop-down height.
    const double width = std::trunc(GetRect().width);
    const double nonClientHeight = NonClientHeight(*this);

    // The template is measured with no minimum width of the list's in the way.
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    GetSizeLimits(0, minimum, maximum);
    SizeLimitRecord noMinimum = minimum;
    noMinimum.reference = LimitReference::Self;
    noMinimum.absOffset = 0.0;
    SetSizeLimits(0, noMinimum, maximum);
    // Narrows the list to little more than its frame while it measures. With a width of 200 and a
    // client width of 196 this asks for a client width of 4, and SetClientWidth adds the frame of
    // 4 again, giving 8.
    SetClientWidth(static_cast<int32_t>(width - GetClientRect().width));

    if (dynamic_cast<LListBoxItem*>(itemControlRCPtr.Get()) != nullptr) {
        int32_t margin = 0;
        int32_t height = 14;
        // Margin and height keep usable values when measuring fails: the height falls back to 14,
        // and the line shortfall is then not measured but taken as 0.
        const bool measured = LListBoxItem::MeasureTemplate(itemControlRCPtr, margin, height) == QS_S_OK;
        mItemTextMargin = margin;
        mItemHeight = height >= 1 ? height : 14;
        // A row must be as high as its font's line, whatever height the skin fixed.
        const int32_t shortfall = measured ? LListBoxItem::MeasureLineShortfall(itemControlRCPtr) : 0;
        mItemHeight += shortfall;
        // Zero means that the template's own height will do. A template 14 high whose font needs 3
        // pixels more gives an item height and a minimum of 17, and AddItemControl then imposes
        // the 17 on each clone. Without that, scrolling would reckon in rows of 17 while the
        // controls stood 14 high.
        mRowMinimumHeight = shortfall > 0 ? mItemHeight : 0;
    }

    // A list that widens to its items never becomes narrower than the skin made it.
    if (HasExpandingFont(mTemplateDescriptorRCPtr) && minimum.absOffset == 0.0)
        minimum.absOffset = width;
    // Ends the measuring state: the real minimum width applies again, or the skin's width if the
    // list expands and had no minimum of its own.
    SetSizeLimits(0, minimum, maximum);
    const RCPtr<LControlDescriptor>& ownRCPtr = GetDescriptor();
    if (ownRCPtr && ownRCPtr->GetLayout()) {
        PositionRecord position;
        SizeRecord size;
        if (GetPlacement(0, position, size) == QS_S_OK) {
            // Undoes the narrowing with the width from the list's own descriptor. Descriptor
            // values are unscaled, so the absolute part is multiplied here: 100 at a scale of 1.5
            // becomes 150. The position goes back as it was read.
            size = ownRCPtr->GetLayout()->size[0];
            size.absOffset *= GetScale();
            SetPlacement(0, position, size);
        }
    }
    // An empty list is reckoned as one row, so a drop-down without items still opens with a
    // visible height.
    if (mDropDownMode)
        FitHeightToContent(static_cast<int32_t>(std::max<uint32_t>(GetItemCount(), 1) * mItemHeight + nonClientHeight));
    // FillWithItemControls makes no rows until this is set, because before it the item height has
    // not been measured.
    mTemplateApplied = true;
    return QS_S_OK;
}

RCPtr<LListBoxItem> LListBox::ItemControlOf(const NotificationDistributorRCPtr& distributorRCPtr)
{
    const LNotificationDistributor* sender = distributorRCPtr.Get();
    if (sender == nullptr)
        return RCPtr<LListBoxItem>();
    for (uint32_t slot = 0; slot < mItemControlIndices.GetCount(); ++slot) {
        RCPtr<LListBoxItem> itemRCPtr = GetItemControl(slot);
        // The row is cast to the distributor base before the comparison, so both sides are
        // pointers to the same base and equal only for the same object. A sender that is no row of
        // this list gives an empty pointer.
        if (itemRCPtr && static_cast<const LNotificationDistributor*>(itemRCPtr.Get()) == sender)
            return itemRCPtr;
    }
    return RCPtr<LListBoxItem>();
}

void LListBox::AttachItemControl(const RCPtr<LListBoxItem>& itemControlRCPtr)
{
    // Without the handler table nothing is done at all, so the drop-down mode and drag threshold
    // are not passed on either.
    if (!itemControlRCPtr || !mListBoxHandlerRCPtr)
        return;
    const RCPtr<LControl> controlRCPtr(itemControlRCPtr);
    mListBoxHandlerRCPtr->RegisterForNotification(&LListBox::OnItemMouseDown, controlRCPtr, kMouseDownId, 0);
    mListBoxHandlerRCPtr->RegisterForNotification(&LListBox::OnItemMouseUp, controlRCPtr, kMouseUpId, 0);
    mListBoxHandlerRCPtr->RegisterForNotification(&LListBox::OnItemLeftDragChange, controlRCPtr, kLeftDragChangeId, 0);
    mListBoxHandlerRCPtr->RegisterForNotification(&LListBox::OnItemHoverChange, controlRCPtr, kHoverChangeId, 0);
    // SetDropDownMode reaches only the rows that exist when it is called. A row made later gets
    // the current mode here.
    itemControlRCPtr->SetDropDownMode(mDropDownMode);
    itemControlRCPtr->SetDragThreshold(mItemDragThreshold);
}

Result LListBox::AddItemControl()
{
    if (!mTemplateDescriptorRCPtr || !mTemplateDescriptorRCPtr->GetLayout())
        return QS_E_FAIL;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t count = mItemControlIndices.GetCount();

    // Docked on y: the row keeps its place in view while the content scrolls, and the
    // list rebinds it instead of moving it.
    RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*mTemplateDescriptorRCPtr->GetLayout());
    // Only the copy is changed. The template's own layout has to stay as it is, since each further
    // row starts from it.
    LLayoutDescriptor& layout = *layoutRCPtr;
    layout.docked[1] = true;
    layout.position[1].anchor = 0.0f;
    layout.position[1].absOffset = 0.0;
    // The rows form a chain: the first stands at the top of the client area, and each later one
    // names its predecessor and starts at that row's full height. Rows of 17 therefore lie at 0,
    // 17 and 34.
    if (count == 0) {
        layout.position[1].reference = PositionReference::Client;
        layout.position[1].name = WString();
        layout.position[1].relOffset = 0.0f;
    } else {
        const RCPtr<LControl>& previousRCPtr = GetChildAt(mItemControlIndices[count - 1]);
        layout.position[1].reference = PositionReference::Sibling;
        layout.position[1].name = previousRCPtr ? previousRCPtr->GetName() : WString();
        layout.position[1].relOffset = 1.0f;
    }
    // The row height is more than the template's own when its font's line is taller than
    // the skin's fixed height: every row is made that high.
    const double scale = GetScale();
    // The minimum is kept in scaled pixels but a layout holds unscaled units, hence the division:
    // 17 pixels at a scale of 1.25 become 13.6. Only a limit that refers to the control itself is
    // an absolute size that can be raised this way.
    if (mRowMinimumHeight > 0 && layout.minSize[1].reference == LimitReference::Self && scale > 0.0) {
        double minimum = mRowMinimumHeight / scale;
        // The division may round down, and multiplying by the scale again would then land just
        // below the whole pixel. The value is stepped up one representable double at a time until
        // the product reaches the full height.
        while (minimum * scale < mRowMinimumHeight)
            minimum = std::nextafter(minimum, std::numeric_limits<double>::infinity());
        // Only ever raises the limit; a larger minimum from the skin stays.
        layout.minSize[1].absOffset = std::max(layout.minSize[1].absOffset, minimum);
    }
    // Numbered from 1 by the rows already present, so the third row is "ItemControl3". The next
    // row's layout refers to this name, so it must be unique among the children.
    const WString name = WString::Format(QSW("ItemControl%u"), count + 1);

    RCPtr<LControlDescriptor> cloneRCPtr;
    app->GetControlFactory()->CloneControlDescriptor(cloneRCPtr, mTemplateDescriptorRCPtr, layoutRCPtr, name);
    if (!cloneRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> controlRCPtr;
    app->GetControlFactory()->CreateChildControl(controlRCPtr, cloneRCPtr, holdRCPtr);
    RCPtr<LListBoxItem> itemRCPtr = RCPtr<LListBoxItem>::Downcast(controlRCPtr);
    const int32_t childIndex = itemRCPtr ? GetChildIndex(controlRCPtr, kInsertionOrder) : -1;
    if (childIndex < 0) {
        // Not a row, or a child of that name was there already: nothing to bind.
        if (controlRCPtr && controlRCPtr->GetParent().Get() == this)
            controlRCPtr->Destroy();
        return QS_E_FAIL;
    }

    mEditable = HasEditor(itemRCPtr);
    if (mEditable)
        mListBoxHandlerRCPtr->RegisterForNotification(&LListBox::OnItemEdited, controlRCPtr, kItemEditedId, 0);
    AttachItemControl(itemRCPtr);
    itemRCPtr->SetUseParentToolTip(true);
    // The row must be in the table before it is bound, because UpdateItemControl finds its slot by
    // counting table entries.
    mItemControlIndices.Add(static_cast<uint32_t>(childIndex));
    int32_t slot = -1;
    // With the top at item 5 and this the third row, the index is 5 + 3 - 1 = 7. An index past the
    // last item is allowed and leaves the row empty and disabled.
    UpdateItemControl(mFirstShownItem + static_cast<int32_t>(mItemControlIndices.GetCount()) - 1, slot);

    static const NotificationId kItemControlCreated(QSW("NID_ITEM_CONTROL_CREATED"));
    // Sent last, so a receiver finds the row registered and in the table.
    Distribute(LNotification::Create(kItemControlCreated, RCPtr<LRefCountedObject>(controlRCPtr)));
    return QS_S_OK;
}

Result LListBox::FillWithItemControls()
{
    // Creating a row can change child rects, which leads through OnChildRectChanged back here; the
    // first flag stops that recursion. The second holds rows back while a descriptor is applied,
    // and ApplyDescriptor fills the list afterwards.
    if (mCreatingItemControls || mApplyingListDescriptor)
        return QS_S_OK;
    if (!mTemplateApplied || !mTemplateDescriptorRCPtr)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope creating(mCreatingItemControls, true);
    // Rows are placed in client coordinates: the client area's bottom is its height.
    const double clientHeight = GetLookClientRect(-1).height;
    while (true) {
        // Rows are added until they reach the bottom of the view. At offset 0, a client height of
        // 100 and rows of 17 make six: five end at 85, the sixth at 102, so the last may be partly
        // cut off.
        const double viewBottom = clientHeight + GetScrollOffset().y;
        const uint32_t count = mItemControlIndices.GetCount();
        const double rowsBottom = count > 0 ? GetItemControlBottom(count - 1) : 0.0;
        // Written as a negated "greater than" so that a height that is not a number ends the loop
        // as well.
        if (!(viewBottom > rowsBottom))
            break;
        // A row that cannot be made, or that adds no height, would loop for ever.
        if (AddItemControl() != QS_S_OK || mItemControlIndices.GetCount() == count ||
            !(GetItemControlBottom(mItemControlIndices.GetCount() - 1) > rowsBottom))
            break;
    }
    return QS_S_OK;
}

// --- Binding ---------------------------------------------------------------------------------

RCPtr<LListBoxItem> LListBox::GetItemControl(uint32_t slot)
{
    // Three cases give an empty pointer: a slot past the table, a child index past the children,
    // and a child that is no list box item. Callers test for it.
    if (slot >= mItemControlIndices.GetCount())
        return RCPtr<LListBoxItem>();
    const uint32_t childIndex = mItemControlIndices[slot];
    if (childIndex >= GetChildCount())
        return RCPtr<LListBoxItem>();
    return RCPtr<LListBoxItem>::Downcast(GetChildAt(childIndex));
}

Result LListBox::UpdateItemControl(int32_t index, int32_t& slot)
{
    slot = -1;
    const int32_t count = static_cast<int32_t>(GetItemCount());
    // Only indices above the top and hidden items are turned away. An index past the end goes on
    // deliberately, because that is how a row without an item gets cleared.
    if (index < mFirstShownItem || (index < count && GetItemEntry(static_cast<uint32_t>(index)).hidden))
        return QS_S_FALSE;
    const int32_t rows = static_cast<int32_t>(mItemControlIndices.GetCount());
    int32_t found = 0;
    // The slot is the number of unhidden positions between the top and the index. With the top at
    // 2 and item 3 hidden, index 5 counts 2 and 4 and so lands in slot 2. Counting stops once it
    // reaches the number of rows.
    for (int32_t i = mFirstShownItem; i < index && found < rows; ++i) {
        if (i >= count || !GetItemEntry(static_cast<uint32_t>(i)).hidden)
            ++found;
    }
    if (found >= rows)
        return QS_S_FALSE;
    RCPtr<LListBoxItem> itemRCPtr = GetItemControl(static_cast<uint32_t>(found));
    if (!itemRCPtr)
        return QS_S_FALSE;
    slot = found;
    // A row past the end shows nothing, whatever it showed before.
    itemRCPtr->SetItemEntry(index < count ? GetItemEntry(static_cast<uint32_t>(index)) : ItemEntry(),
                            !mFillingInvisibleList);
    itemRCPtr->SetEnabled(index < count);
    return QS_S_OK;
}

int32_t LListBox::GetItemControlSlot(int32_t index)
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    // Stricter than UpdateItemControl and without side effects: an index past the end has no slot
    // here, and neither has a hidden item or one above the top.
    if (index < mFirstShownItem || index >= count || GetItemEntry(static_cast<uint32_t>(index)).hidden)
        return -1;
    const int32_t rows = static_cast<int32_t>(mItemControlIndices.GetCount());
    int32_t found = 0;
    for (int32_t i = mFirstShownItem; i < index && found < rows; ++i) {
        if (!GetItemEntry(static_cast<uint32_t>(i)).hidden)
            ++found;
    }
    return found < rows ? found : -1;
}

namespace {

// The position `steps` rows below `first`: rows past the end count, hidden items not.
// A hidden first item (every item is hidden) has no row either, as UpdateItemControl
// counts slots, so its row is bound to nothing instead of keeping what it showed.
template <class IsHidden>
int32_t StepRows(int32_t first, int32_t steps, int32_t count, IsHidden isHidden)
{
    // The reverse of the slot count in UpdateItemControl. With first 2, item 3 hidden and two
    // steps, the walk goes from 2 over 3 to 4 and then to 5. The two must skip alike, or a click
    // would choose another item than the row shows.
    int32_t i = first;
    while (i < count && isHidden(i))
        ++i;
    for (int32_t k = 0; k < steps; ++k) {
        ++i;
        while (i < count && isHidden(i))
            ++i;
    }
    return i;
}

} // namespace

int32_t LListBox::GetIndexOfItemControl(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return -1;
    int32_t slot = -1;
    // Rows are matched by identity through the table, so a child that is no row, such as a scroll
    // bar, gives -1.
    for (uint32_t k = mItemControlIndices.GetCount(); k-- > 0;) {
        const uint32_t childIndex = mItemControlIndices[k];
        if (childIndex < GetChildCount() && GetChildAt(childIndex).Get() == controlRCPtr.Get()) {
            slot = static_cast<int32_t>(k);
            break;
        }
    }
    if (slot < 0)
        return -1;
    const int32_t count = static_cast<int32_t>(GetItemCount());
    // For a row below the last item the result is the item count or more, not -1. It has to be
    // compared with the count before it is used as an item index.
    return StepRows(mFirstShownItem, slot, count,
                    [this](int32_t i) { return GetItemEntry(static_cast<uint32_t>(i)).hidden; });
}

int32_t LListBox::FindItemIndexOfItemControl(const RCPtr<LListBoxItem>& itemControlRCPtr)
{
    // With the top past the last item, as in an empty list, no row shows an item, so there is no
    // index to give.
    if (mFirstShownItem >= static_cast<int32_t>(GetItemCount()))
        return -1;
    return GetIndexOfItemControl(RCPtr<LControl>(itemControlRCPtr));
}

Result LListBox::RefreshItemControlsFrom(int32_t a)
{
    const uint32_t rows = mItemControlIndices.GetCount();
    if (rows == 0)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t count = static_cast<int32_t>(GetItemCount());
    int32_t last = -1;
    // The last slot that could hold an item if none were hidden. With 10 items, the top at 8 and
    // six rows it is min(1, 5) = 1, so slots 2 to 5 are cleared.
    if (mFirstShownItem < count)
        last = std::min(count - mFirstShownItem - 1, static_cast<int32_t>(rows) - 1);
    // Rows below the last item show nothing.
    for (int32_t slot = static_cast<int32_t>(rows) - 1; slot > last; --slot) {
        if (RCPtr<LListBoxItem> itemRCPtr = GetItemControl(static_cast<uint32_t>(slot))) {
            itemRCPtr->SetItemEntry(ItemEntry(), true);
            itemRCPtr->SetEnabled(false);
        }
    }
    Result result = QS_S_OK;
    if (last < 0)
        return result;
    // Hidden items can push this index past the end. With 10 items, the top at 7 and item 8
    // hidden, slot 2 maps to index 10; UpdateItemControl accepts it and clears that row, which
    // would otherwise keep its old text.
    const int32_t d = FindItemIndexOfItemControl(GetItemControl(static_cast<uint32_t>(last)));
    // Items above the top have no row; starting there would only walk them.
    for (int32_t i = std::max(a, mFirstShownItem); i <= d; ++i) {
        int32_t slot = -1;
        result = UpdateItemControl(i, slot);
        if (Failed(result))
            break;
    }
    return result;
}

Result LListBox::RefreshItem(uint32_t index)
{
    const int32_t position = static_cast<int32_t>(index);
    // An unsigned index too large for the signed type arrives here as negative and is ignored
    // without an error.
    if (position < 0)
        return QS_S_OK;
    // An item without a row needs nothing now: it is read afresh from its entry when scrolling
    // binds it.
    if (GetItemControlSlot(position) >= 0) {
        int32_t slot = -1;
        UpdateItemControl(position, slot);
    }
    if (mDropDownMode) {
        UpdateClientExtent();
        FitHeightToContent(GetContentHeight());
    }
    return QS_S_OK;
}

int32_t LListBox::GetRowOfItem(int32_t index)
{
    // Counts the unhidden items above the index, which is the item's row in the content. With item
    // 3 hidden, item 5 is row 4. An index past the end is cut to the item count, and a negative
    // one gives 0.
    const int32_t end = std::min(index, static_cast<int32_t>(GetItemCount()));
    if (mHiddenCount == 0)
        return std::max(end, 0);
    int32_t row = 0;
    for (int32_t i = 0; i < end; ++i) {
        if (!GetItemEntry(static_cast<uint32_t>(i)).hidden)
            ++row;
    }
    return row;
}

int32_t LListBox::GetContentHeight()
{
    // The subtraction is unsigned, so the hidden count is capped at the item count to keep it from
    // wrapping round. Ten items with two hidden and rows of 17 give 136.
    return static_cast<int32_t>(GetItemCount() - std::min(mHiddenCount, GetItemCount())) * mItemHeight;
}

DoubleRect LListBox::GetItemRect(uint32_t index)
{
    const int32_t slot = GetItemControlSlot(static_cast<int32_t>(index));
    if (slot < 0)
        return DoubleRect();
    RCPtr<LListBoxItem> itemRCPtr = GetItemControl(static_cast<uint32_t>(slot));
    return itemRCPtr ? itemRCPtr->GetRect() : DoubleRect();
}

double LListBox::GetItemControlBottom(uint32_t slot)
{
    RCPtr<LListBoxItem> itemRCPtr = GetItemControl(slot);
    if (!itemRCPtr)
        return 0.0;
    return itemRCPtr->GetRect().y + itemRCPtr->GetRect().height;
}

uint32_t LListBox::GetFullyVisibleRowCount()
{
    const double viewBottom = GetLookClientRect(-1).height + GetScrollOffset().y;
    uint32_t rows = 0;
    // A row that ends exactly at the bottom edge counts as whole. With a view of 100 and rows of
    // 17 the answer is 5, although six rows exist.
    while (rows < mItemControlIndices.GetCount() && GetItemControl(rows) && GetItemControlBottom(rows) <= viewBottom)
        ++rows;
    return rows;
}

Result LListBox::SetItemHighlighted(uint32_t index, bool highlighted)
{
    const int32_t slot = GetItemControlSlot(static_cast<int32_t>(index));
    RCPtr<LListBoxItem> itemRCPtr = slot >= 0 ? GetItemControl(static_cast<uint32_t>(slot)) : RCPtr<LListBoxItem>();
    if (!itemRCPtr)
        return QS_S_FALSE;
    itemRCPtr->SetHighlighted(highlighted);
    return QS_S_OK;
}

Result LListBox::SelectItemControlLook(uint32_t index, uint32_t lookIndex)
{
    const int32_t slot = GetItemControlSlot(static_cast<int32_t>(index));
    RCPtr<LListBoxItem> itemRCPtr = slot >= 0 ? GetItemControl(static_cast<uint32_t>(slot)) : RCPtr<LListBoxItem>();
    // The highest usable look index depends on how many looks this row has, so it is checked
    // against the row and not against a fixed number.
    if (!itemRCPtr || lookIndex >= itemRCPtr->GetLooks().GetCount())
        return QS_S_FALSE;
    return itemRCPtr->SelectLook(lookIndex);
}

// --- Scrolling -------------------------------------------------------------------------------

Result LListBox::EndUpdateScrollCache()
{
    RCPtr<LControl> holdRCPtr(this);
    const Result result = LScrollView::EndUpdateScrollCache();
    FillWithItemControls();
    // A taller view can leave the top below the start of the last page. With 20 items, the top at
    // 15 and room for 8 whole rows, EnsureItemVisible moves the top back to 12 so that no empty
    // rows follow the last item.
    if (mFirstShownItem >= 0 && mFirstShownItem < static_cast<int32_t>(GetItemCount()))
        EnsureItemVisible(static_cast<uint32_t>(mFirstShownItem));
    return result;
}

Result LListBox::ScrollCache(const DoublePoint& delta)
{
    RCPtr<LControl> holdRCPtr(this);
    // An adopted list has no row size: its rows are plain children that scroll with the
    // content, and its top stays the first item.
    if (delta.y != 0.0 && mVerticalItemMode != 0 && mVerticalItemSize >= 1) {
        if (GetItemCount() == 0) {
            mFirstShownItem = 0;
        } else {
            // The first shown item is derived from the scroll offset and compared with the old
            // one, so movement within a single row binds nothing again. Rows are rebound before
            // the base class does its own scrolling.
            const int32_t top = GetTopAtScrollOffset();
            if (top != mFirstShownItem) {
                mFirstShownItem = top;
                RefreshItemControlsFrom(top);
                // The row under the pointer now shows another item: its hover is told
                // again.
                RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
                if (rootWindowRCPtr) {
                    RCPtr<LControl> hoverRCPtr = rootWindowRCPtr->GetHoverControl();
                    if (hoverRCPtr && GetIndexOfItemControl(hoverRCPtr) >= 0) {
                        hoverRCPtr->SetVisible(false);
                        hoverRCPtr->SetVisible(true);
                    }
                }
            }
        }
    }
    return LScrollView::ScrollCache(delta);
}

int32_t LListBox::GetTopAtScrollOffset()
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (count == 0)
        return 0;
    // An adopted list has no row size: its top is the first row.
    const double y = mVerticalItemMode != 0 && mVerticalItemSize >= 1 ? std::max(0.0, GetScrollOffset().y) : 0.0;
    // Only whole rows scrolled past count: an offset of 50 with rows of 17 gives row 2. The
    // divisor is at least 1, and the wide type holds rows far beyond the item count until they are
    // cut back below.
    const int64_t row = static_cast<int64_t>(std::trunc(y / std::max(mVerticalItemSize, 1)));
    if (mHiddenCount == 0)
        return static_cast<int32_t>(std::min<int64_t>(row, count - 1));
    // With hidden items a row number is no longer an item index, so the unhidden items are counted
    // off. With item 1 hidden, row 2 is item 3, after items 0 and 2.
    int64_t seen = 0;
    int32_t lastShown = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (GetItemEntry(static_cast<uint32_t>(i)).hidden)
            continue;
        lastShown = i;
        if (seen++ == row)
            return i;
    }
    // Past the end: the last item that has a row; none at all keeps the first.
    return lastShown >= 0 ? lastShown : 0;
}

Result LListBox::EnsureItemVisible(uint32_t index)
{
    const uint32_t count = GetItemCount();
    if (index >= count)
        return QS_E_INVALIDARG;
    if (mItemControlIndices.GetCount() == 0)
        return QS_S_FALSE;
    auto hidden = [this](uint32_t i) { return GetItemEntry(i).hidden; };
    int64_t target = index;
    // A hidden item has no row to show, so the nearest unhidden item above stands in for it, and
    // failing that the nearest below. If all are hidden, nothing scrolls.
    if (hidden(index)) {
        target = -1;
        for (uint32_t i = index; i-- > 0;) {
            if (!hidden(i)) {
                target = i;
                break;
            }
        }
        for (uint32_t i = index + 1; target < 0 && i < count; ++i) {
            if (!hidden(i))
                target = i;
        }
        if (target < 0)
            return QS_S_FALSE;
    }
    const uint32_t shown = static_cast<uint32_t>(target);
    // At least one row is assumed even when the view is lower than a single row; otherwise rows -
    // 1 would wrap round below.
    const uint32_t rows = std::max<uint32_t>(GetFullyVisibleRowCount(), 1);

    int32_t lastPageTop = -1;
    uint32_t walked = 0;
    // Finds the highest top that still fills the page, counted from the end: 10 items and 4 whole
    // rows give item 6. It stays -1 when fewer items are unhidden than there are rows.
    for (uint32_t i = count; i-- > 0;) {
        if (hidden(i))
            continue;
        if (++walked == rows) {
            lastPageTop = static_cast<int32_t>(i);
            break;
        }
    }
    const int32_t lastShown = GetIndexOfItemControl(RCPtr<LControl>(GetItemControl(rows - 1)));
    // Unsigned on purpose: -1 stands for "beyond every index".
    const uint32_t first = static_cast<uint32_t>(mFirstShownItem);
    const uint32_t pageTop = static_cast<uint32_t>(lastPageTop);
    const uint32_t lastRow = static_cast<uint32_t>(lastShown);
    // Nothing moves only if the item is on a whole row and the top is not beyond the last page's
    // start. The second condition is what pulls a list back after it has shrunk or its view has
    // grown.
    if (first <= shown && shown <= lastRow && pageTop >= first)
        return QS_S_OK;

    // This default holds for an item below the last page's top: showing the last page shows the
    // item too.
    int32_t newTop = lastPageTop;
    if (pageTop >= shown) {
        // An item above the view becomes the top row and one below it the bottom row, so the view
        // moves as little as possible.
        if (shown < first) {
            newTop = static_cast<int32_t>(shown);
        } else {
            // The item becomes the bottom row: rows - 1 shown items above it.
            int32_t candidate = static_cast<int32_t>(shown);
            uint32_t above = 0;
            int32_t i = static_cast<int32_t>(shown);
            // With four whole rows and item 9 wanted, the walk passes 8, 7 and 6, and 6 becomes
            // the top. Hidden items are stepped over without being counted.
            while (above < rows - 1 && --i >= 0) {
                if (!hidden(static_cast<uint32_t>(i))) {
                    candidate = i;
                    ++above;
                }
            }
            // Too few unhidden items lie above to fill the page, so the list goes to its very
            // beginning, the first unhidden item.
            if (above < rows - 1) {
                candidate = -1;
                for (uint32_t k = 0; k < count; ++k) {
                    if (!hidden(k)) {
                        candidate = static_cast<int32_t>(k);
                        break;
                    }
                }
            }
            newTop = candidate;
        }
    }
    // The top is an item index: compared with the first shown item, not with a row.
    if (newTop < 0 || newTop == mFirstShownItem)
        return QS_S_OK;
    // The offset is measured in rows, since hidden items take up no height. The first shown item
    // is not set here: ScrollCache derives it from the offset.
    const int32_t row = GetRowOfItem(newTop);
    const int32_t rowSize = mVerticalItemSize >= 1 ? mVerticalItemSize : mItemHeight;
    LFlagScope notDropDown(mDropDownMode, false);
    SetScrollOffset({GetScrollOffset().x, static_cast<double>(row) * rowSize});
    return QS_S_OK;
}

void LListBox::OnChildRectChanged(const RCPtr<LControl>& childRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    LScrollView::OnChildRectChanged(childRCPtr);
    // A row that became lower can leave a gap at the bottom of the view, which is filled here. The
    // call returns at once while rows are being created.
    FillWithItemControls();
}

// --- Extent and width ------------------------------------------------------------------------

Result LListBox::UpdateClientExtent()
{
    if (mLayoutSuspended)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LLayoutDescriptor> templateLayoutRCPtr =
        mTemplateDescriptorRCPtr ? mTemplateDescriptorRCPtr->GetLayout() : RCPtr<LLayoutDescriptor>();
    // The item width matters only where the template gives its width as a size of its own, or
    // where there is no template. Otherwise the layout decides the row width, the horizontal
    // extent is 0 and the rows' placement is left alone.
    const bool widthUsed = !mTemplateDescriptorRCPtr ||
                           (templateLayoutRCPtr && templateLayoutRCPtr->size[0].reference == SizeReference::Self);
    const double width = widthUsed ? mContentWidth : 0.0;
    const double height = GetContentHeight();
    Result result = QS_S_FALSE;
    const DoublePoint& extent = GetClientExtent();
    if (std::fabs(extent.x - width) > kRowExtentEpsilon || std::fabs(extent.y - height) > kRowExtentEpsilon)
        result = SetClientExtent({width, height}) == QS_S_OK ? QS_S_OK : QS_S_FALSE;
    if (widthUsed) {
        // Every row as wide as the widest item, centred. A drop-down list may be wider than
        // its widest item (a popup never gets narrower than its skin): there the rows fill
        // it, or a press beside a short row would choose nothing.
        double rowWidth = width;
        // With a widest item of 80, a client width of 120 and a scroll bar of 17, the rows become
        // 103 wide. Outside drop-down mode they stay at 80.
        if (mDropDownMode)
            rowWidth = std::max(width, std::trunc(GetLookClientRect(-1).width - GetScrollBarSpace().x));
        PositionRecord position;
        position.anchor = 0.5f;
        position.reference = PositionReference::Client;
        position.relOffset = 0.5f;
        position.absOffset = 0.0;
        SizeRecord size;
        size.reference = SizeReference::Self;
        size.relOffset = 0.0f;
        size.absOffset = rowWidth;
        for (uint32_t slot = 0; slot < mItemControlIndices.GetCount(); ++slot) {
            if (RCPtr<LListBoxItem> itemRCPtr = GetItemControl(slot))
                itemRCPtr->SetPlacement(0, position, size);
        }
    }
    return result;
}

int32_t LListBox::GetItemWidth(uint32_t index)
{
    // Measuring borrows the font of the first row, so without rows each item counts as 0 wide.
    // Content width must therefore be computed after the rows exist.
    if (index >= GetItemCount() || mItemControlIndices.GetCount() == 0)
        return 0;
    RCPtr<LListBoxItem> firstRCPtr = GetItemControl(0);
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!firstRCPtr || app == nullptr)
        return 0;
    RCPtr<LMeasurementRenderer> rendererRCPtr = app->GetMeasurementRenderer();
    if (!rendererRCPtr)
        return 0;
    const FloatRect measured =
        rendererRCPtr->MeasureText(GetObjectText(GetItemEntry(index).object), ConstRCPtr<LFont>(firstRCPtr->GetFont()));
    // Single precision, as the widths were always computed.
    const float width = static_cast<float>(mItemTextMargin) + (measured.width + 0.5f);
    // The half added to the text width rounds it to the nearest pixel. With a margin of 6, a text
    // of 40.3 gives 46 and one of 40.6 gives 47.
    return static_cast<int32_t>(width);
}

Result LListBox::RecomputeContentWidth()
{
    if (mLayoutSuspended)
        return QS_S_FALSE;
    const uint32_t count = GetItemCount();
    int32_t widest = 0;
    uint32_t widestCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t width = GetItemWidth(i);
        // A new maximum resets the count, and the item itself is then counted below. Widths of 30,
        // 50 and 50 end with 50 and a count of 2.
        if (width > widest) {
            widest = width;
            widestCount = 0;
        }
        widestCount += width == widest ? 1 : 0;
    }
    const Result result = widest == mContentWidth ? QS_S_FALSE : SetContentWidth(widest);
    // Stored only after SetContentWidth, which sets the count to 0, and only if the content width
    // really is the one just measured.
    if (widest == mContentWidth)
        mWidestCount = widestCount;
    return result;
}

bool LListBox::ForgetItemWidth(int32_t width)
{
    if (width != mContentWidth || mContentWidth == 0)
        return false;
    // Lets a widest item go without measuring the rest, as long as others share its width. At 1
    // the last one goes, and at 0 the number is unknown; both lead to a full measurement. That
    // reads the current entries, so the item must be removed or changed before this call.
    if (mWidestCount > 1) {
        --mWidestCount;
        return false;
    }
    RecomputeContentWidth();
    return true;
}

void LListBox::NoteItemWidth(int32_t width)
{
    if (width > mContentWidth) {
        // While layout is suspended the width is refused, and the count must not change then
        // either. When it is accepted, this item is the only one known to have the width.
        if (SetContentWidth(width) == QS_S_OK)
            mWidestCount = 1;
    } else if (width == mContentWidth && width > 0 && mWidestCount > 0) {
        // Reached only with a known count. An unknown one stays 0, so that ForgetItemWidth
        // measures again instead of trusting a number that is too low.
        ++mWidestCount;
    }
}

Result LListBox::SetContentWidth(int32_t width)
{
    if (mLayoutSuspended || width == mContentWidth)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    mContentWidth = width;
    // How many items have this width is unknown until they are measured again.
    mWidestCount = 0;
    // The extent and row widths follow the new content width before the list's own width is fitted
    // to it.
    UpdateClientExtent();
    if (HasExpandingFont(mTemplateDescriptorRCPtr))
        SetClientWidth(static_cast<int32_t>(GetScrollBarSpace().x + mContentWidth));
    return QS_S_OK;
}

void LListBox::OnScrollBarVisibilityChanged(int32_t axis)
{
    // The vertical bar takes its space from the client width. An expanding list makes up for it:
    // content of 80 with a bar of 17 asks for 97, and for 80 again once the bar is gone.
    if (axis == 1 && HasExpandingFont(mTemplateDescriptorRCPtr))
        SetClientWidth(static_cast<int32_t>(GetScrollBarSpace().x + mContentWidth));
}

Result LListBox::SetClientWidth(int32_t width)
{
    PositionRecord position;
    SizeRecord size;
    const Result got = GetPlacement(0, position, size);
    if (got != QS_S_OK)
        return got;
    const double lookWidth = GetLookClientRect(-1).width;
    size.reference = SizeReference::Self;
    size.name = WString();
    size.relOffset = 0.0f;
    // A placement sets the outer width, so the frame is added to the wanted client width. Asking
    // for 97 when the list is 124 wide with a client width of 120 gives 101.
    size.absOffset = RoundHalfAwayToWhole(width + GetRect().width - lookWidth);
    return SetPlacement(0, position, size);
}

// --- Heights ---------------------------------------------------------------------------------

Result LListBox::FitHeightToContent(int32_t height)
{
    if (mLayoutSuspended)
        return QS_S_FALSE;
    PositionRecord position;
    SizeRecord size;
    const Result got = GetPlacement(1, position, size);
    if (got != QS_S_OK)
        return got;
    RCPtr<LControl> rootRCPtr = GetRootControl();
    const double rootHeight = rootRCPtr ? std::trunc(rootRCPtr->GetRect().height) : 0.0;
    // The list never gets higher than the root control, except that one row is always allowed.
    // Content of 600 in a root 400 high with a frame of 4 gives 404; without a root control the
    // height is a single row.
    const double cap = std::max(rootHeight, static_cast<double>(mItemHeight));
    size.reference = SizeReference::Self;
    size.name = WString();
    size.relOffset = 0.0f;
    size.absOffset =
        RoundHalfAwayToWhole(std::min(static_cast<double>(height), cap) + (GetRect().height - GetLookClientRect(-1).height));
    return SetPlacement(1, position, size);
}

Result LListBox::SnapHeightToRows()
{
    const double nonClient = NonClientHeight(*this);
    const double rowHeight = mItemHeight >= 1 ? mItemHeight : 14;
    auto snapLimit = [&](double offset) {
        // Cuts a height down to whole rows plus the frame, with one row as the least. With a frame
        // of 4 and rows of 17, 100 becomes 4 + 5 * 17 = 89, and 10 becomes 21.
        return std::max(nonClient + rowHeight, nonClient + rowHeight * std::trunc((offset - nonClient) / rowHeight));
    };
    Result result = QS_S_OK;
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    if (GetSizeLimits(1, minimum, maximum) == QS_S_OK) {
        // A limit no larger than the frame has no room for rows and is left as it is. Snapping it
        // would turn a limit of 0 into a height of one row.
        if (minimum.absOffset > nonClient)
            minimum.absOffset = snapLimit(minimum.absOffset);
        if (maximum.absOffset > nonClient)
            maximum.absOffset = snapLimit(maximum.absOffset);
        if (minimum.absOffset > 0 || maximum.absOffset > 0)
            result = SetSizeLimits(1, minimum, maximum);
    }
    PositionRecord position;
    SizeRecord size;
    if (GetPlacement(1, position, size) == QS_S_OK && size.absOffset > 0) {
        size.absOffset = std::max(nonClient + rowHeight, nonClient + rowHeight * std::trunc(size.absOffset / rowHeight));
        result = SetPlacement(1, position, size);
    }
    return result;
}

// --- Drop-down mode --------------------------------------------------------------------------

Result LListBox::SetDropDownMode(bool dropDown)
{
    mDropDownMode = dropDown;
    // Only the rows present now are told; AttachItemControl passes the mode to those made later.
    for (uint32_t slot = 0; slot < mItemControlIndices.GetCount(); ++slot) {
        if (RCPtr<LListBoxItem> itemRCPtr = GetItemControl(slot))
            itemRCPtr->SetDropDownMode(dropDown);
    }
    return QS_S_OK;
}

void LListBox::OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    if (!mDropDownMode || !moveRCPtr)
        return;
    const Conditions& conditions = GetConditionFlags();
    // Moves count only while the list holds the capture with the left button down. The selection
    // then follows the pointer across the rows.
    if (!conditions.captured || !conditions.leftDrag)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const IntPoint& point = moveRCPtr->GetPoint();
    const int32_t index = GetItemIndexAtPoint({static_cast<double>(point.x), static_cast<double>(point.y)});
    // Off the rows the selection is cleared. Over an item that cannot be selected it stays where
    // it was.
    if (index < 0)
        DeselectAll();
    else if (IsItemSelectable(static_cast<uint32_t>(index)))
        SetSelection(index, -1, true);
}

void LListBox::OnLeftButtonUp(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!mDropDownMode || !buttonRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const IntPoint& point = buttonRCPtr->GetPoint();
    const int32_t index = GetItemIndexAtPoint({static_cast<double>(point.x), static_cast<double>(point.y)});
    RCPtr<LControl> parentRCPtr = GetParent();
    // A release on an item activates it. Without a parent there is no drop-down to close, and a
    // release does nothing.
    if (index >= 0 && parentRCPtr) {
        ActivateItem(index);
        return;
    }
    if (!parentRCPtr)
        return;
    if (dynamic_cast<LComboBox*>(parentRCPtr.Get()) == nullptr && dynamic_cast<LComboMenu*>(parentRCPtr.Get()) == nullptr)
        return;
    // A release over the combo that opened the list keeps it open.
    const DoubleRect parentClient = parentRCPtr->GetLookClientRect(-1);
    const DoublePoint& parentScroll = parentRCPtr->GetScrollOffset();
    // Turns the list's coordinates into the parent's: the list's position is added, the parent's
    // scrolling taken off and its client origin added. A y of -5 in a list at 20, with no
    // scrolling and a client origin of 2, is 17 in the parent.
    const double x = RoundHalfAwayToWhole(point.x + GetRect().x - parentScroll.x + parentClient.x);
    const double y = RoundHalfAwayToWhole(point.y + GetRect().y - parentScroll.y + parentClient.y);
    const DoubleRect& parentRect = parentRCPtr->GetRect();
    if (x < 0.0 || x >= parentRect.width || y < 0.0 || y >= parentRect.height)
        SetVisible(false);
}

int32_t LListBox::GetItemIndexAtPoint(const DoublePoint& point)
{
    const DoubleRect client = GetLookClientRect(-1);
    const double x = point.x - client.x;
    const double y = point.y - client.y;
    // The right and bottom edges are excluded, so a point on the border between two areas belongs
    // to one of them only.
    if (x < 0.0 || x >= client.width || y < 0.0 || y >= client.height)
        return -1;
    // Rows are placed in client coordinates.
    const DoublePoint& offset = GetScrollOffset();
    // Row rects are in content coordinates, which move with the scroll offset. A y of 10 in a view
    // scrolled by 34 is compared as 44.
    const double contentX = x + offset.x;
    const double contentY = y + offset.y;
    const int32_t count = static_cast<int32_t>(GetItemCount());
    for (uint32_t slot = mItemControlIndices.GetCount(); slot-- > 0;) {
        RCPtr<LListBoxItem> itemRCPtr = GetItemControl(slot);
        if (!itemRCPtr)
            continue;
        const DoubleRect& rect = itemRCPtr->GetRect();
        if (contentX >= rect.x && contentX < rect.x + rect.width && contentY >= rect.y &&
            contentY < rect.y + rect.height) {
            // The same mapping as the rows' binding: hidden items have no row.
            const int32_t index = GetIndexOfItemControl(RCPtr<LControl>(itemRCPtr));
            // A point on a row without an item ends the search with -1. This check also protects
            // GetItemEntry, since the index can lie past the last item.
            if (index < 0 || index >= count || GetItemEntry(static_cast<uint32_t>(index)).hidden)
                return -1;
            return index;
        }
    }
    return -1;
}

// --- Children --------------------------------------------------------------------------------

void LListBox::OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index)
{
    if (index >= 0 && mItemControlIndices.GetCount() > 0) {
        // The table keeps child indices: later children moved up by one, and a removed
        // row leaves its own slot (rows below move up a slot), never another's.
        const uint32_t removed = static_cast<uint32_t>(index);
        const bool isRow = dynamic_cast<LListBoxItem*>(childRCPtr.Get()) != nullptr;
        // Walks backwards because removing an entry shifts those after it. If child 4 goes from a
        // table of 3, 4, 5, the 5 becomes 4, the old 4 is removed, and 3, 4 remain.
        for (uint32_t k = mItemControlIndices.GetCount(); k-- > 0;) {
            if (isRow && mItemControlIndices[k] == removed)
                mItemControlIndices.RemoveCount(k, 1);
            else if (mItemControlIndices[k] > removed)
                --mItemControlIndices[k];
        }
    }
    // The base class comes after the table is put right, so anything it sets off finds the rows
    // under their new child indices.
    LScrollView::OnChildRemoved(childRCPtr, index);
}

Result LListBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    Result result = QS_S_OK;
    {
        LFlagScope applying(mApplyingListDescriptor, true);
        // Cleared first, so that a template found afterwards is known to come from this
        // descriptor. CreateOrApplyChild sets it when the descriptor has a template child.
        mTemplateDescriptorRCPtr = nullptr;
        result = LScrollView::ApplyDescriptor(descriptorRCPtr);
    }
    if (mTemplateDescriptorRCPtr) {
        // The new template may have another row height.
        mVerticalItemMode = 1;
        mVerticalItemSize = mItemHeight;
    }
    // The inner scope has ended by now and with it the flag that holds rows back. The row size has
    // to be set first, because filling and binding use it.
    if (!mCreatingItemControls && mTemplateApplied && mTemplateDescriptorRCPtr)
        FillWithItemControls();
    RefreshItemControlsFrom(mFirstShownItem);
    // Before initialisation the items are not measured here.
    if (IsInitialized())
        RecomputeContentWidth();
    return result;
}

Result LListBox::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                    const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    if (existingRCPtr) {
        if (!descriptorRCPtr)
            return QS_S_OK;
        const WString& name = existingRCPtr->GetName();
        int32_t number = 0;
        // The number is taken from the part after the four letters of the prefix, so "item12"
        // gives 12, which stands for slot 11. It stays 0 for a child that is no row and for other
        // names.
        if (dynamic_cast<LListBoxItem*>(existingRCPtr.Get()) != nullptr && name.StartsWith(WString(QSW("item"))))
            number = Text::ParseInt32(std::span<const WChar>(name.GetString() + 4, static_cast<size_t>(name.GetLength() - 4)));
        const Result result = LScrollView::CreateOrApplyChild(existingRCPtr, descriptorRCPtr);
        // An adopted row keeps its slot under its new child index. "item0" and below name
        // no slot, and neither does a number past the rows the list has: the skin's name
        // never makes a row, so "item2147483647" cannot grow the table to its number.
        const int32_t childIndex = GetChildIndex(existingRCPtr, kInsertionOrder);
        if (number >= 1 && childIndex >= 0 && static_cast<uint32_t>(number - 1) < mItemControlIndices.GetCount())
            mItemControlIndices[static_cast<uint32_t>(number - 1)] = static_cast<uint32_t>(childIndex);
        return result;
    }
    // The template is the only child created here. A missing descriptor or another name answers
    // QS_E_FAIL without creating anything.
    if (!descriptorRCPtr || !descriptorRCPtr->GetName().Equals(WString(kTemplateItemName)))
        return QS_E_FAIL;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return QS_E_FAIL;
    // Kept even if the control below cannot be created. ApplyDescriptor looks at this pointer
    // afterwards to decide whether the list scrolls by rows.
    mTemplateDescriptorRCPtr = descriptorRCPtr;
    RCPtr<LControl> templateRCPtr;
    app->GetControlFactory()->CreateChildControl(templateRCPtr, descriptorRCPtr, holdRCPtr);
    if (!templateRCPtr)
        return QS_S_OK;
    if (RCPtr<LListBoxItem> itemRCPtr = RCPtr<LListBoxItem>::Downcast(templateRCPtr)) {
        // Read before the template is destroyed, so the list knows whether its items can be edited
        // before the first real row exists.
        mEditable = HasEditor(itemRCPtr);
        if (mEditable && mListBoxHandlerRCPtr)
            mListBoxHandlerRCPtr->RegisterForNotification(&LListBox::OnItemEdited, templateRCPtr, kItemEditedId, 0);
    }
    ApplyTemplateItem(templateRCPtr);
    // The control has served for measuring and must not stay among the children, where it would
    // appear as an extra row. The clones need only the descriptor.
    templateRCPtr->Destroy();
    return QS_S_OK;
}

} // namespace QS
