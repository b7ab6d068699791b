#pragma once
// The kernels of the instruction-set tables, written once over a small vector layer V
// (128-bit SSSE3/SSE4.1, 256-bit AVX2 or 512-bit AVX-512) that each table's file
// supplies. Every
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
// function of one can stand in for the other's at link time. Strided walks, gain 0
// and gains too large for a lane go to the portable table, which gives the same
// results.
#include <algorithm>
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
// A layer whose loads read further names that reach itself (V::LoadReach).
template <class V, SampleKind K> constexpr size_t LoadReach()
{
    constexpr size_t groupBytes = 4 * BytesPerSample(K);
    if constexpr (requires { V::template LoadReach<groupBytes>(); })
        return V::template LoadReach<groupBytes>();
    else
        return (V::kGroups - 1) * groupBytes + 16;
}

template <class V, SampleKind S, SampleKind D> constexpr uint32_t SamplesPerStepReach()
{
    constexpr size_t sourceReach = LoadReach<V, S>();
    constexpr size_t destinationReach = LoadReach<V, D>();
    constexpr size_t sourceSamples = (sourceReach + BytesPerSample(S) - 1) / BytesPerSample(S);
    constexpr size_t destinationSamples = (destinationReach + BytesPerSample(D) - 1) / BytesPerSample(D);
    return uint32_t(sourceSamples > destinationSamples ? sourceSamples : destinationSamples);
}

// How a gain is worked out in the lanes, cheapest first. The product of a lane x and
// the gain high * 2^32 + low, rounded half up and clamped to 32 bits, is
// - Small (-0.5 <= gain <= 1.0): with the low word read as a signed fraction f and
//   integer = high + (low >> 31) (0 or 1): (x & -integer) + hi32(x * f + 2^31), which
//   cannot overflow;
// - Medium (high 0 or 1, 0 <= gain < 2.0): with the low word unsigned,
//   u = hi32(x * low + 2^31) fits 32 bits and the result is the saturating sum of u
//   and x & -high;
// - Wide (any other gain whose integer fits a lane): 64-bit sums of x * integer and
//   the sign-extended hi32(x * f + 2^31), clamped.
enum class GainRange { Small, Medium, Wide };

struct LaneGain {
    int32_t low;      // the low word's bits: a signed fraction for Small and Wide
    int32_t integer;  // held as a mask (0 or -1) for Small and Medium
    GainRange range;
    bool fits;  // Wide's integer fits a lane
};

inline GainRange RangeOf(Gain gain)
{
    if (gain >= -(Gain(1) << 31) && gain <= kUnityGain)
        return GainRange::Small;
    return GainHigh(gain) == 0 || GainHigh(gain) == 1 ? GainRange::Medium : GainRange::Wide;
}

// The gain's lane values for `range` (which must be its own or a wider one).
inline LaneGain SplitGain(Gain gain, GainRange range)
{
    const int64_t integer = int64_t(GainHigh(gain)) + (GainLow(gain) >> 31);
    const int64_t lane = range == GainRange::Small ? -integer : range == GainRange::Medium ? -GainHigh(gain) : integer;
    return {int32_t(GainLow(gain)), int32_t(lane), range, lane >= INT32_MIN && lane <= INT32_MAX};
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
        if constexpr (requires { V::AddSaturating32(a, b); }) {
            return V::AddSaturating32(a, b);
        } else {
            const R sum = V::Add32(a, b);
            const R overflow = V::And(V::Xor(a, sum), V::Xor(b, sum));  // in the sign bit
            const R limit = V::Xor(V::Sign(a), V::Splat(0x7FFFFFFF));
            return V::SelectBySign(overflow, limit, sum);
        }
    }

    // The high halves of the 64-bit lanes of `even` and of `odd`, in lane order.
    KERNELS_TARGET static R HighHalves(R even, R odd)
    {
        if constexpr (requires { V::HighHalves(even, odd); })
            return V::HighHalves(even, odd);
        else
            return V::BlendOdd(V::High64(even), odd);
    }

    // `v` less `amount` in the lanes where `x` is negative.
    KERNELS_TARGET static R SubtractWhereNegative(R v, R x, R amount)
    {
        if constexpr (requires { V::SubtractWhereNegative(v, x, amount); })
            return V::SubtractWhereNegative(v, x, amount);
        else
            return V::Sub32(v, V::And(amount, V::Sign(x)));
    }

    // The lanes scaled by per-lane gains (see GainRange), rounded half up and clamped
    // to 32 bits as the reference does.
    template <GainRange Range> KERNELS_TARGET static R Scale(R x, R low, R integer)
    {
        const R round = V::Splat64(int64_t(1) << 31);
        const R xOdd = V::High64(x);
        if constexpr (Range == GainRange::Medium) {
            // Unsigned products, less the low word where x is negative.
            const R evenProduct = V::Add64(V::MultiplyUnsigned(x, low), round);
            const R oddProduct = V::Add64(V::MultiplyUnsigned(xOdd, V::High64(low)), round);
            const R product = SubtractWhereNegative(HighHalves(evenProduct, oddProduct), x, low);
            return AddSaturating32(product, V::And(x, integer));
        }
        const R evenProduct = V::Add64(V::Multiply(x, low), round);
        const R oddProduct = V::Add64(V::Multiply(xOdd, V::High64(low)), round);
        if constexpr (Range == GainRange::Small) {
            // integer is 0 or 1, held as the mask 0 or -1; the sum cannot overflow.
            const R fractionPart = HighHalves(evenProduct, oddProduct);
            return V::Add32(V::And(x, integer), fractionPart);
        } else {
            // 64-bit sums: the integer product plus the sign-extended fraction part.
            const R evenSum = V::Add64(V::Multiply(x, integer),
                                       V::BlendOdd(V::High64(evenProduct), V::Sign(evenProduct)));
            const R oddSum = V::Add64(V::Multiply(xOdd, V::High64(integer)),
                                      V::BlendOdd(V::High64(oddProduct), V::Sign(oddProduct)));
            const R lowWords = V::BlendOdd(evenSum, V::Low64ToHigh(oddSum));
            const R highWords = V::BlendOdd(V::High64(evenSum), oddSum);
            const R fits = V::Equal32(highWords, V::Sign(lowWords));
            const R limit = V::Xor(V::Sign(highWords), V::Splat(0x7FFFFFFF));
            return V::Select(fits, lowWords, limit);
        }
    }
};

