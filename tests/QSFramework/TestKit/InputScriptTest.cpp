/*
 * Plays scripted input events into a sink and checks which sink calls come out, in which order,
 * and what the window, key states and clocks report while each call runs. The fixture opens one
 * window on a test application, and each injector is built over that window's services and that
 * application's key states and clocks. An event therefore starts from what earlier events left
 * behind, and state is updated before the sink is called. The tests read that state back through
 * the recording sink, through the application or straight from the fakes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/TestApplication.h"

namespace TestSupport {
namespace InputScriptTests {

using namespace QS;
using namespace TestSupport::Input;

class InputScript : public testing::Test {
protected:
    // The window is opened on the application made just before it, so a test body starts with an
    // open window and needs no setup of its own.
    InputScript() : mAppRCPtr(new TestApplication), mWindow(mAppRCPtr->OpenWindow()) {}

    // Returns a new injector by value, but the state lives in the window and the application. A
    // temporary injector still leaves its clock steps and button changes visible to the test
    // afterwards.
    InputInjector Injector() { return InputInjector(mWindow.services, mAppRCPtr->KeyState(), mAppRCPtr->Clocks()); }

    // Must stay declared above mWindow: members initialise in declaration order, and mWindow is
    // obtained by calling through this pointer.
    RCPtr<TestApplication> mAppRCPtr;
    TestWindow& mWindow;
};

// A short session played into a recording sink: each call with what the window, the
// key states and the clock said at that moment.
TEST_F(InputScript, PlaysASessionAsTheWindowWould)
{
    // Starts from a count other than zero, so the expected entries show 1000 plus the script's own
    // steps.
    mAppRCPtr->Clocks().Advance(1000);
    // Eleven events give twelve entries, because Resize is delivered as OnWindowSized followed by
    // SetWholeWindowFlag. Only After and Idle move the clock: 1000 + 5 = 1005, then two idles of
    // 16 give 1021 and 1037.
    const std::vector<InputEvent> script = {
        Move(10, 20),
        Press(1, 10, 20, kCtrl),
        Move(30, 25, kCtrl).After(5),
        Release(1, 30, 25),
        Wheel(1, 30, 25),
        KeyDown('A', kShift),
        Character('A', kShift),
        Idle(16),
        Idle(16),
        Resize(800, 600),
        Dpi(144, 144),
    };
    // The window stays active and focused throughout, so this part is shared and only the
    // millisecond count after it varies.
    const std::string rest = " active 1 focus 1 ms ";
    // Left of the bar is the call, right of it the state at that moment. Mouse and key events set
    // the modifiers they carry: Release without any brings keys back to 0x0, and Shift from the
    // character stays at 0x8 because idle, resize and DPI events leave keys alone. The new size
    // already shows in the OnWindowSized entry, and the new DPI in the SetDpi entry.
    const std::vector<std::string> expected = {
        "OnMouseMove(10,20,0x0,0) | cursor 10,20 buttons 0 keys 0x0 size 640,480 dpi 96,96" + rest + "1000",
        "OnMouseButton(0,1,0x1,10,20,0) | cursor 10,20 buttons 1 keys 0x1 size 640,480 dpi 96,96" + rest + "1000",
        "OnMouseMove(30,25,0x1,0) | cursor 30,25 buttons 1 keys 0x1 size 640,480 dpi 96,96" + rest + "1005",
        "OnMouseButton(1,1,0x0,30,25,0) | cursor 30,25 buttons 0 keys 0x0 size 640,480 dpi 96,96" + rest + "1005",
        "OnMouseWheel(30,25,0x0,1) | cursor 30,25 buttons 0 keys 0x0 size 640,480 dpi 96,96" + rest + "1005",
        // 'A' in bits 16-23, down, Shift; not a repeat; from the keyboard.
        "OnKey(0x22410000,0x0,0,1) | cursor 30,25 buttons 0 keys 0x8 size 640,480 dpi 96,96" + rest + "1005",
        // The character in the low bits, Shift.
        "OnKey(0x2000041,0x0,0,1) | cursor 30,25 buttons 0 keys 0x8 size 640,480 dpi 96,96" + rest + "1005",
        "ProcessQueuedEvents(1) | cursor 30,25 buttons 0 keys 0x8 size 640,480 dpi 96,96" + rest + "1021",
        "ProcessQueuedEvents(0) | cursor 30,25 buttons 0 keys 0x8 size 640,480 dpi 96,96" + rest + "1037",
        "OnWindowSized(800,600) | cursor 30,25 buttons 0 keys 0x8 size 800,600 dpi 96,96" + rest + "1037",
        "SetWholeWindowFlag() | cursor 30,25 buttons 0 keys 0x8 size 800,600 dpi 96,96" + rest + "1037",
        "SetDpi(144,144) | cursor 30,25 buttons 0 keys 0x8 size 800,600 dpi 144,144" + rest + "1037",
    };

    InputInjector injector = Injector();
    // The reader comes from the injector that plays the script, so the injector has to exist
    // before the sink.
    RecordingSink sink(injector.StateReader());
    injector.Play(script, sink);
    EXPECT_EQ(sink.Entries(), expected);
}

TEST_F(InputScript, ClockStepsLandBeforeDeliveryAndReadRightAcrossTheWrap)
{
    // 8 ms before the millisecond count wraps.
    mAppRCPtr->StartClocksAt(0xFFFFFFF8u);
    // Taken after the clocks are restarted, so the recorded seconds are differences from this
    // point.
    const double start = mAppRCPtr->GetElapsedSeconds();

    std::vector<uint32_t> seenMilliseconds;
    std::vector<double> seenSeconds;
    std::vector<bool> firstPasses;
    CallbackSink sink;
    // Called inside the sink's callbacks, so it samples both clocks during delivery and not after
    // the script has ended.
    auto note = [&] {
        seenMilliseconds.push_back(mAppRCPtr->GetMilliseconds());
        seenSeconds.push_back(mAppRCPtr->GetElapsedSeconds() - start);
    };
    sink.onMouseMove = [&](const IntPoint&, uint32_t, int32_t) { note(); };
    sink.processQueuedEvents = [&](bool firstPass) {
        note();
        firstPasses.push_back(firstPass);
        return false;
    };

    // The steps are 5, 5, 3, 5, 0 and 0 ms. A Move without After and an Idle(0) are still
    // delivered, at an unchanged time.
    Injector().Play({Idle(5), Idle(5), Move(1, 1).After(3), Idle(5), Move(2, 2), Idle(0)}, sink);

    // 0xFFFFFFF8 + 5 is 0xFFFFFFFD, and 5 more wraps to 2. The seconds run on through the same
    // step, from 0.005 to 0.010.
    EXPECT_EQ(seenMilliseconds, (std::vector<uint32_t>{0xFFFFFFFDu, 2, 5, 10, 10, 10}));
    const std::vector<double> expectedSeconds = {0.005, 0.010, 0.013, 0.018, 0.018, 0.018};
    // Stops the test on a size mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(seenSeconds.size(), expectedSeconds.size());
    for (size_t i = 0; i < expectedSeconds.size(); ++i)
        EXPECT_NEAR(seenSeconds[i], expectedSeconds[i], 1e-12) << "event " << i;
    // The first idle after anything else is a first pass; idle after idle is not.
    EXPECT_EQ(firstPasses, (std::vector<bool>{true, false, true, true}));
    EXPECT_DOUBLE_EQ(mAppRCPtr->Clocks().Seconds(), 0.018);
}

// What the application itself answers while the sink handles each event: the fakes
// are updated before delivery, and the application reads them through the window.
TEST_F(InputScript, SinkSeesTheWorldAlreadyMoved)
{
    // Added to window coordinates to give the screen cursor: a press at (3, 4) reads as (103, 54).
    mWindow.services.screenOrigin = {100, 50};
    // A position no event could produce here, so a reading of (-7, -7) shows that the system
    // cursor was used and not the window's.
    mAppRCPtr->SetSystemCursorPos({-7, -7});
    struct Seen {
        IntPoint screenCursor;
        uint32_t buttons;
        uint32_t modifiers;
        bool altDown;
        bool hasActiveWindow;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto note = [&] {
        IntPoint cursor;
        bool altDown = false;
        bool toggled = false;
        mAppRCPtr->GetKeyState(KeyStateFake::kMenu, altDown, toggled);
        seen.push_back({mAppRCPtr->GetCursorPos(cursor), mAppRCPtr->GetMouseButtons(),
                        mAppRCPtr->KeyState().ModifierFlags(), altDown,
                        !mAppRCPtr->GetActiveRootWindow().IsNull()});
    };
    CallbackSink sink;
    sink.onMouseButton = [&](int32_t, uint32_t, uint32_t, const IntPoint&, int32_t) { note(); };
    sink.onMouseWheel = [&](const IntPoint&, uint32_t, int32_t) { note(); };
    sink.onWindowDeactivated = [&] { note(); };
    sink.restoreFocus = [&] { note(); };

    // The buttons go 4, then 4 | 1 = 5, and stay 5 through the wheel and the deactivation.
    // Releasing 4 while inactive leaves 1. The modifiers go from 0x48 (Alt 0x40 with Shift 0x8) to
    // 0x40, then to 0 at the wheel, which carries none.
    Injector().Play({Press(4, 3, 4, kAlt | kShift), Press(1, 5, 6, kAlt), Wheel(0, 7, 8), Deactivate(),
                     Release(4, 9, 9), Activate()},
                    sink);

    const std::vector<Seen> expected = {
        {{103, 54}, 4, 0x48, true, true},
        {{105, 56}, 5, 0x40, true, true},
        {{107, 58}, 5, 0x00, false, true},
        // Inactive: the system's cursor, and the buttons from the button keys.
        {{-7, -7}, 5, 0x00, false, false},
        {{-7, -7}, 1, 0x00, false, false},
        {{109, 59}, 1, 0x00, false, true},
    };
    EXPECT_EQ(seen, expected);
}

// One injector plays all the cases, so the rows depend on their order: the buttons run 1, 1 | 4 =
// 5, 5 | 2 = 7, then 7 without 1 = 6. Moving or removing a button row changes the counts expected
// below it.
TEST_F(InputScript, ButtonsAndKeysKeepTheirBits)
{
    struct Case {
        const char* name;
        InputEvent event;
        std::string delivered;
        uint32_t buttonsAfter;
    };
    // Key values hold the key in bits 16-23, with 0x20000000 for down and 0x01000000, 0x02000000
    // and 0x04000000 for Ctrl, Shift and Alt. Ctrl+Alt with key 0x70 gives 0x25700000. Shift's own
    // press includes the Shift bit although the event names no modifier, and its release drops the
    // bit although the event names Shift.
    const Case kCases[] = {
        {"left press", Press(1, 0, 0), "OnMouseButton(0,1,0x0,0,0,0)", 1},
        {"right press adds its bit", Press(4, 0, 0), "OnMouseButton(0,4,0x0,0,0,0)", 5},
        {"middle double-click", DoubleClick(2, 0, 0, kCtrl | kShift | kAlt), "OnMouseButton(2,2,0x49,0,0,0)", 7},
        {"left release leaves the others", Release(1, 0, 0), "OnMouseButton(1,1,0x0,0,0,0)", 6},
        {"wheel right", Wheel(3, 0, 0, kShift), "OnMouseWheel(0,0,0x8,3)", 6},
        {"Shift down counts itself", KeyDown(KeyStateFake::kShift), "OnKey(0x22100000,0x0,0,1)", 6},
        {"Shift repeat", KeyDown(KeyStateFake::kShift, kShift), "OnKey(0x22100000,0x0,1,1)", 6},
        {"Shift up no longer does", KeyUp(KeyStateFake::kShift, kShift), "OnKey(0x100000,0x0,1,1)", 6},
        {"Ctrl+Alt key down", KeyDown(0x70, kCtrl | kAlt), "OnKey(0x25700000,0x0,0,1)", 6},
        {"Alt character", Character('x', kAlt), "OnKey(0x4000078,0x0,0,1)", 6},
    };
    InputInjector injector = Injector();
    // Made without a state reader, so an entry is the call alone, with no bar and state after it.
    RecordingSink sink;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's entry, so exactly one call is compared for each event.
        sink.Clear();
        injector.Play(c.event, sink);
        EXPECT_EQ(sink.Entries(), std::vector<std::string>{c.delivered});
        // The buttons are held in two places, the window's services and the key states, and both
        // must agree after each event.
        EXPECT_EQ(mWindow.services.mouseButtons, c.buttonsAfter);
        EXPECT_EQ(mAppRCPtr->KeyState().MouseButtons(), c.buttonsAfter);
    }
}

} // namespace InputScriptTests
} // namespace TestSupport
