#include "QSFramework/Application/OSWindow.h"

#include <algorithm>
#include <exception>
#include <string>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/WindowPlacementRecord.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {
namespace {

WString& MainWindowClassName()
{
    static WString name;
    return name;
}

} // namespace

void SetMainWindowClassName(const WString& name)
{
    MainWindowClassName() = name;
}

const WString& GetMainWindowClassName()
{
    return MainWindowClassName();
}

// --- OSWindow -----------------------------------------------------------------------------

OSWindow::OSWindow() = default;

OSWindow::~OSWindow()
{
    if (!mEnded && mHandle != nullptr) {
        mEnded = true;
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        if (system.IsWindow(mHandle))
            system.DestroyTopLevelWindow(mHandle);
    }
    // A window whose OS window never existed, or went without its destroy message, still
    // leaves nothing registered and nothing pointing back at it.
    OnDestroyed();
}

bool OSWindow::CreateEx(uint32_t exStyle, const WString& className, const WString& caption, uint32_t style,
                        const Platform::WindowRect& rect, Platform::WindowHandle owner)
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    // Only the very main window class makes the main kind; every other class name (the
    // dialogs') gets the dialog kind, whatever the caller called it.
    mMainKind = !className.IsEmpty() && className == GetMainWindowClassName();
    mClassCursor = system.LoadSystemCursor(Platform::kCursorArrow);
    Platform::WindowCreation creation;
    creation.kind = mMainKind ? Platform::WindowKind::Main : Platform::WindowKind::Dialog;
    creation.style = style | kStyleClipSiblingsAndChildren;
    creation.exStyle = exStyle;
    creation.title = ToU16String(caption);
    creation.rect = rect;
    creation.owner = owner;
    mExStyle = exStyle;
    mHandle = system.CreateTopLevelWindow(creation, this);
    return mHandle != nullptr;
}

Result OSWindow::CreateRendererAndRootWindow(int32_t rendererType)
{
    IntRect client{0, 0, 0, 0};
    GetClientRect(client);
    RCPtr<LRenderer> rendererRCPtr = LRenderer::Create(rendererType, client, mHandle);
    // Its messages only wake the loop, so that idle work runs while no input arrives.
    // It stops when the window goes.
    mTimerRunning = Platform::GetWindowSystem().SetTimer(mHandle, kIdleTimerId, kIdleTimerPeriodMs);
    return OnCreated(rendererRCPtr);
}

Result OSWindow::OnCreated(const RCPtr<LRenderer>& rendererRCPtr)
{
    if (mRendererRCPtr.Get() != rendererRCPtr.Get())
        mRendererRCPtr = rendererRCPtr;
    IntRect client{0, 0, 0, 0};
    GetClientRect(client);
    if (mRendererRCPtr) {
        ConstRCPtr<LRenderContextInfo> contextRCPtr;
        mRendererRCPtr->InitRenderContextInfo(client, mHandle, false, contextRCPtr);
        mRenderContextRCPtr = contextRCPtr;
    }
    // The root window binds its own queue to itself when it is made.
    mRootWindowRCPtr = RCPtr<LRootWindow>(new LRootWindow(mRendererRCPtr, this));
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->AddRootWindow(mRootWindowRCPtr);
    if (mHandle != nullptr) {
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        TellRootWindowMoved();
        // Files dropped on the window reach its drop target until the window goes.
        if (!mDropTargetRegistered) {
            system.AcceptDrops(mHandle, true);
            mDropTargetRegistered = true;
        }
    }
    return QS_S_OK;
}

void OSWindow::ApplySizeLimits(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    if (!mRootWindowRCPtr || mHandle == nullptr)
        return;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    const Platform::WindowRect window = system.GetWindowRect(mHandle);
    const Platform::WindowRect client = system.GetClientRect(mHandle);
    const int32_t frameWidth = window.width - client.width;
    const int32_t frameHeight = window.height - client.height;
    IntPoint size{right - left - frameWidth, bottom - top - frameHeight};
    if (mRootWindowRCPtr->AdjustWindowSize(size) == 1) {
        right = left + size.x + frameWidth;
        bottom = top + size.y + frameHeight;
    }
}

void OSWindow::DestroyWindow()
{
    End(true);
}

void OSWindow::Show(bool show)
{
    ShowWindow(show ? Platform::kShow : Platform::kShowHide);
}

void OSWindow::End(bool savePlacement)
{
    if (mEnded)
        return;
    mEnded = true;
    if (savePlacement)
        SavePlacementIfMain();
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (mHandle != nullptr && system.IsWindow(mHandle))
        system.DestroyTopLevelWindow(mHandle);
    // A backend that ended the window without its destroy message still leaves nothing
    // registered.
    OnDestroyed();
}

bool OSWindow::IsMainRootWindow() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return mRootWindowRCPtr && app != nullptr && app->GetFirstRootWindow().Get() == mRootWindowRCPtr.Get();
}

