#include "Streaming/Filters/AudioFilterFactory.h"

#include <cstring>
#include <new>

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsInterfaceKey.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/String.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFilterContext.h"
#include "Streaming/Filters/AudioFormatRules.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Pins/AudioPin.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

// What the system opens an audio interface with.
constexpr char16_t kAudioInterfaceClassId[] = u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}";

constexpr uint32_t kMinBits = 16;
constexpr uint32_t kMaxBits = 32;

const Ks::PinIdentifier kStreamingInterfaces[] = {
    {&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardStreaming, 0},
    {&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardLoopedStreaming, 0},
};
const Ks::PinIdentifier kBridgeInterfaces[] = {
    {&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardStreaming, 0},
};
const Ks::PinIdentifier kMediums[] = {
    {&Ks::kMediumSetStandard, Ks::kMediumTypeAnyInstance, 0},
};

const Ks::AllocatorFraming kStreamingFraming{
    1, 0, 1, 1, 0, 0, &Ks::kMemoryTypeKernelNonPaged, nullptr, 0, 0,
    // In-place modifier, system memory, preferences only.
    0x80000003, 2, 0, 0, 0, 0xFFFFFFFF, 1, 64, 8192, 1, 0, 0,
};

Ks::TopologyConnection Connect(uint32_t fromNode, uint32_t fromPin, uint32_t toNode, uint32_t toPin)
{
    return {fromNode, fromPin, toNode, toPin};
}

} // namespace

uint32_t AudioFilterFactory::FilterTypeOf(const AudioFilterSettings& settings)
{
    // Other channel kinds are built as line filters of their own direction, so a
    // render filter always streams in and a capture filter out.
    if (settings.kind == kAudioKindSpdif)
        return settings.capture ? 4 : 5;
    return settings.capture ? 1 : 2;
}

void AudioFilterFactory::MakeReferenceString(const char16_t* name, char (&reference)[kAudioFilterNameChars])
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < kAudioFilterNameChars - 1 && name[i] != 0; ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        else if (c == u'\u00A0')
            c = u'_';
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')
            reference[out++] = char(c);
    }
    reference[out] = 0;
}

AudioFilterFactory::AudioFilterFactory(const AudioFilterSettings& settings)
    : mSettings(settings), mType(FilterTypeOf(settings))
{
    BuildDescriptors();
}

AudioFilterFactory* AudioFilterFactory::FromFactory(const Ks::FilterFactory* factory)
{
    if (factory == nullptr || factory->Descriptor()->referenceGuid == nullptr ||
        *factory->Descriptor()->referenceGuid != kAudioFilterReference)
        return nullptr;
    return static_cast<AudioFilterFactory*>(factory->context);
}

void AudioFilterFactory::SetRanges(uint32_t channels, uint32_t minRate, uint32_t maxRate)
{
    // Capture or render PCM, through a wave format or a DirectSound buffer.
    WriteAudioRange(mRanges[0], kSubtypePcm, kSpecifierWaveFormatEx, channels, kMinBits, kMaxBits, minRate, maxRate);
    WriteAudioRange(mRanges[1], kSubtypePcm, kSpecifierDsound, channels, kMinBits, kMaxBits, minRate, maxRate);
    // Compressed data over S/PDIF, 16 bits only.
    WriteAudioRange(mRanges[2], kSubtypeAc3Spdif, kSpecifierWaveFormatEx, channels, 16, 16, minRate, maxRate);
    WriteAudioRange(mRanges[3], kSubtypeAc3Spdif, kSpecifierDsound, channels, 16, 16, minRate, maxRate);
    WriteAudioRange(mRanges[4], kSubtypeWmaSpdif, kSpecifierWaveFormatEx, channels, 16, 16, minRate, maxRate);
    WriteAudioRange(mRanges[5], kSubtypeWmaSpdif, kSpecifierDsound, channels, 16, 16, minRate, maxRate);
}

