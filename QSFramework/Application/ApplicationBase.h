#pragma once
// The platform half of the application object: what LFrameworkApp leaves to the window
// system. It makes the main window and the further top-level and modal windows, keeps
// the main window's placement between runs, answers cursors, message boxes, time, key
// states and version texts, owns the settings-file manager for the whole run and
// carries the exit protocol: an exit request is dropped while the skin editor
// (CanExit) or the application (CanClose) refuses, and otherwise closes the secondary
// windows, then the main window, and ends the message loop.
//
//   class LApplication : public QS::LApplicationBase<LApplication> { ... };
//   RCPtr<LApplication> appRCPtr(new LApplication(factoryRCPtr, tableRCPtr, commandLine));
//   appRCPtr->RunApplicationStartup();                      // Alt+F4, the exit request and,
//                                                           // with the editor's skin, its request
//   appRCPtr->CreateMainWindow(appRCPtr->GetRendererType());
//
// The settings-file manager is made first and closed last: the destructor writes every
// changed settings file after the application's own members and windows are gone.
// Every OS window object belongs to the application's OSWindowOwner from its creation
// on; windows that ended are deleted at the start of the next idle pass.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "Platform/Locale.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationBaseHelpers.h"
#include "QSFramework/Application/ApplicationFolders.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/Application/PlatformApp.h"
#include "QSFramework/Application/Version.h"
#include "QSFramework/Application/WindowPlacementRecord.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"

namespace QS {

// The main window's class name in this program.
inline constexpr const WChar* kMainWindowClassName = QSW("VoskKoldivantMainWindowClass");

// The 1 ms timer resolution the program asks for while it runs; the platform's timers
// are that fine already.
inline void BeginTimerPeriod() {}
inline void EndTimerPeriod() {}

template <class T>
class LApplicationBase : public LFrameworkApp {
public:
    // The framework half with the UTF-8 command line, then the settings-file manager.
    LApplicationBase(const RCPtr<LControlFactory>& controlFactoryRCPtr,
                     const RCPtr<LStringTable>& stringTableRCPtr, const WString& commandLine, int32_t flag = 0)
        : LFrameworkApp(controlFactoryRCPtr, stringTableRCPtr, commandLine.ToUtf8())
    {
        (void)flag; // no use on this platform
        mSettingsManagerRCPtr = LIniFileManager::Create();
        mSettingsManagerRCPtr->Reserved(WString());
        mLastTick = Platform::GetWindowSystem().TickMilliseconds();
    }

    // Windows first, while the application is whole; then every changed settings file is
    // written and the manager released.
    ~LApplicationBase() override
    {
        mMainWindow = nullptr;
        mWindows.DeleteAll();
        if (mSettingsManagerRCPtr) {
            // A file that cannot be written now cannot be reported anywhere either.
            mSettingsManagerRCPtr->CloseAll();
            mSettingsManagerRCPtr = nullptr;
        }
    }

    // --- Exit ------------------------------------------------------------------------------
    void OnNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                        const ConstNotificationRCPtr& notificationRCPtr) override
    {
        if (!notificationRCPtr || !IsExitRequest(notificationRCPtr->GetId())) {
            LFrameworkApp::OnNotification(distributorRCPtr, notificationRCPtr);
            return;
        }
        // A refusal leaves everything as it was, the exiting flag too.
        if (!CanExit() || !CanClose())
            return;
        LFrameworkApp::OnNotification(distributorRCPtr, notificationRCPtr);
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        if (OSWindow* mainWindow = GetMainWindow()) {
            Platform::WindowMessage close;
            close.window = mainWindow->GetWindowHandle();
            close.message = Platform::kMessageClose;
            system.PostWindowMessage(std::move(close));
        }
        system.PostQuit(0);
    }

    // The application's own answer whether it may close now.
    virtual bool CanClose() = 0;

