// Drawing on bitmaps: gradients, images, and the straight-pixel bookkeeping around the
// premultiplied drawing underneath.
#include "Platform/Imaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/Platform/Graphics/BitmapPixels.h"

namespace Platform::Imaging {
namespace ImageDrawingTests {

// Draws gradients and scaled images onto small bitmaps and reads the pixels back as straight ARGB,
// row by row. A test builds its bitmap, opens a Graphics on it, draws, and then reads through
// PixelAt or AllPixels while the Graphics is still open. Pixels that nothing should touch are
// mostly compared exactly; blended ones go through EXPECT_NEAR_ARGB, which allows one step per
// channel for rounding, with ExactOver as the reference for source-over. The bitmap is declared
// before its Graphics, so it is destroyed after it. The last test sends pixels through the PNG
// encoder and back.
std::vector<uint32_t> AllPixels(Bitmap& bitmap)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            pixels.push_back(PixelAt(bitmap, x, y));
    }
    return pixels;
}

// Takes the largest difference over the four channels, alpha included, so 0x80800080 against
// 0x7F800081 gives 1, not 2. The channels become int before the subtraction because an unsigned
// difference would wrap round below zero.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// Each argument stands twice in the expansion, the second time evaluated only on failure, so pass
// expressions without side effects. It ends in an open stream, so a caller can append more with
// <<; std::hex stays in force there, and an appended index prints in hexadecimal.
#define EXPECT_NEAR_ARGB(actual, expected)                                                                         \
    EXPECT_LE(ChannelDistance((actual), (expected)), 1)                                                            \
        << std::hex << "actual 0x" << (actual) << ", expected 0x" << (expected)

// Columns of an 8 x 1 bitmap filled over its whole width; pixel x shows the gradient at
// x, so with `to` at 4 the columns step a quarter of the way each.
TEST(ImageDrawing, LinearGradientInterpolatesStraightColours)
{
    // Each pair in columns is an x and the colour expected there; columns not listed go unchecked.
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t to;
        WrapMode wrap;
        std::vector<std::pair<int32_t, uint32_t>> columns;
    };
    // Red runs from 0x20 to 0x60, 16 a column, so it is 0x40 at x 2 and 0x50 at x 3. The pattern
    // repeats after 4 columns: tiled, x 6 equals x 2; reflected, x 5 equals x 3. In the last case
    // x 0 has zero alpha, so drawing leaves the new bitmap's 0x00000000 and not the gradient's
    // 0x00FF0000.
    const Case cases[] = {
        {"opaque", 0xFF204060, 0xFF60C0A0, WrapMode::Tile, {{0, 0xFF204060}, {2, 0xFF408080}, {3, 0xFF50A090}}},
        {"tiled past the end", 0xFF204060, 0xFF60C0A0, WrapMode::Tile, {{4, 0xFF204060}, {6, 0xFF408080}, {7, 0xFF50A090}}},
        {"reflected past the end", 0xFF204060, 0xFF60C0A0, WrapMode::TileFlipX, {{5, 0xFF50A090}, {6, 0xFF408080}}},
        // Straight channels meet halfway; premultiplied ones would give 0x800000FF.
        {"transparent red to opaque blue", 0x00FF0000, 0xFF0000FF, WrapMode::Tile,
         {{0, 0x00000000}, {2, 0x80800080}, {3, 0xC04000C0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Bitmap> bitmap = Bitmap::Create(8, 1, nullptr);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*bitmap, nullptr);
        ASSERT_EQ(graphics->FillRectangleLinearGradient({0, 0, 8, 1}, {0, 0}, {4, 0}, c.from, c.to, c.wrap), Status::Ok);
        for (auto [x, expected] : c.columns) {
            SCOPED_TRACE(x);
            EXPECT_NEAR_ARGB(PixelAt(*bitmap, x, 0), expected);
        }
    }
}

TEST(ImageDrawing, GradientFillsOnlyTheRectangleInsideTheBitmap)
{
    // A partly transparent, uneven value fills the bitmap, so a pixel touched by mistake would be
    // seen to change.
    std::unique_ptr<Bitmap> bitmap = FromPixels(3, 2, std::vector<uint32_t>(6, 0x12345678));
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*bitmap, nullptr);
    // Reaches past the right and bottom edges; a vertical gradient, so rows differ.
    ASSERT_EQ(graphics->FillRectangleLinearGradient({1, 1, 100, 100}, {0, 0}, {0, 2}, 0xFF000000, 0xFF0000FF,
                                                    WrapMode::Tile),
              Status::Ok);
    // The rectangle starts at (1, 1), so the whole first row and the first pixel of the second
    // keep their value. The gradient runs from y 0 to y 2, which puts row 1 halfway: blue 0x80.
    // Being opaque, it hides what was there.
    EXPECT_EQ(AllPixels(*bitmap), (std::vector<uint32_t>{0x12345678, 0x12345678, 0x12345678, 0x12345678,
                                                          0xFF000080, 0xFF000080}));

    // Two equal points give a gradient no direction and no length, so the call is refused.
    EXPECT_EQ(graphics->FillRectangleLinearGradient({0, 0, 3, 2}, {1, 1}, {1, 1}, 0xFF000000, 0xFFFFFFFF,
                                                    WrapMode::Tile),
              Status::InvalidParameter)
        << "the two points are one";
    EXPECT_EQ(graphics->LastStatus(), Status::InvalidParameter);
    // The rectangle starts at x 5 on a bitmap 3 wide; lying wholly outside is no error, unlike the
    // points above.
    EXPECT_EQ(graphics->FillRectangleLinearGradient({5, 5, 3, 2}, {0, 0}, {1, 0}, 0xFF000000, 0xFFFFFFFF,
                                                    WrapMode::Tile),
              Status::Ok)
        << "nothing to fill";
    EXPECT_EQ(PixelAt(*bitmap, 0, 0), 0x12345678u);
}

