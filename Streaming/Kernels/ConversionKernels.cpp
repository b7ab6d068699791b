#include "Streaming/Kernels/ConversionKernels.h"

namespace Streaming {

std::span<const KernelTable* const> KernelVariants()
{
    static const KernelTable* const variants[] = {&ReferenceKernels(), &OptimisedKernels()};
    return variants;
}

ConversionKernel SelectConversionKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix)
{
    SampleKind source{}, destination{};
    if (!SampleKindOf(sourceFormat, source) || !SampleKindOf(destinationFormat, destination))
        return nullptr;
    return OptimisedKernels().Plain(source, destination, mix);
}

GainKernel SelectGainKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix)
{
    SampleKind source{}, destination{};
    if (!SampleKindOf(sourceFormat, source) || !SampleKindOf(destinationFormat, destination))
        return nullptr;
    return OptimisedKernels().WithGain(source, destination, mix);
}

} // namespace Streaming
