/*
 * Keeps a normalized value and a draggable thumb in step along the line between two marker
 * controls. A drag turns the pointer position into a thumb position and then a value; the wheel,
 * keys, track presses and program calls set a value, from which the thumb is placed. mDragging
 * decides which side leads: while it is set, the value does not move the thumb and SetValue only
 * stores a pending value. Initialize binds the markers before it makes the thumb, and both are
 * looked at again when a skin is applied. Layout changes end in KeepThumbOnTrack.
 */
#include "QSFramework/Controls/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

const WChar* const kThumbName = QSW("thumb");
const WChar* const kThumbStartName = QSW("thumbStart");
const WChar* const kThumbEndName = QSW("thumbEnd");

constexpr double kTrackRepeatDelay = 0.3;
constexpr double kTrackRepeatInterval = 0.1;
// The seconds clock adds up millisecond steps in floating point, so a step due on a
// whole millisecond may come out a rounding error short.
constexpr double kClockTolerance = 1e-9;

constexpr uint32_t kFocusInside = LControl::kConditionHasFocus | LControl::kConditionContainsFocus;

IntPoint RoundedPosition(const LControl& control)
{
    return {LCoordToInt(control.GetRect().x), LCoordToInt(control.GetRect().y)};
}

// The operands are 64-bit so that callers can negate any 32-bit coordinate, INT32_MIN included,
// before adding. The result stops at the 32-bit limits: 2147483647 + 1 stays 2147483647 instead of
// wrapping to a negative position.
int32_t SaturatedSum(int64_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

double Distance(const IntPoint& from, double x, double y)
{
    return std::hypot(x - from.x, y - from.y);
}

} // namespace

LSlider::LSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSlider::~LSlider() = default;

// --- Dispatch ------------------------------------------------------------------------------

void LSlider::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler pointer is null until Initialize has made it. OnThumbMouseMove returns
    // NH_FORWARD_TO_BASE on every path, so following a drag does not by itself keep a move from
    // the panel.
    if (IsInitialized() && mSliderHandlerRCPtr &&
        mSliderHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LSlider::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mSliderHandlerRCPtr)
        mSliderHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

void LSlider::SendNotification(const WChar* id, const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    Distribute(LNotification::Create(id, payloadRCPtr));
}

// --- Parts -----------------------------------------------------------------------------------

bool LSlider::HasMarkers() const
{
    return mThumbEndRCPtr && mThumbStartRCPtr && dynamic_cast<LButton*>(mThumbStartRCPtr.Get()) != nullptr;
}

// This and the two methods below dereference their control unchecked; callers test HasTrack, or at
// least the thumb pointer, first.
IntPoint LSlider::StartPoint() const { return RoundedPosition(*mThumbStartRCPtr); }

IntPoint LSlider::EndPoint() const { return RoundedPosition(*mThumbEndRCPtr); }

IntPoint LSlider::ThumbPoint() const { return RoundedPosition(*mThumbRCPtr); }

const RCPtr<LControl>& LSlider::GetThumb() const { return mThumbRCPtr; }

bool LSlider::IsDragging() const { return mDragging; }

double LSlider::GetPendingValue() const { return mPendingValue; }

IntPoint LSlider::GetHotSpot() const { return mHotSpot; }

// Needs a non-null mThumbStartRCPtr, which both callers establish through HasMarkers. A null
// result, also when the clone yields nothing, means that no thumb can be made or kept.
RCPtr<LControlDescriptor> LSlider::MakeThumbDescriptor() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const RCPtr<LControlDescriptor>& startDescriptorRCPtr = mThumbStartRCPtr->GetDescriptor();
    if (app == nullptr || !app->GetControlFactory() || !startDescriptorRCPtr || !startDescriptorRCPtr->GetLayout())
        return nullptr;
    // The thumb keeps the marker's class, looks and size; the slider alone places it,
    // through the absolute offsets, which it writes in its client coordinates: a
    // reference to a sibling or the outer edge would shift the thumb off the track.
    RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*startDescriptorRCPtr->GetLayout());
    layoutRCPtr->tabStop = 0;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        layoutRCPtr->docked[axis] = false;
        layoutRCPtr->position[axis].anchor = 0.0f;
        layoutRCPtr->position[axis].relOffset = 0.0f;
        layoutRCPtr->position[axis].reference = PositionReference::Client;
        layoutRCPtr->position[axis].name = WString();
    }
    RCPtr<LControlDescriptor> thumbDescriptorRCPtr;
    app->GetControlFactory()->CloneControlDescriptor(thumbDescriptorRCPtr, startDescriptorRCPtr, layoutRCPtr,
                                                     WString(kThumbName));
    return thumbDescriptorRCPtr;
}

