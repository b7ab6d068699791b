// The in-memory window: client pixels, copies put over white and clipped, the record of
// copies, resizing, and the screen resolution.
#include "Platform/Windowing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Platform {
namespace MemoryWindowTests {

// Each test builds its own window through MakeWindow, whose deleter destroys it when the test or
// loop pass ends, then feeds it source words and reads back two separate results: the pixel buffer
// and the list of copies. Pixels are row-major 32-bit words with alpha in the top byte, and the
// copy's stride argument is in bytes. The screen resolution takes no window, so it is the one
// state here that outlives a test.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// unique_ptr calls this only for a non-null pointer, so a refused creation is never passed to
// DestroyWindow.
struct WindowCloser {
    void operator()(WindowObject* window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<WindowObject, WindowCloser>;

OwnedWindow MakeWindow(int32_t width, int32_t height)
{
    return OwnedWindow(CreateMemoryWindow(width, height));
}

// Rows lie end to end without padding, so (3, 3) in a 4 x 4 window is word 15. The index is
// unchecked: x and y must lie inside the client area.
uint32_t PixelAt(WindowHandle window, int32_t x, int32_t y)
{
    int32_t width = 0, height = 0;
    GetClientSize(window, &width, &height);
    return GetWindowPixels(window)[static_cast<size_t>(y * width + x)];
}

TEST(MemoryWindow, StartsWhiteAtItsSizeAndRefusesNoArea)
{
    const OwnedWindow window = MakeWindow(5, 3);
    ASSERT_NE(window, nullptr);
    int32_t width = 0, height = 0;
    GetClientSize(window.get(), &width, &height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(GetWindowPixels(window.get()), std::vector<uint32_t>(15, kWhite));
    EXPECT_TRUE(GetWindowCopies(window.get()).empty());

    // The first pair is spelled out to give the list its element type; the bare braces after it
    // rely on that. Each size has just one bad dimension, so both must be checked.
    for (const auto& [w, h] : {std::pair{0, 3}, {5, 0}, {-1, 3}, {5, -2}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_EQ(CreateMemoryWindow(w, h), nullptr);
    }
    // Both variables still hold 5 and 3, so the zeros prove that a null window writes the outputs
    // rather than leaving them alone.
    GetClientSize(nullptr, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(GetWindowPixels(nullptr).empty());
    EXPECT_TRUE(GetWindowCopies(nullptr).empty());
}

TEST(MemoryWindow, PutsEachPixelOverWhite)
{
    // c' = c * a / 255 + 255 * (255 - a) / 255, rounded to nearest.
    struct Case {
        const char* name;
        uint32_t source;
        uint32_t shown;
    };
    const Case cases[] = {
        {"opaque kept exactly", 0xFF123456u, 0xFF123456u},
        {"transparent is white", 0x00123456u, kWhite},
        // 0 * 128 / 255 + 255 * 127 / 255 = 127; 200 * 128 / 255 + 127 = 227.39 -> 227;
        // 255 * 128 / 255 + 127 = 255.
        {"half transparent", 0x8000C8FFu, 0xFF7FE3FFu},
        // 10 * 1 / 255 + 254 = 254.04 -> 254; 250 / 255 + 254 = 254.98 -> 255.
        {"nearly transparent", 0x010AFA00u, 0xFFFEFFFEu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnedWindow window = MakeWindow(2, 1);
        const uint32_t pixel = c.source;
        // The pixel goes to column 1, leaving column 0 to show that the neighbour stays untouched.
        CopyPixelsToWindow(window.get(), &pixel, 4, {0, 0, 1, 1}, 1, 0);
        EXPECT_EQ(PixelAt(window.get(), 0, 0), kWhite);
        EXPECT_EQ(PixelAt(window.get(), 1, 0), c.shown);
    }
}

TEST(MemoryWindow, CopiesARectangleClippedToTheClientAreaAndRecordsItUnclipped)
{
    // A 6 x 4 source whose rows are 8 words apart; pixel (x, y) holds 0xFF0000yx.
    constexpr int32_t kStrideWords = 8;
    // Words 6 and 7 of each row keep this red filler, so a copy that ignored the stride would show
    // it or shift the rows. Pixel (2, 1) is word 1 * 8 + 2 = 10 and holds 0xFF000012.
    std::vector<uint32_t> source(static_cast<size_t>(kStrideWords * 4), 0xFFFF0000u);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 6; ++x)
            source[y * kStrideWords + x] = 0xFF000000u | (y << 4) | x;
    }
    struct Case {
        const char* name;
        WindowRect from;
        int32_t x, y;
        // The window pixel and the source pixel it must show; every other stays white.
        std::vector<std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>> shown;
    };
    // Clipping at the top left must advance the source too: placed at (-2, -2), source pixel (2,
    // 2) lands on (0, 0), and the eight others fall outside.
    const Case cases[] = {
        {"inside, from an inner rectangle",
         {2, 1, 2, 2},
         1,
         0,
         {{{1, 0}, {2, 1}}, {{2, 0}, {3, 1}}, {{1, 1}, {2, 2}}, {{2, 1}, {3, 2}}}},
        {"over the top-left corner", {0, 0, 3, 3}, -2, -2, {{{0, 0}, {2, 2}}}},
        {"over the bottom-right corner", {0, 0, 3, 3}, 3, 2, {{{3, 2}, {0, 0}}}},
        {"wholly outside", {0, 0, 2, 2}, 4, 0, {}},
        {"empty", {0, 0, 0, 2}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnedWindow window = MakeWindow(4, 3);
        CopyPixelsToWindow(window.get(), source.data(), kStrideWords * 4, c.from, c.x, c.y);
        std::vector<uint32_t> expected(12, kWhite);
        for (const auto& [at, from] : c.shown) {
            expected[static_cast<size_t>(at.second * 4 + at.first)] =
                source[static_cast<size_t>(from.second * kStrideWords + from.first)];
        }
        EXPECT_EQ(GetWindowPixels(window.get()), expected);
        // The record joins the requested destination with the source's size, so the top-left case
        // gives {-2, -2, 3, 3}; wholly clipped and empty copies are recorded as well.
        EXPECT_EQ(GetWindowCopies(window.get()), (std::vector<WindowRect>{{c.x, c.y, c.from.width, c.from.height}}));
    }
}

TEST(MemoryWindow, RecordsCopiesInOrderUntilCleared)
{
    const OwnedWindow window = MakeWindow(4, 4);
    const uint32_t pixels[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    CopyPixelsToWindow(window.get(), pixels, 8, {0, 0, 2, 2}, 2, 2);
    CopyPixelsToWindow(window.get(), pixels, 8, {1, 0, 1, 1}, 0, 0);
    EXPECT_EQ(GetWindowCopies(window.get()), (std::vector<WindowRect>{{2, 2, 2, 2}, {0, 0, 1, 1}}));
    ClearWindowCopies(window.get());
    EXPECT_TRUE(GetWindowCopies(window.get()).empty());
    // Clearing the record leaves the pixels. This one is the second copy's, read from source
    // column 1.
    EXPECT_EQ(PixelAt(window.get(), 0, 0), 0xFF000002u);
    EXPECT_EQ(PixelAt(window.get(), 3, 3), 0xFF000004u);
    // A null window takes nothing and records nothing.
    CopyPixelsToWindow(nullptr, pixels, 8, {0, 0, 2, 2}, 0, 0);
    ClearWindowCopies(nullptr);
}

TEST(MemoryWindow, ResizingKeepsThePixelsThatStillFit)
{
    const OwnedWindow window = MakeWindow(3, 2);
    const uint32_t pixels[6] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u};
    CopyPixelsToWindow(window.get(), pixels, 12, {0, 0, 3, 2}, 0, 0);

    // Pixels keep their coordinates, not their buffer index: rows 1 2 3 and 4 5 6 become 1 2, 4 5
    // and a new white row.
    SetClientSize(window.get(), 2, 3);
    int32_t width = 0, height = 0;
    GetClientSize(window.get(), &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(GetWindowPixels(window.get()),
              (std::vector<uint32_t>{0xFF000001u, 0xFF000002u, 0xFF000004u, 0xFF000005u, kWhite, kWhite}));

    // An existing window may shrink to no area, although creating one that way is refused.
    SetClientSize(window.get(), 0, 0);
    EXPECT_TRUE(GetWindowPixels(window.get()).empty());
    // Nothing to copy into, yet the copy is recorded.
    CopyPixelsToWindow(window.get(), pixels, 12, {0, 0, 1, 1}, 0, 0);
    // The first copy, made before both resizes, is still counted, so resizing does not clear the
    // record.
    EXPECT_EQ(GetWindowCopies(window.get()).size(), 2u);
}

TEST(MemoryWindow, ScreenResolutionIs96UntilSet)
{
    EXPECT_EQ(GetScreenResolution(), 96);
    SetScreenResolution(120);
    EXPECT_EQ(GetScreenResolution(), 120);
    // Puts the shared value back for later tests in the same process, including a repeat of this
    // one, which expects 96 at its start.
    SetScreenResolution(96);
}

} // namespace MemoryWindowTests
} // namespace Platform
