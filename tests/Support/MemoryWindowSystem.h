#pragma once
// A window system in memory, for tests of the code that makes windows and runs the
// loop: windows are memory windows of their client size (renderers present into them
// as into any window) with the top-level state kept beside them; screens, key state,
// cursor, tick and local time are whatever the test sets; message boxes are recorded
// and answered from a script. Nothing moves on its own: timers fall due only when the
// test advances the tick, input arrives only when the test injects it.
//
//   TestSupport::MemoryWindowSystem system;
//   Platform::InstallWindowSystem(&system);           // uninstalled again by its destructor
//   Platform::WindowHandle window = system.CreateTopLevelWindow(creation, &handler);
//   system.SetTimer(window, 1, 33);
//   system.AdvanceTick(33);                           // one timer message waits
//   system.InjectMouseMove(window, 10, 12);           // client coordinates
//   system.PostQuit(0);
//   Platform::RunMessageLoop([](int32_t) { return false; });
//
// The frame is fixed per style: a caption of 23 pixels when the style has the caption
// bits; a border of 4 pixels with the sizing border, else 1 pixel when the window has a
// caption or the modal dialog frame, else none. A minimised window's rectangle is the
// Windows system's parking place (-32000, -32000, 160 x 28) with an empty client area;
// a maximised one covers its screen's work area, its border beyond it. The restored
// rectangle is kept through both.
//
// Threading: the test's thread owns it; PostWindowMessage and PostQuit may come from
// any thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/WindowSystem.h"

namespace TestSupport {

class MemoryWindowSystem final : public Platform::IWindowSystem {
public:
    // The top-level state of one window, as the test reads it back.
    struct WindowInfo {
        Platform::WindowKind kind = Platform::WindowKind::Main;
        uint32_t style = 0;
        uint32_t exStyle = 0;
        std::u16string title;
        Platform::WindowHandle owner = nullptr;
        uint32_t iconId = 0;
        bool visible = false;
        bool minimized = false;
        bool maximized = false;
        // Minimised from maximised: a restore maximises again.
        bool restoreToMaximized = false;
        bool enabled = true;
        // In the top-most band (SetTopMost); the band does not change WindowFromPoint's order.
        bool topMost = false;
        // The restored window's rectangle, frame included.
        Platform::WindowRect normalRect;
        int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
        Platform::WindowHandle lastActivePopup = nullptr;
        Platform::IWindowMessageHandler* handler = nullptr;
    };

    struct Box {
        Platform::WindowHandle owner = nullptr;
        std::u16string text;
        std::u16string caption;
        uint32_t style = 0;
    };

    MemoryWindowSystem();
    // Uninstalls itself when installed; what still waits in the queue is answered 0; the
    // windows go without messages (their handlers may be gone).
    ~MemoryWindowSystem() override;
    MemoryWindowSystem(const MemoryWindowSystem&) = delete;
    MemoryWindowSystem& operator=(const MemoryWindowSystem&) = delete;

    // The queue.
    bool PeekMessage(Platform::WindowMessage& out, bool remove) override;
    void WaitMessage(uint32_t timeoutMs) override;
    void PostWindowMessage(Platform::WindowMessage message) override;
    void PostQuit(int32_t exitCode) override;
    bool SetTimer(Platform::WindowHandle window, uint32_t id, uint32_t periodMs) override;
    void KillTimer(Platform::WindowHandle window, uint32_t id) override;

