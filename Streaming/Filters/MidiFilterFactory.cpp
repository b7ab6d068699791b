/*
 * Builds the run-time descriptor of a MIDI filter and publishes it as a filter factory on the
 * device. Create checks the port, allocates the object and constructs it; the constructor fills in
 * categories, nodes and connections and then the pins, all chosen by the filter's kind. Create
 * then derives the reference string from the port name and hands object, descriptor and Free to
 * Publish. The descriptor points into the object itself and into tables and ranges that all
 * factories share, so the object has to stay at its address while the descriptor is in use.
 */
#include "Streaming/Filters/MidiFilterFactory.h"

#include <new>
#include <utility>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Filters/MidiFilterContext.h"
#include "Streaming/Filters/MusicFormats.h"
#include "Streaming/Pins/MidiPin.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

constexpr uint32_t kMidiNameChars = 26;
constexpr uint32_t kMaxFriendlyNameChars = 256;
constexpr uint32_t kStreamingInstances = 4;

const Ks::PinIdentifier kInterfaces[] = {{&Ks::kInterfaceSetStandard, Ks::kInterfaceStandardStreaming, 0}};

const Ks::AllocatorFraming kRenderFraming{
    1, 0, 1, 1, 0, 0, &Ks::kMemoryTypeKernelNonPaged, nullptr, 0, 0, 0x80000003, 2, 0, 0, 0, 0xFFFFFFFF, 1,
    8192, 8192, 1, 0, 0,
};
const Ks::AllocatorFraming kCaptureFraming{
    1, 0, 1, 1, 0, 0, &Ks::kMemoryTypeKernelNonPaged, nullptr, 0, 0, 0x80000003, 0, 0, 0, 0, 0xFFFFFFFF, 1,
    4096, 4096, 1, 0, 0,
};

// The three data ranges every MIDI filter shares: plain MIDI, DirectMusic, the bus.
struct MusicRanges {
    uint8_t midi[kMusicRangeSize] = {};
    uint8_t directMusic[kMusicRangeSize] = {};
    uint8_t bus[kMidiBusRangeSize] = {};
    const uint8_t* midiList[1];
    const uint8_t* directMusicList[1];
    const uint8_t* busList[1];
    const uint8_t* captureList[2];

    MusicRanges()
    {
        for (auto [range, sub] : {std::pair{midi, kSubtypeMidi}, std::pair{directMusic, kSubtypeDirectMusic}}) {
            WriteDataFormatHead(range, kMusicRangeSize, kFormatTypeMusic, sub, Ks::kSpecifierNone);
            Ks::WriteGuid(range + kMusicRangeTechnology, kMusicTechnologyPort);
            Ks::WriteU32(range + kMusicRangeChannelMask, 0x0000FFFF);
        }
        WriteDataFormatHead(bus, kMidiBusRangeSize, kFormatTypeMusic, kSubtypeMidiBus, Ks::kSpecifierNone);
        // The lists hold addresses of this object's own arrays, so a copied MusicRanges would
        // still point into its source. Ranges therefore hands out one static instance by
        // reference.
        midiList[0] = midi;
        directMusicList[0] = directMusic;
        busList[0] = bus;
        captureList[0] = midi;
        captureList[1] = directMusic;
    }
};

const MusicRanges& Ranges()
{
    static const MusicRanges ranges;
    return ranges;
}

// A connection reads from node, from pin, to node, to pin. Filter pin numbers are the positions in
// which BuildPinDescriptors adds the pins, so the two must change together. With both directions,
// 0 is plain MIDI render, 1 DirectMusic render, 2 and 3 the bridges and 4 capture; {kFilter, 0,
// kFilter, 2} thus takes plain MIDI past the synthesizer node.
constexpr uint32_t kFilter = Ks::kFilterNode;
// Node pin 1 is a synthesizer's input, node pin 0 its output.
const Ks::TopologyConnection kBothConnections[] = {
    {kFilter, 0, kFilter, 2}, {kFilter, 1, 0, 1}, {0, 0, kFilter, 2}, {kFilter, 3, 1, 1}, {1, 0, kFilter, 4},
};
const Ks::TopologyConnection kOutputConnections[] = {{kFilter, 0, kFilter, 2}, {kFilter, 1, 0, 1}, {0, 0, kFilter, 2}};
// Without render pins the numbering starts over: the bridge is pin 0, capture is pin 1 and the
// only synthesizer is node 0.
const Ks::TopologyConnection kInputConnections[] = {{kFilter, 0, 0, 1}, {0, 0, kFilter, 1}};

