#pragma once
// Deferred delivery. Any thread posts notifications into a queue; the thread that owns
// the queue (the user-interface thread) drains it later and delivers each one, oldest
// first, through the distributor the queue is bound to. The queue grows whenever it is
// full, so a post never loses a notification for lack of room. A drain takes what is
// queued in one step and delivers it with no lock held; its memory is kept for the
// next posts, so a steady stream does not touch the heap.
//
//   queueRCPtr->SetDistributor(rootWindowRCPtr);            // once
//   queueRCPtr->Post(LNotification::Create(QSW("NID_X")));   // any thread
//   queueRCPtr->ProcessQueue(true);                          // owner thread, on idle
//
// A posted notification is marked queued until it has been delivered (or cleared); it
// cannot be posted again meanwhile, to this queue or another. A drain delivers what was
// queued when it began; what handlers and other threads post meanwhile waits for the
// next drain. With the send-idle flag a drain ends with the queue's "NID_IDLE".
//
// The posting receiver lets code that holds only a receiver post into the queue: each
// notification handed to it is copied into a fresh one and posted. The queue and its
// posting receiver point at each other until the owner calls Detach.
//
// Threading: Post, and the posting receiver, from any thread. ProcessQueue, ClearQueue,
// SetDistributor and Detach from the owner's thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/Notification/NotificationReceiver.h"

namespace QS {

class LNotificationQueue : public virtual LRefCountedObject {
public:
    class LPostingReceiver : public LNotificationReceiver {
    public:
        explicit LPostingReceiver(LNotificationQueue* queue) : mQueueRCPtr(queue) {}

        // Posts a copy (same id, same payload) into the queue; dropped when the queue is
        // gone or unbound.
        void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr) override;
        // A posting receiver keeps no registrations of its own: QS_E_FAIL.
        Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;

    private:
        friend class LNotificationQueue;

        // Guarded by the rings' lock; null once the queue has detached.
        RCPtr<LNotificationQueue> mQueueRCPtr;
    };

    LNotificationQueue();
    ~LNotificationQueue() override;

    // The number of queued notifications after the post; QS_E_INVALIDARG for a null
    // notification or one that is queued already; QS_E_FAIL when the queue is unbound.
    // A notification handed over as a temporary moves into the queue.
    int32_t Post(ConstNotificationRCPtr notificationRCPtr);
    // QS_S_OK; QS_E_FAIL when a distributor is bound already or the queue has detached.
    Result SetDistributor(const NotificationDistributorRCPtr& distributorRCPtr);
    // Delivers what is queued (unless a drain of this queue is running further up the
    // stack), then the idle notification when asked. True when notifications remain.
    bool ProcessQueue(bool sendIdle);
    // Drops every queued notification undelivered. True when notifications remain.
    bool ClearQueue();
    // Unbinds the queue for good: clears it and lets go of the distributor and the
    // posting receiver. Owners call it when they are taken down.
    void Detach();

    // Null once the queue has detached.
    NotificationReceiverRCPtr GetPostingReceiver() const;
    // Posted and not yet delivered (nor cleared).
    int32_t GetQueuedCount() const;

protected:
    NotificationDistributorRCPtr GetDistributor() const;

private:
    // The lock all queues share. Nothing done under it comes back into a queue, so it
    // need not be re-entrant.
    static std::mutex& RingLock();
    // The queue's first room; it grows as posts need.
    static constexpr size_t kInitialSlots = 256;

    // Under the rings' lock, with the mark claimed: the count after the post.
    int32_t Enqueue(ConstNotificationRCPtr&& notificationRCPtr);
    // Ends the drain in progress: what it has not delivered goes back in front of what
    // was posted meanwhile, or with `drop` is let go unmarked.
    void EndDrain(bool drop);

    bool mProcessing = false;
    // Posted and not yet taken by a drain, oldest first; guarded by the rings' lock.
    std::vector<ConstNotificationRCPtr> mPosted;
    // What the drain in progress took, and how far it has come; the owner's thread only.
    std::vector<ConstNotificationRCPtr> mDraining;
    size_t mDrainNext = 0;
    // The part of mDraining not yet delivered, for the count other threads read.
    std::atomic<int32_t> mDrainLeft{0};
    // Guarded by the rings' lock.
    NotificationDistributorRCPtr mDistributorRCPtr;
    RCPtr<LPostingReceiver> mPostingReceiverRCPtr;
    const ConstNotificationRCPtr mIdleNotificationRCPtr;
};

using NotificationQueueRCPtr = RCPtr<LNotificationQueue>;

} // namespace QS
