/*
 * Fills caller-supplied buffers with the byte records that pins use to describe formats: a common
 * head, and the audio data range built on it.
 */
#include "Streaming/Filters/AudioFormats.h"

#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"

namespace Streaming {

namespace Ks = Kernel::Ks;

// Clears and fills only the head, so the bytes behind it stay as the caller left them, even when
// size counts them.
void WriteDataFormatHead(uint8_t* format, uint32_t size, const Kernel::Guid& major, const Kernel::Guid& sub,
                         const Kernel::Guid& specifier)
{
    std::memset(format, 0, Ks::kDataFormatSize);
    Ks::WriteU32(format, size);
    Ks::WriteGuid(format + Ks::kDataFormatMajorOffset, major);
    Ks::WriteGuid(format + Ks::kDataFormatSubOffset, sub);
    Ks::WriteGuid(format + Ks::kDataFormatSpecifierOffset, specifier);
}

void WriteAudioRange(uint8_t* range, const Kernel::Guid& subFormat, const Kernel::Guid& specifier,
                     uint32_t maxChannels, uint32_t minBits, uint32_t maxBits, uint32_t minRate, uint32_t maxRate)
{
    // The head writer clears just its own part; clearing all 88 bytes here also zeroes the last
    // four, which no field sets.
    std::memset(range, 0, kAudioRangeSize);
    WriteDataFormatHead(range, kAudioRangeSize, kFormatTypeAudio, subFormat, specifier);
    Ks::WriteU32(range + kAudioRangeMaxChannels, maxChannels);
    Ks::WriteU32(range + kAudioRangeMinBits, minBits);
    Ks::WriteU32(range + kAudioRangeMaxBits, maxBits);
    Ks::WriteU32(range + kAudioRangeMinRate, minRate);
    Ks::WriteU32(range + kAudioRangeMaxRate, maxRate);
}

} // namespace Streaming
