#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"

#include "Panel/UI/Common/BufferSizePanel.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "QSFramework/Controls/Label.h"

namespace QS {

LDriverStandardPropertiesPanel::LDriverStandardPropertiesPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name), IDriverStandardProperties(kParamCount)
{
}

LDriverStandardPropertiesPanel::~LDriverStandardPropertiesPanel() = default;

void LDriverStandardPropertiesPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDriverStandardPropertiesPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LPanel::Detach(distributorRCPtr, id);
}

Result LDriverStandardPropertiesPanel::Initialize()
{
    return LPanel::Initialize();
}

int32_t LDriverStandardPropertiesPanel::OnInitialized()
{
    return 0;
}

int32_t LDriverStandardPropertiesPanel::SetParamValueLocal(const ParamDescriptor&, const Variant&, bool)
{
    return 0;
}

NHRESULT LDriverStandardPropertiesPanel::OnBufferSizeChange(const NotificationDistributorRCPtr&,
                                                            const ConstNotificationRCPtr&)
{
    return 1;
}

NHRESULT LDriverStandardPropertiesPanel::OnSampleRateChange(const NotificationDistributorRCPtr&,
                                                            const ConstNotificationRCPtr&)
{
    return 1;
}

} // namespace QS