void OSWindow::SavePlacementIfMain()
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (mHandle == nullptr || !system.IsWindow(mHandle) || !IsMainRootWindow() ||
        system.GetOwner(mHandle) != nullptr)
        return;
    system.UpdateWindow(mHandle);
    Platform::WindowPlacement placement;
    if (!system.GetPlacement(mHandle, placement))
        return;
    // A window in its normal state keeps where it is now; a maximised or minimised one
    // keeps the normal position the system remembers for it.
    if (placement.showCommand == static_cast<uint32_t>(Platform::kShowNormal)) {
        const Platform::WindowRect rect = system.GetWindowRect(mHandle);
        placement.left = rect.x;
        placement.top = rect.y;
        placement.right = rect.x + rect.width;
        placement.bottom = rect.y + rect.height;
    }
    // A placement that cannot be kept is not reported: the next start then uses the
    // default rectangle. That includes a program without a company name to file it under.
    try {
        WString company;
        LFrameworkApp::GetInstance()->GetCompanyName(company);
        SaveWindowPlacement(company, GetMainWindowClassName(), placement);
    } catch (const std::exception&) {
    }
}

void OSWindow::OnDestroyed()
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    // Nothing the window registered with the system outlives it.
    if (mTimerRunning) {
        mTimerRunning = false;
        system.KillTimer(mHandle, kIdleTimerId);
    }
    if (mDropTargetRegistered) {
        mDropTargetRegistered = false;
        system.AcceptDrops(mHandle, false);
    }
    // A modal loop over a window that went (its owner closed, say) ends with it.
    if (mContinueModal) {
        mContinueModal = false;
        mModal = false;
    }
    if (mRootWindowRCPtr) {
        RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->RemoveRootWindow(rootRCPtr);
        // Whoever still holds the root window (a control of its tree, a caller) must not
        // reach this object through it once the owner has deleted it: the root window
        // lets go of the window services and its tree now.
        rootRCPtr->ReleaseInternalReferences();
    }
    mRenderContextRCPtr = nullptr;
    mRendererRCPtr = nullptr;
    mRootWindowRCPtr = nullptr;
}

int64_t OSWindow::OnWindowMessage(const Platform::WindowMessage& message)
{
    // A handler may end the window, and a modal loop it runs may collect ended windows:
    // the object stays until the handler returns.
    const BusyScope busy(mBusyDepth);
    switch (message.message) {
    case Platform::kMessageEraseBackground:
        // Nothing is erased: the renderer's surface covers every pixel.
        return 1;
    case Platform::kMessagePaint:
        return OnPaint();
    case Platform::kMessageKeyDown:
    case Platform::kMessageKeyUp:
    case Platform::kMessageSysKeyDown:
    case Platform::kMessageSysKeyUp:
        return OnKeyMessage(message);
    case Platform::kMessageChar:
        return OnCharMessage(message);
    case Platform::kMessageLeftButtonDown:
        return OnMouseButtonMessage(message, 0, 1);
    case Platform::kMessageLeftButtonUp:
        return OnMouseButtonMessage(message, 1, 1);
    case Platform::kMessageLeftButtonDoubleClick:
        return OnMouseButtonMessage(message, 2, 1);
    case Platform::kMessageMiddleButtonDown:
        return OnMouseButtonMessage(message, 0, 2);
    case Platform::kMessageMiddleButtonUp:
        return OnMouseButtonMessage(message, 1, 2);
    case Platform::kMessageMiddleButtonDoubleClick:
        return OnMouseButtonMessage(message, 2, 2);
    case Platform::kMessageRightButtonDown:
        return OnMouseButtonMessage(message, 0, 4);
    case Platform::kMessageRightButtonUp:
        return OnMouseButtonMessage(message, 1, 4);
    case Platform::kMessageRightButtonDoubleClick:
        return OnMouseButtonMessage(message, 2, 4);
    case Platform::kMessageNcLeftButtonDown:
    case Platform::kMessageNcMiddleButtonDown:
    case Platform::kMessageNcRightButtonDown:
        return OnNonClientButtonDown();
    case Platform::kMessageSizing:
        return OnSizing(message);
    case Platform::kMessageSize:
        return OnSize(message);
    case Platform::kMessageMove:
        return OnMove();
    case Platform::kMessageClose:
        DestroyWindow();
        return 0;
    case Platform::kMessageMouseMove:
        return OnMouseMoveMessage(message);
    case Platform::kMessageMouseWheel:
        return OnWheelMessage(message, 0);
    case Platform::kMessageMouseHorizontalWheel:
        return OnWheelMessage(message, 1);
    case Platform::kMessageCaptureChanged:
        return OnCaptureChanged(message);
    case Platform::kMessageKickIdle:
        return OnKickIdle(message);
    case Platform::kMessageSetFocus:
        return OnSetFocus();
    case Platform::kMessageKillFocus:
        return OnKillFocus();
    case Platform::kMessageSysCommand:
        return OnSysCommand(message);
    case Platform::kMessageCopyData:
        return OnCopyData(message);
    case Platform::kMessageDestroyClipboard:
        return OnDestroyClipboard();
    case Platform::kMessageRenderFormat:
    case Platform::kMessageRenderAllFormats:
        // The private marker is never rendered: only this program's cache has the value.
        return 0;
    case Platform::kMessageDisplayChange:
        return OnDisplayChange();
    case Platform::kMessageDpiChanged:
        return OnDpiChanged(message);
    case Platform::kMessagePowerBroadcast:
        return OnPowerBroadcast(message);
    case Platform::kMessageDropFiles:
        OnDropFiles(message);
        return 0;
    case Platform::kMessageDragEnter:
    case Platform::kMessageDragOver:
    case Platform::kMessageDragLeave:
    case Platform::kMessageDragDrop:
        return OnDragMessage(message);
    case Platform::kMessageDestroy:
        // Also when the system ends it with the window that owns it.
        mEnded = true;
        OnDestroyed();
        return 0;
    case Platform::kMessageTimer:
        // The idle timer only wakes the loop; the loop runs the idle pass.
        return 0;
    default:
        return 0;
    }
}

