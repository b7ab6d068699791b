#include "Panel/UI/Common/BufferSizePanel.h"

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Slider.h"

namespace QS {

LBufferSizePanel::LBufferSizePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LBufferSizePanel::~LBufferSizePanel() = default;

void LBufferSizePanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LBufferSizePanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LPanel::Detach(distributorRCPtr, id);
}

Result LBufferSizePanel::Initialize()
{
    return LPanel::Initialize();
}

int32_t LBufferSizePanel::OnInitialized()
{
    return 0;
}

Result LBufferSizePanel::SetSizeRange(const Variant&)
{
    return QS_E_INVALIDARG;
}

Result LBufferSizePanel::SetBufferSize(int32_t)
{
    return 1;
}

uint32_t LBufferSizePanel::SizeForStep(uint32_t) const
{
    return mMinimum;
}

uint32_t LBufferSizePanel::StepForSize(uint32_t) const
{
    return 0;
}

uint32_t LBufferSizePanel::GetStepCount() const
{
    return 1;
}

Result LBufferSizePanel::SetStepCount(uint32_t)
{
    return 0;
}

Result LBufferSizePanel::SetStep(uint32_t)
{
    return 0;
}

void LBufferSizePanel::ShowModeControls() {}

Result LBufferSizePanel::NotifyBufferSize(int32_t)
{
    return 0;
}

NHRESULT LBufferSizePanel::OnComboSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

NHRESULT LBufferSizePanel::OnButtonAutoRepeat(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

NHRESULT LBufferSizePanel::OnSliderValueChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

} // namespace QS
