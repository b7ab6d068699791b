#pragma once
// The mixer's format record as the engine's tests and benchmarks give it to the
// engine. Free of the test framework, so benchmarks can share it.
#include <cstdint>

#include "Streaming/Engine/FormatInfo.h"

namespace Streaming::Harness {

inline const ChannelBlock kPlaybackBlocks[1] = {{kFormatInt32, 14, 0, 0}};
inline const ChannelBlock kCaptureBlocks[1] = {{kFormatInt32, 12, 0, 0}};
inline const uint32_t kSafetyOffsets[1] = {50};
inline const uint32_t kMinBufferSizes[1] = {16};
inline constexpr uint32_t kPlaybackFrameBytes = 14 * 4;

// 14 playback and 12 capture channels of 32-bit samples at one rate.
inline FormatInfo MixerFormat(const uint32_t* rate, int32_t formatSet = 0)
{
    FormatInfo f = EmptyFormatInfo();
    f.formatSet = formatSet;
    f.outputChannelCount = f.outputClientChannelCount = 14;
    f.outputBlockCount = 1;
    f.outputBlocks = kPlaybackBlocks;
    f.leadingOutputBlocks = 2;
    f.inputChannelCount = f.inputClientChannelCount = 12;
    f.inputBlockCount = 1;
    f.inputBlocks = kCaptureBlocks;
    f.rateCount = 1;
    f.rates = rate;
    f.rateSafetyOffsets = kSafetyOffsets;
    f.minBufferSizes = kMinBufferSizes;
    f.maxBufferSize = 1024;
    f.engineReserve = 256;
    return f;
}
inline const uint32_t k48000[1] = {48000};
inline const uint32_t k44100[1] = {44100};

} // namespace Streaming::Harness
