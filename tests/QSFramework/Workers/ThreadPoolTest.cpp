#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Platform/ResourceExhaustion.h"
#include "Platform/Thread.h"
#include "QSFramework/System/EventPool.h"
#include "QSFramework/System/ThreadPool.h"
#include "tests/QSFramework/Workers/WorkerTestSupport.h"
#include "tests/Support/ProcessEntries.h"

namespace QS {
namespace ThreadPoolTests {

using Testing::Counter;
using Testing::Latch;
using Testing::LRecordingWorker;
using Testing::RecordingWorkerRCPtr;
using Testing::RunLog;

constexpr int32_t kNormal = Platform::kThreadPriorityNormal;
constexpr int32_t kHighest = Platform::kThreadPriorityHighest;

TEST(EventPool, AWaitAnswersTheLowestSignalledEventAndConsumesIt)
{
    struct Case {
        const char* name;
        std::initializer_list<int> set;
        std::initializer_list<int> answers;
    };
    const Case cases[] = {
        {"none", {}, {-1}},
        {"one", {2}, {2, -1}},
        {"several, lowest first", {3, 1}, {1, 3, -1}},
        {"the last of 64", {63}, {63, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventPool pool(64);
        EXPECT_EQ(pool.GetCount(), 64);
        for (int index : c.set)
            pool.GetEvent(index)->Set();
        for (int answer : c.answers)
            EXPECT_EQ(pool.Wait(0), answer);
    }
}

TEST(EventPool, WaitsForAnEventSetOnAnotherThread)
{
    EventPool pool(3);
    std::thread setter([&pool] { pool.GetEvent(1)->Set(); });
    EXPECT_EQ(pool.Wait(Testing::kBoundMs), 1);
    setter.join();
}

TEST(EventPool, HoldsAtMostWhatOneWaitCanWatch)
{
    EXPECT_THROW(EventPool(65), std::invalid_argument);
    EXPECT_THROW(EventPool(-1), std::invalid_argument);
    EventPool empty(0);
    EXPECT_EQ(empty.Wait(0), -1);
}

using Pool = TThreadPool<RetriggerableThreader>;
using PoolRCPtr = RCPtr<Pool>;

// The dispatcher holds its pool while it hands out jobs. Waits until it has let go, so
// that letting go here ends the pool on this thread, its threads joined.
template <class P>
void ReleaseAfterDispatcher(RCPtr<P>& poolRCPtr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Testing::kBoundMs);
    while (poolRCPtr->GetRefCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(poolRCPtr->GetRefCount(), 1);
    poolRCPtr = nullptr;
}

// Logs its name and counts itself done.
class LCountingWorker : public LRecordingWorker {
public:
    LCountingWorker(const char* name, RunLog* log, Counter* done) : LRecordingWorker(name, log), mDone(done) {}
    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override
    {
        LRecordingWorker::DoWork(parameterRCPtr);
        mDone->Add();
        return 0;
    }

private:
    Counter* mDone;
};

TEST(ThreadPool, QueuedJobsRunByPriorityThenInQueueOrder)
{
    RunLog log;
    Counter done;
    Latch started;
    Latch release;
    // Declared last, so it is gone, its threads joined, before what they use.
    PoolRCPtr poolRCPtr(new Pool(1, kNormal));
    poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("blocker", &log, &started, &release)), nullptr,
                           kNormal);
    ASSERT_TRUE(started.Wait());
    struct Job {
        const char* name;
        int32_t priority;
    };
    for (const Job& job : {Job{"low 1", kNormal}, Job{"low 2", kNormal}, Job{"high", kHighest}, Job{"low 3", kNormal}})
        poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LCountingWorker(job.name, &log, &done)), nullptr, job.priority);
    release.Set();
    ASSERT_TRUE(done.WaitFor(4));
    ReleaseAfterDispatcher(poolRCPtr);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"blocker", "high", "low 1", "low 2", "low 3"}));
}

