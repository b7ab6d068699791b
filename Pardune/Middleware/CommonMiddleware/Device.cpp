/*
 * Builds the four child modules and holds the device to the root's own first id.
 * CreateChildModules has to run before the module getters can return anything but null.
 */
#include "Pardune/Middleware/CommonMiddleware/Device.h"

#include "Pardune/Middleware/CommonMiddleware/AudioStatus.h"
#include "Pardune/Middleware/CommonMiddleware/DriverStandardProperties.h"
#include "Pardune/Middleware/CommonMiddleware/HardwareConfig.h"
#include "Pardune/Middleware/CommonMiddleware/Versions.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {
inline namespace ServerBuild {

void LDevice::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    // Without a parent the device is its own top, so firstID must match the id it already has. The
    // check precedes the base call, so a mismatch throws with nothing assigned.
    LParameterizedModule* top = parent != nullptr ? parent->GetTopModule() : this;
    if (firstID != top->GetFirstParamID())
        QS_THROW(LogicError, "Invalid FirstParamID");
    IDevice::SetFirstParamID(parent, firstID, reserved);
}

int32_t LDevice::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    return SetParamValue(descriptor, value, fromDevice);
}

void LDevice::CreateChildModules()
{
    mVersions = RCPtr<IVersions>(new LVersions);
    mDriverStandardProperties = RCPtr<IDriverStandardProperties>(new LDriverStandardProperties);
    mAudioStatus = RCPtr<IAudioStatus>(new LAudioStatus);
    mHardwareConfig = RCPtr<IHardwareConfig>(new LHardwareConfig);
}

} // namespace ServerBuild
} // namespace QS
