#pragma once
// A waitable event and the waits on it. An auto-reset event lets exactly one wait
// through per signal and turns unsignalled as that wait returns; a manual-reset event
// lets every wait through until it is reset. WaitForAny waits on up to
// kMaxWaitObjects events in one call, which is what an event pool builds on.
//
//   Platform::Event ready(Platform::EventReset::Auto);
//   ready.Set();                                      // from any thread
//   if (ready.Wait(500) == Platform::kWaitSignalled) ...
//
// Threading: every operation may be called from any thread at any time while the
// object lives. An event whose creation failed answers kWaitFailed and false.
#include <atomic>
#include <cstdint>
#include <span>

namespace Platform {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Results of a wait. WaitForAny answers the index of the event instead of
// kWaitSignalled.
inline constexpr uint32_t kWaitSignalled = 0;
inline constexpr uint32_t kWaitTimedOut = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// The most events one WaitForAny accepts.
inline constexpr size_t kMaxWaitObjects = 64;

enum class EventReset { Auto, Manual };

class Event {
public:
    explicit Event(EventReset reset, bool signalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // False when the system refused to create the event.
    bool IsValid() const { return mHandle != kNoHandle; }
    bool IsAutoReset() const { return mReset == EventReset::Auto; }
    // The value by which a request to a driver names this event (DeviceIo.h passes
    // the event itself along); 0 for an event whose creation failed.
    uint32_t KernelHandle() const { return IsValid() ? static_cast<uint32_t>(mHandle) : 0; }

    bool Set();
    bool Reset();
    // kWaitSignalled, kWaitTimedOut or kWaitFailed; kWaitForever waits without limit.
    uint32_t Wait(uint32_t timeoutMs);

private:
    friend uint32_t WaitForAny(std::span<Event* const> events, uint32_t timeoutMs);

    static constexpr intptr_t kNoHandle = -1;
    // The system's handle as the backend keeps it.
    intptr_t mHandle = kNoHandle;
    EventReset mReset;
    // Bumped by every Set and read by the wait that sees it: the system call carries
    // no ordering that the language (or a race detector) knows of, so what the setter
    // wrote before Set is made visible to the waiter through this.
    std::atomic<uint32_t> mSetCount{0};
};

// Waits until one of `events` is signalled and answers its index; when several are,
// the lowest index. Only the event answered is consumed (when it is auto-reset).
// kWaitTimedOut after the time-out; kWaitFailed for no events, more than
// kMaxWaitObjects, or an event that is null or failed.
uint32_t WaitForAny(std::span<Event* const> events, uint32_t timeoutMs);

} // namespace Platform
