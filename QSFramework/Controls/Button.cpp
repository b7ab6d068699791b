#include "QSFramework/Controls/Button.h"

#include <exception>
#include <string>

#include "Platform/DebugOutput.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

const WChar* const kLookNames[LButton::kLookCount] = {
    QSW("BUTTON_OFF"),         QSW("BUTTON_OFF_HOVER"),         QSW("BUTTON_OFF_PRESSED"),
    QSW("BUTTON_OFF_FOCUSED"), QSW("BUTTON_OFF_FOCUSED_HOVER"), QSW("BUTTON_OFF_FOCUSED_PRESSED"),
    QSW("BUTTON_OFF_DISABLED"), QSW("BUTTON_ON"),               QSW("BUTTON_ON_HOVER"),
    QSW("BUTTON_ON_PRESSED"),  QSW("BUTTON_ON_FOCUSED"),        QSW("BUTTON_ON_FOCUSED_HOVER"),
    QSW("BUTTON_ON_FOCUSED_PRESSED"), QSW("BUTTON_ON_DISABLED")};

// The line the failure of the simulated-click registration is reported at.
constexpr int kSimulateClickRegistrationLine = 50;

// The seconds clock is a binary sum of millisecond steps, so a time due exactly on a
// step can come out a rounding error short; far below the clock's millisecond, this
// keeps such a time from slipping to the next idle pass.
constexpr double kClockTolerance = 1e-9;

// A create parameter's Boolean as buttons read it: lower-cased but not trimmed, so
// " true" is not true. False when absent.
bool ReadFlag(const LControl& control, const WChar* id, bool& present)
{
    WString text;
    present = control.GetParamText(id, text);
    return present && text.ToLower().Equals(QSW("true"));
}

} // namespace

LButton::LButton(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LButton::~LButton() = default;

// --- Notifications ---------------------------------------------------------------------------

void LButton::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mButtonHandlerRCPtr &&
        mButtonHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LButton::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mButtonHandlerRCPtr)
        mButtonHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

Result LButton::Initialize()
{
    const Result result = LControl::Initialize();
    if (Failed(result))
        return result;
    mButtonHandlerRCPtr = new LNotificationHandler<LButton>(this);
    try {
        // Without the handler the button still works by mouse and keys; only other
        // controls' simulated clicks would go unheard.
        if (Failed(mButtonHandlerRCPtr->RegisterForAnyNotification(&LButton::OnSimulateClickNotification,
                                                                   QSW("NID_SIMULATE_CLICK"))))
            Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(QS_E_FAIL),
                                 Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__),
                                                   kSimulateClickRegistrationLine});
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
        return result;
    }
    bool present = false;
    const bool autoValueSet = ReadFlag(*this, QSW("AUTO_VALUE_SET"), present);
    if (present)
        SetAutoValueSet(autoValueSet);
    const bool radio = ReadFlag(*this, QSW("IS_RADIO"), present);
    if (present)
        SetRadio(radio);
    return result;
}

NHRESULT LButton::OnSimulateClickNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (IsEnabled(true))
        SimulateClick();
    return 1;
}

void LButton::DistributeAutoRepeat()
{
    static const NotificationId kAutoRepeat(QSW("NID_BUTTON_AUTOREPEAT"));
    Distribute(LNotification::Create(kAutoRepeat, nullptr));
}

// --- Flags and value -------------------------------------------------------------------------

Result LButton::SetAutoValueSet(bool autoValueSet)
{
    mAutoValueSet = autoValueSet;
    return QS_S_OK;
}

Result LButton::SetRadio(bool radio)
{
    mIsRadio = radio;
    return QS_S_OK;
}

bool LButton::SetChecked(bool checked)
{
    return SetValue(checked ? 1.0 : 0.0) >= 0.5;
}

void LButton::OnValueChanged()
{
    if (mIsRadio && IsOn() && GetParent()) {
        // Held: a listener of a sibling's change may take this button out of the tree.
        RCPtr<LControl> holdRCPtr(this);
        RCPtr<LControl> parentRCPtr = GetParent();
        for (uint32_t i = parentRCPtr->GetChildCount(); i-- > 0;) {
            // Listeners may remove siblings meanwhile.
            if (i >= parentRCPtr->GetChildCount())
                continue;
            RCPtr<LControl> siblingRCPtr = parentRCPtr->GetChildAt(i);
            if (siblingRCPtr.Get() == this)
                continue;
            if (auto* sibling = dynamic_cast<LButton*>(siblingRCPtr.Get()); sibling != nullptr && sibling->mIsRadio)
                sibling->SetValue(0.0);
        }
    }
    UpdateLook();
}

void LButton::HandleLeftClick(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    if (mIsRadio)
        SetValue(1.0);
    else
        SetValue(IsOn() ? 0.0 : 1.0);
}

// --- Looks -----------------------------------------------------------------------------------

