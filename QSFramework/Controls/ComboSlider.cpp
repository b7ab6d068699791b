#include "QSFramework/Controls/ComboSlider.h"

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/Controls/HostedDropDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/Notification.h"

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
    if (Failed(LDropDownControl::Initialize()))
        return QS_E_FAIL;
    mComboSliderHandlerRCPtr = new LNotificationHandler<LComboSlider>(this);
    mDropDownPanelRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("dropDownPanel")));
    if (!mDropDownPanelRCPtr)
        return QS_S_OK;
    mDropDownPanelRCPtr->SetVisible(false);
    const RCPtr<LControl> sliderRCPtr = GetSlider();
    if (!sliderRCPtr)
        return QS_S_OK;
    // A failed registration leaves only the slider's own changes unheard.
    mComboSliderHandlerRCPtr->RegisterForNotification(&LComboSlider::OnSliderValueChange, sliderRCPtr,
                                                      QSW("NID_VALUE_CHANGE"), 0);
    // The end of a drag reaches the combo's listeners as one more report.
    if (auto* slider = dynamic_cast<LSlider*>(sliderRCPtr.Get()))
        slider->mNotifyOnRelease = true;
    // A value the skin gave the combo was set before the slider was bound.
    if (sliderRCPtr->GetValue() != GetValue())
        sliderRCPtr->SetValue(GetValue());
    return QS_S_OK;
}

int32_t LComboSlider::OnInitialized()
{
    const int32_t result = LDropDownControl::OnInitialized();
    if (mDropDownPanelRCPtr)
        mDropDownPanelRCPtr->SetVisible(false);
    return result;
}

RCPtr<LControl> LComboSlider::GetSlider() const
{
    return mDropDownPanelRCPtr ? mDropDownPanelRCPtr->GetChild(QSW("slider")) : RCPtr<LControl>();
}

double LComboSlider::SetValue(double value)
{
    RCPtr<LControl> holdRCPtr(this);
    if (const RCPtr<LControl> sliderRCPtr = GetSlider())
        sliderRCPtr->SetValue(value);
    return LDropDownControl::SetValue(value);
}

void LComboSlider::OnValueChanged()
{
    if (const RCPtr<LControl> sliderRCPtr = GetSlider())
        sliderRCPtr->SetValue(GetValue());
    SetText(HostedDropDown::ValueText(*this));
}

void LComboSlider::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    LDropDownControl::OnConditionsChanged(conditionsRCPtr);
    SelectLook(HostedDropDown::LookIndex(*this, IsDropDownVisible()));
}

Result LComboSlider::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    return HandleOpenCloseKey(keyRCPtr);
}

Result LComboSlider::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    // The slider's own keys never get here; what does was meant for the open part, not
    // for the window's hot keys.
    return CloseOnEscapeOnly(keyRCPtr);
}

bool LComboSlider::IsDropDownVisible() const
{
    return IsPartOpen(mDropDownPanelRCPtr);
}

Result LComboSlider::ShowDropDown(bool show)
{
    if (!mDropDownPanelRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LPanel> panelRCPtr = mDropDownPanelRCPtr;
    // Only the far edge is kept: a panel the skin puts before the root's left edge stays
    // there.
    if (show)
        HostedDropDown::KeepInsideRoot(*this, *panelRCPtr, 0, false);
    panelRCPtr->SetVisible(show);
    return QS_S_OK;
}

NHRESULT LComboSlider::OnSliderValueChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LControl> sliderRCPtr = GetSlider();
    if (!sliderRCPtr)
        return 1;
    const double sliderValue = sliderRCPtr->GetValue();
    if (sliderValue == GetValue()) {
        // Nothing to store, but the slider reported: its end-of-drag report among others.
        const double value = GetValue();
        Distribute(LNotification::Create(QSW("NID_VALUE_CHANGE"),
                                         RCPtr<LValueParam>(new LValueParam(value, NormalizedToValue(value)))));
    } else {
        LDropDownControl::SetValue(sliderValue);
    }
    return 1;
}

} // namespace QS
