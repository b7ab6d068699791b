/*
 * Shows a string-table entry in three child controls and reads it back from them. Initialize binds
 * the controls and registers the handlers; Setup and GetEntry refuse to work until all three are
 * bound. The value passes through EscapeValue on its way into the text box and through
 * UnescapeValue on its way out, so a change to one needs the matching change in the other. The id
 * handlers work on the same combo box that GetEntry reads.
 */
#include "QSFramework/SkinEditor/AddEditStringTableEntryDlg.h"

#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/EntryIdComboBox.h"

namespace QS {

namespace {

constexpr WChar kEscapeUnit = QSW('\\');

} // namespace

LAddEditStringTableEntryDlg::LAddEditStringTableEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LDialog(parentRCPtr, name)
{
}

LAddEditStringTableEntryDlg::~LAddEditStringTableEntryDlg() = default;

void LAddEditStringTableEntryDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAddEditStringTableEntryDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler object exists only once Initialize has run, so an earlier Detach goes straight
    // to the base.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

Result LAddEditStringTableEntryDlg::Initialize()
{
    const Result result = LDialog::Initialize();
    // Created even when the base failed, because the registrations below use it without a test.
    // The base's failure is returned further down, with its own code.
    mHandlerRCPtr = new LNotificationHandler<LAddEditStringTableEntryDlg>(this);

    mIdComboRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboTextBoxStringTableEntryID")));
    if (mIdComboRCPtr)
        EntryIdComboBox::Prepare(*mIdComboRCPtr, LStringTable::GetKnownStringIds());
    mValueTextBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxStringTableEntryValue")));
    mHelpTextBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxStringTableEntryHelp")));
    // The help box passes Up and Down on and keeps a clipped text out of its tooltip.
    if (mHelpTextBoxRCPtr)
        mHelpTextBoxRCPtr->SetKeepsVerticalKeys(true);

    if (mIdComboRCPtr)
        mHandlerRCPtr->RegisterForNotification(&LAddEditStringTableEntryDlg::OnIdValidating, mIdComboRCPtr,
                                               QSW("NID_TEXTBOX_VALIDATING"), 0);
    const NotificationDistributorRCPtr selfRCPtr(this);
    mHandlerRCPtr->RegisterForNotification(&LAddEditStringTableEntryDlg::OnDialogClosing, selfRCPtr,
                                           QSW("NID_DIALOG_CLOSING"), 0);
    if (Failed(result))
        return result;
    return IsComplete() ? QS_S_OK : QS_E_FAIL;
}

Result LAddEditStringTableEntryDlg::Setup(const WString& id, const WString& value, const WString& help)
{
    if (!IsComplete())
        return QS_E_FAIL;
    WString title;
    if (const RCPtr<LStringTable>& tableRCPtr = GetStringTable())
        tableRCPtr->GetString(QSW("LABEL_EDIT_STRING_TABLE_ENTRY"), title);
    SetText(title);
    if (id.IsEmpty())
        return QS_E_FAIL;

    // The extra reference keeps the dialog alive until Setup returns, even if one of the calls
    // below leads to the release of the last other one.
    RCPtr<LControl> holdRCPtr(this);
    EntryIdComboBox::SelectOrAppend(*mIdComboRCPtr, id);
    mValueTextBoxRCPtr->SetText(EscapeValue(value));
    mHelpTextBoxRCPtr->SetText(help);
    return QS_S_OK;
}

Result LAddEditStringTableEntryDlg::GetEntry(WString& id, WString& value, WString& help) const
{
    if (!IsComplete())
        return QS_E_FAIL;
    // Read into a local first, so the outputs are written only after the last test has passed.
    const WString idText = EntryIdComboBox::GetText(*mIdComboRCPtr);
    if (idText.IsEmpty())
        return QS_E_FAIL;
    id = idText;
    value = UnescapeValue(mValueTextBoxRCPtr->GetLabelText());
    help = mHelpTextBoxRCPtr->GetLabelText();
    return QS_S_OK;
}

// Doubling the backslash is what makes the form reversible. A value holding a real backslash
// followed by n becomes backslash, backslash, n; left single, it would come back as a line feed.
WString LAddEditStringTableEntryDlg::EscapeValue(const WString& value)
{
    WString escaped;
    const WChar* units = value.GetString();
    for (int32_t i = 0; i < value.GetLength(); ++i) {
        switch (units[i]) {
        case kEscapeUnit:
            escaped.Append(WString(QSW("\\\\")));
            break;
        case QSW('\n'):
            escaped.Append(WString(QSW("\\n")));
            break;
        case QSW('\t'):
            escaped.Append(WString(QSW("\\t")));
            break;
        // Other control characters, a carriage return for instance, pass through unescaped.
        default:
            escaped.AppendChar(units[i]);
            break;
        }
    }
    return escaped;
}

WString LAddEditStringTableEntryDlg::UnescapeValue(const WString& text)
{
    WString value;
    const WChar* units = text.GetString();
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length; ++i) {
        // The last unit gets 0 as its successor, which matches no escape, so a trailing backslash
        // is kept and nothing is read past the end.
        const WChar next = i + 1 < length ? units[i + 1] : WChar(0);
        if (units[i] == kEscapeUnit && (next == kEscapeUnit || next == QSW('n') || next == QSW('t'))) {
            value.AppendChar(next == QSW('n') ? QSW('\n') : (next == QSW('t') ? QSW('\t') : kEscapeUnit));
            // Skips the second unit of the pair. For backslash, backslash, n the first round
            // writes one backslash and the next sees a plain n; without the skip, the second
            // backslash would join the n into a line feed.
            ++i;
        } else {
            value.AppendChar(units[i]);
        }
    }
    return value;
}

NHRESULT LAddEditStringTableEntryDlg::OnIdValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    // A sender that is no control casts to null; testing the combo box first stops that null from
    // matching an unbound one.
    if (mIdComboRCPtr && dynamic_cast<const LControl*>(distributorRCPtr.Get()) == mIdComboRCPtr.Get())
        EntryIdComboBox::UpperCaseProposal(notificationRCPtr);
    return 1;
}

NHRESULT LAddEditStringTableEntryDlg::OnDialogClosing(const NotificationDistributorRCPtr&,
                                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    // An empty id holds back OK alone; any other result closes the dialog unhindered.
    if (GetResult() != kResultOK || !mIdComboRCPtr)
        return 1;
    auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get());
    if (args != nullptr && EntryIdComboBox::GetText(*mIdComboRCPtr).IsEmpty())
        args->SetCancel(true);
    return 1;
}

} // namespace QS
