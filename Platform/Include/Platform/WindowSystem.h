#pragma once
// The window system of the user-interface thread: its message queue and loop, top-level
// windows with their state, screens, key and mouse state, cursors, message boxes and the
// clock the interface runs by. One backend serves the process at a time (installed with
// InstallWindowSystem); the free functions below reach it. Without one installed the
// process is headless: no windows can be made, the queue still works (posting, quit,
// timers without windows), message boxes go to the recorder or the debug output, and
// the clock is the monotonic one.
//
//   Platform::WindowCreation creation;
//   creation.kind = Platform::WindowKind::Main;
//   creation.style = Platform::kStyleOverlappedWindow;
//   creation.rect = {0, 0, 324, 200};
//   Platform::WindowHandle window = Platform::CreateTopLevelWindow(creation, &handler);
//   int32_t exitCode = Platform::RunMessageLoop([&](int32_t count) { return count < 2; });
//
// Messages carry the message numbers below. A message to a window goes to the handler
// the window was made with; a message to no window goes to the loop's caller (a thread
// message) and is dropped when nobody takes it.
//
// Threading: one thread owns the window system (the thread that installed it, or the
// first to use the headless one): it makes windows, pulls messages and asks for state.
// PostWindowMessage and PostQuit may be called from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Windowing.h"

