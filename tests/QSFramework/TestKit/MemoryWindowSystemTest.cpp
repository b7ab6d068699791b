// The in-memory window system the application tests stand on: timers that fall due by
// the test's tick and coalesce, window state that reads back what was set, the frame
// and client rectangles, activation as windows come and go, paint requests, message
// boxes, cursors, screens and injected input.
#include "tests/Support/MemoryWindowSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace MemoryWindowSystemTests {

using Platform::WindowHandle;
using Platform::WindowMessage;
using Platform::WindowRect;
using TestSupport::MemoryWindowSystem;

// Stands in for a window's own message handling. It stores the messages delivered straight to the
// handler, while those waiting in the queue are read with the fixture's Drain, so a test can tell
// the two routes apart.
class RecordingHandler final : public Platform::IWindowMessageHandler {
public:
    int64_t OnWindowMessage(const WindowMessage& message) override
    {
        // Stored before the callback runs, so a message the callback refuses is still on record.
        messages.push_back(message);
        return onMessage ? onMessage(message) : 0;
    }
    // Reduces the record to message numbers, so a test can compare a whole sequence at once and
    // catch extra messages as well as absent ones.
    std::vector<uint32_t> Numbers() const
    {
        std::vector<uint32_t> out;
        for (const WindowMessage& message : messages)
            out.push_back(message.message);
        return out;
    }

    std::vector<WindowMessage> messages;
    // Left empty, each message is answered with 0. A test sets it to give another answer, such as
    // -1 to refuse creation.
    std::function<int64_t(const WindowMessage&)> onMessage;
};

// Gives each test a fresh window system, so windows, timers, tick and key states do not carry over
// from one test to the next.
class MemoryWindows : public ::testing::Test {
protected:
    // The body runs once the members are built, so the address installed is that of a finished
    // object. Calls made through Platform, such as GetClientSize, then work on this test's
    // windows.
    MemoryWindows() { Platform::InstallWindowSystem(&system); }

    // The kind follows from the owner and not from the style: with an owner the window is a
    // Dialog, without one it is Main. The extended style is not set here, so a test that needs one
    // fills in its own WindowCreation. Without a handler of its own, the window reports to
    // handlerOfAll.
    WindowHandle Make(uint32_t style, WindowRect rect, WindowHandle owner = nullptr,
                      RecordingHandler* handler = nullptr)
    {
        Platform::WindowCreation creation;
        creation.kind = owner != nullptr ? Platform::WindowKind::Dialog : Platform::WindowKind::Main;
        creation.style = style;
        creation.rect = rect;
        creation.owner = owner;
        creation.title = u"Window";
        return system.CreateTopLevelWindow(creation, handler != nullptr ? handler : &handlerOfAll);
    }

    // Every message waiting now, taken in order.
    std::vector<WindowMessage> Drain()
    {
        std::vector<WindowMessage> out;
        WindowMessage message;
        // The true takes each message out of the queue, which lets the loop end. A message left in
        // place would be read again and again.
        while (system.PeekMessage(message, true))
            out.push_back(message);
        return out;
    }

    // Empties the whole queue and keeps only the ids found in wParam of timer messages. Other
    // waiting messages are lost, so a test that needs them must call Drain itself.
    std::vector<uint64_t> TimerIds()
    {
        std::vector<uint64_t> ids;
        for (const WindowMessage& message : Drain()) {
            if (message.message == Platform::kMessageTimer)
                ids.push_back(message.wParam);
        }
        return ids;
    }

    // Declared before system and so destroyed after it: windows still open when the test ends have
    // a live handler until the system is gone.
    RecordingHandler handlerOfAll;
    MemoryWindowSystem system;
};

