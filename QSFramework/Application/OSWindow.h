#pragma once
// The operating-system window behind every top-level window of the framework: the
// panel's main window and each dialog shown as a window of its own. It makes the window
// through the window system, holds the renderer the controls paint through (the main
// window makes its own, dialogs share their owner's) with this window's render context,
// creates the window's root window and offers that root window the window's services.
//
//   OSWindowOwner windows;
//   OSWindow& window = windows.Create();
//   if (!window.CreateEx(0, GetMainWindowClassName(), caption, style, rect, nullptr))
//       windows.Delete(window);
//   else
//       window.CreateRendererAndRootWindow(rendererType);   // renderer, 33 ms timer, root window
//
// Ownership: every window object belongs to an OSWindowOwner from its creation on (the
// application base's). A window that ends (closed, or a modeless window ended) hands
// itself back to its owner, which deletes it at its next Collect, when no message of
// the window is being handled any more. Ending takes the root window out of the
// application at once, so the application never lists a window that is gone.
//
// Closing: a close command on the main window posts NID_APP_EXIT_REQ to the
// "application" centre instead of closing it, and on a dialog asks its root window to
// close; a close message ends the window, and ending the main window saves its placement
// ("WP") for the next start. A second instance's command line arrives as a copy-data
// message (code 1125) and raises the main window and its last active dialog.
//
// Threading: the user-interface thread that owns the window system.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LRenderer;
class LRenderContextInfo;
class LRootWindow;
class OSWindowOwner;

