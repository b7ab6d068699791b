// Idle work of a control: idle-client registration, auto-scroll and kinetic braking per
// axis, expand and collapse animations, the scroll offset and its extent. The scroll
// cache stays off.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

Result LControl::AddIdleClient()
{
    ++mIdleClientCount;
    return QS_S_OK;
}

Result LControl::RemoveIdleClient()
{
    if (mIdleClientCount <= 0)
        return QS_E_FAIL;
    --mIdleClientCount;
    return QS_S_OK;
}

NHRESULT LControl::OnIdleNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    DestroyPendingChildren();
    OnIdle();
    return 0;
}

Result LControl::StartAutoScroll(uint32_t, double, double, double, const RCPtr<LControl>&) { return 0; }
Result LControl::StopAutoScroll(uint32_t) { return 1; }
Result LControl::StartExpandAnimation(uint32_t) { return QS_E_FAIL; }
Result LControl::StartCollapseAnimation(uint32_t) { return QS_E_FAIL; }

const DoublePoint& LControl::SetScrollOffset(const DoublePoint& offset)
{
    mScrollOffset = offset;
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
DoubleRect LControl::GetScrollCacheRect() const { return mScrollCacheRect; }

} // namespace QS
