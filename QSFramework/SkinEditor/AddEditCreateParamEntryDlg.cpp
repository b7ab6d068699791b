/*
 * Edits one creation parameter: an id, a type and a value, with a separate editor for each of the
 * four types. Initialize prepares the controls and ends on Boolean; Setup loads an existing entry
 * and locks its type; GetEntry turns the visible editor's content back into text. Number editors
 * can lose digits, so Setup also keeps the original text, and GetEntry returns it until the shown
 * number changes. mKeepSetupValue says whether that text still holds, and mUpdating keeps Setup's
 * own changes from clearing it.
 */
#include "QSFramework/SkinEditor/AddEditCreateParamEntryDlg.h"

#include <cmath>
#include <span>

#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/EntryIdComboBox.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace {

// The types are numbered from 0 to 3 and double as indexes into the type list, so the enumeration,
// the list and this count have to change together.
constexpr int32_t kTypeCount = 4;
// The whole int32 range, for both number editors.
constexpr double kNumberMinimum = -2147483648.0;
// A double holds both limits exactly, and a value between them still fits an int after truncation,
// which GetEntry relies on.
constexpr double kNumberMaximum = 2147483647.0;
// Applies to what the editor shows. GetEntry writes a real with "%f", thus with six decimals.
constexpr int32_t kRealDecimalPlaces = 4;

// The editor keeps its value normalized, so it is converted back into the range set in Initialize.
double ValueInRange(const LNumericUpDown& upDown) { return upDown.NormalizedToValue(upDown.GetValue()); }

} // namespace

LAddEditCreateParamEntryDlg::LAddEditCreateParamEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LDialog(parentRCPtr, name)
{
}

LAddEditCreateParamEntryDlg::~LAddEditCreateParamEntryDlg() = default;

void LAddEditCreateParamEntryDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAddEditCreateParamEntryDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

bool LAddEditCreateParamEntryDlg::IsComplete() const
{
    return mIdComboRCPtr && mTypeComboRCPtr && mStringValueRCPtr && mBooleanValueRCPtr && mIntegerValueRCPtr &&
           mRealValueRCPtr;
}

