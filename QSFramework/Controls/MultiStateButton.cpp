#include "QSFramework/Controls/MultiStateButton.h"

#include <cmath>
#include <limits>
#include <span>

#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

LMultiStateButton::LMultiStateButton(const RCPtr<LControl>& parentRCPtr, const WString& name) : LButton(parentRCPtr, name) {}

LMultiStateButton::~LMultiStateButton() = default;

void LMultiStateButton::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mNotificationHandler &&
        mNotificationHandler->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LButton::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LMultiStateButton::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNotificationHandler)
        mNotificationHandler->Unregister(distributorRCPtr, id);
    return LButton::Detach(distributorRCPtr, id);
}

Result LMultiStateButton::Initialize()
{
    const Result result = LButton::Initialize();
    if (Failed(result))
        return result;
    mNotificationHandler = new LNotificationHandler<LMultiStateButton>(this);
    WString text;
    if (GetParamText(QSW("NUMBER_OF_STATES"), text)) {
        const int32_t states =
            Text::ParseInt32(std::span<const WChar>(text.GetString(), static_cast<size_t>(text.GetLength())));
        SetValueRange(0.0, static_cast<double>(states) - 1.0, 0);
        // An initial value was shown in the looks of a range of one state.
        UpdateLook();
    }
    return QS_S_OK;
}

// --- States ----------------------------------------------------------------------------------

uint32_t LMultiStateButton::GetLastState() const
{
    // Fewer than one state (no number, zero, negative) leaves a range with no state above 0.
    const double last = NormalizedToValue(1.0);
    if (!(last >= 1.0))
        return 0;
    return last >= static_cast<double>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                             : static_cast<uint32_t>(last);
}

uint32_t LMultiStateButton::GetState() const
{
    const double state = std::round(NormalizedToValue(GetValue()));
    if (!(state >= 0.0))
        return 0;
    const uint32_t last = GetLastState();
    return state >= static_cast<double>(last) ? last : static_cast<uint32_t>(state);
}

void LMultiStateButton::HandleLeftClick(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    const uint32_t state = GetState();
    if (state < GetLastState())
        SetValue(ValueToNormalized(static_cast<double>(state) + 1.0));
    else
        SetValue(0.0);
}

void LMultiStateButton::OnValueChanged()
{
    UpdateLook();
}

Result LMultiStateButton::SetRadio(bool radio)
{
    // A button of several states belongs in no either-or group.
    return radio ? QS_E_FAIL : QS_S_OK;
}

// --- Looks -----------------------------------------------------------------------------------

void LMultiStateButton::SelectStateLook(uint32_t offset)
{
    const uint64_t index = static_cast<uint64_t>(GetState()) * kLooksPerState + offset;
    // A state past every look the skin could give is refused by SelectLook like any
    // missing look.
    SelectLook(index > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                            : static_cast<uint32_t>(index));
}

Result LMultiStateButton::UpdateLook()
{
    if (mPassive || IsSimulatedClickPending())
        return QS_S_OK;
    if (!IsEnabled(true)) {
        SelectStateLook(kLookDisabled);
        return QS_S_OK;
    }
    const Conditions& conditions = GetConditionFlags();
    // Only a press that has dragged counts: a click in passing should not flash the
    // pressed look of a state it is about to leave.
    const bool pressed = conditions.captured && conditions.leftDrag;
    const bool hover = conditions.hover;
    const bool focused = conditions.hasFocus;
    uint32_t offset = focused ? kLookFocused : kLookOff;
    if (pressed && (hover || mKeepPressedWhileCaptured))
        offset = focused ? kLookFocusedPressed : kLookPressed;
    else if (pressed || (hover && !conditions.captured))
        offset = focused ? kLookFocusedHover : kLookHover;
    SelectStateLook(offset);
    return QS_S_OK;
}

void LMultiStateButton::SimulateClick()
{
    RCPtr<LControl> holdRCPtr(this);
    // The button completes a pending click (which may change the state) and takes the
    // focus; the pressed look is then the one of the state as it now is.
    LButton::SimulateClick();
    SelectStateLook(GetConditionFlags().hasFocus ? kLookFocusedPressed : kLookPressed);
}

} // namespace QS
