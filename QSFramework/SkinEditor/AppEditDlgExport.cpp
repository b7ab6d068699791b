// The application editor's export (save and code generation) and its closing.
#include "QSFramework/SkinEditor/AppEditDlg.h"

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/EditorIds.h"

namespace QS {

namespace {

using namespace EditorIds;

constexpr const WChar* kExportCaption = QSW("Export Skin Files");

// The code generator's steps, in the order they depend on each other: the registrations
// and the skeletons read the class list the first step writes.
struct GeneratorStep {
    Result (*run)();
    const WChar* what;
};
constexpr GeneratorStep kGeneratorSteps[] = {
    {&SkinUtils::WriteControlClassList, QSW("the control class list")},
    {&SkinUtils::WriteControlClassRegistrations, QSW("the control class registrations")},
    {&SkinUtils::GenerateSkeletonSources, QSW("the skeleton sources")},
};

void ShowError(const WString& text)
{
    if (LFrameworkApp* application = LFrameworkApp::GetInstance())
        application->ShowMessageBox(text, WString(kExportCaption), kMessageBoxError);
}

WString SaveFailureText(const WString& folder)
{
    if (folder.IsEmpty())
        return WString(QSW("The skin files could not be saved: no skin source folder is set. The edits are not saved."));
    return WString(QSW("The skin files could not be saved in \"")) + folder +
           WString(QSW("\". The edits are not saved."));
}

// Runs the generator's steps until one fails; that one is named in a single box. The
// later steps would only read what the failed one should have written.
void RunCodeGenerator()
{
    for (const GeneratorStep& step : kGeneratorSteps) {
        if (!Failed(step.run()))
            continue;
        WString text = WString(QSW("The skin files were saved, but the code generator could not write ")) +
                       WString(step.what);
        const WString reason = SkinUtils::GetLastGeneratorError();
        if (!reason.IsEmpty())
            text = text + WString(QSW(": ")) + reason;
        ShowError(text + WString(QSW(".")));
        return;
    }
}

} // namespace

Result LAppEditDlg::ExportSkinFiles()
{
    const LAppBusyIndicator busy(QSW("Writing Skin Files..."));
    RCPtr<LControl> holdRCPtr(this);
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    const RCPtr<LControlFactory> factoryRCPtr = application != nullptr ? application->GetControlFactory() : nullptr;
    if (!factoryRCPtr)
        return QS_E_FAIL;
    const Result saved = factoryRCPtr->SaveSkins(factoryRCPtr->GetApplicationDescriptor());
    if (Failed(saved)) {
        // The save did not go through: the edits must still look unsaved, so the
        // snapshot, the imported flag and the control edit dialogs' pending edits stay.
        ShowError(SaveFailureText(factoryRCPtr->GetBaseFolder()));
        return saved;
    }
    mImported = false;
    // The documents stand whatever the generator does; its failure is only reported.
    RunCodeGenerator();
    GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_APP_EDITS_EXPORTED")));
    TakeSnapshot();
    return saved;
}

NHRESULT LAppEditDlg::OnDialogClosing(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LCancelArgs> argsRCPtr =
        notificationRCPtr ? RCPtr<LCancelArgs>::Downcast(notificationRCPtr->GetPayload()) : RCPtr<LCancelArgs>();
    if (!argsRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // The control edit dialogs go first: their own question may export, which can leave
    // nothing unsaved here.
    bool goAhead = CloseAllControlEditDialogs();
    if (goAhead && HasUnsavedEdits()) {
        LFrameworkApp* application = LFrameworkApp::GetInstance();
        const int32_t answer =
            application != nullptr
                ? application->ShowMessageBox(
                      WString(QSW("The Appplication Descriptor has unsaved changes. Would you like to save ?")),
                      WString(QSW("Save Changes")), kMessageBoxYesNoCancel)
                : kAnswerCancel;
        if (answer == kAnswerYes) {
            // A failed export has said so and saved nothing: closing now would lose the
            // edits, so the editor stays open with its imported flag.
            if (FindOpenAppEditDialog())
                goAhead = !Failed(ExportOpenAppEditor());
            if (goAhead)
                mImported = false;
        } else if (answer == kAnswerCancel) {
            goAhead = false;
        } else if (answer == kAnswerNo) {
            goAhead = true;
        }
    }
    if (!goAhead || AnyControlEditDialogOpen())
        argsRCPtr->SetCancel(true);
    return 1;
}

NHRESULT LAppEditDlg::OnMenuFileExport(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsActivationOf(notificationRCPtr, QSW("NID_MENU_FILE_EXPORT")))
        return 0;
    ExportSkinFiles();
    return 0;
}

bool LAppEditDlg::CloseEditor()
{
    RCPtr<LControl> holdRCPtr(this);
    // Taken first: the window goes once the end is processed.
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!EndDialog(0))
        return false;
    if (rootWindowRCPtr)
        rootWindowRCPtr->ProcessQueuedEvents(false);
    return true;
}

Result ExportOpenAppEditor()
{
    const RCPtr<LAppEditDlg> editorRCPtr = FindOpenAppEditDialog();
    if (!editorRCPtr)
        return QS_E_FAIL;
    const Result exported = editorRCPtr->ExportSkinFiles();
    return Failed(exported) ? exported : QS_S_OK;
}

} // namespace QS
