/*
 * Declares a status module that supplies its defaults and two translations, and takes id checks,
 * caching and dispatch from LMiddlewareModuleT.
 */
#pragma once
// Streaming and status flag (module parameters 9 and 10): reported by the device only.
#include "Pardune/Middleware/CommonMiddleware/MiddlewareModule.h"

namespace QS {
inline namespace ServerBuild {

class LAudioStatus : public LMiddlewareModuleT<IAudioStatus> {
public:
    LAudioStatus();

    int32_t TranslateModuleParamValueToDeviceParamValue(const ParamDescriptor& moduleDescriptor, const Variant& moduleValue,
                                                        ParamDescriptor& outDeviceDescriptor, Variant& outDeviceValue) override;
    int32_t TranslateDeviceParamValueToModuleParamValue(const ParamDescriptor& deviceDescriptor, const Variant& deviceValue,
                                                        ParamDescriptor& outModuleDescriptor, Variant& outModuleValue) override;

protected:
    // Ignores the index: both values start as Bool false, but a device report replaces that with
    // an Int32, so code reading them can meet either type.
    void DefaultAt(uint32_t index, Variant& outValue) override;
};

} // namespace ServerBuild
} // namespace QS
