/*
 * Picks the device buffer size nearest to a request by walking the candidates up from the minimum,
 * clamping at either end.
 */
#include "Streaming/ControlFilter/BufferSizeFit.h"

#include <algorithm>

namespace Streaming {

uint32_t FitBufferSizeToSteps(uint32_t request, uint32_t minimum, uint32_t maximum, uint32_t step)
{
    if (request <= minimum)
        return minimum;
    if (request >= maximum)
        return maximum;
    uint32_t previous = minimum;
    for (uint64_t candidate = minimum; candidate <= maximum;) {
        if (candidate == request)
            return request;
        // A tie goes up: 96 between 64 and 128 gives 128.
        if (candidate > request)
            return request - previous < candidate - request ? previous : uint32_t(candidate);
        previous = uint32_t(candidate);
        // In 64 bits a step past the maximum cannot wrap, and candidate + 1 gets doubling off a
        // minimum of 0.
        candidate = step >= 1 ? candidate + step : std::max<uint64_t>(candidate * 2, candidate + 1);
    }
    return previous;
}

} // namespace Streaming
