#include "QSFramework/Controls/Knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace {

constexpr uint32_t kControlKey = 0x11;
// About this many pixels of travel turn the knob through its whole range.
constexpr double kDefaultTravel = 128.0;
// Fewer pixels leave no room between the ends of the range.
constexpr int32_t kLeastFullRange = 2;
constexpr double kDefaultFineAdjust = 0.25;

// An angle in [0, 360); one that is no finite number cannot place an arc and counts as 0.
double NormalizeAngle(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0.0)
        angle += 360.0;
    // A tiny negative angle comes back as 360 itself.
    return angle >= 360.0 ? 0.0 : angle;
}

bool IsArrow(uint32_t virtualKey)
{
    return virtualKey >= VirtualKey::kLeft && virtualKey <= VirtualKey::kDown;
}

} // namespace

LKnob::LKnob(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LKnob::~LKnob() = default;

void LKnob::SendNotification(const WChar* id, const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    Distribute(LNotification::Create(id, payloadRCPtr));
}

// --- Value and frames --------------------------------------------------------------------------

double LKnob::SetValue(double value)
{
    if (!mConditions.leftDrag)
        return LControl::SetValue(value);
    // The pointer owns the knob; the program's value waits for the drag's end.
    mPendingValue = value;
    return GetValue();
}

int32_t LKnob::FrameForValue(double value) const
{
    if (mFrameCount <= 0)
        return -1;
    return RoundHalfAway<int32_t>((mFrameCount - 1) * value);
}

void LKnob::OnValueChanged()
{
    const int32_t frame = FrameForValue(GetValue());
    if (frame >= 0)
        SelectLook(static_cast<uint32_t>(frame));
}

void LKnob::StepInRange(double delta)
{
    SetValueInRange(NormalizedToValue(GetValue()) + delta);
}

// --- Looks ---------------------------------------------------------------------------------------

RCPtr<LBitmap> LKnob::LookBitmap(int32_t lookIndex) const
{
    const RCPtrArray<LLook>& looks = GetLooks();
    if (lookIndex < 0 || static_cast<uint32_t>(lookIndex) >= looks.GetCount() || !looks[lookIndex])
        return nullptr;
    const RCPtr<LLookDescriptor>& descriptorRCPtr = looks[lookIndex]->GetDescriptor();
    const RCPtr<LDockedPart> clientRCPtr = descriptorRCPtr ? descriptorRCPtr->GetEffectiveClientPart()
                                                           : RCPtr<LDockedPart>();
    if (!clientRCPtr || !clientRCPtr->GetPart())
        return nullptr;
    // The part descriptor makes the visual part on first use and keeps it.
    const RCPtr<LVisualPart> partRCPtr = clientRCPtr->GetPart()->GetVisualPart();
    return partRCPtr ? partRCPtr->GetBitmap() : RCPtr<LBitmap>();
}

void LKnob::PutIntoFrames(int32_t lookIndex)
{
    const RCPtrArray<LLook>& looks = GetLooks();
    const auto count = static_cast<int32_t>(looks.GetCount());
    const RCPtr<LBitmap> bitmapRCPtr = LookBitmap(lookIndex);
    int32_t resizeType = LVisualPart::kStretch;
    if (lookIndex >= 0 && lookIndex < count && looks[lookIndex] && looks[lookIndex]->GetDescriptor()) {
        const RCPtr<LDockedPart> clientRCPtr = looks[lookIndex]->GetDescriptor()->GetEffectiveClientPart();
        if (clientRCPtr && clientRCPtr->GetPart())
            resizeType = clientRCPtr->GetPart()->GetResizeType();
    }
    // Only looks that are there: past them the control would pick whichever look shows.
    for (int32_t frame = std::min(mFrameCount, count); frame-- > 0;) {
        if (looks[frame])
            SetLookBitmap(bitmapRCPtr, resizeType, frame);
    }
}

int32_t LKnob::StateLook(uint32_t conditions) const
{
    // A focused knob that is disabled as well shows that it is disabled; and neither
    // change may take out the image the other one still calls for (the first mask a
    // knob announces often gains the focus and the enabled bit together).
    if ((conditions & kConditionEnabled) == 0 && mDisabledLook >= 0)
        return mDisabledLook;
    if ((conditions & kConditionHasFocus) != 0 && mFocusLook >= 0)
        return mFocusLook;
    return -1;
}

// --- Conditions ----------------------------------------------------------------------------------

void LKnob::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    const uint32_t changed = previous ^ current;

    const bool dragChanged = (changed & kConditionLeftDrag) != 0;
    if (dragChanged && (current & kConditionLeftDrag) != 0) {
        const DoublePoint& press = conditionsRCPtr->GetPoint();
        const IntPoint start{RoundHalfAway<int32_t>(press.x - mRect.x), RoundHalfAway<int32_t>(press.y - mRect.y)};
        mLastPoint = start;
        mPreviousPoint = start;
        if (mRadialGesture != 0)
            RadialGesture(start);
        mPendingValue = -1.0;
        SendNotification(QSW("NID_VALUE_CHANGE_CAPTURE"), RCPtr<LRefCountedObject>(new LHolder<bool>(true)));
    } else if (dragChanged) {
        const double pending = mPendingValue;
        if (mApplyPendingOnRelease && pending >= 0.0 && pending <= 1.0)
            LControl::SetValue(pending);
        mPendingValue = -1.0;
        SendNotification(QSW("NID_VALUE_CHANGE_CAPTURE"), RCPtr<LRefCountedObject>(new LHolder<bool>(false)));
        if (mNotifyOnRelease) {
            const double value = GetValue();
            SendNotification(QSW("NID_VALUE_CHANGE"),
                             RCPtr<LRefCountedObject>(new LValueParam(value, NormalizedToValue(value))));
        }
    }

    if (((changed & kConditionHasFocus) != 0 && mFocusLook >= 0) ||
        ((changed & kConditionEnabled) != 0 && mDisabledLook >= 0))
        PutIntoFrames(StateLook(current));
    if ((changed & kConditionHasFocus) != 0 && (current & kConditionHasFocus) == 0 && mKeyHeld && !dragChanged) {
        mKeyHeld = false;
        SendNotification(QSW("NID_VALUE_CHANGE_KEY_UP"), nullptr);
    }
}

