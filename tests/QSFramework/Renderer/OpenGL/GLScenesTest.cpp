// The OpenGL renderer on the system's GL (Mesa, headless) drawing into in-memory
// windows: the shared test scene on screen and through an offscreen context, the
// scissor box, bitmap layouts and the display-list protocol, all read back as pixels.
// Every frame is left under the build tree's test-images/gl-frames/.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/OpenGL.h"
#include "Platform/Windowing.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/OpenGL/GLRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/QSFramework/Renderer/Gdi/GDIRendererFixture.h"
#include "tests/QSFramework/Renderer/OpenGL/GLWindowFixture.h"
#include "tests/Support/TestScene.h"

namespace QS {
namespace GLScenesTests {

using GdiTest::ColorOf;
using GdiTest::PatternBitmap;
using GdiTest::PatternPixel;
using TestSupport::CompareOptions;
using TestSupport::Image;
using TestSupport::ImagesMatch;

constexpr uint32_t kBackground = 0xFF303840;

// The shared scene with its opaque unblended fills blended instead: this renderer's
// unblended fill clears to transparent black whatever the colour (tested on its own).
TestSupport::TestScene GLScene()
{
    TestSupport::TestScene scene = TestSupport::MakeTestScene();
    for (TestSupport::SceneStep& step : scene.steps) {
        if (step.kind == TestSupport::SceneStep::kFillRect && !step.blend && (step.color >> 24) == 0xFF)
            step.blend = true;
    }
    return scene;
}

using GLScenes = GLWindowTest;

TEST_F(GLScenes, SharedTestSceneOnScreen)
{
    Open(TestSupport::TestScene::kWidth, TestSupport::TestScene::kHeight);
    const TestSupport::TestScene scene = GLScene();
    const Image shown = Frame("test-scene", [&](LRenderer& r) { TestSupport::PlayTestScene(scene, r); });
    EXPECT_TRUE(ImagesMatch(shown, TestSupport::ExpectedSceneImage(),
                            CompareOptions().Tolerance(1).Mask(TestSupport::ExpectedSceneMask())));
}

TEST_F(GLScenes, SharedTestSceneThroughAnOffscreenContext)
{
    const int32_t w = TestSupport::TestScene::kWidth;
    const int32_t h = TestSupport::TestScene::kHeight;
    Open(w, h);
    ConstRCPtr<LRenderContextInfo> offscreen;
    ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, w, h}, mWindow, true, offscreen), QS_S_OK);
    const TestSupport::TestScene scene = GLScene();
    mRenderer->RenderStart(offscreen);
    TestSupport::PlayTestScene(scene, *mRenderer);
    mRenderer->RenderFinish(offscreen);
    const Image shown = Frame("test-scene-offscreen", [&](LRenderer& r) {
        r.FillRect({0, 0, w, h}, ColorOf(0xFFFFFFFF), true);
        EXPECT_EQ(r.DrawContextPart(offscreen, {0, 0}, {0, 0, w, h}), QS_S_OK);
    });
    EXPECT_TRUE(ImagesMatch(shown, TestSupport::ExpectedSceneImage(),
                            CompareOptions().Tolerance(1).Mask(TestSupport::ExpectedSceneMask())));
    // A window context is no source.
    mRenderer->RenderStart(offscreen);
    EXPECT_EQ(mRenderer->DrawContextPart(mContext, {0, 0}, {0, 0, w, h}), QS_E_INVALIDARG);
    EXPECT_EQ(mRenderer->DrawContext(mContext, {0, 0}), QS_E_INVALIDARG);
    mRenderer->RenderFinish(offscreen);
}

TEST_F(GLScenes, DrawContextMovesTheContentAndClearsWhatItUncovers)
{
    Open(16, 12);
    ConstRCPtr<LRenderContextInfo> offscreen;
    ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, 16, 12}, mWindow, true, offscreen), QS_S_OK);
    mRenderer->RenderStart(offscreen);
    mRenderer->FillRect({0, 0, 16, 12}, ColorOf(0xFF0000FF), true);
    mRenderer->FillRect({0, 0, 4, 4}, ColorOf(0xFFFF0000), true);
    mRenderer->RenderFinish(offscreen);
    EXPECT_EQ(mRenderer->DrawContext(offscreen, {3, 2}), QS_S_OK);
    const Image shown = Frame("draw-context", [&](LRenderer& r) {
        r.FillRect({0, 0, 16, 12}, ColorOf(0xFF00FF00), true);
        r.DrawContextPart(offscreen, {0, 0}, {0, 0, 16, 12});
    });
    Image expected = GdiTest::FilledImage(16, 12, 0xFF0000FF);
    GdiTest::PaintRect(expected, {0, 0, 16, 2}, 0xFF00FF00); // cleared, so the green shows
    GdiTest::PaintRect(expected, {0, 0, 3, 12}, 0xFF00FF00);
    GdiTest::PaintRect(expected, {3, 2, 4, 4}, 0xFFFF0000);
    EXPECT_TRUE(ImagesMatch(shown, expected));
}