// Straight source-over of two pixels, computed exactly and rounded once.
uint32_t ExactOver(uint32_t paint, uint32_t under)
{
    // Worked through for 0x80FF0000 over 0xFF101010: sa is 128 / 255, about 0.502, and da and oa
    // are 1. Red is 255 * 0.502 + 16 * 0.498, about 136 or 0x88, green and blue are about 8, and
    // the result is 0xFF880808.
    const double sa = (paint >> 24) / 255.0;
    const double da = (under >> 24) / 255.0;
    const double oa = sa + da * (1 - sa);
    uint32_t out = static_cast<uint32_t>(std::lround(oa * 255)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const double s = ((paint >> shift) & 0xFF) * sa;
        const double d = ((under >> shift) & 0xFF) * da * (1 - sa);
        // Dividing by oa turns the weighted sum back into a straight colour. It needs oa above
        // zero, which holds because every paint passed in has an alpha of at least 0x80.
        out |= static_cast<uint32_t>(std::lround((s + d) / oa)) << shift;
    }
    return out;
}

// Straight pixels survive drawing at every alpha: those nothing drew on keep their
// exact values (colour under zero alpha included), those drawn over by a colour of at
// least half opacity land within one step of exact straight source-over. Row 0 is
// drawn over with a transparent image, row 1 with the paint.
TEST(ImageDrawing, StraightPixelsSurviveDrawing)
{
    // Pixel x has alpha x, and its colour channels vary with x too. At x 0 the value is
    // 0x00000DFF, a colour under zero alpha that would be lost if the pixel were premultiplied and
    // turned back.
    std::vector<uint32_t> background;
    for (uint32_t alpha = 0; alpha < 256; ++alpha)
        background.push_back(alpha << 24 | ((alpha * 37) & 0xFF) << 16 | ((alpha * 91 + 13) & 0xFF) << 8 | (255 - alpha));
    std::vector<uint32_t> rows = background;
    rows.insert(rows.end(), background.begin(), background.end());
    // White under zero alpha: if the image's colour leaked into the drawing, row 0 would show it.
    std::unique_ptr<Bitmap> clear = FromPixels(1, 1, {0x00FFFFFF});

    // The result's alpha is never below the paint's. Going back from premultiplied to straight
    // divides by that alpha, which enlarges rounding errors: about twofold at 0x80, and far more
    // at low alphas, where one step would no longer be enough.
    for (uint32_t paint : {0x80336699u, 0xC0FF0080u, 0xFE010203u}) {
        SCOPED_TRACE(testing::Message() << std::hex << paint);
        std::unique_ptr<Bitmap> bitmap = FromPixels(256, 2, rows);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*bitmap, nullptr);
        std::unique_ptr<Bitmap> dab = FromPixels(1, 1, {paint});
        // A single pixel stretched over 256 columns covers the whole row with one colour.
        ASSERT_EQ(graphics->DrawImage(*clear, {0, 0, 256, 1}), Status::Ok);
        ASSERT_EQ(graphics->DrawImage(*dab, {0, 1, 256, 1}), Status::Ok);
        // The same through a gradient whose two ends are the paint.
        std::unique_ptr<Bitmap> filled = FromPixels(256, 1, background);
        std::unique_ptr<Graphics> filler = Graphics::FromBitmap(*filled, nullptr);
        // Equal end colours make the gradient a flat fill, while the two points still differ, as
        // the call requires.
        ASSERT_EQ(filler->FillRectangleLinearGradient({0, 0, 256, 1}, {0, 0}, {1, 0}, paint, paint, WrapMode::Tile),
                  Status::Ok);
        for (int32_t x = 0; x < 256; ++x) {
            SCOPED_TRACE(x);
            const uint32_t under = background[static_cast<size_t>(x)];
            // Compared exactly, since a pixel that received no paint must not go through any
            // rounding.
            EXPECT_EQ(PixelAt(*bitmap, x, 0), under);
            EXPECT_NEAR_ARGB(PixelAt(*bitmap, x, 1), ExactOver(paint, under));
            EXPECT_NEAR_ARGB(PixelAt(*filled, x, 0), ExactOver(paint, under));
        }
    }
}

