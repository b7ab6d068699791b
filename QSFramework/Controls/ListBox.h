#pragma once
// A list of items shown by a fixed set of item controls, one per visible row. Only as
// many item controls exist as fill the view; scrolling rebinds them to other items, so
// a list of a hundred thousand items costs no more controls than its view holds.
//
// Every item is an entry: its object (whose text the row shows), its selection value
// (selected from 0.5 on) and its display flags. Derived lists that keep more per item
// keep their own entries and replace the entry operations; everything else reaches the
// entries only through those.
//
// Item controls come from a skin child "templateItem" that is cloned as the view needs
// rows ("ItemControl1", ...), or, without one, from children "item1", "item2", ... that
// are adopted as they are. A drop-down list (combo boxes, popup menus) selects what the
// pointer hovers, activates on release and sizes its height to its rows.
//
//   listBoxRCPtr->SetItemTexts(texts);          // one string tag per text
//   listBoxRCPtr->SetSelection(2, -1, true);    // item 2 alone
//
// Threading: the user-interface thread only. Notifications go out synchronously, so a
// receiver runs inside the call that changed the list and may change it again.
#include <cstdint>
#include <span>

#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

class LListBoxItem;
class LStringTable;

// What a list sends when one of its rows changes its hover or left-drag condition: the
// row's condition masks and point, plus the item the row shows, the row's look and
// whether the pointer is on it. Made for every notification, so it has its own pool;
// the base's pool holds blocks of the base's size only.
class LItemConditionsParam : public LConditionsParam, public PoolAllocated<LItemConditionsParam, 4, true> {
public:
    using Pool = PoolAllocated<LItemConditionsParam, 4, true>;
    using Pool::operator new;
    using Pool::operator delete;

    LItemConditionsParam(uint32_t previousMask, uint32_t currentMask, const DoublePoint& point, int32_t itemIndex,
                         int32_t lookIndex, bool hover)
        : mItemIndex(itemIndex), mLookIndex(lookIndex), mHover(hover)
    {
        Set(previousMask, currentMask, point);
    }

    int32_t GetItemIndex() const { return mItemIndex; }
    int32_t GetLookIndex() const { return mLookIndex; }
    bool IsHover() const { return mHover; }

private:
    int32_t mItemIndex;
    int32_t mLookIndex;
    bool mHover;
};

class LListBox : public LScrollView {
public:
    // One item. A new entry is all zero: no object, not selected, no flag.
    struct ItemEntry {
        RCPtr<LTaggableObject> object;
        // Selected from 0.5 on; the list writes 1.0 and 0.0.
        double selectionValue = 0.0;
        // The row uses the alternate look states.
        bool alternate = false;
        // The row shows no text and the selected-disabled look (menu separators).
        bool separator = false;
        // The item has no row: skipped when rows are counted, mapped and navigated.
        bool hidden = false;
    };

    LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LListBox() override;

