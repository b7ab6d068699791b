#pragma once
// A combo box whose drop-down list is a checked list box: every item carries a check box
// and may carry an icon. An optional "checkBox" child of the combo mirrors the selected
// item (its check and icon) or, when it is a three-state multi-state button, sums up the
// whole list (none, some or all checked). While any item is checked the combo shows its
// second set of seven looks (7 to 13). The list's "NID_ITEM_CHECK_CHANGE" is passed on
// to the combo's listeners with the list's payload; checks set by the program are not.
//
//   comboRCPtr->SetItemChecked(2, true);   // no notification
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/ComboBox.h"

namespace QS {

class LBitmap;
class LButton;
class LCheckedListBox;

class LCheckedComboBox : public LComboBox {
public:
    // The second look set starts here.
    static constexpr uint32_t kCheckedLookOffset = 7;

    LCheckedComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedComboBox() override;

    // Its own handlers first, then the combo box's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the combo box's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The combo box's; QS_E_FAIL when that fails or "listBox" is no checked list box.
    // The check box shows the combo's tooltip, and is passive when the list has an
    // icon set.
    Result Initialize() override;
    // The selected item's icon on the check box, then the combo box's.
    int32_t OnInitialized() override;

    // The combo box's, then the look. QS_E_FAIL without list.
    Result SetItemCount(uint32_t count) override;
    // The check box takes an item's check and icon; any other index takes its icon away
    // and leaves its value. Then the combo box's.
    int32_t SetSelectedIndex(int32_t index) override;
    // The combo box's look, in the second set while any item is checked. 0.
    Result UpdateLook() override;

    // Sets an item's check without telling anyone; the summary and the look follow.
    // Nothing without a checked list or out of range.
    virtual void SetItemChecked(int32_t index, bool checked);

    // The child "checkBox" (null when missing or no button).
    RCPtr<LButton> GetCheckBox() const;
    bool IsCheckBoxMultiState() const;
    // The checked list's icon size; 16 x 16 and QS_E_FAIL without a checked list.
    Result GetIconSize(int32_t& width, int32_t& height);
    const RCPtr<LCheckedListBox>& GetCheckedListBox() const { return mCheckedListBoxRCPtr; }
    bool ShowsIcons() const { return mShowIcons; }

    // The user turned an item's check over: summary, look, and the report passed on. 1.
    NHRESULT OnItemCheckChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    // A three-state check box shows none (0), some (0.5) or all (1) checked; other
    // check boxes are left alone.
    void UpdateSummary();
    // The icon on every look of the check box, last look first.
    void ShowIconOnCheckBox(const RCPtr<LBitmap>& iconRCPtr);

    // Declared in reverse of the order in which the destructor releases them: the list,
    // then the handler table.
    RCPtr<LNotificationHandler<LCheckedComboBox>> mCheckedComboHandlerRCPtr;
    RCPtr<LCheckedListBox> mCheckedListBoxRCPtr;
    bool mShowIcons = false;
};

} // namespace QS
