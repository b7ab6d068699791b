#pragma once
// The conversion kernels: copy or mix (add with saturation) one channel of samples from
// a source to a destination, each walked with its own stride in bytes, converting
// between any two of the six sample layouts, optionally scaled by a 32.32 gain.
//
//   ConversionKernel k = SelectConversionKernel(kFormatInt16, kFormatInt32, /*mix*/ true);
//   if (k) k(source, 2 * channels, destination, 4 * channels, frames);
//
// Selection answers null for a format code outside the table; callers refuse such a
// format instead of converting it. Kernels run at DISPATCH_LEVEL and never allocate.
//
// Every kernel exists as a plain scalar reference and as the optimised variant that
// selection hands out; tests hold both against each other (KernelVariants).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming {

using ConversionKernel = void (*)(const void* source, ptrdiff_t sourceStride, void* destination,
                                  ptrdiff_t destinationStride, uint32_t samples);
using GainKernel = void (*)(const void* source, ptrdiff_t sourceStride, void* destination,
                            ptrdiff_t destinationStride, uint32_t samples, uint32_t gainLow, int32_t gainHigh);

// One complete set of kernels, indexed by [source kind][destination kind].
struct KernelTable {
    using PlainSet = std::array<std::array<ConversionKernel, kSampleKindCount>, kSampleKindCount>;
    using GainSet = std::array<std::array<GainKernel, kSampleKindCount>, kSampleKindCount>;

    const char* name;
    PlainSet copy;
    PlainSet mix;
    GainSet copyWithGain;
    GainSet mixWithGain;

    ConversionKernel Plain(SampleKind source, SampleKind destination, bool mixing) const
    {
        return (mixing ? mix : copy)[size_t(source)][size_t(destination)];
    }
    GainKernel WithGain(SampleKind source, SampleKind destination, bool mixing) const
    {
        return (mixing ? mixWithGain : copyWithGain)[size_t(source)][size_t(destination)];
    }
};

const KernelTable& ReferenceKernels();
const KernelTable& OptimisedKernels();
// Every variant, the reference first.
std::span<const KernelTable* const> KernelVariants();

ConversionKernel SelectConversionKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix);
GainKernel SelectGainKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix);

} // namespace Streaming
