#include "Streaming/Kernels/ConversionKernels.h"

#include <array>

namespace Streaming {

#if defined(__x86_64__) || defined(__i386__)
const KernelTable& Sse41Kernels();
const KernelTable& Avx2Kernels();
const KernelTable& Avx512Kernels();
#endif

bool ProcessorSupports(InstructionSet set)
{
#if defined(__x86_64__) || defined(__i386__)
    // Also reached from static initialisers, which may run before the runtime's own.
    __builtin_cpu_init();
    switch (set) {
    case InstructionSet::Baseline: return true;
    case InstructionSet::Sse41: return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    case InstructionSet::Avx2: return __builtin_cpu_supports("avx2");
    // The compiler's check includes the operating system's saving of the wide registers.
    case InstructionSet::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }
    return false;
#else
    return set == InstructionSet::Baseline;
#endif
}

std::span<const KernelTable* const> KernelTables()
{
    static const KernelTable* const tables[] = {
        &ReferenceKernels(), &OptimisedKernels(),
#if defined(__x86_64__) || defined(__i386__)
        &Sse41Kernels(), &Avx2Kernels(), &Avx512Kernels(),
#endif
    };
    return tables;
}

std::span<const KernelTable* const> KernelVariants()
{
    struct Supported {
        std::array<const KernelTable*, 5> tables{};
        size_t count = 0;
    };
    static const Supported supported = [] {
        Supported found;
        for (const KernelTable* table : KernelTables())
            if (ProcessorSupports(table->needs) && found.count < found.tables.size())
                found.tables[found.count++] = table;
        return found;
    }();
    return {supported.tables.data(), supported.count};
}

// The last table the processor runs: tables are listed from the plainest up.
const KernelTable& ActiveKernels()
{
    static const KernelTable& active = *KernelVariants().back();
    return active;
}

namespace {
// Chosen while the program starts, not by the first stream that needs a kernel.
[[maybe_unused]] const KernelTable& gChosenAtStart = ActiveKernels();
} // namespace

ConversionKernel SelectConversionKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix)
{
    SampleKind source{}, destination{};
    if (!SampleKindOf(sourceFormat, source) || !SampleKindOf(destinationFormat, destination))
        return nullptr;
    return ActiveKernels().Plain(source, destination, mix);
}

GainKernel SelectGainKernel(uint32_t sourceFormat, uint32_t destinationFormat, bool mix)
{
    SampleKind source{}, destination{};
    if (!SampleKindOf(sourceFormat, source) || !SampleKindOf(destinationFormat, destination))
        return nullptr;
    return ActiveKernels().WithGain(source, destination, mix);
}

} // namespace Streaming
