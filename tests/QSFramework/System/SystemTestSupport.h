#pragma once
// Bounds and helpers shared by the thread and event tests. Every wait here has a
// bound; a test that hits one has found a hang.
#include <cstdint>
#include <functional>

#include "Platform/Time.h"

namespace QS::Testing {

// Long enough for a loaded sanitizer build, short enough to fail a hang quickly.
inline constexpr uint32_t kBoundMs = 10000;
// How long a test watches for something that must not happen.
inline constexpr uint32_t kQuietMs = 50;

// Polls `condition` until it holds or kBoundMs have passed; answers whether it held.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kBoundMs;
    while (!condition()) {
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(1);
    }
    return true;
}

} // namespace QS::Testing
