#pragma once
// The driver's current stream format: channel counts, names and pins of both
// directions, the USB channel blocks, the sample rates and the buffer limits. The
// product model builds it; the engine, the dispatcher, the filters and the pins copy
// it. The tables a record points to belong to the product model and outlive every copy.
#include <cstdint>

#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming {

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct FormatInfo {
    int32_t formatSet;  // -1 before the first format
    uint32_t outputChannelCount;
    uint32_t outputClientChannelCount;  // playback channels mixed by the engine
    const uint32_t* outputChannelTypes;
    const char16_t* const* outputChannelNames;
    uint32_t outputPinCount;
    const uint32_t* outputPinChannelCounts;
    const char16_t* const* outputPinNames;
    const Guid* const* outputPinNameGuids;
    uint32_t outputBlockCount;
    const ChannelBlock* outputBlocks;  // the USB playback stream's blocks
    uint32_t leadingOutputBlocks;
    uint32_t reserved;
    uint32_t inputChannelCount;
    uint32_t inputClientChannelCount;
    const uint32_t* inputChannelTypes;
    const char16_t* const* inputChannelNames;
    uint32_t inputPinCount;
    const uint32_t* inputPinChannelCounts;
    const char16_t* const* inputPinNames;
    const Guid* const* inputPinNameGuids;
    uint32_t inputBlockCount;
    const ChannelBlock* inputBlocks;  // the USB capture stream's blocks
    uint32_t rateCount;
    const uint32_t* rates;              // Hz
    const uint32_t* rateSafetyOffsets;  // frames, one per rate
    const uint32_t* minBufferSizes;     // samples, one per rate
    uint32_t maxBufferSize;             // samples
    uint32_t engineReserve;             // frames kept clear behind the playback read position
};

// A record with no channels, as the engine holds before its first format.
inline FormatInfo EmptyFormatInfo()
{
    FormatInfo format{};
    format.formatSet = -1;
    return format;
}

} // namespace Streaming
