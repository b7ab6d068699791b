#pragma once
// The skin editor's modal question for a child control to add or to change: its class
// (picked from the classes in use, or typed), its name (a to z, A to Z and 0 to 9 only)
// and one of the control skins registered for the class. OK is enabled only for a name
// that is not empty and is no sibling's name, ignoring case; the name the edited child
// already has is its own, so it never counts as a sibling's. Closing with OK is refused
// while a class with skins has none selected, the class or the name is empty or taken,
// or the class holds ':', which a skin identifier uses to join class and skin name.
//
//   dialogRCPtr->Setup(className, childName);    // editing only
//   dialogRCPtr->SelectSkin(skinName);           // editing only
//   dialogRCPtr->SetExistingNames(siblingNames);
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK &&
//       Succeeded(dialogRCPtr->GetClassAndName(className, childName))) {
//       dialogRCPtr->GetSelectedSkin(skinName);   // the name counts, not the answer
//   }
//
// A layout that lacks the class combo box, the name box, the skin list or "buttonOK",
// or holds one of another class, is not supported: Initialize answers QS_E_FAIL and the
// operations then do nothing (the read-backs answer QS_E_FAIL or an empty skin).
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LButton;
class LComboBox;
class LListBox;
class LTextBox;

class LAddEditControlDlg : public LDialog {
public:
    LAddEditControlDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditControlDlg() override;

    // Its own handlers first, then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The dialog's, then the children bound, the class list filled with the first class
    // and its first skin selected, the name empty and OK disabled. QS_E_FAIL when a child
    // is missing or of another class.
    Result Initialize() override;

    // Editing an existing child: the title, then the class selected (appended when the
    // list lacks it) and the name shown. QS_E_FAIL for an empty class or name.
    Result Setup(const WString& className, const WString& controlName);
    // 1 for an empty name (nothing changes); 0 with that skin selected; QS_E_FAIL with
    // the first skin selected when the list lacks it.
    Result SelectSkin(const WString& skinName);
    // The sibling names a control name must not repeat. 0.
    Result SetExistingNames(const StringArrayT<WChar, char>& names);
    // QS_E_FAIL while the class or the name is empty.
    Result GetClassAndName(WString& className, WString& controlName) const;
    // The selected skin's name, empty when none is selected; true when it is empty.
    bool GetSelectedSkin(WString& skinName) const;
    // Shows the skins of that class with the first selected. The list's answer.
    virtual Result FillSkinList(const WString& className);

protected:
    NHRESULT OnClassSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnNameTextChange(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

private:
    bool IsComplete() const;
    // Not empty, and no sibling's name ignoring case; the edited child's own name (given
    // to Setup) is left out of the siblings once.
    bool IsAcceptableName(const WString& name) const;

    RCPtr<LNotificationHandler<LAddEditControlDlg>> mChildHandlerRCPtr;
    RCPtr<LComboBox> mClassComboRCPtr;
    RCPtr<LTextBox> mNameBoxRCPtr;
    RCPtr<LListBox> mSkinListRCPtr;
    RCPtr<LButton> mOKButtonRCPtr;
    StringArrayT<WChar, char> mExistingNames;
    WString mEditedName;
};

} // namespace QS
