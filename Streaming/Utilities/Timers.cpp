/*
 * Turns kernel timer expiries into callbacks that run only while the owning device is started. For
 * the periodic timer, an expiry passes from the DPC to a work item, which carries its own
 * remove-lock acquisition and a count in mPendingWork until it finishes; the one-shot timer calls
 * back straight from its DPC. The first arming takes a separate acquisition, which Stop or Cancel
 * gives back. mRunning and mArmed record that this acquisition is held, so re-arming takes no
 * second one.
 */
#include "Streaming/Utilities/Timers.h"

#include <new>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

namespace {
constexpr uint32_t kTimerWorkTag = Kernel::MakeTag('P', 'T', 'w', 'k');

struct TimerWork {
    Kernel::WorkItem* item;
    PeriodicTimer* timer;
};
} // namespace

PeriodicTimer::PeriodicTimer(DeviceOwner* owner, uint32_t periodMs, TimerCallback callback, void* context)
    : mOwner(owner), mDpc(&PeriodicTimer::OnDpc, this), mPeriodMs(periodMs), mCallback(callback), mContext(context)
{
}

PeriodicTimer::~PeriodicTimer()
{
    // Stopping first prevents further expiries; the flush then lets a DPC under way count its work
    // item before the wait looks at the idle event.
    Stop();
    // A DPC or a queued callback may still hold a pointer to this timer.
    Kernel::FlushQueuedDpcs();
    mWorkIdle.Wait();
}

void PeriodicTimer::SetCallback(TimerCallback callback, void* context)
{
    // Context goes first, and OnWork loads in the reverse order, so a work item that sees the new
    // callback also sees its context.
    mContext.store(context, std::memory_order_release);
    mCallback.store(callback, std::memory_order_release);
}

Kernel::NtStatus PeriodicTimer::Start(uint32_t periodMs)
{
    if (periodMs != 0)
        mPeriodMs = periodMs;
    if (!IsRunning()) {
        if (!mOwner->AcquireRemoveLock())
            return Kernel::StatusDeletePending;
        mRunning.store(true, std::memory_order_release);
    }
    // A negative due time is relative, in 100-ns units: 20 ms becomes -200'000, while the repeat
    // period stays in milliseconds.
    mTimer.Set(-int64_t(mPeriodMs) * 10'000, mPeriodMs, &mDpc);
    return Kernel::StatusSuccess;
}

void PeriodicTimer::Stop()
{
    // The exchange lets one caller through per start, so the remove lock is released once.
    if (!mRunning.exchange(false, std::memory_order_acq_rel))
        return;
    mTimer.Cancel();
    mOwner->ReleaseRemoveLock();
}

void PeriodicTimer::OnDpc(Kernel::Dpc*, void* context)
{
    auto* self = static_cast<PeriodicTimer*>(context);
    if (!self->mOwner->IsStarted() || !self->mOwner->AcquireRemoveLock())
        return;
    void* memory = Kernel::AllocatePool(Kernel::PoolType::NonPaged, sizeof(TimerWork), kTimerWorkTag);
    Kernel::WorkItem* item = memory != nullptr ? Kernel::AllocateWorkItem() : nullptr;
    if (item == nullptr) {
        Kernel::FreePool(memory, kTimerWorkTag);
        self->mOwner->ReleaseRemoveLock();
        return;
    }
    // Counted before queuing, since the work item may finish before QueueWorkItem returns.
    if (self->mPendingWork.fetch_add(1, std::memory_order_acq_rel) == 0)
        self->mWorkIdle.Clear();
    auto* work = new (memory) TimerWork{item, self};
    Kernel::QueueWorkItem(item, &PeriodicTimer::OnWork, work);
}

void PeriodicTimer::OnWork(void* context)
{
    auto* work = static_cast<TimerWork*>(context);
    PeriodicTimer* self = work->timer;
    // Stop may have run after the DPC queued this: the flag decides.
    if (self->IsRunning() && self->mOwner->IsStarted()) {
        TimerCallback callback = self->mCallback.load(std::memory_order_acquire);
        if (callback != nullptr)
            callback(self->mContext.load(std::memory_order_acquire));
    }
    self->mOwner->ReleaseRemoveLock();
    Kernel::FreeWorkItem(work->item);
    Kernel::FreePool(work, kTimerWorkTag);
    // Comes last because the destructor may be waiting for this count to reach zero.
    self->WorkDone();
}

void PeriodicTimer::WorkDone()
{
    if (mPendingWork.fetch_sub(1, std::memory_order_acq_rel) == 1)
        mWorkIdle.Set();
}

OneShotTimer::OneShotTimer(DeviceOwner* owner, TimerCallback callback, void* context)
    : mOwner(owner), mDpc(&OneShotTimer::OnDpc, this), mCallback(callback), mContext(context)
{
}

OneShotTimer::~OneShotTimer()
{
    Cancel();
    Kernel::FlushQueuedDpcs();
}

bool OneShotTimer::Arm(int64_t interval, bool relative, bool periodic)
{
    mArmTime.store(Now(), std::memory_order_release);
    mInterval = uint64_t(interval < 0 ? -interval : interval);
    // The sign of the interval is ignored; `relative` alone decides. A periodic 25'000 first
    // expires after 2.5 ms, then every 2 ms, as the division truncates.
    int64_t due = relative ? -int64_t(mInterval) : int64_t(mInterval);
    if (!IsArmed()) {
        if (!mOwner->AcquireRemoveLock())
            return false;
        mArmed.store(true, std::memory_order_release);
    }
    return mTimer.Set(due, periodic ? uint32_t(mInterval / 10'000) : 0, &mDpc);
}

bool OneShotTimer::Cancel()
{
    if (!mArmed.exchange(false, std::memory_order_acq_rel))
        return false;
    mArmTime.store(0, std::memory_order_release);
    bool wasQueued = mTimer.Cancel();
    mOwner->ReleaseRemoveLock();
    return wasQueued;
}

uint64_t OneShotTimer::Now() { return Now100ns(); }

void OneShotTimer::OnDpc(Kernel::Dpc*, void* context)
{
    auto* self = static_cast<OneShotTimer*>(context);
    // Cleared before the callback, so a callback that arms again keeps its new stamp. mArmed stays
    // set after expiry, and with it Arm's remove-lock acquisition, until Cancel.
    self->mArmTime.store(0, std::memory_order_release);
    if (!self->mOwner->IsStarted() || !self->mOwner->AcquireRemoveLock())
        return;
    self->mCallback(self->mContext);
    self->mOwner->ReleaseRemoveLock();
}

} // namespace Streaming
