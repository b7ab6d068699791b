#pragma once
// The skin editor's modal dialog for an application skin's name: the base name and the
// suffixes, typed as one text with "." between them. It changes no descriptor; the
// caller reads the name back after OK, which is refused while the base name is empty.
//
//   dialogRCPtr->SetupSkin(skinNames, selectedIndex);   // -1 when adding
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK && dialogRCPtr->GetSkinName(name) == QS_S_OK) ...
//
// The layout gives the children "textBoxSkinName" and "textBoxSkinSuffixes"; a missing
// one, or one of another class, leaves the dialog without boxes: nothing is shown or
// read back then (SetupSkin and GetSkinName answer QS_E_FAIL), and OK is not held.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

class LTextBox;

class LAddEditAppSkinDlg : public LDialog {
public:
    LAddEditAppSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditAppSkinDlg() override;

    // Its own handlers first, then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The dialog's (its failure is kept and answered), the boxes bound and the closing
    // check registered. 0 otherwise.
    Result Initialize() override;

    // Keeps a copy of the names; for an index among them, the edit title and that
    // skin's name in the boxes. QS_E_FAIL for a negative index (adding) and for one past
    // the names.
    Result SetupSkin(const Array<AppSkinName>& skinNames, int32_t index);
    // The boxes' name. QS_E_FAIL, the output untouched, for an empty base name or
    // without the boxes.
    Result GetSkinName(AppSkinName& skinName) const;

    // "en..large" gives "en", "", "large"; a trailing "." adds nothing.
    static void SplitSuffixes(const WString& text, Array<WString>& suffixes);
    // The suffixes with "." between them.
    static WString JoinSuffixes(const Array<WString>& suffixes);

protected:
    // NID_DIALOG_CLOSING of the dialog itself: OK is held while the name box is empty.
    // 1.
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

private:
    RCPtr<LNotificationHandler<LAddEditAppSkinDlg>> mHandlerRCPtr;
    RCPtr<LTextBox> mNameBoxRCPtr;
    RCPtr<LTextBox> mSuffixBoxRCPtr;
    Array<AppSkinName> mSkinNames;
};

} // namespace QS
