/*
 * Checks the framework's events and the platform call that waits on several of them. The
 * single-event tests run one set of expectations over a table of event kinds, whose factories hide
 * the different ownership and whose flag tells whether a wait uses up the signal. Tests with
 * waiter threads poll the waiter count before they signal, so that a blocked wait is what gets
 * released. The multi-event tests share a fixture that owns the events and lends out their
 * handles.
 */
#include "QSFramework/System/Event.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/ResourceExhaustion.h"
#include "tests/QSFramework/System/SystemTestSupport.h"

using QS::Testing::kBoundMs;
using QS::Testing::WaitUntil;

namespace EventTests {

// Every event class, made fresh and held the way its users hold it.
struct EventKind {
    const char* name;
    // A factory, not a ready event, so that a test can choose when creation happens, for instance
    // while resources are exhausted.
    std::function<std::shared_ptr<QS::Event>()> make;
    // True when a successful wait takes the signal away; false when it stays until Reset.
    bool autoReset;
};

// LEvent keeps its own reference count, so the shared_ptr may not delete it and instead holds one
// counted reference inside its deleter.
std::shared_ptr<QS::Event> MakeLEvent()
{
    QS::RCPtr<QS::LEvent> event(new QS::LEvent);
    QS::Event* borrowed = event.Get();
    // The deleter does nothing; destroying it drops the counted reference it carries.
    return std::shared_ptr<QS::Event>(borrowed, [event](QS::Event*) {});
}

const EventKind kKinds[] = {
    {"auto-reset Event", [] { return std::make_shared<QS::Event>(true); }, true},
    {"manual-reset Event", [] { return std::make_shared<QS::Event>(false); }, false},
    {"LEvent", MakeLEvent, true},
    {"TrafficLight", [] { return std::make_shared<QS::TrafficLight>(); }, false},
};

TEST(Event, SignalStateThroughSetResetAndWaits)
{
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto event = kind.make();
        EXPECT_NE(event->GetHandle(), nullptr);
        EXPECT_FALSE(event->IsSignalled()) << "events start unsignalled";

        // Two Sets are one signal: an auto-reset event lets one wait through.
        EXPECT_TRUE(event->Set());
        EXPECT_TRUE(event->Set());
        EXPECT_EQ(event->Wait(0), QS::kWaitSignalled);
        // The wait above used up the auto-reset signal, so this one finds none; a manual-reset
        // event still answers.
        EXPECT_EQ(event->Wait(0), kind.autoReset ? QS::kWaitTimedOut : QS::kWaitSignalled);

        // IsSignalled is a wait too: it takes an auto-reset signal.
        EXPECT_TRUE(event->Reset());
        EXPECT_TRUE(event->Set());
        EXPECT_TRUE(event->IsSignalled());
        EXPECT_EQ(event->IsSignalled(), !kind.autoReset);

        EXPECT_TRUE(event->Set());
        EXPECT_TRUE(event->Reset());
        EXPECT_FALSE(event->IsSignalled());
        EXPECT_TRUE(event->Reset()) << "resetting an unsignalled event succeeds";
        EXPECT_FALSE(event->HasWaiters());
    }
}