    // Windows.
    Platform::WindowHandle CreateTopLevelWindow(const Platform::WindowCreation& creation,
                                                Platform::IWindowMessageHandler* handler) override;
    void DestroyTopLevelWindow(Platform::WindowHandle window) override;
    bool IsWindow(Platform::WindowHandle window) override;
    Platform::IWindowMessageHandler* GetHandler(Platform::WindowHandle window) override;
    void SetTitle(Platform::WindowHandle window, const std::u16string& title) override;
    std::u16string GetTitle(Platform::WindowHandle window) override;
    uint32_t GetStyle(Platform::WindowHandle window) override;
    Platform::WindowHandle GetOwner(Platform::WindowHandle window) override;
    void SetIcons(Platform::WindowHandle window, uint32_t iconId) override;
    bool ShowWindow(Platform::WindowHandle window, int32_t command) override;
    bool IsVisible(Platform::WindowHandle window) override;
    bool IsMinimized(Platform::WindowHandle window) override;
    bool IsMaximized(Platform::WindowHandle window) override;
    void EnableWindow(Platform::WindowHandle window, bool enable) override;
    bool IsEnabled(Platform::WindowHandle window) override;
    void BringToTop(Platform::WindowHandle window) override;
    Platform::WindowHandle GetActiveWindow() override;
    void SetFocus(Platform::WindowHandle window) override;
    Platform::WindowHandle GetFocus() override;
    Platform::WindowHandle GetLastActivePopup(Platform::WindowHandle window) override;
    Platform::WindowRect GetWindowRect(Platform::WindowHandle window) override;
    void MoveWindow(Platform::WindowHandle window, const Platform::WindowRect& rect, bool repaint) override;
    Platform::WindowRect GetClientRect(Platform::WindowHandle window) override;
    void ClientToScreen(Platform::WindowHandle window, int32_t& x, int32_t& y) override;
    void ScreenToClient(Platform::WindowHandle window, int32_t& x, int32_t& y) override;
    Platform::WindowRect FrameForClient(const Platform::WindowRect& client, uint32_t style, uint32_t exStyle) override;
    bool GetPlacement(Platform::WindowHandle window, Platform::WindowPlacement& out) override;
    bool SetPlacement(Platform::WindowHandle window, const Platform::WindowPlacement& placement) override;
    void UpdateWindow(Platform::WindowHandle window) override;
    void InvalidateWindow(Platform::WindowHandle window) override;

    // Screens, input state, boxes, time.
    std::vector<Platform::ScreenInfo> GetScreens() override;
    Platform::ScreenInfo GetScreenOf(Platform::WindowHandle window) override;
    void GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) override;
    void GetCursorPos(int32_t& x, int32_t& y) override;
    bool SetCursorPos(int32_t x, int32_t y) override;
    int32_t ShowCursor(bool show) override;
    Platform::CursorHandle LoadSystemCursor(uint32_t id) override;
    Platform::CursorHandle SetCursor(Platform::CursorHandle cursor) override;
    int32_t MessageBox(Platform::WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                       uint32_t style) override;
    uint32_t TickMilliseconds() override;
    Platform::LocalTime GetLocalTime() override;

    // Capture, the window under a point, the foreground (MemoryWindowSystem.cpp).
    Platform::WindowHandle SetCapture(Platform::WindowHandle window) override;
    bool ReleaseCapture() override;
    Platform::WindowHandle GetCapture() override;
    Platform::WindowHandle WindowFromPoint(int32_t x, int32_t y) override;
    Platform::WindowHandle GetForegroundWindow() override;
    void SetTopMost(Platform::WindowHandle window, bool topMost) override;
    Platform::CursorHandle CreateImageCursor(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                             int32_t hotX, int32_t hotY) override;

    // Update rectangles (MemoryWindowSystemPaint.cpp).
    void InvalidateRect(Platform::WindowHandle window, const Platform::WindowRect& rect) override;
    Platform::WindowRect GetUpdateRect(Platform::WindowHandle window) override;
    void ValidateWindow(Platform::WindowHandle window) override;

    // Drops (MemoryWindowSystemDrops.cpp).
    void AcceptDrops(Platform::WindowHandle window, bool accept) override;

    // The clipboard (MemoryClipboard.cpp).
    uint32_t GetClipboardSequenceNumber() override;
    bool IsClipboardFormatAvailable(uint32_t format) override;
    bool OpenClipboard(Platform::WindowHandle owner) override;
    bool CloseClipboard() override;
    bool EmptyClipboard() override;
    bool SetClipboardData(uint32_t format, const std::vector<uint8_t>* data) override;
    bool GetClipboardData(uint32_t format, std::vector<uint8_t>& out) override;

    // --- The test's hand ---

    // The tick wraps as the real one does; moving it lets due timers out.
    void SetTick(uint32_t milliseconds);
    void AdvanceTick(uint32_t milliseconds);
    void SetLocalTime(const Platform::LocalTime& time);
    // The first screen is the primary one. At first: one 1920 x 1080 screen at 96 dpi
    // whose work area leaves a 40-pixel bar at the bottom.
    void SetScreens(std::vector<Platform::ScreenInfo> screens);
    void SetKeyState(uint32_t virtualKey, bool down, bool toggled = false);
    // Called each time the owner thread is about to wait for a message: what the hook
    // posts is what arrives while the thread sleeps.
    void SetWaitHook(std::function<void()> hook) { mWaitHook = std::move(hook); }

