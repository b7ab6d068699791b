#pragma once
// A tree shown as a checked list: every node is one row, kept in pre-order (a node's
// descendants follow it directly), each row holding the index of its parent row (-1
// for a root). A row's check box is its expand box: checked means expanded. A row is
// hidden exactly when one of its ancestors is collapsed; its expand box is indented by
// its depth and enabled only when it has children.
//
//   const int32_t a = treeRCPtr->InsertItem(0, CreateStringTag(QSW("A")));
//   treeRCPtr->InsertItem(1, CreateStringTag(QSW("B")));
//   treeRCPtr->SetItemParent(1, a);     // B under A; A is expanded
//
// The rows take the place of the checked list's entries; every list operation reaches
// them through the entry operations. Inserting a row shifts every parent index at or
// after the insertion point, so every row keeps its parent; removing a row removes its
// whole subtree and keeps the selected, checked and hidden counts, caret and anchor.
// Clicking an expand box reports NID_ITEM_CHECK_CHANGE (NID_ITEM_CHECKBOX_CLICKED in
// push mode) with the row's index and the box's value, as the checked list does.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <vector>

#include "QSFramework/Controls/CheckedListBox.h"

namespace QS {

class LTreeViewItem;

class LTreeView : public LCheckedListBox {
public:
    // The checked list's entry, then the parent row (-1 for a root).
    struct TreeRow : CheckedItemEntry {
        int32_t parent = -1;
    };

    LTreeView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTreeView() override;

    // Its own handlers first (once initialised), then the checked list's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The checked list's (a tree keeps per-row icons), then the tree's handler table.
    Result Initialize() override;
    // Drops one idle registration.
    void OnIdle() override;

    uint32_t GetItemCount() const override;
    // The row and its whole subtree. The new count; QS_E_INVALIDARG out of range.
    int32_t RemoveItem(uint32_t index) override;
    // QS_E_NOTIMPL, nothing moves: sorting rows would break the tree (SortItems is
    // false).
    Result SortItemRange(uint32_t first, uint32_t count) override;
    // The checked list's; a shown row's expand box is then enabled only when the row
    // has children and indented by its depth. Expand-box reports are ignored meanwhile.
    Result UpdateItemControl(int32_t index, int32_t& slot) override;
    // Exchanges two whole rows, parents included; other rows are not re-pointed. 0.
    Result SwapItemEntries(uint32_t a, uint32_t b) override;
    TreeRow& GetItemEntry(uint32_t index) override;
    // A new root before index; parent indices at or after index move up by one. 0.
    Result InsertItemEntry(uint32_t index) override;
    // The row and its subtree; later parent indices move down past them. The selected,
    // checked and hidden counts, caret and anchor follow. QS_E_INVALIDARG out of range.
    Result RemoveItemEntry(uint32_t index) override;

    void RecountCheckedItems() override;
    TreeRow& GetCheckedItemEntry(uint32_t index) override;

    // Puts the row (with its subtree) under parent, a negative parent making it a root.
    // When the row cannot stay where it is without breaking the pre-order, it moves with
    // its subtree to the end of the new parent's subtree (of the list for a root). The
    // new parent is expanded. The row's final index; index itself when nothing was done
    // (row 0, a row out of range, a parent out of range or inside the row's subtree, the
    // parent it has already).
    virtual int32_t SetItemParent(uint32_t index, int32_t parent);
    // -1 out of range.
    virtual int32_t GetParentIndex(uint32_t index);
    // Rows on the parent chain; 0 out of range.
    virtual uint32_t GetDepth(uint32_t index);
    // The rows that follow directly and are deeper; 0 out of range.
    virtual uint32_t GetDescendantCount(uint32_t index);
    // No range check: callers compare with GetItemCount first.
    virtual TreeRow& GetRow(uint32_t index);
    // Every row below index is hidden exactly when some row on its parent chain is not
    // expanded.
    virtual void UpdateSubtreeVisibility(uint32_t index);

    // Whether ancestor lies on row's parent chain (a row is not its own ancestor); false
    // out of range.
    bool IsAncestorOf(int32_t ancestor, int32_t row);
    // Through the row's expand box when a row control shows it, so the owner hears of it
    // as of a click; otherwise the row is expanded directly, without a report.
    void ExpandItem(uint32_t index);
    // Empty out of range or for a row of another class.
    RCPtr<LTreeViewItem> GetTreeItemControl(uint32_t slot);
    const RCPtr<LNotificationHandler<LTreeView>>& GetNotificationHandler() const { return mTreeViewHandlerRCPtr; }

protected:
    // The expand-box handlers: the row follows the box, its subtree shows or hides, the
    // row is selected and reported. 1.
    NHRESULT OnExpandChange(const NotificationDistributorRCPtr& distributorRCPtr,
                            const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnExpandClick(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    void ReportExpandBox(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id);

private:
    // One past the last row of index's subtree.
    uint32_t SubtreeEnd(uint32_t index) const;
    bool HasChildren(uint32_t index) const;
    // Whether giving the block [index, end) the parent keeps the pre-order where it is.
    bool FitsUnder(uint32_t index, uint32_t end, int32_t parent);
    // Moves the block [index, end) to the end of parent's subtree (of the list for -1)
    // and makes parent its top row's parent; the top row's new index.
    uint32_t MoveSubtree(uint32_t index, uint32_t end, int32_t parent);
    // The top row again the one the vertical offset shows, after rows above it went or
    // moved.
    void ResetTopFromScrollOffset();
    // An expand box reports to the tree's handlers, in either mode.
    void RegisterItemCheckBox(const RCPtr<LButton>& checkBoxRCPtr, bool toggle) override;

    // Declared in reverse of the order in which the destructor releases them: the rows,
    // then the handler table.
    RCPtr<LNotificationHandler<LTreeView>> mTreeViewHandlerRCPtr;
    std::vector<TreeRow> mRows;
    // Set while a row control is bound: the expand box's value follows the row then,
    // which is no user's change.
    bool mUpdatingItemControl = false;
};

} // namespace QS
