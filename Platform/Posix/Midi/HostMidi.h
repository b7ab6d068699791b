#pragma once
// The MIDI ports that the driver host publishes: every MIDI filter of the audio
// category, found through the device-interface listing and reached through device
// I/O. An input device is a plain-MIDI capture pin kept running with frames queued,
// whose thread cuts what arrives into messages; an output device is a plain-MIDI
// render pin, one frame per message. Devices are listed by device instance, then by
// port, and named by the friendly name the driver wrote for the filter.
#include <memory>

#include "Platform/Midi.h"

namespace Platform::Posix {

// The driver host's devices as a system of their own.
std::unique_ptr<MidiSystem> MakeHostMidiSystem();

} // namespace Platform::Posix