TEST(ThreadPool, AnIdleThreadTakesAJobAtOnce)
{
    RunLog log;
    Latch firstStarted;
    Latch secondStarted;
    Latch release;
    RefCountedObjectRCPtr parameterRCPtr(new LHolder<int>(2));
    RecordingWorkerRCPtr firstRCPtr(new LRecordingWorker("first", &log, &firstStarted, &release));
    PoolRCPtr poolRCPtr(new Pool(2, kNormal));
    poolRCPtr->QueueWorker(firstRCPtr, parameterRCPtr, kNormal);
    ASSERT_TRUE(firstStarted.Wait());
    // The second thread is idle: the job starts while the first still runs.
    poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("second", &log, &secondStarted)), nullptr, kNormal);
    EXPECT_TRUE(secondStarted.Wait());
    release.Set();
    poolRCPtr = nullptr; // waits for the running jobs
    EXPECT_EQ(firstRCPtr->mLastParameter, parameterRCPtr.Get());
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST(ThreadPool, APoolWithoutThreadsDropsEveryJob)
{
    PoolRCPtr poolRCPtr(new Pool(0, kNormal));
    RecordingWorkerRCPtr workerRCPtr(new LRecordingWorker("dropped", nullptr));
    poolRCPtr->QueueWorker(workerRCPtr, nullptr, kNormal);
    EXPECT_EQ(workerRCPtr->GetRefCount(), 1);
}

TEST(ThreadPool, TextIsItsNameOrUnnamed)
{
    PoolRCPtr poolRCPtr(new Pool(1, kNormal));
    EXPECT_EQ(std::string(poolRCPtr->ToString().ToUtf8().GetString()), "Unnamed ThreadPool");
    poolRCPtr->SetName(WString("MidiCommBaseThreadPool"));
    EXPECT_EQ(std::string(poolRCPtr->ToString().ToUtf8().GetString()), "MidiCommBaseThreadPool");
}

// Letting go of a pool whose queue still holds jobs: the dispatcher keeps the pool
// until it has handed out the last one, and the pool then ends on the dispatcher's
// own thread.
TEST(ThreadPool, JobsQueuedWhenTheOwnerLetsGoStillRun)
{
    // The pool ends on another thread after the test has seen what it waits for, so
    // what that thread still touches is shared, not the test's own.
    struct Shared {
        Latch destroyed;
        Latch started;
        Latch release;
        Latch lastRan;
        RunLog log;
    };
    auto shared = std::make_shared<Shared>();
    struct LCountedPool : Pool {
        explicit LCountedPool(std::shared_ptr<Shared> shared) : Pool(1, kNormal), mShared(std::move(shared)) {}
        ~LCountedPool() override { mShared->destroyed.Set(); }
        std::shared_ptr<Shared> mShared;
    };
    struct LSharingWorker : LRecordingWorker {
        LSharingWorker(const char* name, const std::shared_ptr<Shared>& shared, Latch* started, Latch* release)
            : LRecordingWorker(name, &shared->log, started, release), mShared(shared)
        {
        }
        std::shared_ptr<Shared> mShared;
    };
    PoolRCPtr poolRCPtr(new LCountedPool(shared));
    poolRCPtr->QueueWorker(RCPtr<LSharingWorker>(new LSharingWorker("blocker", shared, &shared->started, &shared->release)),
                           nullptr, kNormal);
    ASSERT_TRUE(shared->started.Wait());
    poolRCPtr->QueueWorker(RCPtr<LSharingWorker>(new LSharingWorker("queued 1", shared, nullptr, nullptr)), nullptr, kNormal);
    poolRCPtr->QueueWorker(RCPtr<LSharingWorker>(new LSharingWorker("queued 2", shared, &shared->lastRan, nullptr)), nullptr,
                           kNormal);
    poolRCPtr = nullptr;
    shared->release.Set();
    ASSERT_TRUE(shared->lastRan.Wait());
    ASSERT_TRUE(shared->destroyed.Wait());
    EXPECT_EQ(shared->log.Entries(), (std::vector<std::string>{"blocker", "queued 1", "queued 2"}));
}

