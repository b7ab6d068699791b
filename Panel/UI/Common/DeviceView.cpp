#include "Panel/UI/Common/DeviceView.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/Versions.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/StatusView.h"

namespace QS {

WString GetApplicationString(const WChar*)
{
    return WString();
}

LDeviceView::LDeviceView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LDeviceView::~LDeviceView() = default;

void LDeviceView::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDeviceView::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LDeviceView::Initialize()
{
    return LScrollView::Initialize();
}

int32_t LDeviceView::SetParamValueChild(const ParamDescriptor&, const Variant&, bool)
{
    return 0;
}

RCPtr<IVersions> LDeviceView::GetVersionsModule()
{
    return nullptr;
}

RCPtr<IDriverStandardProperties> LDeviceView::GetDriverStandardPropertiesModule()
{
    return nullptr;
}

RCPtr<IAudioStatus> LDeviceView::GetAudioStatusModule()
{
    return nullptr;
}

void LDeviceView::SetAttached(bool attached)
{
    mAttached = attached;
}

RCPtr<LStatusView> LDeviceView::GetStatusView() const
{
    return nullptr;
}

void LDeviceView::SetStatusText(const WString&) {}

NHRESULT LDeviceView::OnButtonLeftClick(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

Result LDeviceView::ReadDriverVersion()
{
    return QS_E_FAIL;
}

} // namespace QS
