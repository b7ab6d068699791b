#pragma once
// A first-in first-out ring of counted pointers that never drops an entry: when the
// ring is full it grows by one slot, opened at the oldest entry so the order holds.
// The ring starts with N slots, one of which always stays free (write = read means
// empty), and keeps its memory when emptied.
//
//   RCPtrQueue<LNotification> queue(&ownerMutex);   // producer threads
//   queue.Enqueue(notificationRCPtr);
//   while (queue.GetCount() != 0)                    // the one consumer thread
//       Deliver(queue.Dequeue());
//
// Threading: with a lock, Enqueue, GetCount and Dequeue each hold it, so producers on
// several threads may enqueue while one consumer dequeues. A consumer that tests
// GetCount before Dequeue holds the lock twice, so one queue has one consumer. Without a lock the
// owner serialises access.
#include <utility>

#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

template <class T, uint32_t N = 256, class Lock = Mutex>
class RCPtrQueue {
public:
    // The lock belongs to the owner and outlives the queue; null means no locking.
    explicit RCPtrQueue(Lock* lock = nullptr) : mLock(lock) { mRing.SetCount(N); }
    RCPtrQueue(const RCPtrQueue&) = delete;
    RCPtrQueue& operator=(const RCPtrQueue&) = delete;

    // Answers the number of queued entries after the append. Raises Bad Allocation when
    // a full ring cannot grow, rather than drop or overwrite an entry.
    int32_t Enqueue(RCPtr<T> item)
    {
        Guard guard(mLock);
        int32_t size = static_cast<int32_t>(mRing.GetCount());
        if (size == 0) {
            if (mRing.SetCount(2) != 2)
                QS_THROW(BadAlloc, "");
            size = 2;
            mWrite = 0;
            mRead = 0;
        }
        int32_t queued = Queued(size);
        if (size == queued + 1) {
            // Open an empty slot at the oldest entry; the entries from there on move up.
            if (mRing.InsertCount(static_cast<uint32_t>(mRead), 1) < 0)
                QS_THROW(BadAlloc, "");
            if (mRead < mWrite)
                ++mWrite;
            ++size;
            mRead = (mRead + 1) % size;
        }
        mRing[static_cast<uint32_t>(mWrite)] = std::move(item);
        if (++mWrite == size)
            mWrite = 0;
        return queued + 1;
    }

    int32_t GetCount() const
    {
        Guard guard(mLock);
        int32_t size = static_cast<int32_t>(mRing.GetCount());
        return size == 0 ? 0 : Queued(size);
    }

    // The oldest entry. Raises Runtime Error when the queue is empty. The emptiness test
    // and the removal share one hold of the lock.
    RCPtr<T> Dequeue()
    {
        Guard guard(mLock);
        int32_t size = static_cast<int32_t>(mRing.GetCount());
        if (size == 0 || mWrite == mRead)
            QS_THROW(RuntimeError, "");
        RCPtr<T> item = std::move(mRing[static_cast<uint32_t>(mRead)]);
        if (++mRead == size)
            mRead = 0;
        return item;
    }

private:
    class Guard {
    public:
        explicit Guard(Lock* lock) : mLock(lock)
        {
            if (mLock != nullptr)
                mLock->Lock();
        }
        ~Guard()
        {
            if (mLock != nullptr)
                mLock->Unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Lock* mLock;
    };

    int32_t Queued(int32_t size) const
    {
        int32_t queued = mWrite - mRead;
        return queued < 0 ? queued + size : queued;
    }

    RCPtrArray<T, N, N> mRing;
    int32_t mWrite = 0;
    int32_t mRead = 0;
    Lock* mLock;
};

} // namespace QS