TEST(ImageDrawing, DrawImageScalesTheWholeImageIntoTheRectangle)
{
    const uint32_t a = 0x80FF0000;
    const uint32_t b = 0xFF00FF00;
    const uint32_t o = 0xFF101010; // the target's opaque background
    struct Case {
        const char* name;
        InterpolationMode interpolation;
        PixelRect destination;
        std::vector<uint32_t> expected; // the 4 x 3 target afterwards
    };
    // Over the opaque background a becomes 0xFF880808, and the opaque b replaces it. Doubling
    // gives each source pixel two columns and two rows. In the clipped case a falls on column -1
    // and b on column 0, so the image is scaled to the full rectangle first and not squeezed into
    // the visible part. An empty destination succeeds and draws nothing.
    const Case cases[] = {
        {"one to one, half-transparent over opaque", InterpolationMode::HighQualityBicubic, {1, 1, 2, 1},
         {o, o, o, o, /**/ o, 0xFF880808, b, o, /**/ o, o, o, o}},
        {"doubled, nearest neighbour", InterpolationMode::NearestNeighbor, {0, 1, 4, 2},
         {o, o, o, o, /**/ 0xFF880808, 0xFF880808, b, b, /**/ 0xFF880808, 0xFF880808, b, b}},
        {"clipped at the left edge", InterpolationMode::NearestNeighbor, {-1, 0, 2, 1},
         {b, o, o, o, /**/ o, o, o, o, /**/ o, o, o, o}},
        {"empty destination", InterpolationMode::NearestNeighbor, {0, 0, 0, 3},
         {o, o, o, o, /**/ o, o, o, o, /**/ o, o, o, o}},
    };
    std::unique_ptr<Bitmap> image = FromPixels(2, 1, {a, b});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh target, as the expected values describe one drawing on an
        // untouched background.
        std::unique_ptr<Bitmap> target = FromPixels(4, 3, std::vector<uint32_t>(12, o));
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
        ASSERT_EQ(graphics->SetInterpolationMode(c.interpolation), Status::Ok);
        ASSERT_EQ(graphics->DrawImage(*image, c.destination), Status::Ok);
        const std::vector<uint32_t> actual = AllPixels(*target);
        // The index runs along the rows of the 4 x 3 target, so 5 is x 1, y 1.
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR_ARGB(actual[i], c.expected[i]) << " at " << i;
    }
}

