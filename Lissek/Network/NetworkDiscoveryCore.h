#pragma once
// The DNS service discovery engine of the client library, with the thread that runs
// its event loop: every browse and resolve answer arrives on that thread. The discovery
// client derives from it and makes its requests against the engine the core owns.
//
//   class LNetworkDiscoveryClient : public LNetworkDiscoveryCore { ... };
//   // construction starts the loop when the engine could be initialised; Exit (or the
//   // destructor) shuts it down once.
//
// One core exists at a time in a process: a second one, made while the first lives,
// gets no engine and counts as failed.
//
// Exit waits a bounded time for the worker. A worker held up longer inside the engine
// (a poll stuck in the system's library) is left to end on its own: the engine's final
// exit lets no answer reach anyone from then on, and the worker keeps the engine, and
// the process's one core, until it returns.
//
// Threading: the loop runs on the core's worker; requests from other threads are made
// under the core lock (GetCoreLock).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Platform/DnsSd.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/Thread.h"

namespace QS {

class LNetworkDiscoveryCore : public virtual LRefCountedObject {
public:
    static constexpr uint32_t kMaxWaitMs = 2000;
    static constexpr uint32_t kGoodbyeChecks = 100;
    static constexpr uint32_t kGoodbyeCheckMs = 50;
    static constexpr uint32_t kWorkerStopTimeoutMs = 60000;
    // After a failed poll, before the interface list is read again.
    static constexpr uint32_t kFailedPollPauseMs = 3000;

    // Initialises `engine` (the system's when empty) with a record cache of
    // `cacheEntries`, reads the interface list and the DNS configuration whatever the
    // result, and starts the loop when the initialisation succeeded.
    LNetworkDiscoveryCore(uint32_t cacheEntries, bool waitForGoodbyes,
                          std::unique_ptr<Platform::DnsSdEngine> engine = nullptr);
    ~LNetworkDiscoveryCore() override;

    // The event loop; returns when the engine is exiting (0) or a poll failed (the
    // result of reading the interfaces again, here always 0).
    uint32_t Run();
    // Shuts the engine down once: the exit started and finished once each, the worker
    // stopped (waited for up to kWorkerStopTimeoutMs). No answer reaches the core's
    // callbacks once it has returned, whether the worker ended or not.
    void Exit();

    // The engine could not be initialised (or another core exists): no loop runs.
    bool HasFailed() const { return mInitFailed; }

    // One pass's wait for `ticksToNext` ticks until the next event: capped at
    // kMaxWaitMs; 1 ms, counting as busy, when the event is due or past.
    struct LoopWait {
        uint32_t milliseconds = 0;
        bool busy = false;
    };
    static LoopWait ComputeWait(int32_t ticksToNext, int32_t ticksPerSecond);

protected:
    Platform::DnsSdEngine* GetEngine() const { return mLoopRCPtr->engine.get(); }
    Mutex& GetCoreLock() { return mCoreLock; }

    // The pause after a failed poll and between two goodbye checks, and the wait for
    // the worker at exit, for every core of the process; tests shorten them so that
    // their paths take milliseconds.
    static void SetPauses(uint32_t failedPollPauseMs, uint32_t goodbyeCheckMs,
                          uint32_t workerStopTimeoutMs = kWorkerStopTimeoutMs);

private:
    // The process's one core: taken at construction, given back only after the engine
    // and the worker are gone, so that two engines never overlap.
    struct ProcessSlot {
        ProcessSlot();
        ~ProcessSlot();
        ProcessSlot(const ProcessSlot&) = delete;
        ProcessSlot& operator=(const ProcessSlot&) = delete;
        bool owned;
    };
    // What the loop runs on, held by the core and by its worker, so that a worker the
    // exit stopped waiting for never runs on an engine that is gone.
    struct Loop : public LRefCountedObject {
        explicit Loop(std::unique_ptr<Platform::DnsSdEngine> loopEngine) : engine(std::move(loopEngine)) {}
        // Given back last, once the engine is gone.
        ProcessSlot slot;
        std::unique_ptr<Platform::DnsSdEngine> engine;
        // Set before the worker starts; a thread object that was never started runs the
        // procedure when it is destroyed, and then the loop must not run.
        bool started = false;
    };

    static uint32_t ThreadProc(void* parameter);
    static uint32_t RunLoop(Platform::DnsSdEngine& engine);

    Mutex mCoreLock;
    RCPtr<Loop> mLoopRCPtr;
    bool mInitFailed = true;
    std::atomic<bool> mStopRequested{false};
    bool mWaitForGoodbyes;
    bool mFinalised = false; // guarded by mExitLock
    std::mutex mExitLock;
    Thread mWorker;
};

} // namespace QS
