// The OS window's input on the in-memory window system: keys with their modifier
// flags, characters, buttons with the press count and the capture protocol, moves, the
// wheel's remainders, focus, and a disabled window. Each table row is a list of
// platform events and the root-window calls they give, as a probe root control that
// fills the window hears them; the same calls played through the input injector into a
// root window of fake services must sound the same, so both roads agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/KeyStateFake.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/TestClocks.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace OSWindowInputTests {

using namespace TestSupport::Input;
using Log = std::vector<std::string>;

// Writes lower-case digits without leading zeros, so 0 becomes "0x0" and 0x22410000 becomes
// "0x22410000". The longest text is "0x" with eight digits and the final null, 11 of the 16 chars.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Bits of a key code word and its side bits, written out so that the rows say what
// the root window gets.
constexpr uint32_t kCodeCtrl = 1u << 24;
constexpr uint32_t kCodeShift = 1u << 25;
constexpr uint32_t kCodeAlt = 1u << 26;
constexpr uint32_t kCodeCmd = 1u << 27;
constexpr uint32_t kCodeDown = 1u << 29;
constexpr uint32_t kSideLeftShift = 0x01, kSideRightShift = 0x02, kSideLeftCtrl = 0x04, kSideLeftAlt = 0x10,
                   kSideRightAlt = 0x20, kSideLeftCmd = 0x40;

// The root window's calls as the probe hears them.
std::string Key(uint32_t virtualKey, bool down, bool previous, uint32_t modifierBits, uint32_t sideBits)
{
    // The virtual key sits from bit 16 up and must stay below 0x100, or it would run into the
    // modifier bits that start at bit 24. A pressed with Shift is 0x41 << 16 | 1 << 25 | 1 << 29,
    // which reads 0x22410000.
    const uint32_t code = (virtualKey << 16) | modifierBits | (down ? kCodeDown : 0);
    // The bool is promoted to int, so the previous state is written as 0 or 1, the same form the
    // probe writes.
    return "OnKey(" + Hex(code) + "," + Hex(sideBits) + "," + std::to_string(previous) + ")";
}
// A character fills the low bits, where a key code leaves zeros, and carries neither the down bit
// nor a previous state. 'B' with Shift is 0x42 | 1 << 25, written as 0x2000042. The side bits
// default to 0 because character messages report none; only the row for virtual key 0 passes some.
std::string Char(uint32_t character, uint32_t modifierBits, uint32_t sideBits = 0)
{
    return "OnKey(" + Hex(character | modifierBits) + "," + Hex(sideBits) + ",0)";
}
// The action is 0 for a press, 1 for a release and 2 for a press that is a double-click. The
// button is the root window's number, in which 4 is the right button and 2 the one the platform
// calls 4.
std::string ButtonCall(int32_t action, int32_t button, uint32_t modifiers, int32_t x, int32_t y)
{
    return "OnMouseButton(" + std::to_string(action) + "," + std::to_string(button) + "," + Hex(modifiers) + "," +
           std::to_string(x) + "," + std::to_string(y) + ")";
}
std::string MoveCall(int32_t x, int32_t y, uint32_t modifiers = 0)
{
    return "OnMouseMove(" + std::to_string(x) + "," + std::to_string(y) + "," + Hex(modifiers) + ")";
}
// The direction is 1 for a positive and 0 for a negative vertical turn, 3 for a positive and 2 for
// a negative horizontal one. No amount is written, since the call carries only a direction.
std::string WheelCall(int32_t x, int32_t y, uint32_t modifiers, int32_t direction)
{
    return "OnMouseWheel(" + std::to_string(x) + "," + std::to_string(y) + "," + Hex(modifiers) + "," +
           std::to_string(direction) + ")";
}

// A root control, opaque everywhere, that writes each input call it gets. It takes the
// root window's capture on a press and lets it go on a release, so releases reach it as
// they reach a control that was pressed. Keys are written twice: whole into the log,
// and without their side bits into the short log, which the injector (that knows no
// sides) is held to.
class LProbeControl : public TestSupport::LTestControl {
public:
    // The probe keeps the bare pointers and appends through them on each call, so both logs must
    // outlive the last call it can get.
    LProbeControl(Log* log, Log* shortLog) : LTestControl(WString(QSW("probe"))), mLog(log), mShortLog(shortLog) {}

    static RCPtr<LProbeControl> Make(const IntPoint& size, Log* log, Log* shortLog)
    {
        RCPtr<LProbeControl> probeRCPtr(new LProbeControl(log, shortLog));
        // The control and its look get the same size as the client area, so each client point of
        // the root window falls on the probe and the logged coordinates equal the client ones.
        probeRCPtr->Place(RCPtr<LLayoutDescriptor>(new LLayoutDescriptor), {0, 0, double(size.x), double(size.y)});
        RCPtr<LLook> lookRCPtr = LLook::Create(nullptr, false);
        lookRCPtr->SetSize(size.x, size.y);
        // AddLook gives the index of the new look, which SetLookWeight needs, so the look has to
        // be added first.
        probeRCPtr->SetLookWeight(static_cast<uint32_t>(probeRCPtr->AddLook(lookRCPtr)), 1.0f, false);
        // Keys go to the focus control, so the probe may hold the focus.
        probeRCPtr->SetFocusable(false);
        return probeRCPtr;
    }

