// The OS window's input: keys, characters, mouse buttons with the capture protocol,
// moves, the wheel and focus. Input of a disabled window is dropped here: on this
// system the window layer, not the window system, keeps a disabled window deaf, while
// its painting goes on.
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {
namespace {

// One notch of the wheel.
constexpr int32_t kWheelNotch = 120;

bool IsWindowsKeyDown(Platform::IWindowSystem& system)
{
    return Platform::IsKeyDown(system, Platform::kVirtualKeyLeftWindows) ||
           Platform::IsKeyDown(system, Platform::kVirtualKeyRightWindows);
}

bool AnyMouseButtonDown(Platform::IWindowSystem& system)
{
    return Platform::IsKeyDown(system, Platform::kVirtualKeyLeftButton) ||
           Platform::IsKeyDown(system, Platform::kVirtualKeyMiddleButton) ||
           Platform::IsKeyDown(system, Platform::kVirtualKeyRightButton);
}

bool Contains(const Platform::WindowRect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && int64_t{x} < int64_t{rect.x} + rect.width &&
           int64_t{y} < int64_t{rect.y} + rect.height;
}


// Input reaches the root window only from a live window that is enabled.
bool AcceptsInput(Platform::WindowHandle handle)
{
    return handle != nullptr && Platform::GetWindowSystem().IsEnabled(handle);
}

} // namespace

uint32_t OSWindow::KeyModifierFlags(uint32_t keyFlags) const
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    uint32_t flags = 0;
    if (Platform::IsKeyDown(system, Platform::kVirtualKeyShift)) {
        flags |= kModifierShift;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyLeftShift))
            flags |= kModifierLeftShift;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyRightShift))
            flags |= kModifierRightShift;
    }
    if (Platform::IsKeyDown(system, Platform::kVirtualKeyControl)) {
        flags |= kModifierCtrl;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyLeftControl))
            flags |= kModifierLeftCtrl;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyRightControl))
            flags |= kModifierRightCtrl;
    }
    if (Platform::IsKeyDown(system, Platform::kVirtualKeyLeftWindows))
        flags |= kModifierCmd | kModifierLeftCmd;
    if (Platform::IsKeyDown(system, Platform::kVirtualKeyRightWindows))
        flags |= kModifierCmd | kModifierRightCmd;
    // Alt counts only through the message's context code: a key typed while Alt is down
    // in another program's window does not carry it.
    if ((keyFlags & Platform::kKeyFlagAltDown) != 0) {
        flags |= kModifierAlt;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyLeftAlt))
            flags |= kModifierLeftAlt;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyRightAlt))
            flags |= kModifierRightAlt;
    }
    return flags;
}

uint32_t OSWindow::MouseModifierFlags(uint64_t mouseFlags) const
{
    uint32_t flags = 0;
    if ((mouseFlags & Platform::kMouseFlagShift) != 0)
        flags |= kModifierShift;
    if ((mouseFlags & Platform::kMouseFlagControl) != 0)
        flags |= kModifierCtrl;
    if (Platform::IsKeyDown(Platform::GetWindowSystem(), Platform::kVirtualKeyAlt))
        flags |= kModifierAlt;
    return flags;
}

int64_t OSWindow::OnKeyMessage(const Platform::WindowMessage& message)
{
    // Key messages never reach the system's default: Alt and F10 open no menu, and
    // Alt+F4 closes nothing by itself (the application binds it to its exit request).
    if (!AcceptsInput(mHandle) || !mRootWindowRCPtr)
        return 0;
    const uint32_t virtualKey = static_cast<uint32_t>(message.wParam & 0xFF);
    const uint32_t keyFlags = Platform::KeyMessageFlags(message.lParam);
    const bool down = message.message == Platform::kMessageKeyDown || message.message == Platform::kMessageSysKeyDown;
    const bool systemKey =
        message.message == Platform::kMessageSysKeyDown || message.message == Platform::kMessageSysKeyUp;
    const uint32_t modifiers = KeyModifierFlags(keyFlags);
    KeyCode key;
    if (virtualKey != 0) {
        const bool previous = down ? (keyFlags & Platform::kKeyFlagRepeat) != 0 : true;
        key = KeyCode::FromKeyMessage(virtualKey, down, previous, modifiers);
    } else {
        // A key without a virtual key (an input method's) means something only as a
        // Ctrl+Alt chord, unless it came as a system key.
        constexpr uint32_t kCtrlAlt = kModifierCtrl | kModifierAlt;
        if (!systemKey && (modifiers & kCtrlAlt) != kCtrlAlt)
            return 0;
        key = KeyCode::FromCharMessage(0, modifiers);
    }
    RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    rootRCPtr->OnKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
    return 0;
}

int64_t OSWindow::OnCharMessage(const Platform::WindowMessage& message)
{
    if (!AcceptsInput(mHandle) || !mRootWindowRCPtr)
        return 0;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    // Characters typed with a Windows key held belong to the system's shortcuts.
    if (IsWindowsKeyDown(system))
        return 0;
    uint32_t modifiers = 0;
    if (Platform::IsKeyDown(system, Platform::kVirtualKeyShift))
        modifiers |= kModifierShift;
    if (Platform::IsKeyDown(system, Platform::kVirtualKeyControl))
        modifiers |= kModifierCtrl;
    if ((Platform::KeyMessageFlags(message.lParam) & Platform::kKeyFlagAltDown) != 0)
        modifiers |= kModifierAlt;
    const KeyCode key = KeyCode::FromCharMessage(static_cast<uint32_t>(message.wParam & 0xFFFF), modifiers);
    RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    rootRCPtr->OnKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
    return 0;
}

