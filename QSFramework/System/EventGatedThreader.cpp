#include "QSFramework/System/EventGatedThreader.h"

#include <atomic>

#include "Platform/Thread.h"

namespace QS {

struct LEventGatedThreader::State : public LRefCountedObject {
    State(const RCPtr<LEvent>& gate, const ThreadWorkerRCPtr& worker, const RefCountedObjectRCPtr& parameter)
        : gateRCPtr(gate), workerRCPtr(worker), parameterRCPtr(parameter)
    {
    }

    const RCPtr<LEvent> gateRCPtr;
    const ThreadWorkerRCPtr workerRCPtr;
    RefCountedObjectRCPtr parameterRCPtr;
    uint32_t waitTimeoutMs = kWaitForever;
    std::atomic<bool> stop{false};
    std::atomic<bool> working{false};
    std::atomic<uint32_t> lastWaitResult{0};
};

namespace {

// Checked before the thread exists: without a gate, or with one the system refused,
// every wait would return at once and the worker would run without end.
const RCPtr<LEvent>& RequireGate(const RCPtr<LEvent>& gateRCPtr)
{
    THROW_IF_NULL(gateRCPtr, "LEventGatedThreader needs a gate event");
    if (gateRCPtr->GetHandle() == nullptr)
        QS_THROW(RuntimeError, "the system refused the gate event of an LEventGatedThreader");
    return gateRCPtr;
}

} // namespace

LEventGatedThreader::LEventGatedThreader(const RCPtr<LEvent>& gateRCPtr, const ThreadWorkerRCPtr& workerRCPtr,
                                         const RefCountedObjectRCPtr& parameterRCPtr, int32_t priority,
                                         uint32_t gateTimeoutMs)
    : mState(new State(RequireGate(gateRCPtr), workerRCPtr, parameterRCPtr)),
      mThread(&ThreadProc, mState.Get(), mState)
{
    // Set before the thread starts, so the thread reads it without a lock.
    mState->waitTimeoutMs = gateTimeoutMs;
    // A threader without its thread would never run the worker its owner relies on.
    if (!mThread.IsValid())
        QS_THROW(RuntimeError, "the system refused the thread of an LEventGatedThreader");
    mThread.SetPriority(priority);
    mThread.SetPriorityBoost(false);
    mThread.Start();
}

LEventGatedThreader::~LEventGatedThreader()
{
    mState->stop.store(true);
    mState->gateRCPtr->Set();
    // The thread's destructor joins. Worker, parameter and gate go with the state,
    // after the thread has let go of it.
}

bool LEventGatedThreader::IsWorking() const
{
    return mState->working.load();
}

uint32_t LEventGatedThreader::GetLastWaitResult() const
{
    return mState->lastWaitResult.load();
}

uint32_t LEventGatedThreader::ThreadProc(void* parameter)
{
    State& state = *static_cast<State*>(parameter);
    LThreadWorker* worker = state.workerRCPtr.Get();
    if (worker != nullptr)
        worker->OnThreadStart();
    while (!state.stop.load()) {
        uint32_t result = state.gateRCPtr->Wait(state.waitTimeoutMs);
        state.lastWaitResult.store(result);
        if (state.stop.load())
            break;
        // Every return of the wait runs the worker: a signal, a time-out or a failed wait.
        if (worker != nullptr) {
            state.working.store(true);
            worker->DoWork(&state.parameterRCPtr);
            state.working.store(false);
        }
    }
    if (worker != nullptr)
        worker->OnThreadStop();
    return 0;
}

} // namespace QS
