/*
 * Holds what the leaf modules share: the check of their place in the ID range, the routing of a
 * written value, and builders for the Variants used as defaults. An owned ID climbs to the parent,
 * while an ID of the module pseudo range goes over the root's communication link.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

namespace QS::GeneratedModule {

bool IsPlacedAt(LParameterizedModule& module, int32_t offset)
{
    // With the top module at 1000 and an offset of 20, only a first ID of 1020 passes.
    return module.GetFirstParamID() == module.GetTopModule()->GetFirstParamID() + offset;
}

int32_t SetLeafParamValueLocal(LParameterizedModule& module, const ParamDescriptor& descriptor, const Variant& value,
                               bool fromDevice)
{
    if (descriptor.mID >= 0) {
        if (!module.OwnsParamID(descriptor.mID))
            return -1;
        LParameterizedModule* parent = module.GetParent();
        return parent != nullptr ? parent->SetParamValue(descriptor, value, fromDevice) : -1;
    }
    // Only negative IDs get this far, and one outside the pseudo range is refused.
    if (!IsModulePseudoParamID(descriptor.mID))
        return -1;
    // Device values of the pseudo range are not the tree's to keep.
    if (!fromDevice) {
        if (auto* root = dynamic_cast<LRootModule*>(module.GetTopModule())) {
            if (RCPtr<LDeviceCommunicationInterfaceT<1>> linkRCPtr = root->GetCommunication())
                (void)linkRCPtr->SetParamValue(descriptor, value); // the device answers through its changes
        }
    }
    // The answer is 1 whether or not a link took the value, so it does not tell that the device
    // has it.
    return 1;
}

Variant Int32Value(int32_t value)
{
    Variant v;
    v.SetInt32(value);
    return v;
}

Variant BoolValue(bool value)
{
    Variant v;
    v.SetBool(value);
    return v;
}

Variant DoubleValue(double value)
{
    Variant v;
    v.SetDouble(value);
    return v;
}

Variant ArrayValue(std::initializer_list<Variant> items)
{
    const std::vector<Variant> copies(items);
    Variant v;
    v.SetArray(copies.data(), copies.size());
    return v;
}

} // namespace QS::GeneratedModule
