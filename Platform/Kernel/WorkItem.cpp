// The worker pool behind work items: two threads at PASSIVE_LEVEL taking items in
// the order queued.
#include "Platform/Kernel/WorkItem.h"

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
        ++mQueued;
        mChanged.notify_all();
    }

    void Flush()
    {
        KERNEL_ASSERT_IRQL_IS(PassiveLevel);
        std::unique_lock guard(mLock);
        mChanged.wait(guard, [this] { return mItems.empty() && mRunning == 0; });
    }

    bool FlushFor(uint32_t milliseconds)
    {
        KERNEL_ASSERT_IRQL_IS(PassiveLevel);
        std::unique_lock guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                 [this] { return mItems.empty() && mRunning == 0; });
    }

private:
    WorkerPool()
    {
        for (auto& worker : mWorkers)
            worker = std::thread([this] { Run(); });
    }

    ~WorkerPool()
    {
        {
            std::lock_guard guard(mLock);
            mStop = true;
            mChanged.notify_all();
        }
        for (auto& worker : mWorkers)
            worker.join();
    }

    void Run()
    {
        std::unique_lock guard(mLock);
        for (;;) {
            mChanged.wait(guard, [this] { return mStop || !mItems.empty(); });
            if (mItems.empty())
                return;
            WorkItem* item = mItems.front();
            mItems.pop_front();
            ++mRunning;
            // Copy first: the routine commonly frees the item it came in.
            WorkerRoutine routine = item->routine;
            void* context = item->context;
            guard.unlock();
            routine(context);
            assert(CurrentIrql() == PassiveLevel && "work routine returned above PASSIVE_LEVEL");
            guard.lock();
            --mRunning;
            mChanged.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<WorkItem*> mItems;
    uint64_t mQueued = 0;
    int mRunning = 0;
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

} // namespace Kernel