int64_t OSWindow::OnMouseButtonMessage(const Platform::WindowMessage& message, int32_t kind, uint32_t button)
{
    if (!AcceptsInput(mHandle))
        return 0;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    const uint32_t modifiers = MouseModifierFlags(message.wParam);
    mLastMousePosition = {Platform::PointParamX(message.lParam), Platform::PointParamY(message.lParam)};
    // The root window may end this window from its handlers; it stays alive for the call.
    RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;

    if (kind != LRootWindow::kRelease) {
        if (rootRCPtr && !rootRCPtr->GetFocusControl())
            system.SetFocus(mHandle);
        mMouseButtons |= button;
        if (rootRCPtr) {
            if (mPressCount++ == 0 && !mCaptured) {
                system.SetCapture(mHandle);
                mCaptured = true;
            }
            rootRCPtr->OnMouseButton(kind, static_cast<int32_t>(button), modifiers, mLastMousePosition, 0);
        }
        return 0;
    }

    mMouseButtons &= ~button;
    if (!rootRCPtr)
        return 0;
    int32_t screenX = mLastMousePosition.x;
    int32_t screenY = mLastMousePosition.y;
    system.ClientToScreen(mHandle, screenX, screenY);
    // Released over another window with nothing held any more: this window lets the
    // mouse go, so the other window gets the next moves.
    if (system.WindowFromPoint(screenX, screenY) != mHandle && !AnyMouseButtonDown(system) && mPressCount != 0) {
        mPressCount = 0;
        mCaptured = false;
        rootRCPtr->OnMouseButton(LRootWindow::kRelease, static_cast<int32_t>(button), modifiers, mLastMousePosition,
                                 0);
        if (mHandle != nullptr && system.GetCapture() == mHandle)
            system.ReleaseCapture();
        return 0;
    }
    rootRCPtr->OnMouseButton(LRootWindow::kRelease, static_cast<int32_t>(button), modifiers, mLastMousePosition, 0);
    return 0;
}

int64_t OSWindow::OnMouseMoveMessage(const Platform::WindowMessage& message)
{
    if (!AcceptsInput(mHandle))
        return 0;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    const IntPoint point{Platform::PointParamX(message.lParam), Platform::PointParamY(message.lParam)};
    int32_t screenX = point.x;
    int32_t screenY = point.y;
    system.ClientToScreen(mHandle, screenX, screenY);
    const auto overFrame = [&] {
        int32_t originX = 0;
        int32_t originY = 0;
        system.ClientToScreen(mHandle, originX, originY);
        Platform::WindowRect client = system.GetClientRect(mHandle);
        client.x = originX;
        client.y = originY;
        return !Contains(client, screenX, screenY) && Contains(system.GetWindowRect(mHandle), screenX, screenY);
    };

    // The window keeps the mouse while it is in front, so that it sees the pointer
    // leave; it lets go once nothing is held over another window or over its frame.
    if (mCaptured) {
        const bool overOther = system.WindowFromPoint(screenX, screenY) != mHandle;
        if (!AnyMouseButtonDown(system) && (overOther || overFrame())) {
            mCaptured = false;
            if (system.GetCapture() == mHandle)
                system.ReleaseCapture();
        }
    } else if (system.GetForegroundWindow() == mHandle && system.WindowFromPoint(screenX, screenY) == mHandle &&
               !overFrame()) {
        // The window has no parent frame, so only its own place in front counts; with
        // no window of this program in front (another program has the input) it takes
        // nothing. A move that reaches it from over another window (one a capture
        // elsewhere sent here) takes nothing either: it would only be let go again.
        system.SetCapture(mHandle);
        mCaptured = true;
    }

    mLastMousePosition = point;
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->OnMouseMove(mLastMousePosition, MouseModifierFlags(message.wParam), 0);
    return 0;
}

int64_t OSWindow::OnWheelMessage(const Platform::WindowMessage& message, int32_t index)
{
    if (!AcceptsInput(mHandle))
        return 0;
    const int32_t delta = static_cast<int16_t>((message.wParam >> 16) & 0xFFFF);
    int32_t& remainder = mWheelRemainders[index & 1];
    remainder += delta;
    int32_t direction = 0;
    if (remainder >= kWheelNotch)
        direction = index == 0 ? 1 : 3;
    else if (remainder <= -kWheelNotch)
        direction = index == 0 ? 0 : 2;
    else
        return 0;
    // Whole notches go; what is left keeps its sign, so fine wheels add up per axis.
    remainder %= kWheelNotch;

    IntPoint screen{Platform::PointParamX(message.lParam), Platform::PointParamY(message.lParam)};
    ScreenToClient(mLastMousePosition, screen);
    // One event per message, however many notches it carried.
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->OnMouseWheel(mLastMousePosition, MouseModifierFlags(message.wParam & 0xFFFF), direction);
    return 0;
}

int64_t OSWindow::OnCaptureChanged(const Platform::WindowMessage& message)
{
    if (Platform::HandleFromParam(message.lParam) == mHandle)
        return 0;
    mPressCount = 0;
    mCaptured = false;
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->OnCaptureLost();
    return 0;
}

int64_t OSWindow::OnSetFocus()
{
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->RestoreFocus();
    return 0;
}

int64_t OSWindow::OnKillFocus()
{
    if (mCaptured) {
        mCaptured = false;
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        if (mHandle != nullptr && system.GetCapture() == mHandle)
            system.ReleaseCapture();
    }
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->OnWindowDeactivated();
    return 0;
}

int64_t OSWindow::OnNonClientButtonDown()
{
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->RestoreFocus();
    return 0;
}

} // namespace QS
