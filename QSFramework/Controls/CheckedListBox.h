#pragma once
// A list box whose items carry a check box and an icon. It keeps its own, longer item
// entries in place of the list box's (reached only through the entry operations) and
// counts the checked items. The check boxes are interactive (toggle mode: a click turns
// the check over and the list reports NID_ITEM_CHECK_CHANGE), push buttons whose clicks
// the owner interprets (NID_ITEM_CHECKBOX_CLICKED), or passive indicators. Both carry an
// LIndexedDataWithValueParam: the item's index and the check box's value.
//
//   listRCPtr->SetItemChecked(3, true);     // no notification
//   listRCPtr->SetCheckBoxesToggle(false);  // clicks only reported
//
// A plain checked list whose fourth look has image parts shows those images as icons,
// repeating by index; derived lists keep per-entry icons.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

class LCheckedListBoxItem;

// An item index with an optional object: the payload of the checked list's
// notifications.
class LIndexedDataParam : public virtual LRefCountedObject {
public:
    LIndexedDataParam(const RCPtr<LRefCountedObject>& dataRCPtr, int32_t index) : Data(dataRCPtr), Index(index) {}
    // "LIndexedDataParam: Index = <n>, Data = " and the object's own text.
    WString ToString() const override;

    RCPtr<LRefCountedObject> Data;
    int32_t Index;
};

// The index with the check box's value.
class LIndexedDataWithValueParam : public LIndexedDataParam {
public:
    LIndexedDataWithValueParam(const RCPtr<LRefCountedObject>& dataRCPtr, int32_t index, double value)
        : LIndexedDataParam(dataRCPtr, index), Value(value)
    {
    }
    // The base text, " Value = " and the value with six decimals.
    WString ToString() const override;

    // Never set in this system; kept for the payload's shape.
    RCPtr<LRefCountedObject> SecondData;
    double Value;
};

class LCheckedListBox : public LListBox {
public:
    // The list box's entry, then the check and the icon.
    struct CheckedItemEntry : ItemEntry {
        bool checked = false;
        RCPtr<LBitmap> icon;
    };

    LCheckedListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedListBox() override;

    // Its own handlers first (once initialised), then the list box's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry and the list box's entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The list box's, the handler table; a plain checked list takes its icons from its
    // fourth look and makes its check boxes passive.
    Result Initialize() override;

    uint32_t GetItemCount() const override;
    // The list box's, then the checked items are counted again; the list box's answer.
    int32_t SetItemCount(uint32_t count) override;
    // The list box's, then the new row's check box mode and handler.
    Result AddItemControl() override;
    // The list box's, then the entry's check and icon on the row's check box, without
    // a check-change report.
    Result UpdateItemControl(int32_t index, int32_t& slot) override;
    Result SwapItemEntries(uint32_t a, uint32_t b) override;
    CheckedItemEntry& GetItemEntry(uint32_t index) override;
    Result InsertItemEntry(uint32_t index) override;
    // A checked entry going lowers the count.
    Result RemoveItemEntry(uint32_t index) override;

    // Toggle (true) or push mode; every row's check box and handler follow. Nothing
    // when unchanged.
    virtual void SetCheckBoxesToggle(bool toggle);
    // Counts the entries whose check is set.
    virtual void RecountCheckedItems();
    // The entry as GetItemEntry gives it, typed as a checked entry.
    virtual CheckedItemEntry& GetCheckedItemEntry(uint32_t index);

    // Every row's check box follows.
    void SetCheckBoxesPassive(bool passive);
    bool AreCheckBoxesPassive() const { return mCheckBoxesPassive; }
    bool AreCheckBoxesToggle() const { return mCheckBoxesToggle; }
    // False out of range.
    bool IsItemChecked(uint32_t index);
    // Stores a changed check and refreshes the row; no notification. Nothing out of
    // range.
    void SetItemChecked(uint32_t index, bool checked);
    // Stored in the entry, the row refreshed when one shows it. QS_E_FAIL out of range.
    Result SetItemIcon(uint32_t index, const RCPtr<LBitmap>& iconRCPtr);
    // The look's icon set (by index modulo its size) when there is one, else the
    // entry's; empty out of range.
    RCPtr<LBitmap> GetItemIcon(uint32_t index);
    // 16 x 16, then the first row's check box size; QS_E_FAIL without rows.
    Result GetIconSize(int32_t& width, int32_t& height);
    // Empty out of range or for a row of another class.
    RCPtr<LCheckedListBoxItem> GetCheckedItemControl(uint32_t slot);
    int32_t GetCheckedCount() const { return mCheckedCount; }
    // Whether the list's looks gave it an icon set (the rows then show only those).
    bool HasIconSet() const { return mIcons.GetCount() > 0; }
    // The list's own table, for CAutoNotificationDisabler<LCheckedListBox>.
    const RCPtr<LNotificationHandler<LCheckedListBox>>& GetNotificationHandler() const
    {
        return mCheckedListBoxHandlerRCPtr;
    }

protected:
    // The check box handlers: the row's item gets the check box's value, is selected
    // and reported. 1.
    NHRESULT OnItemCheckChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemCheckBoxClicked(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);
    // The two handlers' work: the entry follows the check box, the item is selected and
    // the id distributed with the index and the box's value.
    void ReportCheckBox(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id);
    // Enters a row's check box with the handlers of the mode: toggle mode hears its value
    // changes, push mode its clicks.
    virtual void RegisterItemCheckBox(const RCPtr<LButton>& checkBoxRCPtr, bool toggle);

    // Declared in reverse of the order in which the destructor releases them: the icons,
    // the entries, then the handler table.
    RCPtr<LNotificationHandler<LCheckedListBox>> mCheckedListBoxHandlerRCPtr;
    Array<CheckedItemEntry> mCheckedItemEntries;
    bool mCheckBoxesPassive = false;
    bool mCheckBoxesToggle = true;
    int32_t mCheckedCount = 0;
    // From the list's fourth look; when present they take the place of the entries'
    // own icons.
    ConstRCPtrArray<LBitmap> mIcons;
};

} // namespace QS