// A pool that ends on one of its own threads (the dispatcher, holding it for queued jobs
// after the owner let go; or a worker whose job held its last reference) cannot join
// that thread itself: it is joined all the same once it has ended, never let go.
TEST(ThreadPool, APoolEndedOnItsOwnThreadHasEveryThreadJoined)
{
    struct Shared {
        Latch started;
        Latch release;
        Counter destroyed;
    };
    struct LCountedPool : Pool {
        LCountedPool(int32_t threads, std::shared_ptr<Shared> shared) : Pool(threads, kNormal), mShared(std::move(shared)) {}
        ~LCountedPool() override { mShared->destroyed.Add(); }
        std::shared_ptr<Shared> mShared;
    };
    // Holds the pool until it has run: the last reference goes on the worker's thread.
    struct LHoldingWorker : LRecordingWorker {
        LHoldingWorker(const std::shared_ptr<Shared>& shared, const PoolRCPtr& poolRCPtr)
            : LRecordingWorker("holder", nullptr, &shared->started, &shared->release), mShared(shared),
              mPoolRCPtr(poolRCPtr)
        {
        }
        int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override
        {
            LRecordingWorker::DoWork(parameterRCPtr);
            mPoolRCPtr = nullptr;
            return 0;
        }
        std::shared_ptr<Shared> mShared;
        PoolRCPtr mPoolRCPtr;
    };
    const size_t threadsBefore = TestSupport::CountThreads();
    const uint32_t letGoBefore = Platform::CountThreadsLetGo();
    constexpr int kRounds = 10;
    auto shared = std::make_shared<Shared>();
    for (int round = 0; round < kRounds; ++round) {
        // On the dispatcher: a job waits in the queue when the owner lets go.
        {
            auto roundShared = std::make_shared<Shared>();
            PoolRCPtr poolRCPtr(new LCountedPool(1, shared));
            poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("blocker", nullptr, &roundShared->started,
                                                                             &roundShared->release)),
                                   nullptr, kNormal);
            ASSERT_TRUE(roundShared->started.Wait());
            poolRCPtr->QueueWorker(RCPtr<LHoldingWorker>(new LHoldingWorker(roundShared, nullptr)), nullptr, kNormal);
            poolRCPtr = nullptr;
            roundShared->release.Set();
        }
        // On a worker: the job holds the last reference.
        {
            auto roundShared = std::make_shared<Shared>();
            PoolRCPtr poolRCPtr(new LCountedPool(2, shared));
            poolRCPtr->QueueWorker(RCPtr<LHoldingWorker>(new LHoldingWorker(roundShared, poolRCPtr)), nullptr, kNormal);
            ASSERT_TRUE(roundShared->started.Wait());
            poolRCPtr = nullptr;
            roundShared->release.Set();
        }
    }
    ASSERT_TRUE(shared->destroyed.WaitFor(2 * kRounds));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Testing::kBoundMs);
    while (TestSupport::CountEntries("/proc/self/task") > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_LE(TestSupport::CountEntries("/proc/self/task"), threadsBefore);
    EXPECT_EQ(Platform::CountThreadsLetGo(), letGoBefore);
}

// Destroying a pool while its threads run jobs waits for them.
TEST(ThreadPool, DestructionWaitsForRunningJobs)
{
    RunLog log;
    Counter started;
    Latch release;
    struct LHeldWorker : LRecordingWorker {
        LHeldWorker(const char* name, RunLog* log, Counter* started, Latch* release)
            : LRecordingWorker(name, log, nullptr, release), mStarted(started)
        {
        }
        int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override
        {
            mStarted->Add();
            return LRecordingWorker::DoWork(parameterRCPtr);
        }
        Counter* mStarted;
    };
    PoolRCPtr poolRCPtr(new Pool(2, kNormal));
    poolRCPtr->QueueWorker(RCPtr<LHeldWorker>(new LHeldWorker("a", &log, &started, &release)), nullptr, kNormal);
    poolRCPtr->QueueWorker(RCPtr<LHeldWorker>(new LHeldWorker("b", &log, &started, &release)), nullptr, kNormal);
    ASSERT_TRUE(started.WaitFor(2));
    std::thread releaser([&] { release.Set(); });
    poolRCPtr = nullptr;
    releaser.join();
    EXPECT_EQ(log.Entries().size(), 2u);
}

// A threader that refuses a given number of the jobs it is handed, as one whose wake-up
// cannot be signalled would.
class RefusingThreader : public RetriggerableThreader {
public:
    using RetriggerableThreader::RetriggerableThreader;

    // Refusals left for the pool's threaders and for its dispatcher.
    static std::atomic<int> sRefusals;
    static std::atomic<int> sDispatcherRefusals;

