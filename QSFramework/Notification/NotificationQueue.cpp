#include "QSFramework/Notification/NotificationQueue.h"

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

Mutex& LNotificationQueue::RingLock()
{
    static Detail::NoDestructor<Mutex> lock;
    return *lock;
}

LNotificationQueue::LNotificationQueue()
    : mRing(&RingLock()),
      mPostingReceiverRCPtr(new LPostingReceiver(this)),
      mIdleNotificationRCPtr(LNotification::Allocate(QSW("NID_IDLE")))
{
    AddInternalReference();
}

LNotificationQueue::~LNotificationQueue()
{
    ClearQueue();
}

NotificationDistributorRCPtr LNotificationQueue::GetDistributor() const
{
    MutexGuard guard(RingLock());
    return mDistributorRCPtr;
}

NotificationReceiverRCPtr LNotificationQueue::GetPostingReceiver() const
{
    MutexGuard guard(RingLock());
    return mPostingReceiverRCPtr;
}

int32_t LNotificationQueue::Post(const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr || !notificationRCPtr->MarkQueued())
        return QS_E_INVALIDARG;
    // The ring hands out only read-only pointers again.
    NotificationRCPtr itemRCPtr(const_cast<LNotification*>(notificationRCPtr.Get()));
    try {
        NotificationDistributorRCPtr distributorRCPtr;
        {
            MutexGuard guard(RingLock());
            if (!mDistributorRCPtr) {
                notificationRCPtr->ClearQueued();
                return QS_E_FAIL;
            }
            if (!mDistributorRCPtr->HasLatestOnly())
                return mRing.Enqueue(std::move(itemRCPtr));
            distributorRCPtr = mDistributorRCPtr;
        }
        // Latest-only receivers: recorded outside the rings' lock, which stays the
        // innermost lock.
        distributorRCPtr->RecordLatest(notificationRCPtr);
        MutexGuard guard(RingLock());
        // Detached while this post was under way: nobody would ever drain it.
        if (mDistributorRCPtr != distributorRCPtr) {
            notificationRCPtr->ClearQueued();
            return QS_E_FAIL;
        }
        return mRing.Enqueue(std::move(itemRCPtr));
    } catch (...) {
        notificationRCPtr->ClearQueued();
        throw;
    }
}

Result LNotificationQueue::SetDistributor(const NotificationDistributorRCPtr& distributorRCPtr)
{
    MutexGuard guard(RingLock());
    if (mDistributorRCPtr || !mPostingReceiverRCPtr)
        return QS_E_FAIL;
    if (distributorRCPtr)
        mDistributorRCPtr = distributorRCPtr;
    return QS_S_OK;
}

bool LNotificationQueue::ProcessQueue(bool sendIdle)
{
    NotificationDistributorRCPtr distributorRCPtr = GetDistributor();
    if (!mProcessing && distributorRCPtr) {
        mProcessing = true;
        struct ProcessingScope {
            bool& processing;
            ~ProcessingScope() { processing = false; }
        } scope{mProcessing};
        // Only what was queued when the drain began; later posts wait for the next one.
        // A handler may clear the queue meanwhile: the drain then ends early.
        for (int32_t n = mRing.GetCount(); n > 0; --n) {
            ConstNotificationRCPtr itemRCPtr;
            {
                MutexGuard guard(RingLock());
                if (mRing.GetCount() == 0)
                    break;
                itemRCPtr = mRing.Dequeue();
            }
            // The mark goes after the delivery, also when it throws: a mark left behind
            // would keep the notification from ever being posted again.
            struct QueuedMarkScope {
                const ConstNotificationRCPtr& notificationRCPtr;
                ~QueuedMarkScope() { notificationRCPtr->ClearQueued(); }
            } mark{itemRCPtr};
            distributorRCPtr->Distribute(itemRCPtr);
        }
    }
    if (sendIdle && distributorRCPtr)
        distributorRCPtr->Distribute(mIdleNotificationRCPtr);
    return mRing.GetCount() != 0;
}

bool LNotificationQueue::ClearQueue()
{
    for (int32_t n = mRing.GetCount(); n > 0; --n) {
        ConstNotificationRCPtr itemRCPtr;
        {
            MutexGuard guard(RingLock());
            if (mRing.GetCount() == 0)
                break;
            itemRCPtr = mRing.Dequeue();
        }
        itemRCPtr->ClearQueued();
    }
    return mRing.GetCount() != 0;
}

void LNotificationQueue::Detach()
{
    ClearQueue();
    NotificationDistributorRCPtr distributorRCPtr;
    RCPtr<LPostingReceiver> receiverRCPtr;
    RCPtr<LNotificationQueue> backRCPtr;
    {
        MutexGuard guard(RingLock());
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
        MutexGuard guard(RingLock());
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
