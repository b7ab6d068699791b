#pragma once
// The buffer sizes a device accepts at one rate: the minimum, then every step above it
// (doubling instead when there is no step) up to the maximum, and the maximum itself.
#include <cstdint>

namespace Streaming {

// The accepted size nearest to `request`: at or below the minimum the minimum, at or
// above the maximum the maximum; between two candidates the lower one only when it
// is strictly nearer. A request above the last candidate below a maximum that is no
// candidate itself gets that last candidate.
uint32_t FitBufferSizeToSteps(uint32_t request, uint32_t minimum, uint32_t maximum, uint32_t step);

} // namespace Streaming
