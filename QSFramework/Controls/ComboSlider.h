#pragma once
// A drop-down control whose drop-down part is the skin child "dropDownPanel", a panel
// that holds a slider, "slider". Closed, it shows its value as a whole number in its
// range; open, the slider edits the value. The combo and the slider keep each other's
// value, and every change the slider reports, its end-of-drag report included, is
// reported by the combo too.
//
//   comboRCPtr->SetValueRange(0.0, 127.0, 0);  // the text runs from "0" to "127"
//   comboRCPtr->SetValue(0.5);                  // "64", and the slider in the middle
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LPanel;

class LComboSlider : public LDropDownControl {
public:
    LComboSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboSlider() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "dropDownPanel", closes it, follows its "slider" and has the slider report
    // the end of a drag once more. QS_E_FAIL only when the drop-down control's own
    // initialisation fails; a combo without panel or slider keeps its own value.
    Result Initialize() override;
    // The panel hidden; 0.
    int32_t OnInitialized() override;
    // The slider takes the value first, then the combo; the value the combo now holds.
    double SetValue(double value) override;
    // The slider follows the stored value, and the text shows it mapped into the range
    // ("%0.0f").
    void OnValueChanged() override;
    // The press cycle, then the look of the new state; opening or closing by itself
    // leaves the look.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // Closed: plain Down or Enter opens (0). Open: plain Escape closes (0). Else 1.
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // A key the slider or the panel left unhandled: plain Escape closes; every other one
    // is dropped, so it never reaches the window's hot keys.
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;

    bool IsDropDownVisible() const override;
    // Opening keeps the panel inside the root control's right edge and shows it; closing
    // hides it. The panel does not take the focus. QS_E_FAIL without panel.
    Result ShowDropDown(bool show) override;
    const RCPtr<LPanel>& GetDropDownPanel() const { return mDropDownPanelRCPtr; }
    // The panel's "slider", looked up at each call; null without one.
    RCPtr<LControl> GetSlider() const;

    // The slider's value reached the combo.
    NHRESULT OnSliderValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);

protected:
    // Declared in reverse of the order in which the destructor releases them: the panel,
    // then the handler table.
    RCPtr<LNotificationHandler<LComboSlider>> mComboSliderHandlerRCPtr;
    RCPtr<LPanel> mDropDownPanelRCPtr;
};

} // namespace QS