// Does nothing when a thumb exists, so repeated calls are harmless. mSliderHandlerRCPtr must
// already be set, because the registrations below go through it.
void LSlider::CreateThumb()
{
    if (mThumbRCPtr || !HasMarkers())
        return;
    const RCPtr<LControlDescriptor> descriptorRCPtr = MakeThumbDescriptor();
    if (!descriptorRCPtr)
        return;
    RCPtr<LControl> thumbRCPtr;
    // The application and its factory need no second test: MakeThumbDescriptor returns null
    // without them.
    LFrameworkApp::GetInstance()->GetControlFactory()->CreateChildControl(thumbRCPtr, descriptorRCPtr,
                                                                          RCPtr<LControl>(this));
    // A skin child named "thumb" already keeps the new one out of the tree.
    auto* button = dynamic_cast<LButton*>(thumbRCPtr.Get());
    if (button == nullptr || GetChild(kThumbName).Get() != button)
        return;
    mThumbRCPtr = thumbRCPtr;
    mThumbRCPtr->SetVisible(true);
    mSliderHandlerRCPtr->RegisterForNotification(&LSlider::OnThumbMouseMove, mThumbRCPtr, kMouseMoveId, 0);
    mSliderHandlerRCPtr->RegisterForNotification(&LSlider::OnThumbLeftDragChange, mThumbRCPtr, kLeftDragChangeId, 0);
    button->mKeepPressedWhileCaptured = true;
}

void LSlider::DropThumb()
{
    if (!mThumbRCPtr)
        return;
    // The local reference keeps the control alive for the Detach calls after the member is
    // cleared. Clearing the member first makes HasTrack false, so code reached from those calls
    // finds no thumb to place.
    const RCPtr<LControl> thumbRCPtr = mThumbRCPtr;
    mThumbRCPtr = nullptr;
    mDragging = false;
    mPendingValue = -1.0;
    Detach(thumbRCPtr, kMouseMoveId);
    Detach(thumbRCPtr, kLeftDragChangeId);
}

// --- Value and thumb -------------------------------------------------------------------------

double LSlider::GetNormalizedValue() { return GetValue(); }

// During a drag the last value set wins, and the return value is the one the slider still holds,
// not the one passed in.
double LSlider::SetValue(double value)
{
    if (!mDragging)
        return SetValueAndUpdateThumb(value);
    // The pointer owns the thumb; the program's value waits for the drag's end.
    mPendingValue = value;
    return GetNormalizedValue();
}

double LSlider::SetValueAndUpdateThumb(double value)
{
    // The qualified call matters: the slider's own SetValue would come straight back here, or
    // store the value as pending during a drag. The thumb is then placed from the value read back,
    // so it shows what the panel's SetValue left in force.
    LPanel::SetValue(value);
    UpdateThumbFromValue();
    return GetNormalizedValue();
}

// Called after the thumb has been placed, since it reads the position back from the control. In a
// drag the thumb is not moved again, because UpdateThumbFromValue returns early.
void LSlider::UpdateValueFromThumb()
{
    if (!mThumbRCPtr)
        return;
    const IntPoint thumb = ThumbPoint();
    SetValueAndUpdateThumb(PositionToValue(thumb.x, thumb.y));
}

void LSlider::UpdateThumbFromValue()
{
    if (mDragging || !HasTrack())
        return;
    // On a track from (10, 20) to (110, 20), a value of 0.25 is a quarter of the 100 units and
    // puts the thumb at x = 35. Under the square law the fraction is sqrt(0.25) = 0.5 and x is 60.
    // The root undoes the squaring in PositionToValue; the two must stay inverses, or the thumb
    // would jump when a drag ends and the value places it again.
    double fraction = GetNormalizedValue();
    if (mSquareLaw)
        fraction = std::sqrt(fraction);
    const IntPoint start = StartPoint();
    const IntPoint end = EndPoint();
    const IntPoint point{
        SaturatedSum(start.x, RoundHalfAway<int32_t>((static_cast<double>(end.x) - start.x) * fraction)),
        SaturatedSum(start.y, RoundHalfAway<int32_t>((static_cast<double>(end.y) - start.y) * fraction))};
    if (point != ThumbPoint())
        PlaceThumb(point);
}

