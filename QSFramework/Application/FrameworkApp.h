#pragma once
// The framework application: the object behind the user-interface thread. It owns the
// process's notification plumbing: the "application" centre exists from its
// construction on, notification recycling runs from its start-up to its end, and each
// idle pass of the message loop drains the notification queues.
//
// It also carries what the drawing code needs of the application: the renderer that
// measures text for fonts, and the millisecond clock the renderers time their cache
// purges by. Code without a path to the application object reaches it through
// GetInstance.
//
// The controls reach through it the control factory, the application-wide hot keys, the
// list of root windows (one per OS window, in the order the windows registered) and the
// window system's answers: key states, the cursor, the virtual screen. The window
// system's answers are virtual with neutral defaults; the platform application
// overrides them, and so do tests.
//
//   LFrameworkApp* app = LFrameworkApp::GetInstance();
//   const RCPtr<LRootWindow>& activeRCPtr = app->GetActiveRootWindow();
//   uint32_t buttons = app->GetMouseButtons();   // 1 left, 2 middle, 4 right
//
// Threading: everything here runs on the user-interface thread. Other threads reach
// the application only by posting into notification queues.
#include <cstdint>
#include <functional>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControlFactory;
class LGlobalHotKeyManager;
class LMeasurementRenderer;
class LRootWindow;
class LStringTable;

class LFrameworkApp : public LNotificationClient {
public:
    // Creates the "application" centre before any other thread can look for it, and the
    // application's hot-key manager, which posts into that centre.
    LFrameworkApp();
    explicit LFrameworkApp(const RCPtr<LControlFactory>& controlFactoryRCPtr);
    // Drops the application's registrations and switches recycling off, which empties
    // the recycling pool.
    ~LFrameworkApp() override;

    // Switches notification recycling on. QS_S_OK.
    virtual Result RunApplicationStartup();
    // One idle pass: every root window's idle step, the latest window first, then every
    // centre's queue, sending each window's and each centre's idle notification on the
    // first pass after messages were processed. True while more idle work is wanted.
    virtual bool OnIdle(bool firstPass);

    // The factory given at construction; null for an application made without one.
    const RCPtr<LControlFactory>& GetControlFactory() const { return mControlFactoryRCPtr; }
    // The application-wide hot keys: keys that no control took. Its notifications are
    // queued on the "application" centre and delivered on idle.
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const { return mHotKeyManagerRCPtr; }

    // Registers a root window; its index, the same one when it is registered already.
    // The list holds a reference to each window.
    virtual int32_t AddRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr);
    // -1 when the window is not registered; otherwise the number of windows left.
    virtual int32_t RemoveRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr);
    int32_t GetRootWindowCount() const { return static_cast<int32_t>(mRootWindows.GetCount()); }
    // The shared null pointer outside the list.
    const RCPtr<LRootWindow>& GetRootWindow(int32_t index) const;
    // The main root window: the first registered; the shared null pointer without one.
    const RCPtr<LRootWindow>& GetFirstRootWindow() const;
    // The most recently registered root window whose OS window is active; the shared
    // null pointer when none is.
    const RCPtr<LRootWindow>& GetActiveRootWindow() const;

    // The renderer through which fonts measure text: the main root window's, else the
    // one SetMeasurementRenderer gave (null until one is set).
    virtual RCPtr<LMeasurementRenderer> GetMeasurementRenderer() const;
    void SetMeasurementRenderer(const RCPtr<LMeasurementRenderer>& rendererRCPtr);

    // The state of one key or mouse button by virtual key. Without a window system:
    // up and not toggled, QS_S_OK.
    virtual Result GetKeyState(uint32_t virtualKey, bool& down, bool& toggled);
    // The virtual screen, all monitors together, as x, y, width, height; its origin is
    // negative when a monitor lies left of or above the primary one. Without a window
    // system: empty at 0, 0.
    virtual void GetVirtualScreenRect(IntRect& rect);
    // The OS cursor of a name such as "UI_CURSOR_ARROW"; null without a window system.
    virtual CursorHandle GetCursor(const WChar* name);
    // The mouse position on the screen as the window system reports it, for when no
    // root window is active; 0, 0 without a window system.
    virtual IntPoint& GetSystemCursorPos(IntPoint& point);
    // Screen coordinates: the active root window's cursor position, else the system's.
    virtual IntPoint& GetCursorPos(IntPoint& point);
    // Held buttons, 1 left, 2 middle, 4 right: the active root window's, else from
    // the key states of the button keys.
    virtual uint32_t GetMouseButtons();
    // A root window's OS window moved; nothing to do in this application.
    virtual void OnWindowMoved(const RCPtr<LRootWindow>& rootWindowRCPtr, const IntRect& oldRect,
                               const IntRect& newRect);

    // A 32-bit millisecond count that wraps about every 49.7 days; callers compare
    // counts by unsigned difference.
    virtual uint32_t GetMilliseconds() const;
    // Where GetMilliseconds reads from; an empty function restores the platform's
    // monotonic clock.
    using MillisecondSource = std::function<uint32_t()>;
    // The seconds clock carries on from its value: it counts from the new source's
    // reading on.
    void SetMillisecondSource(MillisecondSource source);
    // Seconds since the application was made: every call adds the unsigned difference
    // of the millisecond clock since the previous call, so the count survives the
    // millisecond clock's wrap as long as calls come less than 49 days apart.
    virtual double GetElapsedSeconds();

    // The application's default font: the system's default sans-serif face, its size in
    // points and style bits (1 bold, 2 italic). QS_E_FAIL when the system names none.
    // Text whose face is not installed is drawn with this face's files.
    virtual Result GetDefaultFont(WString& face, float& sizePoints, int32_t& style) const;

    // The table the framework looks its own message texts up in (the renderers' failure
    // messages): the skin's table once the skin loading set one, else the framework's
    // built-in table. Never null.
    ConstRCPtr<LStringTable> GetStringTable() const;
    // A null table returns to the framework's built-in one.
    void SetStringTable(const ConstRCPtr<LStringTable>& tableRCPtr);

    // The application object of the process: set by its construction, cleared by its
    // destruction; null when there is none.
    static LFrameworkApp* GetInstance();

private:
    RCPtr<LControlFactory> mControlFactoryRCPtr;
    RCPtrArray<LRootWindow, 1, 0> mRootWindows;
    RCPtr<LGlobalHotKeyManager> mHotKeyManagerRCPtr;
    RCPtr<LMeasurementRenderer> mMeasurementRendererRCPtr;
    MillisecondSource mMillisecondSource;
    uint32_t mLastMilliseconds = 0;
    double mElapsedSeconds = 0.0;
    ConstRCPtr<LStringTable> mStringTableRCPtr;
};

} // namespace QS
