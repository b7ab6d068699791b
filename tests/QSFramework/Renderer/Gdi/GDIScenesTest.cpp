// Scenes drawn through renderer type 1 into an in-memory window, as the panel draws a
// frame, and compared with what they must show. Where the result is exact (fills, rectangle
// lists, bitmaps, clips and origins, context copies) the expected picture is painted
// here from hand-written rectangles; where the pixels are the drawing library's
// (slanted lines, glyphs) the frame is compared with a checked-in golden picture, with
// exact geometric checks beside it. Every frame is left as a PNG file under the build
// tree's test-images/frames/ for a person to look at.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/Renderer/Gdi/GDIRendererFixture.h"
#include "tests/QSFramework/Renderer/SampleTextLines.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/TestScene.h"

namespace QS {
namespace GDIScenesTests {

using namespace GdiTest;
using TestSupport::CompareOptions;
using TestSupport::Image;
using TestSupport::ImagesMatch;

constexpr uint32_t kBackground = 0xFF303840;

// One rectangle of an expected picture: blended over what is there, or set.
struct Paint {
    IntRect rect;
    uint32_t color;
    bool blend = true;
};

Image Painted(int32_t width, int32_t height, const std::vector<Paint>& paints)
{
    Image image = FilledImage(width, height, 0xFFFFFFFF); // the window's own white
    for (const Paint& paint : paints) {
        for (int32_t y = std::max(paint.rect.y, 0); y < std::min(paint.rect.y + paint.rect.height, height); ++y) {
            for (int32_t x = std::max(paint.rect.x, 0); x < std::min(paint.rect.x + paint.rect.width, width); ++x) {
                uint32_t& pixel = image.pixels[static_cast<size_t>(y) * width + x];
                pixel = paint.blend ? TestSupport::Over(pixel, paint.color) : paint.color;
            }
        }
    }
    return image;
}

// Puts the source pixel `shows(x, y)` names at each pixel of `area`, over what is there.
void PaintFrom(Image& image, const IntRect& area, const std::function<uint32_t(int32_t x, int32_t y)>& shows)
{
    for (int32_t y = 0; y < area.height; ++y) {
        for (int32_t x = 0; x < area.width; ++x) {
            uint32_t& pixel = image.pixels[static_cast<size_t>(area.y + y) * image.width + area.x + x];
            pixel = TestSupport::Over(pixel, shows(x, y));
        }
    }
}

// Whether every pixel outside the rectangle is the colour.
testing::AssertionResult NothingOutside(const Image& image, const IntRect& inside, uint32_t color)
{
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool in = x >= inside.x && x < inside.x + inside.width && y >= inside.y &&
                            y < inside.y + inside.height;
            if (!in && image.At(x, y) != color)
                return testing::AssertionFailure() << "drawn at " << x << ", " << y << " outside (" << inside.x
                                                   << ", " << inside.y << ", " << inside.width << ", "
                                                   << inside.height << ")";
        }
    }
    return testing::AssertionSuccess();
}

class GdiScenes : public ::testing::Test {
protected:
    ~GdiScenes() override
    {
        if (mWindow != nullptr)
            Platform::DestroyWindow(mWindow);
    }

    // Draws one frame of the window's whole client area and returns what the window
    // shows; the frame is kept as frames/<name>.png.
    Image Frame(const std::string& name, int32_t width, int32_t height,
                const std::function<void(LRenderer&)>& draw)
    {
        if (mWindow != nullptr)
            Platform::DestroyWindow(mWindow);
        mWindow = Platform::CreateMemoryWindow(width, height);
        mRenderer = LRenderer::Create(kRendererTypeGdi, {0, 0, width, height}, mWindow);
        ConstRCPtr<LRenderContextInfo> context;
        EXPECT_EQ(mRenderer->InitRenderContextInfo({0, 0, width, height}, mWindow, false, context), QS_S_OK);
        context->GetUpdateRegion().AddRect({0, 0, width, height});
        mRenderer->RenderStart(context);
        draw(*mRenderer);
        mRenderer->RenderFinish(context);

        Image shown{width, height, Platform::GetWindowPixels(mWindow)};
        const std::string folder = TestSupport::TestImageDirectory() + "/frames";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        EXPECT_TRUE(TestSupport::WritePng(shown, folder + "/" + name + ".png"));
        return shown;
    }

