#include "QSFramework/Application/GlobalHotKeyManager.h"

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationDistributor.h"

namespace QS {

LGlobalHotKeyManager::LGlobalHotKeyManager(const NotificationReceiverRCPtr& receiverRCPtr)
    : mReceiverRCPtr(receiverRCPtr)
{
}

LGlobalHotKeyManager::~LGlobalHotKeyManager() = default;

Result LGlobalHotKeyManager::Dispatch(const KeyCode& key)
{
    const WChar* id = mKeyBindingMap.FindIdForKey(key);
    if (*id == 0)
        return QS_S_FALSE;
    // A hot key counts as a key from input, as the key that fired it was.
    const RCPtr<LKeyParam> paramRCPtr(new LKeyParam(key, true));
    const ConstNotificationRCPtr notificationRCPtr = LNotification::Create(id, paramRCPtr);
    if (mReceiverRCPtr)
        mReceiverRCPtr->ReceiveNotification(nullptr, notificationRCPtr);
    return QS_S_OK;
}

} // namespace QS
