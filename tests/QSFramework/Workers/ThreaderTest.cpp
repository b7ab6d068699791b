#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Platform/ResourceExhaustion.h"
#include "Platform/Thread.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/RetriggerableThreader.h"
#include "tests/QSFramework/Workers/WorkerTestSupport.h"

namespace QS {
namespace ThreaderTests {

using Testing::Counter;
using Testing::Latch;
using Testing::LRecordingWorker;
using Testing::RecordingWorkerRCPtr;
using Testing::RunLog;
using Testing::kBoundMs;

constexpr int32_t kNormal = Platform::kThreadPriorityNormal;

TEST(RetriggerableThreader, RunsOneJobPerTriggerAndSignalsItsEnd)
{
    RetriggerableThreader threader(WString("reader"));
    EXPECT_EQ(std::string(threader.ToString().ToUtf8().GetString()), "reader");
    RunLog log;
    RCPtr<LEvent> doneRCPtr(new LEvent);
    RefCountedObjectRCPtr parameterRCPtr(new LHolder<int>(4));
    RecordingWorkerRCPtr workerRCPtr(new LRecordingWorker("job", &log, nullptr, nullptr, 17));
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(threader.TriggerWithEvent(workerRCPtr, parameterRCPtr, doneRCPtr, kNormal), QS_S_OK);
        ASSERT_EQ(doneRCPtr->Wait(kBoundMs), kWaitSignalled);
        // The busy mark is gone before the completion event is set.
        EXPECT_FALSE(threader.IsBusy());
    }
    EXPECT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(workerRCPtr->mLastParameter, parameterRCPtr.Get());
    EXPECT_EQ(threader.GetLastResult(), 17);
    // The threader let go of the job's worker and parameter.
    EXPECT_EQ(workerRCPtr->GetRefCount(), 1);
    EXPECT_EQ(parameterRCPtr->GetRefCount(), 1);
}

TEST(RetriggerableThreader, ABusyThreaderRefusesAndKeepsItsJob)
{
    RetriggerableThreader threader;
    RunLog log;
    Latch started;
    Latch release;
    RCPtr<LEvent> doneRCPtr(new LEvent);
    RefCountedObjectRCPtr parameterRCPtr(new LHolder<int>(1));
    RecordingWorkerRCPtr firstRCPtr(new LRecordingWorker("first", &log, &started, &release));
    RecordingWorkerRCPtr secondRCPtr(new LRecordingWorker("second", &log));
    ASSERT_EQ(threader.TriggerWithEvent(firstRCPtr, parameterRCPtr, doneRCPtr, kNormal), QS_S_OK);
    ASSERT_TRUE(started.Wait());
    EXPECT_TRUE(threader.IsBusy());
    EXPECT_EQ(threader.Trigger(secondRCPtr, nullptr, kNormal), QS_E_FAIL);
    EXPECT_EQ(threader.TriggerWithEvent(secondRCPtr, nullptr, doneRCPtr, kNormal), QS_E_FAIL);
    release.Set();
    ASSERT_EQ(doneRCPtr->Wait(kBoundMs), kWaitSignalled);
    EXPECT_EQ(firstRCPtr->mLastParameter, parameterRCPtr.Get());
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first"}));
    ASSERT_EQ(threader.TriggerWithEvent(secondRCPtr, nullptr, doneRCPtr, kNormal), QS_S_OK);
    ASSERT_EQ(doneRCPtr->Wait(kBoundMs), kWaitSignalled);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first", "second"}));
}

// A trigger that was accepted is not lost when the threader is destroyed before its
// thread has woken up for it.
TEST(RetriggerableThreader, AJobHandedOverJustBeforeDestructionStillRuns)
{
    for (int round = 0; round < 50; ++round) {
        RunLog log;
        RCPtr<LEvent> doneRCPtr(new LEvent);
        {
            RetriggerableThreader threader;
            ASSERT_EQ(threader.TriggerWithEvent(RecordingWorkerRCPtr(new LRecordingWorker("job", &log)), nullptr,
                                                doneRCPtr, kNormal),
                      QS_S_OK);
        }
        EXPECT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(doneRCPtr->Wait(0), kWaitSignalled);
    }
}

// The same when the next job is handed over the moment the one before signals its
// end: the threader's thread may not yet have looked whether it is stopping, and it
// must run the job before it does. The window is a few instructions wide, so rounds.
TEST(RetriggerableThreader, AJobHandedOverOnTheLastOnesCompletionThenDestructionStillRuns)
{
    for (int round = 0; round < 200; ++round) {
        RunLog log;
        RCPtr<LEvent> doneRCPtr(new LEvent);
        {
            RetriggerableThreader threader;
            ASSERT_EQ(threader.TriggerWithEvent(RecordingWorkerRCPtr(new LRecordingWorker("first", &log)), nullptr,
                                                doneRCPtr, kNormal),
                      QS_S_OK);
            ASSERT_EQ(doneRCPtr->Wait(kBoundMs), kWaitSignalled);
            ASSERT_EQ(threader.TriggerWithEvent(RecordingWorkerRCPtr(new LRecordingWorker("second", &log)), nullptr,
                                                doneRCPtr, kNormal),
                      QS_S_OK);
        }
        ASSERT_EQ(log.Entries(), (std::vector<std::string>{"first", "second"})) << "round " << round;
    }
}

TEST(RetriggerableThreader, ANeverTriggeredThreaderEndsWithoutRunningAnything)
{
    RecordingWorkerRCPtr workerRCPtr(new LRecordingWorker("never", nullptr));
    {
        RetriggerableThreader threader;
    }
    EXPECT_EQ(workerRCPtr->GetRefCount(), 1);
}

// The job lets go of the last reference to the object that owns the threader: the
// threader is destroyed on its own thread, which must not wait for itself.
TEST(RetriggerableThreader, AThreaderDestroyedByItsOwnJob)
{
    struct LOwner : LThreadWorker {
        explicit LOwner(std::atomic<bool>* destroyed) : mDestroyed(destroyed) {}
        ~LOwner() override { mDestroyed->store(true); }
        int32_t DoWork(RefCountedObjectRCPtr*) override { return 0; }
        RetriggerableThreader mThreader;
        std::atomic<bool>* mDestroyed;
    };
    std::atomic<bool> destroyed{false};
    RCPtr<LEvent> doneRCPtr(new LEvent);
    RCPtr<LOwner> ownerRCPtr(new LOwner(&destroyed));
    ASSERT_EQ(ownerRCPtr->mThreader.TriggerWithEvent(ownerRCPtr, nullptr, doneRCPtr, kNormal), QS_S_OK);
    testing::internal::CaptureStderr();
    ownerRCPtr = nullptr;
    ASSERT_EQ(doneRCPtr->Wait(kBoundMs), kWaitSignalled);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(destroyed.load());
}

// What the system refused while a threader was made.
struct Refusal {
    const char* name;
    Platform::ExhaustedResource what;
};
const Refusal kRefusals[] = {
    {"no descriptor for an event", Platform::ExhaustedResource::Descriptors},
    {"no thread", Platform::ExhaustedResource::Threads},
};

// A refused job never runs and nothing of it is kept, so the caller may hand it
// elsewhere; an accepted one always runs.
TEST(RetriggerableThreader, AThreaderThatCannotRunRefusesEveryJob)
{
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        RunLog log;
        RecordingWorkerRCPtr workerRCPtr(new LRecordingWorker("refused", &log));
        RefCountedObjectRCPtr parameterRCPtr(new LHolder<int>(1));
        std::optional<RetriggerableThreader> threader;
        {
            Platform::ScopedResourceExhaustion exhausted(c.what);
            threader.emplace();
        }
        EXPECT_FALSE(threader->CanRun());
        EXPECT_EQ(threader->Trigger(workerRCPtr, parameterRCPtr, kNormal), QS_E_FAIL);
        EXPECT_EQ(workerRCPtr->GetRefCount(), 1);
        EXPECT_EQ(parameterRCPtr->GetRefCount(), 1);
        threader.reset();
        EXPECT_TRUE(log.Entries().empty());
    }
    RetriggerableThreader healthy;
    EXPECT_TRUE(healthy.CanRun());
}