    Platform::WindowHandle mWindow = nullptr;
    RCPtr<LRenderer> mRenderer;
};

TEST_F(GdiScenes, SharedTestScene)
{
    const TestSupport::TestScene scene = TestSupport::MakeTestScene();
    const Image shown = Frame("test-scene", TestSupport::TestScene::kWidth, TestSupport::TestScene::kHeight,
                              [&](LRenderer& renderer) { TestSupport::PlayTestScene(scene, renderer); });
    EXPECT_TRUE(ImagesMatch(shown, TestSupport::ExpectedSceneImage(),
                            CompareOptions().Tolerance(1).Mask(TestSupport::ExpectedSceneMask())));
}

// Blended and set fills, and frames: a pen's width is centred on the rectangle's
// edges, whose pixels lie on whole coordinates.
TEST_F(GdiScenes, FillsAndFrames)
{
    const Image shown = Frame("fills-and-frames", 96, 64, [](LRenderer& r) {
        r.FillRect({0, 0, 96, 64}, ColorOf(kBackground), false);
        r.FillRect({4, 4, 20, 12}, ColorOf(0x80FF0000), true);
        r.FillRect({14, 10, 20, 12}, ColorOf(0x8000FF00), true);
        r.FillRect({40, 4, 12, 12}, ColorOf(0xFFFFFFFF), true);
        r.FillRect({56, 4, 12, 12}, ColorOf(0x00FF0000), true);
        r.FillRect({72, 4, 12, 12}, ColorOf(0xFFFF00FF), false);
        r.FrameRect({4, 30, 20, 12}, ColorOf(0xFFFFFFFF), 1.0f);
        r.FrameRect({34, 30, 20, 12}, ColorOf(0xFFFFFF00), 3.0f);
        r.FillAndFrameRect({64, 30, 20, 12}, ColorOf(0xC00000FF), ColorOf(0xFFFF8000), 1.0f);
        r.FillAndFrameRect({4, 50, 20, 8}, ColorOf(0x00000000), ColorOf(0x80FFFFFF), 1.0f);
    });
    auto ring = [](IntRect r, int32_t half, uint32_t color) {
        // The four sides of a pen `2 * half + 1` wide around the rectangle's edges.
        const int32_t size = 2 * half + 1;
        return std::vector<Paint>{
            {{r.x - half, r.y - half, r.width + size, size}, color},
            {{r.x - half, r.y + r.height - half, r.width + size, size}, color},
            {{r.x - half, r.y + half + 1, size, r.height - size}, color},
            {{r.x + r.width - half, r.y + half + 1, size, r.height - size}, color},
        };
    };
    std::vector<Paint> paints = {
        {{0, 0, 96, 64}, kBackground, false},
        {{4, 4, 20, 12}, 0x80FF0000},
        {{14, 10, 20, 12}, 0x8000FF00},
        {{40, 4, 12, 12}, 0xFFFFFFFF},
        {{72, 4, 12, 12}, 0xFFFF00FF, false},
        {{64, 30, 20, 12}, 0xC00000FF},
    };
    for (const auto& [rect, half, color] : {std::tuple{IntRect{4, 30, 20, 12}, 0, 0xFFFFFFFFu},
                                            std::tuple{IntRect{34, 30, 20, 12}, 1, 0xFFFFFF00u},
                                            std::tuple{IntRect{64, 30, 20, 12}, 0, 0xFFFF8000u},
                                            std::tuple{IntRect{4, 50, 20, 8}, 0, 0x80FFFFFFu}}) {
        for (const Paint& side : ring(rect, half, color))
            paints.push_back(side);
    }
    EXPECT_TRUE(ImagesMatch(shown, Painted(96, 64, paints), CompareOptions().Tolerance(1)));
}

