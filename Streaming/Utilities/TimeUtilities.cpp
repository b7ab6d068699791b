#include "Streaming/Utilities/TimeUtilities.h"

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Time.h"

namespace Streaming {

namespace {
uint64_t ScaleCounter(int64_t frequency, int64_t count, uint64_t unitsPerSecond)
{
    if (frequency <= 0 || count <= 0)
        return 0;
    // Whole seconds and the remainder separately: the remainder is below the
    // frequency, so its product with the unit count stays far inside 64 bits.
    uint64_t f = uint64_t(frequency), c = uint64_t(count);
    return (c / f) * unitsPerSecond + (c % f) * unitsPerSecond / f;
}
} // namespace

uint64_t PerformanceCounterTo100ns(int64_t frequency, int64_t count) { return ScaleCounter(frequency, count, 10'000'000); }

uint64_t PerformanceCounterToNs(int64_t frequency, int64_t count) { return ScaleCounter(frequency, count, 1'000'000'000); }

uint64_t Now100ns()
{
    int64_t frequency = 0;
    int64_t count = Kernel::QueryPerformanceCounter(&frequency);
    return PerformanceCounterTo100ns(frequency, count);
}

void DelayMs(uint32_t ms)
{
    if (Kernel::CurrentIrql() != Kernel::PassiveLevel)
        return;
    Kernel::DelayExecution(-int64_t(ms) * 10'000);
}

} // namespace Streaming