    // --- Start and end ---------------------------------------------------------------------
    Result RunApplicationStartup() override
    {
        BeginTimerPeriod();
        SetMainWindowClassName(WString(kMainWindowClassName));
        if (LFrameworkApp::RunApplicationStartup() < 0)
            return QS_E_FAIL;
        RegisterForNotification(NotificationDistributorRCPtr(GetApplicationNotificationCenter()),
                                QSW("NID_APP_EXIT_REQ"), 0);
        // A descriptor that carries the editor's skin enables the editor: its request,
        // bound to a key in the application's string table, reaches the application. One
        // without it has no editor to open, so the request is not heard.
        if (GetSkinEditorSkin())
            RegisterForNotification(NotificationDistributorRCPtr(GetApplicationNotificationCenter()),
                                    QSW("NID_OPEN_APP_EDITOR_REQ"), 0);
        // Keys never reach the system's own close handling, so Alt+F4 is the
        // application's exit request unless the skin bound it to something else.
        if (const RCPtr<LGlobalHotKeyManager>& hotKeysRCPtr = GetHotKeyManager()) {
            const KeyCode altF4 = KeyCode::Parse(WString(QSW("Alt+VKEY_F4")));
            KeyBindingMap& bindings = hotKeysRCPtr->GetKeyBindingMap();
            const WChar* bound = bindings.FindIdForKey(altF4);
            if (bound == nullptr || *bound == 0)
                bindings.Bind(altF4, QSW("NID_APP_EXIT_REQ"));
        }
        return QS_S_OK;
    }

    void RunMessageLoop() override { RunPlatformMessageLoop(); }

    Result Shutdown() override
    {
        const Result result = LFrameworkApp::Shutdown();
        EndTimerPeriod();
        return result;
    }

    // Ended windows go before the pass, outside any handler of theirs.
    bool OnIdle(bool firstPass) override
    {
        if (mMainWindow != nullptr && mMainWindow->HasEnded())
            mMainWindow = nullptr;
        mWindows.Collect();
        return LFrameworkApp::OnIdle(firstPass);
    }

    // --- The main window -------------------------------------------------------------------
    Result CreateMainWindow(int32_t rendererType) override
    {
        OSWindow& window = mWindows.Create();
        mMainWindow = &window;
        WString caption;
        GetCompanyName(caption);
        WString rootControlName;
        GetRootControlName(rootControlName);
        const RCPtr<LControlFactory>& factoryRCPtr = GetControlFactory();
        const RCPtr<LControlDescriptor> descriptorRCPtr =
            factoryRCPtr ? factoryRCPtr->FindControlDescriptor(rootControlName, nullptr) : nullptr;
        if (!descriptorRCPtr) {
            ForgetMainWindow(window);
            THROW_IF_NULL(descriptorRCPtr, "Invalid Control Name");
        }
        const LLayoutDescriptor* layout = descriptorRCPtr->GetLayout().Get();
        const uint32_t style = GetMainWindowStyle(layout);
        Platform::WindowRect rect;
        if (layout != nullptr) {
            // Skin pixels as they are: the main window is not scaled for the display.
            rect = {TruncateClamped<int32_t>(layout->position[0].absOffset),
                    TruncateClamped<int32_t>(layout->position[1].absOffset),
                    TruncateClamped<int32_t>(layout->size[0].absOffset),
                    TruncateClamped<int32_t>(layout->size[1].absOffset)};
        }
        if (!window.CreateEx(0, GetMainWindowClassName(), caption, style, rect, nullptr)) {
            ForgetMainWindow(window);
            return QS_E_FAIL;
        }
        Platform::GetWindowSystem().SetIcons(window.GetWindowHandle(), GetApplicationIcon());
        RestoreWindowPlacement();
        return window.CreateRendererAndRootWindow(rendererType);
    }

