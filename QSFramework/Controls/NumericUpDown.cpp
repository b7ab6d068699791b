#include "QSFramework/Controls/NumericUpDown.h"

#include <cmath>
#include <span>
#include <utility>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace {

constexpr uint32_t kUpKey = KeyCode::Pressed(VirtualKey::kUp);
constexpr uint32_t kDownKey = KeyCode::Pressed(VirtualKey::kDown);

// Texts the filter lets through but that hold no single number: a sign after the
// start, two points, a lone sign or point, nothing at all.
bool IsMalformedNumberText(const WString& text)
{
    const int32_t length = text.GetLength();
    if (length == 0)
        return true;
    if (text.ReverseFind(QSW('-')) >= 1)
        return true;
    if (text.Find(WString(QSW("."))) != text.ReverseFind(QSW('.')))
        return true;
    return length == 1 && (text.GetString()[0] == QSW('-') || text.GetString()[0] == QSW('.'));
}

} // namespace

LNumericUpDown::LNumericUpDown(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LNumericUpDown::~LNumericUpDown() = default;

void LNumericUpDown::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mNumericUpDownHandlerRCPtr &&
        mNumericUpDownHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LNumericUpDown::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNumericUpDownHandlerRCPtr)
        mNumericUpDownHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LNumericUpDown::Initialize()
{
    const Result result = LPanel::Initialize();
    mTextBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBox")));
    mUpButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonUp")));
    mDownButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonDown")));
    // A missing child is skipped wherever it is used: a skin that leaves one out still
    // gives a control that holds its value and range.
    if (mUpButtonRCPtr)
        mUpButtonRCPtr->mAutoRepeat = true;
    if (mDownButtonRCPtr)
        mDownButtonRCPtr->mAutoRepeat = true;
    UpdateCharacterFilter();
    mNumericUpDownHandlerRCPtr = new LNotificationHandler<LNumericUpDown>(this);
    if (mTextBoxRCPtr) {
        mNumericUpDownHandlerRCPtr->RegisterForNotification(&LNumericUpDown::OnTextValidating, mTextBoxRCPtr,
                                                            QSW("NID_TEXTBOX_VALIDATING"), 0);
        mNumericUpDownHandlerRCPtr->RegisterForNotification(&LNumericUpDown::OnTextValidated, mTextBoxRCPtr,
                                                            QSW("NID_TEXTBOX_VALIDATED"), 0);
        mNumericUpDownHandlerRCPtr->RegisterForNotification(&LNumericUpDown::OnTextChanged, mTextBoxRCPtr,
                                                            QSW("NID_TEXTBOX_TEXT_CHANGE"), 0);
    }
    if (mUpButtonRCPtr)
        mNumericUpDownHandlerRCPtr->RegisterForNotification(&LNumericUpDown::OnButtonAutoRepeat, mUpButtonRCPtr,
                                                            QSW("NID_BUTTON_AUTOREPEAT"), 0);
    if (mDownButtonRCPtr)
        mNumericUpDownHandlerRCPtr->RegisterForNotification(&LNumericUpDown::OnButtonAutoRepeat, mDownButtonRCPtr,
                                                            QSW("NID_BUTTON_AUTOREPEAT"), 0);
    return result;
}

Result LNumericUpDown::ReadCreateParams()
{
    const Result result = LPanel::ReadCreateParams();
    WString text;
    if (GetParamText(QSW("DECIMAL_PLACES"), text))
        SetDecimalPlaces(Text::ParseInt32(UnitsOf(text)));
    if (GetParamText(QSW("INCREMENT"), text))
        mIncrement = Text::ParseDouble(UnitsOf(text));

    // The bounds and the taper are set together: set one at a time from the empty range,
    // a minimum above the old maximum would be refused on its own.
    double minValue = GetMinValue();
    double maxValue = GetMaxValue();
    int32_t taper = GetTaper();
    bool anyRange = false;
    if (GetParamText(QSW("RANGE_MIN"), text)) {
        minValue = Text::ParseDouble(UnitsOf(text));
        anyRange = true;
    }
    if (GetParamText(QSW("RANGE_MAX"), text)) {
        maxValue = Text::ParseDouble(UnitsOf(text));
        anyRange = true;
    }
    if (GetParamText(QSW("RANGE_TYPE"), text)) {
        // Only the two tapers there are; a larger number is a skin's typo.
        const int32_t type = Text::ParseInt32(UnitsOf(text));
        if (type < 2) {
            taper = type;
            anyRange = true;
        }
    }
    if (anyRange)
        SetValueRange(minValue, maxValue, taper);
    return result;
}

int32_t LNumericUpDown::OnInitialized()
{
    SetFocusable(false);
    if (mUpButtonRCPtr)
        mUpButtonRCPtr->SetFocusable(true);
    if (mDownButtonRCPtr)
        mDownButtonRCPtr->SetFocusable(true);
    return 0;
}

Result LNumericUpDown::SetText(const WString& text)
{
    const double value = Text::ParseDouble(UnitsOf(text));
    // "nan" reads as a number to the parser but is none; an infinity clamps as any value.
    if (!std::isnan(value))
        SetValueInRange(value);
    return QS_S_OK;
}

void LNumericUpDown::OnValueChanged()
{
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    mValueIsGiven = !mUserChanging;
    ShowValue();
    // The owner hears of every change, typed or stepped, as a validation.
    if (RCPtr<LTextBox> textBoxRCPtr = mTextBoxRCPtr)
        textBoxRCPtr->CanLoseFocus();
}

