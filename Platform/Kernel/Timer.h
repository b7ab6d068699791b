#pragma once
// Timers and deferred procedure calls. A timer queues its DPC when it falls due;
// DPCs run one at a time on the stand-in's timer thread at DISPATCH_LEVEL. A
// periodic timer re-arms itself before its DPC runs, so the DPC may cancel it.
#include <cstdint>

namespace Kernel {

class Dpc;
using DeferredRoutine = void (*)(Dpc* dpc, void* context);

class Dpc {
public:
    Dpc(DeferredRoutine routine, void* context) : mRoutine(routine), mContext(context) {}
    void Run() { mRoutine(this, mContext); }

private:
    DeferredRoutine mRoutine;
    void* mContext;
};

class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // dueTime: negative = relative, positive = absolute system time (100-ns units);
    // periodMs 0 fires once. Returns whether the timer was already queued.
    bool Set(int64_t dueTime, uint32_t periodMs, Dpc* dpc);
    // Returns whether the timer was queued. A DPC already running is not waited for.
    bool Cancel();
    bool IsQueued() const;

private:
    friend class TimerQueue;
    uint64_t mDue = 0; // interrupt time
    uint32_t mPeriodMs = 0;
    Dpc* mDpc = nullptr;
    bool mQueued = false;
};

// Returns when every DPC that was running or due at the time of the call has finished,
// so an object that a DPC touches may be freed afterwards. PASSIVE_LEVEL only.
void FlushQueuedDpcs();

} // namespace Kernel