    // Answers of the next boxes, in order; when none is left, a box answers OK.
    void QueueBoxAnswer(int32_t answer);
    const std::vector<Box>& Boxes() const { return mBoxes; }

    int32_t CursorDisplayCount() const { return mCursorCount; }
    // The system cursor id of the cursor set last; 0 for none or one not of this system.
    uint32_t CurrentCursorId() const;

    // Read-back: null for a window that is not (or no longer) one of these.
    const WindowInfo* Find(Platform::WindowHandle window) const;
    // The live windows in the order they were made.
    std::vector<Platform::WindowHandle> Windows() const;

    // Input as the Windows system delivers it: the state moves first (cursor, buttons,
    // keys), then the message is posted. Points are client coordinates of the window;
    // buttons 1 left, 2 right, 4 middle (their virtual keys). While a window holds the
    // capture, mouse input goes to it instead, with the point in its client coordinates
    // (outside its client area when the pointer is).
    void InjectMouseMove(Platform::WindowHandle window, int32_t x, int32_t y);
    void InjectButton(Platform::WindowHandle window, uint32_t button, bool down, int32_t x, int32_t y);
    void InjectDoubleClick(Platform::WindowHandle window, int32_t x, int32_t y);
    void InjectDoubleClick(Platform::WindowHandle window, uint32_t button, int32_t x, int32_t y);
    // Wheel deltas in wheel units (120 a notch; fine wheels send less).
    void InjectWheel(Platform::WindowHandle window, int32_t delta, int32_t x, int32_t y);
    void InjectHorizontalWheel(Platform::WindowHandle window, int32_t delta, int32_t x, int32_t y);
    // The pointer at a screen point: the input goes to the capture holder, else to this
    // system's window under the point, else (another program's window, the desktop)
    // only the cursor and button state move.
    void InjectMouseMoveAt(int32_t screenX, int32_t screenY);
    void InjectButtonAt(uint32_t button, bool down, int32_t screenX, int32_t screenY);
    // A key down or up. The message names the virtual key the Windows system names:
    // Shift, Ctrl and Alt without their side, while the key state holds both (a plain
    // Shift, Ctrl or Alt is the left one). With Alt down, for Alt itself and for F10 it
    // comes as a system key. Its flags carry kKeyFlagAltDown while Alt is down,
    // kKeyFlagRepeat for a key already down and kKeyFlagUp | kKeyFlagRepeat going up.
    void InjectKey(Platform::WindowHandle window, uint32_t virtualKey, bool down);
    // A typed character; kKeyFlagAltDown while Alt is down.
    void InjectChar(Platform::WindowHandle window, char16_t character);
    // Another program's window over this screen rectangle, above every window of this
    // system (WindowFromPoint gives null there); cleared all at once.
    void AddForeignWindow(const Platform::WindowRect& rect);
    void ClearForeignWindows();
    // Another program has the user's input: GetForegroundWindow gives null while set.
    void SetForegroundElsewhere(bool elsewhere) { mForegroundElsewhere = elsewhere; }

    // Files dropped at a client point of the window, as the system delivers a drop: the
    // cursor moves there, then kMessageDropFiles is posted when the window takes drops.
    // Whether it was posted.
    bool InjectDrop(Platform::WindowHandle window, const std::vector<std::u16string>& paths, int32_t x, int32_t y);
    bool AcceptsDrops(Platform::WindowHandle window) const;
    // Whether the window's timer runs.
    bool HasTimer(Platform::WindowHandle window, uint32_t id) const;

    // Another program's hand on the clipboard: it takes the clipboard (the owner gets
    // kMessageDestroyClipboard) and puts these formats on it.
    void ForeignClipboardWrite(const std::map<uint32_t, std::vector<uint8_t>>& formats);
    // What the clipboard holds now, format by format (a format announced without data
    // holds no bytes).
    std::map<uint32_t, std::vector<uint8_t>> ClipboardContents() const;
    Platform::WindowHandle ClipboardOwner() const;
    // Makes the next OpenClipboard fail (another program holds it open).
    void SetClipboardLocked(bool locked);

private:
    struct Window {
        WindowInfo info;
        // The client size the handler was last told of.
        int32_t clientWidth = 0;
        int32_t clientHeight = 0;
        uint64_t sizeKind = Platform::kSizeRestored;
        // Its owned windows are going first: none of them hands the activation to it.
        bool destroying = false;
    };
    struct ClipboardState {
        uint32_t sequence = 0;
        bool open = false;
        bool locked = false;
        // The owner OpenClipboard named, and the one the last EmptyClipboard made.
        Platform::WindowHandle openOwner = nullptr;
        Platform::WindowHandle owner = nullptr;
        std::map<uint32_t, std::vector<uint8_t>> formats;
    };

