#pragma once
// The driver's standard properties: buffer size (samples) and its range [minimum,
// maximum, step], sample rate (Hz) and its list [default index, current index, rates...],
// clock source and its list of [index, four-character code] entries, clock status.
//
// A generated leaf of the engine's module tree: it owns 7 ids from the tree's first
// id + 2, supplies their defaults and passes their reads and writes up to the root.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QS {

class LDriverStandardProperties : public IDriverStandardProperties {
public:
    static constexpr int32_t kOffset = 2;
    static constexpr uint32_t kParamCount = 7;
    // The four characters s, p, d, f, the first one highest.
    static constexpr int32_t kClockSourceSpdif = 0x73706466;

    // The module with its children (a leaf has none).
    static RCPtr<LDriverStandardProperties> Create();

    // Places the module; Logic Error "Invalid FirstParamID" unless it then sits at the
    // top module's first id + kOffset.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    // Own ids only: Logic Error for any other.
    void GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue) override;
    void GetParamValueDefault(int32_t id, Variant& outValue) override;
    virtual void CreateChildModules() {}

private:
    LDriverStandardProperties() : IDriverStandardProperties(kParamCount) {}
};

} // namespace QS