TEST_F(GLScenes, ScissorBoxFollowsTheClip)
{
    Open(40, 30);
    struct Case {
        const char* name;
        DoubleRect clip;
        std::vector<GLint> box;
    };
    const Case cases[] = {
        {"inside", {5, 4, 10, 6}, {5, 20, 10, 6}},
        {"entirely left", {-20, 4, 10, 6}, {40, 0, 1, 1}},
        {"entirely below", {5, 30, 10, 6}, {40, 0, 1, 1}},
        {"partly left", {-3, 4, 10, 6}, {0, 20, 7, 6}},
        {"partly below", {5, 26, 10, 6}, {5, 0, 10, 4}},
        {"above keeps its box above", {5, -20, 10, 6}, {5, 44, 10, 6}},
        {"half pixels round away from zero", {1.5, 2.5, 3.5, 4.5}, {2, 23, 4, 5}},
        {"unbounded", {kUnboundedClipOrigin, kUnboundedClipOrigin, kUnboundedClipExtent, kUnboundedClipExtent},
         {0, 0, 2147483647, 2147483647}},
    };
    mRenderer->RenderStart(mContext);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRenderer->SetClipRect(c.clip);
        std::vector<GLint> box(4);
        glGetIntegerv(GL_SCISSOR_BOX, box.data());
        EXPECT_EQ(box, c.box);
    }
    mRenderer->RenderFinish(mContext);
}

TEST_F(GLScenes, FillWithoutBlendingClearsToTransparentBlackAndKeepsTheClip)
{
    Open(20, 10);
    mRenderer->RenderStart(mContext);
    mRenderer->FillRect({0, 0, 20, 10}, ColorOf(0xFFFFFFFF), true);
    mRenderer->SetClipRect({0, 0, 10, 10});
    mRenderer->FillRect({2, 2, 4, 4}, ColorOf(0xFFFF0000), false);
    std::vector<GLint> box(4);
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    EXPECT_EQ(box, (std::vector<GLint>{0, 0, 10, 10}));
    GLubyte pixel[4] = {1, 1, 1, 1};
    glReadPixels(3, 10 - 1 - 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0, 0, 0, 0}));
    mRenderer->RenderFinish(mContext);
}