    // The saved placement, else the descriptor's rectangle in the work area, fitted so
    // the window can be seen and grabbed.
    void RestoreWindowPlacement()
    {
        OSWindow* window = GetMainWindow();
        if (window == nullptr)
            return;
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        const Platform::WindowHandle handle = window->GetWindowHandle();
        IntRect virtualScreen;
        GetVirtualScreenRect(virtualScreen);
        Platform::WindowRect area{virtualScreen.x, virtualScreen.y, virtualScreen.width, virtualScreen.height};
        WString company;
        GetCompanyName(company);
        Platform::WindowPlacement placement;
        if (LoadWindowPlacement(company, GetMainWindowClassName(), placement))
            system.SetPlacement(handle, placement);
        else
            area = GetDefaultWindowRect();
        if (system.IsMinimized(handle))
            system.ShowWindow(handle, Platform::kShowRestore);
        // A maximised window covers its screen's work area already; moving it would only
        // replace the normal position the placement brought back.
        if (system.IsMaximized(handle))
            return;
        Platform::WindowRect rect = CutToArea(system.GetWindowRect(handle), area);
        int32_t left = rect.x;
        int32_t top = rect.y;
        int32_t right = rect.x + rect.width;
        int32_t bottom = rect.y + rect.height;
        window->ApplySizeLimits(left, top, right, bottom);
        rect = MoveIntoArea({left, top, right - left, bottom - top}, area);
        system.MoveWindow(handle, rect, true);
    }

    // The main window while it lives; null before CreateMainWindow and once it ended.
    OSWindow* GetMainWindow() const
    {
        return mMainWindow != nullptr && !mMainWindow->HasEnded() ? mMainWindow : nullptr;
    }
    OSWindowOwner& GetOSWindows() { return mWindows; }

    // --- Further windows -------------------------------------------------------------------
    // A window for a descriptor (flags kRootWindow...): its control made from the
    // descriptor, placed by the layout solver and fitted into the virtual screen.
    Result CreateRootWindow(RCPtr<LRootWindow>& out, const RCPtr<LControlDescriptor>& descriptorRCPtr,
                            uint32_t flags) override
    {
        out = nullptr;
        THROW_IF_NULL(descriptorRCPtr, "Control descriptor is null");
        const bool topLevel = (flags & kRootWindowTopLevel) != 0;
        const LLayoutDescriptor* layout = descriptorRCPtr->GetLayout().Get();
        const bool sizingBorder = topLevel && layout != nullptr && LLayoutDescriptor::IsResizable(*layout);
        const uint32_t style =
            GetRootWindowStyle(sizingBorder, (flags & kRootWindowSystemMenu) != 0,
                               (flags & kRootWindowMinimizeBox) != 0, (flags & kRootWindowMaximizeBox) != 0);
        const uint32_t exStyle = GetRootWindowExStyle(topLevel);
        const RCPtr<LRootWindow> ownerRCPtr = ChooseOwner();
        if (!ownerRCPtr)
            return QS_E_FAIL;
        WString caption;
        if (const RCPtr<LStringTable>& tableRCPtr = descriptorRCPtr->GetStringTable())
            tableRCPtr->GetString(QSW("LABEL"), caption);
        IntRect rect{0, 0, 0, 0};
        GetControlFactory()->ComputeTopLevelWindowRect(descriptorRCPtr->GetLayout(), rect);
        OSWindow* window = MakeWindow(exStyle, caption, style, {rect.x, rect.y, rect.width, rect.height},
                                      topLevel ? nullptr : OwnerHandle(ownerRCPtr));
        if (window == nullptr || !RegisterWindow(*window, ownerRCPtr))
            return QS_E_FAIL;
        const RCPtr<LRootWindow> rootRCPtr = window->GetRootWindow();
        RCPtr<LControl> controlRCPtr;
        try {
            GetControlFactory()->CreateControl(controlRCPtr, descriptorRCPtr, rootRCPtr);
        } catch (...) {
            // A control whose Initialize raised takes its window with it; the failure
            // goes on to the caller.
            rootRCPtr->EndModal(0);
            throw;
        }
        if (!controlRCPtr) {
            // Ends the window at the next idle step.
            rootRCPtr->EndModal(0);
            return QS_E_FAIL;
        }
        if (HasLimitFollowingControls(layout)) {
            rootRCPtr->ProcessPendingLayouts(0x7FFFFFFF);
            IntPoint corner{0, 0};
            window->ClientToScreen(corner, corner);
            const IntPoint size = DoublePointToIntPoint({controlRCPtr->GetRect().width, controlRCPtr->GetRect().height});
            rootRCPtr->SetWindowRect({corner.x, corner.y, size.x, size.y});
        }
        rootRCPtr->SetRootControl(controlRCPtr);
        FitIntoVirtualScreen(*window);
        out = rootRCPtr;
        return QS_S_OK;
    }
    using LFrameworkApp::CreateRootWindow;

