#include "QSFramework/SkinEditor/ControlEditDlg.h"

namespace QS {

LControlEditDlg::LControlEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LControlEditDlg::~LControlEditDlg() = default;

} // namespace QS
