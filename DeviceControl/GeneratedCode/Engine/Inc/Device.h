#pragma once
// The device module of the engine's tree: owns no id itself and holds the four leaves,
// which it places at the tree's first id + 0 (versions), + 2 (driver standard
// properties), + 9 (audio status) and + 11 (hardware configuration).
#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/HardwareConfig.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/Versions.h"

namespace QS {

class LDevice : public IDevice {
public:
    static constexpr int32_t kOffset = 0;

    // The module with its four children.
    static RCPtr<LDevice> Create();

    // Places the module and its children; Logic Error "Invalid FirstParamID" unless it
    // sits at the top module's first id.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    // Forward to the parent, holding it for the length of the call.
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    void GetParamValue(const ParamDescriptor& descriptor, Variant& outValue) override;

    RCPtr<IVersions> GetVersionsModule() override;
    RCPtr<IDriverStandardProperties> GetDriverStandardPropertiesModule() override;
    RCPtr<IAudioStatus> GetAudioStatusModule() override;
    RCPtr<IHardwareConfig> GetHardwareConfigModule() override;

    // Creates the four children, replacing any earlier ones.
    virtual void CreateChildModules();

private:
    LDevice() = default;

    RCPtr<LVersions> mVersions;
    RCPtr<LDriverStandardProperties> mDriverStandardProperties;
    RCPtr<LAudioStatus> mAudioStatus;
    RCPtr<LHardwareConfig> mHardwareConfig;
};

} // namespace QS
