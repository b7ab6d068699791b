// The portable optimised kernels (the build's baseline instruction set). The common
// case, one channel walked with a dense stride or a whole interleaved block handed over
// as one channel, gets loops whose strides are compile-time constants so the compiler
// can vectorise them; dense same-format copies are single moves. Results equal the
// reference kernels bit for bit.
#include "Streaming/Kernels/KernelTableBuilder.h"
#include "Streaming/Kernels/SampleCodec.h"

namespace Streaming {
namespace {

using namespace Samples;

// Offsets are computed from the index in signed arithmetic, so a negative stride walks backwards
// correctly. Zero samples never call op.
template <class Op>
inline void Walk(const uint8_t* s, ptrdiff_t sourceStride, uint8_t* d, ptrdiff_t destinationStride,
                 uint32_t samples, Op op)
{
    for (size_t i = 0; i < samples; ++i)
        op(s + ptrdiff_t(i) * sourceStride, d + ptrdiff_t(i) * destinationStride);
}

// Dense strides become constants here, which is what lets those loops vectorise. Only
// kernels whose result depends on the destination (mixes) read it.
template <SampleKind S, SampleKind D, bool ReadsDestination, class Op>
inline void Dispatch(const void* source, ptrdiff_t sourceStride, void* destination, ptrdiff_t destinationStride,
                     uint32_t samples, Op op)
{
    auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    // One strided side is enough to send the whole run to Walk: mono Int16 into a stereo buffer
    // has strides 2 and 4, so it goes there.
    if (sourceStride != Codec<S>::kBytes || destinationStride != Codec<D>::kBytes) {
        Walk(s, sourceStride, d, destinationStride, samples, op);
        return;
    }
    // Dense runs go through small local blocks: with no possible overlap between them
    // and a fixed trip count, the compiler turns the block loop into vector code.
    constexpr size_t kBlock = 16;
    // For Int16 to Quadlet these are 32 and 64 bytes.
    constexpr size_t kIn = kBlock * Codec<S>::kBytes, kOut = kBlock * Codec<D>::kBytes;
    size_t i = 0;
    // Only whole blocks are taken here: 40 samples make blocks at 0 and 16, and the last 8 go to
    // the Walk below.
    for (; i + kBlock <= samples; i += kBlock) {
        uint8_t in[kIn];
        uint8_t out[kOut];
        std::memcpy(in, s + i * Codec<S>::kBytes, kIn);
        // Without this load `out` is uninitialised, so an op dispatched with ReadsDestination
        // false must write every byte of its sample, or garbage reaches the destination. Mixes
        // need the load twice over: for the old sample, and for the label byte that
        // StoreKeepingLabel does not write.
        if constexpr (ReadsDestination)
            std::memcpy(out, d + i * Codec<D>::kBytes, kOut);
        for (size_t k = 0; k < kBlock; ++k)
            op(in + k * Codec<S>::kBytes, out + k * Codec<D>::kBytes);
        std::memcpy(d + i * Codec<D>::kBytes, out, kOut);
    }
    Walk(s + i * Codec<S>::kBytes, Codec<S>::kBytes, d + i * Codec<D>::kBytes, Codec<D>::kBytes,
         uint32_t(samples - i), op);
}

// Branch-free saturating addition: 32-bit sums detect overflow from the sign bits
// instead of widening to 64 bits, which keeps the loop in 32-bit lanes.
template <unsigned Bits> inline int32_t AddSaturating(int32_t a, int32_t b)
{
    // Adding 0x7FFFFFFF and 1 gives sum 0x80000000, whose sign differs from both operands. The AND
    // of the two XORs then has its top bit set, the arithmetic shift spreads it to a full mask,
    // and the limit 0x7FFFFFFF is chosen. The addition is unsigned because signed overflow would
    // be undefined.
    if constexpr (Bits == 32) {
        const uint32_t sum = uint32_t(a) + uint32_t(b);
        const uint32_t overflow = uint32_t(int32_t((uint32_t(a) ^ sum) & (uint32_t(b) ^ sum)) >> 31);
        // Overflow needs operands of equal sign, so a's sign alone picks the limit: 0x7FFFFFFF, or
        // one more, 0x80000000, when a is negative.
        const uint32_t limit = (uint32_t(a) >> 31) + 0x7FFFFFFFu;
        return int32_t((limit & overflow) | (sum & ~overflow));
    } else {
        // Both inputs must already lie in the range of Bits; then the plain sum cannot overflow an
        // int32_t. With 16 bits, 30000 + 10000 = 40000 becomes 32767.
        constexpr int32_t high = (int32_t(1) << (Bits - 1)) - 1;
        const int32_t sum = a + b;
        return sum > high ? high : sum < -high - 1 ? -high - 1 : sum;
    }
}

// Gains below 1.0 (high word 0) cannot overflow 32 bits, so they skip the clamp.
inline int32_t ScaleFraction(int32_t sample, uint32_t gainLow)
{
    // The low word is taken as unsigned, and bit 31 of the product is the half that rounds up.
    // With gain 0.5 (low word 0x80000000), 3 gives 1.5 and becomes 2, while -3 gives -1.5, which
    // shifts down to -2 and rounds up to -1.
    const int64_t product = int64_t(sample) * int64_t(gainLow);
    return int32_t((product >> 32) + ((product >> 31) & 1));
}

// Moves a sample of any width to the top of 32 bits, so one gain calculation serves all sources:
// Int16 0x1234 becomes 0x12340000. The shift is done unsigned so that negative samples are well
// defined.
template <SampleKind S> inline int32_t LeftJustified(const uint8_t* s)
{
    return int32_t(uint32_t(Codec<S>::Load(s)) << (32 - Codec<S>::kBits));
}

struct OptimisedFamily {
    template <SampleKind S, SampleKind D>
    static void Copy(const void* source, ptrdiff_t sourceStride, void* destination, ptrdiff_t destinationStride,
                     uint32_t samples)
    {
        // Equal kinds copy raw bytes rather than going through Load and Store, because Store would
        // replace a quadlet's own label with the audio label.
        if constexpr (S == D) {
            if (sourceStride == Codec<S>::kBytes && destinationStride == Codec<D>::kBytes) {
                // memmove keeps the result right when the two buffers overlap.
                std::memmove(destination, source, size_t(samples) * Codec<S>::kBytes);
                return;
            }
            Dispatch<S, D, false>(source, sourceStride, destination, destinationStride, samples,
                           [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, Codec<S>::kBytes); });
        } else {
            Dispatch<S, D, false>(source, sourceStride, destination, destinationStride, samples,
                           [](const uint8_t* s, uint8_t* d) {
                               Codec<D>::Store(d, ToDestinationWidth<S, D>(Codec<S>::Load(s)));
                           });
        }
    }