    Result TriggerWithEvent(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                            const RCPtr<LEvent>& completionRCPtr, int32_t priority)
    {
        bool isDispatcher = std::string(ToString().ToUtf8().GetString()) == "LThreadPool::mQueueThreader";
        std::atomic<int>& refusals = isDispatcher ? sDispatcherRefusals : sRefusals;
        if (!IsBusy()) {
            int left = refusals.load();
            if (left > 0 && refusals.compare_exchange_strong(left, left - 1))
                return QS_E_FAIL;
        }
        return RetriggerableThreader::TriggerWithEvent(workerRCPtr, parameterRCPtr, completionRCPtr, priority);
    }
};
std::atomic<int> RefusingThreader::sRefusals{0};
std::atomic<int> RefusingThreader::sDispatcherRefusals{0};

TEST(ThreadPool, AJobAThreadRefusesIsOfferedAgain)
{
    using RefusingPool = TThreadPool<RefusingThreader>;
    struct Case {
        const char* name;
        // Whether a blocker runs first, so that the refused job is the dispatcher's.
        bool behindBlocker;
    };
    for (const Case& c : {Case{"refused when started at once", false}, Case{"refused when handed out", true}}) {
        SCOPED_TRACE(c.name);
        RunLog log;
        Latch started;
        Latch release;
        Latch ran;
        RCPtr<RefusingPool> poolRCPtr(new RefusingPool(1, kNormal));
        if (c.behindBlocker) {
            poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("blocker", &log, &started, &release)),
                                   nullptr, kNormal);
            ASSERT_TRUE(started.Wait());
        }
        RefusingThreader::sRefusals.store(1);
        poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("refused once", &log, &ran)), nullptr, kNormal);
        release.Set();
        EXPECT_TRUE(ran.Wait());
        EXPECT_EQ(RefusingThreader::sRefusals.load(), 0);
        ReleaseAfterDispatcher(poolRCPtr);
    }
}

// A job queued when the dispatcher cannot be started would have nothing to hand it out:
// it is dropped with a word on the debug output, and the next job starts the
// dispatcher afresh.
TEST(ThreadPool, AJobTheDispatcherCannotTakeIsDroppedNotStranded)
{
    using RefusingPool = TThreadPool<RefusingThreader>;
    RunLog log;
    Latch started;
    Latch release;
    Latch ran;
    RCPtr<RefusingPool> poolRCPtr(new RefusingPool(1, kNormal));
    poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("blocker", &log, &started, &release)), nullptr,
                           kNormal);
    ASSERT_TRUE(started.Wait());

    RefusingThreader::sDispatcherRefusals.store(1);
    RecordingWorkerRCPtr droppedRCPtr(new LRecordingWorker("dropped", &log));
    testing::internal::CaptureStderr();
    poolRCPtr->QueueWorker(droppedRCPtr, nullptr, kNormal);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("the job \"dropped\" is dropped"));
    EXPECT_EQ(RefusingThreader::sDispatcherRefusals.load(), 0);
    EXPECT_EQ(droppedRCPtr->GetRefCount(), 1) << "the pool keeps nothing of it";

    poolRCPtr->QueueWorker(RecordingWorkerRCPtr(new LRecordingWorker("next", &log, &ran)), nullptr, kNormal);
    release.Set();
    EXPECT_TRUE(ran.Wait());
    ReleaseAfterDispatcher(poolRCPtr);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"blocker", "next"}));
}

// A pool whose threads could never run would take jobs and never run them.
TEST(ThreadPool, APoolTheSystemWouldNotGiveThreadsIsRefused)
{
    for (auto what : {Platform::ExhaustedResource::Descriptors, Platform::ExhaustedResource::Threads}) {
        SCOPED_TRACE(what == Platform::ExhaustedResource::Threads ? "no thread" : "no descriptor for an event");
        Platform::ScopedResourceExhaustion exhausted(what);
        EXPECT_THROW(Pool(2, kNormal), std::runtime_error);
        // Without threads there is nothing to refuse: every job is dropped anyway.
        PoolRCPtr emptyRCPtr(new Pool(0, kNormal));
    }
}

} // namespace ThreadPoolTests
} // namespace QS