    Window* Live(Platform::WindowHandle window) const;
    int64_t Send(Platform::WindowHandle window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    void Activate(Platform::WindowHandle window);
    // The window whose activation follows the loss of `leaving`: its owner when that
    // is a visible window, passing over owners that are going, else none.
    Platform::WindowHandle Successor(Platform::WindowHandle leaving);
    // The rectangle the window has now, frame included.
    Platform::WindowRect CurrentRect(const Window& window) const;
    void Frame(uint32_t style, uint32_t exStyle, int32_t& border, int32_t& caption) const;
    // Resizes the pixels and sends the size message when the client area changed.
    void ApplyGeometry(Platform::WindowHandle handle);
    uint64_t MouseFlags() const;
    bool IsKeyDown(uint32_t virtualKey) const;
    struct KeyState {
        bool down = false;
        bool toggled = false;
    };
    static std::vector<uint8_t> EncodeKeys(const std::map<uint32_t, KeyState>& keys);
    static bool DecodeKeys(const std::vector<uint8_t>& bytes, std::map<uint32_t, KeyState>& keys);
    void PostInput(Platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
    void SetKeyDown(uint32_t virtualKey, bool down);
    // Posts a mouse message at a screen point to the capture holder, else to `window`,
    // with the point in the receiver's client coordinates; dropped without a receiver.
    void DeliverMouse(Platform::WindowHandle window, uint32_t message, int32_t screenX, int32_t screenY);
    // The wheel's point stays in screen coordinates; the delta goes in wParam's high word.
    void DeliverWheel(Platform::WindowHandle window, uint32_t message, int32_t delta, int32_t screenX,
                      int32_t screenY);
    // The keyboard focus moves: the old holder loses it, then the new one gets it.
    void MoveFocus(Platform::WindowHandle from, Platform::WindowHandle to);

    std::function<void()> mWaitHook;
    std::atomic<uint32_t> mTick{0};
    Platform::LocalTime mLocalTime;
    std::vector<Platform::ScreenInfo> mScreens;

    std::map<uint32_t, KeyState> mKeys;
    // The keys as of the input message taken last, which GetKeyState reports, as the
    // window layer reads them while it handles that message; none before the first
    // input and after the test's hand set a key.
    std::map<uint32_t, KeyState> mMessageKeys;
    bool mHasMessageKeys = false;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;

    int32_t mCursorCount = 0;
    std::map<uint32_t, std::unique_ptr<uint32_t>> mCursors;
    Platform::CursorHandle mCursor = nullptr;

    std::deque<int32_t> mBoxAnswers;
    std::vector<Box> mBoxes;

    std::map<Platform::WindowHandle, std::unique_ptr<Window>> mWindows;
    std::vector<Platform::WindowHandle> mCreationOrder;
    // Destroyed windows' handles are kept until the end, so that no new window gets the
    // address of one a late message still names.
    std::vector<Platform::WindowHandle> mRetired;
    Platform::WindowHandle mActive = nullptr;
    Platform::WindowHandle mFocus = nullptr;

    // Set by SetCapture, cleared by ReleaseCapture and by the holder's destruction.
    Platform::WindowHandle mCapture = nullptr;
    std::vector<Platform::WindowRect> mForeignWindows;
    bool mForegroundElsewhere = false;
    std::set<std::pair<Platform::WindowHandle, uint32_t>> mTimers;
    std::map<Platform::WindowHandle, Platform::WindowRect> mUpdateRects;
    std::map<Platform::WindowHandle, bool> mDropTargets;
    ClipboardState mClipboard;
    std::vector<std::unique_ptr<uint32_t>> mImageCursors;

    Platform::WindowMessageQueue mQueue;
};

} // namespace TestSupport
