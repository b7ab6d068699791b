// The panel's main screen and its calibration dialog drawn by the OpenGL renderer
// (type 0, on Mesa, headless) and by the frame-buffer renderer (type 1), from the same
// document and the same state, must show the same picture: the renderers rasterise
// glyphs by their own rules, but a control out of place, a colour of its own or text set
// elsewhere is a fault of one of them.
//
// How they are compared:
// - Text: in the rectangle of every shown control with a label, the ink (pixels more
//   than kInkSteps from their row's face). Its centre, weighted by how far each pixel
//   stands out, must lie on the same row within half a pixel: with the same baseline
//   the two agree to a tenth, and a baseline a pixel off moves it by about one. Its box
//   must agree within a pixel down, 2 across at the start and 3 at the end: the OpenGL
//   renderer steps each glyph by its hinted whole-pixel advance and measures no margin,
//   the frame-buffer renderer steps by the exact advance and measures 3 pixels more, so
//   centred and right-aligned text starts up to 2 pixels apart and the longest line
//   here ends up to 3 apart. The strongest ink pixel must be the same colour within
//   kInkColourSteps.
// - Everything else, with the ink boxes of both pictures left out (grown by a pixel):
//   within kSteps per channel, no pixel excepted. The stretched edges of the button
//   pictures, which the OpenGL renderer samples with linear filtering, differ by up to
//   11 steps; 16 leaves room for another Mesa build, and a fill of another colour
//   differs by far more.
// A failure writes the OpenGL picture as "actual", the frame-buffer one as "expected"
// and their difference under the build tree's test-images/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "QSFramework/Controls/Label.h"
#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/EngineTestSupport.h"
#include "tests/Support/ImageCompare.h"

namespace {

using Platform::WindowRect;
using TestSupport::CompareOptions;
using TestSupport::Image;

constexpr int kSteps = 16;
constexpr int kInkSteps = 64;
constexpr int kFaintSteps = 16;
constexpr int kInkColourSteps = 24;
constexpr double kMiddleRows = 0.5;
constexpr int kRowPixels = 1;
constexpr int kLeftPixels = 2;
constexpr int kRightPixels = 3;
constexpr int kMaskMargin = 1;

int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (const int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

struct TextPlace {
    std::string name;
    WindowRect rect;
};

// One window's picture and where its shown labels are.
struct Screen {
    Image picture;
    std::vector<TextPlace> texts;
};

struct ScenePictures {
    Screen main;
    Screen dialog;
};

// The shown controls with a label below the window's top control (whose label is the
// window's title, which the system draws).
void CollectTexts(const QS::RCPtr<QS::LControl>& controlRCPtr, std::vector<TextPlace>& texts, bool top = true)
{
    if (!controlRCPtr->IsVisible(true))
        return;
    if (!top && !controlRCPtr->GetLabelText().IsEmpty())
        texts.push_back({controlRCPtr->GetName().ToUtf8().GetString(), PanelTest::PanelScene::RectOf(*controlRCPtr)});
    for (uint32_t i = 0; i < controlRCPtr->GetChildCount(); ++i)
        CollectTexts(controlRCPtr->GetChildAt(i), texts, false);
}

// One scene per renderer (the process holds one application at a time): the mixer
// attached with a known stepped buffer range, then the calibration dialog showing its
// instructions for the test movement.
ScenePictures Draw(int32_t rendererType)
{
    PanelTest::PanelScene::Options options;
    options.devices = {};
    options.rendererType = rendererType;
    PanelTest::PanelScene scene(options);
    ScenePictures pictures;
    if (!scene.Main()) {
        ADD_FAILURE() << "the shipped document made no main control";
        return pictures;
    }
    scene.PostChange(-2, EngineTest::Int32(1));
    scene.PostBatch(EngineTest::Values(
        {EngineTest::Record(3, EngineTest::List({EngineTest::Int32(64), EngineTest::Int32(2048), EngineTest::Int32(32)})),
         EngineTest::Record(2, EngineTest::Int32(256)), EngineTest::Record(9, EngineTest::Int32(0))}));
    pictures.main.picture = scene.Snapshot();
    CollectTexts(scene.Main(), pictures.main.texts);

    const QS::RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr = scene.OpenCalibrationDialog(false);
    if (!dialogRCPtr) {
        ADD_FAILURE() << "the shipped document made no calibration dialog";
        return pictures;
    }
    const QS::RCPtr<QS::LLabel> instructionsRCPtr =
        QS::RCPtr<QS::LLabel>::Downcast(dialogRCPtr->GetChild(QSW("instructionsTextLabel")));
    if (!instructionsRCPtr) {
        ADD_FAILURE() << "the calibration dialog has no instructions label";
        return pictures;
    }
    instructionsRCPtr->SetText(instructionsRCPtr->GetString(QSW("LABEL_TESTING_CROSSFADER")));
    scene.Step();
    pictures.dialog.picture = scene.Snapshot(PanelTest::PanelScene::WindowOf(*dialogRCPtr));
    CollectTexts(dialogRCPtr, pictures.dialog.texts);
    return pictures;
}

struct Ink {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    uint32_t strongest = 0;                           // the pixel farthest from the face
    double middle = 0;                                // the row of the ink's centre, weighted
    bool Empty() const { return right <= left; }
};

// The commonest colour of each row of the rectangle.
std::vector<uint32_t> RowFaces(const Image& image, const WindowRect& rect)
{
    std::vector<uint32_t> faces(static_cast<size_t>(rect.height));
    for (int32_t y = 0; y < rect.height; ++y) {
        std::map<uint32_t, int> counts;
        for (int32_t x = 0; x < rect.width; ++x)
            ++counts[image.At(rect.x + x, rect.y + y)];
        faces[static_cast<size_t>(y)] =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    }
    return faces;
}

// The ink of the text inside the rectangle: pixels that stand out from their row's
// commonest colour, so that a face shaded from top to bottom counts as face, and from
// their column's first pixel, so that the sides of a frame count as frame.
Ink InkIn(const Image& image, const WindowRect& within)
{
    const int32_t x0 = std::max(within.x, 0), y0 = std::max(within.y, 0);
    const WindowRect rect{x0, y0, std::min(within.x + within.width, image.width) - x0,
                          std::min(within.y + within.height, image.height) - y0};
    Ink ink{rect.x + rect.width, rect.y + rect.height, rect.x, rect.y, 0};
    if (rect.width <= 0 || rect.height <= 0)
        return ink;
    const std::vector<uint32_t> rowFace = RowFaces(image, rect);
    int strongest = 0;
    double weights = 0, rows = 0;
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
            const uint32_t pixel = image.At(x, y);
            const int distance = Distance(pixel, rowFace[static_cast<size_t>(y - rect.y)]);
            if (distance > kFaintSteps && Distance(pixel, image.At(x, rect.y)) > kFaintSteps) {
                weights += distance;
                rows += distance * (y + 0.5);
            }
            if (distance <= kInkSteps || Distance(pixel, image.At(x, rect.y)) <= kInkSteps)
                continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
            if (distance > strongest) {
                strongest = distance;
                ink.strongest = pixel;
            }
        }
    }
    ink.middle = weights > 0 ? rows / weights : 0;
    return ink;
}

