/*
 * Keeps a receiver's own books on its registrations so they can all be undone at once. Registering
 * and unregistering go through the distributor, and its result decides whether the registration
 * count, the internal references and the distributor list change. The count matches the internal
 * references held, one per registration. Teardown drops whatever is left through the list.
 */
#include "QSFramework/Notification/NotificationClient.h"

#include <algorithm>

namespace QS {

const WChar* LNotificationClient::RegisterForNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                          const WChar* idText, uint32_t flags)
{
    const WChar* id = InternNotificationId(idText);
    if (!distributorRCPtr || id == nullptr)
        return nullptr;
    Result result = distributorRCPtr->RegisterClient(this, id, flags);
    // Only a new registration counts: registering the same id twice gives QS_S_FALSE the second
    // time, which updates the flags and leaves the count at 1.
    if (result == QS_S_OK) {
        AddInternalReference();
        ++mRegistrationCount;
    }
    if (result != QS_S_OK && result != QS_S_FALSE)
        return nullptr;
    LNotificationDistributor* distributor = distributorRCPtr.Get();
    if (std::find(mDistributors.begin(), mDistributors.end(), distributor) == mDistributors.end())
        mDistributors.push_back(distributor);
    return id;
}

Result LNotificationClient::UnregisterForNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                      const WChar* idText)
{
    if (mRegistrationCount == 0)
        return QS_S_FALSE;
    if (!distributorRCPtr || idText == nullptr || *idText == 0)
        return QS_E_INVALIDARG;
    // Letting go of the registration must not look like letting go of the last outside
    // reference.
    NotificationReceiverRCPtr selfRCPtr(this);
    LNotificationDistributor* distributor = distributorRCPtr.Get();
    Result result = distributor->UnregisterClient(this, idText);
    if (result == QS_S_OK) {
        RemoveInternalReference();
        --mRegistrationCount;
        auto listed = std::find(mDistributors.begin(), mDistributors.end(), distributor);
        // With two ids on one distributor, the first removal keeps the entry and the second erases
        // it.
        if (listed != mDistributors.end() && !distributor->HasClient(this))
            mDistributors.erase(listed);
    }
    return result;
}

int32_t LNotificationClient::UnregisterAll()
{
    if (mRegistrationCount == 0)
        return 0;
    // With two ids on A, then one on B, three internal references go here; the loop below removes
    // 1 from B, then 2 from A, and returns 3.
    for (int32_t i = 0; i < mRegistrationCount; ++i)
        RemoveInternalReference();
    NotificationReceiverRCPtr selfRCPtr(this);
    int32_t removed = 0;
    while (!mDistributors.empty()) {
        LNotificationDistributor* distributor = mDistributors.back();
        // Taken off the list first, as the pointer is uncounted and the call may end the
        // distributor.
        mDistributors.pop_back();
        int32_t result = distributor->UnregisterClientFromAll(this);
        if (result > 0)
            removed += result;
    }
    mRegistrationCount = 0;
    return removed;
}

void LNotificationClient::ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
}

// Reached from the distributor's DetachAllClients, once for each registration it visits.
Result LNotificationClient::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return UnregisterForNotification(distributorRCPtr, id);
}

Result LNotificationClient::ReleaseInternalReferences()
{
    UnregisterAll();
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace QS
