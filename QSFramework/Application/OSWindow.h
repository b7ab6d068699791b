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
    bool IsMainKind() const { return mMainKind; }
    bool HasEnded() const { return mEnded; }

    // --- IWindowMessageHandler ------------------------------------------------------------
    int64_t OnWindowMessage(const Platform::WindowMessage& message) override;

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
    // The modal loop arrives with the window's input handling; until then there is none
    // to run and the answer is -1, as for a loop the quit request ended.
    int32_t RunModalLoop() override;
    bool IsModal() override { return mModal; }
    bool IsActive() override;
    bool HasFocus() override;
    Result SetFocus() override;
    CursorHandle SetCursor(CursorHandle cursor) override;
    IntPoint& GetCursorPos(IntPoint& out) override;
    uint32_t GetMouseButtons() override { return mMouseButtons; }
    Platform::WindowHandle GetWindowHandle() override { return mHandle; }
    Platform::WindowHandle GetParentWindowHandle() override;
    void ShowCaret(bool visible, const void* caret) override;
    Result GetDpi(uint32_t& dpiX, uint32_t& dpiY) override;

    // Ends a window still open without saving anything: its owner is going away.
    ~OSWindow();

private:
    friend class OSWindowOwner;
    OSWindow();

    int64_t OnSysCommand(const Platform::WindowMessage& message);
    int64_t OnCopyData(const Platform::WindowMessage& message);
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
    bool mCaptured = false;
    bool mModal = false;
    int32_t mModalResult = -1;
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