void LSlider::PlaceThumb(const IntPoint& point)
{
    // The local reference keeps the thumb alive through both axes even if a placement leads to
    // DropThumb. Each axis is read first so that only its offset changes; the size goes back as it
    // was, and an axis that cannot be read is left alone.
    const RCPtr<LControl> thumbRCPtr = mThumbRCPtr;
    const int32_t coordinates[2] = {point.x, point.y};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        PositionRecord position;
        SizeRecord size;
        if (thumbRCPtr->GetPlacement(axis, position, size) < 0)
            continue;
        position.absOffset = coordinates[axis];
        thumbRCPtr->SetPlacement(axis, position, size);
    }
}

double LSlider::PositionToValue(int32_t x, int32_t y)
{
    if (!HasMarkers())
        return 0.0;
    const DoubleRect& start = mThumbStartRCPtr->GetRect();
    const DoubleRect& end = mThumbEndRCPtr->GetRect();
    // With markers at (0, 0) and (30, 40) the length is 50. A thumb at (15, 20) is 25 from the
    // start, so the fraction is 0.5, and the value is 0.25 under the square law.
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    // Markers at one point make a track of no length: its only value is 0.
    if (!(length > 0.0))
        return 0.0;
    const double fraction = std::hypot(x - start.x, y - start.y) / length;
    return mSquareLaw ? fraction * fraction : fraction;
}

// Takes a pointer position and returns a top-left corner for the thumb, which is why the grab
// offset is subtracted. Without a track the point comes back unchanged, with no offset taken off.
IntPoint LSlider::ConstrainToTrack(int32_t x, int32_t y)
{
    if (!HasTrack())
        return {x, y};
    const int32_t px = SaturatedSum(x, -static_cast<int64_t>(mGrabOffset.x));
    const int32_t py = SaturatedSum(y, -static_cast<int64_t>(mGrabOffset.y));
    const IntPoint start = StartPoint();
    const IntPoint end = EndPoint();
    const DoubleRect& thumb = mThumbRCPtr->GetRect();
    IntPoint result;
    // Vertical and horizontal tracks need their own cases: the slope formula below would divide by
    // zero, in m for the first and in n for the second. The coordinate across the track starts
    // from the thumb's own and is pulled onto the markers' line by the clamp at the end. Markers
    // at one point take the first case and end on that point.
    if (end.x == start.x) {
        result = {TruncateClamped<int32_t>(thumb.x), py};
    } else if (end.y == start.y) {
        result = {px, TruncateClamped<int32_t>(thumb.y)};
    } else {
        // The foot of the perpendicular from the point to the track's line.
        const float m = static_cast<float>(end.y - start.y) / static_cast<float>(end.x - start.x);
        const float n = -1.0f / m;
        const float b = static_cast<float>(start.y) - static_cast<float>(start.x) * m;
        const float c = static_cast<float>(py) - static_cast<float>(px) * n;
        const float footX = (c - b) / (m - n);
        result.x = RoundHalfAway<int32_t>(footX);
        result.y = RoundHalfAway<int32_t>(static_cast<float>(result.x) * m + b);
    }
    // The track may run in either direction, and std::clamp requires its lower bound not to exceed
    // the upper, hence the min and max.
    result.x = std::clamp(result.x, std::min(start.x, end.x), std::max(start.x, end.x));
    result.y = std::clamp(result.y, std::min(start.y, end.y), std::max(start.y, end.y));
    return result;
}