    template <SampleKind S, SampleKind D>
    static void Mix(const void* source, ptrdiff_t sourceStride, void* destination, ptrdiff_t destinationStride,
                    uint32_t samples)
    {
        // The third argument must be true: the op loads the old destination sample.
        Dispatch<S, D, true>(source, sourceStride, destination, destinationStride, samples,
                       [](const uint8_t* s, uint8_t* d) {
                           // Both operands are in D's width by now, which is the range
                           // AddSaturating requires.
                           const int32_t value = AddSaturating<Codec<D>::kBits>(
                               Codec<D>::Load(d), ToDestinationWidth<S, D>(Codec<S>::Load(s)));
                           // This must be decided at compile time, since only the quadlet codec
                           // has StoreKeepingLabel.
                           if constexpr (kMixKeepsLabel<S, D>)
                               Codec<D>::StoreKeepingLabel(d, value);
                           else
                               Codec<D>::Store(d, value);
                       });
    }

    template <SampleKind S, SampleKind D>
    static void CopyWithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                             ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow, int32_t gainHigh)
    {
        // Brings a left-justified result down to D's width: 16 for Int16, 8 for a quadlet, 0 for
        // Int32.
        constexpr unsigned shift = 32 - Codec<D>::kBits;
        // Gain 0 is more than a shortcut: it clears a quadlet's label byte as well, where Store
        // would write the audio label.
        if (gainLow == 0 && gainHigh == 0) {
            Dispatch<S, D, false>(source, sourceStride, destination, destinationStride, samples,
                           [](const uint8_t*, uint8_t* d) { std::memset(d, 0, Codec<D>::kBytes); });
        } else if (gainHigh == 0) {
            Dispatch<S, D, false>(source, sourceStride, destination, destinationStride, samples,
                           [gainLow](const uint8_t* s, uint8_t* d) {
                               Codec<D>::Store(d, ScaleFraction(LeftJustified<S>(s), gainLow) >> shift);
                           });
        } else {
            // Here the gain is negative or at least 1.0, so the clamp is needed: -1.0 times the
            // lowest 32-bit sample is 2^31, which becomes 0x7FFFFFFF.
            Dispatch<S, D, false>(source, sourceStride, destination, destinationStride, samples,
                           [gainLow, gainHigh](const uint8_t* s, uint8_t* d) {
                               Codec<D>::Store(d, ScaleLeftJustified(LeftJustified<S>(s), gainLow, gainHigh) >> shift);
                           });
        }
    }