// Counts how its thread runs: start hook, each run, stop hook.
class LGatedWorker : public LThreadWorker {
public:
    LGatedWorker(RunLog* log, Counter* runs, Latch* release) : mLog(log), mRuns(runs), mRelease(release) {}
    void OnThreadStart() override { mLog->Add("start"); }
    void OnThreadStop() override { mLog->Add("stop"); }
    int32_t DoWork(RefCountedObjectRCPtr*) override
    {
        mLog->Add("work");
        mRuns->Add();
        if (mRelease != nullptr) {
            EXPECT_TRUE(mRelease->Wait());
            mRelease = nullptr; // only the first run is held
        }
        return 0;
    }

private:
    RunLog* mLog;
    Counter* mRuns;
    Latch* mRelease;
};

TEST(EventGatedThreader, RunsAfterEachSignalBetweenItsHooks)
{
    RunLog log;
    Counter runs;
    RCPtr<LEvent> gateRCPtr(new LEvent);
    {
        EventGatedThreaderRCPtr threaderRCPtr(
            new LEventGatedThreader(gateRCPtr, ThreadWorkerRCPtr(new LGatedWorker(&log, &runs, nullptr)), nullptr, kNormal));
        gateRCPtr->Set();
        ASSERT_TRUE(runs.WaitFor(1));
        EXPECT_EQ(threaderRCPtr->GetLastWaitResult(), kWaitSignalled);
    }
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"start", "work", "stop"}));
}

