#pragma once
// Sample formats of the driver, the channel-block descriptions of interleaved buffers
// and the 32.32 fixed-point gain. Format codes keep the byte count in their low two
// bits ((code & 3) + 1) and mark big-endian byte order with bit 30.
#include <cstdint>

namespace Streaming {

inline constexpr uint32_t kFormatInt16 = 0x80000001;
inline constexpr uint32_t kFormatInt24 = 0x80000002;
inline constexpr uint32_t kFormatInt32 = 0x80000003;
inline constexpr uint32_t kFormatInt16BigEndian = 0xC0000001;
inline constexpr uint32_t kFormatInt24BigEndian = 0xC0000002;
// Quadlets: a label byte, then a 24-bit big-endian sample. The labelled code is for
// blocks whose channels carry per-channel labels; kernels treat both alike.
inline constexpr uint32_t kFormatQuadlet = 0xC0000003;
inline constexpr uint32_t kFormatQuadletLabelled = 0xC1000003;

inline constexpr uint8_t kQuadletAudioLabel = 0x40;
inline constexpr uint8_t kQuadletIdleLabel = 0x80;

constexpr uint32_t BytesPerSample(uint32_t format) { return (format & 3) + 1; }

// How clients name their own format: little-endian integers of the given width.
constexpr uint32_t ClientSampleFormat(uint32_t bytesPerSample) { return (bytesPerSample - 1) | 0x80000000; }

// The six distinct sample layouts; both quadlet codes are one kind.
enum class SampleKind : uint8_t { Int16, Int24, Int32, Int16BigEndian, Int24BigEndian, Quadlet };
inline constexpr unsigned kSampleKindCount = 6;

// False for any code outside the table; such a format is refused, never converted.
constexpr bool SampleKindOf(uint32_t format, SampleKind& kind)
{
    switch (format) {
    case kFormatInt16: kind = SampleKind::Int16; return true;
    case kFormatInt24: kind = SampleKind::Int24; return true;
    case kFormatInt32: kind = SampleKind::Int32; return true;
    case kFormatInt16BigEndian: kind = SampleKind::Int16BigEndian; return true;
    case kFormatInt24BigEndian: kind = SampleKind::Int24BigEndian; return true;
    case kFormatQuadlet:
    case kFormatQuadletLabelled: kind = SampleKind::Quadlet; return true;
    default: return false;
    }
}

constexpr uint32_t BytesPerSample(SampleKind kind)
{
    switch (kind) {
    case SampleKind::Int16:
    case SampleKind::Int16BigEndian: return 2;
    case SampleKind::Int24:
    case SampleKind::Int24BigEndian: return 3;
    default: return 4;
    }
}

constexpr bool IsKnownFormat(uint32_t format)
{
    SampleKind kind{};
    return SampleKindOf(format, kind);
}

// One interleaved buffer of a stream: `channels` samples per frame, of which the last
// `reservedChannels` are not usable; bit i of `disabledMask` marks channel i as
// carrying no data.
struct ChannelBlock {
    uint32_t format;
    uint32_t channels;
    uint32_t reservedChannels;
    uint32_t disabledMask;

    friend bool operator==(const ChannelBlock&, const ChannelBlock&) = default;
};

// `channelCount` channels from `firstChannel` of a buffer with `frameChannels`
// interleaved channels.
struct ChannelRun {
    uint32_t format;
    uint32_t frameChannels;
    uint32_t firstChannel;
    uint32_t channelCount;
};

// 32.32 signed fixed point: the high word is the integer part.
using Gain = int64_t;
inline constexpr Gain kUnityGain = Gain(1) << 32;

constexpr Gain MakeGain(uint32_t low, int32_t high) { return Gain(uint64_t(uint32_t(high)) << 32 | low); }
constexpr uint32_t GainLow(Gain gain) { return uint32_t(uint64_t(gain)); }
constexpr int32_t GainHigh(Gain gain) { return int32_t(uint32_t(uint64_t(gain) >> 32)); }

} // namespace Streaming
