#pragma once
// The process's clock and sleeping. The clock is monotonic: it never jumps with the
// wall clock, so deadlines and intervals computed from it stay right.
#include <cstdint>

namespace Platform {

// Milliseconds since an arbitrary fixed point (the machine's start on Linux).
uint64_t MonotonicMilliseconds();

// Blocks the calling thread for at least `ms` milliseconds.
void SleepMilliseconds(uint32_t ms);

} // namespace Platform