// Slanted lines, open and closed figures and even-odd fills are the drawing library's
// pixels: a golden, and nothing drawn outside the clip the figures cross.
TEST_F(GdiScenes, LinesPolylinesAndPolygons)
{
    const IntRect clip{8, 8, 112, 72};
    const Image shown = Frame("lines-and-polygons", 128, 88, [&](LRenderer& r) {
        r.FillRect({0, 0, 128, 88}, ColorOf(kBackground), false);
        CAutoClip clipped(r, ClipSpec::Clip({0, 0, 128, 88}, {8, 8, 112, 72}, nullptr, true));
        r.DrawLine({2, 12}, {60, 12}, ColorOf(0xFFFFFFFF), 1.0f);
        r.DrawLine({2, 16}, {60, 30}, ColorOf(0xFFFF4040), 1.0f);
        r.DrawLine({4, 2}, {30, 60}, ColorOf(0xFF40FF40), 2.0f);
        r.DrawLine({20, 40}, {70, 34}, ColorOf(0x8040A0FF), 3.0f);

        // A shape keeps the figure its first drawing built, so each drawing here has its own.
        PolylineT<float> segments;
        segments.points = {{64, 4}, {80, 20}, {96, 10}, {112, 26}, {126, 12}};
        PolylineT<float> zigzag = segments;
        r.DrawLineSegments(segments, ColorOf(0xFFFFFF00), {0, 0}, {1, 1}, true);
        r.DrawPolyline(zigzag, ColorOf(0xFF00FFFF), {0, 8}, {1, 1}, true);
        PolylineT<float> star;
        star.points = {{0, -12}, {7, 10}, {-11, -4}, {11, -4}, {-7, 10}};
        star.lineWidth = 2.0f;
        PolylineT<float> outline = star;
        r.FillPolygon(star, ColorOf(0xFFFF8000), {84, 60}, {1.5f, 1.5f}, true);
        r.DrawPolygon(outline, ColorOf(0xFFFFFFFF), {112, 62}, {1.2f, 1.2f}, false);
        PolylineT<float> box;
        box.points = {{0, 0}, {24, 0}, {24, 16}, {0, 16}};
        PolylineT<float> filledBox = box;
        r.DrawPolygon(box, ColorOf(0xFFC0C0C0), {40, 56}, {1, 1}, true);
        r.FillPolygon(filledBox, ColorOf(0x80FF00FF), {-6, 70}, {1, 1}, true);
    });
    EXPECT_TRUE(NothingOutside(shown, clip, kBackground));
    // Without smoothing a level one-pixel line is exactly its row.
    for (int32_t x = 16; x < 60; ++x) {
        EXPECT_EQ(shown.At(x, 12), 0xFFFFFFFFu) << x;
        EXPECT_EQ(shown.At(x, 11), kBackground) << x;
    }
    EXPECT_TRUE(TestSupport::MatchesGolden(shown, "Gdi/lines-and-polygons",
                                           CompareOptions().Tolerance(1).AllowDifferentPixels(128 * 88 / 100)));
}