// Each row acts on a new window and then reads the queue once, so the expected list is what is
// waiting after the last tick step.
TEST_F(MemoryWindows, TimersFallDueByTheTickAndCoalesce)
{
    struct Case {
        const char* name;
        uint32_t startTick;
        std::function<void(MemoryWindowSystem&, WindowHandle)> act;
        std::vector<uint64_t> expected;
    };
    // The wrap row starts 16 ms before the count returns to zero: 0xFFFFFFF0 + 33 is 0x11, and the
    // timer is still due. Comparing absolute ticks would go wrong there, so due times have to be
    // judged by elapsed difference.
    const std::vector<Case> cases = {
        {"not yet due", 0, [](MemoryWindowSystem& s, WindowHandle w) { s.SetTimer(w, 1, 33); s.AdvanceTick(32); }, {}},
        {"due after one period", 0, [](MemoryWindowSystem& s, WindowHandle w) { s.SetTimer(w, 1, 33); s.AdvanceTick(33); },
         {1}},
        {"many periods give one message", 0,
         [](MemoryWindowSystem& s, WindowHandle w) {
             // By tick 1033 the period has passed 31 times with nothing taken from the queue, and
             // one message still stands for all of them.
             s.SetTimer(w, 1, 33);
             s.AdvanceTick(33);
             s.AdvanceTick(1000);
         },
         {1}},
        {"across the tick's wrap", 0xFFFFFFF0u,
         [](MemoryWindowSystem& s, WindowHandle w) { s.SetTimer(w, 1, 33); s.AdvanceTick(33); }, {1}},
        {"two ids, one message each", 0,
         [](MemoryWindowSystem& s, WindowHandle w) {
             // At tick 25 the first timer has been due at 10 and 20 and the second at 20. Messages
             // merge for each id and not across ids, so both appear once.
             s.SetTimer(w, 1, 10);
             s.SetTimer(w, 2, 20);
             s.AdvanceTick(25);
         },
         {1, 2}},
        {"setting again restarts the period", 0,
         [](MemoryWindowSystem& s, WindowHandle w) {
             // The second SetTimer at tick 30 moves the due time from 33 to 63, so nothing is
             // waiting at tick 60.
             s.SetTimer(w, 1, 33);
             s.AdvanceTick(30);
             s.SetTimer(w, 1, 33);
             s.AdvanceTick(30);
         },
         {}},
        {"period 0 is the least period, 10 ms", 0,
         [](MemoryWindowSystem& s, WindowHandle w) { s.SetTimer(w, 1, 0); s.AdvanceTick(9); }, {}},
        {"killed", 0,
         [](MemoryWindowSystem& s, WindowHandle w) {
             // The timer was already due at 33 when it is killed at 40. Killing it must also
             // withdraw the message that has not been taken.
             s.SetTimer(w, 1, 33);
             s.AdvanceTick(40);
             s.KillTimer(w, 1);
         },
         {}},
        {"window destroyed", 0,
         [](MemoryWindowSystem& s, WindowHandle w) {
             // As with killing, a timer already due goes with its window, so no message arrives
             // for a handle that no longer exists.
             s.SetTimer(w, 1, 33);
             s.AdvanceTick(40);
             s.DestroyTopLevelWindow(w);
         },
         {}},
        {"a thread timer", 0, [](MemoryWindowSystem& s, WindowHandle) { s.SetTimer(nullptr, 7, 10); s.AdvanceTick(10); },
         {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the row runs, because a timer's period counts from the tick at which it is
        // set.
        system.SetTick(c.startTick);
        const WindowHandle window = Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100});
        c.act(system, window);
        EXPECT_EQ(TimerIds(), c.expected);
        // In the row that destroys the window itself this is a second call on the same handle, so
        // destroying a window that is gone has to do no harm.
        system.DestroyTopLevelWindow(window);
        // The thread timer belongs to no window, so destroying the window does not stop it. Left
        // running, its id would turn up in later rows.
        system.KillTimer(nullptr, 7);
    }
}

