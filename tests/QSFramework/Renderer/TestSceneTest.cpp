/*
 * Plays a fixed scene through a recording renderer and compares the resulting calls, as text and
 * in order, with a written-out list; a few recorded calls are then looked at more closely for
 * their object, translation and clip. The second test takes the image and mask computed for the
 * same scene and checks chosen pixels against colours worked out by hand. The mask says which
 * pixels have one exact colour; the others are left out of the colour comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/TestScene.h"

namespace QS {
namespace TestSceneTests {

using TestSupport::LRecordingRenderer;
using TestSupport::TestScene;

TEST(TestScene, PlaysItsTableThroughTheRenderer)
{
    const TestScene scene = TestSupport::MakeTestScene();
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    const ConstRCPtr<LRenderContextInfo> context = renderer->MakeContext({0, 0, TestScene::kWidth, TestScene::kHeight});
    renderer->RenderStart(context);
    // Whatever RenderStart records is dropped here, so index 0 of the list below is the scene's
    // first fill.
    renderer->ClearCalls();
    TestSupport::PlayTestScene(scene, *renderer);

    // The clip that returns when the outermost clip ends; the inner pop restores
    // SetClipRect(0,0,16,10) instead.
    const std::string unbounded = "SetClipRect(" + LRecordingRenderer::Text(DoubleRect{
                                      kUnboundedClipOrigin, kUnboundedClipOrigin, kUnboundedClipExtent,
                                      kUnboundedClipExtent}) + ")";
    // The positions matter: entries 6, 7 and 16 are looked up by index further down.
    const std::vector<std::string> expected = {
        "FillRect(0,0,64,48,ff203040,false)",
        "FillRect(4,4,20,12,80ff0000,true)",
        "FillAndFrameRect(28,4,20,12,c000ff00,ffffffff,1)",
        "FillRect(28,4,20,12,c000ff00,true)",
        "FrameRect(28,4,20,12,ffffffff,1)",
        "FillColorRectList(scale 2,2 origin 4,20,false [0,0,4,3 ff0000ff] [2,1,4,3 ffffff00] [1,2,2,2 80ffffff])",
        "DrawBitmap(24,20,8,6,0)",
        "DrawBitmap(36,20,12,6,0)",
        "PushClipRect(4,32,16,10 4,32,16,10 null,true)",
        "PushState()",
        "SetClipRect(4,32,16,10)",
        "Translate(4,32)",
        "FillRect(-4,-4,30,30,ffff8000,true)",
        "PushOrigin(2,2)",
        "PushState()",
        "Translate(2,2)",
        "FillRect(0,0,4,4,ff00ffff,true)",
        "PopState()",
        "Translate(-2,-2)",
        "SetClipRect(0,0,16,10)",
        "SetStencil(null)",
        "PopState()",
        "Translate(-4,-32)",
        unbounded,
        "SetStencil(null)",
        "PushState()",
        "PushClipRect(30,32,8,8 30,32,8,8 null,false)",
        "PushState()",
        "SetClipRect(30,32,8,8)",
        "Translate(30,32)",
        "FillRect(-2,-2,12,12,ff8000ff,true)",
        "PopState()",
        "Translate(-30,-32)",
        unbounded,
        "SetStencil(null)",
        "PopState()",
        "Translate(0,0)",
        unbounded,
        "SetStencil(null)",
        "FillRect(50,30,10,14,40000000,true)",
    };
    EXPECT_EQ(renderer->CallTexts(), expected);

    // The bitmaps drawn are the scene's, and the nested fill found the state it needs.
    const std::vector<TestSupport::RecordedCall>& calls = renderer->Calls();
    // A shorter list would make the indexed reads below run past its end, so the test stops here.
    ASSERT_EQ(calls.size(), expected.size());
    EXPECT_EQ(calls[6].object, scene.bitmaps[0].Get());
    EXPECT_EQ(calls[7].object, scene.bitmaps[1].Get());
    // The origins add up: 4 + 2 = 6 and 32 + 2 = 34. The clip, seen from that inner origin, starts
    // at -2,-2.
    EXPECT_EQ(calls[16].translation, (DoublePoint{6, 34}));
    EXPECT_EQ(calls[16].clipRect, (DoubleRect{-2, -2, 16, 10}));
    EXPECT_EQ(context->GetStateStack().size(), 0u);
}

TEST(TestScene, ExpectedImageBlendsSourceOverAnOpaqueBackground)
{
    const TestSupport::Image image = TestSupport::ExpectedSceneImage();
    const std::vector<uint8_t> mask = TestSupport::ExpectedSceneMask();
    ASSERT_EQ(image.width, TestScene::kWidth);
    ASSERT_EQ(image.height, TestScene::kHeight);
    // Both arrays are indexed with the same row-major position.
    ASSERT_EQ(mask.size(), image.pixels.size());
    // Worked out by hand: channel = source x a + background x (1 - a), a = alpha / 255.
    struct Case {
        const char* name;
        int32_t x;
        int32_t y;
        uint32_t argb;
        bool exact;
    };
    // Half red has a = 128 / 255, so red is 128 + 32 x 0.498 = 144 (0x90). Several points sit on
    // edges: 59,43 is the last pixel of the fill at 50,30 sized 10 by 14, and 29,39 lies inside
    // the purple fill but left of its clip.
    const Case cases[] = {
        {"background", 0, 0, 0xFF203040, true},
        {"half red over the background", 10, 10, 0xFF901820, true},
        {"three-quarter green inside the frame", 35, 10, 0xFF08CC10, true},
        {"the frame's edge is left out", 28, 4, 0, false},
        {"half white under the list's other rectangles", 7, 26, 0xFF9098A0, true},
        {"the list's first rectangle on top", 9, 23, 0xFF0000FF, true},
        {"half magenta bitmap", 24, 20, 0xFF9018A0, true},
        {"the gradient is left out", 40, 22, 0, false},
        {"orange clipped to its rectangle", 4, 32, 0xFFFF8000, true},
        {"outside the clip stays background", 3, 32, 0xFF203040, true},
        {"cyan at the nested origin", 6, 34, 0xFF00FFFF, true},
        {"absolute clip", 37, 39, 0xFF8000FF, true},
        {"outside the absolute clip", 29, 39, 0xFF203040, true},
        {"quarter black after the pops", 59, 43, 0xFF182430, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t exact = mask[static_cast<size_t>(c.y) * image.width + c.x];
        EXPECT_EQ(exact != 0, c.exact);
        // The colour 0 in the left-out rows is a filler and is not compared.
        if (c.exact) {
            EXPECT_EQ(image.At(c.x, c.y), c.argb) << std::hex << image.At(c.x, c.y);
        }
    }
}

} // namespace TestSceneTests
} // namespace QS
