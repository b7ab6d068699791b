// Pictures of renderer type 0 on the system's GL (Mesa's llvmpipe, headless) whose
// pixels are the GL's own: text through the font renderer and the glyph atlas, smoothed
// lines and tessellated fills, linearly filtered bitmaps. Each frame is compared with a
// checked-in golden, with exact geometric checks beside it where the geometry is ours.
// Every frame is left as a PNG file under the build tree's test-images/gl-frames/.
//
// Tolerances: llvmpipe rasterises in fixed point and blends in 8-bit steps, so another
// CPU (another vector width) moves a pixel by a step or two at most; coverage of smoothed
// line ends and filtered texels may move a little more. A per-channel tolerance of 24
// absorbs that. The few pixels allowed past it (a dozen for text, 8 for shapes and
// bitmaps) are fewer than one glyph of the smallest size moved by a pixel changes (an
// 8-point S: 35), or the smallest shape left out, or a tile one pixel off.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/Renderer/Gdi/GDIRendererFixture.h"
#include "tests/QSFramework/Renderer/OpenGL/GLWindowFixture.h"
#include "tests/QSFramework/Renderer/SampleTextLines.h"
#include "tests/Support/DejaVuFonts.h"

namespace QS {
namespace GLGoldensTests {

using GdiTest::ColorOf;
using TestSupport::CompareOptions;
using TestSupport::Image;

constexpr uint32_t kBackground = 0xFF303840;
constexpr int kTolerance = 24;

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// Whether every colour channel of the two lies within `steps`.
bool Near(uint32_t a, uint32_t b, int steps)
{
    for (const int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift))) > steps)
            return false;
    }
    return true;
}

class GLGoldens : public GLWindowTest {
protected:
    ~GLGoldens() override { mApp->SetMeasurementRenderer(nullptr); }

    // As the application does: fonts are measured by its window's renderer, and the
    // glyphs' baseline lies one measured ascent below the pen.
    void OnRendererMade() override { mApp->SetMeasurementRenderer(mRenderer); }

    // One frame over the opaque background.
    Image Frame(const std::string& name, const std::function<void(LRenderer&)>& draw)
    {
        return GLWindowTest::Frame(name, [&](LRenderer& renderer) {
            renderer.FillRect({0, 0, mWidth, mHeight}, ColorOf(kBackground), true);
            draw(renderer);
        });
    }

    RCPtr<LFrameworkApp> mApp{new LFrameworkApp};
};

// Whether every pixel outside the rectangle is the background.
testing::AssertionResult NothingOutside(const Image& image, const IntRect& inside)
{
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool in =
                x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height;
            if (!in && image.At(x, y) != kBackground)
                return testing::AssertionFailure() << "drawn at " << x << ", " << y;
        }
    }
    return testing::AssertionSuccess();
}

// DejaVu Sans and DejaVu Serif at three sizes, regular and bold, from the atlas. Each
// line's ink lies in the box MeasureText gives it, and the digits, which have no
// descenders, stand on the baseline one ascent below the position: a glyph placed a row
// too high or too low, or upside down in its cell, fails here before the golden.
TEST_F(GLGoldens, TextInTwoFamiliesThreeSizesTwoWeights)
{
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    // The catalogue is read again from the DejaVu configuration when the renderer's
    // font renderer starts.
    LFontFileInfo::Clear();
    const std::vector<SampleTextLine> lines = SampleTextLines();
    const WString prefix(kSampleTextBeforeDigits);
    const WString text(kSampleText);
    constexpr int32_t kLeft = 6;
    Open(560, 352);
    struct Placed {
        int32_t y;
        FloatRect measured;
        float digitsFrom;
        int32_t baseline;
    };
    std::vector<Placed> placed;
    const Image shown = Frame("text", [&](LRenderer& r) {
        int32_t y = 30;
        for (const SampleTextLine& line : lines) {
            const ConstRCPtr<LFont> font = LFont::Get(WString(line.family), line.size, line.style);
            const FloatRect measured = r.MeasureText(text, font);
            r.DrawText(text, font, {kLeft, y}, ColorOf(0xFFF0F0F0));
            placed.push_back({y, measured, r.MeasureText(prefix, font).width, y - font->GetTop()});
            y += static_cast<int32_t>(measured.height) + 8;
        }
        // Coloured, into a clip that cuts the line.
        CAutoClip clipped(r, ClipSpec::Clip({0, 0, 560, 352}, {kLeft, 0, 150, 24}, nullptr, true));
        r.DrawText(text, LFont::Get(QSW("DejaVu Sans"), 16.0f, LFont::kBold), {kLeft, 2}, ColorOf(0xFFFFC040));
    });

    const auto inked = [&](int32_t x, int32_t y) {
        return Channel(shown.At(x, y), 0) >= (Channel(kBackground, 0) + 0xF0) / 2;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i);
        const Placed& line = placed[i];
        ASSERT_GT(line.measured.width, 0.0f);
        // filtered across the pixel boundary.
        const IntRect box{kLeft - 1, line.y - 1, static_cast<int32_t>(line.measured.width) + 2,
                          static_cast<int32_t>(line.measured.height) + 2};
        int32_t count = 0;
        for (int32_t y = box.y - 3; y < box.y + box.height + 3; ++y) {
            for (int32_t x = 0; x < shown.width; ++x) {
                if (!inked(x, y))
                    continue;
                ++count;
                EXPECT_TRUE(x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
                    << "ink at " << x << ", " << y;
            }
        }
        EXPECT_GT(count, static_cast<int32_t>(line.measured.width));
        int32_t lowest = -1;
        for (int32_t y = box.y; y < box.y + box.height; ++y) {
            for (int32_t x = kLeft + static_cast<int32_t>(line.digitsFrom) + 1; x < box.x + box.width; ++x) {
                if (inked(x, y))
                    lowest = y;
            }
        }
        EXPECT_EQ(lowest, line.baseline - 1) << "the digits end on the row above the baseline";
    }
    // Above the first line only the clipped line draws, inside its clip.
    Image top = shown;
    top.height = 27;
    top.pixels.resize(static_cast<size_t>(top.width) * top.height);
    EXPECT_TRUE(NothingOutside(top, {kLeft, 0, 150, 24}));
    EXPECT_FALSE(NothingOutside(top, {0, 0, 0, 0})) << "the clipped line shows";

    EXPECT_TRUE(TestSupport::MatchesGolden(
        shown, "GL/text", CompareOptions().Tolerance(kTolerance).AllowDifferentPixels(12)));
}

