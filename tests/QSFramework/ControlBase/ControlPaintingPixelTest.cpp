// The test skin's main control painted by its root window on the frame-buffer renderer,
// whole and for one dirty rectangle, at 96 and 144 DPI, and compared with golden
// pictures. The goldens are painted from the hand-written maps below, pixel by pixel,
// never through the renderer under test; KOLDIVANT_UPDATE_GOLDENS=1 writes them from the maps again. The
// same tree is hit-tested against its parts' pixels, and a label's ink is probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"
#include "tests/Support/TestSkin.h"

namespace QS {
namespace ControlPaintingPixelTests {

using TestSupport::Image;

// One rectangle of a map: a colour, or the knob's 2 x 2 tile repeated from the
// rectangle's corner. Straight-alpha colours, laid over what the map painted before.
struct MapPaint {
    IntRect rect;
    uint32_t argb = 0;
    bool knobTile = false;
};

constexpr uint32_t kKnobTile[4] = {0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF};
// The panel part: one colour at four alphas, by quarter (the 2 x 2 image, stretched with
// the nearest pixel).
constexpr uint32_t kPanelOpaque = 0xFF203040;
constexpr uint32_t kPanelHalf = 0x80203040;
constexpr uint32_t kPanelQuarter = 0x40203040;
constexpr uint32_t kLed = 0xFF30D040;
constexpr uint32_t kOutside = 0xFFFF00FF;

// The window is 320 x 200 device pixels at both scales; the main control fills it.
// Knob, panel and LED placed as the skin's layouts put them (the panel draws on top,
// as it does not clip); the LED part is 2 x 2 device pixels, centred in the LED.
const std::vector<MapPaint> kMainAt96 = {
    {{0, 0, 160, 100}, kPanelOpaque},     {{160, 0, 160, 100}, kPanelHalf}, {{0, 100, 160, 100}, kPanelQuarter},
    {{4, 36, 48, 48}, 0, true},
    {{8, 100, 18, 13}, kPanelOpaque},     {{26, 100, 18, 13}, kPanelHalf},  {{8, 113, 18, 13}, kPanelQuarter},
    {{24, 111, 2, 2}, kLed},
};
// The panel is 54 x 39: its odd middle row goes to the upper half.
const std::vector<MapPaint> kMainAt144 = {
    {{0, 0, 160, 100}, kPanelOpaque},     {{160, 0, 160, 100}, kPanelHalf}, {{0, 100, 160, 100}, kPanelQuarter},
    {{6, 54, 72, 72}, 0, true},
    {{12, 150, 27, 20}, kPanelOpaque},    {{39, 150, 27, 20}, kPanelHalf},  {{12, 170, 27, 19}, kPanelQuarter},
    {{36, 167, 2, 2}, kLed},
};

// Across the quarters' corners, the knob's lower part, the panel and the LED.
constexpr IntRect kDirtyRect{0, 60, 170, 120};

// Source over destination, both straight alpha.
bool Inside(const IntRect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

// The map painted on a clear picture; only inside `within`, the rest kOutside.
Image Painted(const std::vector<MapPaint>& map, int32_t width, int32_t height, const IntRect& within)
{
    Image image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& pixel = image.pixels[static_cast<size_t>(y) * width + x];
            if (!Inside(within, x, y)) {
                pixel = kOutside;
                continue;
            }
            for (const MapPaint& paint : map) {
                if (!Inside(paint.rect, x, y))
                    continue;
                const uint32_t color =
                    paint.knobTile ? kKnobTile[((y - paint.rect.y) % 2) * 2 + (x - paint.rect.x) % 2] : paint.argb;
                pixel = TestSupport::BlendOver(pixel, color);
            }
        }
    }
    return image;
}

class ControlPaintingPixelTest : public SkinModelTesting::TestSkinWindowTest {
protected:
    void ReleaseTestObjects() override
    {
        mMainRCPtr = nullptr;
        // The renderer's bitmap cache holds colorized copies of the skin's parts.
        mContext = nullptr;
        mRenderer = nullptr;
    }

