#pragma once
// The device module: the parent of the four modules that own the twelve parameters.
// It owns none itself and passes whatever reaches it on to the root.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QS {
inline namespace ServerBuild {

class LDevice : public IDevice {
public:
    LDevice() = default;

    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;

    RCPtr<IVersions> GetVersionsModule() override { return mVersions; }
    RCPtr<IDriverStandardProperties> GetDriverStandardPropertiesModule() override { return mDriverStandardProperties; }
    RCPtr<IAudioStatus> GetAudioStatusModule() override { return mAudioStatus; }
    RCPtr<IHardwareConfig> GetHardwareConfigModule() override { return mHardwareConfig; }

    void CreateChildModules();

private:
    RCPtr<IVersions> mVersions;
    RCPtr<IDriverStandardProperties> mDriverStandardProperties;
    RCPtr<IAudioStatus> mAudioStatus;
    RCPtr<IHardwareConfig> mHardwareConfig;
};

} // namespace ServerBuild
} // namespace QS
