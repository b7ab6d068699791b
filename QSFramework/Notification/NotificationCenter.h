#pragma once
// Named notification centres. A centre is a distributor with its own queue bound to
// itself: receivers register with it, any thread posts into it, and the
// user-interface thread's idle pump delivers what was posted. The process-wide manager
// creates centres by name and keeps them for the life of the process; the centre
// named "application" carries the traffic between the panel's parts.
//
//   GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
//   ...
//   LNotificationCenterManager::GetInstance()->ProcessAllQueues(firstIdle);   // on idle
//
// Threading: the manager's list is locked, so centres may be looked up and created from
// any thread. ProcessAllQueues runs on the user-interface thread only.
#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/Notification/NotificationQueue.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LNotificationCenter : public LNotificationDistributor, public LNotificationQueue {
public:
    explicit LNotificationCenter(const WString& name) : mName(name) {}

    const WString& GetName() const { return mName; }
    // The last outside reference: receivers detach and the queue lets go of the centre.
    Result ReleaseInternalReferences() override;

private:
    friend class LNotificationCenterManager;

    // Binds the queue to the centre itself, once.
    void BindQueueToSelf();

    const WString mName;
    bool mBoundToSelf = false;
};

using NotificationCenterRCPtr = RCPtr<LNotificationCenter>;

class LNotificationCenterManager : public virtual LRefCountedObject {
public:
    // The process's manager, made on first use and again after ReleaseInstance.
    static RCPtr<LNotificationCenterManager> GetInstance();
    // Lets go of the process's manager: its centres go with the last references to
    // them, and the next GetInstance makes a new manager without centres. The
    // application does this when it ends.
    static void ReleaseInstance();

    // Matched by exact text (case matters); null when there is none.
    NotificationCenterRCPtr FindNotificationCenter(const WString& name) const;
    // The centre of that name, created on first use; null for an empty name.
    NotificationCenterRCPtr GetNotificationCenter(const WString& name);
    // The idle pump: drains every centre's queue, the last created first, each followed
    // by its idle notification when asked. True when any centre still holds
    // notifications.
    bool ProcessAllQueues(bool sendIdle);

private:
    LNotificationCenterManager() = default;

    // Caller holds the lock.
    NotificationCenterRCPtr FindLocked(const WString& name) const;

    mutable Mutex mLock;
    RCPtrArray<LNotificationCenter, 1, 0> mCenters;
};

// The centre named "application", created on first use.
NotificationCenterRCPtr GetApplicationNotificationCenter();

} // namespace QS