// Smoothed lines, line segments, polylines, open polygon outlines and tessellated
// (concave, self-crossing) fills, cached and uncached; the second frame replays the
// kept shapes from their lists and must show the same picture.
TEST_F(GLGoldens, LinesPolylinesAndPolygons)
{
    Open(160, 96);
    const IntRect clip{8, 8, 144, 80};
    PolylineT<float> segments;
    segments.points = {{64, 4}, {80, 20}, {96, 10}, {112, 26}, {126, 12}, {150, 30}};
    PolylineT<float> zigzag;
    zigzag.points = {{64, 4}, {80, 20}, {96, 10}, {112, 26}, {126, 12}, {150, 30}};
    // A dart: concave, filled from its list.
    PolylineT<float> dart;
    dart.points = {{0, 0}, {16, 8}, {0, 16}, {6, 8}};
    // Its edges cross, and the tessellator is given no way to add vertices where they
    // do, so it may fill in part or not at all.
    PolylineT<float> star;
    star.points = {{0, -12}, {7, 10}, {-11, -4}, {11, -4}, {-7, 10}};
    PolylineT<float> outline = star;
    outline.lineWidth = 2.0f;
    // An L: concave, and its outline left open along the left edge.
    PolylineT<float> ell;
    ell.points = {{0, 0}, {8, 0}, {8, 12}, {20, 12}, {20, 20}, {0, 20}};
    PolylineT<float> ellOutline = ell;
    auto draw = [&](LRenderer& r) {
        CAutoClip clipped(r, ClipSpec::Clip({0, 0, 160, 96}, {8, 8, 144, 80}, nullptr, true));
        r.DrawLine({2, 12.5f}, {60, 12.5f}, ColorOf(0xFFFFFFFF), 1.0f);
        r.DrawLine({2, 20}, {60, 20}, ColorOf(0xFFFFFFFF), 1.0f);
        r.DrawLine({2, 24}, {60, 38}, ColorOf(0xFFFF4040), 1.0f);
        r.DrawLine({4, 2}, {30, 50}, ColorOf(0xFF40FF40), 2.0f);
        r.DrawLine({20, 46}, {70, 40}, ColorOf(0x8040A0FF), 3.0f);
        r.DrawLineSegments(segments, ColorOf(0xFFFFFF00), {0, 0}, {1, 1}, true);
        r.DrawPolyline(zigzag, ColorOf(0xFF00FFFF), {0, 8}, {1, 1}, false);
        r.FillPolygon(dart, ColorOf(0xFFFF8000), {76, 52}, {1.5f, 1.5f}, true);
        r.FillPolygon(star, ColorOf(0xFFFF8000), {112, 70}, {1, 1}, true);
        r.DrawPolygon(outline, ColorOf(0xFFFFFFFF), {140, 62}, {1, 1}, false);
        r.FillPolygon(ell, ColorOf(0x80FF00FF), {36, 58}, {1, 1}, false);
        r.DrawPolygon(ellOutline, ColorOf(0xFFC0C0C0), {10.5f, 60.5f}, {1, 1}, true);
    };
    const Image first = Frame("lines-and-polygons", draw);
    const Image replayed = Frame("lines-and-polygons-replayed", draw);
    EXPECT_TRUE(TestSupport::ImagesMatch(replayed, first, CompareOptions().Name("lines-and-polygons-replayed")));
    EXPECT_TRUE(NothingOutside(first, clip));

    // A level line on a pixel row's centre fills that row; one on a boundary between
    // rows is smoothed into half of each.
    for (int32_t x = 16; x < 58; ++x) {
        EXPECT_TRUE(Near(first.At(x, 12), 0xFFFFFFFF, kTolerance)) << x;
        EXPECT_EQ(first.At(x, 11), kBackground) << x;
        EXPECT_EQ(first.At(x, 13), kBackground) << x;
        for (const int32_t y : {19, 20}) {
            const uint32_t red = Channel(first.At(x, y), 16);
            EXPECT_TRUE(red > Channel(kBackground, 16) + 40 && red < 0xFF - 40) << x << ", " << y << ": " << red;
        }
    }
    EXPECT_NE(first.At(88, 64), kBackground) << "inside the dart";
    EXPECT_EQ(first.At(80, 64), kBackground) << "in the dart's notch";
    // The L is filled but for its notch, and its outline has no left edge.
    EXPECT_NE(first.At(40, 64), kBackground) << "inside the upright";
    EXPECT_NE(first.At(50, 74), kBackground) << "inside the foot";
    EXPECT_EQ(first.At(50, 64), kBackground) << "the notch stays empty";
    EXPECT_NE(first.At(14, 60), kBackground) << "top edge";
    EXPECT_NE(first.At(18, 66), kBackground) << "right edge of the upright";
    EXPECT_EQ(first.At(10, 66), kBackground) << "no closing edge down the left";

    EXPECT_TRUE(TestSupport::MatchesGolden(first, "GL/lines-and-polygons",
                                           CompareOptions().Tolerance(kTolerance).AllowDifferentPixels(8)));
}

