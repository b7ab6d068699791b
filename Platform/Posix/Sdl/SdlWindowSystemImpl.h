#pragma once
// The SDL2 window system's class, shared by its source files: SdlWindowSystem.cpp
// (start, the queue, windows), SdlWindowSystemEvents.cpp (SDL's events carried out),
// SdlWindowSystemInput.cpp (screens, key and mouse state, capture, cursors, boxes).
//
// Every window's state is kept here and is the truth the callers read: SDL is told of
// each change, and what SDL reports back (the window manager's doing) updates it. With
// no window manager (a bare X server), maximising and minimising are done here: the
// window is laid over the work area, or unmapped.
//
// Threading: the user-interface thread, apart from PostWindowMessage and PostQuit.
#include <SDL2/SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Posix/Sdl/SdlClipboard.h"
#include "Platform/Posix/Sdl/SdlClipboardNotices.h"
#include "Platform/Posix/Sdl/SdlDragAndDrop.h"
#include "Platform/Posix/Sdl/SdlEventTranslator.h"
#include "Platform/Posix/Sdl/SdlPowerEvents.h"
#include "Platform/WindowSystem.h"

struct _XDisplay;

namespace Platform::Sdl {

class SdlWindowPart;

class SdlWindowSystem final : public IWindowSystem, private ISdlWindowLookup {
public:
    // Starts SDL's video; `error` says why when Started() is false.
    SdlWindowSystem(const std::string& className, std::string& error);
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;
    bool Started() const { return mStarted; }

    bool PeekMessage(WindowMessage& out, bool remove) override;
    void WaitMessage(uint32_t timeoutMs) override;
    void PostWindowMessage(WindowMessage message) override;
    void PostQuit(int32_t exitCode) override;
    bool SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) override;
    void KillTimer(WindowHandle window, uint32_t id) override;

    WindowHandle CreateTopLevelWindow(const WindowCreation& creation, IWindowMessageHandler* handler) override;
    void DestroyTopLevelWindow(WindowHandle window) override;
    bool IsWindow(WindowHandle window) override;
    IWindowMessageHandler* GetHandler(WindowHandle window) override;
    void SetTitle(WindowHandle window, const std::u16string& title) override;
    std::u16string GetTitle(WindowHandle window) override;
    uint32_t GetStyle(WindowHandle window) override;
    WindowHandle GetOwner(WindowHandle window) override;
    void SetIcons(WindowHandle window, uint32_t iconId) override;
    bool ShowWindow(WindowHandle window, int32_t command) override;
    bool IsVisible(WindowHandle window) override;
    bool IsMinimized(WindowHandle window) override;
    bool IsMaximized(WindowHandle window) override;
    void EnableWindow(WindowHandle window, bool enable) override;
    bool IsEnabled(WindowHandle window) override;
    void BringToTop(WindowHandle window) override;
    WindowHandle GetActiveWindow() override;
    void SetFocus(WindowHandle window) override;
    WindowHandle GetFocus() override;
    WindowHandle GetLastActivePopup(WindowHandle window) override;
    WindowRect GetWindowRect(WindowHandle window) override;
    void MoveWindow(WindowHandle window, const WindowRect& rect, bool repaint) override;
    WindowRect GetClientRect(WindowHandle window) override;
    void ClientToScreen(WindowHandle window, int32_t& x, int32_t& y) override;
    void ScreenToClient(WindowHandle window, int32_t& x, int32_t& y) override;
    WindowRect FrameForClient(const WindowRect& client, uint32_t style, uint32_t exStyle) override;
    bool GetPlacement(WindowHandle window, WindowPlacement& out) override;
    bool SetPlacement(WindowHandle window, const WindowPlacement& placement) override;
    void UpdateWindow(WindowHandle window) override;
    void InvalidateWindow(WindowHandle window) override;

    std::vector<ScreenInfo> GetScreens() override;
    ScreenInfo GetScreenOf(WindowHandle window) override;
    void GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) override;
    void GetCursorPos(int32_t& x, int32_t& y) override;
    bool SetCursorPos(int32_t x, int32_t y) override;
    int32_t ShowCursor(bool show) override;
    CursorHandle LoadSystemCursor(uint32_t id) override;
    CursorHandle SetCursor(CursorHandle cursor) override;

    WindowHandle SetCapture(WindowHandle window) override;
    bool ReleaseCapture() override;
    WindowHandle GetCapture() override;
    WindowHandle WindowFromPoint(int32_t x, int32_t y) override;
    WindowHandle GetForegroundWindow() override;
    void SetTopMost(WindowHandle window, bool topMost) override;

    void InvalidateRect(WindowHandle window, const WindowRect& rect) override;
    WindowRect GetUpdateRect(WindowHandle window) override;
    void ValidateWindow(WindowHandle window) override;
    void AcceptDrops(WindowHandle window, bool accept) override;

    uint32_t GetClipboardSequenceNumber() override;
    bool IsClipboardFormatAvailable(uint32_t format) override;
    bool OpenClipboard(WindowHandle owner) override;
    bool CloseClipboard() override;
    bool EmptyClipboard() override;
    bool SetClipboardData(uint32_t format, const std::vector<uint8_t>* data) override;
    bool GetClipboardData(uint32_t format, std::vector<uint8_t>& out) override;

    CursorHandle CreateImageCursor(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t hotX,
                                   int32_t hotY) override;
    int32_t MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                       uint32_t style) override;
    uint32_t TickMilliseconds() override;
    LocalTime GetLocalTime() override;

