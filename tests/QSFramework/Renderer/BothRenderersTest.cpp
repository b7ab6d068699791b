// What the frame-buffer renderer (type 1) and the OpenGL renderer (type 0, on Mesa,
// headless) must draw alike: the control layer's alpha factor as a weight on fills,
// rectangle lists, lines, bitmaps and text; pictures fitted into a box of another
// shape; and a character the font lacks. Each scene runs through both renderers into an
// in-memory window, with exact checks of what both must show and a golden per renderer.
// Every frame is left under the build tree's test-images/both-renderers/.
//
// Tolerances: a weighted colour reaches the pixel through an 8-bit alpha, so a blend is
// within 2 steps of the exact one in either renderer; the GL's smoothed line and the
// brightest text pixel may be a few steps lighter (4 and 8). The goldens take the GL
// goldens' tolerance of 24 steps (llvmpipe's fixed point on another CPU), with as many
// pixels past it as a smoothed line end or a glyph edge may move.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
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
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/ImageCompare.h"

namespace QS {
namespace BothRenderersTests {

using GdiTest::ColorOf;
using TestSupport::BlendOver;
using TestSupport::CompareOptions;
using TestSupport::Image;

constexpr uint32_t kBackground = 0xFF303840;

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

testing::AssertionResult Near(uint32_t actual, uint32_t expected, int steps)
{
    for (const int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(Channel(actual, shift)) - static_cast<int>(Channel(expected, shift))) > steps)
            return testing::AssertionFailure() << std::hex << actual << " is not within " << std::dec << steps
                                               << " steps of " << std::hex << expected;
    }
    return testing::AssertionSuccess();
}

// The smallest rectangle holding every pixel of the area that is not the background;
// empty when there is none.
IntRect InkBox(const Image& image, const IntRect& area, const std::function<bool(uint32_t)>& inked)
{
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t y = std::max(area.y, 0); y < std::min(area.y + area.height, image.height); ++y) {
        for (int32_t x = std::max(area.x, 0); x < std::min(area.x + area.width, image.width); ++x) {
            if (!inked(image.At(x, y)))
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    return left > right ? IntRect{0, 0, 0, 0} : IntRect{left, top, right - left, bottom - top};
}

bool NotBackground(uint32_t pixel) { return pixel != kBackground; }

std::string Describe(const IntRect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

// One renderer type drawing whole frames of an in-memory window, as the application
// draws them: the renderer is also the one that fonts measure through.
class BothRenderers : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
        // The OpenGL renderer's font renderer reads the catalogue again from the DejaVu
        // configuration when it starts.
        LFontFileInfo::Clear();
    }

    ~BothRenderers() override
    {
        mApp->SetMeasurementRenderer(nullptr);
        mContext.Reset();
        mRenderer.Reset();
        if (mWindow != nullptr)
            Platform::DestroyWindow(mWindow);
    }

    bool IsOpenGL() const { return GetParam() == kRendererTypeOpenGL; }
    // The golden folder of the renderer.
    std::string Folder() const { return IsOpenGL() ? "GL" : "Gdi"; }

    void Open(int32_t width, int32_t height)
    {
        mWindow = Platform::CreateMemoryWindow(width, height);
        mRenderer = LRenderer::Create(GetParam(), {0, 0, width, height}, mWindow);
        mApp->SetMeasurementRenderer(mRenderer);
        ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, width, height}, mWindow, false, mContext), QS_S_OK);
        mWidth = width;
        mHeight = height;
    }

    // One frame over the opaque background; what the window shows afterwards.
    Image Frame(const std::string& name, const std::function<void(LRenderer&)>& draw)
    {
        mContext->GetUpdateRegion().AddRect({0, 0, mWidth, mHeight});
        mRenderer->RenderStart(mContext);
        mRenderer->FillRect({0, 0, mWidth, mHeight}, ColorOf(kBackground), true);
        draw(*mRenderer);
        mRenderer->RenderFinish(mContext);
        Image shown{mWidth, mHeight, Platform::GetWindowPixels(mWindow)};
        const std::string folder = TestSupport::TestImageDirectory() + "/both-renderers";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        EXPECT_TRUE(TestSupport::WritePng(shown, folder + "/" + Folder() + "-" + name + ".png"));
        return shown;
    }

    RCPtr<LFrameworkApp> mApp{new LFrameworkApp};
    Platform::WindowHandle mWindow = nullptr;
    RCPtr<LRenderer> mRenderer;
    ConstRCPtr<LRenderContextInfo> mContext;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

