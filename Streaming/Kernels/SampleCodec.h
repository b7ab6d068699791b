#pragma once
// Per-sample building blocks shared by the kernel variants: loading and storing each
// layout in explicit byte order (so results do not depend on the host's), the width
// change of the plain kernels, saturation and the fixed-point gain. Internal to the
// kernels; callers use ConversionKernels.h.
#include <bit>
#include <cstdint>
#include <cstring>

#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming::Samples {

inline constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

inline uint16_t Swap16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }
inline uint32_t Swap32(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

inline uint16_t LoadLittle16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return kHostIsLittleEndian ? v : Swap16(v);
}
inline uint16_t LoadBig16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return kHostIsLittleEndian ? Swap16(v) : v;
}
inline uint32_t LoadLittle32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return kHostIsLittleEndian ? v : Swap32(v);
}
inline uint32_t LoadBig32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return kHostIsLittleEndian ? Swap32(v) : v;
}
inline void StoreLittle16(uint8_t* p, uint16_t v)
{
    v = kHostIsLittleEndian ? v : Swap16(v);
    std::memcpy(p, &v, 2);
}
inline void StoreBig16(uint8_t* p, uint16_t v)
{
    v = kHostIsLittleEndian ? Swap16(v) : v;
    std::memcpy(p, &v, 2);
}
inline void StoreLittle32(uint8_t* p, uint32_t v)
{
    v = kHostIsLittleEndian ? v : Swap32(v);
    std::memcpy(p, &v, 4);
}
inline void StoreBig32(uint8_t* p, uint32_t v)
{
    v = kHostIsLittleEndian ? Swap32(v) : v;
    std::memcpy(p, &v, 4);
}

// Sign-extends the low 24 bits.
inline int32_t Extend24(uint32_t v) { return int32_t(v << 8) >> 8; }

// Load gives the sample as a signed value of its own width (kBits); Store takes one in
// that range. A quadlet's value is its 24-bit part; storing writes the audio label.
template <SampleKind K> struct Codec;

template <> struct Codec<SampleKind::Int16> {
    static constexpr unsigned kBytes = 2, kBits = 16;
    static int32_t Load(const uint8_t* p) { return int16_t(LoadLittle16(p)); }
    static void Store(uint8_t* p, int32_t v) { StoreLittle16(p, uint16_t(v)); }
};
template <> struct Codec<SampleKind::Int24> {
    static constexpr unsigned kBytes = 3, kBits = 24;
    static int32_t Load(const uint8_t* p) { return Extend24(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16); }
    static void Store(uint8_t* p, int32_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
};
template <> struct Codec<SampleKind::Int32> {
    static constexpr unsigned kBytes = 4, kBits = 32;
    static int32_t Load(const uint8_t* p) { return int32_t(LoadLittle32(p)); }
    static void Store(uint8_t* p, int32_t v) { StoreLittle32(p, uint32_t(v)); }
};
template <> struct Codec<SampleKind::Int16BigEndian> {
    static constexpr unsigned kBytes = 2, kBits = 16;
    static int32_t Load(const uint8_t* p) { return int16_t(LoadBig16(p)); }
    static void Store(uint8_t* p, int32_t v) { StoreBig16(p, uint16_t(v)); }
};
template <> struct Codec<SampleKind::Int24BigEndian> {
    static constexpr unsigned kBytes = 3, kBits = 24;
    static int32_t Load(const uint8_t* p) { return Extend24(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2])); }
    static void Store(uint8_t* p, int32_t v)
    {
        p[0] = uint8_t(v >> 16);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v);
    }
};
template <> struct Codec<SampleKind::Quadlet> {
    static constexpr unsigned kBytes = 4, kBits = 24;
    static int32_t Load(const uint8_t* p) { return Extend24(LoadBig32(p)); }
    static void Store(uint8_t* p, int32_t v)
    {
        StoreBig32(p, uint32_t(kQuadletAudioLabel) << 24 | (uint32_t(v) & 0xFFFFFFu));
    }
    static void StoreKeepingLabel(uint8_t* p, int32_t v)
    {
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    }
};

// The plain kernels' width change: narrowing keeps the most significant bits (no
// rounding), widening appends zero bits.
template <SampleKind S, SampleKind D> inline int32_t ToDestinationWidth(int32_t v)
{
    constexpr int shift = int(Codec<D>::kBits) - int(Codec<S>::kBits);
    if constexpr (shift > 0)
        return int32_t(uint32_t(v) << shift);
    else if constexpr (shift < 0)
        return v >> -shift;
    else
        return v;
}

template <unsigned Bits> inline int32_t Saturate(int64_t v)
{
    constexpr int64_t high = (int64_t(1) << (Bits - 1)) - 1;
    constexpr int64_t low = -high - 1;
    return int32_t(v < low ? low : v > high ? high : v);
}

// The sample scaled by a 32.32 gain: the high word of the product, rounded half up by
// bit 31 of the low word. The product is formed exactly and clamped to 32 bits, so a
// gain above 1.0 clips rather than wraps.
inline int32_t ScaleLeftJustified(int32_t sample, uint32_t gainLow, int32_t gainHigh)
{
    const int64_t lowProduct = int64_t(sample) * int64_t(gainLow);
    const int64_t rounded = int64_t(sample) * gainHigh + (lowProduct >> 32) + ((lowProduct >> 31) & 1);
    return Saturate<32>(rounded);
}

// Mixes into a quadlet from a big-endian 16 or 24-bit source leave the label alone.
template <SampleKind S, SampleKind D>
inline constexpr bool kMixKeepsLabel =
    D == SampleKind::Quadlet && (S == SampleKind::Int16BigEndian || S == SampleKind::Int24BigEndian);

} // namespace Streaming::Samples