namespace Platform {

struct CursorObject;
using CursorHandle = CursorObject*;

// Message numbers, the values the Windows system gives the same messages.
inline constexpr uint32_t kMessageCreate = 0x0001;
inline constexpr uint32_t kMessageDestroy = 0x0002;
inline constexpr uint32_t kMessageSize = 0x0005;
inline constexpr uint32_t kMessageActivate = 0x0006;
inline constexpr uint32_t kMessagePaint = 0x000F;
inline constexpr uint32_t kMessageClose = 0x0010;
inline constexpr uint32_t kMessageQuit = 0x0012;
inline constexpr uint32_t kMessageCopyData = 0x004A;
inline constexpr uint32_t kMessageKeyDown = 0x0100;
inline constexpr uint32_t kMessageKeyUp = 0x0101;
inline constexpr uint32_t kMessageChar = 0x0102;
inline constexpr uint32_t kMessageSysKeyDown = 0x0104;
inline constexpr uint32_t kMessageSysCommand = 0x0112;
inline constexpr uint32_t kMessageTimer = 0x0113;
inline constexpr uint32_t kMessageMouseMove = 0x0200;
inline constexpr uint32_t kMessageLeftButtonDown = 0x0201;
inline constexpr uint32_t kMessageLeftButtonUp = 0x0202;
inline constexpr uint32_t kMessageRightButtonDown = 0x0204;
inline constexpr uint32_t kMessageRightButtonUp = 0x0205;
inline constexpr uint32_t kMessageMouseWheel = 0x020A;
inline constexpr uint32_t kMessageLeftButtonDoubleClick = 0x0203;
inline constexpr uint32_t kMessageMiddleButtonDown = 0x0207;
inline constexpr uint32_t kMessageMiddleButtonUp = 0x0208;
inline constexpr uint32_t kMessageSysKeyUp = 0x0105;
inline constexpr uint32_t kMessageMove = 0x0003;
inline constexpr uint32_t kMessageSetFocus = 0x0007;
inline constexpr uint32_t kMessageKillFocus = 0x0008;
inline constexpr uint32_t kMessageEraseBackground = 0x0014;
inline constexpr uint32_t kMessageDisplayChange = 0x007E;
inline constexpr uint32_t kMessageNcLeftButtonDown = 0x00A1;
inline constexpr uint32_t kMessageNcRightButtonDown = 0x00A4;
inline constexpr uint32_t kMessageNcMiddleButtonDown = 0x00A7;
inline constexpr uint32_t kMessageSysTimer = 0x0118;
inline constexpr uint32_t kMessageEnterIdle = 0x0121;
inline constexpr uint32_t kMessageRightButtonDoubleClick = 0x0206;
inline constexpr uint32_t kMessageMiddleButtonDoubleClick = 0x0209;
inline constexpr uint32_t kMessageMouseHorizontalWheel = 0x020E;
inline constexpr uint32_t kMessageSizing = 0x0214;
inline constexpr uint32_t kMessageCaptureChanged = 0x0215;
inline constexpr uint32_t kMessagePowerBroadcast = 0x0218;
// Files dropped on the window: wParam the mouse flags, lParam the screen point
// (MakePointParam), the payload the paths (EncodeDroppedFiles).
inline constexpr uint32_t kMessageDropFiles = 0x0233;
// A drag of files over a window while it hovers, for the window to take or refuse as it
// goes (the Windows system calls the window's drop target; here they are messages, in
// the application range, which that system never sends). They come through the queue,
// and the sender hears the answer: the drop effect, 1 when the window takes a copy of
// the files, 0 when it refuses them. wParam the mouse flags, lParam the screen point.
// Enter's payload is the paths when known so early (EncodeDroppedFiles), else empty; the
// drop's always carries them.
inline constexpr uint32_t kMessageDragEnter = 0xBF00;
inline constexpr uint32_t kMessageDragOver = 0xBF01;
inline constexpr uint32_t kMessageDragLeave = 0xBF02;
inline constexpr uint32_t kMessageDragDrop = 0xBF03;
inline constexpr uint32_t kMessageDpiChanged = 0x02E0;
inline constexpr uint32_t kMessageRenderFormat = 0x0305;
inline constexpr uint32_t kMessageRenderAllFormats = 0x0306;
// Another owner took the clipboard from the window.
inline constexpr uint32_t kMessageDestroyClipboard = 0x0307;
// Sent by a modal loop to its own window while idle: wParam 0, lParam the idle count.
inline constexpr uint32_t kMessageKickIdle = 0x036A;

// A key message's flags, the high word of its lParam.
inline constexpr uint32_t kKeyFlagAltDown = 0x2000; // the context code: Alt was held
inline constexpr uint32_t kKeyFlagRepeat = 0x4000;  // the key was down already
inline constexpr uint32_t kKeyFlagUp = 0x8000;      // the key goes up
inline constexpr uint32_t KeyMessageFlags(int64_t lParam) { return static_cast<uint32_t>((lParam >> 16) & 0xFFFF); }
// A key message's lParam: repeat count in the low word, the flags in the high word.
inline constexpr int64_t MakeKeyParam(uint32_t repeatCount, uint32_t flags)
{
    return static_cast<int64_t>((repeatCount & 0xFFFFu) | ((flags & 0xFFFFu) << 16));
}

// Virtual keys whose state the window layer reads (GetKeyState).
inline constexpr uint32_t kVirtualKeyLeftButton = 0x01;
inline constexpr uint32_t kVirtualKeyRightButton = 0x02;
inline constexpr uint32_t kVirtualKeyMiddleButton = 0x04;
inline constexpr uint32_t kVirtualKeyShift = 0x10;
inline constexpr uint32_t kVirtualKeyControl = 0x11;
inline constexpr uint32_t kVirtualKeyAlt = 0x12;
inline constexpr uint32_t kVirtualKeyLeftWindows = 0x5B;
inline constexpr uint32_t kVirtualKeyRightWindows = 0x5C;
inline constexpr uint32_t kVirtualKeyLeftShift = 0xA0;
inline constexpr uint32_t kVirtualKeyRightShift = 0xA1;
inline constexpr uint32_t kVirtualKeyLeftControl = 0xA2;
inline constexpr uint32_t kVirtualKeyRightControl = 0xA3;
inline constexpr uint32_t kVirtualKeyLeftAlt = 0xA4;
inline constexpr uint32_t kVirtualKeyRightAlt = 0xA5;

// The size message's wParam.
inline constexpr uint64_t kSizeRestored = 0;
inline constexpr uint64_t kSizeMinimized = 1;
inline constexpr uint64_t kSizeMaximized = 2;

// The rectangle that kMessageSizing (the proposed window rectangle, changed in place)
// and kMessageDpiChanged (the suggested one) point at through lParam: left, top,
// right, bottom in screen coordinates, frame included.
struct EdgeRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};
inline EdgeRect* EdgeRectParam(int64_t lParam) { return reinterpret_cast<EdgeRect*>(static_cast<intptr_t>(lParam)); }
inline int64_t MakeEdgeRectParam(EdgeRect* rect) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(rect)); }
// A window handle in a message parameter: the other window of a focus or capture
// change, the dialog of an idle message.
inline WindowHandle HandleFromParam(int64_t param) { return reinterpret_cast<WindowHandle>(static_cast<intptr_t>(param)); }
inline int64_t MakeHandleParam(WindowHandle window) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(window)); }