std::string Describe(const Ink& ink)
{
    return "(" + std::to_string(ink.left) + ", " + std::to_string(ink.top) + ") to (" + std::to_string(ink.right) + ", " +
           std::to_string(ink.bottom) + ") middle " + std::to_string(ink.middle);
}

// The text checks of one window, and the mask that leaves its ink out of the pixel
// comparison; whether they all passed.
bool CompareTexts(const Screen& openGL, const Screen& frameBuffer, std::vector<uint8_t>& mask)
{
    const int failuresBefore = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    const Image& picture = frameBuffer.picture;
    mask.assign(picture.pixels.size(), 1);
    EXPECT_FALSE(frameBuffer.texts.empty());
    EXPECT_EQ(openGL.texts.size(), frameBuffer.texts.size());
    for (const TextPlace& place : frameBuffer.texts) {
        SCOPED_TRACE(place.name);
        const Ink expected = InkIn(frameBuffer.picture, place.rect);
        const Ink actual = InkIn(openGL.picture, place.rect);
        if (expected.Empty() || actual.Empty()) {
            ADD_FAILURE() << (expected.Empty() ? "the frame-buffer" : "the OpenGL") << " renderer shows no text";
            continue;
        }
        const std::string both = "OpenGL " + Describe(actual) + ", frame buffer " + Describe(expected);
        EXPECT_LE(std::abs(actual.middle - expected.middle), kMiddleRows) << both;
        EXPECT_LE(std::abs(actual.top - expected.top), kRowPixels) << both;
        EXPECT_LE(std::abs(actual.bottom - expected.bottom), kRowPixels) << both;
        EXPECT_LE(std::abs(actual.left - expected.left), kLeftPixels) << both;
        EXPECT_LE(std::abs(actual.right - expected.right), kRightPixels) << both;
        EXPECT_LE(Distance(actual.strongest, expected.strongest), kInkColourSteps)
            << std::hex << "text colour " << actual.strongest << " against " << expected.strongest;
        const int32_t left = std::max(std::min(actual.left, expected.left) - kMaskMargin, 0);
        const int32_t top = std::max(std::min(actual.top, expected.top) - kMaskMargin, 0);
        const int32_t right = std::min(std::max(actual.right, expected.right) + kMaskMargin, picture.width);
        const int32_t bottom = std::min(std::max(actual.bottom, expected.bottom) + kMaskMargin, picture.height);
        for (int32_t y = top; y < bottom; ++y)
            std::fill_n(mask.begin() + static_cast<ptrdiff_t>(y) * picture.width + left, right - left, uint8_t{0});
    }
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore;
}

TEST(PanelBothRenderers, MainScreenAndCalibrationDialogLookAlike)
{
    // The same font files on every machine, read again by the OpenGL renderer's
    // catalogue.
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    QS::LFontFileInfo::Clear();

    const ScenePictures frameBuffer = Draw(QS::kRendererTypeGdi);
    const ScenePictures openGL = Draw(QS::kRendererTypeOpenGL);

    const struct {
        const char* name;
        const Screen& openGL;
        const Screen& frameBuffer;
    } screens[] = {
        {"panel-main-opengl-vs-framebuffer", openGL.main, frameBuffer.main},
        {"panel-calibration-opengl-vs-framebuffer", openGL.dialog, frameBuffer.dialog},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        ASSERT_EQ(screen.openGL.picture.width, screen.frameBuffer.picture.width);
        ASSERT_EQ(screen.openGL.picture.height, screen.frameBuffer.picture.height);
        std::vector<uint8_t> mask;
        if (!CompareTexts(screen.openGL, screen.frameBuffer, mask)) {
            // The whole pictures, text and all, for the one who looks into it.
            ADD_FAILURE() << "the text differs; "
                          << TestSupport::ImagesMatch(screen.openGL.picture, screen.frameBuffer.picture,
                                                      CompareOptions().Tolerance(kSteps).Name(screen.name))
                                 .message();
            continue;
        }
        EXPECT_TRUE(TestSupport::ImagesMatch(screen.openGL.picture, screen.frameBuffer.picture,
                                             CompareOptions().Tolerance(kSteps).Mask(std::move(mask)).Name(screen.name)));
    }
}

} // namespace