void LSlider::StepTowardPoint(const IntPoint& point)
{
    if (!HasTrack())
        return;
    // The hot spot is taken off so that the target is a top-left corner, like the thumb's
    // position, and the two distances can be compared.
    const int32_t targetX = SaturatedSum(point.x, -static_cast<int64_t>(mHotSpot.x));
    const int32_t targetY = SaturatedSum(point.y, -static_cast<int64_t>(mHotSpot.y));
    const IntPoint start = StartPoint();
    const IntPoint thumb = ThumbPoint();
    const double toThumb = Distance(start, thumb.x, thumb.y);
    const double toTarget = Distance(start, targetX, targetY);
    const double target = PositionToValue(targetX, targetY);
    const double value = GetNormalizedValue();
    // Distance from the start decides the direction, and the target limits the step. From 0.5 with
    // a step of 0.1, a target of 0.8 gives min(0.8, 0.6) = 0.6, while a target of 0.45 with the
    // thumb beyond it gives max(0.45, 0.4) = 0.45. The step is measured in value, so under the
    // square law equal steps are not equal distances.
    SetValueAndUpdateThumb(toThumb > toTarget ? std::max(target, value - mClickStep)
                                              : std::min(target, value + mClickStep));
}

// The sum is formed in range units because delta is one, while the slider holds a normalized
// value. No limit is applied to it here.
void LSlider::StepInRange(double delta)
{
    SetValueInRange(NormalizedToValue(GetNormalizedValue()) + delta);
}

// --- Layout ------------------------------------------------------------------------------------

Result LSlider::EndUpdateScrollCache()
{
    // The scroll view's half keeps its batch count even; the slider has no bars or
    // content extent for it to change.
    const Result result = LPanel::EndUpdateScrollCache();
    // Runs after the panel's part, so that the markers' rectangles are read as the panel left
    // them.
    KeepThumbOnTrack();
    return result;
}

void LSlider::OnChildRectChanged(const RCPtr<LControl>& childRCPtr)
{
    LPanel::OnChildRectChanged(childRCPtr);
    // The null test is needed because a missing marker is null too and would compare equal to a
    // null child. The thumb's own changes are left out, so placing it does not lead back here into
    // another placement.
    if (childRCPtr && (childRCPtr == mThumbStartRCPtr || childRCPtr == mThumbEndRCPtr))
        KeepThumbOnTrack();
}

void LSlider::KeepThumbOnTrack()
{
    if (!mThumbRCPtr)
        return;
    if (!mDragging) {
        UpdateThumbFromValue();
    } else if (HasMarkers()) {
        // The pointer owns the thumb, but markers that moved under it must not leave it
        // off the track until the next move.
        const IntPoint thumb = ThumbPoint();
        // The grab offset is added because ConstrainToTrack subtracts it again. Only the position
        // is corrected; the value waits for the next pointer move.
        const IntPoint kept =
            ConstrainToTrack(SaturatedSum(thumb.x, mGrabOffset.x), SaturatedSum(thumb.y, mGrabOffset.y));
        if (kept != thumb)
            PlaceThumb(kept);
    }
}

// --- Dragging the thumb ------------------------------------------------------------------------

NHRESULT LSlider::OnThumbLeftDragChange(const NotificationDistributorRCPtr&,
                                        const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (conditions == nullptr || !HasTrack())
        return 1;
    // Listeners may release the slider while they handle a notification. This reference keeps it
    // alive until the method has finished with its members; the other handlers here hold one for
    // the same reason.
    RCPtr<LControl> holdRCPtr(this);
    const bool wasDragging = (conditions->GetPreviousMask() & kConditionLeftDrag) != 0;
    const bool isDragging = (conditions->GetCurrentMask() & kConditionLeftDrag) != 0;
    if (isDragging && !wasDragging) {
        // The flag is set and the old pending value cleared before listeners are told, so a value
        // that one of them sets in response is kept for the drag's end.
        mDragging = true;
        // The conditions carry the press point in the thumb's parent's coordinates,
        // which are the slider's.
        const DoubleRect& thumb = mThumbRCPtr->GetRect();
        // A press at (47, 25) on a thumb at (40, 20) gives (7, 5). Keeping that distance stops the
        // thumb from jumping its corner to the pointer at the first move.
        mGrabOffset = DoublePointToIntPoint({conditions->GetPoint().x - thumb.x, conditions->GetPoint().y - thumb.y});
        mPendingValue = -1.0;
        SendNotification(QSW("NID_VALUE_CHANGE_CAPTURE"), RCPtr<LRefCountedObject>(new LHolder<bool>(true)));
    } else if (!isDragging && wasDragging && mDragging) {
        // Must be cleared before the pending value is applied, since UpdateThumbFromValue ignores
        // a dragged thumb. If the program set 0.7 during the drag and the thumb is released at
        // 0.4, the slider goes to 0.7; with mApplyPendingOnRelease off it stays at 0.4. The -1.0
        // that stands for no value fails the range test. Listeners hear of the release afterwards,
        // when the value is settled.
        mDragging = false;
        const double pending = mPendingValue;
        if (mApplyPendingOnRelease && pending >= 0.0 && pending <= 1.0)
            SetValueAndUpdateThumb(pending);
        mPendingValue = -1.0;
        SendNotification(QSW("NID_VALUE_CHANGE_CAPTURE"), RCPtr<LRefCountedObject>(new LHolder<bool>(false)));
        if (mNotifyOnRelease) {
            const double value = GetNormalizedValue();
            SendNotification(QSW("NID_VALUE_CHANGE"),
                             RCPtr<LRefCountedObject>(new LValueParam(value, NormalizedToValue(value))));
        }
    }
    return 1;
}

