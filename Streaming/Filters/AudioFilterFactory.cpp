/*
 * Builds the run-time descriptor of one audio filter from its settings and registers it with
 * kernel streaming. Create allocates the factory from pool, the constructor derives the filter
 * type and fills in ranges, pins, nodes and connections, and Publish then receives the object
 * together with Free. The descriptor points into the object's own arrays, so the object must stay
 * where it was built. For settings that still match, Reuse rewrites the ranges in place and
 * enables the same factory again.
 */
#include "Streaming/Filters/AudioFilterFactory.h"

#include <cstring>
#include <new>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Memory.h"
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

constexpr uint32_t kMinBits = 16;
constexpr uint32_t kMaxBits = 32;

const Ks::PinIdentifier kStreamingInterfaces[] = {
    {&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardStreaming, 0},
    {&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardLoopedStreaming, 0},
};
const Ks::PinIdentifier kBridgeInterfaces[] = {
    {&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardStreaming, 0},
};

const Ks::AllocatorFraming kStreamingFraming{
    1, 0, 1, 1, 0, 0, &Ks::kMemoryTypeKernelNonPaged, nullptr, 0, 0,
    // In-place modifier, system memory, preferences only.
    0x80000003, 2, 0, 0, 0, 0xFFFFFFFF, 1, 64, 8192, 1, 0, 0,
};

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
    reference[WriteReferenceChars(name, kAudioFilterNameChars - 1, reference)] = 0;
}

AudioFilterFactory::AudioFilterFactory(const AudioFilterSettings& settings)
    : mSettings(settings), mType(FilterTypeOf(settings))
{
    BuildDescriptors();
}

AudioFilterFactory* AudioFilterFactory::FromFactory(const Ks::FilterFactory* factory)
{
    return static_cast<AudioFilterFactory*>(ObjectOf(factory, kAudioFilterReference));
}

// Runs at construction and again from Reuse. The ranges are rewritten in place, so the pointer
// arrays used by the pin descriptors stay good. The order is fixed: BuildDescriptors takes entries
// 0 and 1 as PCM and 2 to 5 as non-PCM.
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
    // From Vista on, the line connector stays for every capture filter and for a render filter
    // that none of the branches below picks out, such as a line filter that is not primary.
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
    streaming.mediums = kStandardMediums;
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
    bridge.mediums = kStandardMediums;
    bridge.dataRanges = mBridgeRanges;
    bridge.dataFlow = capture ? Ks::kDataFlowIn : Ks::kDataFlowOut;
    bridge.communication = Ks::kCommunicationNone;
    bridge.category = bridgeCategory;
    bridge.name = &mBridgeName;

    // A path runs from a filter pin into a node's pin 1 and out of its pin 0 to
    // another filter pin; each path has a node of its own.
    const uint32_t filterNode = Ks::kFilterNode;
    mNodeCount = 0;
    mConnectionCount = 0;
    // For a plain render filter, addPath(&kNodeDac, 0, 1) makes node 0 and two connections: filter
    // pin 0 to node pin 1, and node pin 0 to filter pin 1. Two calls already fill mNodes and
    // mConnections, so a third path would need larger arrays.
    auto addPath = [&](const Kernel::Guid* nodeType, uint32_t fromPin, uint32_t toPin) {
        const uint32_t node = mNodeCount++;
        mNodes[node] = {nullptr, nodeType, nullptr};
        mConnections[mConnectionCount++] = {filterNode, fromPin, node, 1};
        mConnections[mConnectionCount++] = {node, 0, filterNode, toPin};
    };
    mPinCount = 0;
    mPins[mPinCount++] = streaming;
    // The order in which pins are added decides their ids, and the numbers given to addPath are
    // those ids. A capture filter has streaming pin 0 and bridge pin 1, so its path runs from 1 to
    // 0.
    switch (mType) {
    case 1:
    case 4:
        mPins[mPinCount++] = bridge;
        addPath(&kNodeAdc, 1, 0);
        break;
    // An S/PDIF render filter gets PCM pin 0, non-PCM pin 1 and bridge pin 2, with both streaming
    // pins leading to the bridge. The copy differs from the PCM pin only in its data ranges.
    // AudioFilter_ProposeDataFormat counts on the non-PCM pin having id 1.
    case 5: {
        Ks::PinDescriptor nonPcm = streaming;
        nonPcm.dataRanges = mNonPcmRanges;
        mPins[mPinCount++] = nonPcm;
        mPins[mPinCount++] = bridge;
        addPath(&kNodeDac, 0, 2);
        addPath(&kNodeSpdifInterface, 1, 2);
        break;
    }
    default:
        mPins[mPinCount++] = bridge;
        addPath(&kNodeDac, 0, 1);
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
    // The counts are copied by value, so this must come after the last pin, node and path has been
    // added.
    mDescriptor.pins = {mPins, mPinCount};
    mDescriptor.nodes = {mNodes, mNodeCount};
    mDescriptor.connections = {mConnections, mConnectionCount};
}

void AudioFilterFactory::Free(void* object)
{
    auto* self = static_cast<AudioFilterFactory*>(static_cast<FilterFactoryBase*>(object));
    // The object was built by placement new, so its destructor is called by hand before the pool
    // block goes back under the same tag.
    self->~AudioFilterFactory();
    Kernel::FreePool(self, kTag);
}

HResult AudioFilterFactory::Create(DeviceContext* device, const AudioFilterSettings& settings)
{
    void* memory = Kernel::AllocateZeroed(sizeof(AudioFilterFactory), kTag);
    if (memory == nullptr)
        return kResultFail;
    auto* object = new (memory) AudioFilterFactory(settings);
    char reference[kAudioFilterNameChars];
    MakeReferenceString(settings.name, reference);
    // No cleanup follows, whatever the result: the object is handed over along with its Free
    // function.
    return Publish(device->KsDevice(), object, &AudioFilterFactory::Free, &object->mDescriptor, reference,
                   settings.name, kAudioFilterNameChars, settings.enable != 0);
}

bool AudioFilterFactory::Matches(const AudioFilterSettings& settings) const
{
    // All 28 characters are compared, also those after the NUL, so both names need the same
    // filling there. Channels and rates are not compared, since Reuse takes over new values for
    // them.
    return std::memcmp(mSettings.name, settings.name, sizeof settings.name) == 0 && mSettings.kind == settings.kind &&
           mSettings.primary == settings.primary && mSettings.capture == settings.capture &&
           mSettings.spdif == settings.spdif && mSettings.pinName == settings.pinName;
}

void AudioFilterFactory::Reuse(const AudioFilterSettings& settings)
{
    // Meant for settings that Matches has accepted: the filter type and pin layout derive from the
    // kind and direction compared there, so they still hold. The ranges are written before
    // SetEnabled, so the factory does not come back on with old rates.
    mSettings.firstChannel = settings.firstChannel;
    mSettings.channelCount = settings.channelCount;
    mSettings.minRate = settings.minRate;
    mSettings.maxRate = settings.maxRate;
    SetRanges(settings.channelCount, settings.minRate, settings.maxRate);
    SetEnabled(true);
}

} // namespace Streaming
