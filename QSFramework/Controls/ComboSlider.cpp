#include "QSFramework/Controls/ComboSlider.h"

#include "QSFramework/Controls/Panel.h"

namespace QS {

LComboSlider::LComboSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name)
{
}

LComboSlider::~LComboSlider() = default;

void LComboSlider::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    DispatchThenDropDown(mComboSliderHandlerRCPtr, distributorRCPtr, notificationRCPtr);
}

Result LComboSlider::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return DetachThenDropDown(mComboSliderHandlerRCPtr, distributorRCPtr, id);
}

Result LComboSlider::Initialize()
{
    const Result result = LDropDownControl::Initialize();
    mComboSliderHandlerRCPtr = new LNotificationHandler<LComboSlider>(this);
    mDropDownPanelRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("dropDownPanel")));
    if (mDropDownPanelRCPtr)
        ShowDropDown(false);
    return result;
}

bool LComboSlider::IsDropDownVisible() const
{
    return IsPartOpen(mDropDownPanelRCPtr);
}

Result LComboSlider::ShowDropDown(bool show)
{
    return ShowPart(mDropDownPanelRCPtr, show);
}

} // namespace QS