// Clipboard formats.
inline constexpr uint32_t kClipboardText = 1;         // UTF-8 with its NUL
inline constexpr uint32_t kClipboardUnicodeText = 13; // UTF-16 with its NUL
inline constexpr uint32_t kClipboardPrivateFirst = 0x200;
// The mouse messages' wParam bits: buttons and modifier keys down.
inline constexpr uint64_t kMouseFlagLeft = 0x0001;
inline constexpr uint64_t kMouseFlagRight = 0x0002;
inline constexpr uint64_t kMouseFlagShift = 0x0004;
inline constexpr uint64_t kMouseFlagControl = 0x0008;
inline constexpr uint64_t kMouseFlagMiddle = 0x0010;
// A point in a mouse message's lParam: x in the low 16 bits, y in the next, each signed.
inline constexpr int64_t MakePointParam(int32_t x, int32_t y)
{
    return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
inline constexpr int32_t PointParamX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
inline constexpr int32_t PointParamY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }
// System command of a close request (the window's close box, Alt+F4 on the frame).
inline constexpr uint64_t kSysCommandClose = 0xF060;

// Window styles, the bits the Windows system gives them.
inline constexpr uint32_t kStylePopup = 0x80000000;
inline constexpr uint32_t kStyleCaption = 0x00C00000;
inline constexpr uint32_t kStyleSystemMenu = 0x00080000;
inline constexpr uint32_t kStyleSizingBorder = 0x00040000;
inline constexpr uint32_t kStyleMinimizeBox = 0x00020000;
inline constexpr uint32_t kStyleMaximizeBox = 0x00010000;
inline constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000;
inline constexpr uint32_t kExStyleDialogModalFrame = 0x00000001;

// Show commands.
inline constexpr int32_t kShowHide = 0;
inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMinimized = 2;
inline constexpr int32_t kShowMaximized = 3;
inline constexpr int32_t kShowNoActivate = 4;
inline constexpr int32_t kShow = 5;
inline constexpr int32_t kShowMinimize = 6;
inline constexpr int32_t kShowRestore = 9;

// Message-box styles and answers.
inline constexpr uint32_t kBoxOk = 0x00000000;
inline constexpr uint32_t kBoxOkCancel = 0x00000001;
inline constexpr uint32_t kBoxYesNoCancel = 0x00000003;
inline constexpr uint32_t kBoxYesNo = 0x00000004;
inline constexpr uint32_t kBoxIconError = 0x00000010;
inline constexpr uint32_t kBoxIconWarning = 0x00000030;
// The icon is a value in these bits, not a set of flags: warning shares error's bit.
inline constexpr uint32_t kBoxIconMask = 0x000000F0;
inline constexpr int32_t kBoxAnswerOk = 1;
inline constexpr int32_t kBoxAnswerCancel = 2;
inline constexpr int32_t kBoxAnswerYes = 6;
inline constexpr int32_t kBoxAnswerNo = 7;

struct WindowMessage {
    WindowHandle window = nullptr; // null: a thread message
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // Bytes that travel with the message (the command line of a copy-data message).
    std::vector<uint8_t> payload;
    // Called on the owner thread with the handler's answer once the message was
    // handled, or with 0 when it could not be (its window is gone, the queue closed).
    std::function<void(int64_t)> onHandled;
};

// The window procedure of one window.
class IWindowMessageHandler {
public:
    virtual int64_t OnWindowMessage(const WindowMessage& message) = 0;

protected:
    ~IWindowMessageHandler() = default;
};

enum class WindowKind { Main, Dialog };

struct WindowCreation {
    WindowKind kind = WindowKind::Main;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::u16string title;
    // The window rectangle (frame included) in screen coordinates.
    WindowRect rect;
    WindowHandle owner = nullptr;
};

