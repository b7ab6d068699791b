/*
 * Keeps one integer on the server without translating it: reads come from the stored value, and
 * writes to its own id are stored whether a client or the device side sends them.
 */
#include "Pardune/Middleware/CommonMiddleware/HardwareConfig.h"

#include "Pardune/Middleware/CommonMiddleware/MiddlewareModule.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {
inline namespace ServerBuild {

void LHardwareConfig::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    IHardwareConfig::SetFirstParamID(parent, firstID, reserved);
    // Audio status takes offsets 9 and 10 from the root's first id, so this module follows at 11.
    if (firstID != GetTopModule()->GetFirstParamID() + 11)
        QS_THROW(LogicError, "Invalid FirstParamID");
}

void LHardwareConfig::GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue)
{
    if (!OwnsParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    GetParamValue(descriptor, outValue);
}

int32_t LHardwareConfig::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    // For a device id, a client's write is passed on and its result dropped, while a device report
    // is ignored; both return 1.
    if (IsModulePseudoParamID(descriptor.mID)) {
        LDeviceCommunicationBase* communication = LMiddlewareModuleBase::CommunicationOf(*this);
        if (!fromDevice && communication != nullptr)
            (void)communication->SetParamValue(descriptor, value);
        return 1;
    }
    return OwnsParamID(descriptor.mID) ? SetParamValue(descriptor, value, fromDevice) : -1;
}

void LHardwareConfig::GetParamValueDefault(int32_t id, Variant& outValue)
{
    if (!OwnsParamID(id))
        QS_THROW(LogicError, "");
    // The value starts as Int32 0.
    outValue.SetInt32(0);
}

} // namespace ServerBuild
} // namespace QS