    uint32_t GetColorAtPoint(const IntPoint&, int32_t) override { return 0xFF000000u; }
    Result OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override
    {
        return Write(MoveCall(moveRCPtr->GetPoint().x, moveRCPtr->GetPoint().y, moveRCPtr->GetModifiers()));
    }
    Result OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) override
    {
        // A double-click comes in through the same method as a press and is told apart only by its
        // flag, so it gives one line with action 2 and no extra line with action 0.
        Write(ButtonCall(buttonRCPtr->IsDoubleClick() ? 2 : 0, buttonRCPtr->GetButton(), buttonRCPtr->GetModifiers(),
                     buttonRCPtr->GetPoint().x, buttonRCPtr->GetPoint().y));
        RCPtr<LRootWindow> rootRCPtr = GetRootWindow();
        // A second button pressed while the first is down finds the probe already holding the
        // capture, and the check keeps it from being taken again.
        if (rootRCPtr && rootRCPtr->GetCaptureControl().Get() != this)
            rootRCPtr->SetCapture(RCPtr<LControl>(this));
        return 0;
    }
    Result OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override
    {
        Write(ButtonCall(1, buttonRCPtr->GetButton(), buttonRCPtr->GetModifiers(), buttonRCPtr->GetPoint().x,
                     buttonRCPtr->GetPoint().y));
        // Any release lets the root window's capture go, even while another button is down. This
        // is the capture between controls; the OS window's own capture is separate and may go on,
        // as the capture test shows.
        if (RCPtr<LRootWindow> rootRCPtr = GetRootWindow())
            rootRCPtr->ReleaseCapture();
        return 0;
    }
    Result OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) override
    {
        return Write(WheelCall(wheelRCPtr->GetPoint().x, wheelRCPtr->GetPoint().y, wheelRCPtr->GetModifiers(),
                               wheelRCPtr->GetDirection()));
    }
    // The two texts differ here, so Write cannot be used. Left Shift going down gives
    // "OnKey(0x22100000,0x1,0)" in the full log and "OnKey(0x22100000,0)" in the short one.
    Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) override
    {
        const KeyCode& key = keyRCPtr->GetKeyCode();
        const std::string tail = "," + std::to_string(key.previousState) + ")";
        mLog->push_back("OnKey(" + Hex(key.code) + "," + Hex(key.sideBits) + tail);
        mShortLog->push_back("OnKey(" + Hex(key.code) + tail);
        return 0;
    }
    // Heard only while the probe holds the root window's capture. After a release the probe has
    // already let it go, so a later loss of the OS capture adds no line to the logs.
    Result OnCaptureLost() override
    {
        Write("OnCaptureLost()");
        if (RCPtr<LRootWindow> rootRCPtr = GetRootWindow())
            rootRCPtr->ReleaseCapture();
        return 0;
    }

private:
    // For calls that carry no side bits: the same text goes into both logs, which keeps their
    // order and length equal.
    Result Write(const std::string& call)
    {
        mLog->push_back(call);
        mShortLog->push_back(call);
        return 0;
    }

    Log* mLog;
    Log* mShortLog;
};

// One platform event, as the test's hand gives it to the in-memory window system.
using PlatformEvent = std::function<void(TestSupport::MemoryWindowSystem&, Platform::WindowHandle)>;

// The arguments are copied into the returned function, so a table can be built before anything
// happens. Nothing reaches the window system until the event is called, and calling it only
// injects; handing the message to the window is left to Pump.
PlatformEvent KeyEvent(uint32_t virtualKey, bool down)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle window) {
        system.InjectKey(window, virtualKey, down);
    };
}
PlatformEvent CharEvent(char16_t character)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle window) {
        system.InjectChar(window, character);
    };
}
// The button is the platform's number: 1 is left, 2 right and 4 middle. The root window reports 2
// and 4 the other way round, so a row sending 2 expects 4.
PlatformEvent ButtonEvent(uint32_t button, bool down, int32_t x, int32_t y)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle window) {
        system.InjectButton(window, button, down, x, y);
    };
}
PlatformEvent DoubleClickEvent(uint32_t button, int32_t x, int32_t y)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle window) {
        system.InjectDoubleClick(window, button, x, y);
    };
}
PlatformEvent MoveEvent(int32_t x, int32_t y)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle window) {
        system.InjectMouseMove(window, x, y);
    };
}
// A delta of 120 is one notch. The two wheels arrive as different messages, and the flag picks
// which one is injected.
PlatformEvent WheelEvent(int32_t delta, int32_t x, int32_t y, bool horizontal = false)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle window) {
        if (horizontal)
            system.InjectHorizontalWheel(window, delta, x, y);
        else
            system.InjectWheel(window, delta, x, y);
    };
}
// The state of a key without a message, as a key held down before the window saw it.
PlatformEvent HeldKey(uint32_t virtualKey, bool down)
{
    return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle) {
        system.SetKeyState(virtualKey, down);
    };
}

// The main window is 324 x 200 at client (0, 0); another program's window lies over the
// screen from (1500, 900) on, away from it.
constexpr IntPoint kClientSize{324, 200};
const Platform::WindowRect kForeignWindow{1500, 900, 400, 150};

