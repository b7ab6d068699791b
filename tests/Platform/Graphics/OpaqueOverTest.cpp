// A straight pixel made opaque over a background colour, as surfaces that show no alpha
// (the memory window, the splash frame) put it.
#include "Platform/Imaging.h"

#include <gtest/gtest.h>

namespace OpaqueOverTests {

TEST(OpaqueOver, BlendsEachChannelOverTheBackgroundRoundedToNearest)
{
    // c' = c * a / 255 + b * (255 - a) / 255, rounded to nearest; the result is opaque.
    struct Case {
        const char* name;
        uint32_t pixel;
        uint32_t background;
        uint32_t shown;
    };
    const Case kCases[] = {
        {"opaque kept exactly", 0xFF123456u, 0xFF204060u, 0xFF123456u},
        {"transparent shows the background", 0x00FFFFFFu, 0xFF204060u, 0xFF204060u},
        // 255 * 128 / 255 + 32 * 127 / 255 = 143.94 -> 144; 64 * 127 / 255 = 31.87 -> 32;
        // 96 * 127 / 255 = 47.81 -> 48.
        {"half over a colour", 0x80FF0000u, 0xFF204060u, 0xFF902030u},
        // 255 * 128 / 255 = 128; 128 * 128 / 255 = 64.25 -> 64; 64 * 128 / 255 = 32.13 -> 32.
        {"half over black", 0x80FF8040u, 0xFF000000u, 0xFF804020u},
        // 255 * 1 / 255 = 1 in every channel.
        {"nearly opaque black over white", 0xFE000000u, 0xFFFFFFFFu, 0xFF010101u},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::Imaging::OpaqueOver(c.pixel, c.background), c.shown);
    }
}

} // namespace OpaqueOverTests