TEST_F(GdiScenes, RectangleLists)
{
    ColorRectListT<float> overlapping;
    overlapping.rects = {{0, 0, 4, 3}, {2, 1, 4, 3}, {1, 2, 6, 1}};
    overlapping.colors = {0xFFFF0000, 0x8000FF00, 0xFF0000FF};
    overlapping.scaleX = overlapping.scaleY = 2.0f;
    ColorRectListT<float> rounded;
    rounded.rects = {{1, 1, 1, 1}, {3, 0, 3, 1}, {-3, 3, 5, 3}};
    rounded.colors = {0xFFFFFFFF, 0xFFFFFF00, 0xC000FFFF};
    rounded.scaleX = rounded.scaleY = 1.5f;
    ColorRectListT<float> halved;
    halved.rects = {{-3, -3, 5, 5}, {4, 0, 7, 2}};
    halved.colors = {0xFFFF00FF, 0xFF80FF80};
    halved.scaleX = 0.5f;
    halved.scaleY = 2.0f;

    const Image shown = Frame("rectangle-lists", 64, 48, [&](LRenderer& r) {
        r.FillRect({0, 0, 64, 48}, ColorOf(kBackground), false);
        r.FillColorRectList(overlapping, {4, 4}, false);
        r.FillColorRectList(rounded, {30, 4}, true);
        CAutoClip state(r, ClipSpec::State());
        CAutoClip origin(r, ClipSpec::Origin({10, 20}));
        r.FillColorRectList(halved, {20, 10}, false);
        r.FillRect({0, 0, 2, 2}, ColorOf(0xFFFFFFFF), true); // the origin is as it was after the list
    });
    const Image expected = Painted(64, 48, {
        {{0, 0, 64, 48}, kBackground, false},
        // Last first, so the first lies on top; scaled by 2 and moved by (4, 4).
        {{6, 8, 12, 2}, 0xFF0000FF},
        {{8, 6, 8, 6}, 0x8000FF00},
        {{4, 4, 8, 6}, 0xFFFF0000},
        // Scaled by 1.5, half away from zero: (-4.5, 4.5, 7.5, 4.5) is (-5, 5, 8, 5).
        {{25, 9, 8, 5}, 0xC000FFFF},
        {{35, 4, 5, 2}, 0xFFFFFF00},  // (4.5, 0, 4.5, 1.5) is (5, 0, 5, 2)
        {{32, 6, 2, 2}, 0xFFFFFFFF},  // (1.5, 1.5, 1.5, 1.5) is (2, 2, 2, 2)
        // At (10, 20) + (20, 10), scaled by (0.5, 2).
        {{32, 30, 4, 4}, 0xFF80FF80}, // (2, 0, 3.5, 4) is (2, 0, 4, 4)
        {{28, 24, 3, 10}, 0xFFFF00FF}, // (-1.5, -6, 2.5, 10) is (-2, -6, 3, 10)
        {{10, 20, 2, 2}, 0xFFFFFFFF},
    });
    EXPECT_TRUE(ImagesMatch(shown, expected, CompareOptions().Tolerance(1)));
}

