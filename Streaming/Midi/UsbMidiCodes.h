#pragma once
// The code tables of USB-MIDI event packets. A packet is four bytes: the cable
// number in the high four bits of byte 0 and the code index number (CIN) in its
// low four bits, then three MIDI bytes, zero where the message is shorter.
#include <cstdint>

namespace Streaming {

// The status bytes that open and close a system-exclusive message.
inline constexpr uint8_t kStartOfExclusive = 0xF0;
inline constexpr uint8_t kEndOfExclusive = 0xF7;

inline constexpr uint8_t kNoCodeIndex = 0xFF;
// CINs of system-exclusive pieces: three bytes with more to come, and the final
// piece of one, two or three bytes.
inline constexpr uint8_t kCinSysExContinues = 4;
inline constexpr uint8_t kCinSysExEnds1 = 5;
inline constexpr uint8_t kCinSingleByte = 15;

// The CIN of a message that starts with this status byte; kNoCodeIndex for data
// bytes, 0xF0 and the undefined status bytes.
uint8_t UsbMidiCodeIndex(uint8_t status);
// How many of a packet's three MIDI bytes carry data, by its CIN (0 for the
// reserved CINs 0 and 1).
uint32_t UsbMidiByteCount(uint8_t cin);

} // namespace Streaming