NHRESULT LSlider::OnThumbMouseMove(const NotificationDistributorRCPtr&,
                                   const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!mDragging || !HasTrack())
        return NH_FORWARD_TO_BASE;
    auto* move = dynamic_cast<LPointWithModifiersParam*>(notificationRCPtr->GetPayload().Get());
    if (move == nullptr)
        return NH_FORWARD_TO_BASE;
    RCPtr<LControl> holdRCPtr(this);
    const DoubleRect& thumb = mThumbRCPtr->GetRect();
    const DoubleRect client = GetLookClientRect(-1);
    // The move's point is relative to the thumb, so the thumb's place is added, less the scroll
    // offset and plus the client origin. With both of those zero, a thumb at (40, 20) and a point
    // of (9, 5) give (49, 25); a grab offset of (7, 5) then puts the corner at (42, 20). It has to
    // be computed before the thumb moves.
    const IntPoint offset =
        DoublePointToIntPoint({thumb.x - mScrollOffset.x + client.x, thumb.y - mScrollOffset.y + client.y});
    const IntPoint& point = move->GetPoint();
    const IntPoint placed = ConstrainToTrack(SaturatedSum(point.x, offset.x), SaturatedSum(point.y, offset.y));
    // Movement that leaves the thumb on the same whole coordinates ends here, without setting the
    // value again.
    if (placed == ThumbPoint())
        return NH_FORWARD_TO_BASE;
    PlaceThumb(placed);
    UpdateValueFromThumb();
    return NH_FORWARD_TO_BASE;
}

// --- The track, conditions and looks -----------------------------------------------------------

void LSlider::SelectStateLook()
{
    // Disabled is tested first, so it wins over focus.
    if (!IsEnabled(true))
        SelectLook(2);
    else
        SelectLook((GetConditions() & kFocusInside) != 0 ? 1 : 0);
}

void LSlider::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LPanel::OnConditionsChanged(conditionsRCPtr);
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    // Bits set now but not before, and below the reverse: going from 0110 to 0011 gains 0001 and
    // loses 0100.
    const uint32_t gained = current & ~previous;
    const uint32_t lost = previous & ~current;

    // Destroy drops every idle client of the control; the flag follows the count.
    if (mHoldsIdleClient && GetIdleClientCount() == 0)
        mHoldsIdleClient = false;
    if ((gained & kConditionLeftPressed) != 0)
        mTrackPressMoved = false;
    if ((gained & kConditionLeftDrag) != 0) {
        mTrackPressMoved = true;
        if (IsEnabled(true) && HasTrack()) {
            mTrackHeld = true;
            // The flag records whether a client was really added, so that the release removes
            // exactly that one and a repeated start does not add a second.
            if (!mHoldsIdleClient)
                mHoldsIdleClient = Succeeded(AddIdleClient());
            mRepeatLastTime = AppElapsedSeconds();
            mRepeatCountdown = kTrackRepeatDelay;
        }
    } else if ((lost & kConditionLeftDrag) != 0 && mTrackHeld) {
        mTrackHeld = false;
        if (mHoldsIdleClient) {
            RemoveIdleClient();
            mHoldsIdleClient = false;
        }
    }

    // Both focus bits count as one state. When focus passes between the slider and a control
    // inside it in a single change, one bit is gained and the other lost, but the old and new
    // masks both have focus inside, so neither branch runs and a held key stays held.
    if ((gained & kFocusInside) != 0 && (previous & kFocusInside) == 0) {
        SelectStateLook();
    } else if ((lost & kFocusInside) != 0 && (current & kFocusInside) == 0) {
        if (mKeyHeld) {
            mKeyHeld = false;
            // Focus has gone before the key was released, so the hold is ended here. The payload
            // is null, unlike on a real release, and listeners must allow for that.
            SendNotification(QSW("NID_VALUE_CHANGE_KEY_UP"), nullptr);
        }
        SelectStateLook();
    }
    if (((gained | lost) & kConditionEnabled) != 0)
        SelectStateLook();
}