// Every resize type, views of a larger image among the sources, and a translucent
// bitmap over the background.
TEST_F(GdiScenes, BitmapsInEachResizeType)
{
    const RCPtr<LBitmap> pattern10 = PatternBitmap(10, 10);
    const RCPtr<LBitmap> small = PatternBitmap(6, 5);
    const RCPtr<LBitmap> large = PatternBitmap(16, 16);
    const RCPtr<LBitmap> view = large->CreateSubBitmap({4, 3, 6, 5});
    const RCPtr<LBitmap> wide = PatternBitmap(20, 10);
    const RCPtr<LBitmap> tall = PatternBitmap(10, 20);
    const RCPtr<LBitmap> tiny = PatternBitmap(4, 4);
    const RCPtr<LBitmap> translucent = SolidBitmap(8, 8, 0x80FF8000);
    const Image shown = Frame("bitmaps", 160, 96, [&](LRenderer& r) {
        r.FillRect({0, 0, 160, 96}, ColorOf(kBackground), false);
        r.DrawBitmap(small, {2, 2, 12, 10}, kResizeStretch);
        r.DrawBitmap(translucent, {18, 2, 16, 16}, kResizeStretch);
        r.DrawBitmap(pattern10, {38, 2, 20, 25}, kResizeTile);
        r.DrawBitmap(pattern10, {62, 2, 40, 10}, kResizeTile);
        r.DrawBitmap(pattern10, {106, 2, 20, 14}, kResizeCenter);
        r.DrawBitmap(pattern10, {130, 2, 6, 4}, kResizeCenter);
        r.DrawBitmap(wide, {2, 34, 20, 20}, kResizeFit);
        r.DrawBitmap(tall, {26, 34, 20, 20}, kResizeFit);
        r.DrawBitmap(pattern10, {50, 34, 30, 20}, kResizeFit);
        r.DrawBitmap(tiny, {84, 34, 12, 12}, kResizeStretch);
        r.DrawBitmap(view, {100, 34, 6, 5}, 11);
        r.DrawBitmap(view, {110, 34, 12, 10}, kResizeTile);
        r.DrawBitmap(view, {126, 34, 24, 5}, kResizeTile);
        r.DrawBitmap(view, {2, 60, 12, 10}, kResizeStretch);
    });
    Image expected = Painted(160, 96, {{{0, 0, 160, 96}, kBackground, false}, {{18, 2, 16, 16}, 0x80FF8000}});
    auto pattern = [](int32_t dx, int32_t dy, int32_t scale, int32_t w, int32_t h) {
        return [=](int32_t x, int32_t y) { return PatternPixel((x / scale) % w + dx, (y / scale) % h + dy); };
    };
    PaintFrom(expected, {2, 2, 12, 10}, pattern(0, 0, 2, 6, 5));
    PaintFrom(expected, {38, 2, 20, 25}, pattern(0, 0, 1, 10, 10));  // 2 x 3 tiles, the last row cut
    PaintFrom(expected, {62, 2, 40, 10}, pattern(0, 0, 1, 10, 10));  // 4 across: by a brush
    PaintFrom(expected, {111, 4, 10, 10}, pattern(0, 0, 1, 10, 10)); // centred
    PaintFrom(expected, {130, 2, 6, 4}, pattern(2, 3, 1, 10, 10));   // centred in less than itself
    PaintFrom(expected, {2, 39, 20, 10}, pattern(0, 0, 1, 20, 10));  // fit: across
    PaintFrom(expected, {31, 34, 10, 20}, pattern(0, 0, 1, 10, 20)); // fit: down
    PaintFrom(expected, {55, 34, 20, 20}, pattern(0, 0, 2, 10, 10)); // fit: twice its size
    PaintFrom(expected, {84, 34, 12, 12}, pattern(0, 0, 3, 4, 4));
    PaintFrom(expected, {100, 34, 6, 5}, pattern(4, 3, 1, 6, 5));    // any type at its own size
    PaintFrom(expected, {110, 34, 12, 10}, pattern(4, 3, 1, 6, 5));  // a view tiled 2 x 2
    PaintFrom(expected, {126, 34, 24, 5}, pattern(4, 3, 1, 6, 5));   // a view by a brush
    PaintFrom(expected, {2, 60, 12, 10}, pattern(4, 3, 2, 6, 5));
    EXPECT_TRUE(ImagesMatch(shown, expected, CompareOptions().Tolerance(1)));
}