// Bitmap layouts, read where the layout puts each source pixel.
TEST_F(GLScenes, BitmapLayouts)
{
    Open(48, 32);
    const RCPtr<LBitmap> small = PatternBitmap(10, 10);
    const RCPtr<LBitmap> large = PatternBitmap(20, 20);
    struct Case {
        const char* name;
        ConstRCPtr<LBitmap> bitmap;
        IntRect destination;
        int32_t type;
        // Where the picture's top-left lands, and the area it covers.
        std::vector<IntRect> tiles;
    };
    const Case cases[] = {
        {"own size, any type draws one quad", small, {3, 4, 10, 10}, 3, {{3, 4, 10, 10}}},
        {"tile 10 x 10 into 25 x 15 overhangs by 5",
         small,
         {2, 2, 25, 15},
         kResizeTile,
         {{2, 2, 10, 10}, {2, 12, 10, 10}, {12, 2, 10, 10}, {12, 12, 10, 10}, {22, 2, 10, 10}, {22, 12, 10, 10}}},
        {"centre with an odd difference truncates", small, {4, 4, 15, 15}, kResizeCenter, {{6, 6, 10, 10}}},
        {"centre of a larger picture moves it up and left", large, {10, 10, 15, 15}, kResizeCenter,
         {{8, 8, 20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image shown = Frame(std::string("bitmap-") + std::to_string(&c - cases), [&](LRenderer& r) {
            r.FillRect({0, 0, 48, 32}, ColorOf(kBackground), true);
            r.DrawBitmap(c.bitmap, c.destination, c.type);
        });
        Image expected = GdiTest::FilledImage(48, 32, kBackground);
        for (const IntRect& tile : c.tiles) {
            for (int32_t y = std::max(tile.y, 0); y < std::min(tile.y + tile.height, 32); ++y) {
                for (int32_t x = std::max(tile.x, 0); x < std::min(tile.x + tile.width, 48); ++x)
                    expected.pixels[static_cast<size_t>(y) * 48 + x] = PatternPixel(x - tile.x, y - tile.y);
            }
        }
        EXPECT_TRUE(ImagesMatch(shown, expected, CompareOptions().Tolerance(1)));
    }
}

TEST_F(GLScenes, BitmapRefusals)
{
    Open(16, 16);
    mRenderer->RenderStart(mContext);
    EXPECT_THROW(mRenderer->DrawBitmap({}, {0, 0, 4, 4}, kResizeStretch), FailedResultErrorException);
    EXPECT_THROW(mRenderer->DrawBitmap(PatternBitmap(4, 4), {0, 0, 8, 8}, kResizeFit + 1), LogicErrorException);
    mRenderer->RenderFinish(mContext);
}

// A tile loop steps by the picture's size, so a picture without width or height would
// never end it. No bitmap can be that small: a view asked without width or height is
// its whole parent, and images are made of at least one pixel. So the smallest real
// steps are tiled, and destinations without area, which must draw nothing.
TEST_F(GLScenes, TilesOfTheSmallestPicturesAndOfNoArea)
{
    Open(24, 16);
    struct Case {
        const char* name;
        ConstRCPtr<LBitmap> bitmap;
        IntRect destination;
        std::vector<IntRect> tiles;
    };
    const RCPtr<LBitmap> picture = PatternBitmap(4, 4);
    const Case cases[] = {
        {"a view asked 0 wide is the whole picture",
         picture->CreateSubBitmap({1, 1, 0, 3}),
         {2, 2, 10, 6},
         {{2, 2, 4, 4}, {2, 6, 4, 4}, {6, 2, 4, 4}, {6, 6, 4, 4}, {10, 2, 4, 4}, {10, 6, 4, 4}}},
        {"a view asked -1 high is the whole picture", picture->CreateSubBitmap({1, 1, 2, -1}), {2, 2, 4, 4},
         {{2, 2, 4, 4}}},
        {"a 1 x 1 picture covers every pixel", PatternBitmap(1, 1), {3, 3, 7, 5}, {}},
        {"a destination 0 wide", picture, {3, 3, 0, 5}, {}},
        {"a destination of negative height", picture, {3, 3, 8, -4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image shown = Frame(std::string("small-tiles-") + std::to_string(&c - cases), [&](LRenderer& r) {
            r.FillRect({0, 0, 24, 16}, ColorOf(kBackground), true);
            r.DrawBitmap(c.bitmap, c.destination, kResizeTile);
        });
        Image expected = GdiTest::FilledImage(24, 16, kBackground);
        if (c.bitmap->GetWidth() == 1)
            GdiTest::PaintRect(expected, c.destination, PatternPixel(0, 0));
        for (const IntRect& tile : c.tiles) {
            for (int32_t y = tile.y; y < std::min(tile.y + tile.height, 16); ++y) {
                for (int32_t x = tile.x; x < std::min(tile.x + tile.width, 24); ++x)
                    expected.pixels[static_cast<size_t>(y) * 24 + x] = PatternPixel(x - tile.x, y - tile.y);
            }
        }
        EXPECT_TRUE(ImagesMatch(shown, expected, CompareOptions().Tolerance(1)));
    }
}

// A square outline of the shape's points, one pixel wide, filled.
PolylineT<float> Square(float x, float y, float size)
{
    PolylineT<float> shape;
    shape.points = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    return shape;
}

void MoveTo(PolylineT<float>& shape, float x, float y)
{
    const float size = shape.points[1].x - shape.points[0].x;
    shape.points = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

class GLShapeLists : public GLScenes {
protected:
    void SetUp() override { Open(32, 16); }

    // Fills the shape red and answers whether the pixel shows it.
    Image Fill(const std::string& name, const std::vector<const PolylineT<float>*>& shapes, bool keep)
    {
        return Frame(name, [&](LRenderer& r) {
            r.FillRect({0, 0, 32, 16}, ColorOf(kBackground), true);
            for (const PolylineT<float>* shape : shapes)
                r.FillPolygon(*shape, ColorOf(0xFFFF0000), {0, 0}, {1, 1}, keep);
        });
    }
};

TEST_F(GLShapeLists, AnUnchangedShapeReplaysItsListUntilDrawnUncached)
{
    PolylineT<float> shape = Square(2, 2, 6);
    EXPECT_EQ(Fill("list-1", {&shape}, true).At(4, 4), 0xFFFF0000);
    MoveTo(shape, 20, 2); // its owner forgot to mark it changed
    Image shown = Fill("list-2", {&shape}, true);
    EXPECT_EQ(shown.At(4, 4), 0xFFFF0000) << "the kept list shows the old place";
    EXPECT_EQ(shown.At(22, 4), kBackground);
    shown = Fill("list-3", {&shape}, false);
    EXPECT_EQ(shown.At(4, 4), kBackground);
    EXPECT_EQ(shown.At(22, 4), 0xFFFF0000);
    // The uncached draw dropped the list: the next kept draw builds it from the points.
    MoveTo(shape, 10, 2);
    shown = Fill("list-4", {&shape}, true);
    EXPECT_EQ(shown.At(12, 4), 0xFFFF0000);
}

TEST_F(GLShapeLists, AFillAndAnOutlineMarkedChangedAreBothRebuilt)
{
    PolylineT<float> shape = Square(2, 2, 6);
    shape.points.push_back(shape.points[0]);
    auto both = [&](const std::string& name) {
        return Frame(name, [&](LRenderer& r) {
            r.FillRect({0, 0, 32, 16}, ColorOf(kBackground), true);
            r.FillPolygon(shape, ColorOf(0xFFFF0000), {0, 0}, {1, 1}, true);
            r.DrawPolygon(shape, ColorOf(0xFF00FF00), {0.5f, 0.5f}, {1, 1}, true);
        });
    };
    both("fill-outline-1");
    shape.points = {{20, 2}, {26, 2}, {26, 8}, {20, 8}, {20, 2}};
    shape.changed = true;
    const Image shown = both("fill-outline-2");
    EXPECT_EQ(shown.At(4, 4), kBackground);
    EXPECT_EQ(shown.At(22, 4), 0xFFFF0000);
    // The outline moved too, though only the fill saw the flag.
    EXPECT_EQ(shown.At(2, 5), kBackground);
    EXPECT_NE(shown.At(20, 5), kBackground);
}

TEST_F(GLShapeLists, TheLeastRecentlyDrawnOf257ShapesLosesItsList)
{
    std::vector<PolylineT<float>> shapes(257);
    std::vector<const PolylineT<float>*> all;
    for (PolylineT<float>& shape : shapes) {
        shape = Square(2, 2, 4);
        all.push_back(&shape);
    }
    Fill("lru-1", all, true);
    // Both moved without the flag: the first lost its list to the 257th, the last kept it.
    MoveTo(shapes[0], 20, 2);
    MoveTo(shapes[256], 20, 8);
    Image shown = Fill("lru-2", {&shapes[0]}, true);
    EXPECT_EQ(shown.At(22, 4), 0xFFFF0000);
    shown = Fill("lru-3", {&shapes[256]}, true);
    EXPECT_EQ(shown.At(4, 4), 0xFFFF0000);
    EXPECT_EQ(shown.At(22, 10), kBackground);
}

TEST_F(GLShapeLists, IdleListsArePurgedAfterFiveMinutesAtTheEndOfAnOutermostFrame)
{
    RCPtr<LFrameworkApp> app(new LFrameworkApp);
    uint32_t now = 1000;
    app->SetMillisecondSource([&] { return now; });
    mContext.Reset();
    mRenderer.Reset();
    Platform::DestroyWindow(mWindow);
    Open(32, 16); // made under the application's clock

    PolylineT<float> shape = Square(2, 2, 6);
    Fill("purge-1", {&shape}, true);
    now += 300001;
    Fill("purge-2", {}, true); // the first purge marks what was used before it
    MoveTo(shape, 20, 2);
    now += 300001;
    ConstRCPtr<LRenderContextInfo> offscreen;
    ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, 8, 8}, mWindow, true, offscreen), QS_S_OK);
    Image shown = Frame("purge-3", [&](LRenderer& r) {
        r.FillRect({0, 0, 32, 16}, ColorOf(kBackground), true);
        // A nested frame ends without purging.
        r.RenderStart(offscreen);
        r.RenderFinish(offscreen);
        r.FillPolygon(shape, ColorOf(0xFFFF0000), {0, 0}, {1, 1}, true);
    });
    EXPECT_EQ(shown.At(4, 4), 0xFFFF0000) << "still the kept list";
    // Purges count uses of the cache, so another shape goes on being drawn.
    PolylineT<float> other = Square(28, 12, 2);
    now += 300001;
    Fill("purge-4", {&other}, true);
    now += 300001;
    Fill("purge-5", {&other}, true);
    shown = Fill("purge-6", {&shape}, true);
    EXPECT_EQ(shown.At(22, 4), 0xFFFF0000) << "built again after the purge";
    EXPECT_EQ(shown.At(4, 4), kBackground);
    app->SetMillisecondSource({});
}

} // namespace GLScenesTests
} // namespace QS