Result LNumericUpDown::SetValueRange(double minValue, double maxValue, int32_t taper)
{
    if (!(minValue <= maxValue))
        return QS_E_FAIL;
    // An endless bound maps every value onto the same end or onto no number at all.
    if (!std::isfinite(minValue) || !std::isfinite(maxValue))
        return QS_E_INVALIDARG;
    const Result result = LPanel::SetValueRange(minValue, maxValue, taper);
    if (Failed(result))
        return result;
    UpdateCharacterFilter();
    ShowValue();
    return QS_S_OK;
}

Result LNumericUpDown::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (keyRCPtr) {
        const uint32_t code = keyRCPtr->GetKeyCode().code;
        // One press, one click: the step comes when the simulated click completes.
        const RCPtr<LButton>& buttonRCPtr =
            code == kUpKey ? mUpButtonRCPtr : (code == kDownKey ? mDownButtonRCPtr : RCPtr<LButton>());
        if (code == kUpKey || code == kDownKey) {
            if (buttonRCPtr)
                SendNotificationTo(NotificationReceiverRCPtr(buttonRCPtr), QSW("NID_SIMULATE_CLICK"), nullptr);
            return QS_S_OK;
        }
    }
    return LPanel::ProcessHotKey(keyRCPtr);
}

void LNumericUpDown::SetDecimalPlaces(int32_t decimalPlaces)
{
    if (decimalPlaces < 0)
        return;
    mDecimalPlaces = decimalPlaces;
    UpdateCharacterFilter();
    ShowValue();
}

WString LNumericUpDown::FormatValue() const
{
    // The framework's own formatting: a point, whatever the process locale says.
    return WString::Format(QSW("%0.*f"), static_cast<int>(mDecimalPlaces), NormalizedToValue(GetValue()));
}

Result LNumericUpDown::ShowValue()
{
    if (!IsInitialized() || !mTextBoxRCPtr)
        return QS_S_FALSE;
    RCPtr<LTextBox> textBoxRCPtr = mTextBoxRCPtr;
    const bool wasShowing = std::exchange(mShowingValue, true);
    const Result result = textBoxRCPtr->SetText(FormatValue());
    mShowingValue = wasShowing;
    mTextEdited = false;
    return result;
}

void LNumericUpDown::UpdateCharacterFilter()
{
    if (!IsInitialized() || !mTextBoxRCPtr)
        return;
    WString characters(QSW("0123456789"));
    if (mDecimalPlaces > 0)
        characters = characters + WString(QSW("."));
    if (GetMinValue() < 0.0)
        characters = characters + WString(QSW("-"));
    mTextBoxRCPtr->SetCharacterFilter(characters, true);
}

NHRESULT LNumericUpDown::OnTextValidating(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LRefCountedObject> payloadRCPtr = notificationRCPtr->GetPayload();
    Distribute(LNotification::Create(QSW("NID_TEXTBOX_VALIDATING"), payloadRCPtr));
    auto* params = dynamic_cast<LTextValidationParams*>(payloadRCPtr.Get());
    // A receiver that refused the text keeps it as typed.
    if (params == nullptr || !params->mAccepted)
        return 1;

    const double minValue = GetMinValue();
    const double maxValue = GetMaxValue();
    const double current = NormalizedToValue(GetValue());
    // The given value's own text, not edited since it was shown, stands for the value and
    // not for its rounding. Typed anew, even as the same digits, it is the number typed.
    const bool untouched = mValueIsGiven && !mTextEdited && params->mText.Equals(FormatValue());
    const double typed = untouched ? current : Text::ParseDouble(UnitsOf(params->mText));
    double candidate = typed;
    if (IsMalformedNumberText(params->mText) || std::isnan(typed)) {
        params->mText = FormatValue();
        params->mAccepted = true;
        candidate = current;
    }
    candidate = candidate < minValue ? minValue : (candidate > maxValue ? maxValue : candidate);

    if (candidate != current) {
        // The value's own change shows the new text and validates it once more; that
        // nested pass finds the value current and changes nothing further.
        const bool wasChanging = std::exchange(mUserChanging, true);
        SetValueInRange(candidate);
        mUserChanging = wasChanging;
        params->mText = FormatValue();
        params->mAccepted = true;
    } else if (current == minValue || current == maxValue || candidate == 0.0) {
        params->mText = FormatValue();
        params->mAccepted = true;
    }
    // Otherwise the typed text stands: "5.00" for a value of 5 is kept as written.
    return 1;
}

NHRESULT LNumericUpDown::OnTextValidated(const NotificationDistributorRCPtr&,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    // The box now shows the text that was accepted; edits count from here.
    mTextEdited = false;
    Distribute(LNotification::Create(QSW("NID_TEXTBOX_VALIDATED"), notificationRCPtr->GetPayload()));
    return 1;
}

NHRESULT LNumericUpDown::OnTextChanged(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!mShowingValue)
        mTextEdited = true;
    return 1;
}

NHRESULT LNumericUpDown::OnButtonAutoRepeat(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr&)
{
    RCPtr<LControl> holdRCPtr(this);
    const auto* sender = dynamic_cast<const LControl*>(distributorRCPtr.Get());
    // A step goes from the number the user sees, not from the given value behind it.
    const double current =
        mValueIsGiven ? Text::ParseDouble(UnitsOf(FormatValue())) : NormalizedToValue(GetValue());
    const bool wasChanging = std::exchange(mUserChanging, true);
    if (sender != nullptr && sender == mUpButtonRCPtr.Get())
        SetValueInRange(current + mIncrement);
    else if (sender != nullptr && sender == mDownButtonRCPtr.Get())
        SetValueInRange(current - mIncrement);
    mUserChanging = wasChanging;
    return 1;
}

} // namespace QS