// --- Gestures ------------------------------------------------------------------------------------

bool LKnob::IsFineMode() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return false;
    bool down = false;
    bool toggled = false;
    return app->GetKeyState(kControlKey, down, toggled) >= 0 && down;
}

void LKnob::OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    LControl::OnMouseMoved(moveRCPtr);
    if (!moveRCPtr || !mConditions.leftDrag)
        return;
    RCPtr<LControl> holdRCPtr(this);
    if (mRadialGesture != 0)
        RadialGesture(moveRCPtr->GetPoint());
    else
        LinearGesture(moveRCPtr->GetPoint());
}

void LKnob::LinearGesture(const IntPoint& point)
{
    const bool fine = IsFineMode();
    // Wide integers: points come from anywhere in the 32-bit range.
    int64_t dx = static_cast<int64_t>(point.x) - mLastPoint.x;
    int64_t dy = static_cast<int64_t>(point.y) - mLastPoint.y;
    const int64_t trend = (static_cast<int64_t>(point.x) - mPreviousPoint.x) -
                          (static_cast<int64_t>(point.y) - mPreviousPoint.y);
    // Right-and-down and left-and-up moves pull the value both ways: keep the axis that
    // led over the last two moves when the present one leans the other way.
    const bool rightDown = dx > 0 && dy > 0;
    const bool leftUp = dx < 0 && dy < 0;
    if (rightDown || leftUp) {
        if (trend > 0 && dy > dx) {
            (rightDown ? dy : dx) = 0;
        } else if (trend < 0 && dx > dy) {
            (rightDown ? dx : dy) = 0;
        }
    }
    const double range = static_cast<double>(std::max(mLinearFullRange, kLeastFullRange));
    double delta = static_cast<double>(dx - dy) / (range - 1.0);
    if (fine)
        delta *= mFineAdjustMultiplier;
    double value = std::clamp(GetValue() + delta, 0.0, 1.0);
    const double steps = fine ? range / mFineAdjustMultiplier - 1.0 : range - 1.0;
    // A multiplier as large as the travel leaves no steps to round to.
    if (std::isfinite(steps) && std::fabs(steps) >= 1.0)
        value = RoundHalfAwayToWhole(value * steps) / steps;
    // Not the knob's own SetValue: the drag is what sets the value.
    LControl::SetValue(value);
    mPreviousPoint = mLastPoint;
    mLastPoint = point;
}

void LKnob::RadialGesture(const IntPoint& point)
{
    const double dx = static_cast<double>(point.x) - mCentre.x;
    const double dy = static_cast<double>(point.y) - mCentre.y;
    if (dx == 0.0 && dy == 0.0)
        return;
    // Clockwise from 12 o'clock on the screen, where y grows downward.
    double angle = (std::atan2(dy, dx) + std::numbers::pi / 2.0) * 180.0 / std::numbers::pi;
    if (angle < 0.0)
        angle += 360.0;
    else if (angle >= 360.0)
        angle -= 360.0;
    const double start = mStartAngle;
    double end = mEndAngle;
    if (start >= end)
        end += 360.0;
    if (start >= angle)
        angle += 360.0;
    if (start <= angle && angle <= end) {
        const double value = (angle - start) / (end - start);
        if (value >= 0.0 && value <= 1.0)
            LControl::SetValue(value);
        return;
    }
    // The dead zone between the arc's end and its start: its first half belongs to the
    // end.
    LControl::SetValue(angle <= end + (start + 360.0 - end) / 2.0 ? 1.0 : 0.0);
}

// --- Wheel and keys ------------------------------------------------------------------------------

