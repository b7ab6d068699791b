/*
 * Packs MIDI bytes into a frame for the driver, and finds them again in a frame it filled as a
 * view into that frame.
 */
#include "Platform/Posix/Midi/PlainMidiFrame.h"

#include <algorithm>
#include <cstring>

#include "Platform/Posix/LittleEndian.h"

namespace Platform::Posix {

uint32_t WritePlainMidiFrame(std::span<uint8_t> frame, std::span<const uint8_t> bytes)
{
    WriteU32(frame.data(), 0);
    WriteU32(frame.data() + 4, uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(frame.data() + kPlainMidiHeader, bytes.data(), bytes.size());
    return kPlainMidiHeader + uint32_t(bytes.size());
}

std::span<const uint8_t> PlainMidiFrameBytes(std::span<const uint8_t> frame, uint32_t dataUsed)
{
    // The clamp comes before the header is read, so the read stays inside the frame. A header
    // count of 100 with 20 bytes used gives 12 bytes.
    const size_t used = std::min<size_t>(dataUsed, frame.size());
    if (used < kPlainMidiHeader)
        return {};
    const size_t count = std::min<size_t>(ReadU32(frame.data() + 4), used - kPlainMidiHeader);
    return frame.subspan(kPlainMidiHeader, count);
}

} // namespace Platform::Posix
