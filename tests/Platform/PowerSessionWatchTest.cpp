// The power and session watch against a login manager the test drives, on a system bus
// of the test's own.
#include "Platform/PowerSessionEvents.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/ServiceHost.h"
#include "Platform/Time.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/LoginManagerStandIn.h"
#include "tests/Support/ProcessEntries.h"

namespace PowerSessionWatchTests {

using namespace Platform;
using TestSupport::kBusWaitMs;
using TestSupport::LoginManagerStandIn;

// Power events belong to no session, so the last field is 0, and the comparison by text expects
// exactly that from the watch.
constexpr PowerSessionEvent Power(uint32_t type) { return {ServiceControlCode::PowerEvent, type, 0}; }
constexpr PowerSessionEvent Session(uint32_t type, uint32_t id) { return {ServiceControlCode::SessionChange, type, id}; }

// Joins the three fields as numbers with slashes, so a failed comparison prints something readable
// instead of raw bytes. A logon of session 3, for instance, ends in "/3".
std::string Text(const PowerSessionEvent& e)
{
    return std::to_string(e.control) + "/" + std::to_string(e.eventType) + "/" + std::to_string(e.sessionId);
}

// Keeps order and length, so a missing, additional or swapped event makes the two lists differ.
std::vector<std::string> Texts(const std::vector<PowerSessionEvent>& events)
{
    std::vector<std::string> texts;
    for (const PowerSessionEvent& e : events)
        texts.push_back(Text(e));
    return texts;
}

using TestSupport::CountEntries;

// Collects what the watch reports through its two callbacks. The lists are shared between the
// callbacks and the test body, so both sides touch them only under mLock, and mChanged wakes a
// waiting test after each addition.
class PowerSessionWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // bus that is not there.
        ASSERT_TRUE(mBus.Running()) << "no dbus-daemon (tools/run setup installs it)";
        // A sanitizer's runtime starts a thread of its own with a process's first thread:
        // have it before any thread is counted.
        std::thread([] {}).join();
    }

    // Can be called again after mWatch.Stop(), as some tests do. The lists are not cleared here:
    // events and reasons of an earlier start stay, and a test that needs a fresh list has to empty
    // it itself.
    void StartWatch()
    {
        mWatch.Start(
            [this](const PowerSessionEvent& event) {
                std::lock_guard<std::mutex> guard(mLock);
                mEvents.push_back(event);
                mChanged.notify_all();
            },
            [this](const std::string& why) {
                std::lock_guard<std::mutex> guard(mLock);
                mReasons.push_back(why);
                mChanged.notify_all();
            });
    }

    // The events after the first `seen`, once there are `count` of them.
    std::vector<PowerSessionEvent> WaitForEvents(size_t seen, size_t count)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The condition compares the total, so events that arrived before the call count at once.
        // On a time-out the wait simply ends and the caller gets fewer events than it asked for,
        // which its comparison then shows.
        mChanged.wait_for(lock, std::chrono::milliseconds(kBusWaitMs), [&] { return mEvents.size() >= seen + count; });
        // Everything after `seen` is returned, also beyond `count`, so a surplus event that is
        // already there fails the comparison. The min keeps the start inside the list: with seen 3
        // and only 2 events the result is empty.
        return std::vector<PowerSessionEvent>(mEvents.begin() + static_cast<ptrdiff_t>(std::min(seen, mEvents.size())),
                                              mEvents.end());
    }
    // Taken before a signal is sent, this is the `seen` to hand to WaitForEvents.
    size_t EventCount()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents.size();
    }
    // Gives the oldest reason and leaves it in the list, so a second call answers at once with the
    // same text. Nothing comes back if none arrives in time.
    std::optional<std::string> WaitForReason()
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mChanged.wait_for(lock, std::chrono::milliseconds(kBusWaitMs), [&] { return !mReasons.empty(); }))
            return std::nullopt;
        return mReasons.front();
    }
    std::vector<std::string> Reasons()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mReasons;
    }

    TestSupport::TempRoots mRoots;
    // Needs the folder of mRoots, so it has to be declared after it: members are built in this
    // order and destroyed in reverse, and the bus is gone before its folder.
    TestSupport::PrivateSystemBus mBus{mRoots.Folder()};
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<PowerSessionEvent> mEvents;
    std::vector<std::string> mReasons;
    PowerSessionWatch mWatch; // last: stopped before what its callbacks use goes
};