Result LAddEditCreateParamEntryDlg::Initialize()
{
    const Result result = LDialog::Initialize();
    // Created before the controls are looked up, since the registrations further down go through
    // it.
    mHandlerRCPtr = new LNotificationHandler<LAddEditCreateParamEntryDlg>(this);

    mIdComboRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboTextBoxParamID")));
    // Each control is prepared if it was found, and completeness is tested only at the end. A
    // layout that lacks one still gets the others working.
    if (mIdComboRCPtr)
        EntryIdComboBox::Prepare(*mIdComboRCPtr, LCreateParamTable::GetKnownIds());
    mTypeComboRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboBoxCreateParamType")));
    mStringValueRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxParamValue")));
    mBooleanValueRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboBoxParamValue")));
    mIntegerValueRCPtr = RCPtr<LNumericUpDown>::Downcast(GetChild(QSW("numericUpDownParamValueInt")));
    mRealValueRCPtr = RCPtr<LNumericUpDown>::Downcast(GetChild(QSW("numericUpDownParamValueReal")));

    if (mTypeComboRCPtr) {
        mTypeComboRCPtr->SetItemCount(kTypeCount);
        for (int32_t type = 0; type < kTypeCount; ++type) {
            WString typeName;
            LCreateParamTable::TypeToName(static_cast<CreateParamType>(type), typeName);
            // The item index is the type's number. GetSelectedType casts it back, so the entries
            // must stay in this order.
            mTypeComboRCPtr->SetItemText(static_cast<uint32_t>(type), typeName);
        }
    }
    if (mRealValueRCPtr) {
        // The range goes first, because the value is kept relative to it.
        mRealValueRCPtr->SetValueRange(kNumberMinimum, kNumberMaximum, 0);
        mRealValueRCPtr->SetDecimalPlaces(kRealDecimalPlaces);
        mRealValueRCPtr->SetValueInRange(0.0);
    }
    if (mIntegerValueRCPtr) {
        mIntegerValueRCPtr->SetValueRange(kNumberMinimum, kNumberMaximum, 0);
        mIntegerValueRCPtr->SetValueInRange(0.0);
    }

    if (mTypeComboRCPtr)
        mHandlerRCPtr->RegisterForNotification(&LAddEditCreateParamEntryDlg::OnTypeSelectionChange, mTypeComboRCPtr,
                                               QSW("NID_SELECTION_CHANGE"), 0);
    if (mIdComboRCPtr)
        mHandlerRCPtr->RegisterForNotification(&LAddEditCreateParamEntryDlg::OnIdValidating, mIdComboRCPtr,
                                               QSW("NID_TEXTBOX_VALIDATING"), 0);
    // Both number editors report validated text and value changes, as either can mean that the
    // number is no longer the one Setup loaded. The loop runs over addresses, so no references are
    // taken.
    for (const RCPtr<LNumericUpDown>* editor : {&mIntegerValueRCPtr, &mRealValueRCPtr}) {
        if (!*editor)
            continue;
        mHandlerRCPtr->RegisterForNotification(&LAddEditCreateParamEntryDlg::OnNumberValidating, *editor,
                                               QSW("NID_TEXTBOX_VALIDATING"), 0);
        mHandlerRCPtr->RegisterForNotification(&LAddEditCreateParamEntryDlg::OnNumberValueChange, *editor,
                                               QSW("NID_VALUE_CHANGE"), 0);
    }
    const NotificationDistributorRCPtr selfRCPtr(this);
    // Registered before the completeness test, so an empty id holds OK even in a dialog that lacks
    // other controls.
    mHandlerRCPtr->RegisterForNotification(&LAddEditCreateParamEntryDlg::OnDialogClosing, selfRCPtr,
                                           QSW("NID_DIALOG_CLOSING"), 0);

    if (!IsComplete())
        return QS_E_FAIL;
    mTypeComboRCPtr->SetSelectedIndex(static_cast<int32_t>(CreateParamType::Boolean));
    // Also when the skin had Boolean selected already, so that no selection change came.
    ShowEditorOf(mTypeComboRCPtr->GetSelectedIndex());
    return Failed(result) ? result : QS_S_OK;
}

Result LAddEditCreateParamEntryDlg::Setup(const WString& id, const WString& value, CreateParamType type)
{
    if (!IsComplete())
        return QS_E_FAIL;
    WString title;
    if (const RCPtr<LStringTable>& tableRCPtr = GetStringTable())
        tableRCPtr->GetString(QSW("LABEL_EDIT_CREATE_PARAM"), title);
    // The title changes even when the id or the type is then refused.
    SetText(title);
    // An enumeration can carry a number outside its named values, so the type is tested before it
    // serves as an index.
    const int32_t typeIndex = static_cast<int32_t>(type);
    if (id.IsEmpty() || typeIndex < 0 || typeIndex >= kTypeCount)
        return QS_E_FAIL;

    // Setting the controls can run handlers; the extra reference keeps the dialog alive until the
    // last member is written.
    RCPtr<LControl> holdRCPtr(this);
    {
        // While this is set, notifications from the editors do not count as changes by the user.
        LFlagScope updating(mUpdating);
        // A text kept by an earlier Setup must not survive into this entry; it would be answered
        // in place of the new value.
        mKeepSetupValue = false;
        switch (type) {
        case CreateParamType::Boolean:
            // Case is ignored, and whatever is not "true" selects False: "True" gives index 1,
            // "yes" gives 0. GetEntry reads the indexes the same way.
            mBooleanValueRCPtr->SetSelectedIndex(value.ToUpper().Equals(QSW("TRUE")) ? 1 : 0);
            break;
        case CreateParamType::Integer:
            mIntegerValueRCPtr->SetValueInRange(Text::ParseInt32(UnitsOf(value)));
            break;
        case CreateParamType::Real: {
            // A text that reads as "nan" is no number either.
            const double real = Text::ParseDouble(UnitsOf(value));
            mRealValueRCPtr->SetValueInRange(std::isnan(real) ? 0.0 : real);
            break;
        }
        case CreateParamType::String:
            mStringValueRCPtr->SetText(value);
            break;
        }
        mTypeComboRCPtr->SetSelectedIndex(typeIndex);
        // Called directly too, since selecting the type that is already selected may bring no
        // notification.
        ShowEditorOf(typeIndex);
        // An existing entry keeps its type; only its id and value can be edited.
        mTypeComboRCPtr->SetEnabled(false);
        EntryIdComboBox::SelectOrAppend(*mIdComboRCPtr, id);
    }
    if (type == CreateParamType::Integer || type == CreateParamType::Real) {
        mSetupValue = value;
        // Taken after the value went in, so it is the text the editor itself makes of it. A real
        // "0.123456789" is shown with four decimals, and later notifications are compared with
        // that form, not with the original text.
        mKeptShown = (type == CreateParamType::Integer ? mIntegerValueRCPtr : mRealValueRCPtr)->FormatValue();
        mKeepSetupValue = true;
    }
    return QS_S_OK;
}

