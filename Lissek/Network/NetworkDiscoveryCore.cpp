#include "Lissek/Network/NetworkDiscoveryCore.h"

#include <algorithm>

#include "Platform/DebugOutput.h"
#include "Platform/Time.h"

namespace QS {

namespace {

// Whether a core exists in the process: the engine keeps process-wide state, so a
// second one would run beside the first on the same state.
std::atomic<bool> gCoreExists{false};

// Consecutive loop passes that found work already due. Only the worker of the one core
// touches it; atomic because successive cores run it on different threads.
std::atomic<int32_t> gBusyPasses{0};

std::atomic<uint32_t> gFailedPollPauseMs{LNetworkDiscoveryCore::kFailedPollPauseMs};
std::atomic<uint32_t> gGoodbyeCheckMs{LNetworkDiscoveryCore::kGoodbyeCheckMs};
std::atomic<uint32_t> gWorkerStopTimeoutMs{LNetworkDiscoveryCore::kWorkerStopTimeoutMs};

// Beyond this many ticks, ticks x 1000 no longer fits 32 bits.
constexpr int32_t kLargestScaledTicks = 2147483;
constexpr int32_t kUnscaledMaximum = 0x7FFFFFFF;

} // namespace

LNetworkDiscoveryCore::ProcessSlot::ProcessSlot() : owned(!gCoreExists.exchange(true)) {}

LNetworkDiscoveryCore::ProcessSlot::~ProcessSlot()
{
    if (owned)
        gCoreExists.store(false);
}

void LNetworkDiscoveryCore::SetPauses(uint32_t failedPollPauseMs, uint32_t goodbyeCheckMs,
                                      uint32_t workerStopTimeoutMs)
{
    gFailedPollPauseMs.store(failedPollPauseMs);
    gGoodbyeCheckMs.store(goodbyeCheckMs);
    gWorkerStopTimeoutMs.store(workerStopTimeoutMs);
}

LNetworkDiscoveryCore::LNetworkDiscoveryCore(uint32_t cacheEntries, bool waitForGoodbyes,
                                             std::unique_ptr<Platform::DnsSdEngine> engine)
    : mLoopRCPtr(new Loop(engine ? std::move(engine) : Platform::CreateDnsSdEngine())),
      mWaitForGoodbyes(waitForGoodbyes),
      mWorker(&LNetworkDiscoveryCore::ThreadProc, mLoopRCPtr.Get(), mLoopRCPtr)
{
    // A refused core keeps its engine untouched: it stays failed and never loops.
    if (!mLoopRCPtr->slot.owned)
        return;
    Platform::DnsSdEngine& loopEngine = *mLoopRCPtr->engine;
    mInitFailed = loopEngine.Init(cacheEntries) != 0;
    // Also after a failed initialisation, as the engine expects its interfaces read once.
    loopEngine.SetupInterfaces();
    if (!mInitFailed && !mStopRequested.load()) {
        mLoopRCPtr->started = true;
        mWorker.Start();
    }
}

LNetworkDiscoveryCore::~LNetworkDiscoveryCore()
{
    Exit();
}

LNetworkDiscoveryCore::LoopWait LNetworkDiscoveryCore::ComputeWait(int32_t ticksToNext, int32_t ticksPerSecond)
{
    LoopWait wait;
    if (ticksToNext >= 0) {
        // An engine answering no tick rate would divide by zero; one tick a second is
        // the slowest clock that still waits.
        const int32_t rate = std::max(ticksPerSecond, 1);
        const int32_t milliseconds = (ticksToNext > kLargestScaledTicks ? kUnscaledMaximum : ticksToNext * 1000) / rate;
        if (milliseconds > 0) {
            wait.milliseconds = std::min(static_cast<uint32_t>(milliseconds), kMaxWaitMs);
            return wait;
        }
    }
    // Due now or past: poll briefly so that network events are still taken in.
    wait.milliseconds = 1;
    wait.busy = true;
    return wait;
}

uint32_t LNetworkDiscoveryCore::ThreadProc(void* parameter)
{
    // The loop, not the core: the core may be gone while a held-up worker finishes.
    auto* loop = static_cast<Loop*>(parameter);
    return loop->started ? RunLoop(*loop->engine) : 0;
}

uint32_t LNetworkDiscoveryCore::Run()
{
    return mInitFailed ? 0 : RunLoop(*mLoopRCPtr->engine);
}

uint32_t LNetworkDiscoveryCore::RunLoop(Platform::DnsSdEngine& engine)
{
    for (;;) {
        const int32_t next = engine.Execute();
        // Tick times wrap: the distance is their difference taken modulo 2^32.
        const int32_t ticksToNext =
            static_cast<int32_t>(static_cast<uint32_t>(next) - static_cast<uint32_t>(engine.TimeNow()));
        const int32_t ticksPerSecond = engine.TicksPerSecond();
        const LoopWait wait = ComputeWait(ticksToNext, ticksPerSecond);
        if (!wait.busy) {
            gBusyPasses.store(0);
        } else if (gBusyPasses.fetch_add(1) + 1 >= ticksPerSecond) {
            engine.ReportBusy();
            gBusyPasses.store(0);
        }
        if (engine.IsExiting())
            return 0;
        if (engine.Poll(wait.milliseconds) != 0) {
            // The interfaces may have changed under the poll; read them once more for
            // the requests already made, but loop no further.
            Platform::SleepMilliseconds(gFailedPollPauseMs.load());
            engine.SetupInterfaces();
            return 0;
        }
    }
}

void LNetworkDiscoveryCore::Exit()
{
    std::lock_guard<std::mutex> guard(mExitLock);
    if (mFinalised || !mLoopRCPtr->slot.owned)
        return;
    Platform::DnsSdEngine& engine = *mLoopRCPtr->engine;
    if (!mInitFailed) {
        engine.StartExit();
        if (mWaitForGoodbyes) {
            for (uint32_t check = 0; check < kGoodbyeChecks; ++check) {
                if (engine.MayExitNow())
                    break;
                Platform::SleepMilliseconds(gGoodbyeCheckMs.load());
            }
        }
        mStopRequested.store(true);
        if (mLoopRCPtr->started && !mWorker.Wait(gWorkerStopTimeoutMs.load())) {
            // Held up inside the engine. The final exit below keeps every answer from
            // the callbacks, whenever the worker comes back, and the worker keeps the
            // engine until then: the thread object need not wait for it again.
            Platform::WriteDebugOutput("Network discovery: the loop did not end in time; it ends on its own\n");
            mWorker.SetJoinTimeout(0);
        }
    }
    engine.FinalExit();
    mFinalised = true;
}

} // namespace QS
