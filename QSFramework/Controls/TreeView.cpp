#include "QSFramework/Controls/TreeView.h"

#include <algorithm>
#include <cmath>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/TreeViewItem.h"
#include "QSFramework/ObjectBase/FlagScope.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

bool IsSelected(const LListBox::ItemEntry& entry)
{
    return entry.selectionValue >= 0.5;
}

} // namespace

LTreeView::LTreeView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBox(parentRCPtr, name) {}

LTreeView::~LTreeView() = default;

void LTreeView::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mTreeViewHandlerRCPtr &&
        mTreeViewHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LCheckedListBox::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LTreeView::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mTreeViewHandlerRCPtr)
        mTreeViewHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LCheckedListBox::Detach(distributorRCPtr, id);
}

Result LTreeView::Initialize()
{
    // The list box makes its first rows inside its Initialize, and each new expand box
    // registers in this table: it has to exist by then.
    if (!mTreeViewHandlerRCPtr)
        mTreeViewHandlerRCPtr = new LNotificationHandler<LTreeView>(this);
    return LCheckedListBox::Initialize();
}

void LTreeView::OnIdle()
{
    RemoveIdleClient();
}

// --- Rows ------------------------------------------------------------------------------------

uint32_t LTreeView::GetItemCount() const
{
    return static_cast<uint32_t>(mRows.size());
}

LTreeView::TreeRow& LTreeView::GetItemEntry(uint32_t index)
{
    return mRows[index];
}

LTreeView::TreeRow& LTreeView::GetCheckedItemEntry(uint32_t index)
{
    return mRows[index];
}

LTreeView::TreeRow& LTreeView::GetRow(uint32_t index)
{
    return mRows[index];
}

Result LTreeView::SwapItemEntries(uint32_t a, uint32_t b)
{
    if (a != b)
        std::swap(mRows[a], mRows[b]);
    return QS_S_OK;
}

Result LTreeView::InsertItemEntry(uint32_t index)
{
    mRows.insert(mRows.begin() + index, TreeRow());
    // Every row keeps its parent, wherever the new row went.
    for (uint32_t i = 0; i < mRows.size(); ++i) {
        if (i != index && mRows[i].parent >= static_cast<int32_t>(index))
            ++mRows[i].parent;
    }
    return QS_S_OK;
}

Result LTreeView::RemoveItemEntry(uint32_t index)
{
    if (index >= mRows.size())
        return QS_E_INVALIDARG;
    const uint32_t end = SubtreeEnd(index);
    const int32_t removed = static_cast<int32_t>(end - index);
    for (uint32_t i = index; i < end; ++i) {
        const TreeRow& row = mRows[i];
        mCheckedCount -= row.checked ? 1 : 0;
        mSelectedCount -= IsSelected(row) ? 1 : 0;
        mHiddenCount -= row.hidden && mHiddenCount > 0 ? 1 : 0;
    }
    mRows.erase(mRows.begin() + index, mRows.begin() + end);
    const int32_t first = static_cast<int32_t>(index);
    const int32_t last = static_cast<int32_t>(end);
    for (uint32_t i = index; i < mRows.size(); ++i) {
        int32_t& parent = mRows[i].parent;
        if (parent >= last)
            parent -= removed;
        else if (parent >= first)
            // Only a tree whose rows were swapped out of pre-order gets here: the row
            // lost its parent and becomes a root rather than point at a stranger.
            parent = -1;
    }
    auto follow = [first, last, removed](int32_t& at) {
        if (at >= last)
            at -= removed;
        else if (at >= first)
            at = -1;
    };
    follow(mCaret);
    follow(mAnchor);
    return QS_S_OK;
}

