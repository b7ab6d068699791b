#include "QSFramework/SkinEditor/AddEditControlDlg.h"

namespace QS {

LAddEditControlDlg::LAddEditControlDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAddEditControlDlg::~LAddEditControlDlg() = default;

} // namespace QS