// Only the address of the automation table is taken here, so it does not matter whether that table
// is initialized yet. In a filter with two nodes, node 0 lies on the render path and node 1 on the
// capture path.
const Ks::NodeDescriptor kSynthNodes[2] = {
    {&MidiSynthNodeAutomation(), &kNodeSynthesizer, nullptr},
    {&MidiSynthNodeAutomation(), &kNodeSynthesizer, nullptr},
};

Ks::PinDescriptor StreamingPin(const Ks::PinDispatch* dispatch, std::span<const uint8_t* const> ranges,
                               uint32_t dataFlow, const Kernel::Guid* name, const Ks::AllocatorFraming* framing)
{
    Ks::PinDescriptor pin{};
    pin.dispatch = dispatch;
    pin.interfaces = kInterfaces;
    pin.mediums = kStandardMediums;
    pin.dataRanges = ranges;
    pin.dataFlow = dataFlow;
    pin.communication = Ks::kCommunicationSink;
    pin.category = &kCategoryAudio;
    pin.name = name;
    pin.flags = Ks::kPinFlagDispatchLevelProcessing | Ks::kPinFlagProcessInRunStateOnly;
    pin.instancesPossible = kStreamingInstances;
    pin.framing = framing;
    pin.intersectHandler = &MidiPin_IntersectFormat;
    return pin;
}

// Unlike StreamingPin, sets no dispatch, framing or intersect handler, as this pin only marks
// where a path enters or leaves the filter in the topology.
Ks::PinDescriptor BridgePin(uint32_t dataFlow)
{
    Ks::PinDescriptor pin{};
    pin.interfaces = kInterfaces;
    pin.mediums = kStandardMediums;
    pin.dataRanges = Ranges().busList;
    pin.dataFlow = dataFlow;
    pin.communication = Ks::kCommunicationNone;
    pin.category = &kCategoryAudio;
    return pin;
}

} // namespace

void MakeMidiReferenceString(MidiFilterKind kind, const char16_t* name, char (&reference)[kMidiReferenceChars])
{
    uint32_t out = WriteReferenceChars(name, kMidiNameChars, reference);
    // A kMidiBoth filter gets no suffix, so filters of different kinds stay apart even when their
    // ports share a name. After 26 name characters the suffix lands at index 26 and the NUL at 27,
    // the last slot.
    if (kind == kMidiInputOnly)
        reference[out++] = 'I';
    else if (kind == kMidiOutputOnly)
        reference[out++] = 'O';
    reference[out] = 0;
}

MidiFilterFactory::MidiFilterFactory(MidiFilterKind kind, int32_t inputIndex, int32_t outputIndex)
    : mKind(kind), mInputIndex(inputIndex), mOutputIndex(outputIndex)
{
    // This order is needed: BuildDescriptor resets the whole of mDescriptor and would wipe the
    // pins that BuildPinDescriptors stores there.
    BuildDescriptor();
    BuildPinDescriptors();
}

MidiFilterFactory* MidiFilterFactory::FromFactory(const Ks::FilterFactory* factory)
{
    return static_cast<MidiFilterFactory*>(ObjectOf(factory, kMidiFilterReference));
}

