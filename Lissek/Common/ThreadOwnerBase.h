#pragma once
// Base of an object that owns one worker thread: the thread runs OnThreadStart and
// then ThreadMain, and the owner stops it before it goes. A derived class wakes its
// thread in SignalStop and calls StopThread from its own destructor, while its part
// of the object still exists for the thread to use.
//
//   class LPoller : public QS::ThreadOwnerBase {
//       int32_t ThreadMain() override { while (!IsStopRequested()) Poll(); return 0; }
//       void SignalStop() override { mWake.Set(); }
//   public:
//       ~LPoller() override { StopThread(); }
//   };
//
// Threading: the state is one atomic, read by the thread and written by either side.
#include <atomic>
#include <cstdint>

#include "QSFramework/System/Thread.h"

namespace QS {

class ThreadOwnerBase {
public:
    static constexpr int32_t kNotStarted = -1;
    static constexpr int32_t kRunning = 0;
    static constexpr int32_t kStopRequested = 1;
    static constexpr int32_t kEnded = 2;

    ThreadOwnerBase();
    virtual ~ThreadOwnerBase();
    ThreadOwnerBase(const ThreadOwnerBase&) = delete;
    ThreadOwnerBase& operator=(const ThreadOwnerBase&) = delete;

    int32_t GetThreadState() const { return mThreadState.load(); }

protected:
    virtual void OnThreadStart() {}
    // The thread's body; its result is the thread's exit code.
    virtual int32_t ThreadMain() = 0;
    // Wakes the thread so that it sees the stop request.
    virtual void SignalStop() {}

    // Starts the thread at the given Platform priority.
    void StartThread(int32_t priority);
    bool IsStopRequested() const { return mThreadState.load() == kStopRequested; }
    // From the thread itself: ends its loop, as a stop request from outside would.
    void RequestStopFromThread();
    // Asks the thread to stop and waits for it (up to the thread join limit).
    void StopThread();
    // Whether the caller is the owned thread.
    bool IsOwnThread() const;

private:
    static uint32_t ThreadEntry(void* parameter);

    std::atomic<int32_t> mThreadState{kNotStarted};
    std::atomic<uint32_t> mThreadId{0};
    Thread mThread;
};

} // namespace QS