// Runs the application's main window on the in-memory system with the probe as its root control.
// An event is injected, pumped through the window's message handling, and ends as lines in mLog
// and mShortLog, which the tests compare whole. A stray line from an earlier step therefore fails
// a row, which is why the logs are cleared before each one.
class OSWindowInputTest : public ApplicationBaseFixture {
protected:
    void SetUp() override
    {
        ApplicationBaseFixture::SetUp();
        StartWithMainWindow(FixedSizeLayout(100, 50, kClientSize.x, kClientSize.y));
        mMain = HandleOf(mAppRCPtr->GetFirstRootWindow());
        // The steps below all use the handle, so a missing window ends the set-up here.
        ASSERT_NE(mMain, nullptr);
        mSystem.ShowWindow(mMain, Platform::kShowNormal);
        mSystem.SetFocus(mMain);
        mSystem.AddForeignWindow(kForeignWindow);
        Pump();
        mProbeRCPtr = LProbeControl::Make(kClientSize, &mLog, &mShortLog);
        // The probe joins the root window before it asks for the focus, the same order
        // ThroughInjector uses, so both roads start alike.
        Root()->SetRootControl(mProbeRCPtr);
        mProbeRCPtr->SetFocus(true);
        Pump();
        // Showing, focusing and the pumped messages may have written lines. They are dropped here
        // so that a test starts with empty logs.
        mLog.clear();
        mShortLog.clear();
    }
    // The probe is taken out while the fixture's logs, which it points into, still exist and
    // before the base fixture ends the application. The checks cover a set-up that stopped before
    // there was an application or a window.
    void TearDown() override
    {
        if (mAppRCPtr && mAppRCPtr->GetFirstRootWindow())
            mAppRCPtr->GetFirstRootWindow()->SetRootControl(nullptr);
        ApplicationBaseFixture::TearDown();
    }

    RCPtr<LRootWindow> Root() { return mAppRCPtr->GetFirstRootWindow(); }
    // In this fixture the root window's services are the OSWindow itself. The cast is not checked,
    // so it holds only for a root window made by the application, not for one built on
    // FakeWindowServices.
    OSWindow& Window() { return *static_cast<OSWindow*>(Root()->GetWindowServices()); }

    // Hands every waiting message to its window.
    void Pump()
    {
        Platform::WindowMessage message;
        // The true argument takes each message off the queue, which lets the loop end. Messages
        // that a handler posts while one is dispatched are handled in the same call.
        while (mSystem.PeekMessage(message, true))
            Platform::DispatchWindowMessage(message);
    }
    // Pumping after each event means the window has handled one event before the next changes the
    // key state. The queued-keys test injects its events without Play because it needs the
    // opposite.
    void Play(const std::vector<PlatformEvent>& events)
    {
        for (const PlatformEvent& event : events) {
            event(mSystem, mMain);
            Pump();
        }
    }

    // Each row from a clean slate: its calls here and, where it has one, through the
    // injector's script; every key let go after it.
    template <class RowType, size_t N>
    void PlayRows(const RowType (&rows)[N])
    {
        for (const RowType& row : rows) {
            // Names the row in each failure message, as all rows share the same EXPECT lines.
            SCOPED_TRACE(row.name);
            mLog.clear();
            mShortLog.clear();
            Play(row.events);
            EXPECT_EQ(mLog, row.expected);
            if (row.script) {
                // The script is held to what the window really gave, not to the expected list, and
                // without side bits, as the injector knows none.
                EXPECT_EQ(ThroughInjector(*row.script), mShortLog);
            }
            // The key state is set without a message, so this writes nothing to the logs. A key
            // left down would make a later row's first press report previous state 1, so a new row
            // that leaves another key held needs it added here. Mouse buttons are not in the list,
            // and the wheel's remainders are not reset either: a row must release its own buttons
            // and bring its remainders back to 0.
            for (uint32_t key : {0x10u, 0x11u, 0x12u, 0x5Bu, 0x5Cu, 0x41u, 0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u})
                mSystem.SetKeyState(key, false);
        }
    }

    // The screen point of a client point of the main window.
    IntPoint Screen(int32_t x, int32_t y)
    {
        // The system rewrites x and y in place. They are this method's own copies, so the caller's
        // values stay as they were.
        mSystem.ClientToScreen(mMain, x, y);
        return {x, y};
    }

    // The calls the injector's script gives a root window of fake services with the
    // same probe, keys without their side bits.
    static Log ThroughInjector(const std::vector<TestSupport::InputEvent>& script)
    {
        // Everything here is local, so a script neither sees nor changes the fixture's window, key
        // state or logs. The full log is needed only because the probe writes to both.
        Log log;
        Log shortLog;
        TestSupport::FakeWindowServices services;
        // The client size is set before the root window is created on these services, and matches
        // the main window so that the same points hit the probe.
        services.clientSize = kClientSize;
        TestSupport::KeyStateFake keys;
        TestSupport::TestClocks clocks;
        RCPtr<LRootWindow> rootRCPtr(new LRootWindow(nullptr, &services));
        RCPtr<LProbeControl> probeRCPtr = LProbeControl::Make(kClientSize, &log, &shortLog);
        rootRCPtr->SetRootControl(probeRCPtr);
        probeRCPtr->SetFocus(true);
        // Drops whatever taking the focus wrote, as SetUp does, so that only the script's calls
        // are returned.
        log.clear();
        shortLog.clear();
        TestSupport::InputInjector injector(services, keys, clocks);
        TestSupport::RootWindowSink sink(rootRCPtr);
        injector.Play(script, sink);
        // The root window was given the address of the local services and the probe points at the
        // local logs. Both are taken apart here, before those locals go out of scope.
        rootRCPtr->SetRootControl(nullptr);
        rootRCPtr->ReleaseInternalReferences();
        return shortLog;
    }

    Platform::WindowHandle mMain = nullptr;
    RCPtr<LProbeControl> mProbeRCPtr;
    Log mLog;
    Log mShortLog;
};

// The events and the script tell the same story twice, while expected holds the full text with
// side bits. PlayRows compares expected with mLog and the script's result with mShortLog.
struct Row {
    const char* name;
    std::vector<PlatformEvent> events;
    Log expected;
    // The same calls as an injector script; none where the injector cannot say them
    // (one side of a modifier let go while the other stays, the Windows keys).
    std::optional<std::vector<TestSupport::InputEvent>> script;
};

