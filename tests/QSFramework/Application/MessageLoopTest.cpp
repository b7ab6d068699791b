// The user-interface thread's loop: the idle rule (counts rise until the idle call says
// no or a message waits; every message but a paint request and a mouse move to the last
// move's place starts them again), the quit message and its code, thread messages,
// posting from other threads, and the answer every message's sender hears exactly once.
#include "Platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/Support/Deadlines.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace MessageLoopTests {

using Platform::WindowHandle;
using Platform::WindowMessage;

// Runs the real message loop against an in-memory window system and compares what happened,
// written as a line of short tokens, with the expected line. The wait hook drives most tests: it
// is called when the loop is about to sleep, and it posts the next messages, moves the clock or
// posts the quit. Messages for a window reach a LambdaHandler, those without a window reach the
// caller's function, and onHandled tells the sender the answer. RunBounded wraps the loop and ends
// a stuck one with the code below, which no test uses as its own quit code. The last tests cover
// the headless system and the arming rule by itself.
constexpr int32_t kLoopStuck = -999;

// Lets each test set its window's behaviour as a lambda. With no lambda set it answers 0, since
// calling an empty std::function would throw.
class LambdaHandler final : public Platform::IWindowMessageHandler {
public:
    std::function<int64_t(const WindowMessage&)> onMessage;
    int64_t OnWindowMessage(const WindowMessage& message) override { return onMessage ? onMessage(message) : 0; }
};

// Leaves onHandled unset; a test that wants to hear the answer adds it before posting.
WindowMessage Message(WindowHandle window, uint32_t number, uint64_t wParam = 0, int64_t lParam = 0)
{
    WindowMessage message;
    message.window = window;
    message.message = number;
    message.wParam = wParam;
    message.lParam = lParam;
    return message;
}

// Runs the loop with a watchdog that ends it with kLoopStuck when it does not end by
// itself: a broken loop fails the test instead of hanging it.
int32_t RunBounded(const std::function<bool(int32_t)>& onIdle,
                   const std::function<void(const WindowMessage&)>& onThreadMessage = {})
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate form returns false only when the deadline passes with done still false. It
        // also covers a loop that ended before this thread began to wait, as done is tested first.
        if (!ended.wait_for(guard, std::chrono::milliseconds(TestSupport::DeadlineMs(10000)), [&] { return done; }))
            Platform::GetWindowSystem().PostQuit(kLoopStuck);
    });
    // The loop runs on the calling thread, and only the watchdog has a thread of its own, so
    // handlers and callbacks can use the test's locals without locking.
    const int32_t code = Platform::RunMessageLoop(onIdle, onThreadMessage);
    {
        // done changes under the lock so that the watchdog can't test it, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_all();
    // The watchdog uses lock, ended and done by reference, so it must be finished before this
    // function returns and they go.
    watchdog.join();
    EXPECT_NE(code, kLoopStuck) << "the loop did not end";
    return code;
}

// Gives each test a fresh window system with one window whose messages are logged: P for paint, M
// for mouse move, K for key down and t for timer. Tests add their own tokens for idle calls, waits
// and thread messages.
class MessageLoop : public ::testing::Test {
protected:
    MessageLoop()
    {
        // Must come before a loop is run, because RunBounded's watchdog and the loop reach the
        // system through Platform and not through this object.
        Platform::InstallWindowSystem(&system);
        Platform::WindowCreation creation;
        creation.style = Platform::kStyleOverlappedWindow;
        creation.rect = {0, 0, 200, 100};
        window = system.CreateTopLevelWindow(creation, &handler);
        // Set after the window is made, so a message sent during creation is answered 0 and leaves
        // no token in the log.
        handler.onMessage = [this](const WindowMessage& message) -> int64_t {
            switch (message.message) {
            case Platform::kMessagePaint:
                Log("P");
                break;
            case Platform::kMessageMouseMove:
                Log("M");
                break;
            case Platform::kMessageKeyDown:
                Log("K");
                break;
            case Platform::kMessageTimer:
                Log("t");
                break;
            default:
                break;
            }
            return 0;
        };
    }

    void Log(const std::string& token)
    {
        if (!log.empty())
            log += ' ';
        log += token;
    }

    // Declared before system and so destroyed after it: the system was given a pointer to this
    // handler and must not outlive it.
    LambdaHandler handler;
    TestSupport::MemoryWindowSystem system;
    WindowHandle window = nullptr;
    std::string log;
};