TEST_F(MemoryWindows, ATakenTimerComesAgainAfterItsPeriod)
{
    const WindowHandle window = Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100});
    ASSERT_TRUE(system.SetTimer(window, 1, 33));
    system.AdvanceTick(40);
    EXPECT_EQ(TimerIds(), (std::vector<uint64_t>{1}));
    // The next period counts from the taking at tick 40, not from the due time of 33. Tick 72 is
    // therefore too early, though 33 + 33 = 66 has passed, and tick 73 is due.
    system.AdvanceTick(32);
    EXPECT_EQ(TimerIds(), (std::vector<uint64_t>{}));
    system.AdvanceTick(1);
    EXPECT_EQ(TimerIds(), (std::vector<uint64_t>{1}));
    // The address of a live object that is not a window gives a handle that is not null and yet
    // unknown to the system.
    EXPECT_FALSE(system.SetTimer(reinterpret_cast<WindowHandle>(&handlerOfAll), 1, 33)) << "no such window";
}

TEST_F(MemoryWindows, StateReadsBackWhatWasSet)
{
    RecordingHandler handler;
    const WindowHandle main = Make(Platform::kStyleOverlappedWindow, {10, 20, 300, 200}, nullptr, &handler);
    ASSERT_NE(main, nullptr);
    // The create message reaches the handler before CreateTopLevelWindow returns, and nothing else
    // is sent for a window made hidden.
    EXPECT_EQ(handler.Numbers(), (std::vector<uint32_t>{Platform::kMessageCreate}));
    EXPECT_EQ(system.GetHandler(main), &handler);
    EXPECT_EQ(system.GetTitle(main), u"Window");
    system.SetTitle(main, u"Koldivant \u00e9");
    EXPECT_EQ(system.GetTitle(main), u"Koldivant \u00e9");
    EXPECT_EQ(system.GetStyle(main), Platform::kStyleOverlappedWindow);
    system.SetIcons(main, 128);
    EXPECT_EQ(system.Find(main)->iconId, 128u);
    EXPECT_FALSE(system.IsVisible(main)) << "made hidden";
    EXPECT_TRUE(system.IsEnabled(main));
    system.EnableWindow(main, false);
    EXPECT_FALSE(system.IsEnabled(main));

    const WindowHandle dialog = Make(Platform::kStylePopup | Platform::kStyleCaption, {0, 0, 50, 50}, main);
    EXPECT_EQ(system.GetOwner(dialog), main);
    EXPECT_EQ(system.Find(dialog)->kind, Platform::WindowKind::Dialog);
    // Windows are listed in the order they were made.
    EXPECT_EQ(system.Windows(), (std::vector<WindowHandle>{main, dialog}));

    // Minimised and maximised keep the restored rectangle and come back to it.
    const WindowRect restored = {10, 20, 300, 200};
    // The result tells whether the window was visible before the call: false on the first showing,
    // true on the next.
    EXPECT_FALSE(system.ShowWindow(main, Platform::kShowNormal));
    EXPECT_TRUE(system.ShowWindow(main, Platform::kShowMaximized));
    EXPECT_TRUE(system.IsMaximized(main));
    // The work area is 1920 by 1040 and the sizing border 4, so the frame starts at -4 and
    // measures 1920 + 8 by 1040 + 8.
    EXPECT_EQ(system.GetWindowRect(main), (WindowRect{-4, -4, 1928, 1048})) << "work area, border beyond it";
    system.ShowWindow(main, Platform::kShowMinimize);
    EXPECT_TRUE(system.IsMinimized(main));
    EXPECT_FALSE(system.IsMaximized(main));
    EXPECT_EQ(system.GetWindowRect(main), (WindowRect{-32000, -32000, 160, 28}));
    // The minimised window has a small frame but an empty client area, so code that divides by the
    // client size must expect zero here.
    EXPECT_EQ(system.GetClientRect(main), (WindowRect{}));
    Platform::WindowPlacement placement;
    ASSERT_TRUE(system.GetPlacement(main, placement));
    // Shown with kShowMinimize, but read back as kShowMinimized.
    EXPECT_EQ(placement.showCommand, static_cast<uint32_t>(Platform::kShowMinimized));
    EXPECT_EQ(placement.flags, 2u) << "comes back maximised";
    // A placement holds edges where WindowRect holds a position and a size, so right and bottom
    // are turned into width and height before comparing. The rectangle is the restored one even
    // while the window is minimised.
    EXPECT_EQ((WindowRect{placement.left, placement.top, placement.right - placement.left,
                          placement.bottom - placement.top}),
              restored);
    // Two restores are needed to get back: the first undoes the minimising and gives the maximised
    // window, the second gives the original rectangle.
    system.ShowWindow(main, Platform::kShowRestore);
    EXPECT_TRUE(system.IsMaximized(main)) << "restoring from minimised gives the state before";
    system.ShowWindow(main, Platform::kShowRestore);
    EXPECT_FALSE(system.IsMaximized(main));
    EXPECT_EQ(system.GetWindowRect(main), restored);

    // A placement round trip through another window.
    const WindowHandle other = Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100});
    // Reuses the placement read from the main window, so showCommand and flags must be reset too,
    // or the other window would be given the minimised state.
    placement.showCommand = Platform::kShowNormal;
    placement.flags = 0;
    placement.left = 40;
    placement.top = 50;
    placement.right = 440;
    placement.bottom = 350;
    ASSERT_TRUE(system.SetPlacement(other, placement));
    Platform::WindowPlacement back;
    ASSERT_TRUE(system.GetPlacement(other, back));
    EXPECT_EQ(back.showCommand, placement.showCommand);
    EXPECT_EQ(back.left, 40);
    EXPECT_EQ(back.bottom, 350);
    EXPECT_TRUE(system.IsVisible(other)) << "a normal placement shows the window";
    // A null handle makes both calls report failure.
    EXPECT_FALSE(system.GetPlacement(nullptr, back));
    EXPECT_FALSE(system.SetPlacement(nullptr, placement));
}

