// Clock reads, delays, and the timer queue that runs DPCs on the timer thread.
#include "Platform/Kernel/Time.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Timer.h"

namespace Kernel {

namespace {
// 100-ns units between 1 January 1601 and 1 January 1970.
constexpr uint64_t kEpochDifference = 116'444'736'000'000'000ULL;

std::atomic<bool> gManual{false};
std::atomic<uint64_t> gManualTime{0};

// Counts from the monotonic clock's own origin (boot on Linux), as a kernel's interrupt
// time does, so no caller ever sees a time of 0 that it might take for "not set".
uint64_t RealInterruptTime()
{
    auto sinceOrigin = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceOrigin).count() / 100);
}

uint64_t RealSystemTime()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return kEpochDifference + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
}
} // namespace

uint64_t QueryInterruptTime()
{
    return gManual.load(std::memory_order_acquire) ? gManualTime.load(std::memory_order_acquire) : RealInterruptTime();
}

uint64_t QuerySystemTime()
{
    if (gManual.load(std::memory_order_acquire))
        return kEpochDifference + gManualTime.load(std::memory_order_acquire);
    return RealSystemTime();
}

int64_t QueryPerformanceCounter(int64_t* frequency)
{
    if (frequency != nullptr)
        *frequency = PerformanceFrequency;
    return static_cast<int64_t>(QueryInterruptTime()); // 100-ns units are 10 MHz ticks
}

uint64_t QueryTickCount() { return QueryInterruptTime() / TickIncrement; }

NtStatus DelayExecution(int64_t interval100ns)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    int64_t relative = interval100ns < 0 ? -interval100ns
                                         : std::max<int64_t>(0, interval100ns - static_cast<int64_t>(QuerySystemTime()));
    std::this_thread::sleep_for(std::chrono::nanoseconds(relative * 100));
    return StatusSuccess;
}

// The timer queue: one thread that waits for the earliest due timer and runs its DPC.
class TimerQueue {
public:
    static TimerQueue& Instance()
    {
        static TimerQueue queue;
        return queue;
    }

    bool Set(Timer& timer, int64_t dueTime, uint32_t periodMs, Dpc* dpc)
    {
        std::lock_guard guard(mLock);
        uint64_t now = QueryInterruptTime();
        uint64_t due;
        if (dueTime < 0) {
            due = now + static_cast<uint64_t>(-dueTime);
        } else {
            uint64_t system = QuerySystemTime();
            due = now + (static_cast<uint64_t>(dueTime) > system ? static_cast<uint64_t>(dueTime) - system : 0);
        }
        bool wasQueued = timer.mQueued;
        if (!wasQueued)
            mTimers.push_back(&timer);
        timer.mQueued = true;
        timer.mDue = due;
        timer.mPeriodMs = periodMs;
        timer.mDpc = dpc;
        mChanged.notify_all();
        return wasQueued;
    }

    bool Cancel(Timer& timer)
    {
        std::lock_guard guard(mLock);
        if (!timer.mQueued)
            return false;
        timer.mQueued = false;
        mTimers.erase(std::find(mTimers.begin(), mTimers.end(), &timer));
        // A clock advance may be waiting for this very timer to run.
        mChanged.notify_all();
        return true;
    }

    bool IsQueued(const Timer& timer)
    {
        std::lock_guard guard(mLock);
        return timer.mQueued;
    }

    void Flush()
    {
        KERNEL_ASSERT_IRQL_IS(PassiveLevel);
        std::unique_lock guard(mLock);
        uint64_t target = mDpcsStarted;
        uint64_t now = QueryInterruptTime();
        mChanged.wait(guard, [&] { return mDpcsFinished >= target && !HasDueTimer(now); });
    }

    // Waits until the thread has run every timer due at `now`.
    void WaitIdle(uint64_t now)
    {
        std::unique_lock guard(mLock);
        // On the manual clock the thread sleeps until told: with nothing due and no DPC
        // running it has nothing to do, and waking it would cost a thread switch for
        // every step of the clock.
        if (mDpcsFinished == mDpcsStarted && !HasDueTimer(now))
            return;
        mChanged.notify_all();
        mChanged.wait(guard, [&] { return mDpcsFinished == mDpcsStarted && !HasDueTimer(now); });
    }

    void Wake()
    {
        std::lock_guard guard(mLock);
        mChanged.notify_all();
    }

private:
    TimerQueue() : mThread([this] { Run(); }) {}
    ~TimerQueue()
    {
        {
            std::lock_guard guard(mLock);
            mStop = true;
            mChanged.notify_all();
        }
        mThread.join();
    }

    bool HasDueTimer(uint64_t now) const
    {
        return std::any_of(mTimers.begin(), mTimers.end(), [now](const Timer* t) { return t->mDue <= now; });
    }

    void Run()
    {
        std::unique_lock guard(mLock);
        while (!mStop) {
            uint64_t now = QueryInterruptTime();
            auto earliest = std::min_element(mTimers.begin(), mTimers.end(),
                                             [](const Timer* a, const Timer* b) { return a->mDue < b->mDue; });
            if (earliest != mTimers.end() && (*earliest)->mDue <= now) {
                Timer* timer = *earliest;
                Dpc* dpc = timer->mDpc;
                if (timer->mPeriodMs != 0) {
                    timer->mDue += uint64_t(timer->mPeriodMs) * 10'000;
                } else {
                    timer->mQueued = false;
                    mTimers.erase(earliest);
                }
                ++mDpcsStarted;
                guard.unlock();
                Irql old = RaiseIrql(DispatchLevel);
                dpc->Run();
                LowerIrql(old);
                guard.lock();
                ++mDpcsFinished;
                mChanged.notify_all();
                continue;
            }
            if (gManual.load(std::memory_order_acquire) || earliest == mTimers.end()) {
                mChanged.wait(guard);
            } else {
                uint64_t wait = (*earliest)->mDue - now;
                mChanged.wait_for(guard, std::chrono::nanoseconds(wait * 100));
            }
        }
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Timer*> mTimers;
    uint64_t mDpcsStarted = 0;
    uint64_t mDpcsFinished = 0;
    bool mStop = false;
    std::thread mThread;
};

Timer::~Timer() { Cancel(); }

bool Timer::Set(int64_t dueTime, uint32_t periodMs, Dpc* dpc)
{
    return TimerQueue::Instance().Set(*this, dueTime, periodMs, dpc);
}

bool Timer::Cancel() { return TimerQueue::Instance().Cancel(*this); }

bool Timer::IsQueued() const { return TimerQueue::Instance().IsQueued(*this); }

void FlushQueuedDpcs() { TimerQueue::Instance().Flush(); }

void UseManualClock(bool manual)
{
    if (manual)
        gManualTime.store(RealInterruptTime(), std::memory_order_release);
    gManual.store(manual, std::memory_order_release);
    TimerQueue::Instance().Wake();
}

bool IsManualClock() { return gManual.load(std::memory_order_acquire); }

void AdvanceManualClock(uint64_t units100ns)
{
    assert(IsManualClock());
    // Step one millisecond at a time so that periodic timers fire at each of their
    // due times in order, as they would on a running clock.
    constexpr uint64_t kStep = 10'000;
    while (units100ns > 0) {
        uint64_t step = std::min(units100ns, kStep);
        uint64_t now = gManualTime.fetch_add(step, std::memory_order_acq_rel) + step;
        TimerQueue::Instance().WaitIdle(now);
        units100ns -= step;
    }
}

} // namespace Kernel
