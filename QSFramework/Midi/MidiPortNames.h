#pragma once
// How a port name selects a system MIDI device, in three stages: the names offered
// (the devices' names, duplicates told apart by " (1)", " (2)" ...), the offered name a
// request matches (an exact name, else the shortest that contains it, ignoring case),
// and the device that a port name opens (the n-th device whose name ends with the
// base name, for a name that carries the suffix the first stage adds; else the first
// device whose name ends with the whole port name).
#include <cstdint>
#include <optional>
#include <vector>

#include "QSFramework/Midi/MidiCommInterface.h"

namespace QS {

// Stage 1 over the system's input or output devices. 0, or QS_E_FAIL when a device
// could not be read; the names read so far stay.
Result EnumerateMidiInPortNames(MidiPortNames& names);
Result EnumerateMidiOutPortNames(MidiPortNames& names);
MidiPortNames MakeUniquePortNames(const MidiPortNames& names);

// Stage 2: the number of offered names that match; `index` is the chosen one, or -1.
int32_t MatchPortName(const MidiPortNames& names, const WString& requested, int32_t& index);

// Stage 3. Splits off the suffix that MakeUniquePortNames appends: " (n)" with n a
// decimal number from 1 gives the base name and device index n - 1; any other name is
// its own base name with index 0.
void SplitPortName(const WString& portName, WString& baseName, int32_t& index);
// The device a port name opens among the devices named, in device order (a device
// whose name could not be read is empty there), or -1.
int32_t SelectPortDevice(const WString& portName, const std::vector<std::optional<WString>>& deviceNames);

} // namespace QS