// Checks that FrameForClient and the client size of a real window are inverses: a frame computed
// for a client area of 324 by 200 must give exactly that client area back.
TEST_F(MemoryWindows, FrameAndClientAddUp)
{
    // The border counts on all four sides and the caption only at the top, both in pixels.
    struct Case {
        const char* name;
        uint32_t style;
        uint32_t exStyle;
        int32_t border;
        int32_t caption;
    };
    const Case cases[] = {
        {"overlapped, sizing", Platform::kStyleOverlappedWindow, 0, 4, 23},
        {"fixed main window", 0x00CA0000, 0, 1, 23},
        {"popup dialog with caption", Platform::kStylePopup | Platform::kStyleCaption | Platform::kStyleSystemMenu,
         Platform::kExStyleDialogModalFrame, 1, 23},
        {"bare popup", Platform::kStylePopup, 0, 0, 0},
        {"popup with modal frame only", Platform::kStylePopup, Platform::kExStyleDialogModalFrame, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect client = {100, 200, 324, 200};
        const WindowRect frame = system.FrameForClient(client, c.style, c.exStyle);
        // For the sizing window, border 4 and caption 23 turn client (100, 200, 324, 200) into
        // frame (96, 173, 332, 231): the height is 200 + 8 + 23.
        EXPECT_EQ(frame, (WindowRect{100 - c.border, 200 - c.border - c.caption, 324 + 2 * c.border,
                                     200 + 2 * c.border + c.caption}));

        // Filled in by hand because Make has no parameter for the extended style, which decides
        // the border of the popup with only a modal frame.
        Platform::WindowCreation creation;
        creation.style = c.style;
        creation.exStyle = c.exStyle;
        creation.rect = frame;
        const WindowHandle window = system.CreateTopLevelWindow(creation, &handlerOfAll);
        EXPECT_EQ(system.GetWindowRect(window), frame);
        EXPECT_EQ(system.GetClientRect(window), (WindowRect{0, 0, 324, 200}));
        int32_t width = 0;
        int32_t height = 0;
        Platform::GetClientSize(window, &width, &height);
        EXPECT_EQ(width, 324) << "the pixels are the client area";
        EXPECT_EQ(height, 200);
        int32_t x = 5;
        int32_t y = 6;
        // Both conversions change x and y in place. The client area begins at screen (100, 200),
        // so (5, 6) becomes (105, 206), and the second call must bring it back.
        system.ClientToScreen(window, x, y);
        EXPECT_EQ(x, 105);
        EXPECT_EQ(y, 206);
        system.ScreenToClient(window, x, y);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 6);
        system.DestroyTopLevelWindow(window);
    }
}

