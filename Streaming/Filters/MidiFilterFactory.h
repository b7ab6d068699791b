#pragma once
// One MIDI filter factory: a MIDI port, or an output and an input port that share a
// port id, with the run-time descriptors of the classic MIDI port topology (render
// pins for plain MIDI and DirectMusic buffers, a capture pin for both, bridge pins,
// a synthesizer node on each path). The device context builds them once per start
// from the product's port table; the factory object lives in its kernel-streaming
// factory's bag and is that factory's context.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Streaming/Filters/FilterFactoryBase.h"
#include "Streaming/Midi/MidiPortTable.h"

namespace Streaming {

class DeviceContext;

enum MidiFilterKind : uint32_t {
    kMidiInputOnly = 0,  // device to host
    kMidiOutputOnly = 1, // host to device
    kMidiBoth = 2,       // an output and an input port of one id
};

inline constexpr uint32_t kMidiReferenceChars = 28; // 26 name characters, a suffix and the NUL

class MidiFilterFactory : public FilterFactoryBase {
public:
    static constexpr uint32_t kTag = 0x7843464D; // 'MFCx'
    static constexpr uint32_t kMaxPins = 5;

    // Nothing for two indexes of -1; kResultFail when the factory cannot be made.
    static HResult Create(DeviceContext* device, MidiFilterKind kind, int32_t inputIndex, int32_t outputIndex);
    // The MIDI factory object of a kernel-streaming factory, or null for any other.
    static MidiFilterFactory* FromFactory(const Kernel::Ks::FilterFactory* factory);

    MidiFilterKind Kind() const { return mKind; }
    int32_t InputIndex() const { return mInputIndex; }
    int32_t OutputIndex() const { return mOutputIndex; }

private:
    MidiFilterFactory(MidiFilterKind kind, int32_t inputIndex, int32_t outputIndex);
    static void Free(void* object);
    void BuildDescriptor();
    void BuildPinDescriptors();

    const MidiFilterKind mKind;
    const int32_t mInputIndex;
    const int32_t mOutputIndex;
    Kernel::Ks::FilterDescriptor mDescriptor{};
    Kernel::Ks::PinDescriptor mPins[kMaxPins] = {};
    uint32_t mPinCount = 0;
    const Kernel::Guid* mCategories[3] = {};
    uint32_t mCategoryCount = 0;
    uint32_t mNodeCount = 0;
    const Kernel::Ks::TopologyConnection* mConnections = nullptr;
    uint32_t mConnectionCount = 0;
};

// Takes at most the first 26 characters of the name, raises a-z, turns U+00A0 into
// '_', keeps A-Z, 0-9 and '_', and marks an input-only filter with 'I' and an
// output-only one with 'O'.
void MakeMidiReferenceString(MidiFilterKind kind, const char16_t* name, char (&reference)[kMidiReferenceChars]);

} // namespace Streaming