private:
    struct Window {
        SDL_Window* sdl = nullptr;
        uint32_t sdlId = 0;
        SdlWindowPart* part = nullptr;
        IWindowMessageHandler* handler = nullptr;
        WindowKind kind = WindowKind::Main;
        uint32_t style = 0;
        uint32_t exStyle = 0;
        std::u16string title;
        WindowHandle owner = nullptr;
        bool visible = false;
        bool minimized = false;
        bool maximized = false;
        bool restoreToMaximized = false;
        bool enabled = true;
        bool topMost = false;
        bool acceptDrops = false;
        bool destroying = false;
        // The restored window's rectangle, frame included.
        WindowRect normalRect;
        int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
        WindowHandle lastActivePopup = nullptr;
        // What the handler was last told: client size and kind, client origin, DPI.
        int32_t toldWidth = 0;
        int32_t toldHeight = 0;
        uint64_t toldKind = kSizeRestored;
        int32_t toldX = 0;
        int32_t toldY = 0;
        int32_t dpi = 96;
        // The bounding rectangle of what is invalid, client coordinates.
        WindowRect update;
    };
    struct Cursor {
        SDL_Cursor* cursor = nullptr;
    };

    // --- ISdlWindowLookup ---
    WindowHandle FromSdlWindowId(uint32_t windowId) override;
    bool AcceptsDrops(WindowHandle window) override;
    void ClientOrigin(WindowHandle window, int32_t& x, int32_t& y) override;
    WindowHandle Capture() override { return mCapture; }
    void GlobalCursor(int32_t& x, int32_t& y) override;

    Window* Live(WindowHandle window) const;
    int64_t Send(WindowHandle window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    void Wake();
    // Takes what SDL has and carries each event out.
    void Pump();
    // Whether SDL must read the X connection: something may have come since it last did.
    bool PumpDue();
    // Gives mouse input its window as it is taken from the queue.
    void RouteMouseInput(WindowMessage& message);
    void Handle(const SDL_Event& event);
    void Carry(const SdlOutput& output);
    // The window's frame as the window manager draws it (none without one).
    void Borders(const Window& window, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // Client origin and size as SDL has them.
    WindowRect SdlClientRect(const Window& window) const;
    // Tells the handler what changed in size, state and place.
    void ApplyGeometry(WindowHandle handle);
    void PlaceClient(Window& window, const WindowRect& frame);
    void Activate(WindowHandle handle, bool fromSystem);
    WindowHandle Successor(WindowHandle leaving);
    bool HasWindowManager();
    void CheckDpi(WindowHandle handle);
    void Sizing(WindowHandle handle, int32_t width, int32_t height);
    void ApplyCursorVisibility();
    // The window of this X id, when it takes drops.
    WindowHandle DropTargetOf(unsigned long xWindow);

    bool mStarted = false;
    // The class hint of every window, message boxes included.
    std::string mClassName;
    // Written by Wake from any thread; the loop's wait watches it beside the X socket.
    int mWakeFd = -1;
    // The loop's wait saw the X socket readable: SDL reads it at the next pump.
    bool mConnectionReadable = true;
    std::chrono::steady_clock::time_point mLastPump;
    // When the socket was last looked at outside the wait.
    std::chrono::steady_clock::time_point mLastLook;
    WindowMessageQueue mQueue;
    SdlEventTranslator mTranslator;
    // The key states as of the input message taken last (GetKeyState answers them).
    SdlInputState mMessageState;
    bool mHasMessageState = false;
    SdlClipboard mClipboard;
    SdlClipboardNotices mClipboardNotices;
    SdlPowerEvents mPowerEvents;
    _XDisplay* mDisplay = nullptr;
    SdlDragAndDrop mDrags{[this](unsigned long xWindow) { return DropTargetOf(xWindow); },
                          [this](WindowMessage message) { mQueue.Post(std::move(message)); }};

    std::map<WindowHandle, std::unique_ptr<Window>> mWindows;
    std::map<uint32_t, WindowHandle> mBySdlId;
    std::vector<WindowHandle> mCreationOrder;
    // Destroyed windows' objects are kept to the end, so that a renderer still holding
    // one draws on nothing and no new window gets the address a late message names.
    std::vector<WindowHandle> mRetired;
    WindowHandle mActive = nullptr;
    WindowHandle mFocus = nullptr;
    WindowHandle mCapture = nullptr;

    std::map<uint32_t, std::unique_ptr<Cursor>> mSystemCursors;
    std::vector<std::unique_ptr<Cursor>> mImageCursors;
    CursorHandle mCursor = nullptr;
    bool mCursorHidden = false;
    int32_t mCursorCount = 0;
};

} // namespace Platform::Sdl
