#include "QSFramework/SkinEditor/EditLookListDlg.h"

namespace QS {

LEditLookListDlg::LEditLookListDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LEditLookListDlg::~LEditLookListDlg() = default;

} // namespace QS