// Each idle period ends when the idle call says no at `idleAnswersNoAt`; then the loop
// waits, and the next batch of messages arrives (the last wait brings the quit).
TEST_F(MessageLoop, IdleCountsRiseUntilNoAndOnlyArmingMessagesStartThemAgain)
{
    struct Case {
        const char* name;
        // The first count at which the idle call returns false. With 2, the calls are i0, i1 and
        // i2, and the third ends the period.
        int32_t idleAnswersNoAt;
        // One batch for each wait, posted together, so messages of one batch are all queued before
        // the loop wakes.
        std::vector<std::vector<WindowMessage>> arrivals;
        const char* expected;
    };
    const auto move = [&](int32_t x, int32_t y) {
        return Message(window, Platform::kMessageMouseMove, 0, Platform::MakePointParam(x, y));
    };
    const WindowMessage paint = Message(window, Platform::kMessagePaint);
    const WindowMessage key = Message(window, Platform::kMessageKeyDown, 'A');
    const WindowMessage timer = Message(window, Platform::kMessageTimer, 1);
    const WindowMessage thread = Message(nullptr, 0x8001);
    // In the row with three moves, the first to (5,5) has no earlier place and starts idle again.
    // The second, to the same place, is still delivered (M) but goes straight back to waiting (w).
    // The third, to (6,5), starts idle once more.
    const std::vector<Case> cases = {
        {"idle runs until it says no", 2, {}, "i0 i1 i2 w"},
        {"an idle call that says no at once is the only one", 0, {}, "i0 w"},
        {"a thread message starts the counts at 0", 1, {{thread}}, "i0 i1 w T i0 i1 w"},
        {"a key starts them", 1, {{key}}, "i0 i1 w K i0 i1 w"},
        {"a timer message starts them", 1, {{timer}}, "i0 i1 w t i0 i1 w"},
        {"a paint request does not", 1, {{paint}}, "i0 i1 w P w"},
        {"a mouse move to the last move's place does not", 1, {{move(5, 5)}, {move(5, 5)}, {move(6, 5)}},
         "i0 i1 w M i0 i1 w M w M i0 i1 w"},
        {"the last move's place is kept across other messages", 1, {{move(5, 5)}, {key}, {move(5, 5)}},
         "i0 i1 w M i0 i1 w K i0 i1 w M w"},
        {"messages that wait together are handled before idle", 1, {{key, paint, key}}, "i0 i1 w K P K i0 i1 w"},
        {"a paint among arming messages does not stop the re-arming", 1, {{key, paint}}, "i0 i1 w K P i0 i1 w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        size_t next = 0;
        // Replaces the hook of the previous row, which refers to that row's own batches and
        // counter.
        system.SetWaitHook([&] {
            Log("w");
            // The first wait posts batch 0, the next one batch 1, and so on. When none is left the
            // quit goes out, so a row with n batches has n + 1 waits in its log.
            if (next < c.arrivals.size()) {
                for (const WindowMessage& message : c.arrivals[next])
                    system.PostWindowMessage(message);
                ++next;
            } else {
                system.PostQuit(0);
            }
        });
        const int32_t code = RunBounded(
            [&](int32_t count) {
                Log("i" + std::to_string(count));
                // True asks for another idle call with the next count; false lets the loop sleep.
                return count < c.idleAnswersNoAt;
            },
            [&](const WindowMessage&) { Log("T"); });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(log, c.expected);
    }
}

// The idle call keeps asking for more, so only a waiting message can end the period. At count 1
// the first two rounds post a key and the third posts the quit, which stops idle as well. The log
// has no wait in it, because something is queued each time idle stops.
TEST_F(MessageLoop, IdleStopsAsSoonAsAMessageWaits)
{
    int rounds = 0;
    RunBounded([&](int32_t count) {
        Log("i" + std::to_string(count));
        if (count == 1) {
            if (++rounds < 3)
                system.PostWindowMessage(Message(window, Platform::kMessageKeyDown, 'A'));
            else
                system.PostQuit(0);
        }
        return true; // it would go on for ever
    });
    EXPECT_EQ(log, "i0 i1 K i0 i1 K i0 i1");
}

// The main window's timer is what brings idle processing back while nothing else
// happens: each time the tick passes its period while the loop sleeps, one timer
// message wakes it and idle runs again from 0.
TEST_F(MessageLoop, AWindowTimerWakesTheSleepingLoopForAnotherIdlePeriod)
{
    ASSERT_TRUE(system.SetTimer(window, 1, 33));
    int waits = 0;
    // Time moves only inside this hook. The first sleep passes exactly one period of 33, and the
    // second passes 100, three periods, yet each leaves a single t. The third sleep quits.
    system.SetWaitHook([&] {
        Log("w");
        if (++waits == 3)
            system.PostQuit(0);
        else
            system.AdvanceTick(waits == 1 ? 33 : 100); // a long sleep still gives one message
    });
    RunBounded([&](int32_t count) {
        Log("i" + std::to_string(count));
        return count < 1;
    });
    EXPECT_EQ(log, "i0 i1 w t i0 i1 w t i0 i1 w");
}

TEST_F(MessageLoop, QuitEndsTheLoopWithItsCodeAfterThePostedMessages)
{
    // The code must come back unchanged whatever its sign or size. 0 is included because it must
    // end the loop like any other.
    for (const int32_t code : {0, 7, -1, INT32_MAX}) {
        SCOPED_TRACE(code);
        log.clear();
        system.PostWindowMessage(Message(window, Platform::kMessageKeyDown, 'A'));
        system.PostQuit(code);
        // The quit goes before paint requests and timers, as with the Windows system.
        system.InvalidateWindow(window);
        system.ShowWindow(window, Platform::kShowNormal);
        system.SetTimer(window, 1, 10);
        // Makes the timer due before the loop starts, so a paint and a timer message could both be
        // delivered if the quit did not go first.
        system.AdvanceTick(10);
        EXPECT_EQ(RunBounded([](int32_t) { return false; }), code);
        // Only the key posted ahead of the quit was handled; there is neither P nor t.
        EXPECT_EQ(log, "K");
        // Clears what this round left behind. The timer is stopped and the outstanding paint is
        // done now, so neither reaches the next round; a P logged here is wiped by the clear() at
        // its start.
        system.KillTimer(window, 1);
        system.UpdateWindow(window);
    }
}

// The caller's function returns nothing, so the sender's answer for a thread message is 0.
// Numbering the messages 1 to 3 in wParam shows that they also arrive in the order they were
// posted.
TEST_F(MessageLoop, ThreadMessagesGoToTheCallerAndAreAnsweredZero)
{
    std::vector<int64_t> answers;
    std::vector<uint64_t> seen;
    for (uint64_t i = 1; i <= 3; ++i) {
        WindowMessage message = Message(nullptr, 0x8001, i);
        message.onHandled = [&](int64_t answer) { answers.push_back(answer); };
        system.PostWindowMessage(std::move(message));
    }
    // The quit is posted at the first sleep, when the three messages have been taken. The hook
    // stays set and ends the second run below too.
    system.SetWaitHook([&] { system.PostQuit(0); });
    RunBounded([](int32_t) { return false; }, [&](const WindowMessage& message) { seen.push_back(message.wParam); });
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(answers, (std::vector<int64_t>{0, 0, 0}));

    // Nobody takes them: dropped, still answered.
    answers.clear();
    WindowMessage message = Message(nullptr, 0x8001);
    message.onHandled = [&](int64_t answer) { answers.push_back(answer); };
    system.PostWindowMessage(std::move(message));
    RunBounded([](int32_t) { return false; });
    EXPECT_EQ(answers, (std::vector<int64_t>{0}));
}

// Follows four messages to their answers: one delivered, one sent to a window already gone, one
// whose window goes while it waits, and one whose handler throws. Comparing the full list of
// answers catches a missing answer as well as a doubled one.
TEST_F(MessageLoop, EverySenderHearsOnceWhetherItsMessageWasHandledOrDropped)
{
    std::vector<std::pair<std::string, int64_t>> answers;
    const auto posted = [&](std::string name, WindowHandle target) {
        WindowMessage message = Message(target, Platform::kMessageCopyData, 1125);
        // The name is copied because the callback outlives this call; answers is taken by
        // reference and lives to the end of the test.
        message.onHandled = [&answers, name](int64_t answer) { answers.emplace_back(name, answer); };
        system.PostWindowMessage(std::move(message));
    };
    handler.onMessage = [](const WindowMessage& message) -> int64_t {
        return message.message == Platform::kMessageCopyData ? 42 : 0;
    };
    // This handler is destroyed before the fixture's system, so both windows that use it are
    // destroyed within the test.
    LambdaHandler otherHandler;
    Platform::WindowCreation creation;
    creation.rect = {0, 0, 50, 50};
    const WindowHandle other = system.CreateTopLevelWindow(creation, &otherHandler);
    const WindowHandle gone = system.CreateTopLevelWindow(creation, &otherHandler);
    system.DestroyTopLevelWindow(gone);

    posted("delivered", window);
    posted("to a window that was gone before", gone);
    posted("to a window destroyed while it waited", other);
    system.DestroyTopLevelWindow(other);
    // Destroying a window answers its waiting messages at once, before a loop runs. The message to
    // the window that was already gone has no answer yet; it gets its 0 when the loop takes it
    // from the queue.
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, int64_t>>{{"to a window destroyed while it waited", 0}}));
    answers.clear();
    system.SetWaitHook([&] { system.PostQuit(0); });
    RunBounded([](int32_t) { return false; });
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, int64_t>>{{"delivered", 42},
                                                                      {"to a window that was gone before", 0}}));

    // A handler that throws: the sender hears 0, the exception leaves the loop.
    answers.clear();
    handler.onMessage = [](const WindowMessage&) -> int64_t { throw std::runtime_error("handler failed"); };
    posted("thrown", window);
    // The loop is called directly here. An exception passing through RunBounded would skip the
    // join, and destroying a std::thread that is still joinable ends the program.
    EXPECT_THROW(Platform::RunMessageLoop([](int32_t) { return false; }), std::runtime_error);
    // The sender was answered before the exception left the loop, so a failing handler does not
    // leave a sender waiting.
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, int64_t>>{{"thrown", 0}}));
}