// Left and right keys arrive as the generic virtual key, 0x10 for either Shift, with the side told
// by the side bits. The previous state belongs to the physical key: with left Shift down, pressing
// right Shift still reports 0. Letting the right one go keeps the Shift bit, as the left one holds
// it.
TEST_F(OSWindowInputTest, KeysAndCharactersGiveOneKeyCodeEachWithTheHeldModifiers)
{
    constexpr uint32_t kA = 0x41;
    constexpr uint32_t kF4 = 0x73;
    // Expected calls carry the modifiers as they are after the event, scripts those held before
    // it. Left Shift going down expects the Shift bit but is scripted as KeyDown(0x10) without
    // one; going up it expects none but is scripted with kShift. Virtual key 0 with Ctrl and Alt
    // gives a code of modifier bits alone, 0x5000000, with side bits 0x14 and no down bit.
    const Row rows[] = {
        {"left Shift",
         {KeyEvent(Platform::kVirtualKeyLeftShift, true), KeyEvent(kA, true), KeyEvent(kA, false),
          KeyEvent(Platform::kVirtualKeyLeftShift, false)},
         {Key(0x10, true, false, kCodeShift, kSideLeftShift), Key(kA, true, false, kCodeShift, kSideLeftShift),
          Key(kA, false, true, kCodeShift, kSideLeftShift), Key(0x10, false, true, 0, 0)},
         std::vector{KeyDown(0x10), KeyDown(kA, kShift), KeyUp(kA, kShift), KeyUp(0x10, kShift)}},
        {"right Shift",
         {KeyEvent(Platform::kVirtualKeyRightShift, true), KeyEvent(kA, true)},
         {Key(0x10, true, false, kCodeShift, kSideRightShift), Key(kA, true, false, kCodeShift, kSideRightShift)},
         std::vector{KeyDown(0x10), KeyDown(kA, kShift)}},
        {"both Shifts, the right one let go first",
         {KeyEvent(Platform::kVirtualKeyLeftShift, true), KeyEvent(Platform::kVirtualKeyRightShift, true),
          KeyEvent(kA, true), KeyEvent(Platform::kVirtualKeyRightShift, false), KeyEvent(kA, true)},
         {Key(0x10, true, false, kCodeShift, kSideLeftShift),
          Key(0x10, true, false, kCodeShift, kSideLeftShift | kSideRightShift),
          Key(kA, true, false, kCodeShift, kSideLeftShift | kSideRightShift),
          Key(0x10, false, true, kCodeShift, kSideLeftShift), Key(kA, true, true, kCodeShift, kSideLeftShift)},
         std::nullopt},
        {"Alt+F4 is a system key with the Alt bit and F4",
         {KeyEvent(Platform::kVirtualKeyLeftAlt, true), KeyEvent(kF4, true)},
         {Key(0x12, true, false, kCodeAlt, kSideLeftAlt), Key(kF4, true, false, kCodeAlt, kSideLeftAlt)},
         std::vector{KeyDown(0x12), KeyDown(kF4, kAlt)}},
        {"right Alt held before the window saw it",
         {HeldKey(Platform::kVirtualKeyAlt, true), HeldKey(Platform::kVirtualKeyRightAlt, true), CharEvent(u'x'),
          KeyEvent(Platform::kVirtualKeyRightAlt, true)},
         {Char(u'x', kCodeAlt), Key(0x12, true, true, kCodeAlt, kSideRightAlt)},
         std::vector{Character(u'x', kAlt), KeyDown(0x12, kAlt)}},
        {"virtual key 0 with Ctrl only is dropped",
         {KeyEvent(Platform::kVirtualKeyLeftControl, true), KeyEvent(0, true), KeyEvent(0, false)},
         {Key(0x11, true, false, kCodeCtrl, kSideLeftCtrl)},
         std::vector{KeyDown(0x11)}},
        {"virtual key 0 with Ctrl and Alt is a key code without key or character",
         {KeyEvent(Platform::kVirtualKeyLeftControl, true), KeyEvent(Platform::kVirtualKeyLeftAlt, true),
          KeyEvent(0, true)},
         {Key(0x11, true, false, kCodeCtrl, kSideLeftCtrl),
          Key(0x12, true, false, kCodeCtrl | kCodeAlt, kSideLeftCtrl | kSideLeftAlt),
          Char(0, kCodeCtrl | kCodeAlt, kSideLeftCtrl | kSideLeftAlt)},
         std::vector{KeyDown(0x11), KeyDown(0x12, kCtrl), Character(0, kCtrl | kAlt)}},
        {"a held key repeats with its previous state",
         {KeyEvent(kA, true), KeyEvent(kA, true), KeyEvent(kA, false)},
         {Key(kA, true, false, 0, 0), Key(kA, true, true, 0, 0), Key(kA, false, true, 0, 0)},
         std::vector{KeyDown(kA), KeyDown(kA), KeyUp(kA)}},
        {"characters carry Shift and Ctrl without sides",
         {HeldKey(Platform::kVirtualKeyShift, true), HeldKey(Platform::kVirtualKeyLeftShift, true),
          HeldKey(Platform::kVirtualKeyControl, true), CharEvent(u'B')},
         {Char(u'B', kCodeShift | kCodeCtrl)},
         std::vector{Character(u'B', kShift | kCtrl)}},
        {"a Windows key held: keys carry Cmd, characters go nowhere",
         {KeyEvent(Platform::kVirtualKeyLeftWindows, true), CharEvent(u'e'), KeyEvent(kA, true),
          KeyEvent(Platform::kVirtualKeyLeftWindows, false), CharEvent(u'e')},
         {Key(0x5B, true, false, kCodeCmd, kSideLeftCmd), Key(kA, true, false, kCodeCmd, kSideLeftCmd),
          Key(0x5B, false, true, 0, 0), Char(u'e', 0)},
         std::nullopt},
    };
    PlayRows(rows);
}

