#pragma once
// Comparing a rendered image with the expected one. A mismatch writes the actual,
// expected and difference pictures as PNG files under the build tree (test-images/)
// and the failure names them, with the count of differing pixels and the first one:
//
//     EXPECT_TRUE(ImagesMatch(ImageFromBitmap(*target), expected, CompareOptions().Tolerance(1)));
//
// Pixels are straight ARGB words, 0xAARRGGBB.
#include "Platform/Imaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // row by row, width * height

    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Source over an opaque pixel (0xAARRGGBB words), per channel with straight alpha,
// rounded: what expected pictures are painted with.
inline uint32_t Over(uint32_t destination, uint32_t source)
{
    const double alpha = (source >> 24) / 255.0;
    uint32_t result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double s = (source >> shift) & 0xFF;
        const double d = (destination >> shift) & 0xFF;
        result |= static_cast<uint32_t>(std::lround(s * alpha + d * (1.0 - alpha))) << shift;
    }
    return result;
}

// An image of the size with every pixel the colour.
Image FilledImage(int32_t width, int32_t height, uint32_t argb);

// Copies of pixels held elsewhere: a bitmap, a block whose rows lie `stride` bytes
// apart, or a PNG file (nothing when it cannot be read or decoded).
Image ImageFromBitmap(Platform::Imaging::Bitmap& bitmap);
Image ImageFromPixels(int32_t width, int32_t height, int32_t stride, const void* pixels);
std::optional<Image> ReadPng(const std::string& path);

// Writes the image as a PNG file; false when it cannot.
bool WritePng(const Image& image, const std::string& path);

struct CompareOptions {
    int tolerance = 0;                 // the largest difference in any channel that counts as equal
    int64_t allowedDifferentPixels = 0; // pixels beyond the tolerance that still pass
    std::vector<uint8_t> mask;         // one per pixel when not empty: 0 means not compared
    std::string name;                  // the pictures' file name stem; empty: the running test's name

    CompareOptions& Tolerance(int steps) { tolerance = steps; return *this; }
    CompareOptions& AllowDifferentPixels(int64_t count) { allowedDifferentPixels = count; return *this; }
    CompareOptions& Mask(std::vector<uint8_t> compared) { mask = std::move(compared); return *this; }
    CompareOptions& Name(std::string stem) { name = std::move(stem); return *this; }
};

// Where the pictures of failed comparisons go.
std::string TestImageDirectory();

// In the difference picture a pixel beyond the tolerance is red, one within it but not
// equal is yellow, one left out by the mask is dark blue, and an equal one is the
// expected pixel darkened, for orientation.
testing::AssertionResult ImagesMatch(const Image& actual, const Image& expected, const CompareOptions& options = {});

// For pictures whose pixels are the drawing library's (anti-aliased edges, glyphs):
// compares with the checked-in tests/Fixtures/Goldens/<goldenName>.png. A missing golden
// fails. With the environment variable KOLDIVANT_UPDATE_GOLDENS=1 it writes that file
// instead (WriteGolden) and passes, printing "golden " and what WriteGolden says
// (`tools/run goldens`). Every changed golden is looked at and checked in, those still
// within the tolerance too: a stale golden passes unnoticed until the drawing drifts a
// little further.
testing::AssertionResult MatchesGolden(const Image& actual, const std::string& goldenName,
                                       const CompareOptions& options = {});
std::string GoldenPath(const std::string& goldenName);
// Writes the picture as the golden file at `path` and says what became of it: "new
// <path>", "same <path>" (the pixels as they were: the file is left alone, so its bytes
// stay whatever the PNG encoder) or "changed <path>: " and by how much, with the previous
// picture and the difference (red beyond the options' tolerance, yellow within it)
// written under TestImageDirectory() as <name>-previous.png and <name>-difference.png
// (the options' name, else the file's). Fails only when the file cannot be written.
testing::AssertionResult WriteGolden(const Image& actual, const std::string& path, const CompareOptions& options = {});

// For pictures whose every pixel a test paints by hand from a map of rectangles: the
// checked-in golden must be exactly the map's picture (KOLDIVANT_UPDATE_GOLDENS=1 writes
// it from the map, never from what was drawn), so a golden cannot drift from its map,
// and the drawn picture must match it within one colour step of the drawing library's
// blending.
testing::AssertionResult MatchesMapGolden(const Image& actual, const Image& fromMap, const std::string& goldenName);
// Source over destination, both 0xAARRGGBB and not premultiplied, with the source's
// alpha scaled by the weight: how such maps are painted.
uint32_t BlendOver(uint32_t destination, uint32_t source, double weight = 1.0);

} // namespace TestSupport
