#pragma once
// A list box row with a "checkBox" button child that shows its item's check and icon.
// The row shows as hovered while the pointer is over its check box; the check box never
// takes the focus and shows the row's tooltip. A row whose skin has no "checkBox"
// button skips every check-box step.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ListBoxItem.h"

namespace QS {

class LButton;
class LBitmap;

class LCheckedListBoxItem : public LListBoxItem {
public:
    LCheckedListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedListBoxItem() override;

    // Its own handlers first (once initialised), then the row's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The hover link from the check box; the check box not focusable and using the
    // row's tooltip.
    Result Initialize() override;
    // An empty entry clears and hides the check box first.
    Result SetItemEntry(const LListBox::ItemEntry& entry, bool notify) override;

    // Shows the row's look of that index alone; whether that succeeded.
    virtual bool SelectLookState(uint32_t lookIndex, bool flag);

    // The "checkBox" child when it is a button, else empty.
    RCPtr<LButton> GetCheckBox() const;
    // 1 before initialisation or without a check box; else the check box's SelectLook.
    Result SelectCheckBoxLook(uint32_t lookIndex, bool flag);
    // 1.0 or 0.0, through the check box's SetValue (NID_VALUE_CHANGE on it).
    void SetCheckBoxValue(bool checked);
    // Into visual part 3 of every look of the check box; empty clears it.
    void SetCheckBoxIcon(const RCPtr<LBitmap>& iconRCPtr);
    void ShowCheckBox(bool show);

protected:
    NHRESULT OnCheckBoxHoverChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);

    RCPtr<LNotificationHandler<LCheckedListBoxItem>> mCheckedListBoxItemHandlerRCPtr;
};

} // namespace QS