// Keys typed faster than the window takes them: each message is read with the keys held
// when it was posted, so a whole chord queued before the window looks reaches the
// control as it does one message at a time.
TEST_F(OSWindowInputTest, QueuedKeysCarryTheModifiersHeldWhenTheyWerePosted)
{
    constexpr uint32_t kA = 0x41;
    constexpr uint32_t kB = 0x42;
    // There is no script here: these rows are about the window's message queue, which the
    // injector's road does not have, so only the full log is compared.
    struct QueuedRow {
        const char* name;
        std::vector<PlatformEvent> events;
        Log expected;
    };
    // In each row the modifier is already up again by the time the window reads its first message.
    // Code that asked for the live key state would lose the Ctrl or Shift bit. The last B in the
    // second row is posted after Shift went up and so must carry no modifier.
    const QueuedRow rows[] = {
        {"Ctrl+A",
         {KeyEvent(Platform::kVirtualKeyLeftControl, true), KeyEvent(kA, true), CharEvent(u'\x01'),
          KeyEvent(kA, false), KeyEvent(Platform::kVirtualKeyLeftControl, false)},
         {Key(0x11, true, false, kCodeCtrl, kSideLeftCtrl), Key(kA, true, false, kCodeCtrl, kSideLeftCtrl),
          Char(0x01, kCodeCtrl), Key(kA, false, true, kCodeCtrl, kSideLeftCtrl),
          Key(0x11, false, true, 0, 0)}},
        {"Shift+B typed",
         {KeyEvent(Platform::kVirtualKeyLeftShift, true), KeyEvent(kB, true), CharEvent(u'B'), KeyEvent(kB, false),
          KeyEvent(Platform::kVirtualKeyLeftShift, false), KeyEvent(kB, true)},
         {Key(0x10, true, false, kCodeShift, kSideLeftShift), Key(kB, true, false, kCodeShift, kSideLeftShift),
          Char(u'B', kCodeShift), Key(kB, false, true, kCodeShift, kSideLeftShift), Key(0x10, false, true, 0, 0),
          Key(kB, true, false, 0, 0)}},
    };
    for (const QueuedRow& row : rows) {
        SCOPED_TRACE(row.name);
        mLog.clear();
        // The events are called without pumping in between, so all messages wait in the queue and
        // the key state is already the final one when Pump starts.
        for (const PlatformEvent& event : row.events)
            event(mSystem, mMain);
        Pump();
        EXPECT_EQ(mLog, row.expected);
        // The Shift+B row ends with B held. It is let go without a message, so a row added after
        // it would start with B up.
        mSystem.SetKeyState(kB, false);
    }
}

TEST_F(OSWindowInputTest, ButtonsAndWheelReachTheRootWindowWithTheMouseModifiers)
{
    constexpr uint32_t kBoth = LRootWindow::kModifierShift | LRootWindow::kModifierAlt;
    // A wheel call carries the point of the message that completes the notch: 60 at (20, 20) and
    // 60 at (21, 22) give one call at (21, 22). In the last row a remainder shared by both axes
    // would reach 200 on the second message and fire too early; kept apart, the vertical 100 + 20
    // makes the only call. Each wheel row ends with both remainders at 0, since PlayRows does not
    // reset them.
    const Row rows[] = {
        {"press and release",
         {ButtonEvent(1, true, 10, 12), ButtonEvent(1, false, 10, 12)},
         {ButtonCall(0, 1, 0, 10, 12), ButtonCall(1, 1, 0, 10, 12)},
         std::vector{Press(1, 10, 12), Release(1, 10, 12)}},
        {"Shift from the message, Alt from the key state",
         {HeldKey(Platform::kVirtualKeyShift, true), HeldKey(Platform::kVirtualKeyAlt, true),
          ButtonEvent(4, true, 30, 40), MoveEvent(31, 41), ButtonEvent(4, false, 31, 41)},
         {ButtonCall(0, 2, kBoth, 30, 40), MoveCall(31, 41, kBoth), ButtonCall(1, 2, kBoth, 31, 41)},
         std::vector{Press(2, 30, 40, kBoth), Move(31, 41, kBoth), Release(2, 31, 41, kBoth)}},
        {"right button and double-clicks of each button",
         {ButtonEvent(2, true, 5, 6), ButtonEvent(2, false, 5, 6), DoubleClickEvent(2, 5, 6), ButtonEvent(2, false, 5, 6),
          DoubleClickEvent(1, 7, 8), ButtonEvent(1, false, 7, 8), DoubleClickEvent(4, 9, 9), ButtonEvent(4, false, 9, 9)},
         {ButtonCall(0, 4, 0, 5, 6), ButtonCall(1, 4, 0, 5, 6), ButtonCall(2, 4, 0, 5, 6), ButtonCall(1, 4, 0, 5, 6),
          ButtonCall(2, 1, 0, 7, 8), ButtonCall(1, 1, 0, 7, 8), ButtonCall(2, 2, 0, 9, 9), ButtonCall(1, 2, 0, 9, 9)},
         std::vector{Press(4, 5, 6), Release(4, 5, 6), DoubleClick(4, 5, 6), Release(4, 5, 6), DoubleClick(1, 7, 8),
                     Release(1, 7, 8), DoubleClick(2, 9, 9), Release(2, 9, 9)}},
        {"60 and 60: one event on the second",
         {WheelEvent(60, 20, 20), WheelEvent(60, 21, 22)},
         {WheelCall(21, 22, 0, 1)},
         std::vector{Wheel(1, 21, 22)}},
        {"360 in one message: one event",
         {WheelEvent(360, 20, 20)},
         {WheelCall(20, 20, 0, 1)},
         std::vector{Wheel(1, 20, 20)}},
        {"-130: down, and 10 more makes nothing",
         {WheelEvent(-130, 3, 4), WheelEvent(10, 3, 4)},
         {WheelCall(3, 4, 0, 0)},
         std::vector{Wheel(0, 3, 4)}},
        {"horizontal, both ways, Ctrl from the message",
         {HeldKey(Platform::kVirtualKeyControl, true), WheelEvent(120, 8, 9, true), WheelEvent(-250, 8, 9, true),
          WheelEvent(10, 8, 9, true)},
         {WheelCall(8, 9, LRootWindow::kModifierCtrl, 3), WheelCall(8, 9, LRootWindow::kModifierCtrl, 2)},
         std::vector{Wheel(3, 8, 9, kCtrl), Wheel(2, 8, 9, kCtrl)}},
        {"each axis keeps its own remainder",
         {WheelEvent(100, 1, 1), WheelEvent(100, 1, 1, true), WheelEvent(-100, 1, 1, true), WheelEvent(20, 1, 1)},
         {WheelCall(1, 1, 0, 1)},
         std::vector{Wheel(1, 1, 1)}},
    };
    PlayRows(rows);
}

