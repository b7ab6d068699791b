#include "QSFramework/SkinEditor/RenameSkinDlg.h"

namespace QS {

LRenameSkinDlg::LRenameSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LRenameSkinDlg::~LRenameSkinDlg() = default;

} // namespace QS