bool LAddEditCreateParamEntryDlg::GetSelectedType(CreateParamType& type) const
{
    const int32_t selected = mTypeComboRCPtr ? mTypeComboRCPtr->GetSelectedIndex() : -1;
    // No selection gives -1 and fails, with the output untouched.
    if (selected < 0 || selected >= kTypeCount)
        return false;
    type = static_cast<CreateParamType>(selected);
    return true;
}

Result LAddEditCreateParamEntryDlg::GetEntry(WString& id, WString& value, CreateParamType& type) const
{
    if (!IsComplete())
        return QS_E_FAIL;
    const WString idText = EntryIdComboBox::GetText(*mIdComboRCPtr);
    CreateParamType selectedType = CreateParamType::Boolean;
    if (idText.IsEmpty() || !GetSelectedType(selectedType))
        return QS_E_FAIL;

    // The value is built in a local and the three outputs are set at the end, so a failure changes
    // none of them.
    WString valueText;
    switch (selectedType) {
    case CreateParamType::Boolean: {
        // A value nobody chose is not made up.
        const int32_t selected = mBooleanValueRCPtr->GetSelectedIndex();
        if (selected < 0)
            return QS_E_FAIL;
        valueText = WString(selected != 0 ? QSW("True") : QSW("False"));
        break;
    }
    case CreateParamType::Integer:
        // An unchanged number goes back exactly as Setup got it, spelling included. Otherwise the
        // fraction is cut off toward zero: 2.7 gives "2" and -2.7 gives "-2".
        valueText = KeptNumberEditor() == mIntegerValueRCPtr.Get()
                        ? mSetupValue
                        : WString::Format(QSW("%d"), static_cast<int>(std::trunc(ValueInRange(*mIntegerValueRCPtr))));
        break;
    case CreateParamType::Real:
        // The kept text matters more here: "0.5" would otherwise come back as "0.500000", and
        // digits past the sixth decimal would be lost.
        valueText = KeptNumberEditor() == mRealValueRCPtr.Get() ? mSetupValue
                                                                  : WString::Format(QSW("%f"), ValueInRange(*mRealValueRCPtr));
        break;
    case CreateParamType::String:
        // An empty text is a valid string value and is not refused.
        valueText = mStringValueRCPtr->GetLabelText();
        break;
    }
    id = idText;
    value = valueText;
    type = selectedType;
    return QS_S_OK;
}

void LAddEditCreateParamEntryDlg::ShowEditorOf(int32_t type)
{
    // A type outside the list, such as -1 for no selection, leaves the present editor showing.
    if (!IsComplete() || type < 0 || type >= kTypeCount)
        return;
    mBooleanValueRCPtr->SetVisible(type == static_cast<int32_t>(CreateParamType::Boolean));
    mIntegerValueRCPtr->SetVisible(type == static_cast<int32_t>(CreateParamType::Integer));
    mRealValueRCPtr->SetVisible(type == static_cast<int32_t>(CreateParamType::Real));
    mStringValueRCPtr->SetVisible(type == static_cast<int32_t>(CreateParamType::String));
}

