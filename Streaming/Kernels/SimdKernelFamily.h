#pragma once
// The kernels of the instruction-set tables, written once over a small vector layer V
// (128-bit SSSE3/SSE4.1 or 256-bit AVX2) that each table's file supplies. Every
// sample is brought to a signed 32-bit lane holding it left-justified (one byte
// shuffle per four samples, whatever the width and byte order), worked on there, and
// packed back to the destination layout by a second shuffle: taking a lane's top
// bytes is exactly the plain kernels' truncation and the gain kernels' final shift.
// Dense blocks with per-channel gains are walked as one stream with a repeating
// pattern of lane gains, so interleaved channels share every vector.
//
// Only the instruction-set files include this, after defining KERNELS_TARGET as the
// target attribute of their instruction set; everything here is in an unnamed
// namespace, so each file gets its own copy compiled for its own instructions and no
// function of one can stand in for the other's at link time. Strided walks, gain 0,
// gains too large for a lane and the last few samples of a run go to the portable
// table, which gives the same results.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "Streaming/Kernels/ConversionKernels.h"
#include "Streaming/Kernels/SampleCodec.h"

#ifndef KERNELS_TARGET
#error "define KERNELS_TARGET before including SimdKernelFamily.h"
#endif

namespace Streaming::Simd {
namespace {

using Bytes16 = std::array<uint8_t, 16>;
inline constexpr uint8_t kZeroByte = 0x80;  // a shuffle index that yields 0
inline constexpr int kLabel = -1;

// Which byte of the left-justified lane (3 = most significant) each byte of a sample
// holds; a quadlet's first byte is its label.
constexpr int LaneByteOf(SampleKind kind, unsigned position)
{
    switch (kind) {
    case SampleKind::Int16: return int(position) + 2;
    case SampleKind::Int24: return int(position) + 1;
    case SampleKind::Int32: return int(position);
    case SampleKind::Int16BigEndian: return 3 - int(position);
    case SampleKind::Int24BigEndian: return 3 - int(position);
    case SampleKind::Quadlet: return position == 0 ? kLabel : 4 - int(position);
    }
    return kLabel;
}

// Four packed samples of K to four left-justified lanes; lane bytes below `keepFrom`
// come out 0 (that is the truncation to a narrower destination).
template <SampleKind K> constexpr Bytes16 LeftJustify(int keepFrom = 0)
{
    Bytes16 table{};
    table.fill(kZeroByte);
    for (unsigned sample = 0; sample < 4; ++sample)
        for (unsigned p = 0; p < BytesPerSample(K); ++p) {
            const int lane = LaneByteOf(K, p);
            if (lane >= keepFrom)
                table[4 * sample + unsigned(lane)] = uint8_t(sample * BytesPerSample(K) + p);
        }
    return table;
}

// Four left-justified lanes to four packed samples of K; bytes past them and a
// quadlet's label come out 0.
template <SampleKind K> constexpr Bytes16 Pack()
{
    Bytes16 table{};
    table.fill(kZeroByte);
    for (unsigned sample = 0; sample < 4; ++sample)
        for (unsigned p = 0; p < BytesPerSample(K); ++p) {
            const int lane = LaneByteOf(K, p);
            if (lane != kLabel)
                table[sample * BytesPerSample(K) + p] = uint8_t(4 * sample + unsigned(lane));
        }
    return table;
}

// The two in one: four packed samples of S straight to four of D (a plain copy).
template <SampleKind S, SampleKind D> constexpr Bytes16 Convert()
{
    const Bytes16 in = LeftJustify<S>(), out = Pack<D>();
    Bytes16 table{};
    for (unsigned i = 0; i < 16; ++i)
        table[i] = out[i] == kZeroByte ? kZeroByte : in[out[i]];
    return table;
}

// The lowest byte of a left-justified lane that a destination of D keeps (a quadlet
// keeps 24 bits).
template <SampleKind D> constexpr int kFirstKeptByte = D == SampleKind::Quadlet ? 1 : 4 - int(BytesPerSample(D));

// The label byte of four packed quadlets, and the audio label in it.
inline constexpr Bytes16 kLabelBytes = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
inline constexpr Bytes16 kAudioLabels = {kQuadletAudioLabel, 0, 0, 0, kQuadletAudioLabel, 0, 0, 0,
                                         kQuadletAudioLabel, 0, 0, 0, kQuadletAudioLabel, 0, 0, 0};
constexpr bool IsQuadlet(SampleKind kind) { return kind == SampleKind::Quadlet; }

constexpr bool IsIdentity(const Bytes16& table)
{
    for (unsigned i = 0; i < 16; ++i)
        if (table[i] != i)
            return false;
    return true;
}

// How far a vector step reaches: each group of four samples is loaded as a whole
// 128-bit register (stores write the group's bytes only), so a step needs that many
// bytes left on each side; the samples short of it go scalar.
template <class V, SampleKind S, SampleKind D> constexpr uint32_t SamplesPerStepReach()
{
    constexpr size_t sourceReach = (V::kGroups - 1) * 4 * BytesPerSample(S) + 16;
    constexpr size_t destinationReach = (V::kGroups - 1) * 4 * BytesPerSample(D) + 16;
    constexpr size_t sourceSamples = (sourceReach + BytesPerSample(S) - 1) / BytesPerSample(S);
    constexpr size_t destinationSamples = (destinationReach + BytesPerSample(D) - 1) / BytesPerSample(D);
    return uint32_t(sourceSamples > destinationSamples ? sourceSamples : destinationSamples);
}

// A 32.32 gain split for the lanes: gain = high * 2^32 + low, rewritten as
// integer * 2^32 + fraction with the fraction a signed 32-bit value, so the product
// of a lane and the gain is lane * integer + (lane * fraction) / 2^32, both from
// signed 32x32->64 multiplies. Rounding half up at the fraction's bit 31 is adding
// 2^31 before taking the high word.
struct LaneGain {
    int32_t fraction;
    int32_t integer;
    bool fits;   // the integer part fits a lane
    bool small;  // -0.5 <= gain <= 1.0: integer is 0 or 1 and nothing can overflow
};

inline LaneGain SplitGain(Gain gain)
{
    const int64_t integer = int64_t(GainHigh(gain)) + (GainLow(gain) >> 31);
    return {int32_t(GainLow(gain)), int32_t(integer), integer >= INT32_MIN && integer <= INT32_MAX,
            gain >= -(Gain(1) << 31) && gain <= kUnityGain};
}

template <class V> struct Ops {
    using R = typename V::R;

    // A byte shuffle by a constant table; none where the table moves nothing.
    template <Bytes16 Table> KERNELS_TARGET static R Apply(R v)
    {
        if constexpr (IsIdentity(Table))
            return v;
        else
            return V::Shuffle(v, V::Table(Table));
    }

    // Saturating addition of left-justified lanes of D. Their low bits are 0, so for a
    // 16-bit destination the 16-bit saturating add of the lanes' halves is the same.
    template <SampleKind D> KERNELS_TARGET static R AddSaturating(R a, R b)
    {
        if constexpr (BytesPerSample(D) == 2)
            return V::AddSaturating16(a, b);
        else
            return AddSaturating32(a, b);
    }

    KERNELS_TARGET static R AddSaturating32(R a, R b)
    {
        const R sum = V::Add32(a, b);
        const R overflow = V::Sign(V::And(V::Xor(a, sum), V::Xor(b, sum)));
        const R limit = V::Xor(V::Sign(a), V::Splat(0x7FFFFFFF));
        return V::Select(overflow, limit, sum);
    }

    // The lanes scaled by per-lane gains (fraction, integer, and the integer's mask
    // when Small), rounded half up and clamped to 32 bits as the reference does.
    template <bool Small> KERNELS_TARGET static R Scale(R x, R fraction, R integer)
    {
        const R round = V::Splat64(int64_t(1) << 31);
        const R xOdd = V::High64(x);
        const R evenProduct = V::Add64(V::Multiply(x, fraction), round);
        const R oddProduct = V::Add64(V::Multiply(xOdd, V::High64(fraction)), round);
        if constexpr (Small) {
            // integer is 0 or 1, held as the mask 0 or -1; the sum cannot overflow.
            const R fractionPart = V::BlendOdd(V::High64(evenProduct), oddProduct);
            return V::Add32(V::And(x, integer), fractionPart);
        } else {
            // 64-bit sums: the integer product plus the sign-extended fraction part.
            const R evenSum = V::Add64(V::Multiply(x, integer),
                                       V::BlendOdd(V::High64(evenProduct), V::Sign(evenProduct)));
            const R oddSum = V::Add64(V::Multiply(xOdd, V::High64(integer)),
                                      V::BlendOdd(V::High64(oddProduct), V::Sign(oddProduct)));
            const R low = V::BlendOdd(evenSum, V::Low64ToHigh(oddSum));
            const R high = V::BlendOdd(V::High64(evenSum), oddSum);
            const R fits = V::Equal32(high, V::Sign(low));
            const R limit = V::Xor(V::Sign(high), V::Splat(0x7FFFFFFF));
            return V::Select(fits, low, limit);
        }
    }
};

template <class V> struct Family {
    using R = typename V::R;
    using O = Ops<V>;

    // The vector part of a dense run: calls step(source, destination, phase) for each
    // V::kLanes samples while a whole step fits, the phase counting steps modulo
    // `period`, and answers how many samples it did.
    template <SampleKind S, SampleKind D, class Step>
    KERNELS_TARGET static uint32_t Steps(const uint8_t* s, uint8_t* d, uint32_t samples, const Step& step,
                                         uint32_t period = 1)
    {
        constexpr uint32_t reach = SamplesPerStepReach<V, S, D>();
        uint32_t i = 0;
        for (uint32_t phase = 0; i + reach <= samples; i += V::kLanes) {
            step(s + size_t(i) * BytesPerSample(S), d + size_t(i) * BytesPerSample(D), phase);
            if (++phase == period)
                phase = 0;
        }
        return i;
    }

    template <SampleKind K> static constexpr bool Dense(ptrdiff_t stride)
    {
        return stride == ptrdiff_t(BytesPerSample(K));
    }
    template <SampleKind K> KERNELS_TARGET static R Load(const uint8_t* p)
    {
        return V::template Load<4 * BytesPerSample(K)>(p);
    }
    template <SampleKind K> KERNELS_TARGET static void Store(uint8_t* p, R v)
    {
        V::template Store<4 * BytesPerSample(K)>(p, v);
    }

    // Adds `value` (left-justified, already cut to D's width) to the destination's
    // samples `raw` with saturation and packs the sums; `keepLabel` marks the lanes
    // whose quadlet label stays as it was (the others get the audio label).
    template <SampleKind D> KERNELS_TARGET static R MixInto(R raw, R value, R keepLabel)
    {
        const R out = O::template Apply<Pack<D>()>(
            O::template AddSaturating<D>(O::template Apply<LeftJustify<D>()>(raw), value));
        if constexpr (IsQuadlet(D))
            return V::Or(out, V::Select(keepLabel, V::And(raw, V::Table(kLabelBytes)), V::Table(kAudioLabels)));
        else
            return out;
    }

    template <SampleKind S, SampleKind D> struct CopyStep {
        KERNELS_TARGET void operator()(const uint8_t* s, uint8_t* d, uint32_t) const
        {
            R out = O::template Apply<Convert<S, D>()>(Load<S>(s));
            if constexpr (IsQuadlet(D))
                out = V::Or(out, V::Table(kAudioLabels));
            Store<D>(d, out);
        }
    };

    template <SampleKind S, SampleKind D> struct MixStep {
        KERNELS_TARGET void operator()(const uint8_t* s, uint8_t* d, uint32_t) const
        {
            const R raw = Load<D>(d);
            const R value = O::template Apply<LeftJustify<S>(kFirstKeptByte<D>)>(Load<S>(s));
            Store<D>(d, MixInto<D>(raw, value, V::Splat(Samples::kMixKeepsLabel<S, D> ? -1 : 0)));
        }
    };

    // One gain on every lane. Gain kernels label every quadlet they write as audio.
    struct UniformGain {
        R fraction, integer;
        KERNELS_TARGET UniformGain(const LaneGain& gain, bool small)
            : fraction(V::Splat(gain.fraction)), integer(V::Splat(small ? -gain.integer : gain.integer))
        {
        }
        KERNELS_TARGET R Fraction(uint32_t) const { return fraction; }
        KERNELS_TARGET R Integer(uint32_t) const { return integer; }
        KERNELS_TARGET R CopyLabels(uint32_t, R) const { return V::Table(kAudioLabels); }
        KERNELS_TARGET R KeepLabel(uint32_t) const { return V::Splat(0); }
    };

    template <SampleKind S, SampleKind D, bool Small, class Gains> struct CopyWithGainStep {
        const Gains& gains;
        KERNELS_TARGET void operator()(const uint8_t* s, uint8_t* d, uint32_t phase) const
        {
            const R raw = Load<S>(s);
            const R x = O::template Apply<LeftJustify<S>()>(raw);
            R out = O::template Apply<Pack<D>()>(
                O::template Scale<Small>(x, gains.Fraction(phase), gains.Integer(phase)));
            if constexpr (IsQuadlet(D))
                out = V::Or(out, gains.CopyLabels(phase, raw));
            Store<D>(d, out);
        }
    };

    template <SampleKind S, SampleKind D, bool Small, class Gains> struct MixWithGainStep {
        const Gains& gains;
        KERNELS_TARGET void operator()(const uint8_t* s, uint8_t* d, uint32_t phase) const
        {
            const R raw = Load<D>(d);
            const R x = O::template Apply<LeftJustify<S>()>(Load<S>(s));
            const R scaled = O::template Scale<Small>(x, gains.Fraction(phase), gains.Integer(phase));
            const R value = V::And(scaled, V::Splat(int32_t(~0u << (8 * kFirstKeptByte<D>))));
            Store<D>(d, MixInto<D>(raw, value, gains.KeepLabel(phase)));
        }
    };

    template <SampleKind S, SampleKind D, bool Mixing, bool Small, class Gains>
    using WithGainStep = std::conditional_t<Mixing, MixWithGainStep<S, D, Small, Gains>,
                                            CopyWithGainStep<S, D, Small, Gains>>;

    static const KernelTable& Portable() { return OptimisedKernels(); }

    template <SampleKind S, SampleKind D>
    KERNELS_TARGET static void Copy(const void* source, ptrdiff_t sourceStride, void* destination,
                                    ptrdiff_t destinationStride, uint32_t samples)
    {
        const ConversionKernel portable = Portable().copy[size_t(S)][size_t(D)];
        if (S == D || !Dense<S>(sourceStride) || !Dense<D>(destinationStride))
            return portable(source, sourceStride, destination, destinationStride, samples);
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        const CopyStep<S, D> step;
        const uint32_t done = Steps<S, D>(s, d, samples, step);
        if (done < samples)
            portable(s + size_t(done) * BytesPerSample(S), sourceStride, d + size_t(done) * BytesPerSample(D),
                     destinationStride, samples - done);
    }

    template <SampleKind S, SampleKind D>
    KERNELS_TARGET static void Mix(const void* source, ptrdiff_t sourceStride, void* destination,
                                   ptrdiff_t destinationStride, uint32_t samples)
    {
        const ConversionKernel portable = Portable().mix[size_t(S)][size_t(D)];
        if (!Dense<S>(sourceStride) || !Dense<D>(destinationStride))
            return portable(source, sourceStride, destination, destinationStride, samples);
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        const MixStep<S, D> step;
        const uint32_t done = Steps<S, D>(s, d, samples, step);
        if (done < samples)
            portable(s + size_t(done) * BytesPerSample(S), sourceStride, d + size_t(done) * BytesPerSample(D),
                     destinationStride, samples - done);
    }

    template <SampleKind S, SampleKind D, bool Mixing>
    KERNELS_TARGET static void WithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                                        ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow,
                                        int32_t gainHigh)
    {
        const GainKernel portable = Portable().WithGain(S, D, Mixing);
        const LaneGain gain = SplitGain(MakeGain(gainLow, gainHigh));
        if (!Dense<S>(sourceStride) || !Dense<D>(destinationStride) || (gainLow == 0 && gainHigh == 0) || !gain.fits)
            return portable(source, sourceStride, destination, destinationStride, samples, gainLow, gainHigh);
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        const UniformGain gains(gain, gain.small);
        uint32_t done = 0;
        if (gain.small) {
            const WithGainStep<S, D, Mixing, true, UniformGain> step{gains};
            done = Steps<S, D>(s, d, samples, step);
        } else {
            const WithGainStep<S, D, Mixing, false, UniformGain> step{gains};
            done = Steps<S, D>(s, d, samples, step);
        }
        if (done < samples)
            portable(s + size_t(done) * BytesPerSample(S), sourceStride, d + size_t(done) * BytesPerSample(D),
                     destinationStride, samples - done, gainLow, gainHigh);
    }