TEST_F(OSWindowInputTest, WheelRemaindersStayBelowANotchAndTheHorizontalWheelAnswersZero)
{
    struct Case {
        const char* name;
        std::vector<int32_t> deltas;
        bool horizontal;
        int32_t events;
        int32_t remainder;
    };
    // One message gives at most one event, however many notches it holds, and what is left keeps
    // its sign. -130 fires and leaves -10; 250 more makes 240, which fires once and leaves 0. Five
    // steps of 30 fire on the fourth, at 120, and leave 30.
    const Case cases[] = {
        {"60 + 60", {60, 60}, false, 1, 0},
        {"360", {360}, false, 1, 0},
        {"-130", {-130}, false, 1, -10},
        {"-130 + 250", {-130, 250}, false, 2, 0},
        {"fine steps of 30", {30, 30, 30, 30, 30}, false, 1, 30},
        {"horizontal 130", {130}, true, 1, 10},
        {"horizontal -119", {-119}, true, 0, -119},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        for (int32_t delta : c.deltas) {
            Platform::WindowMessage message;
            message.window = mMain;
            message.message = c.horizontal ? Platform::kMessageMouseHorizontalWheel : Platform::kMessageMouseWheel;
            // The delta is a signed 16-bit value in the high word. Going through uint16_t keeps a
            // negative one from spreading its sign into the upper bits: -130 becomes 0xFF7E and
            // then 0xFF7E0000. The low word stays 0, so no button or modifier is reported.
            message.wParam = static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
            const IntPoint screen = Screen(10, 10);
            // Wheel messages carry screen coordinates, unlike button and move messages, so the
            // client point is converted first.
            message.lParam = Platform::MakePointParam(screen.x, screen.y);
            // The message is dispatched directly because the test needs the window's answer, which
            // Pump throws away.
            EXPECT_EQ(Platform::DispatchWindowMessage(message), 0);
        }
        EXPECT_EQ(static_cast<int32_t>(mLog.size()), c.events);
        EXPECT_EQ(Window().GetWheelRemainder(c.horizontal ? 1 : 0), c.remainder);
        // The wheel that was not turned must be left alone.
        EXPECT_EQ(Window().GetWheelRemainder(c.horizontal ? 0 : 1), 0);
        // Back to nothing undelivered for the next case.
        const int32_t left = Window().GetWheelRemainder(c.horizontal ? 1 : 0);
        if (left != 0) {
            // Adds just enough to complete a notch in the direction of the remainder: 30 left gets
            // 90, -119 left gets -1. The event this makes lands in the log, which the next case
            // clears.
            Play({WheelEvent(left > 0 ? 120 - left : -120 - left, 1, 1, c.horizontal)});
            EXPECT_EQ(Window().GetWheelRemainder(c.horizontal ? 1 : 0), 0);
        }
    }
}

