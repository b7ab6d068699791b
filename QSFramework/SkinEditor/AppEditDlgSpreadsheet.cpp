// The application editor's localisation spreadsheet commands.
#include "QSFramework/SkinEditor/AppEditDlg.h"

namespace QS {

NHRESULT LAppEditDlg::ExportLocalizationSpreadsheet(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

NHRESULT LAppEditDlg::ImportLocalizationSpreadsheet(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

} // namespace QS
