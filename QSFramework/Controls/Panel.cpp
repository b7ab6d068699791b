#include "QSFramework/Controls/Panel.h"

namespace QS {

LPanel::LPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LPanel::~LPanel() = default;

void LPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mPanelHandlerRCPtr &&
        mPanelHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mPanelHandlerRCPtr)
        mPanelHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LPanel::Initialize()
{
    const Result result = LScrollView::Initialize();
    mPanelHandlerRCPtr = new LNotificationHandler<LPanel>(this);
    return result;
}

} // namespace QS
