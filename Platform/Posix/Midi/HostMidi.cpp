#include "Platform/Posix/Midi/HostMidi.h"

namespace Platform::Posix {

namespace {

// Placeholder until the driver host's ports are served.
class HostMidiSystem final : public MidiSystem {
public:
    uint32_t InputCount() override { return 0; }
    uint32_t GetInputName(uint32_t, std::u16string&) override { return kMidiBadDeviceId; }
    uint32_t OpenInput(uint32_t, MidiInputCallback, void*, std::unique_ptr<MidiInput>&) override { return kMidiBadDeviceId; }
    uint32_t OutputCount() override { return 0; }
    uint32_t GetOutputName(uint32_t, std::u16string&) override { return kMidiBadDeviceId; }
    uint32_t OpenOutput(uint32_t, MidiOutputCallback, void*, std::unique_ptr<MidiOutput>&) override { return kMidiBadDeviceId; }
};

} // namespace

std::unique_ptr<MidiSystem> MakeHostMidiSystem() { return std::make_unique<HostMidiSystem>(); }

} // namespace Platform::Posix