TEST_F(MemoryWindows, MovingResizesThePixelsAndTellsTheWindow)
{
    RecordingHandler handler;
    // With 8 pixels of border across and 31 of border and caption down, this frame has a client
    // area of 100 by 100.
    const WindowHandle window = Make(Platform::kStyleOverlappedWindow, {0, 0, 108, 131}, nullptr, &handler);
    // Removes the create message, so that only what the move causes is compared.
    handler.messages.clear();
    system.MoveWindow(window, {10, 10, 208, 231}, true);
    // The handler is told during MoveWindow and not through the queue. The check stops the test on
    // failure because messages[0] is read next.
    ASSERT_EQ(handler.Numbers(), (std::vector<uint32_t>{Platform::kMessageSize}));
    EXPECT_EQ(handler.messages[0].wParam, 0u);
    // The size message carries the client size, not the frame: 208 - 8 = 200 and 231 - 31 = 200.
    EXPECT_EQ(Platform::PointParamX(handler.messages[0].lParam), 200);
    EXPECT_EQ(Platform::PointParamY(handler.messages[0].lParam), 200);
    int32_t width = 0;
    int32_t height = 0;
    Platform::GetClientSize(window, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 200);
    // Only a move: the handler hears nothing of size.
    handler.messages.clear();
    system.MoveWindow(window, {50, 50, 208, 231}, false);
    EXPECT_TRUE(handler.messages.empty());
}

// Three windows form a chain, with main owning dialog and dialog owning inner. Activation should
// move down it as windows are shown and back up it as they are hidden or destroyed.
TEST_F(MemoryWindows, ActivationFollowsShowingAndDestroying)
{
    RecordingHandler mainHandler;
    const WindowHandle main = Make(Platform::kStyleOverlappedWindow, {0, 0, 300, 200}, nullptr, &mainHandler);
    const WindowHandle dialog = Make(Platform::kStylePopup | Platform::kStyleCaption, {0, 0, 50, 50}, main);
    const WindowHandle inner = Make(Platform::kStylePopup | Platform::kStyleCaption, {0, 0, 20, 20}, dialog);
    EXPECT_EQ(system.GetActiveWindow(), nullptr) << "nothing shown yet";
    // With no popup activated yet, the answer is the window asked about and not null.
    EXPECT_EQ(system.GetLastActivePopup(main), main);

    system.ShowWindow(main, Platform::kShow);
    EXPECT_EQ(system.GetActiveWindow(), main);
    system.ShowWindow(dialog, Platform::kShowNoActivate);
    EXPECT_EQ(system.GetActiveWindow(), main);
    system.ShowWindow(dialog, Platform::kShow);
    system.ShowWindow(inner, Platform::kShowNormal);
    EXPECT_EQ(system.GetActiveWindow(), inner);
    EXPECT_EQ(system.GetFocus(), inner);
    // The search goes through the whole chain: inner belongs to dialog, and main only owns it
    // indirectly.
    EXPECT_EQ(system.GetLastActivePopup(main), inner);

    system.DestroyTopLevelWindow(inner);
    EXPECT_EQ(system.GetActiveWindow(), dialog) << "the owner takes over";
    EXPECT_EQ(system.GetFocus(), dialog);
    EXPECT_EQ(system.GetLastActivePopup(main), dialog);
    // Hiding the active window hands activation to its owner, just as destroying it does.
    system.ShowWindow(dialog, Platform::kShowHide);
    EXPECT_EQ(system.GetActiveWindow(), main);
    // The dialog was hidden just above, yet BringToTop alone makes it active, with no ShowWindow
    // call.
    system.BringToTop(dialog);
    EXPECT_EQ(system.GetActiveWindow(), dialog);

    // Destroying the owner takes its owned windows first, then itself.
    mainHandler.messages.clear();
    // The active dialog goes first, and its owner would normally take over. Main is itself being
    // destroyed, so it must hear only its own destroy message.
    system.DestroyTopLevelWindow(main);
    EXPECT_FALSE(system.IsWindow(dialog));
    EXPECT_FALSE(system.IsWindow(main));
    EXPECT_EQ(system.GetActiveWindow(), nullptr);
    EXPECT_EQ(system.GetFocus(), nullptr);
    EXPECT_EQ(mainHandler.Numbers(), (std::vector<uint32_t>{Platform::kMessageDestroy}))
        << "the activation does not pass through a window that is going";
    EXPECT_EQ(system.Find(main), nullptr);
    EXPECT_TRUE(system.Windows().empty());
}