// The modes the colorizing code uses: a uniform image scaled up with the high-quality
// filter stays uniform to its edges, and copy mode replaces instead of blending.
TEST(ImageDrawing, HighQualityScalingAndCopyMode)
{
    // With all four pixels alike, the filter can change the result only by mixing in something
    // from outside the image, which would show as faded edges. Scaling by 3.5 and 2.5 puts the
    // samples between source pixels.
    std::unique_ptr<Bitmap> image = FromPixels(2, 2, std::vector<uint32_t>(4, 0x80336699));
    std::unique_ptr<Bitmap> target = Bitmap::Create(7, 5, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    ASSERT_EQ(graphics->SetSmoothingMode(SmoothingMode::HighQuality), Status::Ok);
    ASSERT_EQ(graphics->SetInterpolationMode(InterpolationMode::HighQualityBicubic), Status::Ok);
    ASSERT_EQ(graphics->SetPixelOffsetMode(PixelOffsetMode::HighQuality), Status::Ok);
    ASSERT_EQ(graphics->SetCompositingMode(CompositingMode::SourceOver), Status::Ok);
    ASSERT_EQ(graphics->DrawImage(*image, {0, 0, 7, 5}), Status::Ok);
    // The target started out transparent, so source-over must give back the image's own colour,
    // half-transparent alpha included.
    for (uint32_t pixel : AllPixels(*target))
        EXPECT_NEAR_ARGB(pixel, 0x80336699u);

    std::unique_ptr<Bitmap> clear = FromPixels(1, 1, {0x00000000});
    // A fully transparent image changes nothing under source-over; only copy mode can bring the
    // pixel to zero.
    ASSERT_EQ(graphics->SetCompositingMode(CompositingMode::SourceCopy), Status::Ok);
    ASSERT_EQ(graphics->DrawImage(*clear, {2, 2, 1, 1}), Status::Ok);
    EXPECT_EQ(PixelAt(*target, 2, 2), 0u);
    // The next pixel to the right shows that the copy stayed within its one-pixel destination.
    EXPECT_NEAR_ARGB(PixelAt(*target, 3, 2), 0x80336699u);
}

TEST(ImageDrawing, ModesOutOfRangeAreRefused)
{
    std::unique_ptr<Bitmap> target = Bitmap::Create(1, 1, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    EXPECT_EQ(graphics->SetSmoothingMode(static_cast<SmoothingMode>(5)), Status::InvalidParameter);
    EXPECT_EQ(graphics->SetInterpolationMode(static_cast<InterpolationMode>(-1)), Status::InvalidParameter);
    EXPECT_EQ(graphics->SetPixelOffsetMode(static_cast<PixelOffsetMode>(5)), Status::InvalidParameter);
    EXPECT_EQ(graphics->SetCompositingMode(static_cast<CompositingMode>(2)), Status::InvalidParameter);
    // All the calls above fail with the same status, so this shows that a refusal is recorded, not
    // which one.
    EXPECT_EQ(graphics->LastStatus(), Status::InvalidParameter);
    // The two points differ here, so only the wrap mode can be the reason for the refusal.
    EXPECT_EQ(graphics->FillRectangleLinearGradient({0, 0, 1, 1}, {0, 0}, {1, 0}, 0, 0, static_cast<WrapMode>(9)),
              Status::InvalidParameter);
    EXPECT_EQ(graphics->SetSmoothingMode(SmoothingMode::AntiAlias), Status::Ok);
    // LastStatus follows the latest call: a success clears the earlier failure.
    EXPECT_EQ(graphics->LastStatus(), Status::Ok);
}

// Encoding keeps every straight value, colour under zero alpha included.
TEST(ImageEncode, PngRoundTripKeepsEveryPixel)
{
    // 0x00706080 and 0x01020304 are the telling values: premultiplied to eight bits, the first
    // would lose its colour entirely and the second nearly all of it.
    const std::vector<uint32_t> pixels = {0x80102080, 0x00706080, 0xFFFFFFFF, 0x01020304, 0x7F80FF00, 0x00000000};
    std::unique_ptr<Bitmap> bitmap = FromPixels(3, 2, pixels);
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePng(*bitmap, &png), Status::Ok);
    // Starts as an error, so Ok can only have come from Decode.
    Status status = Status::GenericError;
    std::unique_ptr<Bitmap> decoded = Bitmap::Decode(png, &status);
    ASSERT_EQ(status, Status::Ok);
    EXPECT_EQ(decoded->Width(), 3);
    EXPECT_EQ(decoded->Height(), 2);
    EXPECT_EQ(AllPixels(*decoded), pixels);
    // Without a vector to receive the bytes, the call is refused with a status.
    EXPECT_EQ(EncodePng(*bitmap, nullptr), Status::InvalidParameter);
}

} // namespace ImageDrawingTests
} // namespace Platform::Imaging
