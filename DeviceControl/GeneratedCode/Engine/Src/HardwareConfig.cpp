/*
 * Serves the hardware configuration leaf of the parameter tree: its first ID is held to a fixed
 * offset from the top module's, writes go through the shared leaf helper, and reads and defaults
 * are given only for IDs the module owns.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/HardwareConfig.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

RCPtr<LHardwareConfig> LHardwareConfig::Create()
{
    RCPtr<LHardwareConfig> moduleRCPtr(new LHardwareConfig);
    moduleRCPtr->CreateChildModules();
    return moduleRCPtr;
}

void LHardwareConfig::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    IHardwareConfig::SetFirstParamID(parent, firstID, reserved);
    // The base call has to come first, because this compares the first ID it has just been given.
    if (!GeneratedModule::IsPlacedAt(*this, kOffset))
        QS_THROW(LogicError, "Invalid FirstParamID");
}

int32_t LHardwareConfig::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    return GeneratedModule::SetLeafParamValueLocal(*this, descriptor, value, fromDevice);
}

void LHardwareConfig::GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue)
{
    if (!OwnsParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    IHardwareConfig::GetParamValueLocal(descriptor, outValue);
}

void LHardwareConfig::GetParamValueDefault(int32_t id, Variant& outValue)
{
    if (!OwnsParamID(id))
        QS_THROW(LogicError, "");
    // Every owned ID has the same default, an Int32 of 0.
    outValue.SetInt32(0);
}

} // namespace QS