void LSlider::OnIdle()
{
    LPanel::OnIdle();
    const Conditions& conditions = GetConditionFlags();
    // Stepping pauses while the pointer is away, but the hold goes on. The last time is not
    // updated on this return, so time spent away counts toward the next step.
    if (!mTrackHeld || !(conditions.hover || conditions.highlighted) || !IsEnabled(true))
        return;
    RCPtr<LControl> holdRCPtr(this);
    const double now = AppElapsedSeconds();
    mRepeatCountdown -= now - mRepeatLastTime;
    mRepeatLastTime = now;
    if (mRepeatCountdown > kClockTolerance)
        return;
    // The countdown is set, not added to, so an idle call that comes late makes one step and does
    // not catch up on missed ones.
    mRepeatCountdown = kTrackRepeatInterval;
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr)
        return;
    // The cursor is read anew for each step, so a hold follows the pointer. A cursor at (310, 120)
    // over a slider whose root position is (200, 100) becomes (110, 20) in slider coordinates.
    const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
    const IntPoint origin = DoublePointToIntPoint(GetRootPosition());
    StepTowardPoint({SaturatedSum(cursor.x, -static_cast<int64_t>(origin.x)),
                     SaturatedSum(cursor.y, -static_cast<int64_t>(origin.y))});
}

void LSlider::HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    // A press that became a drag has had its steps from the track hold.
    if (!buttonRCPtr || mTrackPressMoved)
        return;
    StepTowardPoint(buttonRCPtr->GetPoint());
}

// --- Wheel and keys ----------------------------------------------------------------------------

Result LSlider::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    if (!wheelRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // Direction 1 adds and any other subtracts. The step goes through SetValue, so during a thumb
    // drag it becomes the pending value.
    StepInRange(wheelRCPtr->GetDirection() == 1 ? 1.0 : -1.0);
    return QS_S_OK;
}

Result LSlider::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    if (!wheelRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    StepInRange(wheelRCPtr->GetDirection() == 3 ? 1.0 : -1.0);
    return QS_S_OK;
}

Result LSlider::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    const uint32_t virtualKey = (code & KeyCode::kVirtualKeyMask) >> KeyCode::kVirtualKeyShift;
    // The range test relies on the up and right codes lying between left and down.
    const bool arrow = (code & KeyCode::kNone) == 0 && virtualKey >= VirtualKey::kLeft && virtualKey <= VirtualKey::kDown;
    // Handled before the modifiers are compared, so that a modifier pressed during the hold cannot
    // keep it from ending.
    if (arrow && (code & KeyCode::kDown) == 0) {
        // A release, whatever the modifiers.
        mKeyHeld = false;
        SendNotification(QSW("NID_VALUE_CHANGE_KEY_UP"), keyRCPtr);
        return QS_S_OK;
    }
    double step = 0.0;
    if (KeyCode::Matches(KeyCode(VirtualKey::kRight, 0).code, code) || KeyCode::Matches(KeyCode(VirtualKey::kUp, 0).code, code))
        step = 1.0;
    else if (KeyCode::Matches(KeyCode(VirtualKey::kLeft, 0).code, code) || KeyCode::Matches(KeyCode(VirtualKey::kDown, 0).code, code))
        step = -1.0;
    if (step == 0.0)
        return LPanel::ProcessHotKey(keyRCPtr);
    // Auto-repeated presses step again but tell the hold only once.
    if (!mKeyHeld) {
        // Listeners hear of the key before the step, so the start of the hold precedes the change
        // of value it causes.
        mKeyHeld = true;
        SendNotification(QSW("NID_VALUE_CHANGE_KEY_DOWN"), keyRCPtr);
    }
    StepInRange(step);
    return QS_S_OK;
}

