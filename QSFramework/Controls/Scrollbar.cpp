/*
 * Turns pointer, key and program input into one value from 0 to 1 and keeps the thumb at the pixel
 * that value stands for. Step buttons, keys and channel paging go through SetValue, which stores
 * the value and then places the thumb; a drag runs the other way, moving the thumb first and
 * deriving the value from it. mDragging decides which side owns the thumb. The pixel arithmetic
 * rests on the channel measures taken in EndUpdateScrollCache, so these must be refreshed after
 * the layout, the orientation or the thumb changes. Paging shares mPagingSide between the press,
 * hover and idle handlers, and it is non-zero just while the bar is registered for idle calls.
 */
#include "QSFramework/Controls/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"

namespace QS {

namespace {

// Compared with mOrientation, where 0 is horizontal; the same 0 and 1 serve as the axis index for
// GetPlacement and SetPlacement.
constexpr uint32_t kVerticalBar = 1;
// The seconds clock adds up millisecond steps in floating point: a repeat due after
// 0.4 s may be left a few 1e-17 short after several idle passes.
constexpr double kClockTolerance = 1e-9;

// Virtual keys of the key table.

const WChar* const kChannelName = QSW("channel");
// Looked up inside the channel, while "dec" and "inc" are looked up as children of the bar itself.
const WChar* const kThumbName = QSW("thumb");
const WChar* const kDecName = QSW("dec");
const WChar* const kIncName = QSW("inc");

// The Along and LengthAlong helpers pick the coordinate or length on the bar's axis, so the rest
// of the code is written once for both orientations.
double Along(const DoubleRect& rect, int32_t orientation)
{
    return orientation == kVerticalBar ? rect.y : rect.x;
}

double LengthAlong(const DoubleRect& rect, int32_t orientation)
{
    return orientation == kVerticalBar ? rect.height : rect.width;
}

int32_t Along(const IntPoint& point, int32_t orientation)
{
    return orientation == kVerticalBar ? point.y : point.x;
}

// Null when the child is absent or is not an LButton, so callers have to test the result before
// using it.
RCPtr<LButton> ButtonChild(const LControl& parent, const WChar* name)
{
    return RCPtr<LButton>(dynamic_cast<LButton*>(parent.GetChild(name).Get()));
}

} // namespace

LScrollbar::LScrollbar(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name)
{
    mMinValue = 0.0;
    mMaxValue = 100.0;
    mTaper = 0;
}

LScrollbar::~LScrollbar() = default;

// --- Dispatch ------------------------------------------------------------------------------

void LScrollbar::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    // Before initialization, or without a table, the notification goes straight to the base;
    // afterwards the base sees it just when the bar's own handlers answer NH_FORWARD_TO_BASE.
    if (IsInitialized() && mScrollbarHandlerRCPtr &&
        mScrollbarHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LScrollbar::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The table exists from Initialize on, so a detach before that reaches the base alone. The
    // base's result is the one reported.
    if (mScrollbarHandlerRCPtr)
        mScrollbarHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

// --- Value and range ---------------------------------------------------------------------------

double LScrollbar::SetValue(double value)
{
    if (mDragging) {
        // The pointer owns the thumb; the program's value waits for the drag's end.
        mDeferredValue = value;
        // The caller gets the value as the drag has it, not the one it asked for. A later call
        // during the same drag replaces the waiting value.
        return GetValue();
    }
    return ApplyValue(value);
}

// Stores without asking whether a drag is on, which is why SetValue guards it and the drag's end
// calls it directly. Input is clamped, so 0.95 plus a step of 0.1 ends at 1.0. The thumb comes
// second because PositionThumb reads the stored value back.
double LScrollbar::ApplyValue(double value)
{
    const double stored = LControl::SetValue(std::clamp(value, 0.0, 1.0));
    PositionThumb();
    return stored;
}

// Keeps the value in range units, not the thumb's position: it is converted out with the old range
// and back with the new one. If the mapping is a straight line, 0.5 of 0..100 is 50, which becomes
// 0.25 of 0..200. Reading it after the range change would lose the 50.
Result LScrollbar::SetValueRange(double minValue, double maxValue, int32_t taper)
{
    const double kept = NormalizedToValue(GetValue());
    Result result = QS_E_INVALIDARG;
    // Taper 1 is accepted just with both ends above zero, and taper 0 with whatever ends the base
    // accepts. Other input leaves the base's range untouched and answers QS_E_INVALIDARG.
    if (taper == 0 || (taper == 1 && minValue > 0.0 && maxValue > 0.0))
        result = LControl::SetValueRange(minValue, maxValue, taper) < 0 ? QS_E_INVALIDARG : QS_S_OK;
    // Goes through SetValue, so a range change in the middle of a drag leaves the thumb under the
    // pointer and the converted value waits.
    SetValue(ValueToNormalized(kept));
    PositionThumb();
    return result;
}

// --- Layout ------------------------------------------------------------------------------------

const RCPtr<LControl>& LScrollbar::GetChannel() const { return GetChild(kChannelName); }

Result LScrollbar::EndUpdateScrollCache()
{
    // The base finishes first, so the channel is measured in its new place. Until Initialize has
    // bound a thumb, this is all that happens.
    const Result result = LControl::EndUpdateScrollCache();
    const RCPtr<LControl> channelRCPtr = GetChannel();
    if (!mThumbRCPtr || !channelRCPtr)
        return result;
    const DoubleRect client = channelRCPtr->GetLookClientRect(-1);
    // Thumb positions are counted in the channel's client area, so the track starts at 0.
    // mChannelOrigin leads from the bar to that area: a channel at 16 whose client area starts 2
    // further in gives 18.
    mChannelStart = 0.0;
    mChannelEnd = LengthAlong(client, mOrientation);
    mChannelOrigin = Along(channelRCPtr->GetRect(), mOrientation) + Along(client, mOrientation);
    UpdateThumbSize();
    return result;
}

void LScrollbar::UpdateThumbSize()
{
    if (!mThumbRCPtr)
        return;
    // The thumb takes mThumbFraction of the track but no less than the minimum: a track of 200
    // with a fraction of 0.25 gives 50, or 60 if the minimum is 60.
    const double length = std::max(mMinThumbLength, (mChannelEnd - mChannelStart) * mThumbFraction);
    // Rounds to whole pixels: 33.4 becomes 33 and 33.5 becomes 34.
    mThumbLength = std::trunc(length + 0.5);
    const uint32_t axis = mOrientation == kVerticalBar ? 1 : 0;
    PositionRecord position;
    SizeRecord size;
    const RCPtr<LButton> thumbRCPtr = mThumbRCPtr;
    // The placement is read, changed in one field and written back, so the skin's other settings
    // on this axis survive.
    if (thumbRCPtr->GetPlacement(axis, position, size) >= 0) {
        size.absOffset = mThumbLength;
        thumbRCPtr->SetPlacement(axis, position, size);
    }
    // The travel depends on the thumb's length, so the same value now belongs to another pixel.
    PositionThumb();
}

void LScrollbar::PositionThumb()
{
    // During a drag the pointer decides the position; placing the thumb from the value here would
    // pull it away from the grip.
    if (mDragging || !mThumbRCPtr)
        return;
    // The track less the thumb is what the value spreads over: a track of 200 and a thumb of 50
    // leave 150, so the value 0.5 puts the thumb at 75.
    const double travel = mChannelEnd - mChannelStart - mThumbLength;
    const double p = RoundHalfAwayToWhole(mChannelStart + travel * GetValue());
    const RCPtr<LButton> thumbRCPtr = mThumbRCPtr;
    // A thumb already at its pixel is left alone, which spares a placement write for value changes
    // too small to see.
    if (p == Along(thumbRCPtr->GetRect(), mOrientation))
        return;
    const uint32_t axis = mOrientation == kVerticalBar ? 1 : 0;
    PositionRecord position;
    SizeRecord size;
    if (thumbRCPtr->GetPlacement(axis, position, size) < 0)
        return;
    position.absOffset = p;
    thumbRCPtr->SetPlacement(axis, position, size);
}

// --- Thumb drag --------------------------------------------------------------------------------

NHRESULT LScrollbar::OnThumbLeftDragChange(const NotificationDistributorRCPtr&,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (conditions == nullptr || !mThumbRCPtr)
        return 1;
    // Start and end are recognized by comparing the two masks, so a change in some other condition
    // does not restart a running drag.
    const bool wasDragging = (conditions->GetPreviousMask() & kConditionLeftDrag) != 0;
    const bool isDragging = (conditions->GetCurrentMask() & kConditionLeftDrag) != 0;
    if (isDragging && !wasDragging) {
        mDragging = true;
        // The conditions carry the press point in the channel's client coordinates;
        // the grip is that point inside the thumb.
        const DoubleRect& thumb = mThumbRCPtr->GetRect();
        // A press at 80 on a thumb that starts at 75 gives a grip of 5, which the move handler
        // subtracts so that the thumb does not jump to the pointer.
        mGrabOffset = DoublePointToIntPoint({conditions->GetPoint().x - thumb.x, conditions->GetPoint().y - thumb.y});
        // -1 lies outside the value range and means that no program value is waiting.
        mDeferredValue = -1.0;
    } else if (!isDragging && wasDragging) {
        // Cleared before ApplyValue, since PositionThumb does nothing while a drag is on and the
        // thumb would stay where it was dropped.
        mDragging = false;
        const double deferred = mDeferredValue;
        mDeferredValue = -1.0;
        if (deferred >= 0.0 && deferred <= 1.0)
            ApplyValue(deferred);
    }
    return 1;
}

NHRESULT LScrollbar::OnThumbMouseMove(const NotificationDistributorRCPtr&,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    // Moves over the thumb without a drag are of no interest here. This handler forwards in each
    // case, so the base also gets the move.
    if (!mDragging || !mThumbRCPtr)
        return NH_FORWARD_TO_BASE;
    auto* move = dynamic_cast<LPointWithModifiersParam*>(notificationRCPtr->GetPayload().Get());
    if (move == nullptr)
        return NH_FORWARD_TO_BASE;
    const RCPtr<LButton> thumbRCPtr = mThumbRCPtr;
    IntPoint point = move->GetPoint();
    // The move arrives relative to the thumb, which itself shifts during the drag; the bar's
    // coordinates give a fixed reference.
    ConvertPointFromControl(*thumbRCPtr, point);
    const DoubleRect barClient = GetLookClientRect(-1);
    // Leads from the bar to the thumb's start in the channel: with a point at 103, a channel
    // origin of 18, a grip of 5 and a bar client offset of 0, the thumb goes to 80.
    double p = Along(point, mOrientation) - RoundHalfAwayToWhole(mChannelOrigin) -
               (Along(mGrabOffset, mOrientation) + Along(barClient, mOrientation));
    // Keeps the whole thumb on the track, here between 0 and 150 for a thumb of 50 on 200. The
    // lower limit is applied last, so it wins when the thumb is longer than the track.
    p = std::max(mChannelStart, std::min(p, mChannelEnd - mThumbLength));
    // A pointer beyond the track's end, or moving across the bar, leaves the thumb's pixel
    // unchanged, so no value is stored.
    if (p == Along(thumbRCPtr->GetRect(), mOrientation))
        return NH_FORWARD_TO_BASE;
    const uint32_t axis = mOrientation == kVerticalBar ? 1 : 0;
    PositionRecord position;
    SizeRecord size;
    if (thumbRCPtr->GetPlacement(axis, position, size) >= 0) {
        position.absOffset = p;
        thumbRCPtr->SetPlacement(axis, position, size);
    }
    // The inverse of PositionThumb: 80 of 150 pixels of travel gives about 0.533.
    double value = (p - mChannelStart) / (mChannelEnd - mChannelStart - mThumbLength);
    // A thumb as long as the channel has no travel: 0/0.
    value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // Calls the base directly, because the bar's own SetValue would put the value aside until the
    // drag ends.
    LControl::SetValue(value);
    return NH_FORWARD_TO_BASE;
}

// --- Channel paging ----------------------------------------------------------------------------

int32_t LScrollbar::HitTestChannel(const IntPoint& point) const
{
    // Answers 1 before the thumb, 2 after it and 0 on the thumb or off the track, for a point in
    // the channel's client coordinates. With a thumb from 75 to 125 on a track of 200, 40 gives 1,
    // 100 gives 0 and 160 gives 2. The thumb's edges, 75 and 125, count as channel.
    if (!mThumbRCPtr)
        return 0;
    const DoubleRect& thumb = mThumbRCPtr->GetRect();
    const double at = Along(point, mOrientation);
    const double thumbStart = Along(thumb, mOrientation);
    if (mChannelStart <= at && at <= thumbStart)
        return 1;
    if (thumbStart + LengthAlong(thumb, mOrientation) <= at && at <= mChannelEnd)
        return 2;
    return 0;
}

// Asks the root window for the cursor instead of waiting for a move, so it also works from OnIdle
// when the pointer rests and the thumb travels. With mPagingSide at 0 it would be true over the
// thumb, so callers test for running paging first.
bool LScrollbar::IsPointerOnPagingSide() const
{
    const RCPtr<LControl> channelRCPtr = GetChannel();
    if (!channelRCPtr || (channelRCPtr->GetConditions() & kConditionHover) == 0)
        return false;
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr)
        return false;
    const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
    const DoublePoint origin = channelRCPtr->GetRootPosition();
    const DoubleRect client = channelRCPtr->GetLookClientRect(-1);
    const IntPoint point = DoublePointToIntPoint({cursor.x - origin.x - client.x, cursor.y - origin.y - client.y});
    return HitTestChannel(point) == mPagingSide;
}

// Steps are fractions of the 0 to 1 value, not range units. SetValue clamps at the ends, so a
// repeat at the limit does no harm.
void LScrollbar::PageStep()
{
    if (mPagingSide == 1)
        SetValue(GetValue() - mLargeStep);
    else if (mPagingSide == 2)
        SetValue(GetValue() + mLargeStep);
}

NHRESULT LScrollbar::OnChannelLeftDragChange(const NotificationDistributorRCPtr&,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    const RCPtr<LControl> channelRCPtr = GetChannel();
    if (conditions == nullptr || !channelRCPtr)
        return 1;
    const uint32_t previous = conditions->GetPreviousMask();
    const uint32_t current = conditions->GetCurrentMask();
    // Only the change from released to pressed starts paging; other changes while the button is
    // held fall through to the capture test.
    if ((current & kConditionLeftPressed) != 0 && (previous & kConditionLeftPressed) == 0) {
        // The press point is in the bar's client coordinates; the thumb lives in the
        // channel's.
        const DoubleRect& channel = channelRCPtr->GetRect();
        const DoubleRect client = channelRCPtr->GetLookClientRect(-1);
        const IntPoint point = DoublePointToIntPoint({conditions->GetPoint().x - channel.x - client.x,
                                                      conditions->GetPoint().y - channel.y - client.y});
        const int32_t side = HitTestChannel(point);
        // Paging that is running already (a second press before the capture ended)
        // keeps its one idle registration.
        const bool wasPaging = mPagingSide != 0;
        mPagingSide = side;
        // A press that hits neither side stops paging still running from before, and its idle
        // registration goes with it.
        if (side == 0) {
            if (wasPaging) {
                ResetChannelLook();
                RemoveIdleClient();
            }
            return 1;
        }
        // The first page comes at once with the press; the repeats are left to OnIdle after
        // mPageRepeatDelay.
        PageStep();
        // Follows the step because the marked stretch ends at the thumb's new position.
        UpdateChannelPressedLook();
        mPageLastTick = AppElapsedSeconds();
        mPageRemaining = mPageRepeatDelay;
        if (!wasPaging)
            AddIdleClient();
    } else if ((previous & kConditionCaptured) != 0 && (current & kConditionCaptured) == 0 && mPagingSide != 0) {
        // Paging ends with the capture, not when the pointer leaves, so a held button resumes
        // paging once the pointer is back on its side.
        mPagingSide = 0;
        ResetChannelLook();
        RemoveIdleClient();
    }
    return 1;
}

NHRESULT LScrollbar::OnChannelHoverChange(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (conditions == nullptr)
        return 1;
    // Coming back to the channel takes the clock up from now: no burst of pages.
    if ((conditions->GetCurrentMask() & kConditionHoverOrHighlighted) != 0 &&
        (conditions->GetPreviousMask() & kConditionHoverOrHighlighted) == 0)
        mPageLastTick = AppElapsedSeconds();
    // Entering or leaving the channel turns the pressed look on or off without ending the paging.
    if (mPagingSide != 0)
        UpdateChannelPressedLook();
    return 1;
}

void LScrollbar::OnIdle()
{
    if (mPagingSide == 0)
        return;
    const double now = AppElapsedSeconds();
    const bool onSide = IsPointerOnPagingSide();
    // The pointer may cross the thumb inside the channel, which no hover change tells.
    const RCPtr<LControl> channelRCPtr = GetChannel();
    // The weight of look 1 tells whether the pressed look is showing, so the look is rebuilt just
    // when that disagrees with the pointer.
    if (channelRCPtr && (channelRCPtr->GetLookWeight(1) > 0.0f) != onSide)
        UpdateChannelPressedLook();
    if (!onSide) {
        // The clock stands while the pointer is elsewhere, also on the channel's other
        // side, where no hover change marks the return.
        mPageLastTick = now;
        return;
    }
    // Counts down the time spent on the paging side: with 0.4 s left and passes 0.15 s apart, 0.25
    // and 0.1 remain, and the third pass pages.
    mPageRemaining -= now - mPageLastTick;
    mPageLastTick = now;
    if (mPageRemaining > kClockTolerance)
        return;
    // The full interval starts again and any overrun is dropped, so a late idle pass makes one
    // page, not several.
    mPageRemaining = mPageRepeatInterval;
    PageStep();
    // The page has moved the thumb, so the stretch must be redrawn; if the thumb has now reached
    // the pointer, this goes back to the normal look.
    UpdateChannelPressedLook();
}

void LScrollbar::UpdateChannelPressedLook()
{
    const RCPtr<LControl> channelRCPtr = GetChannel();
    if (!channelRCPtr)
        return;
    // A channel without a second look has no pressed look to show.
    const RCPtrArray<LLook>& looks = channelRCPtr->GetLooks();
    if (looks.GetCount() < 2 || !looks[0] || !looks[1] || !mThumbRCPtr)
        return;
    // The pressed look needs both running paging and the pointer on its side; testing mPagingSide
    // first also keeps the pointer test meaningful.
    if (mPagingSide == 0 || !IsPointerOnPagingSide()) {
        ResetChannelLook();
        return;
    }
    channelRCPtr->SetLookWeight(1, 1.0f, false);
    channelRCPtr->InvalidateLookCache(1);
    const DoubleRect& channel = channelRCPtr->GetRect();
    const DoubleRect client = channelRCPtr->GetLookClientRect(-1);
    const DoubleRect& thumb = mThumbRCPtr->GetRect();
    const double clientOrigin = Along(client, mOrientation);
    const double channelLength = LengthAlong(channel, mOrientation);
    double from = 0.0;
    double to = channelLength;
    // The thumb is in client coordinates and the region in the channel's own, hence the added
    // origin. With an origin of 2, a thumb from 75 to 125 and a channel of 204, side 1 marks 0 to
    // 77 and side 2 marks 127 to 204.
    if (mPagingSide == 1)
        to = RoundHalfAwayToWhole(Along(thumb, mOrientation) + clientOrigin);
    else
        from = RoundHalfAwayToWhole(Along(thumb, mOrientation) + LengthAlong(thumb, mOrientation) + clientOrigin);
    LRegion pressed;
    // A thumb against the channel's end leaves nothing to mark, and the region stays empty.
    if (to > from) {
        if (mOrientation == kVerticalBar)
            pressed.AddRect(0.0, from, channel.width, to - from);
        else
            pressed.AddRect(from, 0.0, to - from, channel.height);
    }
    channelRCPtr->SetLookRegion(1, pressed);
    channelRCPtr->CombineLookRegions(0, 1);
}

// Gives look 0 full weight and repaints the whole channel. It needs no paging state, so it serves
// both when paging ends and when the pointer merely strays.
void LScrollbar::ResetChannelLook()
{
    const RCPtr<LControl> channelRCPtr = GetChannel();
    if (!channelRCPtr)
        return;
    const RCPtrArray<LLook>& looks = channelRCPtr->GetLooks();
    if (looks.GetCount() == 0 || !looks[0])
        return;
    channelRCPtr->SetLookWeight(0, 1.0f, true);
    channelRCPtr->InvalidateLookCaches();
    const DoubleRect& channel = channelRCPtr->GetRect();
    channelRCPtr->Invalidate({0.0, 0.0, channel.width, channel.height}, channelRCPtr->Clips());
}

// --- Step buttons and keys ---------------------------------------------------------------------

NHRESULT LScrollbar::OnStepButtonAutoRepeat(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr&)
{
    // One handler serves both buttons; the name of the sender decides the direction, and a sender
    // with another name changes nothing.
    auto* button = dynamic_cast<LControl*>(distributorRCPtr.Get());
    if (button == nullptr)
        return 1;
    if (button->GetName().Equals(WString(kDecName)))
        SetValue(GetValue() - mSmallStep);
    else if (button->GetName().Equals(WString(kIncName)))
        SetValue(GetValue() + mSmallStep);
    return 1;
}

NHRESULT LScrollbar::OnSiblingKeyNotification(const NotificationDistributorRCPtr&,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* siblingKey = dynamic_cast<LSiblingKeyParam*>(notificationRCPtr->GetPayload().Get());
    // A hidden bar leaves the keys alone, so they do not scroll an axis that shows no bar.
    if (siblingKey == nullptr || !IsVisible(true))
        return NH_FORWARD_TO_BASE;
    struct KeyRule {
        uint32_t key;
        int32_t orientation; // -1 either
        int32_t kind;        // 0 small step, 1 large step, 2 to the value given
        double amount;
    };
    // For the step kinds the amount is the sign of the step; for Home and End it is the target
    // value itself. The page keys are bound to vertical bars, while Home and End work on both.
    static const KeyRule kRules[] = {
        {VirtualKey::kUp, 1, 0, -1.0},      {VirtualKey::kDown, 1, 0, 1.0},      {VirtualKey::kLeft, 0, 0, -1.0}, {VirtualKey::kRight, 0, 0, 1.0},
        {VirtualKey::kPageUp, 1, 1, -1.0}, {VirtualKey::kPageDown, 1, 1, 1.0}, {VirtualKey::kHome, -1, 2, 0.0}, {VirtualKey::kEnd, -1, 2, 1.0},
    };
    const uint32_t code = siblingKey->GetKeyCode().code;
    for (const KeyRule& rule : kRules) {
        // A horizontal bar skips Up and Down and a vertical one Left and Right, so two bars under
        // the same parent can share the arrow keys.
        if (rule.orientation >= 0 && rule.orientation != mOrientation)
            continue;
        // Whole words: a key held with a modifier is not the plain key.
        if (!KeyCode::Matches(KeyCode(rule.key, 0).code, code))
            continue;
        if (rule.kind == 0)
            SetValue(GetValue() + rule.amount * mSmallStep);
        else if (rule.kind == 1)
            SetValue(GetValue() + rule.amount * mLargeStep);
        else
            SetValue(rule.amount);
        // Marked for a matching key even if the value was already at its limit and did not move.
        siblingKey->SetHandledIndex(0);
        break;
    }
    return NH_FORWARD_TO_BASE;
}

// --- Life --------------------------------------------------------------------------------------

Result LScrollbar::Initialize()
{
    // Fails before the table is made, so ReceiveNotification keeps sending notifications to the
    // base alone.
    if (LControl::Initialize() < 0)
        return QS_E_FAIL;
    mScrollbarHandlerRCPtr = new LNotificationHandler<LScrollbar>(this);
    LNotificationHandler<LScrollbar>& table = *mScrollbarHandlerRCPtr;

    // A skin without a channel, or without a thumb in it, leaves the bar without
    // layout and drag; the value, the range and the keys still work.
    if (const RCPtr<LControl> channelRCPtr = GetChannel()) {
        table.RegisterForNotification(&LScrollbar::OnChannelLeftDragChange, channelRCPtr,
                                      QSW("NID_LEFT_DRAG_CONDITION_CHANGE"), 0);
        table.RegisterForNotification(&LScrollbar::OnChannelHoverChange, channelRCPtr,
                                      QSW("NID_HOVER_CONDITION_CHANGE"), 0);
        // Bound once here; the layout, drag and hit-test methods all test this pointer, which is
        // how a bar without a thumb gets by.
        mThumbRCPtr = ButtonChild(*channelRCPtr, kThumbName);
        if (mThumbRCPtr) {
            table.RegisterForNotification(&LScrollbar::OnThumbMouseMove, mThumbRCPtr, QSW("NID_MOUSE_MOVE"), 0);
            table.RegisterForNotification(&LScrollbar::OnThumbLeftDragChange, mThumbRCPtr,
                                          QSW("NID_LEFT_DRAG_CONDITION_CHANGE"), 0);
            mThumbRCPtr->mKeepPressedWhileCaptured = true;
        }
    }
    const RCPtr<LButton> decRCPtr = ButtonChild(*this, kDecName);
    const RCPtr<LButton> incRCPtr = ButtonChild(*this, kIncName);
    for (const RCPtr<LButton>& stepRCPtr : {decRCPtr, incRCPtr}) {
        if (!stepRCPtr)
            continue;
        table.RegisterForNotification(&LScrollbar::OnStepButtonAutoRepeat, stepRCPtr, QSW("NID_BUTTON_AUTOREPEAT"),
                                      0);
        stepRCPtr->mAutoRepeat = true;
    }
    if (decRCPtr && incRCPtr) {
        const DoubleRect& dec = decRCPtr->GetRect();
        const DoubleRect& inc = incRCPtr->GetRect();
        // The orientation is read from the skin: with "dec" at (0, 0), an "inc" at (184, 0) gives
        // 0, horizontal, and one at (0, 184) gives 1. Equal distances count as vertical. Without
        // both buttons mOrientation keeps the value it had.
        mOrientation = (inc.x - dec.x) > (inc.y - dec.y) ? 0 : 1;
    }
    // Comes after the thumb and the orientation are known, since the track is measured along that
    // axis.
    EndUpdateScrollCache();

    // Keys reach the bar from its siblings through the parent, and straight from the
    // root window when the bar itself has the key.
    if (mParentRCPtr)
        table.RegisterForNotification(&LScrollbar::OnSiblingKeyNotification, mParentRCPtr, QSW("NID_SIBLING_KEY"),
                                      0);
    table.RegisterForAnyNotification(&LScrollbar::OnSiblingKeyNotification, QSW("NID_SIBLING_KEY"));
    return QS_S_OK;
}

int32_t LScrollbar::OnInitialized()
{
    SetFocusable(true);
    const RCPtr<LControl> channelRCPtr = GetChannel();
    // Parts the skin does not have are null here and are skipped.
    const RCPtr<LControl> parts[] = {GetChild(kDecName), GetChild(kIncName), channelRCPtr, mThumbRCPtr};
    for (const RCPtr<LControl>& partRCPtr : parts) {
        if (partRCPtr)
            partRCPtr->SetFocusable(true);
    }
    if (mThumbRCPtr) {
        // The thumb is never shorter than it is thick.
        const DoubleRect& thumb = mThumbRCPtr->GetRect();
        // Takes the size across the bar's axis: a vertical thumb 16 wide is kept at least 16 long.
        mMinThumbLength = mOrientation == kVerticalBar ? thumb.width : thumb.height;
    }
    // Measures again so that the new minimum reaches the thumb's length and, through it, its
    // position.
    EndUpdateScrollCache();
    return 0;
}

} // namespace QS
