#pragma once
// An operating-system thread that is created suspended: its entry runs only after
// Resume, so the creator can finish setting it up (priority, bookkeeping) first.
// A thread is either joined or detached before its object goes; an object destroyed
// with a thread still attached joins it (one never resumed is let go without running
// its entry), or, destroyed from the thread's own entry, has the reaper join it.
//
//   Platform::Thread worker([&] { Work(); });
//   if (!worker.IsValid()) ...          // the system refused a thread
//   worker.SetPriority(Platform::kThreadPriorityHighest);
//   worker.Resume();
//   ...
//   worker.Join();
//
// Threading: the operations may be called from any thread; Join and Detach by one
// owner only.
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Event.h"

namespace Platform {

// Thread priorities on the framework's scale: the values callers store and pass on.
inline constexpr int32_t kThreadPriorityIdle = -15;
inline constexpr int32_t kThreadPriorityLowest = -2;
inline constexpr int32_t kThreadPriorityBelowNormal = -1;
inline constexpr int32_t kThreadPriorityNormal = 0;
inline constexpr int32_t kThreadPriorityAboveNormal = 1;
inline constexpr int32_t kThreadPriorityHighest = 2;
inline constexpr int32_t kThreadPriorityTimeCritical = 15;

class Thread {
public:
    explicit Thread(std::function<void()> entry);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the system refused the thread; every other operation then fails.
    bool IsValid() const { return mImpl != nullptr; }
    // The system's id of the thread, known from creation on; 0 when not valid.
    uint32_t GetId() const;

    // Lets the entry run; true only for the call that did so.
    bool Resume();
    // Blocks until the entry has returned. A thread never resumed is let go first.
    void Join();
    // Waits at most `timeoutMs` (kWaitForever: without limit) for the entry to return
    // and what it captured to be gone; true when it has, or when the thread was let go
    // or never made. Needs no descriptor, so it holds when the process has none left.
    // A thread cannot see its own end: from its own entry the answer is false at once.
    bool WaitForEnd(uint32_t timeoutMs);
    // Lets the thread run on without this object; nothing joins it any more.
    void Detach();
    // From the thread's own entry, which cannot join itself: the thread runs on without
    // this object, and the process's reaper joins it once its entry has returned. From
    // any other thread the same as Join.
    void JoinWhenEnded();

    // One of the kThreadPriority values; false for any other value, or when the
    // system refuses (raising a priority may need privileges).
    bool SetPriority(int32_t priority);
    // Whether the scheduler may raise the thread's priority for a while after a wait.
    bool SetPriorityBoost(bool enable);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// The system's id of the calling thread.
uint32_t CurrentThreadId();

// How many threads have been let go unjoined (Detach) since the process began, for
// tests that show a facility joins every thread it starts.
uint32_t CountThreadsLetGo();

} // namespace Platform