TEST_F(GdiScenes, NestedClipsAndOrigins)
{
    const Image shown = Frame("clips-and-origins", 64, 48, [](LRenderer& r) {
        r.FillRect({0, 0, 64, 48}, ColorOf(kBackground), false);
        {
            CAutoClip outer(r, ClipSpec::Clip({8, 8, 40, 30}, {8, 8, 40, 30}, nullptr, true));
            r.FillRect({-10, -10, 100, 100}, ColorOf(0xFF2060A0), true);
            {
                CAutoClip origin(r, ClipSpec::Origin({5, 5}));
                r.FillRect({0, 0, 4, 4}, ColorOf(0xFFFFFF00), true);
                // Cut by the outer clip: (20, 10, 30, 30) here is (33, 23) on, to (48, 38).
                CAutoClip inner(r, ClipSpec::Clip({20, 10, 30, 30}, {20, 10, 30, 30}, nullptr, true));
                r.FillRect({-50, -50, 200, 200}, ColorOf(0x80FF0000), true);
            }
            {
                // An absolute origin, with the clip given where it falls in the current
                // coordinates; the outer clip does not take part.
                CAutoClip absolute(r, ClipSpec::Clip({50, 2, 10, 10}, {42, -6, 10, 10}, nullptr, false));
                r.FillRect({0, 0, 20, 20}, ColorOf(0xFF00FF00), true);
            }
            // Set pixels take neither the origin nor the clip.
            r.FillRect({-8, 32, 64, 4}, ColorOf(0xFFFF00FF), false);
        }
        r.FillRect({0, 44, 64, 4}, ColorOf(0xC0FFFFFF), true);
    });
    const Image expected = Painted(64, 48, {
        {{0, 0, 64, 48}, kBackground, false},
        {{8, 8, 40, 30}, 0xFF2060A0},
        {{13, 13, 4, 4}, 0xFFFFFF00},
        {{33, 23, 15, 15}, 0x80FF0000},
        {{50, 2, 10, 10}, 0xFF00FF00},
        {{0, 32, 56, 4}, 0xFFFF00FF, false},
        {{0, 44, 64, 4}, 0xC0FFFFFF},
    });
    EXPECT_TRUE(ImagesMatch(shown, expected, CompareOptions().Tolerance(1)));
}

// DejaVu Sans and DejaVu Serif at three sizes, regular and bold: a golden, each line's
// ink inside the box MeasureText gives it, and nothing past a clip a line runs into.
TEST_F(GdiScenes, TextInTwoFamiliesThreeSizesTwoWeights)
{
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    const std::vector<SampleTextLine> lines = SampleTextLines();
    const WString text(kSampleText);
    constexpr int32_t kWidth = 560, kHeight = 352, kLeft = 6;
    const IntRect clip{kLeft, 0, 150, 24};
    std::vector<std::pair<IntRect, FloatRect>> boxes; // line box top-left, measured
    const Image shown = Frame("text", kWidth, kHeight, [&](LRenderer& r) {
        r.FillRect({0, 0, kWidth, kHeight}, ColorOf(kBackground), false);
        int32_t y = 30;
        for (const SampleTextLine& line : lines) {
            const RCPtr<LFont> font = LFont::Get(WString(line.family), line.size, line.style);
            const FloatRect measured = r.MeasureText(text, font);
            r.DrawText(text, font, {kLeft, y}, ColorOf(0xFFF0F0F0));
            boxes.push_back({{kLeft, y, 0, 0}, measured});
            // Far enough apart that each line's surroundings below hold only its own ink.
            y += static_cast<int32_t>(measured.height) + 8;
        }
        // The first line again, coloured, into a clip that cuts it.
        CAutoClip clipped(r, ClipSpec::Clip({0, 0, kWidth, kHeight}, {6, 0, 150, 24}, nullptr, true));
        r.DrawText(text, LFont::Get(QSW("DejaVu Sans"), 16.0f, LFont::kBold), {kLeft, 2}, ColorOf(0xFFFFC040));
    });

    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i);
        const IntRect at = boxes[i].first;
        const FloatRect measured = boxes[i].second;
        ASSERT_GT(measured.width, 0.0f);
        // The line box starts at the position; half-covered pixels are ink.
        const IntRect box{at.x, at.y, static_cast<int32_t>(measured.width), static_cast<int32_t>(measured.height)};
        int32_t inked = 0;
        ASSERT_LE(box.y + box.height + 3, kHeight);
        for (int32_t y = box.y - 3; y < box.y + box.height + 3; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t pixel = shown.At(x, y);
                if ((pixel & 0xFF) < ((kBackground & 0xFF) + 0xF0) / 2)
                    continue;
                ++inked;
                EXPECT_TRUE(x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
                    << "ink at " << x << ", " << y;
            }
        }
        EXPECT_GT(inked, static_cast<int32_t>(measured.width));
    }
    // Above the first line only the clipped one draws, and only inside its clip.
    Image top = shown;
    top.height = 27;
    top.pixels.resize(static_cast<size_t>(kWidth) * top.height);
    EXPECT_TRUE(NothingOutside(top, clip, kBackground));
    EXPECT_FALSE(NothingOutside(top, {0, 0, 0, 0}, kBackground)) << "the clipped line shows";

    EXPECT_TRUE(TestSupport::MatchesGolden(shown, "Gdi/text",
                                           CompareOptions().Tolerance(2).AllowDifferentPixels(kWidth * kHeight / 100)));
}

