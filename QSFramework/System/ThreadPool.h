#pragma once
// A pool of threaders fed from a job queue ordered by priority. A job goes straight to
// an idle threader when there is one; otherwise it waits in the queue, and a
// dispatcher (one more threader, running the pool itself as its worker) hands the
// highest-priority job, and among equal priorities the one queued first, to whichever
// threader finishes next. The dispatcher hears the threaders through an event pool:
// event i is threader i's completion event.
//
//   RCPtr<TThreadPool<>> poolRCPtr(new TThreadPool<>(2, Platform::kThreadPriorityNormal));
//   poolRCPtr->QueueWorker(workerRCPtr, parameterRCPtr, Platform::kThreadPriorityNormal);
//
// A pool with one thread never lets a new job overtake queued ones. A pool built with
// no threads, or one being destroyed, drops every job; so does one whose dispatcher
// cannot be started, saying so on the debug output, since a job is never left queued
// with nothing to hand it out. Destruction waits for the running jobs. While jobs wait
// in the queue the dispatcher holds the pool, so they still run after the owner lets
// go; the pool then ends on the dispatcher's thread, which cannot join itself: the
// process's reaper joins it once it has ended (so too a worker thread the pool ends
// on, when a job lets go of the pool's last holder).
//
// Threading: QueueWorker may be called from any thread, jobs included. The queue lock
// guards the queue and every trigger of the pool's threaders.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DebugOutput.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/System/EventPool.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/RetriggerableThreader.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/ReuseAllocator.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class Threader = RetriggerableThreader>
class TThreadPool : public LThreadWorker {
public:
    // One queued job. Its storage is recycled through a pool of job records.
    class LWorkerParams : public LRefCountedObject, public PoolAllocated<LWorkerParams, 1, true> {
    public:
        LWorkerParams(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                      int32_t priority)
            : mWorkerRCPtr(workerRCPtr), mParameterRCPtr(parameterRCPtr), mPriority(priority)
        {
        }

        ThreadWorkerRCPtr mWorkerRCPtr;
        RefCountedObjectRCPtr mParameterRCPtr;
        int32_t mPriority;
    };

    // `threadCount` from 0 to EventPool::kMaxEvents; `priority` is the dispatcher's.
    // Runtime Error when the system refuses one of the pool's threads or events.
    TThreadPool(int32_t threadCount, int32_t priority)
        : mThreadCount(threadCount),
          mEventPool(threadCount),
          mDispatcher(std::make_unique<Threader>(WString("LThreadPool::mQueueThreader"))),
          mDispatcherDoneRCPtr(new LEvent),
          mDispatcherPriority(priority)
    {
        for (int32_t i = 0; i < threadCount; ++i)
            mThreaders.push_back(std::make_unique<Threader>());
        // A pool whose threads cannot run would take jobs and never run them: refuse
        // it now, as the event pool refuses a dead event. Without threads the
        // dispatcher is never needed, as every job is dropped.
        bool canRun = threadCount == 0 || (mDispatcher->CanRun() && mDispatcherDoneRCPtr->GetHandle() != nullptr);
        for (const auto& threader : mThreaders)
            canRun = canRun && threader->CanRun();
        if (!canRun)
            QS_THROW(RuntimeError, "the system refused a thread or event of the pool");
        mDispatcherDoneRCPtr->Set();
    }

    ~TThreadPool() override
    {
        // Jobs still running may call QueueWorker: under the queue lock they find the
        // pool closed, with no threaders left to hand anything to.
        RCPtrArray<LWorkerParams, 16, 16> droppedJobs;
        std::unique_ptr<Threader> dispatcher;
        std::vector<std::unique_ptr<Threader>> threaders;
        {
            MutexGuard guard(mQueueLock);
            mThreadCount.store(0);
            droppedJobs.Assign(mQueue);
            mQueue.SetCount(0);
            dispatcher = std::move(mDispatcher);
            threaders.swap(mThreaders);
        }
        droppedJobs.SetCount(0);
        // Stopping a threader waits for its job; the dispatcher goes first so that it
        // hands nothing more out.
        dispatcher.reset();
        while (!threaders.empty())
            threaders.pop_back();
    }

    void SetName(const WString& name) { mName = name; }
    // The name, or "Unnamed ThreadPool".
    WString ToString() const override { return mName.IsEmpty() ? WString("Unnamed ThreadPool") : mName; }

