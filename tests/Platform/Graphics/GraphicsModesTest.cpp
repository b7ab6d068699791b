// The modes as the renderer sets them against the others: smoothing, pixel offset and
// interpolation, each pinned by a golden picture of the library's pixels with the exact
// facts beside it (no anti-aliased pixel where smoothing is off, a one-pixel line on
// its row, nearest-neighbour scaling showing source colours only).
#include "Platform/Imaging.h"
#include "tests/Support/ImageCompare.h"

#include <gtest/gtest.h>

#include <set>

namespace Platform::Imaging {
namespace GraphicsModesTests {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF1F4FA0;

std::unique_ptr<Bitmap> White(int32_t width, int32_t height)
{
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(width, height, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*bitmap, nullptr);
    EXPECT_EQ(graphics->Clear(kWhite), Status::Ok);
    return bitmap;
}

std::set<uint32_t> Colours(Bitmap& bitmap, const PixelRect& area)
{
    std::set<uint32_t> colours;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        for (int32_t x = area.x; x < area.x + area.width; ++x) {
            uint32_t p = 0;
            EXPECT_EQ(bitmap.GetPixel(x, y, &p), Status::Ok);
            colours.insert(p);
        }
    }
    return colours;
}

const TestSupport::CompareOptions kGoldenTolerance = TestSupport::CompareOptions().Tolerance(2);

// A slanted polygon, a diagonal line and a fractional rectangle, in one 40-pixel cell
// per smoothing mode: the modes without anti-aliasing draw ink or nothing.
TEST(GraphicsModes, SmoothingGolden)
{
    const SmoothingMode modes[] = {SmoothingMode::Default, SmoothingMode::HighSpeed, SmoothingMode::None,
                                   SmoothingMode::HighQuality, SmoothingMode::AntiAlias};
    std::unique_ptr<Bitmap> target = White(200, 40);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(static_cast<int>(modes[i]));
        ASSERT_EQ(graphics->SetSmoothingMode(modes[i]), Status::Ok);
        ASSERT_EQ(graphics->ResetTransform(), Status::Ok);
        ASSERT_EQ(graphics->TranslateTransform(40.0f * i, 0, MatrixOrder::Prepend), Status::Ok);
        Path star;
        const PointF points[] = {{20, 2}, {26, 18}, {4, 8}, {36, 8}, {14, 18}};
        star.AddPolygon(points);
        ASSERT_EQ(graphics->FillPath(Brush::Solid(kInk), star), Status::Ok);
        ASSERT_EQ(graphics->DrawLine({kInk, 1.5f}, {3, 22}, {37, 30}), Status::Ok);
        ASSERT_EQ(graphics->FillRectangle(Brush::Solid(kInk), {5.3f, 32.4f, 29.5f, 5.2f}), Status::Ok);
        const bool smooth = modes[i] == SmoothingMode::HighQuality || modes[i] == SmoothingMode::AntiAlias;
        EXPECT_EQ(Colours(*target, {40 * i, 0, 40, 40}).size() > 2, smooth);
    }
    EXPECT_TRUE(TestSupport::MatchesGolden(TestSupport::ImageFromBitmap(*target), "Platform/modes-smoothing",
                                           kGoldenTolerance));
}

// Anti-aliased one-pixel lines along whole coordinates: with centres on whole
// coordinates (high speed) each covers its row or column exactly; with centres on halves
// (half, high quality) it falls between two, each half covered.
TEST(GraphicsModes, PixelOffsetGolden)
{
    struct Case {
        PixelOffsetMode mode;
        bool crisp;
    };
    const Case cases[] = {
        {PixelOffsetMode::HighSpeed, true},
        {PixelOffsetMode::Default, true},
        {PixelOffsetMode::None, true},
        {PixelOffsetMode::Half, false},
        {PixelOffsetMode::HighQuality, false},
    };
    std::unique_ptr<Bitmap> target = White(100, 20);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    ASSERT_EQ(graphics->SetSmoothingMode(SmoothingMode::AntiAlias), Status::Ok);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(static_cast<int>(cases[i].mode));
        ASSERT_EQ(graphics->SetPixelOffsetMode(cases[i].mode), Status::Ok);
        const float left = 20.0f * i;
        ASSERT_EQ(graphics->DrawLine({kInk, 1}, {left + 2, 5}, {left + 18, 5}), Status::Ok);
        ASSERT_EQ(graphics->DrawLine({kInk, 1}, {left + 10, 8}, {left + 10, 18}), Status::Ok);
        uint32_t onRow = 0, aboveRow = 0;
        ASSERT_EQ(target->GetPixel(20 * i + 8, 5, &onRow), Status::Ok);
        ASSERT_EQ(target->GetPixel(20 * i + 8, 4, &aboveRow), Status::Ok);
        if (cases[i].crisp) {
            EXPECT_EQ(onRow, kInk);
            EXPECT_EQ(aboveRow, kWhite);
        } else {
            EXPECT_NE(onRow, kInk);
            EXPECT_NE(onRow, kWhite);
            EXPECT_EQ(aboveRow, onRow); // half above the line, half below
        }
    }
    EXPECT_TRUE(TestSupport::MatchesGolden(TestSupport::ImageFromBitmap(*target), "Platform/modes-pixel-offset",
                                           kGoldenTolerance));
}

// A 4 x 4 image of four colours scaled by 2.5 with each interpolation: nearest
// neighbour shows only the image's colours, the filters blend them.
TEST(GraphicsModes, InterpolationGolden)
{
    const uint32_t c[4] = {0xFFE04020, 0xFF20A040, 0xFF2040E0, 0xFFF0D000};
    std::unique_ptr<Bitmap> image = Bitmap::Create(4, 4, nullptr);
    LockedPixels locked;
    ASSERT_EQ(image->LockBits({0, 0, 4, 4}, LockMode::Write, &locked), Status::Ok);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(locked.scan0 + y * locked.stride)[x] = c[(x + 3 * y) % 4];
    }
    ASSERT_EQ(image->UnlockBits(&locked), Status::Ok);

    const InterpolationMode modes[] = {InterpolationMode::NearestNeighbor, InterpolationMode::Bilinear,
                                       InterpolationMode::HighQualityBicubic};
    std::unique_ptr<Bitmap> target = White(36, 12);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(static_cast<int>(modes[i]));
        ASSERT_EQ(graphics->SetInterpolationMode(modes[i]), Status::Ok);
        ASSERT_EQ(graphics->DrawImageRect(*image, {12.0f * i + 1, 1, 10, 10}, {0, 0, 4, 4}), Status::Ok);
        const std::set<uint32_t> colours = Colours(*target, {12 * i + 1, 1, 10, 10});
        if (modes[i] == InterpolationMode::NearestNeighbor)
            EXPECT_EQ(colours, std::set<uint32_t>(c, c + 4));
        else
            EXPECT_GT(colours.size(), 4u);
    }
    EXPECT_TRUE(TestSupport::MatchesGolden(TestSupport::ImageFromBitmap(*target), "Platform/modes-interpolation",
                                           kGoldenTolerance));
}

} // namespace GraphicsModesTests
} // namespace Platform::Imaging