// An offscreen context drawn inside the window's frame, copied in parts, then scrolled
// and copied again.
TEST_F(GdiScenes, OffscreenContextsCopiedAndScrolled)
{
    const RCPtr<LBitmap> pattern = PatternBitmap(16, 12);
    const Image shown = Frame("offscreen-contexts", 96, 48, [&](LRenderer& r) {
        r.FillRect({0, 0, 96, 48}, ColorOf(kBackground), false);
        ConstRCPtr<LRenderContextInfo> offscreen;
        ASSERT_EQ(r.InitRenderContextInfo({0, 0, 16, 12}, nullptr, true, offscreen), QS_S_OK);
        r.RenderStart(offscreen);
        r.DrawBitmap(pattern, {0, 0, 16, 12}, kResizeStretch);
        r.FillRect({12, 8, 4, 4}, ColorOf(0x00000000), false);
        r.RenderFinish(offscreen);

        EXPECT_EQ(r.DrawContextPart(offscreen, {4, 4}, {0, 0, 16, 12}), QS_S_OK);
        EXPECT_EQ(r.DrawContextPart(offscreen, {24, 4}, {4, 2, 8, 6}), QS_S_OK);
        {
            CAutoClip clipped(r, ClipSpec::Clip({36, 4, 10, 8}, {36, 4, 10, 8}, nullptr, true));
            EXPECT_EQ(r.DrawContextPart(offscreen, {0, 0}, {0, 0, 16, 12}), QS_S_OK);
        }
        EXPECT_EQ(r.DrawContext(offscreen, {4, 3}), QS_S_OK);
        EXPECT_EQ(r.DrawContextPart(offscreen, {4, 24}, {0, 0, 16, 12}), QS_S_OK);
        EXPECT_EQ(r.DrawContext(offscreen, {-6, 0}), QS_S_OK);
        EXPECT_EQ(r.DrawContextPart(offscreen, {24, 24}, {0, 0, 16, 12}), QS_S_OK);
    });
    Image expected = Painted(96, 48, {{{0, 0, 96, 48}, kBackground, false}});
    // The drawn content (16 x 12 with a transparent corner), and the same after each
    // scroll: moved, cut to the context, the rest cleared.
    auto first = [](int32_t x, int32_t y) -> uint32_t {
        if (x < 0 || y < 0 || x >= 16 || y >= 12 || (x >= 12 && y >= 8))
            return 0;
        return PatternPixel(x, y);
    };
    auto inside = [](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < 16 && y < 12; };
    auto second = [&](int32_t x, int32_t y) { return inside(x - 4, y - 3) ? first(x - 4, y - 3) : 0u; };
    auto third = [&](int32_t x, int32_t y) { return inside(x + 6, y) ? second(x + 6, y) : 0u; };
    PaintFrom(expected, {4, 4, 16, 12}, first);
    PaintFrom(expected, {24, 4, 8, 6}, [&](int32_t x, int32_t y) { return first(x + 4, y + 2); });
    PaintFrom(expected, {36, 4, 10, 8}, first);
    PaintFrom(expected, {4, 24, 16, 12}, second);
    PaintFrom(expected, {24, 24, 16, 12}, third);
    EXPECT_TRUE(ImagesMatch(shown, expected, CompareOptions().Tolerance(1)));
}

} // namespace GDIScenesTests
} // namespace QS