// Signals that come while the worker runs fold into one further run.
TEST(EventGatedThreader, SignalsDuringARunFoldIntoOneMore)
{
    RunLog log;
    Counter runs;
    Latch release;
    RCPtr<LEvent> gateRCPtr(new LEvent);
    {
        EventGatedThreaderRCPtr threaderRCPtr(new LEventGatedThreader(
            gateRCPtr, ThreadWorkerRCPtr(new LGatedWorker(&log, &runs, &release)), nullptr, kNormal));
        gateRCPtr->Set();
        ASSERT_TRUE(runs.WaitFor(1));
        EXPECT_TRUE(threaderRCPtr->IsWorking());
        gateRCPtr->Set();
        gateRCPtr->Set();
        release.Set();
        // The second run has begun; stopping now ends the thread after it.
        ASSERT_TRUE(runs.WaitFor(2));
    }
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"start", "work", "work", "stop"}));
}

// With a gate time-out the worker runs without any signal, each time the wait passes.
TEST(EventGatedThreader, RunsWhenItsGateTimeOutPasses)
{
    RunLog log;
    Counter runs;
    RCPtr<LEvent> gateRCPtr(new LEvent);
    {
        EventGatedThreaderRCPtr threaderRCPtr(new LEventGatedThreader(
            gateRCPtr, ThreadWorkerRCPtr(new LGatedWorker(&log, &runs, nullptr)), nullptr, kNormal, 10));
        ASSERT_TRUE(runs.WaitFor(2));
        EXPECT_EQ(threaderRCPtr->GetLastWaitResult(), kWaitTimedOut);
    }
}

TEST(EventGatedThreader, NeedsAGate)
{
    EXPECT_THROW(LEventGatedThreader(nullptr, nullptr, nullptr, kNormal), std::runtime_error);
}

// A dead gate would let the worker run without end, a missing thread never: both are
// refused when the threader is made.
TEST(EventGatedThreader, RefusesAGateOrThreadTheSystemRefused)
{
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        RunLog log;
        Counter runs;
        ThreadWorkerRCPtr workerRCPtr(new LGatedWorker(&log, &runs, nullptr));
        Platform::ScopedResourceExhaustion exhausted(c.what);
        RCPtr<LEvent> gateRCPtr(new LEvent);
        EXPECT_THROW(LEventGatedThreader(gateRCPtr, workerRCPtr, nullptr, kNormal), std::runtime_error);
        EXPECT_EQ(workerRCPtr->GetRefCount(), 1);
        EXPECT_TRUE(log.Entries().empty());
    }
}

} // namespace ThreaderTests
} // namespace QS