    // The main control as the root of a new window at that DPI, laid out, with a clear
    // picture to paint on.
    void OpenMain(uint32_t dpi)
    {
        OpenWindowAt(dpi, mRenderer).services.clientSize = {kWidth, kHeight};
        mMainRCPtr = CreateRoot(QSW("main"));
        ASSERT_TRUE(mMainRCPtr);
        mContext = nullptr;
        ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, mContext), QS_S_OK);
    }

    // The window's paint of the dirty rectangle. Outside it the picture is first set to
    // kOutside and inside it cleared, so a pixel drawn outside shows.
    Image Paint(const IntRect& dirtyRect)
    {
        LRegion dirty;
        dirty.AddRect({dirtyRect.x, dirtyRect.y, dirtyRect.x + dirtyRect.width, dirtyRect.y + dirtyRect.height});
        mRenderer->RenderStart(mContext);
        Color outside;
        outside.SetFromARGB(kOutside);
        mRenderer->FillRect({0, 0, kWidth, kHeight}, outside, false);
        mRenderer->FillRect(dirtyRect, Color(0, 0, 0, 0), false);
        mWindow->rootRCPtr->Paint(dirty);
        EXPECT_TRUE(mContext->GetStateStack().empty());
        mRenderer->RenderFinish(mContext);
        const auto& gdi = dynamic_cast<const LGDIRenderContextInfo&>(*mContext);
        return TestSupport::ImageFromBitmap(gdi.GetDrawingSurface()->GetBitmap());
    }

    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 200;
    RCPtr<LControl> mMainRCPtr;
    RCPtr<LRenderer> mRenderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    ConstRCPtr<LRenderContextInfo> mContext;
};