void AudioFilterFactory::BuildDescriptors()
{
    const bool capture = mSettings.capture != 0;
    SetRanges(mSettings.channelCount, mSettings.minRate, mSettings.maxRate);
    mPcmRanges[0] = mRanges[0];
    mPcmRanges[1] = mRanges[1];
    for (uint32_t i = 0; i < 4; ++i)
        mNonPcmRanges[i] = mRanges[2 + i];
    WriteDataFormatHead(mBridgeRange, kAnalogRangeSize, kFormatTypeAudio, kSubtypeAnalog, Ks::kSpecifierNone);
    mBridgeRanges[0] = mBridgeRange;

    // The bridge pin names the filter's outside: the filter's own name from Vista on.
    const bool vista = mSettings.ntddiVersion >= kNtddiVista;
    const Kernel::Guid* bridgeCategory = &kNodeLineConnector;
    if (vista) {
        mBridgeName = mSettings.pinName;
        if (!capture) {
            if (mSettings.primary)
                bridgeCategory = &kNodeSpeaker;
            else if (mSettings.kind == kAudioKindSpdif || (mSettings.kind == kAudioKindMixed && mSettings.spdif))
                bridgeCategory = &kNodeSpdifInterface;
            else if (mSettings.kind == kAudioKindDigital)
                bridgeCategory = &kNodeDigitalAudioInterface;
        }
    } else {
        mBridgeName = capture ? kLegacyCaptureBridgeName : kLegacyRenderBridgeName;
        bridgeCategory = capture ? &kNodeLineConnector : &kNodeSpeaker;
    }

    Ks::PinDescriptor streaming{};
    streaming.dispatch = capture ? &CapturePinDispatch() : &RenderPinDispatch();
    streaming.automationTable = &AudioPinAutomation();
    streaming.interfaces = kStreamingInterfaces;
    streaming.mediums = kMediums;
    streaming.dataRanges = mPcmRanges;
    streaming.dataFlow = capture ? Ks::kDataFlowOut : Ks::kDataFlowIn;
    streaming.communication = Ks::kCommunicationSink;
    streaming.category = &kCategoryAudio;
    streaming.flags = Ks::kPinFlagDispatchLevelProcessing | Ks::kPinFlagProcessInRunStateOnly |
                      (capture ? Ks::kPinFlagDoNotInitiateProcessing : 0);
    streaming.instancesPossible = 1;
    streaming.framing = &kStreamingFraming;
    streaming.intersectHandler = capture ? &CapturePin_IntersectFormat : &RenderPin_IntersectFormat;

    Ks::PinDescriptor bridge{};
    bridge.interfaces = kBridgeInterfaces;
    bridge.mediums = kMediums;
    bridge.dataRanges = mBridgeRanges;
    bridge.dataFlow = capture ? Ks::kDataFlowIn : Ks::kDataFlowOut;
    bridge.communication = Ks::kCommunicationNone;
    bridge.category = bridgeCategory;
    bridge.name = &mBridgeName;

    const uint32_t filterNode = Ks::kFilterNode;
    mPinCount = 0;
    mPins[mPinCount++] = streaming;
    switch (mType) {
    case 1:
    case 4:
        mPins[mPinCount++] = bridge;
        mNodes[0] = {nullptr, &kNodeAdc, nullptr};
        mNodeCount = 1;
        mConnections[0] = Connect(filterNode, 1, 0, 1);
        mConnections[1] = Connect(0, 0, filterNode, 0);
        mConnectionCount = 2;
        break;
    case 5: {
        Ks::PinDescriptor nonPcm = streaming;
        nonPcm.dataRanges = mNonPcmRanges;
        mPins[mPinCount++] = nonPcm;
        mPins[mPinCount++] = bridge;
        mNodes[0] = {nullptr, &kNodeDac, nullptr};
        mNodes[1] = {nullptr, &kNodeSpdifInterface, nullptr};
        mNodeCount = 2;
        mConnections[0] = Connect(filterNode, 0, 0, 1);
        mConnections[1] = Connect(0, 0, filterNode, 2);
        mConnections[2] = Connect(filterNode, 1, 1, 1);
        mConnections[3] = Connect(1, 0, filterNode, 2);
        mConnectionCount = 4;
        break;
    }
    default:
        mPins[mPinCount++] = bridge;
        mNodes[0] = {nullptr, &kNodeDac, nullptr};
        mNodeCount = 1;
        mConnections[0] = Connect(filterNode, 0, 0, 1);
        mConnections[1] = Connect(0, 0, filterNode, 1);
        mConnectionCount = 2;
        break;
    }

    mCategories[0] = &kCategoryAudio;
    mCategories[1] = capture ? &kCategoryCapture : &kCategoryRender;
    mDescriptor = {};
    mDescriptor.dispatch = &AudioFilterDispatch();
    mDescriptor.automationTable = &AudioFilterAutomation();
    mDescriptor.version = Ks::FilterDescriptorVersion;
    mDescriptor.flags = 0;
    mDescriptor.referenceGuid = &kAudioFilterReference;
    mDescriptor.categories = mCategories;
    mDescriptor.componentId = &DriverComponentId();
    mDescriptor.pins = {mPins, mPinCount};
    mDescriptor.nodes = {mNodes, mNodeCount};
    mDescriptor.connections = {mConnections, mConnectionCount};
}

