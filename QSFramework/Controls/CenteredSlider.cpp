#include "QSFramework/Controls/CenteredSlider.h"

#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

// The line the missing thumb is reported from.
constexpr int kNoThumbLine = 67;

const WChar* const kLowRangeBoundsName = QSW("lowRangeBounds");
const WChar* const kHighRangeBoundsName = QSW("highRangeBounds");
const WChar* const kFillName = QSW("fill");

} // namespace

LCenteredSlider::LCenteredSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LSlider(parentRCPtr, name) {}

LCenteredSlider::~LCenteredSlider() = default;

void LCenteredSlider::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mCenteredHandlerRCPtr &&
        mCenteredHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LSlider::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCenteredSlider::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mCenteredHandlerRCPtr)
        mCenteredHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LSlider::Detach(distributorRCPtr, id);
}

void LCenteredSlider::SetBoundsPosFromThumbPos()
{
    if (!mThumbRCPtr)
        Detail::ThrowFailure(FailureKind::RuntimeError, "Null Pointer", "Thumb Child was not created.",
                             Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__), kNoThumbLine});
    if (!HasMarkers() || (!mLowRangeBoundsRCPtr && !mHighRangeBoundsRCPtr))
        return;
    RCPtr<LControl> holdRCPtr(this);
    const IntPoint start = StartPoint();
    const IntPoint end = EndPoint();
    // Markers at one point pass both tests, and the bounds follow on both axes.
    const bool follows[2] = {end.y == start.y, end.x == start.x};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (!follows[axis])
            continue;
        PositionRecord thumbPosition;
        SizeRecord thumbSize;
        if (mThumbRCPtr->GetPlacement(axis, thumbPosition, thumbSize) < 0)
            continue;
        const double centre = thumbPosition.absOffset + thumbSize.absOffset / 2.0;
        // Held: placing one bounds child lays out its siblings, and a listener may
        // swap the skin.
        const RCPtr<LControl> boundsList[2] = {mLowRangeBoundsRCPtr, mHighRangeBoundsRCPtr};
        for (const RCPtr<LControl>& boundsRCPtr : boundsList) {
            if (!boundsRCPtr)
                continue;
            PositionRecord position;
            SizeRecord size;
            if (boundsRCPtr->GetPlacement(axis, position, size) < 0)
                continue;
            position.absOffset = centre;
            boundsRCPtr->SetPlacement(axis, position, size);
        }
    }
}

double LCenteredSlider::SetValueAndUpdateThumb(double value)
{
    const double result = LSlider::SetValueAndUpdateThumb(value);
    // A control left without a thumb (its creator reported that) still takes values
    // from keys and the wheel; the bounds then have nothing to follow.
    if (mThumbRCPtr)
        SetBoundsPosFromThumbPos();
    return result;
}

void LCenteredSlider::UpdateThumbFromValue()
{
    LSlider::UpdateThumbFromValue();
    // The slider places the thumb again after every change of its rectangle or its
    // markers; the fill follows it there too.
    if (mThumbRCPtr)
        SetBoundsPosFromThumbPos();
}

NHRESULT LCenteredSlider::OnThumbMouseMoveBounds(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (mThumbRCPtr)
        SetBoundsPosFromThumbPos();
    // The slider's own handler moves the thumb for this move next.
    return NH_FORWARD_TO_BASE;
}

void LCenteredSlider::BindBounds()
{
    mLowRangeBoundsRCPtr = GetChild(kLowRangeBoundsName);
    mHighRangeBoundsRCPtr = GetChild(kHighRangeBoundsName);
    for (const RCPtr<LControl>& boundsRCPtr : {mLowRangeBoundsRCPtr, mHighRangeBoundsRCPtr}) {
        if (!boundsRCPtr)
            continue;
        // The fill is drawn over the track and the thumb's neighbourhood: the pointer
        // must reach what lies under it. A bounds child without a fill is still moved.
        boundsRCPtr->SetHitTestExcluded(true);
        if (const RCPtr<LControl>& fillRCPtr = boundsRCPtr->GetChild(kFillName))
            fillRCPtr->SetHitTestExcluded(true);
    }
}

void LCenteredSlider::HearThumb()
{
    if (!mCenteredHandlerRCPtr || mHeardThumbRCPtr == mThumbRCPtr)
        return;
    if (mHeardThumbRCPtr)
        mCenteredHandlerRCPtr->Unregister(mHeardThumbRCPtr, kMouseMoveId);
    mHeardThumbRCPtr = mThumbRCPtr;
    if (mThumbRCPtr)
        mCenteredHandlerRCPtr->RegisterForNotification(&LCenteredSlider::OnThumbMouseMoveBounds, mThumbRCPtr,
                                                       kMouseMoveId, 0);
}

Result LCenteredSlider::Initialize()
{
    if (Failed(LSlider::Initialize()))
        return QS_E_FAIL;
    mCenteredHandlerRCPtr = new LNotificationHandler<LCenteredSlider>(this);
    BindBounds();
    HearThumb();
    SetBoundsPosFromThumbPos();
    return QS_S_OK;
}

int32_t LCenteredSlider::OnInitialized()
{
    const int32_t result = LSlider::OnInitialized();
    BindBounds();
    HearThumb();
    if (mThumbRCPtr)
        SetBoundsPosFromThumbPos();
    return result;
}

} // namespace QS
