#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

RCPtr<LAudioStatus> LAudioStatus::Create()
{
    RCPtr<LAudioStatus> moduleRCPtr(new LAudioStatus);
    moduleRCPtr->CreateChildModules();
    return moduleRCPtr;
}

void LAudioStatus::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    IAudioStatus::SetFirstParamID(parent, firstID, reserved);
    if (!GeneratedModule::IsPlacedAt(*this, kOffset))
        QS_THROW(LogicError, "Invalid FirstParamID");
}

int32_t LAudioStatus::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    return GeneratedModule::SetLeafParamValueLocal(*this, descriptor, value, fromDevice);
}

void LAudioStatus::GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue)
{
    if (!OwnsParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    IAudioStatus::GetParamValueLocal(descriptor, outValue);
}

void LAudioStatus::GetParamValueDefault(int32_t id, Variant& outValue)
{
    if (!OwnsParamID(id))
        QS_THROW(LogicError, "");
    // streaming, status flag
    outValue.SetBool(false);
}

} // namespace QS
