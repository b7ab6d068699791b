// Timers on the manual clock: exact expiries, the started-state and remove-lock
// rules, and teardown while a callback is still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/Time.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Utilities/TimeUtilities.h"
#include "Streaming/Utilities/Timers.h"
#include "tests/Streaming/Utilities/TestDeviceOwner.h"

namespace Streaming {
namespace TimersTests {

// One millisecond is 10,000 steps of 100 ns, so 5 * kMs is 5 ms.
constexpr uint64_t kMs = 10'000; // 100-ns units

// Time stands still in these tests except where they move the clock, so an expiry can be checked
// to the millisecond without real waiting.
class ManualClock : public ::testing::Test {
protected:
    void SetUp() override { Kernel::UseManualClock(true); }
    void TearDown() override
    {
        // Runs what the timers left queued before the clock is switched back, so that no deferred
        // callback of this test reaches into the next one.
        Kernel::FlushWorkItems();
        Kernel::UseManualClock(false);
    }
    // Moves the clock and lets the work items the timers queued run.
    void Advance(uint64_t ms)
    {
        // Expiries happen during the first call and queue their work items; the flush then waits
        // for those, so a test can read its counters right after Advance returns.
        Kernel::AdvanceManualClock(ms * kMs);
        Kernel::FlushWorkItems();
    }
};

struct Counter {
    std::atomic<int> calls{0};
    // Starts at a value that no test expects, so a comparison with PassiveLevel cannot pass before
    // a callback has run.
    std::atomic<Kernel::Irql> irql{0xFF};
    static void Callback(void* context)
    {
        auto* self = static_cast<Counter*>(context);
        // Stored before the count goes up, so whoever sees the new count also sees the level that
        // belongs to it.
        self->irql = Kernel::CurrentIrql();
        ++self->calls;
    }
};

// Start(0) keeps the 750 ms given to the constructor: nothing at 749 ms, the first call at 750,
// and two more in the next 1500 ms make three.
TEST_F(ManualClock, PeriodicTimerStartedWithZeroKeepsItsPeriodAndCallsBackAtPassiveLevel)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    PeriodicTimer timer(&owner, 750, &Counter::Callback, &counter);
    ASSERT_EQ(timer.Start(0), Kernel::StatusSuccess);
    EXPECT_EQ(owner.Holders(), 1);
    Advance(749);
    EXPECT_EQ(counter.calls, 0);
    Advance(1);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.irql, Kernel::PassiveLevel);
    Advance(1500);
    EXPECT_EQ(counter.calls, 3);
    timer.Stop();
    EXPECT_EQ(owner.Holders(), 0);
    // Four more periods pass here, so a timer that survived Stop would raise the count to 7.
    Advance(3000);
    EXPECT_EQ(counter.calls, 3);
}

TEST_F(ManualClock, PeriodicTimerOfAStoppedDeviceSkipsCallbacksButHoldsItsLock)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    PeriodicTimer timer(&owner, 10, &Counter::Callback, &counter);
    timer.Start(0);
    Advance(10);
    EXPECT_EQ(counter.calls, 1);
    // Ten periods pass after this without a call. The timer itself still runs, which is why it
    // keeps its hold on the remove lock until Stop.
    owner.started = false;
    Advance(100);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(owner.Holders(), 1);
    timer.Stop();
    EXPECT_EQ(owner.Holders(), 0);
}

TEST_F(ManualClock, TimersDoNotStartOnceRemovalBegan)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    PeriodicTimer periodic(&owner, 10, &Counter::Callback, &counter);
    OneShotTimer oneShot(&owner, &Counter::Callback, &counter);
    // Nothing holds the lock yet, so Remove returns at once. With a running timer it would block
    // this thread, which is the one that has to stop that timer.
    owner.Remove();
    EXPECT_EQ(periodic.Start(0), Kernel::StatusDeletePending);
    EXPECT_FALSE(periodic.IsRunning());
    EXPECT_FALSE(oneShot.Arm(-int64_t(kMs), true, false));
    // Arm also returns false when it succeeds on an idle timer, so IsArmed is what shows the
    // refusal.
    EXPECT_FALSE(oneShot.IsArmed());
}

TEST_F(ManualClock, StartingARunningTimerRearmsItWithTheNewPeriod)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    PeriodicTimer timer(&owner, 100, &Counter::Callback, &counter);
    timer.Start(0);
    Advance(50);
    // Re-armed at 50 ms with a period of 20 ms, the timer expires at 70 ms; under the old period
    // nothing would come before 100 ms.
    timer.Start(20);
    EXPECT_EQ(owner.Holders(), 1) << "a re-arm takes no second acquisition";
    Advance(20);
    EXPECT_EQ(counter.calls, 1);
    timer.Stop();
}

