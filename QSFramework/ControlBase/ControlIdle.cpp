// Idle work of a control: idle-client registration, auto-scroll and kinetic braking per
// axis, expand and collapse animations, the scroll offset and its extent. The scroll
// cache stays off.
#include "QSFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

const WChar* const kIdleId = QSW("NID_IDLE");

// A kinetic scroll keeps its release speed this long before it brakes.
constexpr int32_t kKineticHoldMilliseconds = 1000;

// The root window whose idle notification reaches the control, when it has a root
// control; null otherwise.
RCPtr<LRootWindow> IdleDistributor(const LControl& control)
{
    RCPtr<LRootWindow> rootWindowRCPtr = control.GetRootWindow();
    if (!rootWindowRCPtr || !rootWindowRCPtr->GetRootControl())
        return nullptr;
    return rootWindowRCPtr;
}

} // namespace

// --- Idle clients ----------------------------------------------------------------------------

Result LControl::RegisterForIdle()
{
    RCPtr<LRootWindow> rootWindowRCPtr = IdleDistributor(*this);
    // Without a window (or before Initialize) the count waits; attaching to a window
    // registers then.
    if (!rootWindowRCPtr || !mNotificationHandlerRCPtr)
        return QS_S_OK;
    return mNotificationHandlerRCPtr->RegisterForNotification(
        &LControl::OnIdleNotification, NotificationDistributorRCPtr(rootWindowRCPtr.Get()), kIdleId, 0);
}

Result LControl::AddIdleClient()
{
    if (++mIdleClientCount != 1)
        return QS_S_OK;
    const Result result = RegisterForIdle();
    if (Failed(result)) {
        mIdleClientCount = 0;
        return result;
    }
    return QS_S_OK;
}

Result LControl::RemoveIdleClient()
{
    if (mIdleClientCount <= 0)
        return QS_E_FAIL;
    if (--mIdleClientCount != 0)
        return QS_S_OK;
    // Also from a window that has let go of its root control already: a root control
    // replaced by another is destroyed after that, and must not keep the window's idle
    // passes.
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr)
        return QS_S_OK;
    const NotificationDistributorRCPtr distributorRCPtr(rootWindowRCPtr.Get());
    if (!mNotificationHandlerRCPtr || !mNotificationHandlerRCPtr->Unregister(distributorRCPtr, kIdleId))
        return rootWindowRCPtr->GetRootControl() ? QS_E_FAIL : QS_S_OK;
    return UnregisterForNotification(distributorRCPtr, kIdleId);
}

// --- The idle pass ---------------------------------------------------------------------------

NHRESULT LControl::OnIdleNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // A drag step or a layout may drop the last other reference.
    RCPtr<LControl> holdRCPtr(this);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        double elapsed = 0.0;
        if (mAutoScrollRunning[axis]) {
            const double now = AppElapsedSeconds();
            elapsed = now - mAutoScrollTime[axis];
            mAutoScrollTime[axis] = now;
            // Whole pixels only; the rest is carried, or a step under half a pixel
            // would never move however long it runs.
            const double exact = elapsed * mAutoScrollSpeed[axis] + mAutoScrollRemainder[axis];
            const double step = RoundHalfAwayToWhole(exact);
            mAutoScrollRemainder[axis] = exact - step;
            if (step != 0.0) {
                DoublePoint offset = mScrollOffset;
                double& value = axis == 0 ? offset.x : offset.y;
                value += step;
                if (value < mAutoScrollMin[axis])
                    value = mAutoScrollMin[axis];
                else if (value > mAutoScrollMax[axis])
                    value = mAutoScrollMax[axis];
                SetScrollOffset(offset);
                RCPtr<LControl> targetRCPtr = mAutoScrollTarget[axis];
                RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
                if (targetRCPtr && rootWindowRCPtr) {
                    // The content moved under a pointer that did not: the dragged
                    // control follows as if the pointer had moved.
                    const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
                    const DoublePoint origin = targetRCPtr->GetRootPosition();
                    const IntPoint local{cursor.x - RoundHalfAway<int32_t>(origin.x),
                                         cursor.y - RoundHalfAway<int32_t>(origin.y)};
                    targetRCPtr->DragMove(
                        LPointWithModifiersParam::Create(local, rootWindowRCPtr->GetModifierKeys(), 0));
                }
            }
        }
        if (mKineticScroll[axis] && mAutoScrollRunning[axis]) {
            if (static_cast<int32_t>(AppMilliseconds() - mReleaseTime) > kKineticHoldMilliseconds) {
                const double brake = RoundHalfAwayToWhole(elapsed * mAutoScrollAcceleration);
                double& speed = mAutoScrollSpeed[axis];
                if (speed > 0.0 && speed > brake)
                    speed -= brake;
                else if (speed < 0.0 && speed < -brake)
                    speed += brake;
                else
                    StopAutoScroll(axis);
            }
        }
        if (mExpanding[axis] || mCollapsing[axis]) {
            const bool expanding = mExpanding[axis];
            uint32_t& then = expanding ? mExpandTime[axis] : mCollapseTime[axis];
            const uint32_t now = AppMilliseconds();
            const int32_t dt = static_cast<int32_t>(now - then);
            if (dt > 0) {
                then = now;
                Result result = QS_E_FAIL;
                if (mLayoutRCPtr) {
                    double& size = mLayoutRCPtr->size[axis].absOffset;
                    size = expanding ? size + dt : std::max(0.0, size - dt);
                    result = UpdateLayout();
                }
                // A layout that cannot be solved ends the animation too, or it would
                // hold the idle pass for ever.
                if (result == 1 || Failed(result)) {
                    mExpanding[axis] = false;
                    mCollapsing[axis] = false;
                    RemoveIdleClient();
                }
            }
        }
    }
    DestroyPendingChildren();
    OnIdle();
    return 0;
}

