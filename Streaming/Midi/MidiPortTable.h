#pragma once
// A product's MIDI ports as the hub, the port state and the device object hold
// them: the input and output ports with their names and ids, each output port's
// byte rate for pacing, and the loopback map that copies what is written to an
// output port into input ports. The arrays belong to the product model, which
// keeps them for as long as the driver runs; the record itself is copied freely.
#include <cstdint>

namespace Streaming {

inline constexpr uint32_t kMaxLoopbackPorts = 32;

struct MidiLoopbackMap {
    uint32_t rows[kMaxLoopbackPorts]; // row = output port; bit i = input port i receives its data
    uint32_t rowCount;
    uint32_t columnCount;
};

struct MidiPortTable {
    int32_t productIndex; // the table's id; -1 = no table
    uint32_t inputPortCount;
    const char16_t* const* inputPortNames;
    const int32_t* inputPortIds; // a negative id marks a port of a special kind
    uint32_t outputPortCount;
    const char16_t* const* outputPortNames;
    const int32_t* outputPortIds;
    // Bytes per second per output port, or null: 0 means the port is not paced.
    const uint32_t* outputByteRates;
    MidiLoopbackMap loopback;
};

// The record the hub starts with: no table, no ports, an empty loopback map.
constexpr MidiPortTable NoMidiPortTable()
{
    MidiPortTable table{};
    table.productIndex = -1;
    return table;
}

} // namespace Streaming