TEST_F(PowerSessionWatchTest, EachLoginManagerSignalArrivesAsItsEvent)
{
    // Session 2 has the screen at the start, which is why the first change of hands below must
    // report a disconnect of 2.
    LoginManagerStandIn login(mBus.Address(), "2");
    ASSERT_TRUE(login.Ready());
    StartWatch();
    // Signals are sent only once the watch has shown up at the login manager. Without this wait
    // the first ones could go out before it listens.
    ASSERT_TRUE(login.WaitForReaders(1));

    struct Case {
        const char* name;
        // Gives whether the signal was sent. That is asserted below, so a failure to send is not
        // mistaken for an event the watch dropped.
        std::function<bool(LoginManagerStandIn&)> signal;
        // The screen goes from 2 to 3, to none and then to 4. The step from 2 to 3 gives two
        // events, leaving to none gives only the disconnect of 3, and taking it from none only the
        // connect of 4. Naming session 3 again must give nothing, so that case adds a suspend,
        // which has to be the next event to arrive. An id that is not a number, such as "c1", is
        // reported as kUnknownSession.
        std::vector<PowerSessionEvent> events;
    };
    // In order: the screen's session carries from one case to the next.
    const Case cases[] = {
        {"about to sleep", [](auto& l) { return l.PrepareForSleep(true); }, {Power(PowerEventType::Suspend)}},
        {"awake again", [](auto& l) { return l.PrepareForSleep(false); }, {Power(PowerEventType::ResumeSuspend)}},
        {"log on", [](auto& l) { return l.SessionNew("3"); }, {Session(SessionEventType::Logon, 3)}},
        {"greeter session", [](auto& l) { return l.SessionNew("c1"); }, {Session(SessionEventType::Logon, kUnknownSession)}},
        {"lock", [](auto& l) { return l.Lock("3"); }, {Session(SessionEventType::Lock, 3)}},
        {"unlock", [](auto& l) { return l.Unlock("3"); }, {Session(SessionEventType::Unlock, 3)}},
        {"screen changes hands", [](auto& l) { return l.ActiveSessionChanged("3", true); },
         {Session(SessionEventType::ConsoleDisconnect, 2), Session(SessionEventType::ConsoleConnect, 3)}},
        {"same session again", [](auto& l) { return l.ActiveSessionChanged("3", true) && l.PrepareForSleep(true); },
         {Power(PowerEventType::Suspend)}},
        {"screen left, to be read", [](auto& l) { return l.ActiveSessionChanged("", false); },
         {Session(SessionEventType::ConsoleDisconnect, 3)}},
        {"screen taken, to be read", [](auto& l) { return l.ActiveSessionChanged("4", false); },
         {Session(SessionEventType::ConsoleConnect, 4)}},
        {"log off", [](auto& l) { return l.SessionRemoved("3"); }, {Session(SessionEventType::Logoff, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the signal goes out. Read afterwards, it could already include the event the
        // case waits for.
        const size_t seen = EventCount();
        ASSERT_TRUE(c.signal(login));
        EXPECT_EQ(Texts(WaitForEvents(seen, c.events.size())), Texts(c.events));
    }
    EXPECT_TRUE(Reasons().empty());
}

TEST_F(PowerSessionWatchTest, OnlyWellFormedSignalsOfTheLoginManagerCount)
{
    LoginManagerStandIn login(mBus.Address(), "2");
    LoginManagerStandIn impostor(mBus.Address(), "", LoginManagerStandIn::Role::Impostor);
    ASSERT_TRUE(login.Ready() && impostor.Ready());
    StartWatch();
    ASSERT_TRUE(login.WaitForReaders(1));
    // The bus delivers a signal with a destination to that connection whether or not it subscribed
    // to it. Aimed at this name, a signal reaches the watch's own checks instead of being filtered
    // out by the bus.
    const std::string watcher = login.Readers().front();

    using L = LoginManagerStandIn;
    struct Case {
        const char* name;
        LoginManagerStandIn& from;
        std::string path;
        const char* interface;
        const char* member;
        // Appends the arguments to the message. A null one leaves the body empty, which is right
        // for Lock and wrong for PrepareForSleep.
        L::Filler fill;
        // The watch's own name where the signal is aimed at it, empty where it is not aimed at
        // anyone.
        std::string destination;
    };
    // A correct body, so the forged suspend differs from a real one in nothing but its sender.
    // sd-bus takes a "b" as an int.
    const L::Filler sleep = [](sd_bus_message* m) { return sd_bus_message_append(m, "b", 1); };
    const Case cases[] = {
        // Anyone may aim a signal at a peer; only the login manager's count.
        {"forged suspend", impostor, L::kManagerPath, L::kManagerInterface, "PrepareForSleep", sleep, watcher},
        {"forged log on", impostor, L::kManagerPath, L::kManagerInterface, "SessionNew",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "so", "7", "/org/freedesktop/login1/session/_37"); }, watcher},
        {"forged lock", impostor, L::SessionPath("2"), L::kSessionInterface, "Lock", nullptr, watcher},
        {"suspend with a text", login, L::kManagerPath, L::kManagerInterface, "PrepareForSleep",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "yes"); }, ""},
        {"suspend without a value", login, L::kManagerPath, L::kManagerInterface, "PrepareForSleep", nullptr, ""},
        {"log on without a path", login, L::kManagerPath, L::kManagerInterface, "SessionNew",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "7"); }, ""},
        {"lock of something not a session", login, "/org/freedesktop/login1/user/_30", L::kSessionInterface, "Lock",
         nullptr, watcher},
        {"active session as a text", login, L::kSeatPath, L::kPropertiesInterface, "PropertiesChanged",
         [](sd_bus_message* m) {
             // One changed property and, with the last 0, no invalidated ones. The outer layout is
             // correct and only the value is wrong: a plain string where the property holds a pair
             // of id and object path, "(so)".
             return sd_bus_message_append(m, "sa{sv}as", L::kSeatInterface, 1, "ActiveSession", "s", "5", 0);
         },
         ""},
        {"another seat interface", login, L::kSeatPath, L::kPropertiesInterface, "PropertiesChanged",
         [](sd_bus_message* m) {
             // Here the value has the right type, but it belongs to another interface, so session
             // 5 must not be taken for the one on the screen.
             return sd_bus_message_append(m, "sa{sv}as", "org.example.Other", 1, "ActiveSession", "(so)", "5", "/x", 0);
         },
         watcher},
    };
    // There is no wait after each signal, since none of them should produce anything to wait for.
    // The marker after the loop settles all cases together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.from.Emit(c.path, c.interface, c.member, c.fill, c.destination));
    }
    // The bus passed everything above on before this: it is the first event if none counted.
    ASSERT_TRUE(login.PrepareForSleep(false));
    // The marker is a resume while the forged sleep signals announce a suspend, so one that
    // slipped through cannot pass for it.
    EXPECT_EQ(Texts(WaitForEvents(0, 1)), Texts({Power(PowerEventType::ResumeSuspend)}));
}