TEST_F(OSWindowInputTest, CaptureFollowsPressesAndEndsOverAnotherWindowWithNothingHeld)
{
    const IntPoint foreign{kForeignWindow.x + 10, kForeignWindow.y + 10};
    const IntPoint origin = Screen(0, 0);
    // The foreign point in the main window's client coordinates: where a captured
    // window sees it.
    const IntPoint outside{foreign.x - origin.x, foreign.y - origin.y};
    // These inject at a screen point and leave it to the system which window gets the event: the
    // one under the point, or the one that holds the capture. That is why the window handle goes
    // unused.
    const auto At = [](IntPoint point, uint32_t button, bool down) -> PlatformEvent {
        return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle) {
            system.InjectButtonAt(button, down, point.x, point.y);
        };
    };
    const auto MoveAt = [](IntPoint point) -> PlatformEvent {
        return [=](TestSupport::MemoryWindowSystem& system, Platform::WindowHandle) {
            system.InjectMouseMoveAt(point.x, point.y);
        };
    };
    struct Case {
        const char* name;
        std::vector<PlatformEvent> events;
        Log expected;
        std::vector<TestSupport::InputEvent> script;
        int32_t pressCount;
        bool captured;
    };
    // The press count does not fall with a release: the last case has two presses and one release
    // and still expects 2. It goes to 0 when the capture ends. CaptureLost in the scripts adds no
    // line to the log, because the release before it made the probe let go of the root window's
    // capture, and the move after it lies outside the window and reaches no control.
    const Case cases[] = {
        {"press inside: the window takes the capture",
         {ButtonEvent(1, true, 10, 12)},
         {ButtonCall(0, 1, 0, 10, 12)},
         {Press(1, 10, 12)},
         1,
         true},
        {"press inside, release over another window: the capture ends and the up still arrives",
         {ButtonEvent(1, true, 10, 12), At(foreign, 1, false)},
         {ButtonCall(0, 1, 0, 10, 12), ButtonCall(1, 1, 0, outside.x, outside.y)},
         {Press(1, 10, 12), Release(1, outside.x, outside.y), CaptureLost()},
         0,
         false},
        {"release inside keeps the capture; a move over another window then ends it",
         {ButtonEvent(1, true, 10, 12), ButtonEvent(1, false, 10, 12), MoveAt(foreign)},
         {ButtonCall(0, 1, 0, 10, 12), ButtonCall(1, 1, 0, 10, 12)},
         {Press(1, 10, 12), Release(1, 10, 12), CaptureLost(), Move(outside.x, outside.y)},
         0,
         false},
        {"moving out with the button held keeps the capture",
         {ButtonEvent(1, true, 10, 12), MoveAt(foreign)},
         {ButtonCall(0, 1, 0, 10, 12), MoveCall(outside.x, outside.y)},
         {Press(1, 10, 12), Move(outside.x, outside.y)},
         1,
         true},
        {"another button still held over another window keeps the capture",
         {ButtonEvent(1, true, 10, 12), ButtonEvent(2, true, 10, 12), At(foreign, 1, false)},
         {ButtonCall(0, 1, 0, 10, 12), ButtonCall(0, 4, 0, 10, 12), ButtonCall(1, 1, 0, outside.x, outside.y)},
         {Press(1, 10, 12), Press(4, 10, 12), Release(1, outside.x, outside.y)},
         2,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mShortLog.clear();
        Play(c.events);
        EXPECT_EQ(mLog, c.expected);
        EXPECT_EQ(ThroughInjector(c.script), mShortLog);
        EXPECT_EQ(Window().GetPressCount(), c.pressCount);
        EXPECT_EQ(Window().HoldsCapture(), c.captured);
        // Compares the window's own idea of the capture with the system's, which could drift
        // apart.
        EXPECT_EQ(mSystem.GetCapture(), c.captured ? mMain : nullptr);
        // Nothing held and the capture gone before the next case.
        for (uint32_t button : {1u, 2u, 4u})
            mSystem.SetKeyState(button, false);
        mSystem.ReleaseCapture();
        Pump();
        // The root window's capture is separate from the system's. Cases that end with a button
        // down have had no release to make the probe give it up, so it is dropped here as well.
        mProbeRCPtr->GetRootWindow()->ReleaseCapture();
        // No release message was sent for the buttons cleared above, so the count can only have
        // gone with the capture.
        EXPECT_EQ(Window().GetPressCount(), 0);
    }
}

TEST_F(OSWindowInputTest, MovesTakeTheCaptureOnlyInFrontAndOffTheFrame)
{
    struct Case {
        const char* name;
        bool foregroundElsewhere;
        bool overCaption;
        bool captured;
    };
    // No button is pressed in any of these cases: a move alone takes the capture, provided the
    // program is in front and the pointer is over the client area.
    const Case cases[] = {
        {"in front, over the client area", false, false, true},
        {"in front, over the caption", false, true, false},
        {"another program in front", true, false, false},
    };
    // The rectangle includes the frame, so a point 5 below its top edge lies in the caption.
    const Platform::WindowRect frame = mSystem.GetWindowRect(mMain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mSystem.SetForegroundElsewhere(c.foregroundElsewhere);
        if (c.overCaption)
            mSystem.InjectMouseMoveAt(frame.x + 40, frame.y + 5);
        else
            mSystem.InjectMouseMove(mMain, 40, 40);
        Pump();
        EXPECT_EQ(Window().HoldsCapture(), c.captured);
        EXPECT_EQ(mSystem.GetCapture(), c.captured ? mMain : nullptr);
        // Ends the capture a case may have taken, so the next one shows whether its own move takes
        // it.
        mSystem.ReleaseCapture();
        Pump();
    }
    // A held capture goes once the pointer, nothing held, reaches the frame.
    mSystem.SetForegroundElsewhere(false);
    mSystem.InjectMouseMove(mMain, 40, 40);
    Pump();
    ASSERT_TRUE(Window().HoldsCapture());
    // The move is injected by screen point, as the frame lies outside the client area. It still
    // reaches the main window, which then gives up the capture it held.
    mSystem.InjectMouseMoveAt(frame.x + 40, frame.y + 5);
    Pump();
    EXPECT_FALSE(Window().HoldsCapture());
    EXPECT_EQ(mSystem.GetCapture(), nullptr);
}

