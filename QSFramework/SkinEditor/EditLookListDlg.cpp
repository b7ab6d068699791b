#include "QSFramework/SkinEditor/EditLookListDlg.h"

namespace QS {

LEditLookListDlg::LEditLookListDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LEditLookListDlg::~LEditLookListDlg() = default;

Result LEditLookListDlg::Initialize() { return LDialog::Initialize(); }

Result LEditLookListDlg::SetLookList(const RCPtr<LookDescriptorList>&, const RCPtr<LControl>&) { return QS_E_NOTIMPL; }

Result LEditLookListDlg::GetLookList(RCPtr<LookDescriptorList>&) { return QS_E_NOTIMPL; }

Result LEditLookListDlg::InsertLook() { return QS_E_NOTIMPL; }

Result LEditLookListDlg::RemoveSelectedLook() { return QS_E_NOTIMPL; }

Result LEditLookListDlg::CopyLook(int32_t, int32_t) { return QS_E_NOTIMPL; }

void LEditLookListDlg::BuildContextMenu(RCPtr<LMenuDescriptor>& menuRCPtr) { menuRCPtr = nullptr; }

} // namespace QS