TEST_F(PowerSessionWatchTest, WhatTheLoginManagerSaysBeforeItsFirstAnswerCounts)
{
    // Until it answers, the watch does not know the login manager's name to check a
    // signal's sender against; it keeps the signal until it does.
    LoginManagerStandIn login(mBus.Address(), "2");
    ASSERT_TRUE(login.Ready());
    // Has to be arranged before the watch starts, because the first answer is the one the watch
    // asks for on starting.
    login.SuspendBeforeNextAnswer();
    StartWatch();
    ASSERT_TRUE(login.WaitForReaders(1));
    ASSERT_TRUE(login.PrepareForSleep(false));
    // The order matters as much as the count: the signal that was kept has to come out ahead of
    // the one sent later.
    EXPECT_EQ(Texts(WaitForEvents(0, 2)), Texts({Power(PowerEventType::Suspend), Power(PowerEventType::ResumeSuspend)}));
}

TEST_F(PowerSessionWatchTest, ALoginManagerThatStartsAgainIsFollowedUnderItsNewName)
{
    // Held by pointer so that it can leave the bus in the middle of the test.
    auto first = std::make_unique<LoginManagerStandIn>(mBus.Address(), "2");
    ASSERT_TRUE(first->Ready());
    StartWatch();
    ASSERT_TRUE(first->WaitForReaders(1));
    ASSERT_TRUE(first->PrepareForSleep(true));
    // With this event in, exactly one has been seen, which is where the last wait of the test
    // starts counting.
    ASSERT_EQ(WaitForEvents(0, 1).size(), 1u);

    // The first leaves before the second arrives. The second is a new connection and so has a
    // different unique name; a watch still comparing senders with the old one would drop its
    // signals. The resume is sent as soon as the second is ready, without waiting for the watch to
    // notice it.
    first.reset();
    LoginManagerStandIn second(mBus.Address(), "2");
    ASSERT_TRUE(second.Ready());
    ASSERT_TRUE(second.PrepareForSleep(false));
    EXPECT_EQ(Texts(WaitForEvents(1, 1)), Texts({Power(PowerEventType::ResumeSuspend)}));
}