TEST_F(ManualClock, DestroyingATimerWaitsForItsQueuedCallback)
{
    Fakes::TestDeviceOwner owner;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    struct Blocker {
        std::atomic<bool>* started;
        std::atomic<bool>* release;
        std::atomic<int>* calls;
        static void Callback(void* context)
        {
            auto* self = static_cast<Blocker*>(context);
            *self->started = true;
            // Holds the worker inside the callback until the test lets go; the count goes up
            // afterwards, so it also proves that the callback ran to its end.
            while (!self->release->load())
                std::this_thread::yield();
            ++*self->calls;
        }
    } blocker{&started, &release, &calls};
    std::atomic<bool> destroyed{false};
    auto timer = std::make_unique<PeriodicTimer>(&owner, 5, &Blocker::Callback, &blocker);
    timer->Start(0);
    // Advance would not do here: its flush would wait for a callback that is itself waiting for a
    // release set further down on this thread.
    Kernel::AdvanceManualClock(5 * kMs); // queues the callback, which blocks in the worker
    // Only a callback that has begun must be waited for: one still queued when the timer
    // stops is skipped.
    while (!started)
        std::this_thread::yield();
    // Destruction blocks until the callback returns, so it needs a thread of its own while this
    // one keeps the release.
    std::thread destroyer([&] {
        timer.reset();
        destroyed = true;
    });
    // Gives a destructor that does not wait 20 ms in which to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed) << "destruction must wait for the running callback";
    release = true;
    destroyer.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owner.Holders(), 0);
}

// The negative due time is relative: -2 * 10,000 units is 2 ms from now. The callback runs during
// the clock's advance at DispatchLevel, so no flush of work items is needed before the count is
// read.
TEST_F(ManualClock, OneShotTimerFiresOnceInItsDpcAndKeepsItsLockUntilCancelled)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    OneShotTimer timer(&owner, &Counter::Callback, &counter);
    EXPECT_FALSE(timer.Arm(-2 * int64_t(kMs), true, false));
    EXPECT_NE(timer.ArmTime(), 0u);
    Kernel::AdvanceManualClock(2 * kMs);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.irql, Kernel::DispatchLevel);
    EXPECT_EQ(timer.ArmTime(), 0u);
    // Expiry clears the arm time but not the armed state, which lasts as long as the lock is held
    // and ends with Cancel.
    EXPECT_TRUE(timer.IsArmed());
    EXPECT_EQ(owner.Holders(), 1);
    Kernel::AdvanceManualClock(10 * kMs);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_FALSE(timer.Cancel()) << "nothing was queued any more";
    EXPECT_EQ(owner.Holders(), 0);
}

// With the last argument true the timer repeats, here at 1, 2, 3, 4 and 5 ms.
TEST_F(ManualClock, PeriodicOneShotTimerRepeatsAndCancelReportsItWasQueued)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    OneShotTimer timer(&owner, &Counter::Callback, &counter);
    timer.Arm(-int64_t(kMs), true, true);
    EXPECT_TRUE(timer.Arm(-int64_t(kMs), true, true)) << "re-arming a queued timer";
    Kernel::AdvanceManualClock(5 * kMs);
    EXPECT_EQ(counter.calls, 5);
    EXPECT_TRUE(timer.Cancel());
    // Two calls of Arm and one Cancel leave no holder, so the second Arm took no further
    // acquisition.
    EXPECT_EQ(owner.Holders(), 0);
}

TEST_F(ManualClock, OneShotTimerAtAnAbsoluteTime)
{
    Fakes::TestDeviceOwner owner;
    Counter counter;
    OneShotTimer timer(&owner, &Counter::Callback, &counter);
    // A positive due time is a point on the system clock, here 3 ms ahead: 2 ms are too few and
    // one more reaches it.
    timer.Arm(int64_t(Kernel::QuerySystemTime() + 3 * kMs), false, false);
    Kernel::AdvanceManualClock(2 * kMs);
    EXPECT_EQ(counter.calls, 0);
    Kernel::AdvanceManualClock(kMs);
    EXPECT_EQ(counter.calls, 1);
    timer.Cancel();
}

// Results are cut off, not rounded: one tick at 3,579,545 Hz lasts 279.4 ns, which gives 279 ns
// and 2 units of 100 ns. A frequency of zero gives zero instead of a division by it.
TEST(TimeUtilities, PerformanceCounterConversionsAreExactAndDoNotOverflow)
{
    struct Case {
        int64_t frequency, count;
        uint64_t hundredNs, ns;
    };
    const Case cases[] = {
        {10'000'000, 12'345, 12'345, 1'234'500},
        {3'579'545, 3'579'545, 10'000'000, 1'000'000'000},
        {3'579'545, 1, 2, 279},
        // A counter a year in at 3.58 MHz: count x 10^9 would not fit in 64 bits.
        {3'579'545, 3'579'545LL * 31'536'000, 315'360'000'000'000ULL, 31'536'000'000'000'000ULL},
        {0, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(PerformanceCounterTo100ns(c.frequency, c.count), c.hundredNs);
        EXPECT_EQ(PerformanceCounterToNs(c.frequency, c.count), c.ns);
    }
}

TEST(TimeUtilities, DelayAboveThePassiveLevelReturnsAtOnce)
{
    Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
    auto start = std::chrono::steady_clock::now();
    DelayMs(1000);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The level is restored before the check, so the rest of the run goes on at the old level
    // whatever the outcome.
    Kernel::LowerIrql(old);
    EXPECT_LT(elapsed, std::chrono::milliseconds(100));
}

} // namespace TimersTests
} // namespace Streaming
