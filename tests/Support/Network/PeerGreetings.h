#pragma once
// What the scripted peer and the device peer both write and read the same way: the
// greetings, written out here rather than taken from the code under test, the size of
// one read from a socket and a little-endian word of a message.
#include <cstddef>
#include <cstdint>

#include "tests/Support/Network/ScriptedPeer.h"

namespace TestSupport {

inline constexpr uint8_t kHello[16] = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF,
                                       0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x33};
// An offer is the hello with this last byte, followed by the port.
inline constexpr uint8_t kOfferLastPrefixByte = 0x34;
// Bytes a peer takes in one read.
inline constexpr int32_t kReadChunk = 65536;

inline uint32_t GetWord(const PeerBytes& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

} // namespace TestSupport