// --- Auto-scroll -----------------------------------------------------------------------------

Result LControl::StartAutoScroll(uint32_t axis, double speed, double maxOffset, double minOffset,
                                 const RCPtr<LControl>& targetRCPtr)
{
    if (axis > 1)
        return QS_E_INVALIDARG;
    mAutoScrollSpeed[axis] = speed;
    mAutoScrollMax[axis] = maxOffset;
    mAutoScrollMin[axis] = minOffset;
    mAutoScrollTarget[axis] = targetRCPtr;
    if (!mAutoScrollRunning[axis]) {
        mAutoScrollRunning[axis] = true;
        mAutoScrollTime[axis] = AppElapsedSeconds();
        mAutoScrollRemainder[axis] = 0.0;
        AddIdleClient();
    }
    return 0;
}

Result LControl::StopAutoScroll(uint32_t axis)
{
    if (axis > 1)
        return 1;
    mAutoScrollTarget[axis] = nullptr;
    if (!mAutoScrollRunning[axis])
        return 1;
    mAutoScrollRunning[axis] = false;
    mKineticScroll[axis] = false;
    mAutoScrollRemainder[axis] = 0.0;
    RemoveIdleClient();
    return 0;
}

// --- Size animations -------------------------------------------------------------------------

namespace {

// An animation needs an absolute size to grow or shrink, and a limit that stops it.
bool CanAnimateSize(const LLayoutDescriptor* layout, uint32_t axis, bool expand)
{
    if (axis > 1 || layout == nullptr || layout->size[axis].reference != SizeReference::Self)
        return false;
    if (expand)
        return layout->maxSize[axis].reference == LimitReference::Self && layout->maxSize[axis].absOffset != 0.0;
    return layout->minSize[axis].reference == LimitReference::Self;
}

} // namespace

Result LControl::StartExpandAnimation(uint32_t axis)
{
    if (axis < 2 && mExpanding[axis])
        return 1;
    if (!CanAnimateSize(mLayoutRCPtr.Get(), axis, true))
        return QS_E_FAIL;
    const double extent = axis == 0 ? mRect.width : mRect.height;
    mLayoutRCPtr->size[axis].absOffset = std::trunc(extent / GetScale());
    mExpanding[axis] = true;
    mExpandTime[axis] = AppMilliseconds();
    // A running collapse hands over its idle reference.
    if (mCollapsing[axis])
        mCollapsing[axis] = false;
    else
        AddIdleClient();
    return 0;
}

Result LControl::StartCollapseAnimation(uint32_t axis)
{
    if (axis < 2 && mCollapsing[axis])
        return 1;
    if (!CanAnimateSize(mLayoutRCPtr.Get(), axis, false))
        return QS_E_FAIL;
    const double extent = axis == 0 ? mRect.width : mRect.height;
    mLayoutRCPtr->size[axis].absOffset = std::trunc(extent / GetScale());
    mCollapsing[axis] = true;
    mCollapseTime[axis] = AppMilliseconds();
    if (mExpanding[axis])
        mExpanding[axis] = false;
    else
        AddIdleClient();
    return 0;
}

// --- Scroll offset ---------------------------------------------------------------------------

const DoublePoint& LControl::SetScrollOffset(const DoublePoint& offset)
{
    const DoublePoint newOffset{RoundHalfAwayToWhole(offset.x), RoundHalfAwayToWhole(offset.y)};
    if (newOffset == mScrollOffset)
        return mScrollOffset;
    RCPtr<LControl> holdRCPtr(this);
    InvalidateNonClipping();
    const DoublePoint oldOffset = mScrollOffset;
    mScrollOffset = newOffset;
    // Docked children re-lay out so that they stay in view.
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = mChildren.GetAt(i, kInsertionOrder);
        childRCPtr->OnParentLayoutChanged(oldOffset, newOffset);
    }
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    ScrollCache({newOffset.x - oldOffset.x, newOffset.y - oldOffset.y});
    static const NotificationId kScrollOffsetChange(QSW("NID_SCROLL_OFFSET_CHANGE"));
    Distribute(LNotification::Create(kScrollOffsetChange));
    // The content moved under a pointer that did not: the hover follows.
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (rootWindowRCPtr && rootWindowRCPtr->GetHoverControl()) {
        const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
        const DoublePoint origin = GetRootPosition();
        const double x = static_cast<double>(cursor.x) - RoundHalfAway<int32_t>(origin.x);
        const double y = static_cast<double>(cursor.y) - RoundHalfAway<int32_t>(origin.y);
        if (x >= 0.0 && x < mRect.width && y >= 0.0 && y < mRect.height) {
            IntPoint local;
            rootWindowRCPtr->HitTest(cursor, local, true);
        }
    }
    return mScrollOffset;
}

DoubleRect LControl::GetScrollExtent(const RCPtr<LControl>&)
{
    constexpr double kUnbounded = 4503599627370496.0; // 2^52: every whole double below it
    return {0.0, 0.0, kUnbounded, kUnbounded};
}

Result LControl::BeginUpdateScrollCache() { return QS_S_OK; }
Result LControl::EndUpdateScrollCache() { return QS_S_OK; }
Result LControl::ScrollCache(const DoublePoint&) { return QS_S_OK; }
void LControl::OnChildRectChanged(const RCPtr<LControl>&) {}
Result LControl::RebuildScrollCache()
{
    mScrollCacheStale = false;
    return QS_S_OK;
}
DoubleRect LControl::GetScrollCacheRect() const { return mScrollCacheRect; }

} // namespace QS