    // A top-level window for a control made already; the new root window's index, or
    // QS_E_FAIL.
    virtual int32_t CreateRootWindow(const RCPtr<LControl>& controlRCPtr, bool systemMenu, bool minimizeBox,
                                     bool maximizeBox)
    {
        return CreateRootWindow(controlRCPtr, true, systemMenu, minimizeBox, maximizeBox);
    }

    // A window for a control made already, owned by the active root window (else the
    // first): its caption the control's text, its client area the control's rectangle in
    // the owner's client coordinates. The new root window's index, or QS_E_FAIL without
    // an owner, a window or its registration. `ownerOut` receives the owner.
    int32_t CreateRootWindow(const RCPtr<LControl>& controlRCPtr, bool topLevel, bool systemMenu, bool minimizeBox,
                             bool maximizeBox, RCPtr<LRootWindow>* ownerOut = nullptr)
    {
        THROW_IF_NULL(controlRCPtr, "Control descriptor is null");
        bool sizingBorder = false;
        if (topLevel) {
            const RCPtr<LControlDescriptor>& descriptorRCPtr = controlRCPtr->GetDescriptor();
            THROW_IF_NULL(descriptorRCPtr, "Control descriptor is null");
            sizingBorder = HasSizingBorder(descriptorRCPtr->GetLayout().Get());
        }
        const uint32_t style = GetRootWindowStyle(sizingBorder, systemMenu, minimizeBox, maximizeBox);
        const uint32_t exStyle = GetRootWindowExStyle(topLevel);
        const RCPtr<LRootWindow> ownerRCPtr = ChooseOwner();
        if (!ownerRCPtr)
            return QS_E_FAIL;
        const DoubleRect& controlRect = controlRCPtr->GetRect();
        IntPoint origin = DoublePointToIntPoint({controlRect.x, controlRect.y});
        const IntPoint size = DoublePointToIntPoint({controlRect.width, controlRect.height});
        if (IWindowOSServices* ownerServices = ownerRCPtr->GetWindowServices())
            ownerServices->ClientToScreen(origin, origin);
        OSWindow* window = MakeWindow(exStyle, controlRCPtr->GetLabelText(), style, {origin.x, origin.y, size.x, size.y},
                                      topLevel ? nullptr : OwnerHandle(ownerRCPtr));
        if (window == nullptr)
            return QS_E_FAIL;
        // The window was made at the client rectangle asked for; its frame goes around it.
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        const Platform::WindowHandle handle = window->GetWindowHandle();
        system.MoveWindow(handle, system.FrameForClient(system.GetWindowRect(handle), system.GetStyle(handle), exStyle),
                          true);
        FitIntoVirtualScreen(*window);
        // The owner's renderer, also when the owner is the first window because none is
        // active.
        if (!RegisterWindow(*window, ownerRCPtr))
            return QS_E_FAIL;
        const int32_t index = GetRootWindowCount() - 1;
        window->GetRootWindow()->SetRootControl(controlRCPtr);
        if (ownerOut != nullptr)
            *ownerOut = ownerRCPtr;
        return index;
    }

