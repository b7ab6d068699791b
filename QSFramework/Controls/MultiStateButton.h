#pragma once
// A button with N states: its value picks one of them, a click (with "AUTO_VALUE_SET")
// moves on to the next and wraps round after the last. Each state has the button's
// seven looks of its own, state s at s * 7 + kLookOff … s * 7 + kLookDisabled, so N
// states need 7 * N looks in the skin. Everything else (repeat, Enter and
// "NID_SIMULATE_CLICK", the notifications) is the button's.
//
//   "NUMBER_OF_STATES": "3"   // value range 0 to 2: values 0, 0.5 and 1 are the states
//
// The state is the value in that range, rounded half away from zero; owners that read
// it (the checked combo box's three-state check box) use the control's value range.
// It never takes the radio behaviour, so it switches no sibling off. Unlike the plain
// button, a held press shows the pressed look only once it has dragged.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Button.h"

namespace QS {

class LMultiStateButton : public LButton {
public:
    static constexpr uint32_t kLooksPerState = 7;

    LMultiStateButton(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMultiStateButton() override;

    // Its own handlers first, then the button's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the button's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The look only: no radio exclusion.
    void OnValueChanged() override;
    // With mAutoValueSet: the next state, or state 0 after the last.
    void HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    // The button's, then the range 0 to N - 1 from "NUMBER_OF_STATES". The button's
    // failure unchanged, else 0.
    Result Initialize() override;

    // Refuses the radio behaviour: QS_E_FAIL for true, 0 for false.
    Result SetRadio(bool radio) override;
    // The look of the current state for the conditions. 0.
    Result UpdateLook() override;
    // The button's simulated click, showing the pressed look of the current state.
    void SimulateClick() override;

    // The current state: the value in the range, rounded, 0 when the range has none.
    uint32_t GetState() const;
    // The last state, N - 1; 0 without states.
    uint32_t GetLastState() const;

protected:
    // The look of the state at an offset among its seven.
    void SelectStateLook(uint32_t offset);

    RCPtr<LNotificationHandler<LMultiStateButton>> mNotificationHandler;
};

} // namespace QS
