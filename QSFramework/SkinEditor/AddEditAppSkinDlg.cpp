#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"

namespace QS {

LAddEditAppSkinDlg::LAddEditAppSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAddEditAppSkinDlg::~LAddEditAppSkinDlg() = default;

} // namespace QS
