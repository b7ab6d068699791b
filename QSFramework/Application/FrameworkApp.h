#pragma once
// The framework application: the platform-neutral half of the one application object of
// the process. It owns the process's notification plumbing: the "application" centre
// exists from its construction on, notification recycling runs from its start-up to
// its end, and each idle pass drains every centre's queue and then lets every root
// window, the latest first, deliver what it queued. Exit requests (NID_APP_EXIT_REQ)
// travel through the "application" centre; the application base asks CanExit and its
// own check, then passes the request here, which closes the secondary root windows.
//
// It also carries what the drawing code needs of the application: the renderer that
// measures text for fonts, and the millisecond clock the renderers time their cache
// purges by. Code without a path to the application object reaches it through
// GetInstance.
//
// The controls reach through it the control factory, the application and skin string
// tables, the application-wide hot keys, the list of root windows (one per OS window,
// in the order the windows registered) and the window system's answers: key states,
// the cursor, the virtual screen, message boxes, folders, version texts. Those are
// virtual with neutral defaults; the application base overrides them, and so do tests.
//
//   LFrameworkApp* app = LFrameworkApp::GetInstance();
//   const RCPtr<LRootWindow>& activeRCPtr = app->GetActiveRootWindow();
//   uint32_t buttons = app->GetMouseButtons();   // 1 left, 2 middle, 4 right
//   app->RunMainLoop();   // the platform loop inside, guarded
//
// Threading: everything here runs on the user-interface thread. Other threads reach
// the application only by posting into notification queues.
#include <cstdint>
#include <functional>
#include <optional>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class IIniFileManager;
class LAppSkin;
class LClipboard;
class LControlDescriptor;
class LControlFactory;
class LGlobalHotKeyManager;
class LMeasurementRenderer;
class LRootWindow;
class LStatusBar;
class LStringTable;

class LFrameworkApp : public LNotificationClient {
public:
    // Creates the "application" centre before any other thread can look for it, and the
    // application's hot-key manager, which posts into that centre.
    // The application's: the factory with the loaded application descriptor, the
    // descriptor's string table and the process's command line in UTF-8. The skin string
    // table is the factory's current skin's, taken now.
    LFrameworkApp(const RCPtr<LControlFactory>& controlFactoryRCPtr,
                  const RCPtr<LStringTable>& applicationStringTableRCPtr, const NString& commandLineUtf8);
    // Tests' forms: no string table, an empty command line.
    LFrameworkApp();
    explicit LFrameworkApp(const RCPtr<LControlFactory>& controlFactoryRCPtr);
    // Drops the application's registrations, releases the centre manager (a later
    // GetInstance makes a new, empty one), switches recycling off, which empties the
    // recycling pool, and clears the application pointer.
    ~LFrameworkApp() override;
    // The last outside reference: every registration goes. QS_S_OK when nothing else
    // holds the application.
    Result ReleaseInternalReferences() override;

    // --- Life cycle ------------------------------------------------------------------------
    // The first step after construction. QS_S_OK.
    virtual Result Initialize(const WString& commandLine);
    // Switches notification recycling on. QS_S_OK.
    virtual Result RunApplicationStartup();
    // Once more with the command line after a successful start-up. QS_S_OK.
    virtual Result ProcessCommandLine(const WString& commandLine);
    // The command line a second instance handed over. QS_S_OK.
    virtual Result OnSecondInstanceCommandLine(const WString& commandLine);
    // Creates the main OS window and its root window. QS_E_FAIL here: no window system.
    virtual Result CreateMainWindow(int32_t rendererType);
    // Fits the main root window to its client area and redraws it, calls
    // OnBeforeMainLoop, runs one idle pass, then RunMessageLoop. Whatever escapes the
    // loop is caught: the start-up error box (the application string table's
    // STARTUP_ERROR and STARTUP_ERROR_CAPTION, style 16), the application marked as
    // ending on an error and an exit request queued on the "application" centre. A last
    // idle pass delivers what is queued.
    virtual void RunMainLoop();
    // Called by RunMainLoop before its first idle pass; nothing here.
    virtual void OnBeforeMainLoop();
    // The platform message loop; returns when the loop ends. Here it returns at once.
    virtual void RunMessageLoop();
    // Releases the control factory and the hot-key manager. QS_S_OK.
    virtual Result Shutdown();
    // One idle pass: every centre's queue, with its idle notification on a first pass,
    // then every root window's queued events, from the last registered to the first.
    // Every window is processed on every pass. True while more idle work is wanted.
    virtual bool OnIdle(bool firstPass);

