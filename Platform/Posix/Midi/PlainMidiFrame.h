#pragma once
// A plain-MIDI frame on the driver's MIDI pins: {TimeDeltaMs u32, ByteCount u32},
// little-endian, then ByteCount bytes of MIDI. A render frame carries one event; a
// capture frame what the driver read from its port at once.
#include <cstdint>
#include <span>

namespace Platform::Posix {

inline constexpr uint32_t kPlainMidiHeader = 8;

// Writes the header (time delta 0: at once) and `bytes` at the start of `frame`,
// which has room for them; answers the bytes used.
uint32_t WritePlainMidiFrame(std::span<uint8_t> frame, std::span<const uint8_t> bytes);

// The MIDI bytes of a frame the driver filled `dataUsed` bytes of: no more than the
// header counts, nor than the frame holds; none when it has no whole header.
std::span<const uint8_t> PlainMidiFrameBytes(std::span<const uint8_t> frame, uint32_t dataUsed);

} // namespace Platform::Posix