    template <SampleKind S, SampleKind D>
    KERNELS_TARGET static void CopyWithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                                            ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow,
                                            int32_t gainHigh)
    {
        WithGain<S, D, false>(source, sourceStride, destination, destinationStride, samples, gainLow, gainHigh);
    }

    template <SampleKind S, SampleKind D>
    KERNELS_TARGET static void MixWithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                                           ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow,
                                           int32_t gainHigh)
    {
        WithGain<S, D, true>(source, sourceStride, destination, destinationStride, samples, gainLow, gainHigh);
    }

    // Per-lane gains of a dense block: channel c's gain on every lane that holds
    // channel c, over lcm(channels, lanes) lanes, so that step i of the walk uses the
    // pattern's step i mod its length. A channel at exactly 1.0 or 0 gets the label of
    // the plain kernel or of the gain-0 rule, which is all that sets those apart from
    // the gain arithmetic (1.0 and 0 give the same values through it).
    static constexpr uint32_t kMostPatternChannels = 32;
    static constexpr uint32_t kMostPatternLanes = kMostPatternChannels * V::kLanes;

    template <SampleKind S, SampleKind D, bool Mixing> struct GainPattern {
        alignas(32) int32_t fraction[kMostPatternLanes];
        alignas(32) int32_t integer[kMostPatternLanes];
        // Copy: the label byte to write. Mix: -1 where the old label stays, else 0.
        alignas(32) int32_t label[kMostPatternLanes];
        // Copy: 0xFF where the source quadlet's own label is copied.
        alignas(32) int32_t sourceLabel[kMostPatternLanes];
        uint32_t steps = 0;
        bool small = true;
        bool fits = true;

        GainPattern(uint32_t channels, const Gain* gains)
        {
            // Channel by channel first, then the channels repeated over the lanes.
            int32_t channelLabel[kMostPatternChannels], channelSourceLabel[kMostPatternChannels];
            LaneGain split[kMostPatternChannels];
            for (uint32_t c = 0; c < channels; ++c) {
                const Gain gain = gains[c];
                split[c] = SplitGain(gain);
                small = small && split[c].small;
                fits = fits && split[c].fits;
                channelSourceLabel[c] = 0;
                if constexpr (Mixing) {
                    channelLabel[c] = gain == 0 || (gain == kUnityGain && Samples::kMixKeepsLabel<S, D>) ? -1 : 0;
                } else if (gain == kUnityGain && IsQuadlet(S)) {
                    channelLabel[c] = 0;
                    channelSourceLabel[c] = 0xFF;
                } else {
                    channelLabel[c] = gain == 0 ? 0 : kQuadletAudioLabel;
                }
            }
            const uint32_t lanes = std::lcm(channels, V::kLanes);
            steps = lanes / V::kLanes;
            for (uint32_t lane = 0, c = 0; lane < lanes; ++lane, c = c + 1 == channels ? 0 : c + 1) {
                fraction[lane] = split[c].fraction;
                integer[lane] = small ? -split[c].integer : split[c].integer;
                label[lane] = channelLabel[c];
                sourceLabel[lane] = channelSourceLabel[c];
            }
        }
        KERNELS_TARGET R Fraction(uint32_t phase) const { return V::Lanes(fraction + phase * V::kLanes); }
        KERNELS_TARGET R Integer(uint32_t phase) const { return V::Lanes(integer + phase * V::kLanes); }
        KERNELS_TARGET R KeepLabel(uint32_t phase) const { return V::Lanes(label + phase * V::kLanes); }
        // A quadlet source lines up with the quadlet destination byte for byte.
        KERNELS_TARGET R CopyLabels(uint32_t phase, R rawSource) const
        {
            return V::Or(V::Lanes(label + phase * V::kLanes),
                         V::And(rawSource, V::Lanes(sourceLabel + phase * V::kLanes)));
        }
    };

    template <SampleKind S, SampleKind D, bool Mixing>
    KERNELS_TARGET static void BlockWithGains(const void* source, void* destination, uint32_t frames,
                                              uint32_t channels, const Gain* gains)
    {
        const BlockGainKernel portable = Portable().BlockWithGains(S, D, Mixing);
        if (channels == 0 || channels > kMostPatternChannels || uint64_t(frames) * channels > UINT32_MAX)
            return portable(source, destination, frames, channels, gains);
        const GainPattern<S, D, Mixing> pattern(channels, gains);
        if (!pattern.fits)
            return portable(source, destination, frames, channels, gains);
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        const uint32_t samples = frames * channels;
        uint32_t done = 0;
        if (pattern.small) {
            const WithGainStep<S, D, Mixing, true, GainPattern<S, D, Mixing>> step{pattern};
            done = Steps<S, D>(s, d, samples, step, pattern.steps);
        } else {
            const WithGainStep<S, D, Mixing, false, GainPattern<S, D, Mixing>> step{pattern};
            done = Steps<S, D>(s, d, samples, step, pattern.steps);
        }
        // The last few samples one by one, each with its channel's kernel.
        const ConversionKernel plain = Portable().Plain(S, D, Mixing);
        const GainKernel withGain = Portable().WithGain(S, D, Mixing);
        for (uint32_t i = done; i < samples; ++i) {
            const Gain gain = gains[i % channels];
            const uint8_t* from = s + size_t(i) * BytesPerSample(S);
            uint8_t* to = d + size_t(i) * BytesPerSample(D);
            if (gain == kUnityGain)
                plain(from, BytesPerSample(S), to, BytesPerSample(D), 1);
            else
                withGain(from, BytesPerSample(S), to, BytesPerSample(D), 1, GainLow(gain), GainHigh(gain));
        }
    }
};

} // namespace
} // namespace Streaming::Simd
