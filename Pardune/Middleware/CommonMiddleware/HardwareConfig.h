#pragma once
// The hardware configuration (module parameter 11): a value the server keeps and
// persists; it has no device form.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QS {
inline namespace ServerBuild {

class LHardwareConfig : public IHardwareConfig {
public:
    LHardwareConfig() : IHardwareConfig(1) {}

    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    void GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue) override;
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    void GetParamValueDefault(int32_t id, Variant& outValue) override;
};

} // namespace ServerBuild
} // namespace QS
