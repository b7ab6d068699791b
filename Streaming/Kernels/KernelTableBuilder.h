#pragma once
// Fills a KernelTable from a family of kernel templates: Family::Copy<S, D>,
// Family::Mix<S, D>, Family::CopyWithGain<S, D> and Family::MixWithGain<S, D>.
#include <utility>

#include "Streaming/Kernels/ConversionKernels.h"

namespace Streaming::Detail {

template <class Family, size_t Source, size_t... Destination>
constexpr void FillRow(KernelTable& table, std::index_sequence<Destination...>)
{
    ((table.copy[Source][Destination] = &Family::template Copy<SampleKind(Source), SampleKind(Destination)>), ...);
    ((table.mix[Source][Destination] = &Family::template Mix<SampleKind(Source), SampleKind(Destination)>), ...);
    ((table.copyWithGain[Source][Destination] =
          &Family::template CopyWithGain<SampleKind(Source), SampleKind(Destination)>),
     ...);
    ((table.mixWithGain[Source][Destination] =
          &Family::template MixWithGain<SampleKind(Source), SampleKind(Destination)>),
     ...);
}

template <class Family, size_t... Source>
constexpr KernelTable BuildTable(const char* name, std::index_sequence<Source...>)
{
    KernelTable table{name, {}, {}, {}, {}};
    (FillRow<Family, Source>(table, std::make_index_sequence<kSampleKindCount>()), ...);
    return table;
}

template <class Family> constexpr KernelTable BuildTable(const char* name)
{
    return BuildTable<Family>(name, std::make_index_sequence<kSampleKindCount>());
}

} // namespace Streaming::Detail
