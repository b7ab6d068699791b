#pragma once
// Versions: the driver's and the firmware's version, as the device side delivers them;
// empty until it does.
//
// A generated leaf of the engine's module tree: it owns 2 ids from the tree's first
// id + 0, supplies their defaults and passes their reads and writes up to the root.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QS {

class LVersions : public IVersions {
public:
    static constexpr int32_t kOffset = 0;
    static constexpr uint32_t kParamCount = 2;

    // The module with its children (a leaf has none).
    static RCPtr<LVersions> Create();

    // Places the module; Logic Error "Invalid FirstParamID" unless it then sits at the
    // top module's first id + kOffset.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    // Own ids only: Logic Error for any other.
    void GetParamValueLocal(const ParamDescriptor& descriptor, Variant& outValue) override;
    void GetParamValueDefault(int32_t id, Variant& outValue) override;
    virtual void CreateChildModules() {}

private:
    LVersions() : IVersions(kParamCount) {}
};

} // namespace QS
