#pragma once
// A list of items shown by a set of item controls that the list fills as it scrolls.
// Every item is a record: its value object, whose text the row shows, its selection
// value and its display flags. Derived lists that keep more per item keep their own
// records and replace the record operations; everything else reaches the records only
// through those.
//
//   listBoxRCPtr->SetItemTexts(texts);          // one string value per text
//   listBoxRCPtr->SetSelection(2, -1, true);    // item 2 alone
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

class LListBox : public LScrollView {
public:
    // One item. A new record is all zero: no object, not selected, no flag.
    struct ItemRecord {
        RCPtr<LTaggableObject> object;
        // Selected from 0.5 on.
        double selectionValue = 0.0;
        // The row uses the alternate look states.
        bool alternate = false;
        // The row shows the selected-disabled look whatever its state (menu separators).
        bool marked = false;
        // The item has no row.
        bool hidden = false;
    };

    LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LListBox() override;

    // Its own handlers first, then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;

    // --- Items ---------------------------------------------------------------------------
    virtual uint32_t GetItemCount() const;
    // Grows with empty items or removes items from the end. The count, or minus the count
    // reached when it could not be reached.
    virtual int32_t SetItemCount(uint32_t count);
    // One string value per text (CreateStringTagArray), then SetItemObjects.
    virtual Result SetItemTexts(const StringArrayT<WChar, char>& texts);
    // Resizes to the array and gives every item its object, last first, stopping at a
    // failure; the last answer. QS_E_INVALIDARG for null.
    virtual Result SetItemObjects(const RCPtr<ItemObjectArray>& objectsRCPtr);
    // 1 for a count of 0; QS_E_INVALIDARG when the range passes the end; else 0.
    virtual Result RemoveItems(uint32_t start, uint32_t count);
    // Whether removing every item succeeded (also for an empty list).
    virtual bool RemoveAllItems();
    virtual bool IsItemSelectable(uint32_t index) const;
    // The record operations. The index is below GetItemCount (for InsertItemRecord it may
    // equal it, which appends): the list's own operations test it first.
    virtual ItemRecord& GetItemRecord(uint32_t index);
    // Inserts a new all-zero record. 0.
    virtual Result InsertItemRecord(uint32_t index);
    // Later records move down by one. 0.
    virtual Result RemoveItemRecord(uint32_t index);

    // Nothing past the end. 0.
    Result SetItemObject(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr);
    // Null past the end.
    RCPtr<LTaggableObject> GetItemObjectAt(uint32_t index);

    // --- Selection -----------------------------------------------------------------------
    bool IsItemSelected(uint32_t index);
    // Selects first..last (a negative last: first alone); exclusive deselects the rest,
    // otherwise the range is added. Anchor first, caret last. Told as
    // NID_SELECTION_CHANGE when something changed, unless the list is a drop-down list.
    // first, or QS_E_INVALIDARG when first is not an item.
    int32_t SetSelection(int32_t first, int32_t last, bool exclusive);
    // 1 when the item is not selected or not there, else 0.
    Result DeselectItem(uint32_t index);
    void DeselectAll();
    int32_t GetSelectedCount() const { return mSelectedCount; }
    int32_t GetAnchor() const { return mAnchor; }
    int32_t GetCaret() const { return mCaret; }
    // A drop-down list tells no selection change.
    void SetDropDownMode(bool dropDown) { mDropDownMode = dropDown; }
    bool IsDropDownMode() const { return mDropDownMode; }
    bool IsBulkUpdating() const { return mBulkUpdate; }

protected:
    void SetItemSelectionValue(uint32_t index, double value);
    void NotifySelectionChanged();
    // One item out, with the selection's anchor and caret following.
    void RemoveItem(uint32_t index);

    // Declared in reverse of the order in which the destructor releases them: the index
    // buffers, the records, the template item, then the handler table.
    RCPtr<LNotificationHandler<LListBox>> mListBoxHandlerRCPtr;
    RCPtr<LControlDescriptor> mTemplateDescriptorRCPtr;
    Array<ItemRecord> mItemRecords;
    ArrayBuffer<uint32_t> mItemControlIndices;
    ArrayBuffer<uint32_t> mSelectedIndices;
    int32_t mFirstShownItem = 0;
    // Pixels of one row: scrolled and laid-out sizes snap to it.
    int32_t mItemHeight = 14;
    int32_t mAnchor = -1;
    int32_t mCaret = -1;
    int32_t mSelectedCount = 0;
    bool mMultipleSelection = false;
    int32_t mSelectionStyle = 1;
    // Passed to every item control the list makes.
    int32_t mItemDragThreshold = 1;
    bool mDropDownMode = false;
    bool mBulkUpdate = false;
};

} // namespace QS
