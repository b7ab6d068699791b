#pragma once
// The ALSA sequencer's ports: the readable ports of other clients as input devices,
// the writable ones as output devices, without this process's own client and the
// system's. Where the machine has no sequencer the system lists nothing and says
// nothing.
#include <memory>

#include "Platform/Midi.h"

namespace Platform::Posix {

std::unique_ptr<MidiSystem> MakeAlsaMidiSystem();

} // namespace Platform::Posix
