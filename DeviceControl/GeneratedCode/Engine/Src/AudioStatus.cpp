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
    // Own values are reported to the parent as a child's, so that a parent showing them
    // (the panel's device view) sees them; copies, as the parent may keep them.
    if (OwnsParamID(descriptor.mID)) {
        const ParamDescriptor descriptorCopy(descriptor);
        const Variant valueCopy(value);
        return mParent != nullptr ? mParent->SetParamValueChild(descriptorCopy, valueCopy, fromDevice) : -1;
    }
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