TEST_F(MemoryWindows, ACreationTheWindowRefusesFails)
{
    RecordingHandler refusing;
    // Answering -1 to the create message refuses the window; other messages get 0, so the destroy
    // message that follows is handled normally.
    refusing.onMessage = [](const WindowMessage& m) -> int64_t { return m.message == Platform::kMessageCreate ? -1 : 0; };
    EXPECT_EQ(Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100}, nullptr, &refusing), nullptr);
    // A refused window still receives a destroy message, so a handler has to cope with being torn
    // down after its own refusal.
    EXPECT_EQ(refusing.Numbers(), (std::vector<uint32_t>{Platform::kMessageCreate, Platform::kMessageDestroy}));
    EXPECT_TRUE(system.Windows().empty());
    // The owner is checked as a window handle: an address that is not null but names no window
    // makes creation fail.
    EXPECT_EQ(Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100}, reinterpret_cast<WindowHandle>(&refusing)),
              nullptr)
        << "an owner that is no window";
}

TEST_F(MemoryWindows, PaintComesForShownWindowsOnlyAndOnce)
{
    RecordingHandler handler;
    const WindowHandle window = Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100}, nullptr, &handler);
    // Invalidation marks the window and queues nothing by itself, so the second call adds nothing
    // and the mark outlasts the time the window is hidden.
    system.InvalidateWindow(window);
    system.InvalidateWindow(window);
    EXPECT_TRUE(Drain().empty()) << "hidden: the request waits";
    system.ShowWindow(window, Platform::kShowNormal);
    const std::vector<WindowMessage> taken = Drain();
    // Taking the paint message also clears the mark, otherwise Drain would never come to an end.
    ASSERT_EQ(taken.size(), 1u) << "two requests, one paint";
    EXPECT_EQ(taken[0].message, Platform::kMessagePaint);
    EXPECT_EQ(taken[0].window, window);

    handler.messages.clear();
    system.InvalidateWindow(window);
    // UpdateWindow calls the handler directly and uses up the request, so the queue stays empty
    // afterwards.
    system.UpdateWindow(window);
    EXPECT_EQ(handler.Numbers(), (std::vector<uint32_t>{Platform::kMessagePaint})) << "painted before the call returns";
    EXPECT_TRUE(Drain().empty());
    system.UpdateWindow(window);
    EXPECT_EQ(handler.messages.size(), 1u) << "nothing invalid, nothing painted";
}

TEST_F(MemoryWindows, BoxesAreRecordedAndAnsweredFromTheScript)
{
    const WindowHandle owner = Make(Platform::kStyleOverlappedWindow, {0, 0, 100, 100});
    // Only one answer is queued for two boxes. The first box uses it up, and the second falls back
    // to kBoxAnswerOk.
    system.QueueBoxAnswer(Platform::kBoxAnswerNo);
    EXPECT_EQ(system.MessageBox(owner, u"Save?", u"Editor", Platform::kBoxYesNo), Platform::kBoxAnswerNo);
    EXPECT_EQ(system.MessageBox(nullptr, u"Failed", u"Error", Platform::kBoxIconError), Platform::kBoxAnswerOk);
    // Both boxes are recorded whether or not an answer was scripted, in the order they were shown.
    ASSERT_EQ(system.Boxes().size(), 2u);
    EXPECT_EQ(system.Boxes()[0].owner, owner);
    EXPECT_EQ(system.Boxes()[0].text, u"Save?");
    EXPECT_EQ(system.Boxes()[0].caption, u"Editor");
    EXPECT_EQ(system.Boxes()[0].style, Platform::kBoxYesNo);
    EXPECT_EQ(system.Boxes()[1].owner, nullptr);
    EXPECT_EQ(system.Boxes()[1].style, Platform::kBoxIconError);
}