Result LKnob::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    if (!wheelRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    StepInRange(wheelRCPtr->GetDirection() == 1 ? 1.0 : -1.0);
    return QS_S_OK;
}

Result LKnob::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    if (!wheelRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    StepInRange(wheelRCPtr->GetDirection() == 3 ? 1.0 : -1.0);
    return QS_S_OK;
}

Result LKnob::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    const uint32_t virtualKey = (code & KeyCode::kVirtualKeyMask) >> KeyCode::kVirtualKeyShift;
    if ((code & KeyCode::kNone) != 0 || !IsArrow(virtualKey))
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    if ((code & KeyCode::kDown) == 0) {
        // A release, whatever the modifiers.
        mKeyHeld = false;
        SendNotification(QSW("NID_VALUE_CHANGE_KEY_UP"), keyRCPtr);
        return QS_S_OK;
    }
    double step = 0.0;
    if (KeyCode::Matches(KeyCode(VirtualKey::kRight, 0).code, code) ||
        KeyCode::Matches(KeyCode(VirtualKey::kUp, 0).code, code))
        step = 1.0;
    else if (KeyCode::Matches(KeyCode(VirtualKey::kLeft, 0).code, code) ||
             KeyCode::Matches(KeyCode(VirtualKey::kDown, 0).code, code))
        step = -1.0;
    // An arrow held with a modifier is the knob's key still, but turns nothing.
    if (step == 0.0)
        return QS_S_OK;
    // Auto-repeated presses step again but tell the hold only once.
    if (!mKeyHeld) {
        mKeyHeld = true;
        SendNotification(QSW("NID_VALUE_CHANGE_KEY_DOWN"), keyRCPtr);
    }
    StepInRange(step);
    return QS_S_OK;
}

// --- Life ----------------------------------------------------------------------------------------

Result LKnob::Initialize()
{
    const Result result = LControl::Initialize();
    if (Failed(result))
        return result;
    if (mDescriptorRCPtr && mDescriptorRCPtr->GetCreateParams()) {
        // The framework's readings, the same in every locale: a text that is no number
        // gives 0.
        WString text;
        if (GetParamText(QSW("LINEAR_GESTURE_FULL_RANGE"), text))
            mLinearFullRange = Text::ParseInt32(UnitsOf(text));
        if (GetParamText(QSW("RADIAL_GESTURE_START_ANGLE"), text))
            mStartAngle = Text::ParseDouble(UnitsOf(text));
        if (GetParamText(QSW("RADIAL_GESTURE_END_ANGLE"), text))
            mEndAngle = Text::ParseDouble(UnitsOf(text));
        if (GetParamText(QSW("FINE_ADJUST_MULTIPLIER"), text))
            mFineAdjustMultiplier = Text::ParseDouble(UnitsOf(text));
    }
    mRadialGesture = (mStartAngle != 0.0 || mEndAngle != 0.0) ? 1 : 0;
    mStartAngle = NormalizeAngle(mStartAngle);
    mEndAngle = NormalizeAngle(mEndAngle);
    if (mFineAdjustMultiplier == 0.0)
        mFineAdjustMultiplier = kDefaultFineAdjust;
    SetValueRange(0.0, 127.0, 0);
    return result;
}

int32_t LKnob::OnInitialized()
{
    LControl::OnInitialized();
    RCPtr<LControl> holdRCPtr(this);
    // Frames up to the first empty entry; after it the focused look, then the disabled
    // one.
    const RCPtrArray<LLook>& looks = GetLooks();
    const auto count = static_cast<int32_t>(looks.GetCount());
    mFrameCount = 0;
    while (mFrameCount < count && looks[mFrameCount])
        ++mFrameCount;
    mFocusLook = mFrameCount + 1 < count && looks[mFrameCount + 1] ? mFrameCount + 1 : -1;
    mDisabledLook = mFrameCount + 2 < count && looks[mFrameCount + 2] ? mFrameCount + 2 : -1;

    const int32_t stateLook = StateLook((mConditions.hasFocus ? kConditionHasFocus : 0u) |
                                        (IsEnabled(true) ? kConditionEnabled : 0u));
    if (stateLook >= 0)
        PutIntoFrames(stateLook);

    if (mRadialGesture == 0) {
        // A whole number of pixels per frame; without frames the travel alone.
        if (mLinearFullRange == 0)
            mLinearFullRange = mFrameCount > 0 ? RoundHalfAway<int32_t>(kDefaultTravel / mFrameCount) * mFrameCount
                                               : static_cast<int32_t>(kDefaultTravel);
        mLinearFullRange = std::max(mLinearFullRange, kLeastFullRange);
    }

    const DoubleRect client = GetLookClientRect(-1);
    mCentre = {TruncateClamped<int32_t>(client.x + client.width / 2.0),
               TruncateClamped<int32_t>(client.y + client.height / 2.0)};

    // A value set before the frames were counted (an initial value) shows now.
    OnValueChanged();
    return 0;
}

} // namespace QS
