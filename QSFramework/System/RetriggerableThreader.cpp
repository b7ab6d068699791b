#include "QSFramework/System/RetriggerableThreader.h"

#include <atomic>

#include "Platform/Thread.h"
#include "Platform/Time.h"

namespace QS {

namespace {
// How soon a wake-up wait that failed is tried again.
constexpr uint32_t kFailedWaitRetryMs = 10;
} // namespace

struct RetriggerableThreader::State : public LRefCountedObject {
    Event wake{true};
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    std::atomic<int32_t> lastResult{0};
    // Written by the triggering thread while the loop is idle, read and dropped by the
    // loop after the wake; the wake and the busy mark order the two.
    ThreadWorkerRCPtr workerRCPtr;
    RefCountedObjectRCPtr parameterRCPtr;
    RCPtr<LEvent> completionRCPtr;
};

RetriggerableThreader::RetriggerableThreader(const WString& name)
    : mState(new State), mThread(&ThreadLoop, mState.Get(), mState), mName(name)
{
    mThread.SetPriorityBoost(false);
}

RetriggerableThreader::~RetriggerableThreader()
{
    mState->stopping.store(true);
    // Also for a thread never started: the join starts it, and it leaves at once.
    mState->wake.Set();
    // The thread's destructor joins.
}

WString RetriggerableThreader::ToString() const
{
    return mName;
}

Result RetriggerableThreader::TriggerWithEvent(const ThreadWorkerRCPtr& workerRCPtr,
                                               const RefCountedObjectRCPtr& parameterRCPtr,
                                               const RCPtr<LEvent>& completionRCPtr, int32_t priority)
{
    State& state = *mState;
    // A refused trigger never runs its job and an accepted one always does, so the
    // caller may hand a refused job elsewhere.
    if (state.stopping.load() || !CanRun())
        return QS_E_FAIL;
    if (IsBusy())
        return QS_E_FAIL;
    if (!mStarted) {
        mStarted = true;
        mThread.Start();
    }
    if (!mHasPriority || priority != mPriority) {
        mHasPriority = mThread.SetPriority(priority);
        mPriority = priority;
    }
    state.workerRCPtr = workerRCPtr;
    state.parameterRCPtr = parameterRCPtr;
    state.completionRCPtr = completionRCPtr;
    if (completionRCPtr)
        completionRCPtr->Reset();
    state.busy.store(true);
    if (state.wake.Set())
        return QS_S_OK;
    // Not woken, so the loop never sees the job: take it back.
    state.workerRCPtr = nullptr;
    state.parameterRCPtr = nullptr;
    state.completionRCPtr = nullptr;
    state.busy.store(false);
    return QS_E_FAIL;
}

Result RetriggerableThreader::Trigger(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                                      int32_t priority)
{
    return TriggerWithEvent(workerRCPtr, parameterRCPtr, nullptr, priority);
}

bool RetriggerableThreader::CanRun()
{
    return mThread.IsValid() && mState->wake.GetHandle() != nullptr;
}

bool RetriggerableThreader::IsBusy()
{
    State& state = *mState;
    if (state.busy.load() && mThread.IsFinished())
        state.busy.store(false);
    return state.busy.load();
}

int32_t RetriggerableThreader::GetLastResult() const
{
    return mState->lastResult.load();
}

uint32_t RetriggerableThreader::ThreadLoop(void* parameter)
{
    // Only the state is touched here: the threader itself may be gone once a job has
    // released its owner.
    State& state = *static_cast<State*>(parameter);
    for (;;) {
        if (state.wake.Wait(kWaitForever) != kWaitSignalled) {
            // A failed wait says nothing about a job, and one may be half handed over:
            // wait again, unless the threader is stopping with nothing handed over.
            if (state.stopping.load() && !state.busy.load())
                break;
            Platform::SleepMilliseconds(kFailedWaitRetryMs);
            continue;
        }
        // A job that was handed over runs even when stopping came meanwhile: its
        // trigger was accepted, and the destructor waits for it.
        if (state.workerRCPtr)
            state.lastResult.store(state.workerRCPtr->DoWork(&state.parameterRCPtr));
        state.parameterRCPtr = nullptr;
        state.workerRCPtr = nullptr;
        RCPtr<LEvent> completionRCPtr = std::move(state.completionRCPtr);
        state.busy.store(false);
        if (completionRCPtr)
            completionRCPtr->Set();
        // Whoever waits on the completion may hand over the next job and then stop the
        // threader before this check: that job was accepted, so it runs first (its
        // trigger marked busy before stopping was set, and its wake is still pending).
        if (state.stopping.load() && !state.busy.load())
            break;
    }
    return 0;
}

} // namespace QS