// A column per weight, the first at full weight: a fill, a kept rectangle list, a line
// three pixels wide, an opaque bitmap at its own size and one stretched, and text. Each
// shows over the background as a blend at its weight. The rectangle list is kept by the
// renderer from the first column on, so a list that carried the weight it was made at
// would show here.
TEST_P(BothRenderers, EveryBlendedDrawingShowsTheAlphaFactorAsItsWeight)
{
    constexpr float kWeights[] = {1.0f, 0.25f, 0.5f, 0.75f};
    constexpr int32_t kColumn = 72;
    constexpr uint32_t kFill = 0xFFE03020;
    constexpr uint32_t kListColor = 0xFF2090F0;
    constexpr uint32_t kLine = 0xFFFFFFFF;
    constexpr uint32_t kBitmap = 0xFF40E040;
    constexpr uint32_t kText = 0xFFFFFFFF;
    Open(kColumn * 4 + 8, 112);
    ColorRectListT<float> list;
    list.rects = {{0, 0, 12, 8}, {6, 4, 12, 8}};
    list.colors = {kListColor, 0xFFF0F020};
    const RCPtr<LBitmap> solid = GdiTest::SolidBitmap(16, 12, kBitmap);
    const RCPtr<LBitmap> pattern = GdiTest::PatternBitmap(8, 8);
    const ConstRCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 20.0f, LFont::kBold);
    const WString text(u"HI");

    const Image shown = Frame("drawing-weights", [&](LRenderer& r) {
        for (size_t i = 0; i < std::size(kWeights); ++i) {
            const int32_t x = 8 + static_cast<int32_t>(i) * kColumn;
            CAutoClip state(r, ClipSpec::State());
            r.GetCurrentState().alpha = kWeights[i];
            r.FillRect({x, 8, 24, 16}, ColorOf(kFill), true);
            r.FillColorRectList(list, {static_cast<double>(x + 32), 8.0}, true);
            r.DrawLine({static_cast<float>(x), 34.0f}, {static_cast<float>(x + 56), 34.0f}, ColorOf(kLine), 3.0f);
            r.DrawBitmap(solid, {x, 42, 16, 12}, kResizeStretch);
            r.DrawBitmap(pattern, {x + 24, 42, 24, 16}, kResizeStretch);
            r.DrawText(text, font, {x, 64}, ColorOf(kText));
        }
    });

    for (size_t i = 0; i < std::size(kWeights); ++i) {
        const double w = kWeights[i];
        const int32_t x = 8 + static_cast<int32_t>(i) * kColumn;
        SCOPED_TRACE(testing::Message() << "weight " << w);
        EXPECT_TRUE(Near(shown.At(x + 12, 16), BlendOver(kBackground, kFill, w), 2)) << "fill";
        EXPECT_TRUE(Near(shown.At(x + 34, 10), BlendOver(kBackground, kListColor, w), 2)) << "rectangle list";
        EXPECT_TRUE(Near(shown.At(x + 28, 34), BlendOver(kBackground, kLine, w), 4)) << "line";
        EXPECT_TRUE(Near(shown.At(x + 8, 48), BlendOver(kBackground, kBitmap, w), 2)) << "bitmap";
        // The stems of a bold H are wider than two pixels: their middles are the text's
        // colour at full coverage.
        uint32_t brightest = kBackground;
        for (int32_t y = 64; y < 100; ++y) {
            for (int32_t dx = 0; dx < kColumn - 8; ++dx)
                brightest = std::max(brightest, shown.At(x + dx, y) | 0xFF000000u);
        }
        EXPECT_TRUE(Near(brightest, BlendOver(kBackground, kText, w), 8)) << "text";
    }

    EXPECT_TRUE(TestSupport::MatchesGolden(shown, Folder() + "/drawing-weights",
                                           CompareOptions().Tolerance(24).AllowDifferentPixels(24)));
}

