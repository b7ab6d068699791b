// The application's requests and its way out: the two application notifications, the
// editor's veto, the guarded main loop, the status text and the root windows made by
// name.
#include "QSFramework/Application/FrameworkApp.h"

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/StatusBar.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"

namespace QS {

namespace {

constexpr const WChar* kExitRequestId = QSW("NID_APP_EXIT_REQ");
constexpr const WChar* kOpenEditorRequestId = QSW("NID_OPEN_APP_EDITOR_REQ");
// An error icon and an OK button.
constexpr uint32_t kErrorBoxStyle = 16;

// Whole-text equality: an id that only begins or ends like another is a different id.
bool SameId(const WChar* id, const WChar* expected)
{
    if (id == nullptr)
        return false;
    while (*id != 0 && *id == *expected) {
        ++id;
        ++expected;
    }
    return *id == *expected;
}

// The process's main status bar. Nothing assigns it yet, so the status text has
// nowhere to go.
RCPtr<LStatusBar>& MainStatusBar()
{
    static RCPtr<LStatusBar> sStatusBar;
    return sStatusBar;
}

WString LookUp(const RCPtr<LStringTable>& tableRCPtr, const WChar* id)
{
    WString text;
    if (tableRCPtr)
        tableRCPtr->GetString(id, text);
    return text;
}

} // namespace

void LFrameworkApp::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                        const ConstNotificationRCPtr& notificationRCPtr)
{
    OnNotification(distributorRCPtr, notificationRCPtr);
}

void LFrameworkApp::OnNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr)
        return;
    const WChar* id = notificationRCPtr->GetId();
    if (SameId(id, kOpenEditorRequestId)) {
        OpenAppEditDialog();
        return;
    }
    if (!SameId(id, kExitRequestId))
        return;
    mExiting = true;
    // The main window is the application base's to close, after this.
    for (int32_t i = GetRootWindowCount() - 1; i >= 1; --i) {
        // Held: closing may take the window out of the list.
        RCPtr<LRootWindow> windowRCPtr = GetRootWindow(i);
        if (windowRCPtr)
            windowRCPtr->OnCloseRequested();
    }
}

bool LFrameworkApp::CanExit()
{
    for (int32_t i = GetRootWindowCount() - 1; i >= 1; --i) {
        RCPtr<LRootWindow> windowRCPtr = GetRootWindow(i);
        if (!windowRCPtr)
            continue;
        RCPtr<LAppEditDlg> editorRCPtr(dynamic_cast<LAppEditDlg*>(windowRCPtr->GetRootControl().Get()));
        // Only the latest editor is asked: it may ask the user about unsaved changes.
        if (editorRCPtr)
            return editorRCPtr->CloseEditor();
    }
    return true;
}

void LFrameworkApp::RunMainLoop()
{
    if (RCPtr<LRootWindow> mainRCPtr = GetFirstRootWindow()) {
        mainRCPtr->FitToClientArea();
        if (IWindowOSServices* services = mainRCPtr->GetWindowServices())
            services->RedrawNow();
    }
    OnBeforeMainLoop();
    OnIdle(true);
    try {
        RunMessageLoop();
    } catch (...) {
        // Nothing leaves the loop: the user is told, and the application asks itself to
        // exit through the usual request, which the last idle pass delivers.
        ShowMessageBox(LookUp(mApplicationStringTableRCPtr, QSW("STARTUP_ERROR")),
                       LookUp(mApplicationStringTableRCPtr, QSW("STARTUP_ERROR_CAPTION")), kErrorBoxStyle);
        MarkEndingOnError();
        GetApplicationNotificationCenter()->Post(LNotification::Create(kExitRequestId));
    }
    OnIdle(true);
}

void LFrameworkApp::GetStatusBar(RCPtr<LStatusBar>& out)
{
    out = MainStatusBar();
}

Result LFrameworkApp::SetStatusText(const WString& text, bool now)
{
    if (!GetFirstRootWindow())
        return QS_E_FAIL;
    RCPtr<LStatusBar> statusBarRCPtr;
    GetStatusBar(statusBarRCPtr);
    if (!statusBarRCPtr)
        return QS_E_FAIL;
    return now ? statusBarRCPtr->SetTextNow(text) : statusBarRCPtr->PostText(text);
}

Result LFrameworkApp::RefreshStatusText(bool now)
{
    if (!GetFirstRootWindow())
        return QS_E_FAIL;
    RCPtr<LStatusBar> statusBarRCPtr;
    GetStatusBar(statusBarRCPtr);
    if (!statusBarRCPtr)
        return QS_E_FAIL;
    WString text;
    statusBarRCPtr->GetText(text);
    return now ? statusBarRCPtr->SetTextNow(text) : statusBarRCPtr->PostText(text);
}

Result LFrameworkApp::CreateRootWindow(RCPtr<LRootWindow>& out, const RCPtr<LControlDescriptor>&, uint32_t)
{
    out = nullptr;
    return QS_E_FAIL;
}

Result LFrameworkApp::CreateRootWindow(RCPtr<LRootWindow>& out, const WString& controlName,
                                       const RCPtr<LAppSkin>& skinRCPtr, uint32_t flags)
{
    // A name that is not there goes on as a null descriptor: the descriptor form says
    // what becomes of it.
    RCPtr<LControlDescriptor> descriptorRCPtr;
    if (mControlFactoryRCPtr)
        descriptorRCPtr = mControlFactoryRCPtr->FindControlDescriptor(controlName, skinRCPtr);
    return CreateRootWindow(out, descriptorRCPtr, flags);
}

Result LFrameworkApp::CreateRootWindow(RCPtr<LRootWindow>& out, const WString& controlName, uint32_t flags)
{
    return CreateRootWindow(out, controlName, RCPtr<LAppSkin>(), flags);
}

} // namespace QS
