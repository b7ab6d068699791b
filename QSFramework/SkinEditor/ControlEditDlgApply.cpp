// The control edit dialog's showing of the edited descriptor, the applying of edits, the
// title and the save question.
#include "QSFramework/SkinEditor/ControlEditDlg.h"

namespace QS {

Result LControlEditDlg::UpdateControlInfo(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr)
        return QS_E_FAIL;
    mEditedDescriptorRCPtr = descriptorRCPtr;
    return 0;
}

void LControlEditDlg::TakeReferenceCopy() {}

Result LControlEditDlg::SetEditedControl(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return QS_E_FAIL;
    mEditedControlRCPtr = controlRCPtr;
    return 0;
}

NHRESULT LControlEditDlg::RequestUpdate(bool) { return 0; }

uint32_t LControlEditDlg::CommitWorkingDescriptor() { return 0; }

void LControlEditDlg::UpdateTitle(uint32_t) {}

void LControlEditDlg::RefreshSkinAndLookLists() {}

NHRESULT LControlEditDlg::OnPropertyChanged(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnUpdateRequest(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LControlEditDlg::OnAppEditsExported(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

NHRESULT LControlEditDlg::OnDialogClosing(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

} // namespace QS