    // --- Exit --------------------------------------------------------------------------------
    // Whether the application may exit now: the latest secondary root window whose root
    // control is the application editor is asked to close; true without one.
    virtual bool CanExit();
    // Set once an exit request is accepted; never cleared.
    bool IsExiting() const { return mExiting; }
    // The application ends on an error, not by the user's choice: whoever tells the user
    // that it must end marks it, and the process then exits with a failure status. Never
    // cleared.
    void MarkEndingOnError() { mEndingOnError = true; }
    bool IsEndingOnError() const { return mEndingOnError; }
    // NID_APP_EXIT_REQ: sets the exiting flag and asks every root window but the main
    // one to close, the latest first. NID_OPEN_APP_EDITOR_REQ: opens the application
    // editor. Other ids (also longer or shorter ones) are ignored.
    virtual void OnNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // A hook without a caller here: drops the object. QS_S_OK.
    virtual Result OnObjectEvent(const RCPtr<LRefCountedObject>& objectRCPtr, uintptr_t value1, uintptr_t value2);
    // Power-broadcast events of the main window. QS_S_OK.
    virtual Result OnPowerBroadcast(uint32_t event, uintptr_t data);

    // --- Skins -------------------------------------------------------------------------------
    // The skin index remembered in the user settings file (1); the factory's index
    // without that file or key. Not range-checked.
    virtual int32_t GetCurrentSkinIndex() const;
    // Makes the skin the factory's current one, with the skin's font as the default font,
    // re-applies it to every window but the skin editor's and remembers it in the user
    // settings file. QS_S_OK; throws Failed Result, nothing changed, when the system font
    // cannot be read.
    virtual Result SetSkin(int32_t skinIndex);
    // The font SetSkin chose; null before the first SetSkin.
    const RCPtr<LFont>& GetDefaultFont() const { return mDefaultFontRCPtr; }

    // The factory given at construction; null for an application made without one.
    const RCPtr<LControlFactory>& GetControlFactory() const { return mControlFactoryRCPtr; }
    // The application-wide hot keys: keys that no control took. Its notifications are
    // queued on the "application" centre and delivered on idle.
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const { return mHotKeyManagerRCPtr; }
    // The clipboard service, made with the application; RunApplicationStartup
    // initialises it.
    const RCPtr<LClipboard>& GetClipboard() const { return mClipboardRCPtr; }
    // The command line given at construction, UTF-8.
    const NString& GetCommandLine() const { return mCommandLine; }
    // The application descriptor's string table; null for an application made without.
    const RCPtr<LStringTable>& GetApplicationStringTable() const { return mApplicationStringTableRCPtr; }
    // The factory's current skin string table as it was at construction; null without.
    const RCPtr<LStringTable>& GetSkinStringTable() const { return mSkinStringTableRCPtr; }
    // The source-code class names of the framework's control classes, filled at start-up.
    StringArrayT<WChar, char>& GetFrameworkClassNames() { return mFrameworkClassNames; }
    const StringArrayT<WChar, char>& GetFrameworkClassNames() const { return mFrameworkClassNames; }

