#pragma once
// A drop-down control that shows a hosted view, its skin child "view" (any scroll view,
// a panel say), in its drop-down part. Closed, it shows its value as a whole number in
// its range; open, the view edits the value. The combo and the view keep each other's
// value: a value set on either reaches the other.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LScrollView;

class LComboView : public LDropDownControl {
public:
    LComboView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboView() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "view", closes it and follows its value. QS_E_FAIL only when the drop-down
    // control's own initialisation fails; a combo without view keeps its own value.
    Result Initialize() override;
    // "COMBO_VIEW_CLOSED" ... "COMBO_VIEW_DISABLED" for the seven look states.
    WString GetLookName(uint32_t index) const override;
    // The view takes the value first, then the combo; the value the combo now holds.
    double SetValue(double value) override;
    // The view follows the stored value, and the text shows it mapped into the range
    // ("%0.0f").
    void OnValueChanged() override;
    // The press cycle, then the look of the new state; opening or closing by itself
    // leaves the look.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;

    bool IsDropDownVisible() const override;
    // Opening tells NID_DROPDOWN_OPENING, keeps the view inside the root control on both
    // axes, shows it and gives it the focus; closing hides it. QS_E_FAIL without view.
    Result ShowDropDown(bool show) override;
    // The control shown in the drop-down part; null before Initialize or without one.
    const RCPtr<LScrollView>& GetView() const { return mViewRCPtr; }
    const RCPtr<LScrollView>& GetViewControl() const { return mViewRCPtr; }

    // The view's value reached the combo.
    NHRESULT OnViewValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

protected:
    // Declared in reverse of the order in which the destructor releases them: the view,
    // then the handler table.
    RCPtr<LNotificationHandler<LComboView>> mComboViewHandlerRCPtr;
    RCPtr<LScrollView> mViewRCPtr;
};

} // namespace QS
