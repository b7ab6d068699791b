// The application editor's localisation spreadsheet commands: every string table of the
// working descriptor out to a file for translators, and a translated copy back into the
// entries that exist. The format is LocalizationSpreadsheet's; here the file is chosen
// and failures are told, each in one box. A file that cannot be used changes nothing.
#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/FileDialog.h"
#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"

namespace QS {

namespace {

using namespace EditorIds;

constexpr const WChar* kExportCommandId = QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR");
constexpr const WChar* kImportCommandId = QSW("NID_MENU_IMPORT_STRING_TABLES");
constexpr const WChar* kExportTitle = QSW("Save Localization Spreadsheet");
constexpr const WChar* kImportTitle = QSW("Load Localization Spreadsheet");
constexpr uint32_t kDocumentsFolder = 4;

// Translators' files belong with the user's documents; each command starts there.
RCPtr<LFileDialog> MakeFileDialog(LFrameworkApp& app)
{
    WString folder;
    app.GetFolder(folder, kDocumentsFolder);
    return RCPtr<LFileDialog>(new LFileDialog(folder));
}

void Report(LFrameworkApp& app, const WString& reason, const WChar* caption)
{
    app.ShowMessageBox(reason, WString(caption), kMessageBoxError);
}

} // namespace

NHRESULT LAppEditDlg::ExportLocalizationSpreadsheet(const NotificationDistributorRCPtr&,
                                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!IsActivationOf(notificationRCPtr, kExportCommandId) || !mWorkingDescriptorRCPtr ||
        app == nullptr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LFileDialog> dialogRCPtr = MakeFileDialog(*app);
    if (dialogRCPtr->ShowSave(WString(QSW("Tab Separated Values UTF-8 (*.ts8)|*.ts8|All Files (*.*)|*.*")),
                              WString(QSW("ts8")), WString(kExportTitle), -1) != QS_S_OK)
        return 0;
    WString reason;
    if (WriteLocalizationSheet(*mWorkingDescriptorRCPtr, dialogRCPtr->GetPath(), reason) != QS_S_OK)
        Report(*app, reason, kExportTitle);
    return 0;
}

NHRESULT LAppEditDlg::ImportLocalizationSpreadsheet(const NotificationDistributorRCPtr&,
                                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!IsActivationOf(notificationRCPtr, kImportCommandId) || !mWorkingDescriptorRCPtr ||
        app == nullptr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LApplicationDescriptor> appRCPtr = mWorkingDescriptorRCPtr;
    LAppBusyIndicator busy(QSW("Importing String Tables..."));

    // Asking for a file that could not be imported anyway would waste the user's choice.
    WString reason;
    if (CheckLocalizationTables(*appRCPtr, reason) != QS_S_OK) {
        Report(*app, reason, kImportTitle);
        return 0;
    }
    const RCPtr<LFileDialog> dialogRCPtr = MakeFileDialog(*app);
    if (dialogRCPtr->ShowOpen(WString(QSW("Tab Separated Values Unicode (*.txt)|*.txt|All Files (*.*)|*.*")),
                              WString(QSW("txt")), WString(kImportTitle), false) != QS_S_OK)
        return 0;
    // The whole file is checked before the first entry changes.
    LocalizationSheet sheet;
    int32_t replaced = 0;
    if (ReadLocalizationSheetFile(dialogRCPtr->GetPath(), sheet, reason) != QS_S_OK ||
        ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason) != QS_S_OK) {
        Report(*app, reason, kImportTitle);
        return 0;
    }
    if (replaced > 0) {
        SetImported(true);
        UpdateTitle();
    }
    return 0;
}

} // namespace QS