// --- Life --------------------------------------------------------------------------------------

Result LSlider::Initialize()
{
    if (Failed(LPanel::Initialize()))
        return QS_E_FAIL;
    // The handler has to exist and the markers have to be bound before CreateThumb, which uses all
    // three.
    mSliderHandlerRCPtr = new LNotificationHandler<LSlider>(this);
    mThumbEndRCPtr = GetChild(kThumbEndName);
    mThumbStartRCPtr = GetChild(kThumbStartName);
    CreateThumb();
    EndUpdateScrollCache();
    SetValueRange(0.0, 127.0, 0);
    // The base turns a press into a drag at the press itself with a threshold of 0; at
    // 1 the track press becomes a drag at the pointer's first movement, and a press
    // released where it went down stays a click.
    SetDragThreshold(1);
    return QS_S_OK;
}

int32_t LSlider::OnInitialized()
{
    LPanel::OnInitialized();
    // A new skin may bring new markers, or markers where there were none.
    mThumbEndRCPtr = GetChild(kThumbEndName);
    mThumbStartRCPtr = GetChild(kThumbStartName);
    if (!HasMarkers())
        DropThumb();
    else if (!mThumbRCPtr && mSliderHandlerRCPtr)
        CreateThumb();
    // The markers only define the track.
    for (const RCPtr<LControl>& markerRCPtr : {mThumbStartRCPtr, mThumbEndRCPtr}) {
        if (markerRCPtr)
            markerRCPtr->SetVisible(false);
    }
    if (mThumbStartRCPtr) {
        const DoubleRect& start = mThumbStartRCPtr->GetRect();
        // The middle of the marker is the default, and a non-zero anchor replaces it on its own
        // axis. A 20 by 12 marker gives (10, 6); with a horizontal anchor of 0.25 it gives (5, 6).
        // An anchor of 0 keeps the middle rather than meaning the left or top edge.
        mHotSpot = {RoundHalfAway<int32_t>(start.width / 2.0), RoundHalfAway<int32_t>(start.height / 2.0)};
        if (const RCPtr<LLayoutDescriptor>& layoutRCPtr = mThumbStartRCPtr->GetLayout()) {
            if (layoutRCPtr->position[0].anchor != 0.0f)
                mHotSpot.x = RoundHalfAway<int32_t>(layoutRCPtr->position[0].anchor * start.width);
            if (layoutRCPtr->position[1].anchor != 0.0f)
                mHotSpot.y = RoundHalfAway<int32_t>(layoutRCPtr->position[1].anchor * start.height);
        }
    }
    EndUpdateScrollCache();
    return 0;
}

Result LSlider::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                   const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // Only an existing child without a descriptor needs special care; creating a child, or
    // applying a descriptor that was supplied, is left to the panel.
    if (!existingRCPtr || descriptorRCPtr)
        return LPanel::CreateOrApplyChild(existingRCPtr, descriptorRCPtr);
    if (existingRCPtr.Get() != mThumbRCPtr.Get())
        return QS_E_FAIL;
    // A new skin was applied: the thumb has no descriptor there and follows the new
    // "thumbStart", which the skin's children brought back before it.
    mThumbEndRCPtr = GetChild(kThumbEndName);
    mThumbStartRCPtr = GetChild(kThumbStartName);
    const RCPtr<LControlDescriptor> thumbDescriptorRCPtr =
        HasMarkers() ? MakeThumbDescriptor() : RCPtr<LControlDescriptor>();
    if (!thumbDescriptorRCPtr) {
        DropThumb();
        return QS_E_FAIL;
    }
    // The new descriptor is applied to the existing thumb, so mThumbRCPtr and the handlers
    // registered on it are kept. On failure the thumb is dropped, which also ends a drag in
    // progress.
    const Result result = LPanel::CreateOrApplyChild(existingRCPtr, thumbDescriptorRCPtr);
    if (Failed(result)) {
        DropThumb();
        return result;
    }
    existingRCPtr->SetVisible(true);
    return result;
}

} // namespace QS