    // Registers a root window; its index, the same one when it is registered already.
    // The list holds a reference to each window.
    virtual int32_t AddRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr);
    // -1 when the window is not registered; otherwise the number of windows left.
    virtual int32_t RemoveRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr);
    int32_t GetRootWindowCount() const { return static_cast<int32_t>(mRootWindows.GetCount()); }
    // Creates an OS window with a root window for a control descriptor; flags are the
    // window layer's. QS_E_FAIL and null here: no window system.
    virtual Result CreateRootWindow(RCPtr<LRootWindow>& out, const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                    uint32_t flags);
    // The descriptor of that name in the skin (the current one when null), through the
    // descriptor form, which is handed null when the factory has no such descriptor.
    Result CreateRootWindow(RCPtr<LRootWindow>& out, const WString& controlName, const RCPtr<LAppSkin>& skinRCPtr,
                            uint32_t flags);
    Result CreateRootWindow(RCPtr<LRootWindow>& out, const WString& controlName, uint32_t flags);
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
    // Shows or hides the mouse cursor; nothing here.
    virtual void ShowCursor(bool show);
    // Moves the mouse cursor to a screen point. QS_E_FAIL here.
    virtual Result SetCursorPos(int32_t x, int32_t y);
    // The renderer type for new windows (0 OpenGL, 1 GDI, 2 null); 2 here.
    virtual int32_t GetRendererType() const;
    // A modal box; the button chosen (1 OK, 2 Cancel, 6 Yes, 7 No), 0 when none could be
    // shown, as here.
    virtual int32_t ShowMessageBox(const WString& text, const WString& caption, uint32_t style);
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
    // When a tooltip that was on screen last went away, on the millisecond clock; none
    // before the first. One for the whole program, so that a tooltip following closely
    // on another one, of any control, shows at once.
    std::optional<uint32_t> GetToolTipHideTime() const { return mToolTipHideTime; }
    void SetToolTipHideTime(uint32_t milliseconds) { mToolTipHideTime = milliseconds; }

    // Local date and time: year, month, day of week, day, hour, minute, second,
    // millisecond. QS_E_FAIL and zeros here.
    virtual Result GetLocalTime(int32_t fields[8]);

    // The system's user-interface font: the default sans-serif face, its size in points
    // and style bits (1 bold, 2 italic), or the platform's fixed face where the system
    // names none; QS_S_OK. Text whose face is not installed is drawn with this face's
    // files.
    virtual Result GetSystemFont(WString& face, float& sizePoints, int32_t& style) const;
    // The user's locale id saved at program start; 0 here.
    virtual uint32_t GetLocaleId() const;
    // A folder's path for a folder id; empty here.
    virtual void GetFolder(WString& path, uint32_t folderId);

    // The program's version texts, and the names derived from them; empty here.
    virtual void GetCompanyName(WString& text);
    virtual void GetProductName(WString& text);
    virtual void GetProductVersion(WString& text);
    virtual void GetVersionFolderName(WString& text);
    virtual void GetApplicationName(WString& text);
    // The control-descriptor name of the main window's root control.
    virtual void GetRootControlName(WString& text);

    // The settings-file manager; null here.
    IIniFileManager* GetIniFileManager() const;
    virtual IIniFileManager* GetIniFileManager();
    // 0 the application settings, 1 the user settings; 0 means none, as here.
    virtual uintptr_t GetSettingsFile(uint32_t fileId);

    // --- Status bar ------------------------------------------------------------------------
    // A new reference to the main status bar; null, as nothing assigns one.
    virtual void GetStatusBar(RCPtr<LStatusBar>& out);
    // The text to the main status bar: shown at once with `now`, else queued. QS_E_FAIL
    // without a main root window or a main status bar.
    Result SetStatusText(const WString& text, bool now);
    // The status bar's own text again, the same way.
    Result RefreshStatusText(bool now);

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
    // Declaration order is the reverse of release order at destruction.
    RCPtr<LControlFactory> mControlFactoryRCPtr;
    NString mCommandLine;
    RCPtrArray<LRootWindow, 1, 0> mRootWindows;
    RCPtr<LStringTable> mApplicationStringTableRCPtr;
    RCPtr<LStringTable> mSkinStringTableRCPtr;
    bool mExiting = false;
    bool mEndingOnError = false;
    RCPtr<LFont> mDefaultFontRCPtr;
    RCPtr<LGlobalHotKeyManager> mHotKeyManagerRCPtr;
    RCPtr<LClipboard> mClipboardRCPtr;
    StringArrayT<WChar, char> mFrameworkClassNames;
    RCPtr<LMeasurementRenderer> mMeasurementRendererRCPtr;
    MillisecondSource mMillisecondSource;
    uint32_t mLastMilliseconds = 0;
    double mElapsedSeconds = 0.0;
    std::optional<uint32_t> mToolTipHideTime;
    ConstRCPtr<LStringTable> mStringTableRCPtr;
};

// The application's two clocks for code that also runs without one, where both read 0.
uint32_t AppMilliseconds();
double AppElapsedSeconds();

} // namespace QS