TEST_F(ControlPaintingPixelTest, TheMainControlMatchesItsMapWholeAndInsideOneDirtyRectangle)
{
    struct Case {
        uint32_t dpi;
        const std::vector<MapPaint>* map;
        const char* name;
    };
    const Case kCases[] = {
        {96, &kMainAt96, "main-96"},
        {144, &kMainAt144, "main-144"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenMain(c.dpi);
        const IntRect window{0, 0, kWidth, kHeight};
        EXPECT_TRUE(TestSupport::MatchesMapGolden(Paint(window), Painted(*c.map, kWidth, kHeight, window),
                                     std::string("Painting/") + c.name));
        EXPECT_TRUE(TestSupport::MatchesMapGolden(Paint(kDirtyRect), Painted(*c.map, kWidth, kHeight, kDirtyRect),
                                     std::string("Painting/") + c.name + "-dirty"));
        mMainRCPtr = nullptr;
    }
}

TEST_F(ControlPaintingPixelTest, HitTestingSamplesTheSkinsParts)
{
    OpenMain(96);
    struct Case {
        IntPoint point;
        const char* hit;
    };
    const Case kCases[] = {
        {{100, 20}, "main"},    // the panel part's opaque quarter
        {{200, 20}, "main"},    // half transparent is not transparent
        {{200, 150}, nullptr},  // its clear quarter: nothing is under the point
        {{5, 37}, "knob"},      // the tile's white pixel
        {{10, 102}, "panel"},   // the panel drawn on top
        {{25, 112}, "led"},     // the LED's 2 x 2 part
        {{30, 105}, "panel"},   // the LED is clear there, the panel under it is not
        {{40, 120}, "main"},    // the panel's clear quarter
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        IntPoint hitPoint;
        int32_t layer = INT32_MIN;
        RCPtr<LControl> hitRCPtr = mMainRCPtr->HitTest(c.point, true, hitPoint, layer);
        if (c.hit == nullptr)
            EXPECT_FALSE(hitRCPtr);
        else
            EXPECT_EQ(hitRCPtr ? std::string(hitRCPtr->GetName().ToUtf8().GetString()) : "none", c.hit);
    }
}

TEST_F(ControlPaintingPixelTest, ALabelInksOnlyInsideItsTextBox)
{
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    // Lines are laid out with the renderer that draws them.
    mAppRCPtr->SetMeasurementRenderer(mRenderer);
    constexpr uint32_t kGround = 0xFF102030;
    constexpr uint32_t kInk = 0xFFF0E0C0;
    const auto solidPart = [](uint32_t argb) {
        Color color;
        color.SetFromARGB(argb);
        return LVisualPartDescriptor::CreateColorizer(LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0),
                                                      1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    };
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    // A box inset by 12 and 6 pixels, the text centred in it.
    LookTextRect box;
    box.xStartAbs = 12;
    box.xEndRel = 1.0f;
    box.xEndAbs = -12;
    box.xAlignment = 0.5f;
    box.yStartAbs = 6;
    box.yEndRel = 1.0f;
    box.yEndAbs = -6;
    box.yAlignment = 0.5f;
    RCPtr<LLookTextDescriptor> textRCPtr(new LLookTextDescriptor(box, solidPart(kInk), nullptr));
    RCPtr<LLook> lookRCPtr = LLook::Create(
        LLookDescriptor::Create(LLookDescriptorBase::Create(LDockedPart::Create(solidPart(kGround), placement), nullptr,
                                                            textRCPtr)),
        false);
    lookRCPtr->SetSize(160, 40);
    lookRCPtr->SetLabelFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0));
    lookRCPtr->SetLabelText(QSW("Level 12"));
    // The label in a window of its own, under a root control whose one look draws nothing.
    RCPtr<TestSupport::LTestControl> topRCPtr = TestSupport::LTestControl::Make(nullptr, QSW("top"));
    topRCPtr->SetTestRect({0, 0, kWidth, kHeight});
    RCPtr<LLook> plainLookRCPtr(new LLook);
    plainLookRCPtr->SetSize(kWidth, kHeight);
    topRCPtr->SelectLook(static_cast<uint32_t>(topRCPtr->AddLook(plainLookRCPtr)));
    RCPtr<TestSupport::LTestControl> labelRCPtr = TestSupport::LTestControl::Make(topRCPtr, QSW("label"));
    labelRCPtr->SetTestRect({20, 30, 160, 40});
    labelRCPtr->SelectLook(static_cast<uint32_t>(labelRCPtr->AddLook(lookRCPtr)));
    mWindow = &mAppRCPtr->OpenWindow(mRenderer);
    mWindow->services.clientSize = {kWidth, kHeight};
    mWindow->rootRCPtr->SetRootControl(topRCPtr);

    mContext = nullptr;
    ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, mContext), QS_S_OK);
    LRegion dirty;
    dirty.AddRect({0, 0, kWidth, kHeight});
    mRenderer->RenderStart(mContext);
    mWindow->rootRCPtr->Paint(dirty);
    mRenderer->RenderFinish(mContext);
    const Image image =
        TestSupport::ImageFromBitmap(dynamic_cast<const LGDIRenderContextInfo&>(*mContext).GetDrawingSurface()->GetBitmap());

    // The text box in the window, and the ink's extent inside the label.
    const IntRect textBox{20 + 12, 30 + 6, 160 - 24, 40 - 12};
    int32_t inked = 0, left = kWidth, right = -1;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t pixel = image.At(x, y);
            const bool inLabel = Inside({20, 30, 160, 40}, x, y);
            if (!inLabel) {
                ASSERT_EQ(pixel, 0u) << "drawn outside the label at " << x << ", " << y;
            } else if (pixel != kGround) {
                ASSERT_TRUE(Inside(textBox, x, y)) << "ink outside the text box at " << x << ", " << y;
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(inked, 40);
    // Centred: as much room left of the ink as right of it, give or take the glyphs'
    // side bearings.
    EXPECT_NEAR((left - textBox.x) - (textBox.x + textBox.width - 1 - right), 0, 4);
    // Kept for a person to look at, beside the renderer's frames.
    const std::string folder = TestSupport::TestImageDirectory() + "/frames";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    TestSupport::WritePng(image, folder + "/painting-label.png");
    labelRCPtr = nullptr;
    topRCPtr = nullptr;
    mAppRCPtr->SetMeasurementRenderer(nullptr);
}

} // namespace ControlPaintingPixelTests
} // namespace QS