TEST(Event, OneSetReleasesOneWaiterOrEvery)
{
    constexpr int kWaiters = 3;
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto event = kind.make();
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i)
            waiters.emplace_back([&] {
                // The wait is bounded, so a lost signal leaves the count short instead of blocking
                // the thread for good.
                if (event->Wait(kBoundMs) == QS::kWaitSignalled)
                    ++released;
            });
        ASSERT_TRUE(WaitUntil([&] { return event->GetWaiterCount() == kWaiters; }));
        EXPECT_TRUE(event->HasWaiters());

        event->Set();
        const int expected = kind.autoReset ? 1 : kWaiters;
        // After one Set, an auto-reset event has released 1 and still holds 2 waiters; a
        // manual-reset event has released 3 and holds none.
        EXPECT_TRUE(WaitUntil([&] { return released == expected && event->GetWaiterCount() == kWaiters - expected; }));
        EXPECT_EQ(event->IsSignalled(), !kind.autoReset) << "an auto-reset signal goes to its one waiter";

        // The rest of the auto-reset waiters, one Set each.
        for (int next = released + 1; next <= kWaiters; ++next) {
            // Each release is awaited before the next Set, since two Sets with no wait between
            // them count as one signal. Auto-reset kinds go through 2 and 3 here; manual-reset
            // kinds start at 4 and skip the loop.
            event->Set();
            EXPECT_TRUE(WaitUntil([&] { return released == next; }));
        }
        for (auto& waiter : waiters)
            waiter.join();
        EXPECT_EQ(released, kWaiters);
        EXPECT_EQ(event->GetWaiterCount(), 0);
    }
}

TEST(Event, WaitForEverEndsOnSet)
{
    QS::Event event(true);
    // Starts as a time-out so that the final check can pass only if the wait itself stored its
    // answer.
    std::atomic<uint32_t> result{QS::kWaitTimedOut};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        result = event.Wait(QS::kWaitForever);
        done = true;
    });
    // Set comes only once the thread is counted as waiting, so an endless wait in progress is what
    // it ends.
    ASSERT_TRUE(WaitUntil([&] { return event.HasWaiters(); }));
    event.Set();
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    waiter.join();
    EXPECT_EQ(result, QS::kWaitSignalled);
}

TEST(Event, TimedWaitWithoutSignalTimesOutAfterItsTime)
{
    QS::Event event(false);
    // Taken before the wait, so the difference covers it whole. Only the lower bound is checked,
    // because a busy machine may wake the thread late.
    const uint64_t start = Platform::MonotonicMilliseconds();
    EXPECT_EQ(event.Wait(30), QS::kWaitTimedOut);
    EXPECT_GE(Platform::MonotonicMilliseconds() - start, 30u) << "a time-out never ends the wait early";
}

TEST(Event, FailedCreationLeavesAnEventThatNeverBlocks)
{
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        std::shared_ptr<QS::Event> event;
        {
            // Exhaustion covers the creation alone. The checks run after it has ended, so they
            // show that a failed event stays failed when resources are back.
            Platform::ScopedResourceExhaustion exhausted;
            event = kind.make();
        }
        EXPECT_EQ(event->GetHandle(), nullptr);
        EXPECT_FALSE(event->Set());
        EXPECT_FALSE(event->Reset());
        EXPECT_EQ(event->Wait(0), QS::kWaitFailed);
        // Even an endless wait has to return at once here; otherwise the test would hang.
        EXPECT_EQ(event->Wait(QS::kWaitForever), QS::kWaitFailed);
        EXPECT_FALSE(event->IsSignalled()) << "a failed wait is not a signal";
        EXPECT_EQ(event->GetWaiterCount(), 0);
    }
}

TEST(TrafficLight, GreenPassesEveryWaitUntilRed)
{
    QS::TrafficLight light;
    EXPECT_FALSE(light.IsSignalled()) << "red at creation";
    EXPECT_TRUE(light.SetGreen());
    // Repeated waits must all pass, as none of them turns the light back to red.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(light.Wait(0), QS::kWaitSignalled);
    EXPECT_TRUE(light.SetRed());
    EXPECT_EQ(light.Wait(0), QS::kWaitTimedOut);
}

// Waits on several events at once, through the handles the framework's events give.
class WaitForAny : public ::testing::Test {
protected:
    WaitForAny()
    {
        for (auto& event : mEvents)
            event = new QS::LEvent;
    }

    // Indexes wrap around, so a count above the array size repeats events: one more than the most
    // ends with event 0 again. The pointers are borrowed from the fixture's events.
    std::vector<Platform::Event*> Handles(size_t count)
    {
        std::vector<Platform::Event*> handles;
        for (size_t i = 0; i < count; ++i)
            handles.push_back(mEvents[i % mEvents.size()]->GetHandle());
        return handles;
    }

