#pragma once
// The skin editor's modal dialog for a control's look list: one row per look slot, each
// naming the registered look it shows, with rows inserted after the selection, removed,
// or made to share another row's entry. The caller's list is never changed: OK hands
// back the very list given when no row changed, else a new list in which every row the
// user left alone keeps its entry object (overrides and all) and only a changed row is a
// plain entry on its chosen look.
//
//   dialogRCPtr->SetLookList(skinRCPtr->GetLooks(), liveControlRCPtr);
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK) {
//       RCPtr<LookDescriptorList> edited;
//       dialogRCPtr->GetLookList(edited);
//   }
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LMenuDescriptor;

class LEditLookListDlg : public LDialog {
public:
    LEditLookListDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LEditLookListDlg() override;

    Result Initialize() override;

    // Keeps the labelling control (may be empty: the rows are then numbered) and fills
    // the rows from the list, which must exist. 0.
    Result SetLookList(const RCPtr<LookDescriptorList>& lookListRCPtr, const RCPtr<LControl>& labellingControlRCPtr);
    // The list the rows describe (see the class comment); an empty reference gets a new
    // list. 0.
    Result GetLookList(RCPtr<LookDescriptorList>& lookListRCPtr);
    // A row after the selection (or at the end), sharing the selected row's entry. 0 or
    // QS_E_FAIL.
    Result InsertLook();
    // 0 or QS_E_FAIL (nothing selected, or the last remaining row).
    Result RemoveSelectedLook();
    // The target row shares the source row's entry.
    Result CopyLook(int32_t sourceRow, int32_t targetRow);
    // The selected row's context menu; empty without a selection.
    void BuildContextMenu(RCPtr<LMenuDescriptor>& menuRCPtr);
};

} // namespace QS