TEST_F(OSWindowInputTest, FocusMessagesAndCaptureChanges)
{
    // A press without a focus control gives the window the keyboard focus, and the
    // focus message brings the root control's focus back.
    Root()->ClearFocusControl();
    mSystem.SetFocus(nullptr);
    Pump();
    // Without this the later check could pass on a focus the window had never lost.
    ASSERT_EQ(mSystem.GetFocus(), nullptr);
    Play({ButtonEvent(1, true, 10, 12)});
    EXPECT_EQ(mSystem.GetFocus(), mMain);
    EXPECT_EQ(Root()->GetFocusControl().Get(), mProbeRCPtr.Get());
    ASSERT_TRUE(Window().HoldsCapture());

    // Losing the focus gives up the capture and deactivates the root window.
    mSystem.SetFocus(nullptr);
    Pump();
    EXPECT_FALSE(Window().HoldsCapture());
    EXPECT_EQ(mSystem.GetCapture(), nullptr);
    EXPECT_EQ(Window().GetPressCount(), 0);
    EXPECT_FALSE(Root()->GetFocusControl());
    // The button was never released, so the key state still has it down. It is cleared without a
    // message so that the next press starts from nothing held.
    mSystem.SetKeyState(1, false);

    // With a focus control a press leaves the keyboard focus where it is.
    mProbeRCPtr->SetFocus(true);
    Play({ButtonEvent(1, true, 10, 12), ButtonEvent(1, false, 10, 12)});
    EXPECT_EQ(mSystem.GetFocus(), nullptr);

    // Another window taking the capture: the press count goes and the root window's
    // capture holder hears of it.
    Play({ButtonEvent(1, true, 10, 12)});
    // The press and release before this left the count at 1, since a release does not lower it,
    // and this press makes it 2.
    ASSERT_EQ(Window().GetPressCount(), 2);
    mLog.clear();
    Platform::WindowMessage message;
    message.window = mMain;
    message.message = Platform::kMessageCaptureChanged;
    // For this message lParam is the handle of the window that gets the capture. The value only
    // has to differ from mMain and is not a real window.
    message.lParam = 0x1234;
    Platform::DispatchWindowMessage(message);
    EXPECT_EQ(Window().GetPressCount(), 0);
    EXPECT_FALSE(Window().HoldsCapture());
    EXPECT_EQ(mLog, (Log{"OnCaptureLost()"}));
    // The window taking it itself changes nothing.
    mSystem.SetKeyState(1, false);
    Play({ButtonEvent(1, true, 10, 12)});
    // The same message now names the main window itself as the new holder, which must not be taken
    // for a loss.
    message.lParam = static_cast<int64_t>(reinterpret_cast<intptr_t>(mMain));
    mLog.clear();
    Platform::DispatchWindowMessage(message);
    // The earlier message set the count back to 0, so this single press makes it 1.
    EXPECT_EQ(Window().GetPressCount(), 1);
    EXPECT_TRUE(Window().HoldsCapture());
    EXPECT_TRUE(mLog.empty());

    // The non-client buttons bring the focus back as the focus message does.
    for (uint32_t button : {Platform::kMessageNcLeftButtonDown, Platform::kMessageNcMiddleButtonDown,
                            Platform::kMessageNcRightButtonDown}) {
        // The focus is taken away before each button, so that each one has to bring it back by
        // itself and cannot pass on the work of the one before.
        message.message = Platform::kMessageKillFocus;
        Platform::DispatchWindowMessage(message);
        ASSERT_FALSE(Root()->GetFocusControl());
        message.message = button;
        Platform::DispatchWindowMessage(message);
        EXPECT_EQ(Root()->GetFocusControl().Get(), mProbeRCPtr.Get());
    }
}

TEST_F(OSWindowInputTest, ADisabledWindowDropsItsInput)
{
    mSystem.EnableWindow(mMain, false);
    // The vertical delta of 60 is below a notch and would give no call even in an enabled window.
    // It is there for the remainder check below: input to a disabled window must not be added up
    // either.
    Play({KeyEvent(0x41, true), CharEvent(u'a'), ButtonEvent(1, true, 10, 12), MoveEvent(11, 12),
          WheelEvent(60, 10, 10), WheelEvent(120, 10, 10, true), ButtonEvent(1, false, 10, 12)});
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(Window().GetPressCount(), 0);
    EXPECT_FALSE(Window().HoldsCapture());
    EXPECT_EQ(Window().GetWheelRemainder(0), 0);
    EXPECT_EQ(Window().GetWheelRemainder(1), 0);

    mSystem.EnableWindow(mMain, true);
    // Enabling the window brings input back at once. The release reports previous state 1, as each
    // key release does.
    Play({KeyEvent(0x41, false)});
    EXPECT_EQ(mLog, (Log{Key(0x41, false, true, 0, 0)}));
}

TEST_F(OSWindowInputTest, AWindowWithoutRootWindowForwardsNothingAndTakesNoCapture)
{
    // The owner creates the OSWindow and later deletes it. No root window is attached to it, which
    // is the case under test.
    OSWindowOwner owner;
    OSWindow& bare = owner.Create();
    ASSERT_TRUE(bare.CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(QSW("bare")),
                              Platform::kStyleOverlappedWindow, {400, 400, 200, 100}, nullptr));
    const Platform::WindowHandle handle = bare.GetWindowHandle();
    mSystem.ShowWindow(handle, Platform::kShowNormal);
    Pump();
    // Showing a second window may have sent messages to the main window. They are cleared so that
    // the log shows only what the three events below cause.
    mLog.clear();
    mSystem.InjectButton(handle, 1, true, 5, 5);
    mSystem.InjectKey(handle, 0x41, true);
    mSystem.InjectWheel(handle, 120, 5, 5);
    Pump();
    EXPECT_EQ(bare.GetPressCount(), 0);
    EXPECT_FALSE(bare.HoldsCapture());
    // The probe belongs to the main window, so an empty log shows that input for the bare window
    // did not end up there.
    EXPECT_TRUE(mLog.empty());
    owner.Delete(bare);
}

} // namespace OSWindowInputTests
} // namespace QS