    std::array<QS::RCPtr<QS::LEvent>, Platform::kMaxWaitObjects> mEvents;
};

TEST_F(WaitForAny, AnswersTheLowestSignalledAndConsumesOnlyThat)
{
    auto handles = Handles(4);
    // Set in the order 3, then 1, so that answering 1 first shows that position decides, not time.
    // The 3 that follows shows that the first call left the other signal alone, and the time-out
    // that both are used up.
    mEvents[3]->Set();
    mEvents[1]->Set();
    EXPECT_EQ(Platform::WaitForAny(handles, 0), 1u);
    EXPECT_EQ(Platform::WaitForAny(handles, 0), 3u);
    EXPECT_EQ(Platform::WaitForAny(handles, 0), Platform::kWaitTimedOut);
}

TEST_F(WaitForAny, LeavesAManualResetEventSignalled)
{
    QS::TrafficLight light;
    // The event at index 0 stays unsignalled, so the answer has to be the light's index, 1.
    std::vector<Platform::Event*> handles = {mEvents[0]->GetHandle(), light.GetHandle()};
    light.SetGreen();
    EXPECT_EQ(Platform::WaitForAny(handles, 0), 1u);
    EXPECT_EQ(Platform::WaitForAny(handles, 0), 1u);
    EXPECT_TRUE(light.IsSignalled());
}

TEST_F(WaitForAny, WakesWhenTheLastOfTheMostEventsIsSet)
{
    auto handles = Handles(Platform::kMaxWaitObjects);
    std::atomic<uint32_t> result{Platform::kWaitFailed};
    std::thread waiter([&] { result = Platform::WaitForAny(handles, kBoundMs); });
    // This may run before or after the thread begins to wait; the signal is kept until a wait
    // takes it, so either order gives the same result.
    mEvents[Platform::kMaxWaitObjects - 1]->Set();
    waiter.join();
    EXPECT_EQ(result, Platform::kMaxWaitObjects - 1);
    EXPECT_FALSE(mEvents[Platform::kMaxWaitObjects - 1]->IsSignalled());
}

TEST_F(WaitForAny, TimesOutWhenNothingIsSignalled)
{
    auto handles = Handles(2);
    EXPECT_EQ(Platform::WaitForAny(handles, 0), Platform::kWaitTimedOut);
    // A short real wait, besides the immediate answer that 0 asks for.
    EXPECT_EQ(Platform::WaitForAny(handles, 20), Platform::kWaitTimedOut);
}

TEST_F(WaitForAny, RefusesWhatItCannotWaitOn)
{
    std::unique_ptr<Platform::Event> failed;
    {
        Platform::ScopedResourceExhaustion exhausted;
        failed = std::make_unique<Platform::Event>(Platform::EventReset::Auto);
    }
    // Without a truly failed event the last case below would test nothing.
    ASSERT_FALSE(failed->IsValid());
    auto withNull = Handles(2);
    // Placed after two usable handles, so the whole list has to be checked and not just its start.
    withNull.push_back(nullptr);
    auto withFailed = Handles(2);
    withFailed.push_back(failed.get());

    struct Case {
        const char* name;
        std::vector<Platform::Event*> handles;
    };
    const Case cases[] = {
        {"no events", {}},
        {"more than the most", Handles(Platform::kMaxWaitObjects + 1)},
        {"a null event", withNull},
        {"a failed event", withFailed},
    };
    // A signalled event among them must not hide the refusal, nor lose its signal.
    mEvents[0]->Set();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Waiting for ever shows that a refusal comes at once and is not a time-out.
        EXPECT_EQ(Platform::WaitForAny(c.handles, QS::kWaitForever), Platform::kWaitFailed);
    }
    // This check takes the signal itself, so it passes only if none of the refused calls took it
    // before.
    EXPECT_TRUE(mEvents[0]->IsSignalled());
}

} // namespace EventTests
