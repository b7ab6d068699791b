#pragma once
// The editor's modal dialog for one string-table entry: an id picked from, or typed into,
// an editable combo box of every string id the program knows (a typed id is upper-cased
// and added), a value and a help text. The value is edited on one line: a line feed shows
// as backslash-n, a tab as backslash-t and a backslash as two, and GetEntry reads that
// form back, so OK without a change hands back exactly what Setup was given. OK is
// refused while the id is empty. The dialog changes no table itself.
//
//   dialogRCPtr->Setup(id, value, help);                 // edit; leave out to add
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK && dialogRCPtr->GetEntry(id, value, help) >= 0) ...
//
// A layout that lacks one of the three children (or holds one of another class) makes
// Initialize answer QS_E_FAIL; the dialog then changes nothing and GetEntry fails.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LComboBox;
class LTextBox;

class LAddEditStringTableEntryDlg : public LDialog {
public:
    LAddEditStringTableEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditStringTableEntryDlg() override;

    // Its own handlers first (once initialised), then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "comboTextBoxStringTableEntryID", "textBoxStringTableEntryValue" and
    // "textBoxStringTableEntryHelp", offers the known string ids and registers the
    // handlers. QS_E_FAIL when the base failed or a child is missing.
    Result Initialize() override;

    // The title from "LABEL_EDIT_STRING_TABLE_ENTRY", then the id selected (appended when
    // the list lacks it, kept as given) and the texts shown, the value in its escaped
    // form. QS_E_FAIL for an empty id (title set, nothing else) or an incomplete layout
    // (nothing changed).
    Result Setup(const WString& id, const WString& value, const WString& help);
    // The id, the value with its escapes decoded, and the help text. QS_E_FAIL, outputs
    // untouched, for an empty id or an incomplete layout.
    Result GetEntry(WString& id, WString& value, WString& help) const;

    // The one-line form of a value: backslash doubled, line feed as backslash-n, tab as
    // backslash-t.
    static WString EscapeValue(const WString& value);
    // One pass from left to right: two backslashes give one, backslash-n a line feed,
    // backslash-t a tab; any other backslash stays as it is.
    static WString UnescapeValue(const WString& text);

protected:
    // The typed id upper-cased and accepted. 1.
    NHRESULT OnIdValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                            const ConstNotificationRCPtr& notificationRCPtr);
    // Vetoes OK while the id is empty. 1.
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

private:
    bool IsComplete() const { return mIdComboRCPtr && mValueTextBoxRCPtr && mHelpTextBoxRCPtr; }

    RCPtr<LNotificationHandler<LAddEditStringTableEntryDlg>> mHandlerRCPtr;
    RCPtr<LComboBox> mIdComboRCPtr;
    RCPtr<LTextBox> mValueTextBoxRCPtr;
    RCPtr<LTextBox> mHelpTextBoxRCPtr;
};

} // namespace QS