const LNumericUpDown* LAddEditCreateParamEntryDlg::KeptNumberEditor() const
{
    CreateParamType type = CreateParamType::Boolean;
    // Null stands for no text to keep: Setup gave no number, the number was changed, or the
    // selected type is not a number. The last case leaves the flag alone.
    if (!mKeepSetupValue || !GetSelectedType(type))
        return nullptr;
    if (type == CreateParamType::Integer)
        return mIntegerValueRCPtr.Get();
    if (type == CreateParamType::Real)
        return mRealValueRCPtr.Get();
    return nullptr;
}

void LAddEditCreateParamEntryDlg::MarkChangedWhenOtherThanKept(const NotificationDistributorRCPtr& distributorRCPtr,
                                                              const WString& shown)
{
    const LNumericUpDown* kept = KeptNumberEditor();
    // Only the editor whose text is kept can end the keeping; the other number editor's
    // notifications are ignored.
    if (mUpdating || kept == nullptr || dynamic_cast<const LControl*>(distributorRCPtr.Get()) != kept)
        return;
    // With "0.1235" kept as shown, the same text again changes nothing, while "0.2" drops the kept
    // text. This is final until the next Setup: typing the old number again does not bring the
    // original text back.
    if (!shown.Equals(mKeptShown))
        mKeepSetupValue = false;
}

NHRESULT LAddEditCreateParamEntryDlg::OnTypeSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                            const ConstNotificationRCPtr&)
{
    // The sender is compared as LControl, a base both sides share, so the addresses can be
    // matched.
    if (mTypeComboRCPtr && dynamic_cast<const LControl*>(distributorRCPtr.Get()) == mTypeComboRCPtr.Get())
        ShowEditorOf(mTypeComboRCPtr->GetSelectedIndex());
    return 1;
}

NHRESULT LAddEditCreateParamEntryDlg::OnIdValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    if (mIdComboRCPtr && dynamic_cast<const LControl*>(distributorRCPtr.Get()) == mIdComboRCPtr.Get())
        EntryIdComboBox::UpperCaseProposal(notificationRCPtr);
    return 1;
}

NHRESULT LAddEditCreateParamEntryDlg::OnNumberValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    // The focus leaving an untouched editor validates the text it shows: no change.
    if (auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get()))
        MarkChangedWhenOtherThanKept(distributorRCPtr, params->mText);
    return 1;
}

NHRESULT LAddEditCreateParamEntryDlg::OnNumberValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                          const ConstNotificationRCPtr&)
{
    // The text comes from the editor's present value, formatted as in Setup, so the comparison is
    // between like forms.
    if (const auto* editor = dynamic_cast<const LNumericUpDown*>(distributorRCPtr.Get()))
        MarkChangedWhenOtherThanKept(distributorRCPtr, editor->FormatValue());
    return 1;
}

NHRESULT LAddEditCreateParamEntryDlg::OnDialogClosing(const NotificationDistributorRCPtr&,
                                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    if (GetResult() != kResultOK || !mIdComboRCPtr)
        return 1;
    auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get());
    if (args == nullptr)
        return 1;
    CreateParamType type = CreateParamType::Boolean;
    // The Boolean box is tested for null because this handler also runs in an incomplete dialog.
    const bool noBooleanChoice = GetSelectedType(type) && type == CreateParamType::Boolean && mBooleanValueRCPtr &&
                                 mBooleanValueRCPtr->GetSelectedIndex() < 0;
    // GetEntry refuses both of these too, so holding OK here lets the user correct the input
    // instead of losing it. An empty string value is accepted and does not hold the dialog.
    if (EntryIdComboBox::GetText(*mIdComboRCPtr).IsEmpty() || noBooleanChoice)
        args->SetCancel(true);
    return 1;
}

} // namespace QS