TEST(MessageLoopSystemGoing, WhatWaitsIsAnsweredZeroWhenTheSystemGoes)
{
    // Lives outside the inner block because the callbacks write to it while the system is being
    // destroyed at the block's end.
    std::vector<int64_t> answers;
    {
        TestSupport::MemoryWindowSystem system;
        Platform::InstallWindowSystem(&system);
        LambdaHandler handler;
        Platform::WindowCreation creation;
        creation.rect = {0, 0, 50, 50};
        const WindowHandle window = system.CreateTopLevelWindow(creation, &handler);
        // One message for a window and one for the thread, with no loop run in between, so both
        // are still queued when the system goes. The cast is needed because the elements of a
        // braced list in a range-for must have one type.
        for (WindowHandle target : {window, static_cast<WindowHandle>(nullptr)}) {
            WindowMessage message = Message(target, 0x8001);
            message.onHandled = [&](int64_t answer) { answers.push_back(answer); };
            system.PostWindowMessage(std::move(message));
        }
    }
    EXPECT_EQ(answers, (std::vector<int64_t>{0, 0}));
    // Uninstalled with it: back to headless.
    EXPECT_EQ(Platform::GetWindowSystem().CreateTopLevelWindow({}, nullptr), nullptr);
}

// Four threads post while the loop sleeps in its wait; each post must wake it.
TEST_F(MessageLoop, PostsFromOtherThreadsWakeTheWaitingLoop)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::atomic<int> answered{0};
    // A plain int is enough: both places that count run on the loop's thread. answered is atomic
    // because it is raised through callbacks that the posting threads created.
    int received = 0;
    std::vector<std::thread> posters;
    // The posters start once the loop sleeps, so that their messages must wake it.
    system.SetWaitHook([&] {
        // The hook runs before every sleep, so a filled vector marks that the threads were started
        // already.
        if (!posters.empty())
            return;
        for (int t = 0; t < kThreads; ++t) {
            // t is copied since the loop goes on changing it. The rest is used by reference and
            // stays alive until the joins below.
            posters.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    // Even threads post to the thread and odd ones to the window, 400 messages
                    // each way, so both paths are used at the same time.
                    WindowMessage message = Message(t % 2 == 0 ? nullptr : window, 0x8001, static_cast<uint64_t>(t));
                    message.onHandled = [&](int64_t) { answered.fetch_add(1); };
                    Platform::GetWindowSystem().PostWindowMessage(std::move(message));
                    // Ten short pauses for each thread give the loop a chance to empty the queue
                    // and fall asleep again, so that posts have to wake it more than once.
                    if (i % 20 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
    });
    handler.onMessage = [&](const WindowMessage& message) -> int64_t {
        // Both paths share one count, and whichever sees message number 4 * 200 = 800 posts the
        // quit.
        if (message.message == 0x8001 && ++received == kThreads * kEach)
            system.PostQuit(3);
        return 0;
    };
    const int32_t code = RunBounded([](int32_t) { return false; },
                                    [&](const WindowMessage&) {
                                        if (++received == kThreads * kEach)
                                            system.PostQuit(3);
                                    });
    // All posters must be finished before the counts are compared and before the locals they use
    // go out of scope.
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(received, kThreads * kEach);
    EXPECT_EQ(answered.load(), kThreads * kEach);
}

// Without an installed system the queue, quit, thread messages and thread timers work
// on the real clock; windows cannot be made.
TEST(HeadlessWindowSystem, RunsTheQueueAndThreadTimersButMakesNoWindows)
{
    // Passing null removes an installed system, so the calls below reach the headless one whatever
    // ran earlier.
    Platform::InstallWindowSystem(nullptr);
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    LambdaHandler handler;
    Platform::WindowCreation creation;
    creation.rect = {0, 0, 100, 100};
    EXPECT_EQ(system.CreateTopLevelWindow(creation, &handler), nullptr);
    // The handler's address serves just as a handle that is not null. A timer for such a window is
    // refused, while the one for the null window below is accepted.
    EXPECT_FALSE(system.SetTimer(reinterpret_cast<WindowHandle>(&handler), 1, 10));

    ASSERT_TRUE(system.SetTimer(nullptr, 9, 10));
    std::vector<uint32_t> seen;
    const int32_t code = RunBounded([](int32_t) { return false; },
                                    [&](const WindowMessage& message) {
                                        seen.push_back(message.message);
                                        // A thread timer arrives as a thread message with the
                                        // timer's id in wParam. It is stopped before the quit so
                                        // that it does not go on firing into later tests.
                                        if (message.message == Platform::kMessageTimer && message.wParam == 9) {
                                            Platform::GetWindowSystem().KillTimer(nullptr, 9);
                                            Platform::GetWindowSystem().PostQuit(5);
                                        }
                                    });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(seen, (std::vector<uint32_t>{Platform::kMessageTimer}));

    // The tick is the monotonic clock's, cut to 32 bits; it moves forward.
    const uint32_t before = system.TickMilliseconds();
    // Unsigned subtraction stays right if the tick wraps between the two calls: 5 - 0xFFFFFFFB is
    // 10 in 32 bits.
    EXPECT_LE(system.TickMilliseconds() - before, 1000u);
    const Platform::LocalTime now = system.GetLocalTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    // Months count from 1 and weekdays from 0.
    EXPECT_TRUE(now.dayOfWeek >= 0 && now.dayOfWeek <= 6);
}

TEST(HeadlessWindowSystem, MessageBoxesGoToTheRecorderAndAnswerOk)
{
    Platform::InstallWindowSystem(nullptr);
    std::vector<std::pair<std::u16string, std::u16string>> boxes;
    Platform::SetMessageBoxRecorder(
        [&](const std::u16string& caption, const std::u16string& text) { boxes.emplace_back(caption, text); });
    // The call takes the text first and the caption second, while the recorder receives the
    // caption first, hence the swapped order in the expected pair.
    EXPECT_EQ(Platform::GetWindowSystem().MessageBox(nullptr, u"Text", u"Caption", Platform::kBoxIconError),
              Platform::kBoxAnswerOk);
    // The recorder writes to the local boxes by reference, so it must be removed before this test
    // returns.
    Platform::SetMessageBoxRecorder({});
    EXPECT_EQ(boxes, (std::vector<std::pair<std::u16string, std::u16string>>{{u"Caption", u"Text"}}));
}

TEST(IdleArmingMessage, PaintAndARepeatedMoveDoNotArm)
{
    const auto w1 = reinterpret_cast<WindowHandle>(uintptr_t{0x1000});
    const auto w2 = reinterpret_cast<WindowHandle>(uintptr_t{0x2000});
    const WindowMessage last = Message(w1, Platform::kMessageMouseMove, 0, Platform::MakePointParam(3, 4));
    struct Case {
        const char* name;
        WindowMessage message;
        WindowMessage previous;
        bool arms;
    };
    // A move is judged by its window and place alone: the repeated one carries 1 in wParam where
    // the last had 0 and still does not arm. The first move arms even at (0,0), because an empty
    // previous message is not a move to that place. A button at the last move's place arms since
    // the exception covers only moves.
    const Case cases[] = {
        {"paint", Message(w1, Platform::kMessagePaint), last, false},
        {"move to the same place", Message(w1, Platform::kMessageMouseMove, 1, Platform::MakePointParam(3, 4)), last,
         false},
        {"move elsewhere", Message(w1, Platform::kMessageMouseMove, 0, Platform::MakePointParam(3, 5)), last, true},
        {"move in another window", Message(w2, Platform::kMessageMouseMove, 0, Platform::MakePointParam(3, 4)), last,
         true},
        {"first move", Message(w1, Platform::kMessageMouseMove, 0, Platform::MakePointParam(0, 0)), WindowMessage{},
         true},
        {"timer", Message(w1, Platform::kMessageTimer, 1), last, true},
        {"button", Message(w1, Platform::kMessageLeftButtonDown, 1, Platform::MakePointParam(3, 4)), last, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::IsIdleArmingMessage(c.message, c.previous), c.arms);
    }
}

} // namespace MessageLoopTests