// The placement record the main window's position is kept in between runs.
struct WindowPlacement {
    uint32_t flags = 0;
    uint32_t showCommand = kShowNormal;
    int32_t minX = 0, minY = 0;
    int32_t maxX = 0, maxY = 0;
    // The restored window's rectangle, frame included: left, top, right, bottom.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The payload of kMessageDropFiles: each path as UTF-8 followed by a NUL, in order.
// Paths are taken whole, however long.
std::vector<uint8_t> EncodeDroppedFiles(const std::vector<std::u16string>& paths);
std::vector<std::u16string> DecodeDroppedFiles(const std::vector<uint8_t>& payload);

struct ScreenInfo {
    WindowRect bounds;
    WindowRect workArea;
    int32_t dotsPerInch = 96;
    bool primary = false;
};

struct LocalTime {
    int32_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    int32_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};
// The wall clock's local time now, for the backends that keep no clock of their own.
LocalTime SystemLocalTime();

// The system cursors by the ids the Windows system gives them.
inline constexpr uint32_t kCursorArrow = 32512;
inline constexpr uint32_t kCursorIBeam = 32513;
inline constexpr uint32_t kCursorWait = 32514;
inline constexpr uint32_t kCursorCross = 32515;
inline constexpr uint32_t kCursorUpArrow = 32516;
inline constexpr uint32_t kCursorSizeNwSe = 32642;
inline constexpr uint32_t kCursorSizeNeSw = 32643;
inline constexpr uint32_t kCursorSizeWe = 32644;
inline constexpr uint32_t kCursorSizeNs = 32645;
inline constexpr uint32_t kCursorSizeAll = 32646;
inline constexpr uint32_t kCursorNo = 32648;
inline constexpr uint32_t kCursorHand = 32649;
inline constexpr uint32_t kCursorAppStarting = 32650;
inline constexpr uint32_t kCursorHelp = 32651;

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // The queue. Peek answers at once (false: nothing waits); Wait blocks until a
    // message waits or the timeout passes (UINT32_MAX: no limit).
    virtual bool PeekMessage(WindowMessage& out, bool remove) = 0;
    virtual void WaitMessage(uint32_t timeoutMs) = 0;
    virtual void PostWindowMessage(WindowMessage message) = 0;
    virtual void PostQuit(int32_t exitCode) = 0;
    // A timer message (wParam = id) every period to the window (null: a thread timer);
    // a second call with the same id restarts it. At most one waits per window and id:
    // a slow loop gets one message, not a backlog. False when the window is gone.
    virtual bool SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) = 0;
    virtual void KillTimer(WindowHandle window, uint32_t id) = 0;

    // Windows. Null when the window cannot be made.
    virtual WindowHandle CreateTopLevelWindow(const WindowCreation& creation, IWindowMessageHandler* handler) = 0;
    // Sends kMessageDestroy to its handler, then ends it; its timers and queued
    // messages go with it.
    virtual void DestroyTopLevelWindow(WindowHandle window) = 0;
    virtual bool IsWindow(WindowHandle window) = 0;
    // The handler the window was made with; null when the window is gone.
    virtual IWindowMessageHandler* GetHandler(WindowHandle window) = 0;
    virtual void SetTitle(WindowHandle window, const std::u16string& title) = 0;
    virtual std::u16string GetTitle(WindowHandle window) = 0;
    virtual uint32_t GetStyle(WindowHandle window) = 0;
    virtual WindowHandle GetOwner(WindowHandle window) = 0;
    virtual void SetIcons(WindowHandle window, uint32_t iconId) = 0;
    // Whether it was visible before.
    virtual bool ShowWindow(WindowHandle window, int32_t command) = 0;
    virtual bool IsVisible(WindowHandle window) = 0;
    virtual bool IsMinimized(WindowHandle window) = 0;
    virtual bool IsMaximized(WindowHandle window) = 0;
    virtual void EnableWindow(WindowHandle window, bool enable) = 0;
    virtual bool IsEnabled(WindowHandle window) = 0;
    virtual void BringToTop(WindowHandle window) = 0;
    virtual WindowHandle GetActiveWindow() = 0;
    virtual void SetFocus(WindowHandle window) = 0;
    virtual WindowHandle GetFocus() = 0;
    // The owned window that was active last (the window itself when none).
    virtual WindowHandle GetLastActivePopup(WindowHandle window) = 0;
    // Frame included, screen coordinates.
    virtual WindowRect GetWindowRect(WindowHandle window) = 0;
    virtual void MoveWindow(WindowHandle window, const WindowRect& rect, bool repaint) = 0;
    // The client area at (0, 0) with its size.
    virtual WindowRect GetClientRect(WindowHandle window) = 0;
    virtual void ClientToScreen(WindowHandle window, int32_t& x, int32_t& y) = 0;
    virtual void ScreenToClient(WindowHandle window, int32_t& x, int32_t& y) = 0;
    // The window rectangle whose client area is `client` for a window of these styles.
    virtual WindowRect FrameForClient(const WindowRect& client, uint32_t style, uint32_t exStyle) = 0;
    // The restored rectangle and the show command (1 normal, 2 minimised, 3 maximised);
    // setting one also shows the window as its show command says.
    virtual bool GetPlacement(WindowHandle window, WindowPlacement& out) = 0;
    virtual bool SetPlacement(WindowHandle window, const WindowPlacement& placement) = 0;
    // Draws the invalid part now (paint message handled before the call returns).
    virtual void UpdateWindow(WindowHandle window) = 0;
    virtual void InvalidateWindow(WindowHandle window) = 0;

    // Screens: the first is the primary one.
    virtual std::vector<ScreenInfo> GetScreens() = 0;
    // The screen that holds most of the window (the primary one for null).
    virtual ScreenInfo GetScreenOf(WindowHandle window) = 0;

    // Keys and mouse by virtual key (1 left button, 2 right, 4 middle, 0x12 Alt ...).
    virtual void GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) = 0;
    virtual void GetCursorPos(int32_t& x, int32_t& y) = 0;
    virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
    // The display count after the change, as the Windows system counts it.
    virtual int32_t ShowCursor(bool show) = 0;
    virtual CursorHandle LoadSystemCursor(uint32_t id) = 0;
    virtual CursorHandle SetCursor(CursorHandle cursor) = 0;

    // Mouse capture: while a window holds it, mouse input goes to that window wherever
    // the pointer is. Taking it from another window, or releasing it, sends
    // kMessageCaptureChanged (lParam: the new holder's handle, 0 for none) to the window
    // that loses it before the call returns. SetCapture answers the previous holder.
    virtual WindowHandle SetCapture(WindowHandle window) = 0;
    virtual bool ReleaseCapture() = 0;
    virtual WindowHandle GetCapture() = 0;
    // This process's window under a screen point; null over another program's window or
    // the desktop.
    virtual WindowHandle WindowFromPoint(int32_t x, int32_t y) = 0;
    // The window that takes the user's input; null while another program has it.
    virtual WindowHandle GetForegroundWindow() = 0;
    virtual void SetTopMost(WindowHandle window, bool topMost) = 0;

    // Painting: a client rectangle becomes invalid (the window will get a paint
    // message); the bounding rectangle of what is invalid (empty when nothing is);
    // the whole window becomes valid again.
    virtual void InvalidateRect(WindowHandle window, const WindowRect& rect) = 0;
    virtual WindowRect GetUpdateRect(WindowHandle window) = 0;
    virtual void ValidateWindow(WindowHandle window) = 0;

    // Whether files dropped on the window reach it (kMessageDropFiles); off at first.
    virtual void AcceptDrops(WindowHandle window, bool accept) = 0;

    // The clipboard shared with other programs. The sequence number changes with every
    // change of its content, ours or another program's. Open names the owner the next
    // Empty makes the clipboard's; Empty first sends kMessageDestroyClipboard to the
    // owner before (also when that is the same window). SetData puts a format on the
    // open clipboard; null data announces the format without data. GetData reads a
    // format's bytes. Every call but the sequence number and the format query needs the
    // clipboard open.
    virtual uint32_t GetClipboardSequenceNumber() = 0;
    virtual bool IsClipboardFormatAvailable(uint32_t format) = 0;
    virtual bool OpenClipboard(WindowHandle owner) = 0;
    virtual bool CloseClipboard() = 0;
    virtual bool EmptyClipboard() = 0;
    virtual bool SetClipboardData(uint32_t format, const std::vector<uint8_t>* data) = 0;
    virtual bool GetClipboardData(uint32_t format, std::vector<uint8_t>& out) = 0;

    // A colour cursor from opaque-or-transparent 0xAARRGGBB pixels, rows `width` words
    // apart, with its hot spot; null when it cannot be made. Kept until the system goes.
    virtual CursorHandle CreateImageCursor(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                           int32_t hotX, int32_t hotY) = 0;

    // A modal box; the answer (kBoxAnswer...).
    virtual int32_t MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                               uint32_t style) = 0;

    // A 32-bit millisecond tick that wraps; local wall-clock time.
    virtual uint32_t TickMilliseconds() = 0;
    virtual LocalTime GetLocalTime() = 0;
};

