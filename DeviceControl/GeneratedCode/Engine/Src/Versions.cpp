#include "DeviceControl/GeneratedCode/Engine/Inc/Versions.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

RCPtr<LVersions> LVersions::Create()
{
    RCPtr<LVersions> moduleRCPtr(new LVersions);
    moduleRCPtr->CreateChildModules();
    return moduleRCPtr;
}

void LVersions::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    IVersions::SetFirstParamID(parent, firstID, reserved);
    if (!GeneratedModule::IsPlacedAt(*this, kOffset))
        QS_THROW(LogicError, "Invalid FirstParamID");
}

int32_t LVersions::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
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

void LVersions::GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue)
{
    if (!OwnsParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    IVersions::GetParamValueLocal(descriptor, outValue);
}

void LVersions::GetParamValueDefault(int32_t id, Variant& outValue)
{
    if (!OwnsParamID(id))
        QS_THROW(LogicError, "");
    outValue.Clear();
}

} // namespace QS
