#include "Panel/UI/Common/MainControl.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Panel/UI/Common/DeviceView.h"
#include "QSFramework/Controls/Panel.h"

namespace QS {

LMainControl::LMainControl(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LControl(parentRCPtr, name), IRootModule(false)
{
    mApplyingDescriptor.mID = -1;
}

LMainControl::~LMainControl() = default;

void LMainControl::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LMainControl::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LControl::Detach(distributorRCPtr, id);
}

int32_t LMainControl::OnDescriptorApplied(DoubleRect&)
{
    return 0;
}

Result LMainControl::Initialize()
{
    return LControl::Initialize();
}

int32_t LMainControl::NotifyParamValueChanged(const ParamDescriptor&, const Variant&, int32_t)
{
    return QS_E_FAIL;
}

RCPtr<IDevice> LMainControl::GetDeviceModule()
{
    return nullptr;
}

void LMainControl::ApplyParamValue(const ParamDescriptor&, const Variant&) {}

NHRESULT LMainControl::OnParamModuleStateChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

RCPtr<LRootModuleEngine> LMainControl::Engine()
{
    return nullptr;
}

void LMainControl::EnableEngine() {}

void LMainControl::CheckHardwareConfiguration() {}

} // namespace QS
