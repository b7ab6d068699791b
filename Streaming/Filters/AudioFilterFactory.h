#pragma once
// One audio filter factory: a stereo pair or the multichannel set of one direction,
// with its run-time filter, pin, node and data-range descriptors. The device context
// builds one per filter its format describes (AudioFilterSettings) and keeps it for the
// device's life: a new format disables every factory and re-enables those it still
// describes, so an interface path never changes across rebuilds.
//
// The factory object lives in its kernel-streaming factory's bag and is that
// factory's context.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Streaming/Filters/FilterFactoryBase.h"

namespace Streaming {

class DeviceContext;

enum AudioFilterKind : int32_t {
    kAudioKindNone = -1,
    kAudioKindLine = 0,
    kAudioKindSpdif = 1,
    kAudioKindDigital = 2,
    kAudioKindMixed = 3,
};

inline constexpr uint32_t kAudioFilterNameChars = 28; // 27 characters and the NUL

struct AudioFilterSettings {
    uint32_t ntddiVersion;
    char16_t name[kAudioFilterNameChars];
    uint32_t firstChannel; // in the filter's direction
    uint32_t channelCount;
    int32_t kind;
    uint8_t primary;
    uint8_t capture;
    uint8_t spdif;
    Kernel::Guid pinName; // names the bridge pin
    uint32_t minRate;
    uint32_t maxRate;
    uint8_t enable;
};

class AudioFilterFactory : public FilterFactoryBase {
public:
    static constexpr uint32_t kTag = 0x78434641; // 'AFCx'
    static constexpr uint32_t kMaxPins = 3;

    // Builds the descriptors, creates the kernel-streaming factory under the filter's
    // reference string, names its interface and turns it on. kResultFail when any of it
    // fails; nothing is left behind then.
    static HResult Create(DeviceContext* device, const AudioFilterSettings& settings);
    // The audio factory object of a kernel-streaming factory, or null for any other.
    static AudioFilterFactory* FromFactory(const Kernel::Ks::FilterFactory* factory);
    // The name reduced to the characters an interface reference may hold.
    static void MakeReferenceString(const char16_t* name, char (&reference)[kAudioFilterNameChars]);
    // 1, 4 capture; 2, 5 render (5: with S/PDIF and non-PCM pins).
    static uint32_t FilterTypeOf(const AudioFilterSettings& settings);

    using FilterFactoryBase::IsEnabled;
    using FilterFactoryBase::SetEnabled;
    // Same name, kind, flags and pin name.
    bool Matches(const AudioFilterSettings& settings) const;
    // Takes the channels and rates (into every data range) and turns the
    // factory on again.
    void Reuse(const AudioFilterSettings& settings);
    void SetFirstChannel(uint32_t channel) { mSettings.firstChannel = channel; }
    const AudioFilterSettings& Settings() const { return mSettings; }
    uint32_t FilterType() const { return mType; }

private:
    explicit AudioFilterFactory(const AudioFilterSettings& settings);
    static void Free(void* object);
    void BuildDescriptors();
    void SetRanges(uint32_t channels, uint32_t minRate, uint32_t maxRate);

    AudioFilterSettings mSettings;
    uint32_t mType;
    Kernel::Ks::FilterDescriptor mDescriptor{};
    Kernel::Ks::PinDescriptor mPins[kMaxPins] = {};
    uint32_t mPinCount = 0;
    Kernel::Ks::NodeDescriptor mNodes[2] = {};
    uint32_t mNodeCount = 0;
    Kernel::Ks::TopologyConnection mConnections[4] = {};
    uint32_t mConnectionCount = 0;
    const Kernel::Guid* mCategories[2] = {};
    Kernel::Guid mBridgeName{};
    // Capture or render PCM ranges, then the non-PCM ones of an S/PDIF render filter.
    uint8_t mRanges[6][88] = {};
    const uint8_t* mPcmRanges[2] = {};
    const uint8_t* mNonPcmRanges[4] = {};
    uint8_t mBridgeRange[64] = {};
    const uint8_t* mBridgeRanges[1] = {};
};

} // namespace Streaming
