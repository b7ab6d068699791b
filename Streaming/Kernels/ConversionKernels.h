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
// Every kernel exists as a plain scalar reference and in optimised tables, one per
// instruction set: the portable one (SSE2 on x86-64) and, on x86, SSSE3/SSE4.1, AVX2
// and AVX-512 tables. Selection hands out kernels of the best table the processor supports, chosen
// once at start-up; tests hold every table against the reference (KernelTables).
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
// A dense interleaved block: `frames` frames of `channels` adjacent samples on each
// side, channel c scaled by gains[c]. The result is what the per-channel kernels give
// channel by channel with a frame stride (the plain kernel where a gain is exactly 1.0).
using BlockGainKernel = void (*)(const void* source, void* destination, uint32_t frames, uint32_t channels,
                                 const Gain* gains);

// What a table needs of the processor beyond the build's baseline.
enum class InstructionSet : uint8_t { Baseline, Sse41, Avx2, Avx512 };
bool ProcessorSupports(InstructionSet set);

// One complete set of kernels, indexed by [source kind][destination kind].
struct KernelTable {
    using PlainSet = std::array<std::array<ConversionKernel, kSampleKindCount>, kSampleKindCount>;
    using GainSet = std::array<std::array<GainKernel, kSampleKindCount>, kSampleKindCount>;
    using BlockSet = std::array<std::array<BlockGainKernel, kSampleKindCount>, kSampleKindCount>;

    const char* name;
    InstructionSet needs;
    PlainSet copy;
    PlainSet mix;
    GainSet copyWithGain;
    GainSet mixWithGain;
    BlockSet blockCopyWithGains;
    BlockSet blockMixWithGains;

    ConversionKernel Plain(SampleKind source, SampleKind destination, bool mixing) const
    {
        return (mixing ? mix : copy)[size_t(source)][size_t(destination)];
    }
    GainKernel WithGain(SampleKind source, SampleKind destination, bool mixing) const
    {
        return (mixing ? mixWithGain : copyWithGain)[size_t(source)][size_t(destination)];
    }
    BlockGainKernel BlockWithGains(SampleKind source, SampleKind destination, bool mixing) const
    {
        return (mixing ? blockMixWithGains : blockCopyWithGains)[size_t(source)][size_t(destination)];
    }
};

const KernelTable& ReferenceKernels();
// The portable optimised table; the instruction-set tables hand it what they leave
// (strided walks, gain 0, gains too large for a lane).
const KernelTable& OptimisedKernels();
// The table selection uses: the best one the processor supports.
const KernelTable& ActiveKernels();
// Every table built into this program, the reference first, whether or not the
// processor can run it (check ProcessorSupports(table.needs) before calling one).
std::span<const KernelTable* const> KernelTables();
// The tables of KernelTables that this processor runs, the reference first.
std::span<const KernelTable* const> KernelVariants();

ConversionKernel SelectConversionKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix);
GainKernel SelectGainKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix);

} // namespace Streaming
