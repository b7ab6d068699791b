// The road of one skin image: loaded once from the program's resources and once from
// its file, cut, filled and colorized with results checked to the pixel, then painted
// through nested clips and origins into the recording renderer, which shows every
// change of the state reach the implementation in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/RecordingRenderer.h"

using namespace QS;
using TestSupport::LRecordingRenderer;

namespace SkinImageWalkthroughTests {

// The words of the button image's view {2, 1, 4, 2}, from the table beside the image.
const uint32_t kViewPixels[2][4] = {
    {0xFF506080, 0x00706080, 0xFF906080, 0xFFB06080},
    {0xFF50A080, 0xFF70A080, 0xFF90A080, 0xFFB0A080},
};

uint32_t PixelWord(const LBitmap& bitmap, int32_t x, int32_t y) { return bitmap.GetPixelColor(x, y).ToARGB(); }

TEST(SkinImageWalkthrough, LoadCutColorizeAndPaintThroughNestedClips)
{
    const BitmapRCPtr fromResource = LBitmap::Load(QSW("::skin button.png"));
    const BitmapRCPtr fromFile = LBitmap::Load(WString(IMAGE_FIXTURES_DIR "/skin-button.png"));
    ASSERT_FALSE(fromResource.IsNull());
    ASSERT_FALSE(fromFile.IsNull());
    EXPECT_NE(fromResource.Get(), fromFile.Get()); // two names, two registered images
    EXPECT_EQ(LBitmap::Load(QSW("::SKIN BUTTON.PNG")).Get(), fromResource.Get()); // decoded once

    for (const BitmapRCPtr& image : {fromResource, fromFile}) {
        const BitmapRCPtr view = image->CreateSubBitmap({2, 1, 4, 2});
        ASSERT_EQ(view->GetWidth(), 4);
        ASSERT_EQ(view->GetHeight(), 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(PixelWord(*view, x, y), kViewPixels[y][x]) << x << "," << y;

        // An opaque colorizer at full strength replaces the colour and keeps the alpha:
        // each channel is C x 255 + 0.5 truncated, so 1 gives 255, 0.5 gives 128, 0 gives 0.
        const ConstRCPtr<LColorizer> orange = LColorizer::Create(Color(1, 0.5f, 0, 1), 0, Color(), 0, 0, 0, 0);
        const BitmapRCPtr tinted = LBitmap::ApplyColorizer(orange, 1.0f, view->GetSize(), view, nullptr);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(PixelWord(*tinted, x, y), (kViewPixels[y][x] & 0xFF000000u) | 0x00FF8000u) << x << "," << y;
        // The loaded image itself is never written.
        EXPECT_EQ(PixelWord(*view, 0, 0), kViewPixels[0][0]);
    }

    const BitmapRCPtr fill = LBitmap::CreateFilledBitmap({3, 2}, Color(0, 0.5f, 1, 1));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelWord(*fill, x, y), 0xFF0080FFu);

    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    const ConstRCPtr<LRenderContextInfo> context = renderer->MakeContext({0, 0, 200, 100});
    const BitmapRCPtr view = fromResource->CreateSubBitmap({2, 1, 4, 2});
    renderer->RenderStart(context);
    renderer->ClearCalls();
    {
        // A control's clip: its bounds intersected with its parent's, its origin at them.
        CAutoClip control(*renderer, ClipSpec::Clip({10, 10, 100, 50}, {0, 0, 60, 200}, nullptr, true));
        {
            // A look drawn at a half-pixel offset inside it: the origin rounds away from zero.
            CAutoClip look(*renderer, ClipSpec::Origin({2.5, 4}));
            renderer->DrawBitmap(view, {0, 0, 4, 2}, 0);
        }
        renderer->FillRect({0, 0, 3, 2}, Color(0, 0.5f, 1, 1), true);
    }
    renderer->RenderFinish(context);

    const std::string unbounded = "SetClipRect(" + LRecordingRenderer::Text(RenderState().clipRect) + ")";
    const std::vector<std::string> expected = {
        "PushClipRect(10,10,100,50 0,0,60,200 null,true)",
        "PushState()",
        "SetClipRect(10,10,50,50)", // in the parent's coordinates
        "Translate(10,10)",
        "PushOrigin(2.5,4)",
        "PushState()",
        "Translate(3,4)",
        "DrawBitmap(0,0,4,2,0)",
        "PopState()",
        "Translate(-3,-4)",
        "SetClipRect(0,0,50,50)",
        "SetStencil(null)",
        "FillRect(0,0,3,2,ff0080ff,true)",
        "PopState()",
        "Translate(-10,-10)",
        unbounded,
        "SetStencil(null)",
        "RenderFinish()",
    };
    EXPECT_EQ(renderer->CallTexts(), expected);

    // The bitmap was drawn with the device origin at (13, 14) and the clip where the
    // control's clip lies on the device, (10, 10)-(60, 60), in the look's coordinates.
    for (const auto& call : renderer->Calls()) {
        if (call.name != "DrawBitmap")
            continue;
        EXPECT_EQ(call.object, view.Get());
        EXPECT_EQ(call.translation, (DoublePoint{13, 14}));
        EXPECT_EQ(call.clipRect, (DoubleRect{-3, -4, 50, 50}));
    }
}

} // namespace SkinImageWalkthroughTests
