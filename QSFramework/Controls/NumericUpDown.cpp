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

} // namespace QS
