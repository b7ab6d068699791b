#pragma once
// The skin editor's modal question for a new name: a plain rename of a look, a visual
// part, a non-client list or a control class, or the rename or branch of a control's
// skin with a three-way choice. OK can only be pressed while the new name is not empty
// and equals none of the caller's taken names (exactly, case and all); for control
// classes a name holding ':' is refused too, since a skin identifier joins class and
// skin name with that character.
//
//   dialogRCPtr->SetupSimpleRename(WString(QSW("Skin")), currentName, takenNames);
//   dialogRCPtr->ShowBranchButtons(true);
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK &&
//       dialogRCPtr->GetRenameChoice(newName, choice) == QS_S_OK) ...
//
// A layout that lacks one of the six named children, or holds one of another class, is
// not supported: Initialize answers QS_E_FAIL and every operation then does nothing
// (the read-backs answer QS_E_FAIL).
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LButton;
class LTextBox;

class LRenameSkinDlg : public LDialog {
public:
    // The three-way choice GetRenameChoice hands back.
    static constexpr int32_t kRenameAllInstances = 0;
    static constexpr int32_t kBranchToNewSkin = 1;
    static constexpr int32_t kBranchAndRevertAllOthers = 2;

    LRenameSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LRenameSkinDlg() override;

    // Its own handlers first, then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The title, then the children's attach step.
    void OnAttachedToRootWindow() override;
    // The dialog's (a failure of it is answered at once), then the children bound: the
    // current name read-only, the rename-all choice on, OK disabled. QS_E_FAIL when a
    // child is missing or of another class.
    Result Initialize() override;

    // Hides the choices, keeps the kind word and a copy of the taken names, shows the
    // current name and sets the title. The current-name box's answer.
    Result SetupSimpleRename(const WString& kindWord, const WString& currentName,
                             const StringArrayT<WChar, char>& existingNames);
    // Shows or hides the three choices together and sets the title.
    void ShowBranchButtons(bool show);
    // Always delivers the typed text; QS_E_FAIL when it is a taken name.
    Result GetNewName(WString& newName) const;
    // Always writes the choice (branch before branch-and-revert, else rename-all); the
    // name only when it is not taken, else QS_E_FAIL.
    Result GetRenameChoice(WString& newName, int32_t& choice) const;
    // The index of the first taken name equal to the text, exactly; -1 when none.
    int32_t FindExistingName(const WString& text) const;

    const WString& GetKindWord() const { return mKindWord; }

protected:
    // NID_TEXTBOX_TEXT_CHANGE of the new-name box: OK follows the text. 1.
    NHRESULT OnNewNameChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);

private:
    bool IsComplete() const;
    // "Rename/Branch Skin" while the branch choice shows, else "Rename " and the kind
    // word, on the dialog and its window; nothing before the dialog has a window.
    void UpdateTitle();
    bool IsAcceptableName(const WString& text) const;

    RCPtr<LNotificationHandler<LRenameSkinDlg>> mRenameHandlerRCPtr;
    RCPtr<LTextBox> mCurrentNameBoxRCPtr;
    RCPtr<LTextBox> mNewNameBoxRCPtr;
    RCPtr<LButton> mRenameAllButtonRCPtr;
    RCPtr<LButton> mBranchButtonRCPtr;
    RCPtr<LButton> mBranchAndRevertButtonRCPtr;
    RCPtr<LButton> mOKButtonRCPtr;
    WString mKindWord;
    StringArrayT<WChar, char> mExistingNames;
};

// The rename that an editor panel's name box offers in its context menu for a registered
// component (a visual part, a non-client list). When the item activated in the menu that
// the notification carries has that command id, the rename dialog asks for a new name
// for currentName, with the kind word and the names already taken. True, with the new
// name, once the user chose OK with a name that is neither empty nor anonymous ("*");
// the registry's own rename then decides.
bool AskComponentRename(const ConstNotificationRCPtr& notificationRCPtr, const WChar* commandId,
                        const WString& kindWord, const WString& currentName, const Array<WString>& takenNames,
                        WString& newName);

} // namespace QS
