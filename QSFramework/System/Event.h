#pragma once
// Events for signalling between threads. An auto-reset event lets one waiter through
// per Set and turns unsignalled as that waiter leaves; a manual-reset event lets every
// waiter through until it is Reset. LEvent is the reference-counted auto-reset event
// that objects share (completion events, gates, the events of a pool); TrafficLight is
// a manual-reset event read as green (pass) or red (block).
//
//   QS::Event done(true);
//   ... on the worker: done.Set();
//   if (done.Wait(1000) == QS::kWaitTimedOut) ...
//
// Threading: every operation may be called from any thread while the object lives.
// A thread may still be inside Set when a waiter wakes, so an event that one thread
// sets and another may destroy is shared through a reference (LEvent, or the wrapped
// TrafficLight) rather than owned by the waiter alone. The waiter count is kept with
// atomic increments, so it may be read without a lock.
#include <atomic>
#include <cstdint>

#include "Platform/Event.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

// Wait time-out that never expires, and the raw results of a wait.
inline constexpr uint32_t kWaitForever = Platform::kWaitForever;
inline constexpr uint32_t kWaitSignalled = Platform::kWaitSignalled;
inline constexpr uint32_t kWaitTimedOut = Platform::kWaitTimedOut;
inline constexpr uint32_t kWaitFailed = Platform::kWaitFailed;

class Event {
public:
    // Unnamed and not signalled. When the system refuses the event there is no handle:
    // Set and Reset answer false, Wait kWaitFailed and IsSignalled false.
    explicit Event(bool autoReset);
    virtual ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool Set() { return mEvent.Set(); }
    bool Reset() { return mEvent.Reset(); }
    // kWaitSignalled, kWaitTimedOut or kWaitFailed.
    uint32_t Wait(uint32_t timeoutMs);
    // A wait of 0 ms: consumes the signal of an auto-reset event. Only a signal counts:
    // a failed wait says nothing happened, so a broken "finished" or "ready" event is
    // never read as done.
    bool IsSignalled() { return Wait(0) == kWaitSignalled; }

    // The platform event, for waits on several at once; null when creation failed.
    Platform::Event* GetHandle() { return mEvent.IsValid() ? &mEvent : nullptr; }
    int32_t GetWaiterCount() const { return mWaiterCount.load(); }
    bool HasWaiters() const { return GetWaiterCount() != 0; }

private:
    Platform::Event mEvent;
    std::atomic<int32_t> mWaiterCount{0};
};

// Always auto-reset and not signalled at creation; held through RCPtr.
class LEvent : public Event, public virtual LRefCountedObject {
public:
    LEvent() : Event(true) {}
};

// Manual-reset, red (not signalled) at creation. Green lets every waiter pass.
class TrafficLight : public Event {
public:
    TrafficLight() : Event(false) {}

    bool SetGreen() { return Set(); }
    bool SetRed() { return Reset(); }
};

} // namespace QS
