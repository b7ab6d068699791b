#include "QSFramework/Controls/NumericUpDown.h"

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TextBox.h"

namespace QS {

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
    mNumericUpDownHandlerRCPtr = new LNotificationHandler<LNumericUpDown>(this);
    mTextBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBox")));
    mUpButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonUp")));
    mDownButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonDown")));
    return result;
}

Result LNumericUpDown::SetText(const WString&) { return QS_S_OK; }

void LNumericUpDown::OnValueChanged() {}

Result LNumericUpDown::SetValueRange(double minValue, double maxValue, int32_t taper)
{
    return LPanel::SetValueRange(minValue, maxValue, taper);
}

Result LNumericUpDown::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) { return LPanel::ProcessHotKey(keyRCPtr); }

Result LNumericUpDown::ReadCreateParams() { return LPanel::ReadCreateParams(); }

int32_t LNumericUpDown::OnInitialized() { return LPanel::OnInitialized(); }

void LNumericUpDown::SetDecimalPlaces(int32_t decimalPlaces)
{
    if (decimalPlaces >= 0)
        mDecimalPlaces = decimalPlaces;
}

WString LNumericUpDown::FormatValue() const { return WString(); }

Result LNumericUpDown::ShowValue() { return QS_S_FALSE; }

void LNumericUpDown::UpdateCharacterFilter() {}

NHRESULT LNumericUpDown::OnTextValidating(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

NHRESULT LNumericUpDown::OnTextValidated(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

NHRESULT LNumericUpDown::OnButtonAutoRepeat(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

} // namespace QS