TEST_F(PowerSessionWatchTest, WithoutABusOrALoginManagerItSaysWhyOnceAndHoldsNothing)
{
    const std::string missing = "unix:path=" + (mRoots.Folder() / "no-bus").string();
    struct Case {
        const char* name;
        std::string address;
        // Only the start of the text. What follows the bracket is the detail of the error and is
        // not compared.
        std::string reason;
    };
    const Case cases[] = {
        {"no bus", missing, "no system bus at " + missing + " ("},
        {"no login manager", mBus.Address(), "no login manager on the system bus at " + mBus.Address() + " ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv(TestSupport::kSystemBusVariable, c.address.c_str(), 1);
        // Both counts are taken before the start, so any difference later on comes from the watch.
        const size_t descriptors = CountEntries("/proc/self/fd");
        const size_t threads = CountEntries("/proc/self/task");
        {
            // Without this the second case would find the reason of the first and not wait for its
            // own.
            std::lock_guard<std::mutex> guard(mLock);
            mReasons.clear();
        }
        StartWatch();
        const std::optional<std::string> reason = WaitForReason();
        ASSERT_TRUE(reason.has_value());
        // Searching backwards from position 0 can only match at the very start, so 0 means the
        // reason begins with the expected text.
        EXPECT_EQ(reason->rfind(c.reason, 0), 0u) << *reason;
        // Having said so, the watch holds no connection while the service runs on.
        const uint64_t deadline = MonotonicMilliseconds() + kBusWaitMs;
        // The reason is given while the watch's thread is still running, so the thread gets some
        // time to end before it is counted.
        while (CountEntries("/proc/self/task") > threads && MonotonicMilliseconds() < deadline)
            SleepMilliseconds(2);
        EXPECT_EQ(CountEntries("/proc/self/task"), threads);
        EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors + 1) << "only the watch's stop event";
        // Gives back the last descriptor and leaves the watch ready for the start of the next
        // case.
        mWatch.Stop();
        EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
        // Counted after the stop, so a second reason given while stopping would show as well.
        EXPECT_EQ(Reasons().size(), 1u);
    }
    EXPECT_EQ(EventCount(), 0u);
}

TEST_F(PowerSessionWatchTest, StoppingLeavesNothingAndABusThatGoesAwayIsSaidOnce)
{
    const size_t descriptors = CountEntries("/proc/self/fd");
    const size_t threads = CountEntries("/proc/self/task");
    {
        // Stopped at whatever stage of its start it has reached, a watch ends at once
        // and says nothing: a stop is no loss of the bus.
        LoginManagerStandIn busy(mBus.Address(), "2");
        ASSERT_TRUE(busy.Ready());
        // How far a start gets before the stop depends on scheduling, hence the many rounds.
        for (int round = 0; round < 20; ++round) {
            StartWatch();
            mWatch.Stop();
        }
    }
    EXPECT_TRUE(Reasons().empty());
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
    {
        LoginManagerStandIn login(mBus.Address(), "2");
        ASSERT_TRUE(login.Ready());
        StartWatch();
        ASSERT_TRUE(login.WaitForReaders(1));
        ASSERT_TRUE(login.PrepareForSleep(true));
        ASSERT_EQ(WaitForEvents(0, 1).size(), 1u);
        // The event before this proves the watch was connected and following signals. The loss is
        // thus that of a working connection, with a reason other than the two for a failed start.
        mBus.Kill();
        const std::optional<std::string> reason = WaitForReason();
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(reason->rfind("the system bus connection ended", 0), 0u) << *reason;
        mWatch.Stop();
    }
    // Still one after the stop: neither the stop nor the dead bus adds another reason.
    EXPECT_EQ(Reasons().size(), 1u);
    EXPECT_EQ(EventCount(), 1u);
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

} // namespace PowerSessionWatchTests
