#pragma once
// Anything a distributor can deliver to. A receiver handles one delivery at a time on
// the delivering thread; when a distributor is taken down it asks each receiver to
// drop its registration (Detach).
#include <cstdint>

#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {

class LNotificationDistributor;
class LNotificationReceiver;
using NotificationDistributorRCPtr = RCPtr<LNotificationDistributor>;
using ConstNotificationDistributorRCPtr = ConstRCPtr<LNotificationDistributor>;
using NotificationReceiverRCPtr = RCPtr<LNotificationReceiver>;

class LNotificationReceiver : public virtual LRefCountedObject {
public:
    // The distributor may be null: a notification handed over directly, not delivered.
    virtual void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr) = 0;
    // Drops the registration for the interned id with that distributor.
    virtual Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) = 0;
};

} // namespace QS