    // Its own handlers first, then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The scroll view's batch, then the rows are filled and the first shown item kept.
    Result EndUpdateScrollCache() override;
    // Rebinds the item controls to the rows the new vertical offset shows.
    Result ScrollCache(const DoublePoint& delta) override;
    void OnChildRectChanged(const RCPtr<LControl>& childRCPtr) override;
    void OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index) override;
    // Also on a skin change: missing rows are cloned from the new template.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // Drop-down mode: activates the item under the release, or closes on a release
    // outside the combo that opened the list.
    void OnLeftButtonUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    // Drop-down mode: the selection follows a held drag.
    void OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    // After construction a list makes no child from its descriptor but the template,
    // which it measures and destroys; adopted "item%d" children get their table slot.
    Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                              const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // An "expand" template keeps the list as wide as its widest item beside the bar.
    void OnScrollBarVisibilityChanged(int32_t axis) override;
    // Look 1 disabled, 2 focused, else 0.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // Arrows move the selection, Enter activates; Left, Right, Page and Home/End go to
    // the bars. 0 handled, 1 not.
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // Item controls from the template (and items from the string table's "ITEM."
    // texts), or adopted from "item%d" children.
    Result Initialize() override;

    // --- Entries and items -----------------------------------------------------------
    virtual uint32_t GetItemCount() const;
    // Grows with empty items or removes items from the end, laying out once. The count,
    // or minus the count reached when it could not be reached.
    virtual int32_t SetItemCount(uint32_t count);
    // One string tag per text, then SetItems.
    virtual Result SetItemTexts(const StringArrayT<WChar, char>& texts);
    // Resizes to the array and gives every item its object, last first, stopping at a
    // failure; the last answer. QS_E_INVALIDARG for null.
    virtual Result SetItems(const RCPtr<ItemObjectArray>& objectsRCPtr);
    virtual bool IsEditable() const { return mEditable; }
    // The new count; QS_E_INVALIDARG when index is not an item.
    virtual int32_t RemoveItem(uint32_t index);
    // 1 for a count of 0; QS_E_INVALIDARG when the range passes the end; else 0.
    virtual Result RemoveItems(uint32_t start, uint32_t count);
    // 1 when the list was empty, QS_E_FAIL when removing an entry failed, else 0.
    virtual Result RemoveAllItems();
    // Whether SortItemRange over every item succeeded.
    virtual bool SortItems();
    // Takes the row height and text margin from an item control and fixes the list's
    // width rules. 0.
    virtual Result ApplyTemplateItem(const RCPtr<LControl>& itemControlRCPtr);
    // Before NID_SELECTION_CHANGE.
    virtual void OnSelectionChanged() {}
    // Whether an activation goes on.
    virtual bool OnItemActivation() { return true; }
    // The item an item control shows (past the end for an empty row), or -1.
    virtual int32_t GetIndexOfItemControl(const RCPtr<LControl>& controlRCPtr);
    // QS_E_INVALIDARG out of range, 1 unchanged, else 0. Hiding deselects the item and
    // moves the top off it; showing only stores the flag (the caller lays out).
    virtual Result SetItemHidden(uint32_t index, bool hidden);
    // Clones the template as the next row. 0.
    virtual Result AddItemControl();
    // Binds the row showing index (an item or a row past the end): 0, with its slot;
    // 1 and slot -1 when the index has no row.
    virtual Result UpdateItemControl(int32_t index, int32_t& slot);
    // The row of a shown item, or -1.
    virtual int32_t GetItemControlSlot(int32_t index);
    // Text width in the rows' font plus the text margin; 0 out of range or without rows.
    virtual int32_t GetItemWidth(uint32_t index);
    // Items that are not hidden, times the row height.
    virtual int32_t GetContentHeight();
    // Navigation skips, drop-down tracking ignores and activation refuses items for
    // which it is false.
    virtual bool IsItemSelectable(uint32_t index) const;
    // Exchanges the two entries; no display update. 0; a list that must keep its order
    // (a menu) refuses with a failure, and SortItemRange passes that on.
    virtual Result SwapItemEntries(uint32_t a, uint32_t b);
    // Sorts by text, case-insensitively, caret and anchor following their items. 1 for
    // a count of 0, QS_E_INVALIDARG past the end, else 0.
    virtual Result SortItemRange(uint32_t first, uint32_t count);
    // The entry operations. The index is below GetItemCount (for InsertItemEntry it may
    // equal it, which appends): the list's own operations test it first.
    virtual ItemEntry& GetItemEntry(uint32_t index);
    // Inserts a new all-zero entry. 0.
    virtual Result InsertItemEntry(uint32_t index);
    // Later entries move down by one. 0.
    virtual Result RemoveItemEntry(uint32_t index);
    // Removes `count` entries from `start` at once, later ones moving down. 0; a class
    // that keeps entries of its own answers QS_E_NOTIMPL unless it overrides this, and
    // its ranges go one entry at a time.
    virtual Result RemoveItemEntries(uint32_t start, uint32_t count);

    // index, or QS_E_INVALIDARG (nothing changed) when index is above the count.
    int32_t InsertItem(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr);
    // Nothing past the end. 0.
    Result SetItemObject(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr);
    // Empty past the end.
    RCPtr<LTaggableObject> GetItemObjectAt(uint32_t index);
    // Item n takes the object item formerIndices[n] had, for every n, and the shown rows
    // are bound again; the widths are not measured, as a reordering changes none.
    // QS_E_INVALIDARG, nothing moved, unless formerIndices orders every item once.
    Result PermuteItemObjects(std::span<const uint32_t> formerIndices);
    // 0 past the end, else 1, after the row was bound again.
    Result SetItemAlternate(uint32_t index, bool alternate);
    Result SetItemSeparator(uint32_t index, bool separator);
    bool IsItemAlternate(uint32_t index);
    // All four at once, refreshed like SetItemObject; nothing past the end. The
    // selected count follows the value.
    void SetItemEntryValues(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr, double selectionValue,
                            bool alternate, bool separator);
    // Loads the texts of the table's "ITEM.<n>" entries as items 0..n, laying out once.
    // QS_E_INVALIDARG for null, else 0.
    Result LoadItemsFromStringTable(const RCPtr<LStringTable>& tableRCPtr);
    // Item numbers above this are ignored: no skin lists that many, and a number typed
    // wrong must not make the list allocate it.
    static constexpr int32_t kMaxStringTableItem = 65535;

    // --- Selection -------------------------------------------------------------------
    double GetItemSelectionValue(uint32_t index);
    bool IsItemSelected(uint32_t index);
    // Keeps the selected count. 0.
    Result SetItemSelectionValue(uint32_t index, double value);
    // Selects first..last (a negative last: first alone); exclusive deselects the rest,
    // otherwise the range is added. Anchor first, caret last; the caret is scrolled into
    // view. first, or QS_E_INVALIDARG (nothing changed) when first or last is not an
    // item.
    int32_t SetSelection(int32_t first, int32_t last, bool exclusive);
    // 1 when the item is not selected or not there, else 0.
    Result DeselectItem(uint32_t index);
    void DeselectAll();
    // Ascending, refilled on every call.
    const ArrayBuffer<uint32_t>& GetSelectedIndices();
    int32_t GetSelectedCount() const { return mSelectedCount; }
    int32_t GetAnchor() const { return mAnchor; }
    int32_t GetCaret() const { return mCaret; }

    // --- Activation and search -------------------------------------------------------
    // NID_ITEM_ACTIVATED (a drop-down list hides first); nothing for an item that is
    // not there or not selectable.
    void ActivateItem(int32_t index);
    // The highest matching index, or -1.
    int32_t FindItemByText(const WString& text, bool caseSensitive);
    // The first match after `after`, wrapping round, selected alone; -1 for none.
    int32_t SelectItemByText(const WString& text, int32_t after, bool caseSensitive);

    // --- Rows, scrolling and geometry -------------------------------------------------
    // The row control in a slot, or empty.
    RCPtr<LListBoxItem> GetItemControl(uint32_t slot);
    uint32_t GetItemControlCount() const { return mItemControlIndices.GetCount(); }
    // The item a row control shows, or -1 (also when the top is past the end).
    int32_t FindItemIndexOfItemControl(const RCPtr<LListBoxItem>& itemControlRCPtr);
    // Of the row showing the item; all 0 when it is not shown.
    DoubleRect GetItemRect(uint32_t index);
    // The item under a point in the list's coordinates, or -1.
    int32_t GetItemIndexAtPoint(const DoublePoint& point);
    // y + height of a row, 0 out of range.
    double GetItemControlBottom(uint32_t slot);
    uint32_t GetFullyVisibleRowCount();
    // Items before index that are not hidden.
    int32_t GetRowOfItem(int32_t index);
    // Scrolls by rows until the item is shown. 0; 1 when nothing can be shown;
    // QS_E_INVALIDARG when index is not an item.
    Result EnsureItemVisible(uint32_t index);
    // Adds rows until the last reaches the bottom of the view. 0; 1 without a template.
    Result FillWithItemControls();
    // Binds rows from item a down to the last row. 1 without rows.
    Result RefreshItemControlsFrom(int32_t a);
    Result RefreshItem(uint32_t index);
    // Extent from the widest item and the rows. 0 when it changed, else 1.
    Result UpdateClientExtent();
    Result SetContentWidth(int32_t width);
    Result RecomputeContentWidth();
    int32_t GetContentWidth() const { return mContentWidth; }
    // The list's width so that its client area is width wide.
    Result SetClientWidth(int32_t width);
    // The list's height so that its rows take height, capped by the root control's.
    Result FitHeightToContent(int32_t height);
    // Size and limits snapped to whole rows; combo boxes call it before opening.
    Result SnapHeightToRows();
    // The part of the height outside the current look's client area, whole pixels (0
    // without a look): what SnapHeightToRows adds to the rows.
    double GetNonClientHeight() const;
    Result SetDropDownMode(bool dropDown);
    bool IsDropDownMode() const { return mDropDownMode; }
    // 0; 1 when the item is not shown.
    Result SetItemHighlighted(uint32_t index, bool highlighted);
    // The look selection's answer; 1 when the item is not shown or has no such look.
    Result SelectItemControlLook(uint32_t index, uint32_t lookIndex);
    int32_t GetFirstShownItem() const { return mFirstShownItem; }
    int32_t GetItemHeight() const { return mItemHeight; }
    bool IsLayoutSuspended() const { return mLayoutSuspended; }

    // Nothing in the framework sets these; an owner that wants them sets them directly.
    bool mMultipleSelection = false;
    // With multiple selection: 1 extended (Shift and Ctrl modify clicks), else toggle.
    int32_t mSelectionStyle = 1;
    // Re-sorted after every insertion.
    bool mSorted = false;

