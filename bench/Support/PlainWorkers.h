#pragma once
// Worker threads written plainly, for baselines of work that the driver hands from the
// thread that moves the bus to its work items: a job queued under a mutex wakes one
// worker through a condition variable, and a wait until every job queued has run is
// woken by the worker that ends the last one. The same hand-off the kernel stand-in's
// pool makes, without its bookkeeping of levels, marks and start counts.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace BenchSupport {

class PlainWorkers {
public:
    using Job = void (*)(void* context);

    explicit PlainWorkers(int count)
    {
        for (int i = 0; i < count; ++i)
            mThreads.emplace_back([this] { Work(); });
    }
    ~PlainWorkers()
    {
        {
            std::lock_guard guard(mLock);
            mStop = true;
        }
        mWork.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }
    PlainWorkers(const PlainWorkers&) = delete;
    PlainWorkers& operator=(const PlainWorkers&) = delete;

    void Queue(Job job, void* context)
    {
        std::lock_guard guard(mLock);
        mJobs.push_back({job, context});
        mWork.notify_one();
    }

    // Returns when every job queued so far has run.
    void WaitIdle()
    {
        std::unique_lock guard(mLock);
        mIdle.wait(guard, [this] { return mJobs.empty() && mRunning == 0; });
    }

private:
    struct Queued {
        Job job;
        void* context;
    };

    void Work()
    {
        std::unique_lock guard(mLock);
        for (;;) {
            mWork.wait(guard, [this] { return mStop || !mJobs.empty(); });
            if (mJobs.empty())
                return;
            const Queued next = mJobs.front();
            mJobs.pop_front();
            ++mRunning;
            guard.unlock();
            next.job(next.context);
            guard.lock();
            if (--mRunning == 0 && mJobs.empty())
                mIdle.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mWork;
    std::condition_variable mIdle;
    std::deque<Queued> mJobs;
    size_t mRunning = 0;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};

} // namespace BenchSupport