    // Runs the job on an idle threader at once, or queues it by priority (a
    // Platform::kThreadPriority value; higher runs first).
    void QueueWorker(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                     int32_t priority)
    {
        if (StartOnIdleThreader(workerRCPtr, parameterRCPtr, priority) >= 0)
            return;
        if (mThreadCount.load() == 0)
            return;
        RCPtr<LWorkerParams> jobRCPtr(new LWorkerParams(workerRCPtr, parameterRCPtr, priority));
        MutexGuard guard(mQueueLock);
        // Closed by the destructor meanwhile.
        if (mThreadCount.load() == 0)
            return;
        uint32_t count = mQueue.GetCount();
        uint32_t at = 0;
        while (at < count && mQueue[at]->mPriority < priority)
            ++at;
        mQueue.InsertAt(at, jobRCPtr);
        if (count != 0)
            return; // the dispatcher is running and will come to it
        // The dispatcher's last run may still be ending: its done event says when.
        const bool dispatcherIdle = mDispatcherDoneRCPtr->Wait(kWaitForever) == kWaitSignalled;
        if (dispatcherIdle && mDispatcher->TriggerWithEvent(ThreadWorkerRCPtr(this), RefCountedObjectRCPtr(this),
                                                            mDispatcherDoneRCPtr, mDispatcherPriority) == QS_S_OK)
            return;
        // Nothing would ever hand the job out: it is the only one queued, so the queue
        // is empty again and the next job starts the dispatcher afresh.
        mQueue.SetCount(0);
        if (dispatcherIdle)
            mDispatcherDoneRCPtr->Set();
        const WString job = workerRCPtr ? workerRCPtr->ToString() : WString();
        Platform::WriteDebugOutput(std::string("QS::TThreadPool: ") + ToString().ToUtf8().GetString() +
                                   ": the dispatcher could not be started; the job \"" + job.ToUtf8().GetString() +
                                   "\" is dropped\n");
    }

    // The dispatcher: hands queued jobs to finishing threaders until the queue is empty.
    int32_t DoWork(RefCountedObjectRCPtr*) override
    {
        for (;;) {
            int32_t index = mEventPool.Wait(mRetryPending.load() ? kRetryDelayMs : kWaitForever);
            // Declared before the lock, so that a job whose threader has already let go
            // of it is released after the lock: its last release may run any
            // destructor, which may queue jobs or take locks of its own.
            RCPtr<LWorkerParams> jobRCPtr;
            MutexGuard guard(mQueueLock);
            uint32_t queued = mQueue.GetCount();
            if (queued == 0)
                return 0;
            // No threader finished within the retry delay: offer the job to any idle one.
            if (index < 0)
                index = FirstIdleThreader();
            if (index < 0 || static_cast<size_t>(index) >= mThreaders.size() ||
                mThreaders[static_cast<size_t>(index)]->IsBusy())
                continue;
            mQueue.RemoveLast(jobRCPtr);
            Threader& threader = *mThreaders[static_cast<size_t>(index)];
            threader.SetName(jobRCPtr->mWorkerRCPtr ? jobRCPtr->mWorkerRCPtr->ToString() : WString());
            if (threader.TriggerWithEvent(jobRCPtr->mWorkerRCPtr, jobRCPtr->mParameterRCPtr,
                                          mEventPool.GetEvent(index), jobRCPtr->mPriority) != QS_S_OK) {
                // A refused job stays first in line and is tried again shortly.
                mQueue.Add(jobRCPtr);
                mRetryPending.store(true);
                continue;
            }
            mRetryPending.store(false);
            if (queued == 1)
                return 0;
        }
    }

private:
    // How soon a job that a threader refused is offered again.
    static constexpr uint32_t kRetryDelayMs = 10;

    // The index of the threader that took the job, or -1.
    int32_t StartOnIdleThreader(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                                int32_t priority)
    {
        MutexGuard guard(mQueueLock);
        // A one-thread pool never lets a new job overtake queued ones.
        if (mQueue.GetCount() != 0 && mThreaders.size() == 1)
            return -1;
        for (size_t i = 0; i < mThreaders.size(); ++i) {
            Threader& threader = *mThreaders[i];
            if (threader.IsBusy())
                continue;
            threader.SetName(workerRCPtr ? workerRCPtr->ToString() : WString());
            if (threader.TriggerWithEvent(workerRCPtr, parameterRCPtr, mEventPool.GetEvent(static_cast<int32_t>(i)),
                                          priority) == QS_S_OK)
                return static_cast<int32_t>(i);
            // An idle threader refused: let the dispatcher try it again later.
            mRetryPending.store(true);
        }
        return -1;
    }

    // Caller holds the queue lock.
    int32_t FirstIdleThreader()
    {
        for (size_t i = 0; i < mThreaders.size(); ++i) {
            if (!mThreaders[i]->IsBusy())
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    std::atomic<int32_t> mThreadCount;
    std::vector<std::unique_ptr<Threader>> mThreaders;
    EventPool mEventPool;
    WString mName;
    std::unique_ptr<Threader> mDispatcher;
    RCPtr<LEvent> mDispatcherDoneRCPtr;
    // Sorted by ascending priority; among equal priorities the newest first.
    RCPtrArray<LWorkerParams, 16, 16> mQueue;
    Mutex mQueueLock;
    int32_t mDispatcherPriority;
    // A threader refused a job: the dispatcher must not wait for completions alone.
    std::atomic<bool> mRetryPending{false};
};

} // namespace QS
