#pragma once
// The driver's two timers. Both hold one acquisition of the owner's remove lock
// while armed, so device removal waits for them, and call back only while the
// owner is started.
//
// PeriodicTimer calls back at PASSIVE_LEVEL: each expiry queues a work item that
// runs the callback (the clock-status poll, the capture pins' processing poll).
// OneShotTimer calls back in its DPC at DISPATCH_LEVEL (MIDI output pacing).
//
// Start/Stop and Arm/Cancel are not synchronised with each other: their callers
// serialise them. Destroy either timer at PASSIVE_LEVEL; destruction waits for a
// DPC or work item of the timer that is still under way.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Event.h"
#include "Platform/Kernel/Status.h"
#include "Platform/Kernel/Timer.h"
#include "Streaming/Utilities/DeviceOwner.h"

namespace Streaming {

using TimerCallback = void (*)(void* context);

class PeriodicTimer {
public:
    PeriodicTimer(DeviceOwner* owner, uint32_t periodMs, TimerCallback callback, void* context);
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    void SetCallback(TimerCallback callback, void* context);
    // periodMs 0 keeps the stored period. Re-arms a running timer. Fails with
    // StatusDeletePending, without starting, while the device is being removed.
    Kernel::NtStatus Start(uint32_t periodMs);
    void Stop();
    bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }

private:
    static void OnDpc(Kernel::Dpc* dpc, void* context);
    static void OnWork(void* context);
    void WorkDone();

    DeviceOwner* mOwner;
    Kernel::Timer mTimer;
    Kernel::Dpc mDpc;
    std::atomic<bool> mRunning{false};
    uint32_t mPeriodMs;
    std::atomic<TimerCallback> mCallback;
    std::atomic<void*> mContext;
    // Work items queued and not yet finished; the destructor waits for them.
    std::atomic<int32_t> mPendingWork{0};
    Kernel::Event mWorkIdle{Kernel::EventType::Notification, true};
};

class OneShotTimer {
public:
    OneShotTimer(DeviceOwner* owner, TimerCallback callback, void* context);
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // interval in 100-ns units; relative, or an absolute system time. Returns false
    // when the first arming cannot take the remove lock; otherwise whether the timer
    // was already queued.
    bool Arm(int64_t interval, bool relative, bool periodic);
    // Returns whether the timer was queued.
    bool Cancel();
    bool IsArmed() const { return mArmed.load(std::memory_order_acquire); }
    uint64_t ArmTime() const { return mArmTime.load(std::memory_order_acquire); }
    static uint64_t Now();

private:
    static void OnDpc(Kernel::Dpc* dpc, void* context);

    DeviceOwner* mOwner;
    Kernel::Timer mTimer;
    Kernel::Dpc mDpc;
    std::atomic<bool> mArmed{false};
    std::atomic<uint64_t> mArmTime{0};
    uint64_t mInterval = 0;
    TimerCallback mCallback;
    void* mContext;
};

} // namespace Streaming