int64_t OSWindow::OnDestroyClipboard()
{
    // Another owner took the clipboard: what this program put there is gone.
    if (LFrameworkApp* app = LFrameworkApp::GetInstance()) {
        if (const RCPtr<LClipboard>& clipboardRCPtr = app->GetClipboard())
            clipboardRCPtr->SetText(nullptr);
    }
    return 0;
}

int64_t OSWindow::OnSysCommand(const Platform::WindowMessage& message)
{
    if (message.wParam != Platform::kSysCommandClose)
        return 0;
    // Swallowed without a root window: there is nothing yet to ask.
    if (!mRootWindowRCPtr)
        return 0;
    if (IsMainRootWindow()) {
        // The exit runs on the next idle pass, where the application may still refuse it.
        GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
    } else {
        RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
        rootRCPtr->OnCloseRequested();
    }
    return 0;
}

int64_t OSWindow::OnCopyData(const Platform::WindowMessage& message)
{
    if (message.wParam != kSecondInstanceCopyDataCode || mHandle == nullptr)
        return 0;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    // The running instance comes forward, then the dialog the user was last working in
    // (asked for first: raising the window makes it the last active one itself).
    const Platform::WindowHandle popup = system.GetLastActivePopup(mHandle);
    system.BringToTop(mHandle);
    if (system.IsMinimized(mHandle))
        system.ShowWindow(mHandle, Platform::kShowRestore);
    if (popup != nullptr && popup != mHandle) {
        system.BringToTop(popup);
        if (system.IsMinimized(popup))
            system.ShowWindow(popup, Platform::kShowRestore);
    }
    // A window disabled by a modal dialog takes no command line.
    if (system.IsEnabled(mHandle)) {
        const auto end = std::find(message.payload.begin(), message.payload.end(), uint8_t{0});
        const std::string utf8(message.payload.begin(), end);
        WString commandLine;
        commandLine.AssignUtf8(utf8.c_str(), -1);
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->OnSecondInstanceCommandLine(commandLine);
    }
    return 1;
}

// --- OSWindowOwner ---------------------------------------------------------------------------

OSWindowOwner::OSWindowOwner() = default;

OSWindowOwner::~OSWindowOwner()
{
    DeleteAll();
}

void OSWindowOwner::DeleteAll()
{
    while (!mWindows.empty()) {
        // Out of the list first: the destructor may reach back here.
        std::unique_ptr<OSWindow> doomed = std::move(mWindows.back());
        mWindows.pop_back();
    }
}

OSWindow& OSWindowOwner::Create()
{
    mWindows.push_back(std::unique_ptr<OSWindow>(new OSWindow()));
    return *mWindows.back();
}

void OSWindowOwner::Delete(OSWindow& window)
{
    const auto found = std::find_if(mWindows.begin(), mWindows.end(),
                                    [&](const std::unique_ptr<OSWindow>& held) { return held.get() == &window; });
    if (found == mWindows.end())
        return;
    // Out of the list first: the destructor may reach back here.
    std::unique_ptr<OSWindow> doomed = std::move(*found);
    mWindows.erase(found);
}

void OSWindowOwner::Collect()
{
    std::vector<std::unique_ptr<OSWindow>> ended;
    for (auto it = mWindows.begin(); it != mWindows.end();) {
        // A window whose handler or modal loop is still running is deleted at a later
        // pass, once that has returned.
        if ((*it)->HasEnded() && (*it)->mBusyDepth == 0) {
            ended.push_back(std::move(*it));
            it = mWindows.erase(it);
        } else {
            ++it;
        }
    }
}

OSWindow* OSWindowOwner::Find(Platform::WindowHandle handle) const
{
    for (const auto& window : mWindows) {
        if (!window->HasEnded() && window->GetWindowHandle() == handle)
            return window.get();
    }
    return nullptr;
}

} // namespace QS
