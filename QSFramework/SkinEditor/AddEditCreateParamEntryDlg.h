#pragma once
// The editor's modal dialog for one create parameter: an id picked from, or typed into,
// an editable combo box of every create-parameter id the program knows (a typed id is
// upper-cased and added), a type (Boolean, Integer, Real, String; locked once Setup has
// given one) and a value in the editor of that type, the only one shown. OK is refused
// while the id is empty or, for a Boolean, while neither item is chosen. A number editor
// the user left as Setup showed it gives back the value text Setup was given; one the
// user changed gives its value written as "%d" or "%f", with a point whatever the locale.
// The dialog changes no table itself.
//
//   dialogRCPtr->Setup(id, valueText, CreateParamType::Integer);   // edit; leave out to add
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK && dialogRCPtr->GetEntry(id, valueText, type) >= 0) ...
//
// A layout that lacks one of the six children (or holds one of another class) makes
// Initialize answer QS_E_FAIL; the dialog then changes nothing and GetEntry fails.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LComboBox;
class LNumericUpDown;
class LTextBox;

class LAddEditCreateParamEntryDlg : public LDialog {
public:
    LAddEditCreateParamEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditCreateParamEntryDlg() override;

    // Its own handlers first (once initialised), then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the id, type and four value children, offers the known ids and the four
    // types, sets the number ranges, registers the handlers and shows type Boolean.
    // QS_E_FAIL when the base failed or a child is missing.
    Result Initialize() override;

    // The title from "LABEL_EDIT_CREATE_PARAM", then the value into the editor of the
    // type, the type selected and locked, and the id selected (appended when the list
    // lacks it, kept as given). QS_E_FAIL for an empty id or a type outside the four
    // (title set, nothing else) or an incomplete layout (nothing changed).
    Result Setup(const WString& id, const WString& value, CreateParamType type);
    // The id, the value text by type and the type. QS_E_FAIL, outputs untouched, for an
    // empty id, no type, a Boolean with neither item chosen or an incomplete layout.
    Result GetEntry(WString& id, WString& value, CreateParamType& type) const;

protected:
    // Shows the value editor of the selected type alone. 1.
    NHRESULT OnTypeSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);
    // The typed id upper-cased and accepted. 1.
    NHRESULT OnIdValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                            const ConstNotificationRCPtr& notificationRCPtr);
    // A text proposed to a number editor other than the one Setup showed marks it changed. 1.
    NHRESULT OnNumberValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    // A stepped value shown otherwise than Setup showed it marks its editor changed. 1.
    NHRESULT OnNumberValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    // Vetoes OK while the id is empty or a Boolean has no item chosen. 1.
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

private:
    bool IsComplete() const;
    // The type of the type box's selection; false when none of the four is selected.
    bool GetSelectedType(CreateParamType& type) const;
    void ShowEditorOf(int32_t type);
    // The number editor that Setup filled and what it showed then, or null.
    const LNumericUpDown* KeptNumberEditor() const;
    void MarkChangedWhenOtherThanKept(const NotificationDistributorRCPtr& distributorRCPtr, const WString& shown);

    RCPtr<LNotificationHandler<LAddEditCreateParamEntryDlg>> mHandlerRCPtr;
    RCPtr<LComboBox> mIdComboRCPtr;
    RCPtr<LTextBox> mStringValueRCPtr;
    RCPtr<LComboBox> mBooleanValueRCPtr;
    RCPtr<LNumericUpDown> mIntegerValueRCPtr;
    RCPtr<LNumericUpDown> mRealValueRCPtr;
    RCPtr<LComboBox> mTypeComboRCPtr;
    // The value text Setup was given, handed back for a number editor left as Setup
    // showed it (mKeptShown): a text that is no plain number survives an edit of the id.
    WString mSetupValue;
    WString mKeptShown;
    bool mKeepSetupValue = false;
    // Set while Setup fills the editors, whose own notifications are no user's change.
    bool mUpdating = false;
};

} // namespace QS
