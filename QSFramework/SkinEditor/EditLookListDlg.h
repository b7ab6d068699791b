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
// A layout without the list leaves the dialog without rows: SetLookList and GetLookList
// answer QS_E_FAIL and change nothing. A missing button only takes its command away.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LButton;
class LMenuDescriptor;
class LMultiColumnListBox;

class LEditLookListDlg : public LDialog {
public:
    LEditLookListDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LEditLookListDlg() override;

    // Its own handlers first, then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The dialog's (a failure of it is answered at once), then the children bound and
    // the handlers registered; the dialog's answer.
    Result Initialize() override;

    // Keeps the labelling control (may be empty: the rows are then numbered) and fills
    // the rows from the list, which must exist, selecting row 0. 0; QS_E_INVALIDARG for
    // no list, QS_E_FAIL without the list child.
    Result SetLookList(const RCPtr<LookDescriptorList>& lookListRCPtr, const RCPtr<LControl>& labellingControlRCPtr);
    // The list the rows describe (see the class comment); an empty reference gets a new
    // list, the given list itself when no row changed. A reference to the given list is
    // pointed at a new one rather than written into. 0; QS_E_FAIL without the list child.
    Result GetLookList(RCPtr<LookDescriptorList>& lookListRCPtr);
    // A row after the selection sharing the selected row's entry; the selection stays on
    // the first of the two. 0 or QS_E_FAIL (nothing selected).
    Result InsertLook();
    // Removes the selected row, even the last remaining one, and selects the row now at
    // its place (row 0 when it was the bottom row). 0 or QS_E_FAIL (nothing selected).
    Result RemoveSelectedLook();
    // The target row shares the source row's entry; the selection stays. 0;
    // QS_E_INVALIDARG for a row that is not there.
    Result CopyLook(int32_t sourceRow, int32_t targetRow);
    // The selected row's context menu; empty without a selection.
    void BuildContextMenu(RCPtr<LMenuDescriptor>& menuRCPtr);

protected:
    // NID_LEFT_CLICK of the add and remove buttons. 1.
    NHRESULT OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    // NID_ITEM_RIGHT_CLICK of the list: the row clicked becomes the selected one, then its
    // context menu opens at the mouse. 1.
    NHRESULT OnItemRightClick(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // The four commands of the context menu, from any sender. 1.
    NHRESULT OnMenuCommand(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The rows' list, always a new one: rows left alone keep their entry objects.
    RCPtr<LookDescriptorList> BuildRowList() const;
    // Refills the rows from the list without taking it as the given one.
    Result FillRows(const LookDescriptorList& looks);
    int32_t GetSelectedRow();

    RCPtr<LNotificationHandler<LEditLookListDlg>> mHandlerRCPtr;
    RCPtr<LButton> mAddButtonRCPtr;
    RCPtr<LButton> mRemoveButtonRCPtr;
    RCPtr<LMultiColumnListBox> mListRCPtr;
    RCPtr<LControl> mLabellingControlRCPtr;
    // The caller's list: handed back as it is when the rows still describe it.
    RCPtr<LookDescriptorList> mGivenListRCPtr;
};

} // namespace QS
