#include "QSFramework/SkinEditor/AddEditCreateParamEntryDlg.h"

namespace QS {

LAddEditCreateParamEntryDlg::LAddEditCreateParamEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAddEditCreateParamEntryDlg::~LAddEditCreateParamEntryDlg() = default;

} // namespace QS