Result LButton::UpdateLook()
{
    const uint32_t base = IsOn() ? kLookOn : kLookOff;
    if (mPassive) {
        SelectLook(base);
        return QS_S_OK;
    }
    // The simulated click's pressed look stays until the click is made.
    if (mSimulatedClickPending)
        return QS_S_OK;
    if (!IsEnabled(true)) {
        SelectLook(base + kLookDisabled);
        return QS_S_OK;
    }
    const Conditions& conditions = GetConditionFlags();
    const bool pressed = conditions.captured && (conditions.leftPressed || conditions.leftDrag);
    const bool hover = conditions.hover;
    const bool focused = conditions.hasFocus;
    uint32_t index = focused ? kLookFocused : kLookOff;
    if (pressed && (hover || mKeepPressedWhileCaptured))
        index = focused ? kLookFocusedPressed : kLookPressed;
    else if (pressed || (hover && !conditions.captured))
        index = focused ? kLookFocusedHover : kLookHover;
    SelectLook(base + index);
    return QS_S_OK;
}

WString LButton::GetLookName(uint32_t index) const
{
    if (index < kLookCount)
        return WString(kLookNames[index]);
    return LControl::GetLookName(index);
}

Result LButton::SetEnabled(bool enabled)
{
    const Result result = LControl::SetEnabled(enabled);
    UpdateLook();
    return result;
}

// --- Mouse, keys and tooltip -------------------------------------------------------------------

bool LButton::ContainsPoint(const IntPoint& point)
{
    return !mPassive && LControl::ContainsPoint(point);
}

Result LButton::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    static const uint32_t kEnter = KeyCode(0x0D, 0).code;
    if (!keyRCPtr || !KeyCode::Matches(kEnter, keyRCPtr->GetKeyCode().code))
        return 1;
    SimulateClick();
    return QS_S_OK;
}

WString LButton::GetToolTipText() const
{
    // Measuring lays the label out, which the looks cache; the button itself stays as
    // it was.
    if (const_cast<LButton*>(this)->IsLabelTextClipped())
        return GetLabelText();
    return LControl::GetToolTipText();
}

// --- Repeat and simulated click ----------------------------------------------------------------

void LButton::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    const uint32_t gained = current & ~previous;
    const uint32_t lost = previous & ~current;
    if (mAutoRepeat && (gained & kConditionHoverOrHighlighted) != 0) {
        // Back on a held button: the time spent off it does not count.
        mRepeatLastTick = AppElapsedSeconds();
    } else if (mAutoRepeat && (gained & kConditionLeftPressed) != 0) {
        if (IsEnabled(true) && !mRepeating) {
            RCPtr<LControl> holdRCPtr(this);
            DistributeAutoRepeat();
            mRepeating = true;
            mRepeatLastTick = AppElapsedSeconds();
            mRepeatRemaining = mRepeatDelay;
            UpdateIdleRegistration();
        }
    } else if (mAutoRepeat && mRepeating && (lost & kConditionCaptured) != 0) {
        mRepeating = false;
        UpdateIdleRegistration();
    }
    UpdateLook();
}

void LButton::SimulateClick()
{
    RCPtr<LControl> holdRCPtr(this);
    if (mSimulatedClickPending)
        CompleteSimulatedClick();
    mSimulatedClickPending = true;
    SetFocus(true);
    UpdateIdleRegistration();
    mSimulatedClickStart = AppElapsedSeconds();
    SelectLook(IsOn() ? kLookOn + kLookPressed : kLookPressed);
    const DoubleRect& rect = GetRect();
    Invalidate({0.0, 0.0, rect.width, rect.height}, Clips());
}

void LButton::CompleteSimulatedClick()
{
    mSimulatedClickPending = false;
    mSimulatedClickStart = 0.0;
    UpdateIdleRegistration();
    UpdateLook();
    if (mAutoRepeat)
        DistributeAutoRepeat();
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    const uint32_t modifiers = rootWindowRCPtr ? rootWindowRCPtr->GetModifierKeys() : 0;
    OnLeftClick(LMouseButtonParam::Create(LRootWindow::kLeftButton, {0, 0}, modifiers, false, 0, 0));
}

void LButton::OnIdle()
{
    RCPtr<LControl> holdRCPtr(this);
    if (mSimulatedClickPending && AppElapsedSeconds() - mSimulatedClickStart >= mSimulatedClickDuration - kClockTolerance)
        CompleteSimulatedClick();
    if (mRepeating && GetConditionFlags().hover && IsEnabled(true)) {
        const double now = AppElapsedSeconds();
        mRepeatRemaining -= now - mRepeatLastTick;
        mRepeatLastTick = now;
        // One repeat per pass at most: a late pass does not fire the missed ones.
        if (mRepeatRemaining <= kClockTolerance) {
            mRepeatRemaining = mRepeatInterval;
            DistributeAutoRepeat();
            mRepeatLastTick = AppElapsedSeconds();
        }
    }
}

void LButton::UpdateIdleRegistration()
{
    const bool wanted = mRepeating || mSimulatedClickPending;
    // Destroy drops every idle client of the control; the flag follows the count.
    if (mHoldsIdleClient && GetIdleClientCount() == 0)
        mHoldsIdleClient = false;
    if (wanted && !mHoldsIdleClient) {
        mHoldsIdleClient = Succeeded(AddIdleClient());
    } else if (!wanted && mHoldsIdleClient) {
        RemoveIdleClient();
        mHoldsIdleClient = false;
    }
}

} // namespace QS