// Whether a key or mouse button is down, as of the message being handled.
inline bool IsKeyDown(IWindowSystem& system, uint32_t virtualKey)
{
    bool down = false;
    bool toggled = false;
    system.GetKeyState(virtualKey, down, toggled);
    return down;
}

// The queue of the user-interface thread, for the backends that keep one of their own.
// Messages come out as the Windows system orders them: posted ones first in, first
// out; then the quit message; then paint requests of windows the backend lets paint;
// then due timers. A timer is at most once pending however much time passed, as a
// timer message is made when it is taken, not when the timer falls due.
// Post, PostQuit and Wake may be called from any thread; the rest on the owner thread.
class WindowMessageQueue {
public:
    using TickSource = std::function<uint32_t()>;
    using PaintFilter = std::function<bool(WindowHandle)>;

    // `tick` times the timers; `canPaint` (owner thread) says whether a window's paint
    // request may come out now (a hidden window waits); without it every one may.
    explicit WindowMessageQueue(TickSource tick, PaintFilter canPaint = {});
    // Drops what still waits (Close).
    ~WindowMessageQueue();
    WindowMessageQueue(const WindowMessageQueue&) = delete;
    WindowMessageQueue& operator=(const WindowMessageQueue&) = delete;

    void Post(WindowMessage message);
    void PostQuit(int32_t exitCode);
    bool Peek(WindowMessage& out, bool remove);
    // Blocks until something can be peeked, a Wake, or the timeout (UINT32_MAX: none).
    void Wait(uint32_t timeoutMs);
    // Ends a Wait at once: the tick moved.
    void Wake();
    // Milliseconds of the tick until the next timer falls due (0: one is due now);
    // UINT32_MAX without timers. For backends that wait on a source of their own.
    uint32_t MillisecondsToNextTimer();

