// Sequences of platform events for one OS window of an application on the in-memory
// window system: moves at client and screen points, presses, releases and
// double-clicks of each button, wheel deltas on both axes, keys down and up (the
// modifiers on either side and the Windows keys among them), characters, another window
// taking or the window losing the capture, focus moves, another program's window under
// the pointer or in front, enabling and disabling, the close message and command,
// destruction, messages handed to the window object after its window went, and idle
// passes that delete ended windows. After every event:
//   - the press count is never below 0;
//   - after a move, with no button held over another window, the window keeps no
//     capture (neither its flag nor the system's);
//   - the wheel remainders lie within one notch (-120, 120);
//   - no call reaches the root window once the OS window is gone (the root control
//     checks it on every input call; the root window is kept alive to hear one).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace {

using namespace QS;
using FuzzSupport::Bytes;
using FuzzSupport::Check;

void Require(bool condition, const char* invariant)
{
    if (!condition)
        std::fprintf(stderr, "broken: %s\n", invariant);
    Check(condition);
}

Platform::WindowHandle gWindow = nullptr;

// The root control: every input call must come while the OS window still exists.
class LWatchControl : public LControl {
public:
    LWatchControl() : LControl(nullptr, WString(QSW("watch"))) {}

    Result OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override
    {
        Live();
        return LControl::OnMouseMove(moveRCPtr);
    }
    Result OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) override
    {
        Live();
        return LControl::OnMouseDown(buttonRCPtr);
    }
    Result OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override
    {
        Live();
        return LControl::OnMouseUp(buttonRCPtr);
    }
    Result OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) override
    {
        Live();
        return LControl::OnMouseWheel(wheelRCPtr);
    }
    Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) override
    {
        Live();
        return LControl::OnKeyEvent(keyRCPtr);
    }
    Result OnCaptureLost() override
    {
        Live();
        return LControl::OnCaptureLost();
    }

private:
    static void Live() { Require(Platform::GetWindowSystem().IsWindow(gWindow), "no call after the window went"); }
};

const uint32_t kButtons[] = {1, 2, 4};
const uint32_t kKeys[] = {0x41, 0x73, 0x09, 0x00, 0x10, 0x11, 0x12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x5B, 0x5C, 0x79};
const char16_t kCharacters[] = {u'a', u'Z', 9, 13, 0, 0xFFFF};
const uint32_t kInputMessages[] = {
    Platform::kMessageMouseMove,         Platform::kMessageLeftButtonDown, Platform::kMessageLeftButtonUp,
    Platform::kMessageRightButtonDown,   Platform::kMessageMouseWheel,    Platform::kMessageMouseHorizontalWheel,
    Platform::kMessageKeyDown,           Platform::kMessageSysKeyDown,    Platform::kMessageChar,
    Platform::kMessageKillFocus,     Platform::kMessageSetFocus,
    Platform::kMessageNcLeftButtonDown,  Platform::kMessageClose,         Platform::kMessageSysCommand,
};

bool AnyButtonDown(Platform::IWindowSystem& system)
{
    for (uint32_t key : {Platform::kVirtualKeyLeftButton, Platform::kVirtualKeyRightButton,
                         Platform::kVirtualKeyMiddleButton}) {
        bool down = false;
        bool toggled = false;
        system.GetKeyState(key, down, toggled);
        if (down)
            return true;
    }
    return false;
}

void Pump(TestSupport::MemoryWindowSystem& system)
{
    Platform::WindowMessage message;
    // Bounded: a handler may post again, never forever.
    for (int i = 0; i < 256 && system.PeekMessage(message, true); ++i)
        Platform::DispatchWindowMessage(message);
}

