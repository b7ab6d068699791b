#pragma once
// The scene every real renderer draws and is compared on: a table of drawing calls on
// an opaque background (blended fills, a filled and framed rectangle, a list of
// coloured rectangles with scale and origin, unscaled bitmaps, clips and origins
// through CAutoClip), the function that plays it through any renderer, and the image
// it must give, painted from hand-written rectangles and colours. The image is exact
// where the mask is 1; frame lines and the gradient, which renderers may place or
// interpolate differently, are left out.
//
//   TestScene scene = MakeTestScene();
//   renderer.RenderStart(context);   // a context of kWidth x kHeight
//   PlayTestScene(scene, renderer);
//   renderer.RenderFinish(context);
//   EXPECT_TRUE(ImagesMatch(actual, ExpectedSceneImage(), {.tolerance = 1, .mask = ExpectedSceneMask()}));
#include <cstdint>
#include <vector>

#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/ImageCompare.h"

namespace TestSupport {

struct SceneStep {
    enum Kind {
        kFillRect,         // rect, color, blend
        kFillAndFrameRect, // rect, color, frameColor, lineWidth
        kColorRectList,    // the scene's list at `index`, origin
        kDrawBitmap,       // the scene's bitmap at `index` into rect, unscaled
        kPush,             // a CAutoClip of `clip`, until the matching kPop
        kPop,
    };
    Kind kind = kFillRect;
    QS::IntRect rect;
    uint32_t color = 0; // packed 0xAARRGGBB
    uint32_t frameColor = 0;
    float lineWidth = 0.0f;
    bool blend = true;
    size_t index = 0;
    QS::DoublePoint origin;
    QS::ClipSpec clip;
};

struct TestScene {
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    std::vector<SceneStep> steps;
    std::vector<QS::ColorRectListT<float>> lists;
    std::vector<QS::RCPtr<QS::LBitmap>> bitmaps;
};

TestScene MakeTestScene();
// Plays every step into the renderer's active context.
void PlayTestScene(const TestScene& scene, QS::LRenderer& renderer);
// Straight ARGB words, row by row.
Image ExpectedSceneImage();
// One byte per pixel: 1 where the expected image is exact.
std::vector<uint8_t> ExpectedSceneMask();

} // namespace TestSupport
