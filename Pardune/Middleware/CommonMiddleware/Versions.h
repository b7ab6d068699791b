#pragma once
// The driver and firmware version texts (module parameters 0 and 1). They are read from
// the device once it answers and are not written to it.
#include "Pardune/Middleware/CommonMiddleware/MiddlewareModule.h"

namespace QS {
inline namespace ServerBuild {

class LVersions : public LMiddlewareModuleT<IVersions> {
public:
    LVersions();

    int32_t TranslateModuleParamValueToDeviceParamValue(const ParamDescriptor& moduleDescriptor, const Variant& moduleValue,
                                                        ParamDescriptor& outDeviceDescriptor, Variant& outDeviceValue) override;
    int32_t TranslateDeviceParamValueToModuleParamValue(const ParamDescriptor& deviceDescriptor, const Variant& deviceValue,
                                                        ParamDescriptor& outModuleDescriptor, Variant& outModuleValue) override;

protected:
    void DefaultAt(uint32_t index, Variant& outValue) override;
};

} // namespace ServerBuild
} // namespace QS