void Run(Bytes& in)
{
    TestSupport::MemoryWindowSystem system;
    Platform::InstallWindowSystem(&system);
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(LControlFactory::Create(QSW("Fuzz"))));
    // Another window of this program beside the fuzzed one, and another program's
    // window further off.
    Platform::WindowCreation creation;
    creation.style = Platform::kStyleOverlappedWindow;
    creation.rect = {500, 100, 300, 200};
    const Platform::WindowHandle other = system.CreateTopLevelWindow(creation, nullptr);
    system.ShowWindow(other, Platform::kShowNormal);
    const Platform::WindowRect foreign{900, 100, 300, 200};

    RCPtr<LRootWindow> rootRCPtr;
    {
        OSWindowOwner owner;
        OSWindow* window = &owner.Create();
        // Owned by the other window: a dialog, so no placement is written at its end.
        Check(window->CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(QSW("fuzzed")),
                               Platform::kStyleOverlappedWindow, {100, 100, 300, 200}, other));
        window->CreateRendererAndRootWindow(2);
        gWindow = window->GetWindowHandle();
        rootRCPtr = window->GetRootWindow();
        RCPtr<LControl> watchRCPtr(new LWatchControl);
        rootRCPtr->SetRootControl(watchRCPtr);
        system.ShowWindow(gWindow, Platform::kShowNormal);
        system.SetFocus(gWindow);
        Pump(system);

        for (int count = 0; count < 400 && !in.AtEnd(); ++count) {
            const uint8_t kind = in.Byte();
            // Client points from a little left of and above the window to beyond it;
            // screen points over the whole stage.
            const int32_t x = static_cast<int32_t>(in.Byte()) * 2 - 60;
            const int32_t y = static_cast<int32_t>(in.Byte()) - 40;
            const int32_t screenX = static_cast<int32_t>(in.Byte()) * 5;
            const int32_t screenY = static_cast<int32_t>(in.Byte()) * 2;
            bool move = false;
            switch (kind % 20) {
            case 0:
            case 1:
                system.InjectMouseMove(gWindow, x, y);
                move = true;
                break;
            case 2:
                system.InjectMouseMoveAt(screenX, screenY);
                move = true;
                break;
            case 3:
                system.InjectButton(gWindow, in.Pick(kButtons), true, x, y);
                break;
            case 4:
                system.InjectButton(gWindow, in.Pick(kButtons), false, x, y);
                break;
            case 5:
                system.InjectButtonAt(in.Pick(kButtons), (in.Byte() & 1) != 0, screenX, screenY);
                break;
            case 6:
                system.InjectDoubleClick(gWindow, in.Pick(kButtons), x, y);
                break;
            case 7:
            case 8: {
                const int32_t delta = static_cast<int16_t>(in.Byte() | (in.Byte() << 8));
                if (kind % 20 == 7)
                    system.InjectWheel(gWindow, delta, x, y);
                else
                    system.InjectHorizontalWheel(gWindow, delta, x, y);
                break;
            }
            case 9:
                system.InjectKey(gWindow, in.Pick(kKeys), (in.Byte() & 1) != 0);
                break;
            case 10:
                system.InjectChar(gWindow, in.Pick(kCharacters));
                break;
            case 11:
                // Only the window itself takes its capture; others take it from it.
                if ((in.Byte() & 1) != 0)
                    system.SetCapture(other);
                else
                    system.ReleaseCapture();
                break;
            case 12: {
                const uint8_t which = in.Byte() % 3;
                system.SetFocus(which == 0 ? nullptr : which == 1 ? other : gWindow);
                break;
            }
            case 13:
                if ((in.Byte() & 1) != 0)
                    system.SetForegroundElsewhere((in.Byte() & 1) != 0);
                else if (in.Byte() & 1)
                    system.AddForeignWindow(foreign);
                else
                    system.ClearForeignWindows();
                break;
            case 14:
                system.EnableWindow(gWindow, !system.IsEnabled(gWindow));
                break;
            case 15: {
                Platform::WindowMessage close;
                close.window = gWindow;
                close.message = (in.Byte() & 1) != 0 ? Platform::kMessageClose : Platform::kMessageSysCommand;
                close.wParam = Platform::kSysCommandClose;
                system.PostWindowMessage(close);
                break;
            }
            case 16:
                if (in.Byte() % 4 == 0)
                    system.DestroyTopLevelWindow(gWindow);
                break;
            case 17:
                // A message that reaches the object straight, also after its window went.
                if (window != nullptr) {
                    Platform::WindowMessage message;
                    message.window = gWindow;
                    message.message = in.Pick(kInputMessages);
                    message.wParam = static_cast<uint64_t>(in.Byte()) << 16 | in.Byte();
                    message.lParam = Platform::MakePointParam(x, y);
                    if (message.message == Platform::kMessageSysCommand)
                        message.wParam = Platform::kSysCommandClose;
                    window->OnWindowMessage(message);
                }
                break;
            case 18:
                system.ShowWindow(gWindow, (in.Byte() & 1) != 0 ? Platform::kShowHide : Platform::kShowNormal);
                break;
            default:
                // The idle pass: windows that ended are deleted.
                if (window != nullptr && window->HasEnded()) {
                    owner.Collect();
                    window = nullptr;
                }
                break;
            }
            Pump(system);

            if (window == nullptr)
                continue;
            Require(window->GetPressCount() >= 0, "the press count is never below 0");
            for (int32_t axis = 0; axis < 2; ++axis) {
                const int32_t remainder = window->GetWheelRemainder(axis);
                Require(remainder > -120 && remainder < 120, "wheel remainders stay within one notch");
            }
            if (move && system.IsWindow(gWindow) && system.IsEnabled(gWindow) && !AnyButtonDown(system)) {
                int32_t cursorX = 0;
                int32_t cursorY = 0;
                system.GetCursorPos(cursorX, cursorY);
                if (system.WindowFromPoint(cursorX, cursorY) != gWindow) {
                    Require(!window->HoldsCapture(), "no capture flag with nothing held over another window");
                    Require(system.GetCapture() != gWindow, "no capture kept with nothing held over another window");
                }
            }
        }
    }
    // The owner deleted every window; the root window heard nothing after its window went.
    rootRCPtr->SetRootControl(nullptr);
    rootRCPtr = nullptr;
    appRCPtr->ReleaseInternalReferences();
    appRCPtr = nullptr;
    Platform::InstallWindowSystem(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    Run(in);
    return 0;
}
