#pragma once
// Synchronous publish and subscribe. A distributor keeps, per notification id, the
// receivers registered for it and delivers a notification on the caller's thread to
// each of them, the last registered first.
//
//   clientRCPtr->RegisterForNotification(distributorRCPtr, QSW("NID_IDLE"), 0);
//   distributorRCPtr->Distribute(LNotification::Create(QSW("NID_IDLE")));
//
// Receivers run with no lock held, so they may register, unregister (themselves or
// others), distribute and post freely. Each delivery walks the registrations with its
// own cursor, which unregistrations below it move down: a delivery in progress neither
// skips nor repeats a receiver, however many deliveries of the same id run at once on
// this or other threads. A receiver registered during a delivery is not called by it.
//
// Lifetime: every registration holds a reference to the distributor, so a distributor
// lives until its last registration is gone even after its owner let it go. Classes
// that are distributors end this in their last-external-reference hook with
// DetachAllClients.
//
// Threading: every operation may be called from any thread. Lock order: the
// distributor's lock, then a client pool's lock; no lock is held while a receiver runs.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QSFramework/Notification/NotificationReceiver.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

// Registration flags.
inline constexpr uint32_t kNotificationLatestOnly = 0x1;

class LNotificationDistributor : public virtual LRefCountedObject {
public:
    // One receiver's registration for one id.
    class LNotificationRegisteredClientInfo : public LRefCountedObject {
    public:
        LNotificationRegisteredClientInfo(LNotificationReceiver* client, uint32_t flags);

        const NotificationReceiverRCPtr& GetClient() const { return mClientRCPtr; }
        uint32_t GetFlags() const { return mFlags; }

    private:
        friend class LNotificationDistributor;

        NotificationReceiverRCPtr mClientRCPtr;
        // Latest-only registrations: the newest notification of the id that was queued
        // for them and not yet delivered. Guarded by the pool's lock.
        ConstNotificationRCPtr mLatestRCPtr;
        uint32_t mFlags;
    };
    using RegisteredClientInfoRCPtr = RCPtr<LNotificationRegisteredClientInfo>;

    // The registrations for one id, in registration order. Pools are never removed.
    class LNotificationClientPool : public LRefCountedObject {
    public:
        explicit LNotificationClientPool(const WChar* internedId) : mId(internedId) {}

        const WChar* GetId() const { return mId; }
        // The OR of the registrations' flags; not narrowed when a registration goes.
        uint32_t GetFlags() const;
        int32_t GetRegistrationCount() const;
        // The receiver of the registration at `index`, or null out of range; for callers
        // that order the receivers themselves before walking the pool.
        NotificationReceiverRCPtr GetClientAt(int32_t index) const
        {
            const RegisteredClientInfoRCPtr infoRCPtr = GetRegistration(index);
            return infoRCPtr ? infoRCPtr->GetClient() : nullptr;
        }

        // Adds the receiver, or replaces its flags when it is registered already.
        // QS_E_INVALIDARG for a null receiver.
        Result AddClient(LNotificationReceiver* client, uint32_t flags);
        // The index of the receiver's registration, searching from the last, or -1.
        int32_t IndexOfClient(const LNotificationReceiver* client) const;
        // Delivers to every registration, the last first. QS_S_FALSE when there are none.
        Result DeliverToAll(const NotificationDistributorRCPtr& distributorRCPtr,
                            const ConstNotificationRCPtr& notificationRCPtr);
        // Delivers to the registration at `index` alone, for callers that walk a pool
        // themselves and may stop early. Answers where that registration is after the
        // call: the index, or lower when registrations below it went meanwhile; the walk
        // goes on one below. The registration count for an index out of range.
        int32_t DeliverToClient(const NotificationDistributorRCPtr& distributorRCPtr, int32_t index,
                                const ConstNotificationRCPtr& notificationRCPtr);

    private:
        friend class LNotificationDistributor;

        // A delivery in progress: the index it is at. Unregistrations below it move it
        // down. A walk goes down the whole pool; a single delivery makes one step.
        struct Cursor {
            int32_t index = -1;
            bool walk = false;
            bool started = false;
            // In the pool's list of deliveries in progress.
            bool registered = false;
            bool visited = false;
        };
        enum class Step { Deliver, Skip, Done };
        // Nothing done under the pool's lock comes back into the pool, so it need not be
        // re-entrant.
        using PoolLock = std::mutex;
        using PoolLockGuard = std::lock_guard<PoolLock>;
        // Takes the cursor out of the list of deliveries in progress when the delivery
        // ends, also when a receiver throws.
        struct CursorScope {
            LNotificationClientPool& pool;
            Cursor& cursor;
            ~CursorScope();
        };