inline IntRect ToIntRect(const Platform::WindowRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// The class name of the process's main window; the window made with this very name is
// the main kind, every other one a dialog. Set once at start-up.
void SetMainWindowClassName(const WString& name);
const WString& GetMainWindowClassName();

// The copy-data code of a second instance's command line.
inline constexpr uint64_t kSecondInstanceCopyDataCode = 1125;
// The timer that keeps the main window's loop waking for idle work.
inline constexpr uint32_t kIdleTimerId = 1;
inline constexpr uint32_t kIdleTimerPeriodMs = 33;
// Added to every window's style: children and siblings clip one another.
inline constexpr uint32_t kStyleClipSiblingsAndChildren = 0x06000000;
// Drop effects.
inline constexpr uint32_t kDropEffectNone = 0;
inline constexpr uint32_t kDropEffectCopy = 1;
// The modifier flags the window passes with every key, mouse and wheel event.
inline constexpr uint32_t kModifierCtrl = 0x0001;
inline constexpr uint32_t kModifierLeftCtrl = 0x0002;
inline constexpr uint32_t kModifierRightCtrl = 0x0004;
inline constexpr uint32_t kModifierShift = 0x0008;
inline constexpr uint32_t kModifierLeftShift = 0x0010;
inline constexpr uint32_t kModifierRightShift = 0x0020;
inline constexpr uint32_t kModifierAlt = 0x0040;
inline constexpr uint32_t kModifierLeftAlt = 0x0080;
inline constexpr uint32_t kModifierRightAlt = 0x0100;
inline constexpr uint32_t kModifierCmd = 0x0200;
inline constexpr uint32_t kModifierLeftCmd = 0x0400;
inline constexpr uint32_t kModifierRightCmd = 0x0800;

class OSWindow final : public Platform::IWindowMessageHandler, public IWindowOSServices {
public:
    OSWindow(const OSWindow&) = delete;
    OSWindow& operator=(const OSWindow&) = delete;

    // Makes the window: the kind comes from the class name (the main window class name
    // gives the main kind), the style gains kStyleClipSiblingsAndChildren. False when
    // the window system made none.
    bool CreateEx(uint32_t exStyle, const WString& className, const WString& caption, uint32_t style,
                  const Platform::WindowRect& rect, Platform::WindowHandle owner);
    // The main window's second step: a renderer of the type for the client area, the
    // idle timer, then OnCreated. OnCreated's answer; an unknown type raises the
    // renderer's Domain Error.
    Result CreateRendererAndRootWindow(int32_t rendererType);
    // Keeps the renderer, makes the render context and the root window and registers
    // the root window with the application. QS_S_OK.
    Result OnCreated(const RCPtr<LRenderer>& rendererRCPtr);
    // Fits a window rectangle (left, top, right, bottom) to the root window's client-size
    // limits, keeping its left and top edges; nothing without a root window.
    void ApplySizeLimits(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
    // Ends the window now: the main window's placement is saved, the OS window destroyed
    // and the root window taken out of the application; the object goes back to its
    // owner.
    void DestroyWindow();
    void Show(bool show);

    const RCPtr<LRootWindow>& GetRootWindow() const { return mRootWindowRCPtr; }
    const RCPtr<LRenderer>& GetRenderer() const { return mRendererRCPtr; }
    // The window's render context: its viewport and the region the last paint presented.
    const ConstRCPtr<LRenderContextInfo>& GetRenderContext() const { return mRenderContextRCPtr; }
    bool IsMainKind() const { return mMainKind; }
    bool HasEnded() const { return mEnded; }

    // --- IWindowMessageHandler ------------------------------------------------------------
    // The message map: each message the window handles goes to its handler below;
    // anything else gets the window system's default (0).
    int64_t OnWindowMessage(const Platform::WindowMessage& message) override;

    // --- Drop target ----------------------------------------------------------------------
    // A drag of files over the window, as the system's drag and drop reports it. `files`
    // is null when what is dragged carries no file list; points are in screen
    // coordinates; `effect` is in/out (kDropEffect...). QS_E_INVALIDARG for a null effect.
    Result DragEnter(const std::vector<std::u16string>* files, uint32_t keyState, const IntPoint& point,
                     uint32_t* effect);
    Result DragOver(uint32_t keyState, const IntPoint& point, uint32_t* effect);
    Result DragLeave();
    Result Drop(const std::vector<std::u16string>* files, uint32_t keyState, const IntPoint& point,
                uint32_t* effect);

    // --- IWindowOSServices ----------------------------------------------------------------
    Result SetTitle(const WChar* text) override;
    Result InvalidateAll() override;
    Result InvalidateRect(const IntRect& rect) override;
    Result GetClientRect(IntRect& rect) override;
    IntPoint& ScreenToClient(IntPoint& out, const IntPoint& point) override;
    IntPoint& ClientToScreen(IntPoint& out, const IntPoint& point) override;
    Result SetWindowRect(const IntRect& rect) override;
    bool ShowWindow(int32_t command) override;
    Result RedrawNow() override;
    Result BringToTop() override;
    Result SetTopMost(bool topMost) override;
    int32_t EndModal(int32_t result) override;
    int32_t RunModalLoop() override;
    bool IsModal() override { return mModal; }
    bool IsActive() override;
    bool HasFocus() override;
    Result SetFocus() override;
    CursorHandle SetCursor(CursorHandle cursor) override;
    IntPoint& GetCursorPos(IntPoint& out) override;
    uint32_t GetMouseButtons() override;
    Platform::WindowHandle GetWindowHandle() override { return mHandle; }
    Platform::WindowHandle GetParentWindowHandle() override;
    void ShowCaret(bool visible, const void* caret) override;
    Result GetDpi(uint32_t& dpiX, uint32_t& dpiY) override;

    // Ends a window still open without saving anything: its owner is going away.
    ~OSWindow();

    // State the handlers keep, for tests.
    int32_t GetPressCount() const { return mPressCount; }
    bool HoldsCapture() const { return mCaptured; }
    int32_t GetWheelRemainder(int32_t index) const { return mWheelRemainders[index & 1]; }
    bool IsOffScreen() const { return mOffScreen; }

private:
    friend class OSWindowOwner;
    OSWindow();

    // Input (OSWindowInput.cpp).
    int64_t OnKeyMessage(const Platform::WindowMessage& message);
    int64_t OnCharMessage(const Platform::WindowMessage& message);
    // Kind 0 down, 1 up, 2 double-click; button 1 left, 2 middle, 4 right.
    int64_t OnMouseButtonMessage(const Platform::WindowMessage& message, int32_t kind, uint32_t button);
    int64_t OnMouseMoveMessage(const Platform::WindowMessage& message);
    // Index 0 vertical, 1 horizontal.
    int64_t OnWheelMessage(const Platform::WindowMessage& message, int32_t index);
    int64_t OnCaptureChanged(const Platform::WindowMessage& message);
    int64_t OnSetFocus();
    int64_t OnKillFocus();
    int64_t OnNonClientButtonDown();
    // The modifier flags of a mouse message (Shift and Ctrl from its flags, Alt from the
    // key state) and of a key message (from the key state and the key flags).
    uint32_t MouseModifierFlags(uint64_t mouseFlags) const;
    uint32_t KeyModifierFlags(uint32_t keyFlags) const;

    // Painting, size, place and the rest of the frame (OSWindowFrame.cpp).
    int64_t OnPaint();
    int64_t OnSizing(const Platform::WindowMessage& message);
    int64_t OnSize(const Platform::WindowMessage& message);
    int64_t OnMove();
    int64_t OnDpiChanged(const Platform::WindowMessage& message);
    int64_t OnDisplayChange();
    int64_t OnPowerBroadcast(const Platform::WindowMessage& message);
    int64_t OnKickIdle(const Platform::WindowMessage& message);
    // Reads the window's and its screen's rectangles and tells the root window.
    void TellRootWindowMoved();

    // Drops (OSWindowServices.cpp). A drop the system reports only once it happened runs
    // DragEnter, DragOver and Drop together; the answer is the drop effect.
    int64_t OnDropFiles(const Platform::WindowMessage& message);
    // A drag the system reports while it hovers: its enter, every move, its leave and its
    // drop, each answered with the drop effect.
    int64_t OnDragMessage(const Platform::WindowMessage& message);

    int64_t OnSysCommand(const Platform::WindowMessage& message);
    int64_t OnCopyData(const Platform::WindowMessage& message);
    int64_t OnDestroyClipboard();
    // The OS window went: the root window leaves the application, then the render
    // context, the renderer and the root window are released in that order.
    void OnDestroyed();
    void SavePlacementIfMain();
    bool IsMainRootWindow() const;
    // Destroys the OS window (its destroy message does OnDestroyed) and hands the
    // object back to its owner.
    void End(bool savePlacement);

    Platform::WindowHandle mHandle = nullptr;
    uint32_t mExStyle = 0;
    bool mMainKind = false;
    bool mEnded = false;
    RCPtr<LRootWindow> mRootWindowRCPtr;
    RCPtr<LRenderer> mRendererRCPtr;
    ConstRCPtr<LRenderContextInfo> mRenderContextRCPtr;
    IntPoint mLastMousePosition{0, 0};
    uint32_t mMouseButtons = 0;
    int32_t mPressCount = 0;
    int32_t mWheelRemainders[2] = {0, 0};
    bool mCaptured = false;
    bool mModal = false;
    bool mOffScreen = false;
    // Whether the idle timer runs and the window takes drops: both end with the window.
    bool mTimerRunning = false;
    bool mDropTargetRegistered = false;
    // Set while RunModalLoop runs; EndModal clears it and leaves the result.
    bool mContinueModal = false;
    int32_t mModalResult = -1;
    // The window's handlers and modal loop that are running: its owner deletes an ended
    // window only when none is, since a nested loop's idle pass collects ended windows.
    struct BusyScope {
        explicit BusyScope(int32_t& depth) : depth(depth) { ++depth; }
        ~BusyScope() { --depth; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        int32_t& depth;
    };
    int32_t mBusyDepth = 0;
    CursorHandle mCurrentCursor = nullptr;
    CursorHandle mClassCursor = nullptr;
};

// Owns window objects from their creation to their deletion. A window that ends is kept
// until the next Collect, so a handler that ended its own window returns safely.
class OSWindowOwner {
public:
    OSWindowOwner();
    // Deletes every window, ending those still open.
    ~OSWindowOwner();
    OSWindowOwner(const OSWindowOwner&) = delete;
    OSWindowOwner& operator=(const OSWindowOwner&) = delete;

    OSWindow& Create();
    // Deletes a window whose creation failed, or any window outside its own handlers.
    void Delete(OSWindow& window);
    // Deletes the windows that ended.
    void Collect();
    // Deletes every window, the newest first (dialogs before the windows they belong to).
    void DeleteAll();
    // Windows not yet deleted, ended ones included.
    size_t GetCount() const { return mWindows.size(); }
    // The live window whose OS handle this is; null when none.
    OSWindow* Find(Platform::WindowHandle handle) const;

private:
    std::vector<std::unique_ptr<OSWindow>> mWindows;
};

} // namespace QS