TEST_F(MemoryWindows, CursorsScreensTimeAndKeys)
{
    const Platform::CursorHandle arrow = system.LoadSystemCursor(Platform::kCursorArrow);
    const Platform::CursorHandle wait = system.LoadSystemCursor(Platform::kCursorWait);
    EXPECT_NE(arrow, nullptr);
    EXPECT_NE(arrow, wait);
    EXPECT_EQ(system.LoadSystemCursor(Platform::kCursorArrow), arrow) << "stable";
    // SetCursor returns the cursor that was set before: null at first, then the wait cursor.
    EXPECT_EQ(system.SetCursor(wait), nullptr);
    EXPECT_EQ(system.CurrentCursorId(), Platform::kCursorWait);
    EXPECT_EQ(system.SetCursor(arrow), wait);
    // ShowCursor keeps a count that starts at 0 and returns it after the change, so hiding gives
    // -1 and two showings give 0 and 1.
    EXPECT_EQ(system.ShowCursor(false), -1);
    EXPECT_EQ(system.ShowCursor(true), 0);
    EXPECT_EQ(system.ShowCursor(true), 1);

    const std::vector<Platform::ScreenInfo> screens = system.GetScreens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].bounds, (WindowRect{0, 0, 1920, 1080}));
    EXPECT_EQ(screens[0].workArea, (WindowRect{0, 0, 1920, 1040}));
    EXPECT_EQ(screens[0].dotsPerInch, 96);
    EXPECT_TRUE(screens[0].primary);
    // A second screen to the left of the first, with negative coordinates. Its DPI differs so that
    // the two can be told apart.
    Platform::ScreenInfo left;
    left.bounds = {-1280, 0, 1280, 1024};
    left.workArea = left.bounds;
    left.dotsPerInch = 144;
    // SetScreens replaces the whole list, so the existing primary screen has to be passed in
    // again.
    system.SetScreens({screens[0], left});
    // Spans x from -1000 to -600, entirely on the left screen, which reaches from -1280 to 0.
    const WindowHandle window = Make(Platform::kStyleOverlappedWindow, {-1000, 100, 400, 300});
    EXPECT_EQ(system.GetScreenOf(window).dotsPerInch, 144) << "the screen that holds most of it";
    EXPECT_FALSE(system.GetScreenOf(window).primary);
    // With no window to place, the primary screen is the answer.
    EXPECT_TRUE(system.GetScreenOf(nullptr).primary);

    // One step below the wrap: 0xFFFFFFFF + 2 gives 1, as unsigned 32-bit arithmetic does.
    system.SetTick(0xFFFFFFFFu);
    system.AdvanceTick(2);
    EXPECT_EQ(system.TickMilliseconds(), 1u);
    const Platform::LocalTime time = {2027, 2, 3, 17, 9, 30, 15, 250};
    system.SetLocalTime(time);
    EXPECT_EQ(system.GetLocalTime().day, 17);
    EXPECT_EQ(system.GetLocalTime().milliseconds, 250);

    // Both start as true, so the false values below prove that GetKeyState writes its results even
    // for a key nobody has set.
    bool down = true;
    bool toggled = true;
    system.GetKeyState(0x14, down, toggled);
    EXPECT_FALSE(down);
    EXPECT_FALSE(toggled);
    // Down and toggled are set separately, so a key can be toggled on without being held.
    system.SetKeyState(0x14, false, true);
    system.GetKeyState(0x14, down, toggled);
    EXPECT_FALSE(down);
    EXPECT_TRUE(toggled);
}

