// Fitting a requested buffer size to the sizes the device accepts.
#include <gtest/gtest.h>

#include "Streaming/ControlFilter/BufferSizeFit.h"

namespace Streaming {
namespace BufferSizeFitTests {

TEST(BufferSizeFit, RequestsGoToTheNearestAcceptedSize)
{
    struct Case {
        const char* name;
        uint32_t request, minimum, maximum, step, fitted;
    };
    const Case cases[] = {
        {"a candidate stays", 96, 16, 1024, 16, 96},
        {"nearer the lower neighbour", 100, 16, 1024, 16, 96},
        {"nearer the upper neighbour", 108, 16, 1024, 16, 112},
        {"half way takes the larger", 104, 16, 1024, 16, 112},
        {"below the minimum", 8, 16, 1024, 16, 16},
        {"above the maximum", 5000, 16, 1024, 16, 1024},
        {"no step doubles", 100, 16, 1024, 0, 128},
        {"doubling from the bottom", 20, 16, 1024, 0, 16},
        // A maximum that is no candidate (a direct tap's capacity): above the last
        // candidate the nearest accepted size below answers.
        {"past the last candidate below the maximum", 999, 16, 1000, 16, 992},
        {"just past the last candidate", 993, 16, 1000, 16, 992},
        {"the odd maximum itself", 1000, 16, 1000, 16, 1000},
        {"doubling towards an odd maximum", 900, 16, 1000, 0, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitBufferSizeToSteps(c.request, c.minimum, c.maximum, c.step), c.fitted) << c.name;
}

} // namespace BufferSizeFitTests
} // namespace Streaming