protected:
    // The item the current vertical offset puts in the first row, as a scroll picks it:
    // the row-th item that is not hidden, past the end the last such item, and 0 when
    // there is none.
    int32_t GetTopAtScrollOffset();

    void NotifySelectionChanged();

    // The caret and the anchor after the item went, the list left with countAfter items.
    void MoveCaretAndAnchorOffRemoved(int32_t item, int32_t countAfter);
    // After removals: the top the scroll offset shows now, and the rows bound again from
    // `from` (from the top when it moved).
    void SettleRowsAfterRemoval(int32_t from);
    // Scrolls back when the top is past what a full last page needs.
    void KeepViewOnItems();
    // A range none of whose items is selected, removed at once as RemoveItem would take
    // it item by item from the last: no deselection to tell of comes between. False,
    // nothing changed, when an item is selected or the entries cannot go as a range.
    bool RemoveUnselectedRange(uint32_t start, uint32_t count);

    // Keeps the content width after an item of this width left or changed its text:
    // one of several widest items going changes nothing, the last one measures again.
    // Whether it measured every item.
    bool ForgetItemWidth(int32_t width);
    // An item of this width came or changed its text.
    void NoteItemWidth(int32_t width);

    // The handlers the list registers on every row it makes or adopts; each ignores
    // what does not come from one of its rows. 0, but 1 for an edit.
    NHRESULT OnItemMouseDown(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemMouseUp(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemLeftDragChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemHoverChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemEdited(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    // A left press on a row: selection by the mode and modifiers, then the double
    // click's notification. The point is in root-window coordinates.
    void HandleItemPress(const RCPtr<LListBoxItem>& itemControlRCPtr, const RCPtr<LMouseButtonParam>& buttonRCPtr);
    void HandleItemRightPress(const RCPtr<LListBoxItem>& itemControlRCPtr,
                              const RCPtr<LMouseButtonParam>& buttonRCPtr);
    // When a row other than the pressed one shows the item now (the press scrolled
    // the list), that row takes over the press, the pointer and the hover. The point is
    // in root-window coordinates.
    void MovePressToItem(const RCPtr<LListBoxItem>& pressedRCPtr, int32_t index, int32_t button,
                         const IntPoint& rootPoint);
    // The row a notification came from, or empty.
    RCPtr<LListBoxItem> ItemControlOf(const NotificationDistributorRCPtr& distributorRCPtr);
    // The four press and condition handlers on a row, its drop-down flag and drag
    // threshold.
    void AttachItemControl(const RCPtr<LListBoxItem>& itemControlRCPtr);
    // Initialize's two ways to get rows.
    Result UseTemplateItem(const RCPtr<LControl>& templateRCPtr);
    void AdoptItemControls();

    // Declared in reverse of the order in which the destructor releases them: the index
    // buffers, the entries, the template, then the handler table.
    RCPtr<LNotificationHandler<LListBox>> mListBoxHandlerRCPtr;
    RCPtr<LControlDescriptor> mTemplateDescriptorRCPtr;
    Array<ItemEntry> mItemEntries;
    ArrayBuffer<uint32_t> mItemControlIndices;
    ArrayBuffer<uint32_t> mSelectedIndices;
    int32_t mFirstShownItem = 0;
    // Pixels of one row, and the scroll view's vertical item size.
    int32_t mItemHeight = 14;
    // The height every made row is given at least: the row height when the template's
    // own was below its font's line, else 0 (the template's height holds).
    int32_t mRowMinimumHeight = 0;
    // Width a row needs besides its text.
    int32_t mItemTextMargin = 0;
    int32_t mContentWidth = 0;
    // Items as wide as mContentWidth, so that emptying a list of equal widths does not
    // measure the rest at every removal; 0 when unknown.
    uint32_t mWidestCount = 0;
    // Hidden entries, kept by SetItemHidden and the removals, so that rows map to items
    // without walking the list while nothing is hidden. The flag changes only through
    // SetItemHidden.
    uint32_t mHiddenCount = 0;
    int32_t mAnchor = -1;
    int32_t mCaret = -1;
    int32_t mSelectedCount = 0;
    // The item whose press in multiple selection was handled at mouse-down; -1 after
    // every mouse-up, so a release never matches an item by accident.
    int32_t mPendingPressItem = -1;
    // Passed to every item control the list makes.
    int32_t mItemDragThreshold = 1;
    bool mDropDownMode = false;
    bool mEditable = false;
    // Guards re-entry while rows are cloned.
    bool mCreatingItemControls = false;
    bool mApplyingListDescriptor = false;
    bool mTemplateApplied = false;
    // Bulk changes: the extent, width and height updates wait for the end.
    bool mLayoutSuspended = false;
    // Bulk removals: the rows are settled once, at the end.
    bool mRemovingItems = false;
    // Rows are bound without a display refresh while the list is not visible.
    bool mFillingInvisibleList = false;
};

} // namespace QS
