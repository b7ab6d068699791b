#include "QSFramework/Controls/ScrollView.h"

namespace QS {

LScrollView::LScrollView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LScrollView::~LScrollView() = default;

void LScrollView::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mScrollViewHandlerRCPtr &&
        mScrollViewHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LScrollView::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mScrollViewHandlerRCPtr)
        mScrollViewHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

Result LScrollView::Initialize()
{
    const Result result = LControl::Initialize();
    mScrollViewHandlerRCPtr = new LNotificationHandler<LScrollView>(this);
    return result;
}

} // namespace QS
