// The worker pool behind work items: two threads at PASSIVE_LEVEL taking items in
// the order queued.
#include "Platform/Kernel/WorkItem.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"

namespace Kernel {

struct WorkItem {
    WorkerRoutine routine = nullptr;
    void* context = nullptr;
};

namespace {
constexpr uint32_t kWorkItemTag = MakeTag('W', 'k', 'I', 't');
constexpr int kWorkers = 2;

class WorkerPool {
public:
    static WorkerPool& Instance()
    {
        static WorkerPool pool;
        return pool;
    }

    void Queue(WorkItem* item)
    {
        std::lock_guard guard(mLock);
        mItems.push_back(item);
        mWork.notify_one();
    }

    void Flush()
    {
        KERNEL_ASSERT_IRQL_IS(PassiveLevel);
        std::unique_lock guard(mLock);
        mIdle.wait(guard, [this] { return mItems.empty() && mRunning == 0; });
    }

    bool FlushFor(uint32_t milliseconds)
    {
        KERNEL_ASSERT_IRQL_IS(PassiveLevel);
        std::unique_lock guard(mLock);
        return mIdle.wait_for(guard, std::chrono::milliseconds(milliseconds),
                              [this] { return mItems.empty() && mRunning == 0; });
    }

    uint64_t Started()
    {
        std::lock_guard guard(mLock);
        return mStarted;
    }

    bool FlushStartedAfter(uint64_t mark, uint32_t milliseconds)
    {
        KERNEL_ASSERT_IRQL_IS(PassiveLevel);
        std::unique_lock guard(mLock);
        return mIdle.wait_for(guard, std::chrono::milliseconds(milliseconds), [this, mark] {
            return mItems.empty() &&
                   std::all_of(std::begin(mRunningSince), std::end(mRunningSince), [mark](uint64_t started) {
                       return started <= mark;
                   });
        });
    }

private:
    WorkerPool()
    {
        for (int i = 0; i < kWorkers; ++i)
            mWorkers[i] = std::thread([this, i] { Run(mRunningSince[i]); });
    }

    ~WorkerPool()
    {
        {
            std::lock_guard guard(mLock);
            mStop = true;
            mWork.notify_all();
        }
        for (auto& worker : mWorkers)
            worker.join();
    }

    // `since` is the start number of the item this worker runs, 0 while it is idle.
    void Run(uint64_t& since)
    {
        std::unique_lock guard(mLock);
        for (;;) {
            mWork.wait(guard, [this] { return mStop || !mItems.empty(); });
            if (mItems.empty())
                return;
            WorkItem* item = mItems.front();
            mItems.pop_front();
            ++mRunning;
            since = ++mStarted;
            // Copy first: the routine commonly frees the item it came in.
            WorkerRoutine routine = item->routine;
            void* context = item->context;
            guard.unlock();
            routine(context);
            assert(CurrentIrql() == PassiveLevel && "work routine returned above PASSIVE_LEVEL");
            guard.lock();
            --mRunning;
            since = 0;
            // A flush can only be satisfied once nothing is left queued.
            if (mItems.empty())
                mIdle.notify_all();
        }
    }

    std::mutex mLock;
    // Workers wait for items and flushes for the end of them, apart: an item queued
    // wakes one worker, not every thread that waits on the pool.
    std::condition_variable mWork;
    std::condition_variable mIdle;
    std::deque<WorkItem*> mItems;
    int mRunning = 0;
    uint64_t mStarted = 0;
    uint64_t mRunningSince[kWorkers] = {};
    bool mStop = false;
    std::thread mWorkers[kWorkers];
};
} // namespace

WorkItem* AllocateWorkItem()
{
    void* memory = AllocatePool(PoolType::NonPaged, sizeof(WorkItem), kWorkItemTag);
    return memory == nullptr ? nullptr : new (memory) WorkItem;
}

void FreeWorkItem(WorkItem* item)
{
    if (item == nullptr)
        return;
    item->~WorkItem();
    FreePool(item, kWorkItemTag);
}

void QueueWorkItem(WorkItem* item, WorkerRoutine routine, void* context)
{
    item->routine = routine;
    item->context = context;
    WorkerPool::Instance().Queue(item);
}

void FlushWorkItems() { WorkerPool::Instance().Flush(); }

bool FlushWorkItemsFor(uint32_t milliseconds) { return WorkerPool::Instance().FlushFor(milliseconds); }

uint64_t WorkItemsStarted() { return WorkerPool::Instance().Started(); }

bool FlushWorkItemsStartedAfter(uint64_t mark, uint32_t milliseconds)
{
    return WorkerPool::Instance().FlushStartedAfter(mark, milliseconds);
}

} // namespace Kernel
