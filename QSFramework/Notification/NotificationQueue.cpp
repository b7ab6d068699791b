#include "QSFramework/Notification/NotificationQueue.h"

#include <iterator>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

std::mutex& LNotificationQueue::RingLock()
{
    static Detail::NoDestructor<std::mutex> lock;
    return *lock;
}

LNotificationQueue::LNotificationQueue()
    : mPostingReceiverRCPtr(new LPostingReceiver(this)), mIdleNotificationRCPtr(LNotification::Allocate(QSW("NID_IDLE")))
{
    mPosted.reserve(kInitialSlots);
    mDraining.reserve(kInitialSlots);
    AddInternalReference();
}

LNotificationQueue::~LNotificationQueue()
{
    ClearQueue();
}

NotificationDistributorRCPtr LNotificationQueue::GetDistributor() const
{
    std::lock_guard<std::mutex> guard(RingLock());
    return mDistributorRCPtr;
}

NotificationReceiverRCPtr LNotificationQueue::GetPostingReceiver() const
{
    std::lock_guard<std::mutex> guard(RingLock());
    return mPostingReceiverRCPtr;
}

int32_t LNotificationQueue::GetQueuedCount() const
{
    std::lock_guard<std::mutex> guard(RingLock());
    return static_cast<int32_t>(mPosted.size()) + mDrainLeft.load();
}

int32_t LNotificationQueue::Post(ConstNotificationRCPtr notificationRCPtr)
{
    if (!notificationRCPtr)
        return QS_E_INVALIDARG;
    const LNotification* const notification = notificationRCPtr.Get();
    NotificationDistributorRCPtr distributorRCPtr;
    {
        std::lock_guard<std::mutex> guard(RingLock());
        if (!notification->MarkQueuedLocked())
            return QS_E_INVALIDARG;
        if (!mDistributorRCPtr) {
            notification->ClearQueued();
            return QS_E_FAIL;
        }
        if (!mDistributorRCPtr->HasLatestOnly())
            return Enqueue(std::move(notificationRCPtr));
        distributorRCPtr = mDistributorRCPtr;
    }
    try {
        // Latest-only receivers: recorded outside the rings' lock, which stays the
        // innermost lock.
        distributorRCPtr->RecordLatest(notificationRCPtr);
    } catch (...) {
        notification->ClearQueued();
        throw;
    }
    std::lock_guard<std::mutex> guard(RingLock());
    // Detached while this post was under way: nobody would ever drain it.
    if (mDistributorRCPtr != distributorRCPtr) {
        notification->ClearQueued();
        return QS_E_FAIL;
    }
    return Enqueue(std::move(notificationRCPtr));
}

int32_t LNotificationQueue::Enqueue(ConstNotificationRCPtr&& notificationRCPtr)
{
    try {
        mPosted.push_back(std::move(notificationRCPtr));
    } catch (...) {
        notificationRCPtr->ClearQueued();
        throw;
    }
    return static_cast<int32_t>(mPosted.size()) + mDrainLeft.load();
}

Result LNotificationQueue::SetDistributor(const NotificationDistributorRCPtr& distributorRCPtr)
{
    std::lock_guard<std::mutex> guard(RingLock());
    if (mDistributorRCPtr || !mPostingReceiverRCPtr)
        return QS_E_FAIL;
    if (distributorRCPtr)
        mDistributorRCPtr = distributorRCPtr;
    return QS_S_OK;
}

