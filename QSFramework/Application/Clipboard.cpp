#include "QSFramework/Application/Clipboard.h"

namespace QS {

RCPtr<LClipboard> LClipboard::Create()
{
    return RCPtr<LClipboard>(new LClipboard());
}

LClipboard::~LClipboard() = default;

Result LClipboard::Initialize()
{
    return QS_E_FAIL;
}

RCPtr<LRefCountedObject> LClipboard::GetText()
{
    return mCachedValueRCPtr;
}

Result LClipboard::SetText(const RCPtr<LRefCountedObject>& valueRCPtr)
{
    mCachedValueRCPtr = valueRCPtr;
    return QS_S_OK;
}

bool LClipboard::QueryFocusedControl(int32_t /*command*/)
{
    return false;
}

int32_t LClipboard::PerformEditCommand(int32_t /*command*/)
{
    return 1;
}

void LClipboard::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    LNotificationClient::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LClipboard::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LNotificationClient::Detach(distributorRCPtr, id);
}

Result LClipboard::ReleaseInternalReferences()
{
    return LNotificationClient::ReleaseInternalReferences();
}

} // namespace QS
