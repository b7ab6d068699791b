#include "QSFramework/SkinEditor/AddEditStringTableEntryDlg.h"

namespace QS {

LAddEditStringTableEntryDlg::LAddEditStringTableEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAddEditStringTableEntryDlg::~LAddEditStringTableEntryDlg() = default;

} // namespace QS
