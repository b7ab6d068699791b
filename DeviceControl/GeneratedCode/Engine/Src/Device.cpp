/*
 * Builds the device module with its four children, checks its place in the tree and hands value
 * reads and writes to the parent. Create makes the children before it returns, so they exist when
 * SetFirstParamID later places them.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/Device.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

RCPtr<LDevice> LDevice::Create()
{
    RCPtr<LDevice> moduleRCPtr(new LDevice);
    moduleRCPtr->CreateChildModules();
    return moduleRCPtr;
}

void LDevice::CreateChildModules()
{
    mVersions = LVersions::Create();
    mDriverStandardProperties = LDriverStandardProperties::Create();
    mAudioStatus = LAudioStatus::Create();
    mHardwareConfig = LHardwareConfig::Create();
}

void LDevice::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    IDevice::SetFirstParamID(parent, firstID, reserved);
    // The check comes after the base call because it judges the ids which that call stores; by
    // then the children are placed too.
    if (!GeneratedModule::IsPlacedAt(*this, kOffset))
        QS_THROW(LogicError, "Invalid FirstParamID");
}

int32_t LDevice::SetParamValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    // mParent is a plain pointer, so the local counted pointer keeps the parent alive until the
    // forwarded call returns. With no parent the write answers -1.
    const RCPtr<LParameterizedModule> parentRCPtr(mParent);
    return parentRCPtr ? parentRCPtr->SetParamValue(descriptor, value, fromDevice) : -1;
}

void LDevice::GetParamValue(const ParamDescriptor& descriptor, Variant& outValue)
{
    const RCPtr<LParameterizedModule> parentRCPtr(mParent);
    if (parentRCPtr)
        parentRCPtr->GetParamValue(descriptor, outValue);
    else
        outValue.Clear();
}

RCPtr<IVersions> LDevice::GetVersionsModule()
{
    return mVersions;
}

RCPtr<IDriverStandardProperties> LDevice::GetDriverStandardPropertiesModule()
{
    return mDriverStandardProperties;
}

RCPtr<IAudioStatus> LDevice::GetAudioStatusModule()
{
    return mAudioStatus;
}

RCPtr<IHardwareConfig> LDevice::GetHardwareConfigModule()
{
    return mHardwareConfig;
}

} // namespace QS