    // Runs the control in a modal window over the window that owns it.
    virtual int32_t DoModal(const RCPtr<LControl>& controlRCPtr, bool systemMenu)
    {
        RCPtr<LRootWindow> ownerRCPtr;
        const int32_t index = CreateRootWindow(controlRCPtr, false, systemMenu, false, false, &ownerRCPtr);
        if (index < 0)
            return QS_E_FAIL;
        // Registered on the owner the window was made for, which is the first root window
        // when none is active.
        const RCPtr<LRootWindow> modalRCPtr = GetRootWindow(index);
        ownerRCPtr->SetModalChild(modalRCPtr);
        IWindowOSServices* services = modalRCPtr->GetWindowServices();
        const int32_t result = services != nullptr ? services->RunModalLoop() : -1;
        ownerRCPtr->SetModalChild(nullptr);
        return result;
    }

    // The named control of the current skin, without a parent.
    virtual RCPtr<LControl>& CreateNamedControl(RCPtr<LControl>& out, const WString& name)
    {
        out = nullptr;
        if (const RCPtr<LControlFactory>& factoryRCPtr = GetControlFactory())
            factoryRCPtr->CreateNamedControl(out, name, nullptr, nullptr);
        return out;
    }

    // --- Window-system answers -------------------------------------------------------------
    // The message box's owner is the active root window's window (else the first's) once
    // the main window exists; before that the box has no owner.
    int32_t ShowMessageBox(const WString& text, const WString& caption, uint32_t style) override
    {
        Platform::WindowHandle owner = nullptr;
        if (GetMainWindow() != nullptr) {
            RCPtr<LRootWindow> rootRCPtr = GetActiveRootWindow();
            if (!rootRCPtr)
                rootRCPtr = GetFirstRootWindow();
            if (rootRCPtr && rootRCPtr->GetWindowServices() != nullptr)
                owner = rootRCPtr->GetWindowServices()->GetWindowHandle();
        }
        return Platform::GetWindowSystem().MessageBox(owner, ToU16(text), ToU16(caption), style);
    }

    CursorHandle GetCursor(const WChar* name) override
    {
        return Platform::GetWindowSystem().LoadSystemCursor(GetSystemCursorId(name));
    }

    void GetVirtualScreenRect(IntRect& rect) override
    {
        const Platform::WindowRect screen = GetVirtualScreen(Platform::GetWindowSystem().GetScreens());
        rect = {screen.x, screen.y, screen.width, screen.height};
    }

    // The primary screen's work area.
    virtual Platform::WindowRect GetDefaultWindowRect()
    {
        return Platform::GetWindowSystem().GetScreenOf(nullptr).workArea;
    }

    uint32_t GetMilliseconds() const override { return Platform::GetWindowSystem().TickMilliseconds(); }

    // The signed difference of the wrapping tick keeps the sum right across its wrap.
    double GetElapsedSeconds() override
    {
        const uint32_t now = GetMilliseconds();
        mElapsedSeconds += static_cast<int32_t>(now - mLastTick) / 1000.0;
        mLastTick = now;
        return mElapsedSeconds;
    }

    Result GetLocalTime(int32_t fields[8]) override
    {
        const Platform::LocalTime time = Platform::GetWindowSystem().GetLocalTime();
        const int32_t values[8] = {time.year, time.month, time.dayOfWeek, time.day,
                                   time.hour, time.minute, time.second, time.milliseconds};
        for (int i = 0; i < 8; ++i)
            fields[i] = values[i];
        return QS_S_OK;
    }

