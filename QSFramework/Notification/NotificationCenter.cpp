#include "QSFramework/Notification/NotificationCenter.h"

#include <utility>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

void LNotificationCenter::BindQueueToSelf()
{
    if (SetDistributor(NotificationDistributorRCPtr(this)) != QS_S_OK)
        return;
    // The queue's reference to its own centre.
    AddInternalReference();
    mBoundToSelf = true;
}

Result LNotificationCenter::ReleaseInternalReferences()
{
    DetachAllClients();
    if (mBoundToSelf) {
        mBoundToSelf = false;
        RemoveInternalReference();
    }
    // Clears the queue and lets go of the centre (its distributor) and of the posting
    // receiver's reference back to it.
    LNotificationQueue::Detach();
    return LRefCountedObject::ReleaseInternalReferences();
}

namespace {

// The manager's slot. Centres are used from static destructors and late threads: the
// slot and its lock stay until the process is gone.
struct ManagerSlot {
    Mutex lock;
    RCPtr<LNotificationCenterManager> managerRCPtr;
};

ManagerSlot& GetManagerSlot()
{
    static Detail::NoDestructor<ManagerSlot> slot;
    return *slot;
}

} // namespace

RCPtr<LNotificationCenterManager> LNotificationCenterManager::GetInstance()
{
    ManagerSlot& slot = GetManagerSlot();
    MutexGuard guard(slot.lock);
    if (!slot.managerRCPtr)
        slot.managerRCPtr = new LNotificationCenterManager;
    return slot.managerRCPtr;
}

void LNotificationCenterManager::ReleaseInstance()
{
    RCPtr<LNotificationCenterManager> oldRCPtr;
    ManagerSlot& slot = GetManagerSlot();
    {
        MutexGuard guard(slot.lock);
        oldRCPtr = slot.managerRCPtr;
        slot.managerRCPtr = nullptr;
    }
    // The centres are released outside the lock: their receivers may look the manager
    // up as they detach.
    oldRCPtr = nullptr;
}

NotificationCenterRCPtr LNotificationCenterManager::FindLocked(const WString& name) const
{
    for (uint32_t i = 0; i < mCenters.GetCount(); ++i) {
        if (mCenters[i]->GetName().Equals(name))
            return mCenters[i];
    }
    return nullptr;
}

NotificationCenterRCPtr LNotificationCenterManager::FindNotificationCenter(const WString& name) const
{
    MutexGuard guard(mLock);
    return FindLocked(name);
}

NotificationCenterRCPtr LNotificationCenterManager::GetNotificationCenter(const WString& name)
{
    if (name.IsEmpty())
        return nullptr;
    MutexGuard guard(mLock);
    NotificationCenterRCPtr centerRCPtr = FindLocked(name);
    if (!centerRCPtr) {
        centerRCPtr = new LNotificationCenter(name);
        centerRCPtr->BindQueueToSelf();
        mCenters.Add(centerRCPtr);
    }
    return centerRCPtr;
}

bool LNotificationCenterManager::ProcessAllQueues(bool sendIdle)
{
    std::vector<NotificationCenterRCPtr> centers;
    {
        MutexGuard guard(mLock);
        for (uint32_t i = 0; i < mCenters.GetCount(); ++i)
            centers.push_back(mCenters[i]);
    }
    bool remaining = false;
    for (auto center = centers.rbegin(); center != centers.rend(); ++center) {
        if ((*center)->ProcessQueue(sendIdle))
            remaining = true;
    }
    return remaining;
}

NotificationCenterRCPtr GetApplicationNotificationCenter()
{
    return LNotificationCenterManager::GetInstance()->GetNotificationCenter(WString("application"));
}

} // namespace QS
