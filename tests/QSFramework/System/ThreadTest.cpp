#include "QSFramework/System/Thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "Platform/Event.h"
#include "Platform/ResourceExhaustion.h"
#include "Platform/Thread.h"
#include "QSFramework/System/Event.h"
#include "tests/QSFramework/System/SystemTestSupport.h"

using QS::Testing::kBoundMs;
using QS::Testing::WaitUntil;

namespace ThreadTests {

// A procedure that says when it runs and returns only when the test lets it.
struct Job {
    static uint32_t Run(void* parameter)
    {
        auto* job = static_cast<Job*>(parameter);
        ++job->runs;
        job->entered.Set();
        job->release.Wait(kBoundMs);
        if (job->fail)
            throw std::runtime_error("job failed");
        return job->result;
    }

    std::atomic<int> runs{0};
    bool fail = false;
    uint32_t result = 42;
    QS::Event entered{false};
    QS::Event release{false};
};

// Sets `gone` when the last reference to it is dropped, possibly on another thread;
// the event is shared so that it outlives whichever side finishes last.
class LLifetimeProbe : public virtual QS::LRefCountedObject {
public:
    explicit LLifetimeProbe(QS::RCPtr<QS::LEvent> gone) : mGone(std::move(gone)) {}
    ~LLifetimeProbe() override { mGone->Set(); }

private:
    QS::RCPtr<QS::LEvent> mGone;
};

TEST(Thread, RunsOnlyOnceStarted)
{
    Job job;
    job.release.Set();
    QS::Thread thread(&Job::Run, &job);
    EXPECT_FALSE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), QS::Thread::kStillActive);
    EXPECT_EQ(job.entered.Wait(QS::Testing::kQuietMs), QS::kWaitTimedOut) << "created suspended";

    EXPECT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start()) << "a second Start does nothing";
    EXPECT_TRUE(thread.Wait(kBoundMs));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), 42u);
    EXPECT_EQ(job.runs, 1);
}

TEST(Thread, ReportsRunningUntilTheProcedureReturns)
{
    Job job;
    QS::Thread thread(&Job::Run, &job);
    thread.Start();
    ASSERT_EQ(job.entered.Wait(kBoundMs), QS::kWaitSignalled);

    EXPECT_FALSE(thread.Wait(0)) << "a 0 ms wait on a running thread answers at once";
    EXPECT_FALSE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), QS::Thread::kStillActive);

    job.release.Set();
    EXPECT_TRUE(thread.Wait(kBoundMs));
    EXPECT_TRUE(thread.Wait(0));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_EQ(thread.GetExitCode(), 42u);
}

TEST(Thread, WaitStartsAThreadNeverStarted)
{
    Job job;
    job.release.Set();
    QS::Thread thread(&Job::Run, &job);
    EXPECT_TRUE(thread.Wait(kBoundMs));
    EXPECT_EQ(job.runs, 1);
    EXPECT_FALSE(thread.Start()) << "the wait started it already";
}

TEST(Thread, DestroyingANeverStartedThreadRunsItsProcedure)
{
    Job job;
    job.release.Set();
    {
        QS::Thread thread(&Job::Run, &job);
    }
    EXPECT_EQ(job.runs, 1);
}

TEST(Thread, ProcedureExceptionEndsTheThreadWithAFailureCode)
{
    Job job;
    job.fail = true;
    job.release.Set();
    QS::Thread thread(&Job::Run, &job);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(thread.Wait(kBoundMs));
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thread.GetExitCode(), 0x80004005u);
    EXPECT_THAT(report, testing::HasSubstr("job failed"));
}

TEST(Thread, FailedCreationNeverBlocksAndNeverRuns)
{
    Job job;
    QS::RCPtr<QS::LEvent> ownerGone(new QS::LEvent);
    std::optional<QS::Thread> thread;
    {
        Platform::ScopedResourceExhaustion exhausted;
        thread.emplace(&Job::Run, &job, QS::RCPtr<LLifetimeProbe>(new LLifetimeProbe(ownerGone)));
    }
    EXPECT_TRUE(ownerGone->IsSignalled()) << "nothing will use the parameter";
    EXPECT_FALSE(thread->Start());
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_TRUE(thread->Wait(0));
    EXPECT_TRUE(thread->Wait(QS::kWaitForever));
    EXPECT_EQ(thread->GetExitCode(), 0u);
    EXPECT_FALSE(thread->SetPriority(Platform::kThreadPriorityNormal));
    EXPECT_FALSE(thread->SetPriorityBoost(false));
    thread.reset();
    EXPECT_EQ(job.runs, 0);
}

TEST(Thread, PriorityTakesOnlyKnownValues)
{
    Job job;
    job.release.Set();
    QS::Thread thread(&Job::Run, &job);
    // Lowering is allowed to everyone; raising may need privileges.
    EXPECT_TRUE(thread.SetPriority(Platform::kThreadPriorityIdle));
    EXPECT_FALSE(thread.SetPriority(7));
    EXPECT_TRUE(thread.SetPriorityBoost(false));
    EXPECT_TRUE(thread.SetPriorityBoost(true));
}

