// The scalar reference kernels: one sample at a time, every stride taken as given.
// They define the results that the optimised variants must reproduce bit for bit.
#include "Streaming/Kernels/KernelTableBuilder.h"
#include "Streaming/Kernels/SampleCodec.h"

namespace Streaming {
namespace {

using namespace Samples;

// Stateless: every kernel is a static template, so its address can go straight into the table.
struct ReferenceFamily {
    template <SampleKind S, SampleKind D>
    static void Copy(const void* source, ptrdiff_t sourceStride, void* destination, ptrdiff_t destinationStride,
                     uint32_t samples)
    {
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        // Each sample is written before the next one is read, so with overlapping buffers a later
        // read can see an earlier write.
        for (uint32_t i = 0; i < samples; ++i, s += sourceStride, d += destinationStride) {
            // The same-kind copy moves bytes undecoded, which carries a quadlet's label across.
            if constexpr (S == D)
                std::memcpy(d, s, Codec<S>::kBytes);
            else
                Codec<D>::Store(d, ToDestinationWidth<S, D>(Codec<S>::Load(s)));
        }
    }

    template <SampleKind S, SampleKind D>
    static void Mix(const void* source, ptrdiff_t sourceStride, void* destination, ptrdiff_t destinationStride,
                    uint32_t samples)
    {
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < samples; ++i, s += sourceStride, d += destinationStride) {
            // The sum is formed in 64 bits, so two full-scale Int32 samples add without overflow
            // before Saturate clips them to D's range.
            const int64_t sum = int64_t(Codec<D>::Load(d)) + ToDestinationWidth<S, D>(Codec<S>::Load(s));
            const int32_t value = Saturate<Codec<D>::kBits>(sum);
            if constexpr (kMixKeepsLabel<S, D>)
                Codec<D>::StoreKeepingLabel(d, value);
            else
                Codec<D>::Store(d, value);
        }
    }

    // Gives the scaled sample in D's width. Rounding happens at the lowest bit of the 32-bit
    // product, and the last shift only truncates. For Int16 to Int16 at gain 0.5, 3 is justified
    // to 196608, scaled to 98304 and shifted to 1; -3 ends as -98304 >> 16 = -2.
    template <SampleKind S, SampleKind D> static int32_t Scaled(const uint8_t* s, uint32_t gainLow, int32_t gainHigh)
    {
        const int32_t justified = int32_t(uint32_t(Codec<S>::Load(s)) << (32 - Codec<S>::kBits));
        return ScaleLeftJustified(justified, gainLow, gainHigh) >> (32 - Codec<D>::kBits);
    }

    template <SampleKind S, SampleKind D>
    static void CopyWithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                             ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow, int32_t gainHigh)
    {
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < samples; ++i, s += sourceStride, d += destinationStride) {
            // Gain 0 writes all-zero bytes, so a quadlet's label becomes 0 instead of the audio
            // label that Store writes. Optimised variants have to reproduce this too.
            if (gainLow == 0 && gainHigh == 0)
                std::memset(d, 0, Codec<D>::kBytes);
            else
                Codec<D>::Store(d, Scaled<S, D>(s, gainLow, gainHigh));
        }
    }

    template <SampleKind S, SampleKind D>
    static void MixWithGain(const void* source, ptrdiff_t sourceStride, void* destination,
                            ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow, int32_t gainHigh)
    {
        // A mix at gain 0 changes nothing, labels included, so it must not reach the Store below.
        if (gainLow == 0 && gainHigh == 0)
            return;
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < samples; ++i, s += sourceStride, d += destinationStride) {
            // Scaled has already truncated to D's width, so the addition works on whole
            // destination steps and no fraction carries into the sum.
            const int64_t sum = int64_t(Codec<D>::Load(d)) + Scaled<S, D>(s, gainLow, gainHigh);
            // A mix with gain labels quadlets as audio even for the big-endian sources whose label
            // the plain Mix keeps.
            Codec<D>::Store(d, Saturate<Codec<D>::kBits>(sum));
        }
    }

    template <SampleKind S, SampleKind D, bool Mix>
    static void BlockWithGains(const void* source, void* destination, uint32_t frames, uint32_t channels,
                               const Gain* gains)
    {
        // Channels at exactly 1.0 end up in Copy or Mix above, the others in the gain kernels.
        Detail::BlockChannelByChannel<ReferenceFamily, S, D, Mix>(source, destination, frames, channels, gains);
    }
};

// Built from the baseline instruction set, like the portable table, and filled by the same
// builder, so equal indices in the two tables name kernels for the same pair of kinds.
constexpr KernelTable kReferenceTable = Detail::BuildTable<ReferenceFamily>("reference", InstructionSet::Baseline);

} // namespace

const KernelTable& ReferenceKernels() { return kReferenceTable; }

} // namespace Streaming