bool LNotificationQueue::ProcessQueue(bool sendIdle)
{
    NotificationDistributorRCPtr distributorRCPtr;
    if (mProcessing) {
        distributorRCPtr = GetDistributor();
    } else {
        mProcessing = true;
        // Also when a handler throws: what it did not reach stays queued, first in line.
        struct DrainScope {
            LNotificationQueue& queue;
            ~DrainScope()
            {
                queue.EndDrain(false);
                queue.mProcessing = false;
            }
        } scope{*this};
        // Only what was queued when the drain began, taken in one step with the
        // distributor to deliver it through; later posts wait for the next drain. The
        // taken room goes back to the posters.
        {
            std::lock_guard<std::mutex> guard(RingLock());
            distributorRCPtr = mDistributorRCPtr;
            if (distributorRCPtr) {
                mDraining.swap(mPosted);
                mDrainLeft.store(static_cast<int32_t>(mDraining.size()));
            }
        }
        // A handler may clear the queue meanwhile: the drain then ends early.
        LNotificationDistributor::LNotificationClientPool* pool = nullptr;
        const WChar* poolId = nullptr;
        while (mDrainNext < mDraining.size()) {
            const ConstNotificationRCPtr itemRCPtr = std::move(mDraining[mDrainNext++]);
            // Only this thread writes the count.
            mDrainLeft.store(static_cast<int32_t>(mDraining.size() - mDrainNext), std::memory_order_relaxed);
            // The mark goes after the delivery, also when it throws: a mark left behind
            // would keep the notification from ever being posted again.
            struct QueuedMarkScope {
                const ConstNotificationRCPtr& notificationRCPtr;
                ~QueuedMarkScope() { notificationRCPtr->ClearQueued(); }
            } mark{itemRCPtr};
            distributorRCPtr->DistributeQueued(distributorRCPtr, itemRCPtr, pool, poolId);
        }
    }
    if (sendIdle && distributorRCPtr)
        distributorRCPtr->Distribute(mIdleNotificationRCPtr);
    return GetQueuedCount() != 0;
}

void LNotificationQueue::EndDrain(bool drop)
{
    std::vector<ConstNotificationRCPtr> dropped;
    if (mDrainNext < mDraining.size()) {
        if (drop) {
            dropped.assign(std::make_move_iterator(mDraining.begin() + static_cast<ptrdiff_t>(mDrainNext)),
                           std::make_move_iterator(mDraining.end()));
        } else {
            std::lock_guard<std::mutex> guard(RingLock());
            mPosted.insert(mPosted.begin(), std::make_move_iterator(mDraining.begin() + static_cast<ptrdiff_t>(mDrainNext)),
                           std::make_move_iterator(mDraining.end()));
        }
    }
    mDraining.clear();
    mDrainNext = 0;
    mDrainLeft.store(0);
    for (const ConstNotificationRCPtr& notificationRCPtr : dropped)
        notificationRCPtr->ClearQueued();
}

bool LNotificationQueue::ClearQueue()
{
    // A drain in progress (a handler clears the queue) delivers nothing more.
    if (mProcessing)
        EndDrain(true);
    std::vector<ConstNotificationRCPtr> dropped;
    {
        std::lock_guard<std::mutex> guard(RingLock());
        dropped.assign(std::make_move_iterator(mPosted.begin()), std::make_move_iterator(mPosted.end()));
        mPosted.clear();
    }
    for (const ConstNotificationRCPtr& notificationRCPtr : dropped)
        notificationRCPtr->ClearQueued();
    return GetQueuedCount() != 0;
}

void LNotificationQueue::Detach()
{
    ClearQueue();
    NotificationDistributorRCPtr distributorRCPtr;
    RCPtr<LPostingReceiver> receiverRCPtr;
    RCPtr<LNotificationQueue> backRCPtr;
    {
        std::lock_guard<std::mutex> guard(RingLock());
        distributorRCPtr = std::move(mDistributorRCPtr);
        receiverRCPtr = std::move(mPostingReceiverRCPtr);
        if (receiverRCPtr)
            backRCPtr = std::move(receiverRCPtr->mQueueRCPtr);
    }
    // Uncounted before it is let go, so letting go is not taken for the last outside
    // reference.
    if (backRCPtr)
        RemoveInternalReference();
}

void LNotificationQueue::LPostingReceiver::ReceiveNotification(const NotificationDistributorRCPtr&,
                                                               const ConstNotificationRCPtr& notificationRCPtr)
{
    RCPtr<LNotificationQueue> queueRCPtr;
    {
        std::lock_guard<std::mutex> guard(RingLock());
        queueRCPtr = mQueueRCPtr;
    }
    if (!queueRCPtr || !notificationRCPtr)
        return;
    queueRCPtr->Post(LNotification::Create(notificationRCPtr->GetId(), notificationRCPtr->GetPayload()));
}

Result LNotificationQueue::LPostingReceiver::Detach(const NotificationDistributorRCPtr&, const WChar*)
{
    return QS_E_FAIL;
}

} // namespace QS
