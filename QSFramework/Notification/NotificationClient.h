#pragma once
// A receiver that keeps track of its own registrations, so that it can drop them all
// when its last outside reference goes. Each registration holds a reference to the
// client, counted as internal: a client that only its registrations keep alive
// unregisters everywhere and dies.
//
//   class LStatusView : public QS::LNotificationClient {
//       void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
//                                const ConstNotificationRCPtr& notificationRCPtr) override;
//   };
//   viewRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_SET_STATUS_TEXT"), 0);
//
// Register only once the client is held by a counted pointer, never in a constructor.
//
// Threading: one thread at a time registers and unregisters a client; deliveries may
// reach it on any thread that distributes.
#include <cstdint>
#include <vector>

#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/Notification/NotificationReceiver.h"

namespace QS {

class LNotificationClient : public LNotificationReceiver {
public:
    ~LNotificationClient() override = default;

    // The interned id; null when the distributor is null, the id is empty or the
    // registration failed.
    const WChar* RegisterForNotification(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* idText,
                                         uint32_t flags);
    // QS_S_OK removed; QS_S_FALSE when this client holds no such registration;
    // QS_E_INVALIDARG for a null distributor or an empty id.
    Result UnregisterForNotification(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* idText);
    // The number of registrations removed.
    int32_t UnregisterAll();
    int32_t GetRegistrationCount() const { return mRegistrationCount; }

    // Receiving classes override this, usually through a handler table.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Unregisters from that distributor for the id.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The last outside reference: every registration goes.
    Result ReleaseInternalReferences() override;

private:
    int32_t mRegistrationCount = 0;
    // Each distributor it is registered with, once, in the order of first registration.
    // No references: the registrations keep the distributors alive.
    std::vector<LNotificationDistributor*> mDistributors;
};

using NotificationClientRCPtr = RCPtr<LNotificationClient>;

} // namespace QS
