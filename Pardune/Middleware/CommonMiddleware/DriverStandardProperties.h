#pragma once
// The driver's standard properties (module parameters 2 to 8): buffer size and its
// range, sample rate and the rate list, clock source and the source list, clock status.
// Buffer size, sample rate and clock source are the writable settings.
#include "Pardune/Middleware/CommonMiddleware/MiddlewareModule.h"

namespace QS {
inline namespace ServerBuild {

class LDriverStandardProperties : public LMiddlewareModuleT<IDriverStandardProperties> {
public:
    LDriverStandardProperties();

    int32_t TranslateModuleParamValueToDeviceParamValue(const ParamDescriptor& moduleDescriptor, const Variant& moduleValue,
                                                        ParamDescriptor& outDeviceDescriptor, Variant& outDeviceValue) override;
    int32_t TranslateDeviceParamValueToModuleParamValue(const ParamDescriptor& deviceDescriptor, const Variant& deviceValue,
                                                        ParamDescriptor& outModuleDescriptor, Variant& outModuleValue) override;

protected:
    void DefaultAt(uint32_t index, Variant& outValue) override;
    bool IsWritableSetting(uint32_t index) const override;
};

} // namespace ServerBuild
} // namespace QS