        // Caller holds the lock.
        int32_t FindLocked(const LNotificationReceiver* client) const;
        // Caller holds the lock; the registrations removed during the deliveries go to
        // `released` once the last delivery has left, to be let go after the lock.
        void RemoveCursorLocked(Cursor& cursor, std::vector<RegisteredClientInfoRCPtr>& released);
        // Moves the cursor to its next registration and settles the latest-only rule,
        // in one hold of the lock. The registration stays valid until the cursor's next
        // step (see mRetired).
        Step Advance(Cursor& cursor, const ConstNotificationRCPtr& notificationRCPtr,
                     LNotificationRegisteredClientInfo*& info, ConstNotificationRCPtr& staleRCPtr);
        // Caller holds the lock. Whether the registration takes the notification; a
        // latest-only one lets go of the newest it was waiting for into `staleRCPtr`, to
        // be released after the lock.
        static bool TakesLocked(LNotificationRegisteredClientInfo& info,
                                const ConstNotificationRCPtr& notificationRCPtr, ConstNotificationRCPtr& staleRCPtr);
        void Walk(Cursor& cursor, const NotificationDistributorRCPtr& distributorRCPtr,
                  const ConstNotificationRCPtr& notificationRCPtr);
        // Removes the receiver's registration and hands it out; null when there is none.
        RegisteredClientInfoRCPtr RemoveClient(const LNotificationReceiver* client);
        bool GetClientFlags(const LNotificationReceiver* client, uint32_t& flags) const;
        // Records the notification as the latest of every latest-only registration and
        // hands out the notifications it replaces.
        void RecordLatest(const ConstNotificationRCPtr& notificationRCPtr,
                          std::vector<ConstNotificationRCPtr>& replaced);
        RegisteredClientInfoRCPtr GetRegistration(int32_t index) const;

        const WChar* mId;
        mutable PoolLock mLock;
        uint32_t mFlags = 0;
        RCPtrArray<LNotificationRegisteredClientInfo, 1, 0> mRegistrations;
        std::vector<Cursor*> mCursors;
        // Registrations removed while deliveries were in progress, kept until the last
        // of them has left: a delivery holds its current registration by a plain
        // pointer, so a walk costs no reference count per receiver.
        std::vector<RegisteredClientInfoRCPtr> mRetired;
    };
    using ClientPoolRCPtr = RCPtr<LNotificationClientPool>;

    LNotificationDistributor() = default;
    ~LNotificationDistributor() override = default;

    // QS_S_OK for a new registration; QS_S_FALSE when the receiver was registered for
    // the id already (its flags replaced) or the id is empty; QS_E_INVALIDARG for a
    // null receiver.
    Result RegisterClient(LNotificationReceiver* client, const WChar* idText, uint32_t flags);
    // QS_S_OK removed; QS_S_FALSE not registered; QS_E_INVALIDARG for a null receiver
    // or an empty id.
    Result UnregisterClient(LNotificationReceiver* client, const WChar* idText);
    // The number of registrations removed; QS_E_INVALIDARG for a null receiver.
    int32_t UnregisterClientFromAll(LNotificationReceiver* client);
    // QS_S_OK delivered; QS_S_FALSE nobody is registered for the id;
    // QS_E_INVALIDARG for a null notification.
    Result Distribute(const ConstNotificationRCPtr& notificationRCPtr);
    ClientPoolRCPtr FindClientPool(const WChar* internedId) const;
    // QS_S_OK with the registration's flags; QS_E_FAIL when the id is empty or the
    // receiver is not registered for it.
    Result GetClientFlags(const LNotificationReceiver* client, const WChar* idText, uint32_t& flags) const;
    bool HasClient(const LNotificationReceiver* client) const;
    // Asks every registered receiver to detach; a notification client unregisters.
    Result DetachAllClients();

private:
    friend class LNotificationQueue;

    // Caller holds the lock.
    LNotificationClientPool* FindLocked(const WChar* internedId) const;
    std::vector<ClientPoolRCPtr> SnapshotPools() const;
    // Marks a queued notification as the latest for the latest-only registrations.
    void RecordLatest(const ConstNotificationRCPtr& notificationRCPtr) const;
    // Whether any registration ever asked for latest-only delivery; posts skip the
    // bookkeeping while none did.
    bool HasLatestOnly() const { return mHasLatestOnly.load(); }
    // Distribute for a queue's drain, which holds the distributor (`selfRCPtr`) for the
    // whole drain. Pools are never removed, so the pool found for one id serves the
    // notifications of that id that follow: `pool` and `poolId` carry it from one call
    // to the next.
    Result DistributeQueued(const NotificationDistributorRCPtr& selfRCPtr, const ConstNotificationRCPtr& notificationRCPtr,
                            LNotificationClientPool*& pool, const WChar*& poolId) const;

    mutable Mutex mLock;
    RCPtrArray<LNotificationClientPool, 1, 0> mPools;
    int32_t mRegistrationCount = 0;
    std::atomic<bool> mHasLatestOnly{false};
};

using NotificationClientPoolRCPtr = LNotificationDistributor::ClientPoolRCPtr;

} // namespace QS