    Result GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) override
    {
        Platform::GetWindowSystem().GetKeyState(virtualKey, down, toggled);
        return QS_S_OK;
    }

    IntPoint& GetSystemCursorPos(IntPoint& point) override
    {
        Platform::GetWindowSystem().GetCursorPos(point.x, point.y);
        return point;
    }

    void ShowCursor(bool show) override { Platform::GetWindowSystem().ShowCursor(show); }

    Result SetCursorPos(int32_t x, int32_t y) override
    {
        return Platform::GetWindowSystem().SetCursorPos(x, y) ? QS_S_OK : QS_E_FAIL;
    }

    Result OnPowerBroadcast(uint32_t /*event*/, uintptr_t /*data*/) override { return 1; }

    uint32_t GetLocaleId() const override { return Platform::UserDefaultLanguageId(); }

    // --- Version and folders ---------------------------------------------------------------
    void GetCompanyName(WString& text) override { text = Version().GetString("CompanyName"); }
    void GetProductName(WString& text) override { text = Version().GetString("ProductName"); }
    void GetProductVersion(WString& text) override { text = Version().GetString("ProductVersion"); }
    void GetApplicationName(WString& text) override { GetProductName(text); }
    void GetFolder(WString& path, uint32_t folderId) override { path = GetFrameworkFolder(folderId); }

    // --- Settings --------------------------------------------------------------------------
    IIniFileManager* GetIniFileManager() override { return mSettingsManagerRCPtr.Get(); }
    using LFrameworkApp::GetIniFileManager;

    // The icon resource of the program's windows.
    virtual uint32_t GetApplicationIcon() { return kApplicationIconId; }

private:
    static bool IsExitRequest(const WChar* id)
    {
        static const NotificationId kExitRequest(QSW("NID_APP_EXIT_REQ"));
        // Ids are interned: an equal text is the same pointer.
        return id != nullptr && id == kExitRequest.Get();
    }

    static std::u16string ToU16(const WString& text)
    {
        return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
    }

    static Platform::WindowHandle OwnerHandle(const RCPtr<LRootWindow>& ownerRCPtr)
    {
        IWindowOSServices* services = ownerRCPtr->GetWindowServices();
        return services != nullptr ? services->GetWindowHandle() : nullptr;
    }

    // The active root window, else the first.
    RCPtr<LRootWindow> ChooseOwner() const
    {
        RCPtr<LRootWindow> ownerRCPtr = GetActiveRootWindow();
        if (!ownerRCPtr)
            ownerRCPtr = GetFirstRootWindow();
        return ownerRCPtr;
    }

    // Makes a dialog-class window; null, with the object gone, when the system made none.
    OSWindow* MakeWindow(uint32_t exStyle, const WString& caption, uint32_t style, const Platform::WindowRect& rect,
                         Platform::WindowHandle parent)
    {
        OSWindow& window = mWindows.Create();
        if (!window.CreateEx(exStyle, WString(kFrameworkWindowClassName), caption, style, rect, parent)) {
            mWindows.Delete(window);
            return nullptr;
        }
        Platform::GetWindowSystem().SetIcons(window.GetWindowHandle(), GetApplicationIcon());
        return &window;
    }

    // The window's root window, sharing the owner's renderer, joins the application;
    // false, with the window gone, when it did not register as one new root window.
    bool RegisterWindow(OSWindow& window, const RCPtr<LRootWindow>& ownerRCPtr)
    {
        const int32_t countBefore = GetRootWindowCount();
        window.OnCreated(ownerRCPtr->GetRenderer());
        if (GetRootWindowCount() == countBefore + 1)
            return true;
        mWindows.Delete(window);
        return false;
    }

    void FitIntoVirtualScreen(OSWindow& window)
    {
        IntRect screen;
        GetVirtualScreenRect(screen);
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        const Platform::WindowHandle handle = window.GetWindowHandle();
        system.MoveWindow(handle, MoveIntoArea(system.GetWindowRect(handle), {screen.x, screen.y, screen.width, screen.height}),
                          true);
    }

    void ForgetMainWindow(OSWindow& window)
    {
        mMainWindow = nullptr;
        mWindows.Delete(window);
    }

    // Declared first: made before, and released after, everything else of this class.
    RCPtr<LIniFileManager> mSettingsManagerRCPtr;
    OSWindowOwner mWindows;
    OSWindow* mMainWindow = nullptr;
    uint32_t mLastTick = 0;
    double mElapsedSeconds = 0.0;
};

} // namespace QS
