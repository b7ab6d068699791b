// The application editor's export (save and code generation) and its closing.
#include "QSFramework/SkinEditor/AppEditDlg.h"

namespace QS {

Result LAppEditDlg::ExportSkinFiles() { return QS_E_NOTIMPL; }

NHRESULT LAppEditDlg::OnDialogClosing(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LAppEditDlg::OnMenuFileExport(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

bool LAppEditDlg::CloseEditor()
{
    RCPtr<LControl> holdRCPtr(this);
    return EndDialog(2);
}

Result ExportOpenAppEditor() { return FindOpenAppEditDialog() ? QS_E_NOTIMPL : QS_E_FAIL; }

} // namespace QS
