#pragma once
// The driver's standard properties (module parameters 2 to 8): buffer size and its
// range, sample rate and the rate list, clock source and the source list, clock status.
// Buffer size, sample rate and clock source are the writable settings; a client's clock
// source must be an index into the source list.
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
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;

protected:
    void DefaultAt(uint32_t index, Variant& outValue) override;
    bool IsWritableSetting(uint32_t index) const override;

private:
    bool IsListedClockSource(const Variant& value);
};

} // namespace ServerBuild
} // namespace QS