int32_t LTreeView::RemoveItem(uint32_t index)
{
    if (index >= GetItemCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // The subtree's selection goes first, as one change, while its rows are still there
    // for the receivers; a caret or anchor inside it goes with it.
    const uint32_t end = SubtreeEnd(index);
    bool deselected = false;
    for (uint32_t i = end; i-- > index;) {
        if (IsItemSelected(i)) {
            SetItemSelectionValue(i, 0.0);
            deselected = true;
        }
    }
    auto inside = [index, end](int32_t at) { return at >= static_cast<int32_t>(index) && at < static_cast<int32_t>(end); };
    if (inside(mCaret) || mSelectedCount == 0)
        mCaret = -1;
    if (inside(mAnchor) || mSelectedCount == 0)
        mAnchor = -1;
    if (deselected)
        NotifySelectionChanged();
    // A receiver of the selection change may have removed rows already.
    if (index >= GetItemCount())
        return static_cast<int32_t>(GetItemCount());
    int32_t widest = 0;
    if (!mLayoutSuspended) {
        for (uint32_t i = index, stop = SubtreeEnd(index); i < stop; ++i)
            widest = std::max(widest, GetItemWidth(i));
    }
    const Result removed = RemoveItemEntry(index);
    if (Failed(removed))
        return removed;
    ResetTopFromScrollOffset();
    FillWithItemControls();
    RefreshItemControlsFrom(std::min(static_cast<int32_t>(index), mFirstShownItem));
    if (!mLayoutSuspended) {
        UpdateClientExtent();
        if (widest >= mContentWidth)
            RecomputeContentWidth();
        if (mDropDownMode)
            FitHeightToContent(GetContentHeight());
    }
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (count > 0)
        EnsureItemVisible(static_cast<uint32_t>(std::min(mFirstShownItem, count - 1)));
    return count;
}

Result LTreeView::SortItemRange(uint32_t, uint32_t)
{
    return QS_E_NOTIMPL;
}

void LTreeView::RecountCheckedItems()
{
    mCheckedCount = static_cast<int32_t>(
        std::count_if(mRows.begin(), mRows.end(), [](const TreeRow& row) { return row.checked; }));
}

// --- Row controls ------------------------------------------------------------------------------

void LTreeView::RegisterItemCheckBox(const RCPtr<LButton>& checkBoxRCPtr, bool toggle)
{
    if (!mTreeViewHandlerRCPtr)
        return;
    if (toggle)
        mTreeViewHandlerRCPtr->RegisterForNotification(&LTreeView::OnExpandChange, checkBoxRCPtr, kValueChangeId, 0);
    else
        mTreeViewHandlerRCPtr->RegisterForNotification(&LTreeView::OnExpandClick, checkBoxRCPtr, kLeftClickId, 0);
}

Result LTreeView::UpdateItemControl(int32_t index, int32_t& slot)
{
    LFlagScope updating(mUpdatingItemControl, true);
    const Result result = LCheckedListBox::UpdateItemControl(index, slot);
    if (Failed(result) || slot < 0 || index < 0 || static_cast<uint32_t>(index) >= GetItemCount())
        return result;
    const RCPtr<LTreeViewItem> itemRCPtr = GetTreeItemControl(static_cast<uint32_t>(slot));
    if (!itemRCPtr)
        return result;
    if (const RCPtr<LButton> checkBoxRCPtr = itemRCPtr->GetCheckBox())
        checkBoxRCPtr->SetEnabled(HasChildren(static_cast<uint32_t>(index)));
    itemRCPtr->SetIndentLevel(GetDepth(static_cast<uint32_t>(index)));
    return result;
}

RCPtr<LTreeViewItem> LTreeView::GetTreeItemControl(uint32_t slot)
{
    return RCPtr<LTreeViewItem>::Downcast(GetItemControl(slot));
}

// --- Structure ---------------------------------------------------------------------------------

int32_t LTreeView::GetParentIndex(uint32_t index)
{
    return index < mRows.size() ? mRows[index].parent : -1;
}

namespace {

// The parent of row i when it stands before the row, as every parent does; -1 otherwise,
// so that walking up a chain always ends.
int32_t ParentBefore(const std::vector<LTreeView::TreeRow>& rows, uint32_t i)
{
    const int32_t parent = rows[i].parent;
    return parent >= 0 && static_cast<uint32_t>(parent) < i ? parent : -1;
}

} // namespace

uint32_t LTreeView::GetDepth(uint32_t index)
{
    if (index >= mRows.size())
        return 0;
    uint32_t depth = 0;
    for (int32_t p = ParentBefore(mRows, index); p >= 0; p = ParentBefore(mRows, static_cast<uint32_t>(p)))
        ++depth;
    return depth;
}

uint32_t LTreeView::SubtreeEnd(uint32_t index) const
{
    // In pre-order the first row after a subtree has its parent before the subtree's
    // top (or none): no depth has to be walked.
    uint32_t end = index + 1;
    while (end < mRows.size() && ParentBefore(mRows, end) >= static_cast<int32_t>(index))
        ++end;
    return end;
}

uint32_t LTreeView::GetDescendantCount(uint32_t index)
{
    return index < mRows.size() ? SubtreeEnd(index) - index - 1 : 0;
}

bool LTreeView::HasChildren(uint32_t index) const
{
    return index + 1 < mRows.size() && ParentBefore(mRows, index + 1) == static_cast<int32_t>(index);
}

bool LTreeView::IsAncestorOf(int32_t ancestor, int32_t row)
{
    const int32_t count = static_cast<int32_t>(mRows.size());
    if (ancestor < 0 || row < 0 || ancestor >= count || row >= count)
        return false;
    for (int32_t p = ParentBefore(mRows, static_cast<uint32_t>(row)); p >= ancestor;
         p = ParentBefore(mRows, static_cast<uint32_t>(p))) {
        if (p == ancestor)
            return true;
    }
    return false;
}

void LTreeView::UpdateSubtreeVisibility(uint32_t index)
{
    const uint32_t count = GetItemCount();
    if (index >= count)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t end = SubtreeEnd(index);
    // closed[k]: the children of row index + k are hidden (the row is hidden itself or
    // collapsed). Parents come before their rows, so one pass settles every row.
    std::vector<char> closed(end - index);
    bool topHidden = false;
    for (int32_t p = ParentBefore(mRows, index); p >= 0 && !topHidden; p = ParentBefore(mRows, static_cast<uint32_t>(p)))
        topHidden = !mRows[static_cast<uint32_t>(p)].checked;
    closed[0] = topHidden || !mRows[index].checked;
    for (uint32_t i = index + 1; i < end; ++i) {
        const int32_t parent = ParentBefore(mRows, i);
        const bool hidden = parent >= static_cast<int32_t>(index) && closed[static_cast<uint32_t>(parent) - index];
        closed[i - index] = hidden || !mRows[i].checked;
        SetItemHidden(i, hidden);
        // A receiver of a selection change (hiding deselects) changed the tree.
        if (GetItemCount() != count)
            return;
    }
}

void LTreeView::ExpandItem(uint32_t index)
{
    if (index >= GetItemCount())
        return;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t slot = GetItemControlSlot(static_cast<int32_t>(index));
    const RCPtr<LTreeViewItem> itemRCPtr = slot >= 0 ? GetTreeItemControl(static_cast<uint32_t>(slot)) : RCPtr<LTreeViewItem>();
    if (itemRCPtr && itemRCPtr->GetCheckBox()) {
        // In toggle mode the expand box's handler does the rest, as for a click.
        itemRCPtr->SetCheckBoxValue(true);
        if (index >= GetItemCount() || IsItemChecked(index))
            return;
    }
    // Not shown, or the box does not report its value (push mode): directly, and the
    // rows that came out are laid out.
    SetItemChecked(index, true);
    UpdateSubtreeVisibility(index);
    RefreshItemControlsFrom(static_cast<int32_t>(index));
    UpdateClientExtent();
}

bool LTreeView::FitsUnder(uint32_t index, uint32_t end, int32_t parent)
{
    // The row before must lie in the new parent's subtree, and the row after the block
    // must belong to a subtree that still holds the block (the new parent's or one
    // above it); otherwise some subtree would have a gap.
    const int32_t before = static_cast<int32_t>(index) - 1;
    if (parent >= 0 && parent != before && !IsAncestorOf(parent, before))
        return false;
    if (end >= mRows.size())
        return true;
    const int32_t next = ParentBefore(mRows, end);
    return next < 0 || next == parent || (parent >= 0 && IsAncestorOf(next, parent));
}

uint32_t LTreeView::MoveSubtree(uint32_t index, uint32_t end, int32_t parent)
{
    const uint32_t size = end - index;
    std::vector<TreeRow> block(mRows.begin() + index, mRows.begin() + end);
    mRows.erase(mRows.begin() + index, mRows.begin() + end);
    for (uint32_t i = index; i < mRows.size(); ++i) {
        if (mRows[i].parent >= static_cast<int32_t>(end))
            mRows[i].parent -= static_cast<int32_t>(size);
    }
    const int32_t newParent = parent < static_cast<int32_t>(index) ? parent : parent - static_cast<int32_t>(size);
    const uint32_t to = newParent < 0 ? static_cast<uint32_t>(mRows.size())
                                      : SubtreeEnd(static_cast<uint32_t>(newParent));
    for (uint32_t i = to; i < mRows.size(); ++i) {
        if (mRows[i].parent >= static_cast<int32_t>(to))
            mRows[i].parent += static_cast<int32_t>(size);
    }
    for (uint32_t k = 1; k < size; ++k)
        block[k].parent = block[k].parent - static_cast<int32_t>(index) + static_cast<int32_t>(to);
    block[0].parent = newParent;
    mRows.insert(mRows.begin() + to, block.begin(), block.end());

    // Caret and anchor stay on their rows.
    auto follow = [index, end, size, to](int32_t& at) {
        if (at < 0)
            return;
        const uint32_t old = static_cast<uint32_t>(at);
        if (old >= index && old < end) {
            at = static_cast<int32_t>(to + (old - index));
            return;
        }
        const uint32_t without = old < index ? old : old - size;
        at = static_cast<int32_t>(without < to ? without : without + size);
    };
    follow(mCaret);
    follow(mAnchor);
    return to;
}

int32_t LTreeView::SetItemParent(uint32_t index, int32_t parent)
{
    const uint32_t count = GetItemCount();
    const int32_t row = static_cast<int32_t>(index);
    if (parent < 0)
        parent = -1;
    if (index >= count || index == 0 || parent == row || parent >= static_cast<int32_t>(count))
        return row;
    if (mRows[index].parent == parent)
        return row;
    const uint32_t end = SubtreeEnd(index);
    // A row cannot go under its own subtree.
    if (parent > row && parent < static_cast<int32_t>(end))
        return row;
    RCPtr<LControl> holdRCPtr(this);
    int32_t moved = row;
    int32_t newParent = parent;
    if (FitsUnder(index, end, parent)) {
        mRows[index].parent = parent;
    } else {
        moved = static_cast<int32_t>(MoveSubtree(index, end, parent));
        if (parent > row)
            newParent = parent - static_cast<int32_t>(end - index);
        ResetTopFromScrollOffset();
    }
    // The rows are bound to the new order before the parent's box is used: a box still
    // showing another row would report for the wrong one.
    RefreshItemControlsFrom(0);
    if (newParent >= 0) {
        // The new parent has children now: expanded, so the moved rows show.
        ExpandItem(static_cast<uint32_t>(newParent));
        UpdateSubtreeVisibility(static_cast<uint32_t>(newParent));
    } else {
        SetItemHidden(static_cast<uint32_t>(moved), false);
        UpdateSubtreeVisibility(static_cast<uint32_t>(moved));
    }
    // The old parent may have lost its last child, rows above the top may have moved:
    // every shown row is bound again.
    FillWithItemControls();
    RefreshItemControlsFrom(0);
    UpdateClientExtent();
    return moved;
}

void LTreeView::ResetTopFromScrollOffset()
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (mVerticalItemMode == 0 || mVerticalItemSize < 1 || count == 0) {
        if (mFirstShownItem >= count)
            mFirstShownItem = 0;
        return;
    }
    const int64_t row = static_cast<int64_t>(std::trunc(std::max(0.0, GetScrollOffset().y) / mVerticalItemSize));
    int32_t top = -1;
    int32_t lastShown = -1;
    int64_t seen = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (mRows[static_cast<uint32_t>(i)].hidden)
            continue;
        lastShown = i;
        if (seen++ == row) {
            top = i;
            break;
        }
    }
    mFirstShownItem = top >= 0 ? top : std::max(lastShown, 0);
}