template <class V> struct Family {
    using R = typename V::R;
    using O = Ops<V>;

    // A dense run: step(source, destination, phase) for each V::kLanes samples, the
    // phase counting steps modulo `period`. Steps run in place while a whole step's
    // loads fit; the last few samples go through a local block, so a run never reads
    // or writes past its last sample and needs no scalar tail.
    template <SampleKind S, SampleKind D, bool ReadsDestination, class Step>
    KERNELS_TARGET static void Run(const uint8_t* s, uint8_t* d, uint32_t samples, const Step& step,
                                   uint32_t period = 1)
    {
        constexpr size_t sourceBytes = BytesPerSample(S), destinationBytes = BytesPerSample(D);
        constexpr uint32_t reach = SamplesPerStepReach<V, S, D>();
        uint32_t i = 0, phase = 0;
        for (; i + reach <= samples; i += V::kLanes) {
            step(s + i * sourceBytes, d + i * destinationBytes, phase);
            if (++phase == period)
                phase = 0;
        }
        if (i == samples)
            return;
        // Fewer than `reach` samples are left: at most two steps, whose loads stay
        // within these blocks.
        constexpr size_t kLocal = 2 * V::kLanes * 4 + 2 * 16 <= 128 ? 128 : 2 * V::kLanes * 4 + 2 * 16;
        const uint32_t left = samples - i;
        alignas(64) uint8_t in[kLocal] = {}, out[kLocal] = {};
        std::memcpy(in, s + i * sourceBytes, left * sourceBytes);
        if constexpr (ReadsDestination)
            std::memcpy(out, d + i * destinationBytes, left * destinationBytes);
        for (uint32_t k = 0; k < left; k += V::kLanes) {
            step(in + k * sourceBytes, out + k * destinationBytes, phase);
            if (++phase == period)
                phase = 0;
        }
        std::memcpy(d + i * destinationBytes, out, left * destinationBytes);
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
        R low, integer;
        KERNELS_TARGET explicit UniformGain(const LaneGain& gain)
            : low(V::Splat(gain.low)), integer(V::Splat(gain.integer))
        {
        }
        KERNELS_TARGET R Low(uint32_t) const { return low; }
        KERNELS_TARGET R Integer(uint32_t) const { return integer; }
        KERNELS_TARGET R CopyLabels(uint32_t, R) const { return V::Table(kAudioLabels); }
        KERNELS_TARGET R KeepLabel(uint32_t) const { return V::Splat(0); }
    };

    template <SampleKind S, SampleKind D, GainRange Range, class Gains> struct CopyWithGainStep {
        const Gains& gains;
        KERNELS_TARGET void operator()(const uint8_t* s, uint8_t* d, uint32_t phase) const
        {
            const R raw = Load<S>(s);
            const R x = O::template Apply<LeftJustify<S>()>(raw);
            R out = O::template Apply<Pack<D>()>(
                O::template Scale<Range>(x, gains.Low(phase), gains.Integer(phase)));
            if constexpr (IsQuadlet(D))
                out = V::Or(out, gains.CopyLabels(phase, raw));
            Store<D>(d, out);
        }
    };

    template <SampleKind S, SampleKind D, GainRange Range, class Gains> struct MixWithGainStep {
        const Gains& gains;
        KERNELS_TARGET void operator()(const uint8_t* s, uint8_t* d, uint32_t phase) const
        {
            const R raw = Load<D>(d);
            const R x = O::template Apply<LeftJustify<S>()>(Load<S>(s));
            const R scaled = O::template Scale<Range>(x, gains.Low(phase), gains.Integer(phase));
            const R value = V::And(scaled, V::Splat(int32_t(~0u << (8 * kFirstKeptByte<D>))));
            Store<D>(d, MixInto<D>(raw, value, gains.KeepLabel(phase)));
        }
    };

    template <SampleKind S, SampleKind D, bool Mixing, GainRange Range, class Gains>
    using WithGainStep = std::conditional_t<Mixing, MixWithGainStep<S, D, Range, Gains>,
                                            CopyWithGainStep<S, D, Range, Gains>>;

    // The steps of a run with the gains' range as a constant.
    template <SampleKind S, SampleKind D, bool Mixing, class Gains>
    KERNELS_TARGET static void RunWithGains(const uint8_t* s, uint8_t* d, uint32_t samples, const Gains& gains,
                                            GainRange range, uint32_t period = 1)
    {
        switch (range) {
        case GainRange::Small:
            return Run<S, D, Mixing>(s, d, samples, WithGainStep<S, D, Mixing, GainRange::Small, Gains>{gains}, period);
        case GainRange::Medium:
            return Run<S, D, Mixing>(s, d, samples, WithGainStep<S, D, Mixing, GainRange::Medium, Gains>{gains},
                                     period);
        case GainRange::Wide:
            return Run<S, D, Mixing>(s, d, samples, WithGainStep<S, D, Mixing, GainRange::Wide, Gains>{gains}, period);
        }
    }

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
        Run<S, D, false>(s, d, samples, step);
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
        Run<S, D, true>(s, d, samples, step);
    }

    template <SampleKind S, SampleKind D, bool Mixing>
    KERNELS_TARGET static void WithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                                        ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow,
                                        int32_t gainHigh)
    {
        const GainKernel portable = Portable().WithGain(S, D, Mixing);
        const Gain full = MakeGain(gainLow, gainHigh);
        const LaneGain gain = SplitGain(full, RangeOf(full));
        if (!Dense<S>(sourceStride) || !Dense<D>(destinationStride) || full == 0 || !gain.fits)
            return portable(source, sourceStride, destination, destinationStride, samples, gainLow, gainHigh);
        RunWithGains<S, D, Mixing>(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), samples,
                                   UniformGain(gain), gain.range);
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
        alignas(32) int32_t low[kMostPatternLanes];
        alignas(32) int32_t integer[kMostPatternLanes];
        // Copy: the label byte to write. Mix: -1 where the old label stays, else 0.
        alignas(32) int32_t label[kMostPatternLanes];
        // Copy: 0xFF where the source quadlet's own label is copied.
        alignas(32) int32_t sourceLabel[kMostPatternLanes];
        uint32_t steps = 0;
        GainRange range = GainRange::Small;  // the widest of the channels'
        bool fits = true;

        GainPattern(uint32_t channels, const Gain* gains)
        {
            // Channel by channel first, then the channels repeated over the lanes.
            int32_t channelLabel[kMostPatternChannels], channelSourceLabel[kMostPatternChannels];
            LaneGain split[kMostPatternChannels];
            for (uint32_t c = 0; c < channels; ++c) {
                const Gain gain = gains[c];
                range = std::max(range, RangeOf(gain));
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
            for (uint32_t c = 0; c < channels; ++c) {
                split[c] = SplitGain(gains[c], range);
                fits = fits && split[c].fits;
            }
            const uint32_t lanes = std::lcm(channels, V::kLanes);
            steps = lanes / V::kLanes;
            for (uint32_t lane = 0, c = 0; lane < lanes; ++lane, c = c + 1 == channels ? 0 : c + 1) {
                low[lane] = split[c].low;
                integer[lane] = split[c].integer;
                if constexpr (IsQuadlet(D)) {
                    label[lane] = channelLabel[c];
                    sourceLabel[lane] = channelSourceLabel[c];
                }
            }
        }
        KERNELS_TARGET R Low(uint32_t phase) const { return V::Lanes(low + phase * V::kLanes); }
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
        // One gain for every channel (not 1.0, whose quadlet labels follow the plain
        // kernels) is one channel of frames x channels samples.
        const Gain first = gains[0];
        if (first != kUnityGain && std::all_of(gains + 1, gains + channels, [first](Gain g) { return g == first; }))
            return WithGain<S, D, Mixing>(source, BytesPerSample(S), destination, BytesPerSample(D),
                                          frames * channels, GainLow(first), GainHigh(first));
        const GainPattern<S, D, Mixing> pattern(channels, gains);
        if (!pattern.fits)
            return portable(source, destination, frames, channels, gains);
        RunWithGains<S, D, Mixing>(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination),
                                   frames * channels, pattern, pattern.range, pattern.steps);
    }
};

} // namespace
} // namespace Streaming::Simd
