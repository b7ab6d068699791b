#pragma once
// The driver's time base: performance-counter readings in 100-ns and nanosecond
// units, and a delay that only waits where waiting is allowed.
#include <cstdint>

namespace Streaming {

// count x 10^7 / frequency without overflowing 64 bits.
uint64_t PerformanceCounterTo100ns(int64_t frequency, int64_t count);
uint64_t PerformanceCounterToNs(int64_t frequency, int64_t count);
// The current performance counter in 100-ns units.
uint64_t Now100ns();

// Waits `ms` milliseconds at PASSIVE_LEVEL; above it returns at once.
void DelayMs(uint32_t ms);

} // namespace Streaming
