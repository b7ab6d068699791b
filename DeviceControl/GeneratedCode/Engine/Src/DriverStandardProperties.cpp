/*
 * Serves the driver's standard settings as one leaf of the parameter tree, whose first ID must lie
 * at a fixed offset from the top module's. Writes go to the shared leaf helper, which hands owned
 * IDs to the parent, and reads go to the base class after an ownership check. Defaults are chosen
 * by an ID's distance from mFirstParamID, so they do not depend on where the tree starts.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

RCPtr<LDriverStandardProperties> LDriverStandardProperties::Create()
{
    RCPtr<LDriverStandardProperties> moduleRCPtr(new LDriverStandardProperties);
    // The children are created only once moduleRCPtr holds the module, so a reference taken and
    // dropped on the way is not the last one.
    moduleRCPtr->CreateChildModules();
    return moduleRCPtr;
}

void LDriverStandardProperties::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    IDriverStandardProperties::SetFirstParamID(parent, firstID, reserved);
    if (!GeneratedModule::IsPlacedAt(*this, kOffset))
        QS_THROW(LogicError, "Invalid FirstParamID");
}

int32_t LDriverStandardProperties::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value,
                                                      bool fromDevice)
{
    return GeneratedModule::SetLeafParamValueLocal(*this, descriptor, value, fromDevice);
}

void LDriverStandardProperties::GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue)
{
    if (!OwnsParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    IDriverStandardProperties::GetParamValueLocal(descriptor, outValue);
}

void LDriverStandardProperties::GetParamValueDefault(int32_t id, Variant& outValue)
{
    using GeneratedModule::ArrayValue;
    using GeneratedModule::BoolValue;
    using GeneratedModule::DoubleValue;
    using GeneratedModule::Int32Value;
    // This check has to precede the switch: its last case would otherwise answer true for an ID of
    // another module.
    if (!OwnsParamID(id))
        QS_THROW(LogicError, "");
    // With mFirstParamID at 100, ID 103 has offset 3 and gets the sample rate list.
    switch (id - mFirstParamID) {
    case 0: // buffer size
        outValue = Int32Value(256);
        return;
    case 1: // buffer size range
        outValue = ArrayValue({Int32Value(64), Int32Value(4096), Int32Value(32)});
        return;
    case 2: // sample rate
        outValue = DoubleValue(44100.0);
        return;
    case 3: // sample rate list
        outValue = ArrayValue({Int32Value(0), BoolValue(false), DoubleValue(44100.0)});
        return;
    case 4: // clock source
        outValue = Int32Value(0);
        return;
    case 5: // clock source list
        outValue = ArrayValue({ArrayValue({Int32Value(0), Int32Value(kClockSourceSpdif)})});
        return;
    default: // clock status
        outValue = BoolValue(true);
        return;
    }
}

} // namespace QS
