#pragma once
// The skinned push, toggle and radio button, with optional auto-repeat while held.
// Its value is 0 (off) or 1 (on); it counts as on from 0.5. It shows one of fourteen
// looks, chosen from its value and conditions (GetLookName names them), sends
// "NID_BUTTON_AUTOREPEAT" while held when it repeats, and can play a click for the Enter
// key or for another control ("NID_SIMULATE_CLICK" handed straight to it).
//
//   buttonRCPtr->mAutoRepeat = true;   // a step button: repeats at the press, after
//                                      // mRepeatDelay and every mRepeatInterval
//   buttonRCPtr->SimulateClick();      // pressed look for mSimulatedClickDuration, then
//                                      // the click from an idle pass
//
// Other controls set the public flags directly (the scroll bar's step buttons repeat,
// its thumb keeps the pressed look while captured, check buttons of lists are passive).
// Times are seconds of the application's clock, read on idle passes.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LButton : public LControl {
public:
    // Look indexes: the off looks, then the same seven for on.
    static constexpr uint32_t kLookOff = 0;
    static constexpr uint32_t kLookHover = 1;
    static constexpr uint32_t kLookPressed = 2;
    static constexpr uint32_t kLookFocused = 3;
    static constexpr uint32_t kLookFocusedHover = 4;
    static constexpr uint32_t kLookFocusedPressed = 5;
    static constexpr uint32_t kLookDisabled = 6;
    static constexpr uint32_t kLookOn = 7;
    static constexpr uint32_t kLookCount = 14;

    LButton(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LButton() override;

    // Its own handlers first; one that answers non-zero ends the delivery.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the base's entry and the registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Radio exclusion among the parent's radio buttons, then the look.
    void OnValueChanged() override;
    // Starts and stops the auto-repeat, then the look.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // "BUTTON_OFF" … "BUTTON_ON_DISABLED" for the fourteen looks, the base's text past them.
    WString GetLookName(uint32_t index) const override;
    Result SetEnabled(bool enabled) override;
    // With mAutoValueSet: a radio button goes on, any other button turns over.
    void HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    // A passive button is never hit.
    bool ContainsPoint(const IntPoint& point) override;
    // Enter without modifiers plays a click (0); any other key is left alone (1).
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // Completes a simulated click whose pressed look has been seen; steps the repeat.
    void OnIdle() override;
    // The handler table, "NID_SIMULATE_CLICK" and the create parameters "AUTO_VALUE_SET"
    // and "IS_RADIO". The base's result.
    Result Initialize() override;
    // The label when it does not fit the button, else the tooltip text.
    WString GetToolTipText() const override;

    virtual Result SetAutoValueSet(bool autoValueSet);
    virtual Result SetRadio(bool radio);
    // Sets the value to 1 or 0; whether the button is then on.
    virtual bool SetChecked(bool checked);
    // Shows the look the value and conditions call for. 0.
    virtual Result UpdateLook();
    // Shows the pressed look and clicks from the idle pass once it has been seen; a
    // click still pending is completed first.
    virtual void SimulateClick();

    bool IsOn() const { return GetValue() >= 0.5; }
    bool IsSimulatedClickPending() const { return mSimulatedClickPending; }
    bool IsRepeating() const { return mRepeating; }

    // A left click changes the value.
    bool mAutoValueSet = false;
    bool mIsRadio = false;
    // "NID_BUTTON_AUTOREPEAT" at the press and while held.
    bool mAutoRepeat = false;
    // Only the plain off and on looks, and never hit by the mouse.
    bool mPassive = false;
    // The pressed look stays while the button holds the capture, pointer inside or not.
    bool mKeepPressedWhileCaptured = false;
    double mRepeatInterval = 0.1;
    double mRepeatDelay = 0.3;
    double mSimulatedClickDuration = 0.15;

protected:
    // "NID_SIMULATE_CLICK" handed straight to the button: a click when it is enabled. 1.
    NHRESULT OnSimulateClickNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr);
    // The pending simulated click's end: the look, the repeat notification of a
    // repeating button, and the click with the window's modifiers.
    void CompleteSimulatedClick();
    void DistributeAutoRepeat();

    RCPtr<LNotificationHandler<LButton>> mButtonHandlerRCPtr;

private:
    // One idle registration while a repeat or a simulated click runs, none otherwise.
    void UpdateIdleRegistration();

    bool mRepeating = false;
    double mRepeatLastTick = 0.0;
    double mRepeatRemaining = 0.0;
    double mSimulatedClickStart = 0.0;
    bool mSimulatedClickPending = false;
    bool mHoldsIdleClient = false;
};

} // namespace QS