    // Period 0 is taken as the Windows system's least period, 10 ms.
    void SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs);
    void KillTimer(WindowHandle window, uint32_t id);
    void Invalidate(WindowHandle window);
    // Clears the window's paint request; whether there was one.
    bool TakePaint(WindowHandle window);
    // What waits for the window goes: its messages (answered 0), timers and paint request.
    void DropWindow(WindowHandle window);
    // Everything waiting goes, answered 0; later posts are answered 0 at once.
    void Close();

private:
    struct State;
    std::unique_ptr<State> mState;
};

// Installs the backend for the process (null: back to headless); the caller keeps it
// alive while installed.
void InstallWindowSystem(IWindowSystem* windowSystem);
IWindowSystem& GetWindowSystem();

// Hands a message to its window's handler; 0 for a thread message or a window that is
// gone. Calls the message's onHandled once, with 0 also when the handler throws (the
// exception goes on).
int64_t DispatchWindowMessage(const WindowMessage& message);

// The user-interface thread's loop until the quit message; the quit's exit code.
// Between messages it calls `onIdle` with a count that rises from 0 until it answers
// false or a message waits; any message but a paint request or a mouse move to the
// place of the last one starts the count at 0 again. Thread messages go to
// `onThreadMessage` when given, and are answered 0. A timer message counts as any
// other, so a window's timer keeps idle processing going.
int32_t RunMessageLoop(const std::function<bool(int32_t idleCount)>& onIdle,
                       const std::function<void(const WindowMessage&)>& onThreadMessage = {});
// Whether a message re-arms idle processing.
bool IsIdleArmingMessage(const WindowMessage& message, const WindowMessage& previousMouseMove);

} // namespace Platform
