#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"

namespace QS {

LAddEditAppSkinDlg::LAddEditAppSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAddEditAppSkinDlg::~LAddEditAppSkinDlg() = default;

} // namespace QS

namespace QS {

Result LAddEditAppSkinDlg::SetupSkin(const Array<AppSkinName>&, int32_t) { return QS_E_FAIL; }

Result LAddEditAppSkinDlg::GetSkinName(AppSkinName&) const { return QS_E_FAIL; }

void LAddEditAppSkinDlg::SplitSuffixes(const WString&, Array<WString>& suffixes) { suffixes.RemoveAll(); }

WString LAddEditAppSkinDlg::JoinSuffixes(const Array<WString>&) { return WString(); }

} // namespace QS
