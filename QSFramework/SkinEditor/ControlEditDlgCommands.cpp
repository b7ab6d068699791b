// The control edit dialog's commands: the skin and look controls, the renames, the text
// descriptor copy, the look tabs and the menu commands.
#include "QSFramework/SkinEditor/ControlEditDlg.h"

namespace QS {

NHRESULT LControlEditDlg::OnControlEvent(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnCopyTextDescriptor(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnLookTabSelected(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnRenameLook(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnMenuGoto(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnMenuFileExport(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

} // namespace QS