TEST(Thread, JoinThatTimesOutLeavesTheThreadAliveAndSaysSo)
{
    Job job;
    QS::RCPtr<QS::LEvent> ownerGone(new QS::LEvent);
    {
        QS::Thread thread(&Job::Run, &job, QS::RCPtr<LLifetimeProbe>(new LLifetimeProbe(ownerGone)));
        thread.SetJoinTimeout(20);
        thread.Start();
        ASSERT_EQ(job.entered.Wait(kBoundMs), QS::kWaitSignalled);
        testing::internal::CaptureStderr();
    }
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, testing::HasSubstr("did not end within 20 ms"));

    // Nothing was killed or freed under the running procedure: it finishes normally,
    // and only then is the parameter's owner let go.
    EXPECT_FALSE(ownerGone->IsSignalled());
    job.release.Set();
    EXPECT_EQ(ownerGone->Wait(kBoundMs), QS::kWaitSignalled);
    EXPECT_EQ(job.runs, 1);
}

TEST(Thread, ParameterOwnerIsHeldUntilTheThreadIsJoined)
{
    Job job;
    job.release.Set();
    QS::RCPtr<QS::LEvent> ownerGone(new QS::LEvent);
    {
        QS::Thread thread(&Job::Run, &job, QS::RCPtr<LLifetimeProbe>(new LLifetimeProbe(ownerGone)));
        EXPECT_TRUE(thread.Wait(kBoundMs));
        EXPECT_FALSE(ownerGone->IsSignalled());
    }
    EXPECT_TRUE(ownerGone->IsSignalled());
}

// A procedure that returns only when released. It waits on a plain condition variable,
// which needs no descriptor.
struct Gate {
    static uint32_t Run(void* parameter)
    {
        auto* gate = static_cast<Gate*>(parameter);
        std::unique_lock lock(gate->mLock);
        gate->mEntered = true;
        gate->mChanged.notify_all();
        gate->mChanged.wait(lock, [gate] { return gate->mReleased; });
        gate->mEnded = true;
        return 7;
    }
    bool WaitEntered()
    {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(kBoundMs), [this] { return mEntered; });
    }
    void Release()
    {
        std::lock_guard lock(mLock);
        mReleased = true;
        mChanged.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mReleased = false;
    std::atomic<bool> mEnded{false};
};

// A thread waited for while it runs and after it ended, and one joined while it runs:
// nullptr, or the fault.
const char* WaitsAndJoins()
{
    Gate waited;
    QS::Thread thread(&Gate::Run, &waited);
    if (!thread.Start() || !waited.WaitEntered())
        return "the thread did not start";
    if (thread.Wait(0) || thread.IsFinished() || thread.GetExitCode() != QS::Thread::kStillActive)
        return "a running thread was taken as ended";
    waited.Release();
    if (!thread.Wait(kBoundMs))
        return "the end of the thread was not seen";
    if (!thread.IsFinished() || thread.GetExitCode() != 7)
        return "the ended thread was not taken as ended";

    Gate joined;
    std::thread releaser;
    {
        QS::Thread running(&Gate::Run, &joined);
        running.Start();
        releaser = std::thread([&joined] {
            if (joined.WaitEntered())
                joined.Release();
        });
    }
    const bool endedBeforeTheJoinReturned = joined.mEnded.load();
    releaser.join();
    return endedBeforeTheJoinReturned ? nullptr : "the join let the thread run on";
}

// The child's side of the test below: 0, or 1 with the fault on standard error.
int JoinWithNoDescriptorsLeft()
{
    auto fault = [](const char* text) {
        std::fprintf(stderr, "%s\n", text);
        return 1;
    };
    // First with descriptors, which also lets the sanitizers' type checks (they need a
    // pipe of their own) see every type involved while they still can.
    if (const char* text = WaitsAndJoins())
        return fault(text);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return fault("no descriptor limit");
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 64);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return fault("the descriptor limit cannot be lowered");
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    if (errno != EMFILE || Platform::Event(Platform::EventReset::Auto).IsValid())
        return fault("descriptors are left");
    if (const char* text = WaitsAndJoins())
        return fault(text);
    return 0;
}

// Out of descriptors, a thread still runs and is joined: its end is awaited on the
// thread itself, never on a new event, so no wait fails and none is taken for a
// time-out. A child process can use up its descriptors without harming the test.
TEST(Thread, JoinsWithNoDescriptorsLeft)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int result = JoinWithNoDescriptorsLeft();
            std::fflush(stderr);
            ::_exit(result);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("did not end")));
}

TEST(PlatformThread, KnowsItsIdFromCreationAndRunsOnlyWhenResumed)
{
    std::atomic<uint32_t> idInside{0};
    std::atomic<bool> ran{false};
    {
        Platform::Thread never([&] { ran = true; });
        ASSERT_TRUE(never.IsValid());
    }
    EXPECT_FALSE(ran) << "a thread let go without Resume does not run its entry";

    Platform::Thread thread([&] { idInside = Platform::CurrentThreadId(); });
    const uint32_t id = thread.GetId();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, Platform::CurrentThreadId());
    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(thread.Resume());
    thread.Join();
    EXPECT_EQ(idInside, id);
}

} // namespace ThreadTests