void AudioFilterFactory::Free(void* object)
{
    static_cast<AudioFilterFactory*>(object)->~AudioFilterFactory();
    Kernel::FreePool(object, kTag);
}

HResult AudioFilterFactory::Create(DeviceContext* device, const AudioFilterSettings& settings)
{
    void* memory = Kernel::AllocateZeroed(sizeof(AudioFilterFactory), kTag);
    if (memory == nullptr)
        return kResultFail;
    auto* object = new (memory) AudioFilterFactory(settings);
    char reference[kAudioFilterNameChars];
    MakeReferenceString(settings.name, reference);

    Ks::Device* ksDevice = device->KsDevice();
    Ks::FilterFactory* factory = nullptr;
    if (!Kernel::IsSuccess(ksDevice->CreateFilterFactory(&object->mDescriptor, reference, &factory))) {
        Free(object);
        return kResultFail;
    }
    ksDevice->Acquire();
    const NtStatus added = factory->Bag().Add(object, &AudioFilterFactory::Free);
    if (Kernel::IsSuccess(added)) {
        factory->context = object;
        object->mFactory = factory;
    }
    ksDevice->Release();
    if (!Kernel::IsSuccess(added)) {
        // The factory goes before the descriptors it points at.
        ksDevice->FreeCreateItems(factory);
        Free(object);
        return kResultFail;
    }

    Kernel::RegistryKeyHandle key;
    NtStatus status = Ks::OpenDeviceInterfaceKey(factory, key);
    if (Kernel::IsSuccess(status))
        status = key.SetValue(u"CLSID", Kernel::RegistryTypeString, kAudioInterfaceClassId,
                              uint32_t(sizeof kAudioInterfaceClassId));
    if (Kernel::IsSuccess(status))
        status = key.SetValue(u"FriendlyName", Kernel::RegistryTypeString, settings.name,
                              uint32_t((Kernel::StringLength(settings.name, kAudioFilterNameChars) + 1) * 2));
    if (Kernel::IsSuccess(status))
        status = object->SetEnabled(settings.enable != 0);
    if (!Kernel::IsSuccess(status)) {
        ksDevice->FreeCreateItems(factory); // the object goes with the factory's bag
        return kResultFail;
    }
    return kResultOk;
}

NtStatus AudioFilterFactory::SetEnabled(bool enabled)
{
    if (mFactory == nullptr)
        return Kernel::StatusUnsuccessful;
    const NtStatus status = mFactory->SetDeviceClassesState(enabled);
    if (Kernel::IsSuccess(status))
        mEnabled = enabled ? 1 : 0;
    return status;
}

bool AudioFilterFactory::Matches(const AudioFilterSettings& settings) const
{
    return std::memcmp(mSettings.name, settings.name, sizeof settings.name) == 0 && mSettings.kind == settings.kind &&
           mSettings.primary == settings.primary && mSettings.capture == settings.capture &&
           mSettings.spdif == settings.spdif && mSettings.pinName == settings.pinName;
}

void AudioFilterFactory::Reuse(const AudioFilterSettings& settings)
{
    mSettings.firstChannel = settings.firstChannel;
    mSettings.channelCount = settings.channelCount;
    mSettings.minRate = settings.minRate;
    mSettings.maxRate = settings.maxRate;
    SetRanges(settings.channelCount, settings.minRate, settings.maxRate);
    SetEnabled(true);
}

} // namespace Streaming
