/*
 * Builds a table of function pointers at compile time by instantiating a family's kernels for
 * every pair of sample kinds. The two-argument BuildTable makes the index list, the three-argument
 * one expands it over the sources, and FillRow expands each source over the destinations. An
 * entry's position is therefore the numeric value of the two SampleKind enumerators, source first.
 * BlockChannelByChannel is separate from that path: a family's BlockWithGains can call it to get a
 * block kernel out of its four strided kernels.
 */
#pragma once
// Fills a KernelTable from a family of kernel templates: Family::Copy<S, D>,
// Family::Mix<S, D>, Family::CopyWithGain<S, D>, Family::MixWithGain<S, D> and
// Family::BlockWithGains<S, D, mix>.
#include <utility>

#include "Streaming/Kernels/ConversionKernels.h"

namespace Streaming::Detail {

// A dense block with per-channel gains done as the definition says: one pass per
// channel with a frame stride, the plain kernel where the gain is exactly 1.0.
template <class Family, SampleKind S, SampleKind D, bool Mix>
void BlockChannelByChannel(const void* source, void* destination, uint32_t frames, uint32_t channels,
                           const Gain* gains)
{
    constexpr size_t sourceBytes = BytesPerSample(S), destinationBytes = BytesPerSample(D);
    // A stride is one whole frame in bytes: six Int24 channels give 3 * 6 = 18.
    const ptrdiff_t sourceStride = ptrdiff_t(sourceBytes * channels);
    const ptrdiff_t destinationStride = ptrdiff_t(destinationBytes * channels);
    auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    // Both pointers move on by one sample per pass, so pass c starts at channel c of the first
    // frame. Zero channels leave the destination untouched.
    for (uint32_t c = 0; c < channels; ++c, s += sourceBytes, d += destinationBytes) {
        // The plain kernels give the same sample values at 1.0 but treat quadlet labels
        // differently: a quadlet-to-quadlet Copy keeps the source's label, where CopyWithGain
        // writes the audio label.
        if (gains[c] == kUnityGain) {
            if constexpr (Mix)
                Family::template Mix<S, D>(s, sourceStride, d, destinationStride, frames);
            else
                Family::template Copy<S, D>(s, sourceStride, d, destinationStride, frames);
        } else if constexpr (Mix) {
            Family::template MixWithGain<S, D>(s, sourceStride, d, destinationStride, frames, GainLow(gains[c]),
                                               GainHigh(gains[c]));
        } else {
            Family::template CopyWithGain<S, D>(s, sourceStride, d, destinationStride, frames, GainLow(gains[c]),
                                                GainHigh(gains[c]));
        }
    }
}

template <class Family, size_t Source, size_t... Destination>
constexpr void FillRow(KernelTable& table, std::index_sequence<Destination...>)
{
    // The enumerator has to be a constant because it is used as a template argument below.
    constexpr auto S = SampleKind(Source);
    ((table.copy[Source][Destination] = &Family::template Copy<S, SampleKind(Destination)>), ...);
    ((table.mix[Source][Destination] = &Family::template Mix<S, SampleKind(Destination)>), ...);
    ((table.copyWithGain[Source][Destination] = &Family::template CopyWithGain<S, SampleKind(Destination)>), ...);
    ((table.mixWithGain[Source][Destination] = &Family::template MixWithGain<S, SampleKind(Destination)>), ...);
    ((table.blockCopyWithGains[Source][Destination] =
          &Family::template BlockWithGains<S, SampleKind(Destination), false>),
     ...);
    ((table.blockMixWithGains[Source][Destination] =
          &Family::template BlockWithGains<S, SampleKind(Destination), true>),
     ...);
}

template <class Family, size_t... Source>
constexpr KernelTable BuildTable(const char* name, InstructionSet needs, std::index_sequence<Source...>)
{
    // The empty braces give the pointer arrays a defined start; the fold then writes all 6 x 6
    // entries of each.
    KernelTable table{name, needs, {}, {}, {}, {}, {}, {}};
    (FillRow<Family, Source>(table, std::make_index_sequence<kSampleKindCount>()), ...);
    return table;
}

template <class Family> constexpr KernelTable BuildTable(const char* name, InstructionSet needs)
{
    return BuildTable<Family>(name, needs, std::make_index_sequence<kSampleKindCount>());
}

} // namespace Streaming::Detail