void MidiFilterFactory::BuildDescriptor()
{
    mCategoryCount = 0;
    mCategories[mCategoryCount++] = &kCategoryAudio;
    if (mKind != kMidiOutputOnly)
        mCategories[mCategoryCount++] = &kCategoryCapture;
    if (mKind != kMidiInputOnly)
        mCategories[mCategoryCount++] = &kCategoryRender;
    // mConnections is a bare pointer, so each count must be kept equal to the length of its table.
    switch (mKind) {
    case kMidiInputOnly:
        mNodeCount = 1;
        mConnections = kInputConnections;
        mConnectionCount = 2;
        break;
    case kMidiOutputOnly:
        mNodeCount = 1;
        mConnections = kOutputConnections;
        mConnectionCount = 3;
        break;
    case kMidiBoth:
        mNodeCount = 2;
        mConnections = kBothConnections;
        mConnectionCount = 5;
        break;
    }
    mDescriptor = {};
    mDescriptor.dispatch = &MidiFilterDispatch();
    mDescriptor.automationTable = &MidiFilterAutomation();
    mDescriptor.version = Ks::FilterDescriptorVersion;
    mDescriptor.flags = 0;
    mDescriptor.referenceGuid = &kMidiFilterReference;
    mDescriptor.categories = {mCategories, mCategoryCount};
    mDescriptor.componentId = &DriverComponentId();
    mDescriptor.nodes = {kSynthNodes, mNodeCount};
    mDescriptor.connections = {mConnections, mConnectionCount};
}

// An output-only filter gets 3 pins, an input-only one 2 and a two-way one 5, which fills mPins up
// to kMaxPins.
void MidiFilterFactory::BuildPinDescriptors()
{
    const MusicRanges& ranges = Ranges();
    mPinCount = 0;
    if (mKind != kMidiInputOnly) {
        mPins[mPinCount++] = StreamingPin(&MidiRenderPinDispatch(), ranges.midiList, Ks::kDataFlowIn, &kPinNameMidi,
                                          &kRenderFraming);
        mPins[mPinCount++] = StreamingPin(&MidiRenderPinDispatch(), ranges.directMusicList, Ks::kDataFlowIn,
                                          &kPinNameDirectMusicOut, &kRenderFraming);
        mPins[mPinCount++] = BridgePin(Ks::kDataFlowOut);
    }
    if (mKind != kMidiOutputOnly) {
        mPins[mPinCount++] = BridgePin(Ks::kDataFlowIn);
        mPins[mPinCount++] = StreamingPin(&MidiCapturePinDispatch(), ranges.captureList, Ks::kDataFlowOut,
                                          &kPinNameDirectMusicIn, &kCaptureFraming);
    }
    mDescriptor.pins = {mPins, mPinCount};
}

void MidiFilterFactory::Free(void* object)
{
    // The void pointer is taken as a FilterFactoryBase first and only then cast down, so callers
    // must pass the base pointer. The destructor is called by hand because Create used placement
    // new on pool memory.
    auto* self = static_cast<MidiFilterFactory*>(static_cast<FilterFactoryBase*>(object));
    self->~MidiFilterFactory();
    Kernel::FreePool(self, kTag);
}

HResult MidiFilterFactory::Create(DeviceContext* device, MidiFilterKind kind, int32_t inputIndex, int32_t outputIndex)
{
    if (inputIndex < 0 && outputIndex < 0)
        return kResultFalse;
    MidiPortTable table = NoMidiPortTable();
    device->MidiPorts()->CopyPortTable(table);
    // The cast turns an index of -1 into 0xFFFFFFFF, which is below no count, so one comparison
    // rejects both negative and too large indexes. A kMidiBoth filter is checked and named by its
    // output port.
    const bool named = kind == kMidiInputOnly ? uint32_t(inputIndex) < table.inputPortCount
                                              : uint32_t(outputIndex) < table.outputPortCount;
    if (!named)
        return kResultFail;
    const char16_t* name = kind == kMidiInputOnly ? table.inputPortNames[inputIndex] : table.outputPortNames[outputIndex];

    void* memory = Kernel::AllocateZeroed(sizeof(MidiFilterFactory), kTag);
    if (memory == nullptr)
        return kResultFail;
    auto* object = new (memory) MidiFilterFactory(kind, inputIndex, outputIndex);
    char reference[kMidiReferenceChars];
    MakeMidiReferenceString(kind, name, reference);

    return Publish(device->KsDevice(), object, &MidiFilterFactory::Free, &object->mDescriptor, reference, name,
                   kMaxFriendlyNameChars, true);
}

} // namespace Streaming