// Pictures wider and taller than their boxes, larger and smaller: each fills its box
// across the scale that is the smaller of the two and is centred along the other, in the
// same place in both renderers.
TEST_P(BothRenderers, UniformFitKeepsTheAspectInTheMiddleOfTheBox)
{
    struct Case {
        const char* name;
        int32_t width, height; // of the picture
        IntRect box;
        IntRect shown;
    };
    const Case cases[] = {
        {"wider, enlarged", 20, 10, {4, 4, 40, 30}, {4, 9, 40, 20}},
        {"taller, enlarged", 10, 20, {50, 4, 30, 40}, {55, 4, 20, 40}},
        {"wider, reduced", 40, 20, {86, 4, 20, 20}, {86, 9, 20, 10}},
        {"taller, reduced", 20, 40, {112, 4, 20, 20}, {117, 4, 10, 20}},
    };
    Open(136, 48);
    std::vector<RCPtr<LBitmap>> pictures;
    for (const Case& c : cases)
        pictures.push_back(GdiTest::PatternBitmap(c.width, c.height));
    const Image shown = Frame("uniform-fit", [&](LRenderer& r) {
        for (size_t i = 0; i < std::size(cases); ++i)
            r.DrawBitmap(pictures[i], cases[i].box, kResizeFit);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntRect around{c.box.x - 2, c.box.y - 2, c.box.width + 4, c.box.height + 4};
        const IntRect ink = InkBox(shown, around, NotBackground);
        EXPECT_EQ(Describe(ink), Describe(c.shown));
    }
    EXPECT_TRUE(TestSupport::MatchesGolden(shown, Folder() + "/uniform-fit",
                                           CompareOptions().Tolerance(24).AllowDifferentPixels(8)));
}

INSTANTIATE_TEST_SUITE_P(Renderer, BothRenderers, testing::Values(kRendererTypeOpenGL, kRendererTypeGdi),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == kRendererTypeOpenGL ? std::string("OpenGL")
                                                                      : std::string("FrameBuffer");
                         });

// A character the font lacks shows as the font's missing-glyph box in both renderers:
// the same ink, and the text after it moved on by the box's advance.
TEST(MissingGlyph, BothRenderersDrawTheFontsBox)
{
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    LFontFileInfo::Clear();
    RCPtr<LFrameworkApp> app(new LFrameworkApp);
    const ConstRCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 20.0f, 0);
    constexpr int32_t kWidth = 96, kHeight = 40;
    auto draw = [&](int32_t type, const WString& text) {
        const Platform::WindowHandle window = Platform::CreateMemoryWindow(kWidth, kHeight);
        RCPtr<LRenderer> renderer = LRenderer::Create(type, {0, 0, kWidth, kHeight}, window);
        app->SetMeasurementRenderer(renderer);
        ConstRCPtr<LRenderContextInfo> context;
        EXPECT_EQ(renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, window, false, context), QS_S_OK);
        context->GetUpdateRegion().AddRect({0, 0, kWidth, kHeight});
        renderer->RenderStart(context);
        renderer->FillRect({0, 0, kWidth, kHeight}, ColorOf(kBackground), true);
        renderer->DrawText(text, font, {8, 4}, ColorOf(0xFFFFFFFF));
        renderer->RenderFinish(context);
        Image shown{kWidth, kHeight, Platform::GetWindowPixels(window)};
        app->SetMeasurementRenderer(nullptr);
        context.Reset();
        renderer.Reset();
        Platform::DestroyWindow(window);
        return shown;
    };
    // Ink is what lies a good way from the background towards white.
    const auto inked = [](uint32_t pixel) { return Channel(pixel, 8) >= Channel(kBackground, 8) + 96; };
    const IntRect whole{0, 0, kWidth, kHeight};

    const IntRect gdiBox = InkBox(draw(kRendererTypeGdi, WString(u"\uE000")), whole, inked);
    const IntRect glBox = InkBox(draw(kRendererTypeOpenGL, WString(u"\uE000")), whole, inked);
    ASSERT_GT(gdiBox.width, 4) << "the frame-buffer renderer draws the box";
    ASSERT_GT(gdiBox.height, 8);
    // A pixel either way: the two rasterise the same outline by different rules.
    EXPECT_LE(std::abs(glBox.x - gdiBox.x), 1) << Describe(glBox) << " against " << Describe(gdiBox);
    EXPECT_LE(std::abs(glBox.y - gdiBox.y), 1) << Describe(glBox) << " against " << Describe(gdiBox);
    EXPECT_LE(std::abs(glBox.width - gdiBox.width), 1) << Describe(glBox) << " against " << Describe(gdiBox);
    EXPECT_LE(std::abs(glBox.height - gdiBox.height), 1) << Describe(glBox) << " against " << Describe(gdiBox);

    // The I after the box starts where the box's advance puts it, in both.
    for (const int32_t type : {kRendererTypeGdi, kRendererTypeOpenGL}) {
        SCOPED_TRACE(type == kRendererTypeGdi ? "frame buffer" : "OpenGL");
        const IntRect alone = InkBox(draw(type, WString(u"I")), whole, inked);
        const IntRect after = InkBox(draw(type, WString(u"\uE000I")), whole, inked);
        EXPECT_GT(after.x + after.width - (alone.x + alone.width), gdiBox.width);
    }
}

} // namespace BothRenderersTests
} // namespace QS