    template <SampleKind S, SampleKind D>
    static void MixWithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                            ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow, int32_t gainHigh)
    {
        constexpr unsigned shift = 32 - Codec<D>::kBits;
        constexpr unsigned bits = Codec<D>::kBits;
        // Returning leaves the destination's labels alone too; running the loop would add zero but
        // rewrite them.
        if (gainLow == 0 && gainHigh == 0)
            return;
        if (gainHigh == 0) {
            Dispatch<S, D, true>(source, sourceStride, destination, destinationStride, samples,
                           [gainLow](const uint8_t* s, uint8_t* d) {
                               // The scaled sample is cut to D's width before the addition, so
                               // both operands are in AddSaturating's range and the result matches
                               // the reference's order of steps.
                               const int32_t scaled = ScaleFraction(LeftJustified<S>(s), gainLow) >> shift;
                               // Unlike Mix, this stores the audio label whatever the source kind.
                               Codec<D>::Store(d, AddSaturating<bits>(Codec<D>::Load(d), scaled));
                           });
        } else {
            Dispatch<S, D, true>(source, sourceStride, destination, destinationStride, samples,
                           [gainLow, gainHigh](const uint8_t* s, uint8_t* d) {
                               const int32_t scaled =
                                   ScaleLeftJustified(LeftJustified<S>(s), gainLow, gainHigh) >> shift;
                               Codec<D>::Store(d, AddSaturating<bits>(Codec<D>::Load(d), scaled));
                           });
        }
    }

    template <SampleKind S, SampleKind D, bool Mix>
    static void BlockWithGains(const void* source, void* destination, uint32_t frames, uint32_t channels,
                               const Gain* gains)
    {
        // The calls come back to this family's strided kernels with whole-frame strides. With a
        // single channel those strides are dense, so the block loop in Dispatch still applies.
        Detail::BlockChannelByChannel<OptimisedFamily, S, D, Mix>(source, destination, frames, channels, gains);
    }
};

constexpr KernelTable kOptimisedTable = Detail::BuildTable<OptimisedFamily>("portable", InstructionSet::Baseline);

} // namespace

// The table is a compile-time constant with static storage, so the reference stays valid
// throughout the program and needs no initialisation order. The vector kernels use it as their
// fallback.
const KernelTable& OptimisedKernels() { return kOptimisedTable; }

} // namespace Streaming
