#include "QSFramework/Controls/Dialog.h"

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

LDialog::LDialog(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LDialog::~LDialog() = default;

bool LDialog::EndDialog(int32_t result)
{
    RCPtr<LControl> holdRCPtr(this);
    mResult = result;
    const RCPtr<LCancelArgs> argsRCPtr(new LCancelArgs);
    Distribute(LNotification::Create(QSW("NID_DIALOG_CLOSING"), argsRCPtr));
    if (argsRCPtr->IsCancelled())
        return false;
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        rootWindowRCPtr->EndModal(mResult);
    return true;
}

void LDialog::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mDialogHandlerRCPtr &&
        mDialogHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDialog::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mDialogHandlerRCPtr)
        mDialogHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LDialog::Initialize()
{
    const Result result = LScrollView::Initialize();
    mDialogHandlerRCPtr = new LNotificationHandler<LDialog>(this);
    return result;
}

} // namespace QS