// --- Expand boxes ------------------------------------------------------------------------------

NHRESULT LTreeView::OnExpandChange(const NotificationDistributorRCPtr& distributorRCPtr, const ConstNotificationRCPtr&)
{
    if (!mUpdatingItemControl)
        ReportExpandBox(distributorRCPtr, QSW("NID_ITEM_CHECK_CHANGE"));
    return 1;
}

NHRESULT LTreeView::OnExpandClick(const NotificationDistributorRCPtr& distributorRCPtr, const ConstNotificationRCPtr&)
{
    if (!mUpdatingItemControl)
        ReportExpandBox(distributorRCPtr, QSW("NID_ITEM_CHECKBOX_CLICKED"));
    return 1;
}

void LTreeView::ReportExpandBox(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    const auto* checkBox = dynamic_cast<const LControl*>(distributorRCPtr.Get());
    const int32_t index = checkBox != nullptr ? GetIndexOfItemControl(checkBox->GetParent()) : -1;
    if (index < 0 || static_cast<uint32_t>(index) >= GetItemCount())
        return;
    RCPtr<LControl> holdRCPtr(this);
    const double value = checkBox->GetValue();
    const bool expanded = value >= 0.5;
    TreeRow& row = mRows[static_cast<uint32_t>(index)];
    // Only a real change moves the count, so it cannot drift from the rows.
    if (row.checked != expanded) {
        row.checked = expanded;
        mCheckedCount += expanded ? 1 : -1;
    }
    const uint32_t count = GetItemCount();
    UpdateSubtreeVisibility(static_cast<uint32_t>(index));
    if (GetItemCount() != count)
        return;
    RefreshItemControlsFrom(index);
    UpdateClientExtent();
    SetSelection(index, index, !mMultipleSelection);
    Distribute(LNotification::Create(id, RCPtr<LRefCountedObject>(new LIndexedDataWithValueParam(nullptr, index, value))));
}

} // namespace QS