// A 2 x 2 picture of red, green, blue and white.
RCPtr<LBitmap> Corners()
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({2, 2}, ColorOf(0xFF000000));
    GdiTest::WritePixels(bitmap, [](int32_t x, int32_t y) {
        static constexpr uint32_t kColors[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
        return kColors[y][x];
    });
    return bitmap;
}

// Stretched pictures are filtered linearly between texel centres and keep solid edges
// (no blending with the unused part of their power-of-two texture); tiles and centred
// pictures at their own size show their pixels exactly, overhanging the destination.
TEST_F(GLGoldens, LinearlyFilteredBitmaps)
{
    Open(160, 96);
    const RCPtr<LBitmap> corners = Corners();
    const RCPtr<LBitmap> pattern = GdiTest::PatternBitmap(10, 10);
    const RCPtr<LBitmap> large = GdiTest::PatternBitmap(24, 24);
    const Image shown = Frame("bitmaps", [&](LRenderer& r) {
        r.DrawBitmap(corners, {4, 4, 40, 40}, kResizeStretch);
        r.DrawBitmap(pattern, {48, 4, 30, 20}, kResizeStretch);
        r.DrawBitmap(large, {84, 4, 9, 7}, kResizeStretch);
        r.DrawBitmap(pattern, {100, 4, 25, 15}, kResizeTile);
        r.DrawBitmap(pattern, {4, 50, 15, 15}, kResizeCenter);
        r.DrawBitmap(corners, {30, 50, 60, 30}, kResizeTile);
        r.DrawBitmap(large, {100, 50, 15, 15}, kResizeCenter);
    });

    // Solid corners, and the middle an even mix of all four.
    EXPECT_TRUE(Near(shown.At(4, 4), 0xFFFF0000, 4));
    EXPECT_TRUE(Near(shown.At(43, 4), 0xFF00FF00, 4));
    EXPECT_TRUE(Near(shown.At(4, 43), 0xFF0000FF, 4));
    EXPECT_TRUE(Near(shown.At(43, 43), 0xFFFFFFFF, 4));
    EXPECT_TRUE(Near(shown.At(23, 23), 0xFF808080, 16)) << std::hex << shown.At(23, 23);
    // Across the top edge red gives way to green step by step.
    for (int32_t x = 15; x < 33; ++x)
        EXPECT_LE(Channel(shown.At(x, 4), 16), Channel(shown.At(x - 1, 4), 16)) << x;
    // Tiles at their own size: exact pixels, the last column and row overhanging by 5.
    for (const auto& [x, y] : {std::pair{100, 4}, std::pair{110, 14}, std::pair{120, 14}}) {
        for (int32_t dy = 0; dy < 10; ++dy) {
            for (int32_t dx = 0; dx < 10; ++dx)
                ASSERT_TRUE(Near(shown.At(x + dx, y + dy), GdiTest::PatternPixel(dx, dy), 1)) << x + dx << ", " << y + dy;
        }
    }
    // Centred at its own size, (15 - 10) / 2 truncated; the larger one overhangs.
    EXPECT_TRUE(Near(shown.At(6, 52), GdiTest::PatternPixel(0, 0), 1));
    EXPECT_TRUE(Near(shown.At(15, 61), GdiTest::PatternPixel(9, 9), 1));
    EXPECT_TRUE(Near(shown.At(96, 46), GdiTest::PatternPixel(0, 0), 1));
    EXPECT_TRUE(Near(shown.At(119, 69), GdiTest::PatternPixel(23, 23), 1));

    EXPECT_TRUE(TestSupport::MatchesGolden(shown, "GL/bitmaps",
                                           CompareOptions().Tolerance(kTolerance).AllowDifferentPixels(8)));
}

} // namespace GLGoldensTests
} // namespace QS