// State changes before the message is built, so each message carries the flags as they stand after
// its own event. The injected order matters for that reason.
TEST_F(MemoryWindows, InjectedInputMovesTheStateThenPostsTheMessage)
{
    const WindowHandle window = Make(Platform::kStyleOverlappedWindow, {100, 100, 208, 231});
    // SetKeyState changes the state without posting a message, which is why the expected list
    // begins with the mouse move, already carrying the Ctrl flag.
    system.SetKeyState(0x11, true); // Ctrl
    system.InjectMouseMove(window, 10, 20);
    // The press includes its own left button flag and the release does not, because the button
    // state is changed first.
    system.InjectButton(window, 1, true, 11, 21);
    system.InjectButton(window, 1, false, 11, 21);
    // The wheel message gives its point in screen coordinates, unlike the moves and buttons:
    // client (0, 0) becomes (104, 127), from 100 + 4 and 100 + 4 + 23. The turn of -120 is 0xFF88
    // in the high word.
    system.InjectWheel(window, -120, 0, 0);
    system.SetKeyState(0x11, false);
    // While Alt is held, keys arrive as system key messages. Alt's own press and release do so
    // too, and 'A', pressed after Alt is up, is an ordinary key.
    system.InjectKey(window, 0x12, true); // Alt
    system.InjectKey(window, 0x73, true); // F4
    system.InjectKey(window, 0x73, false);
    system.InjectKey(window, 0x12, false);
    system.InjectKey(window, 'A', true);
    system.InjectChar(window, u'a');

    struct Expected {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    // In the key messages' lParam, 0x20000000 says that Alt is held and 0xC0000000 marks a
    // release. Releasing 0x73 under Alt gives 0xE0000001, while releasing Alt gives 0xC0000001,
    // since Alt already counts as up by then.
    const std::vector<Expected> expected = {
        {Platform::kMessageMouseMove, Platform::kMouseFlagControl, Platform::MakePointParam(10, 20)},
        {Platform::kMessageLeftButtonDown, Platform::kMouseFlagControl | Platform::kMouseFlagLeft,
         Platform::MakePointParam(11, 21)},
        {Platform::kMessageLeftButtonUp, Platform::kMouseFlagControl, Platform::MakePointParam(11, 21)},
        {Platform::kMessageMouseWheel, (uint64_t{0xFF88} << 16) | Platform::kMouseFlagControl,
         Platform::MakePointParam(104, 127)},
        {Platform::kMessageSysKeyDown, 0x12, 0x20000001},
        {Platform::kMessageSysKeyDown, 0x73, 0x20000001},
        {Platform::kMessageSysKeyUp, 0x73, 0xE0000001},
        {Platform::kMessageSysKeyUp, 0x12, 0xC0000001},
        {Platform::kMessageKeyDown, 'A', 1},
        {Platform::kMessageChar, u'a', 1},
    };
    const std::vector<WindowMessage> taken = Drain();
    // Stops on a size mismatch, because the loop indexes both lists.
    ASSERT_EQ(taken.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].window, window);
        EXPECT_EQ(taken[i].message, expected[i].message);
        EXPECT_EQ(taken[i].wParam, expected[i].wParam);
        EXPECT_EQ(taken[i].lParam, expected[i].lParam);
    }
    int32_t x = 0;
    int32_t y = 0;
    // The last mouse event was the wheel, so the cursor rests where that put it. The keys after it
    // do not move it.
    system.GetCursorPos(x, y);
    EXPECT_EQ(x, 104) << "client (0, 0) of a window at 100 with a 4-pixel border";
    EXPECT_EQ(y, 127);
    bool down = false;
    bool toggled = false;
    system.GetKeyState('A', down, toggled);
    EXPECT_TRUE(down);
    EXPECT_TRUE(toggled) << "a press flips the toggle";
    // Key 1 is the left mouse button: the injected press and release went through the key states
    // as well and left it up.
    system.GetKeyState(1, down, toggled);
    EXPECT_FALSE(down);
}

} // namespace MemoryWindowSystemTests
