#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/Renderer/Gdi/GDIRendererFixture.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace GDIRendererTests {

using namespace GdiTest;
using TestSupport::Image;
using TestSupport::ImagesMatch;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kBackground = 0xFF203040;

template <class Catch>
std::string FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Catch& e) {
        return e.what();
    }
    return "";
}

bool Inked(const Image& image, int32_t x, int32_t y)
{
    return image.At(x, y) != 0;
}

using GdiRenderer = GdiRendererFixture;

TEST_F(GdiRenderer, IsTypeOneAndStartsOnlyItsOwnContexts)
{
    EXPECT_EQ(mRenderer->GetType(), 1);

    RCPtr<TestSupport::LRecordingRenderer> other(new TestSupport::LRecordingRenderer);
    const ConstRCPtr<LRenderContextInfo> foreign = other->MakeContext({0, 0, 8, 8});
    const std::string refused = FailureOf<std::invalid_argument>([&] { mRenderer->RenderStart(foreign); });
    EXPECT_EQ(refused.rfind("Invalid Argument : ", 0), 0u) << refused;
    EXPECT_NE(refused.find(" : QS::LGDIRenderer::RenderStart : "), std::string::npos) << refused;
    // Nothing was started: the state operations find no context.
    EXPECT_NE(&mRenderer->GetCurrentState(), &foreign->GetCurrentState());
    EXPECT_NE(FailureOf<std::runtime_error>([&] { mRenderer->RenderFinish(foreign); }), "");

    EXPECT_NE(FailureOf<std::runtime_error>([&] { mRenderer->RenderStart(nullptr); }).find("Render context is NULL"),
              std::string::npos);

    Start();
    EXPECT_EQ(&mRenderer->GetCurrentState(), &mContext->GetCurrentState());
    Finish();
}

TEST_F(GdiRenderer, OutsideAFrameDrawsNothingAndDrawBitmapFails)
{
    PolylineT<float> line;
    line.points = {{0, 0}, {10, 10}};
    ColorRectListT<float> list;
    list.rects = {{0, 0, 4, 4}};
    list.colors = {kRed};
    const Color red = ColorOf(kRed);
    mRenderer->FillRect({0, 0, 4, 4}, red, true);
    mRenderer->FillRect({0, 0, 4, 4}, red, false);
    mRenderer->FrameRect({0, 0, 4, 4}, red, 1);
    mRenderer->FillColorRectList(list, {1, 1}, false);
    mRenderer->DrawLine({0, 0}, {9, 9}, red, 1);
    mRenderer->DrawPolyline(line, red, {0, 0}, {1, 1}, true);
    mRenderer->FillPolygon(line, red, {0, 0}, {1, 1}, true);
    mRenderer->DrawText(QSW("x"), LFont::Get(QSW("DejaVu Sans"), 12, 0), {0, 0}, red);
    mRenderer->Translate({5, 5});
    mRenderer->SetClipRect({0, 0, 1, 1});
    EXPECT_EQ(Pixels().pixels, FilledImage(kWidth, kHeight, 0).pixels);
    EXPECT_TRUE(line.changed) << "no path was built";

    const std::string failure =
        FailureOf<std::runtime_error>([&] { mRenderer->DrawBitmap(SolidBitmap(2, 2, kRed), {0, 0, 2, 2}, 0); });
    EXPECT_EQ(failure.rfind("Runtime Error : ", 0), 0u) << failure;
    EXPECT_NE(failure.find(" : QS::LGDIRenderer::DrawBitmap : "), std::string::npos) << failure;

    // A frame starts from the context's own state, untouched by the calls above.
    Start();
    mRenderer->FillRect({0, 0, 2, 2}, red, true);
    Finish();
    Image expected = FilledImage(kWidth, kHeight, 0);
    PaintRect(expected, {0, 0, 2, 2}, kRed);
    EXPECT_TRUE(ImagesMatch(Pixels(), expected));
}

// The first context's own translation becomes the world transform; a nested one's is
// left to its first Translate.
TEST_F(GdiRenderer, StartTranslatesOnlyTheFirstContext)
{
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "only context");
        const ConstRCPtr<LRenderContextInfo> outer = MakeContext(8, 8);
        const ConstRCPtr<LRenderContextInfo> inner = MakeContext(kWidth, kHeight);
        inner->GetCurrentState().translation = {5, 3};
        if (nested)
            mRenderer->RenderStart(outer);
        mRenderer->RenderStart(inner);
        mRenderer->FillRect({0, 0, 2, 2}, ColorOf(kRed), true);
        mRenderer->RenderFinish(inner);
        if (nested)
            mRenderer->RenderFinish(outer);
        Image expected = FilledImage(kWidth, kHeight, 0);
        PaintRect(expected, nested ? IntRect{0, 0, 2, 2} : IntRect{5, 3, 2, 2}, kRed);
        EXPECT_TRUE(ImagesMatch(SurfacePixels(inner), expected));
    }
}

// A translation a context keeps from one frame to the next is the next frame's
// transform once, not added to the transform the surface kept.
TEST_F(GdiRenderer, ATranslationKeptBetweenFramesIsNotCountedTwice)
{
    const ConstRCPtr<LRenderContextInfo> context = MakeContext(kWidth, kHeight);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        mRenderer->RenderStart(context);
        if (frame == 0)
            mRenderer->Translate({5, 3}); // left in place: no matching pop
        mRenderer->FillRect({0, 0, 2, 2}, ColorOf(kRed), true);
        mRenderer->RenderFinish(context);
    }
    Image expected = FilledImage(kWidth, kHeight, 0);
    PaintRect(expected, {5, 3, 2, 2}, kRed);
    EXPECT_TRUE(ImagesMatch(SurfacePixels(context), expected));
}

// The world transform is always the translation, and a clip stays where the transform
// put it when it was set.
TEST_F(GdiRenderer, TransformFollowsTheTranslationAndTheClipStaysWhereItWasSet)
{
    Start();
    mRenderer->Translate({10, 6});
    mRenderer->SetClipRect({0, 0, 20, 8}); // (10, 6, 20, 8) on the surface
    mRenderer->Translate({-10, -6});
    mRenderer->FillRect({0, 0, kWidth, kHeight}, ColorOf(kRed), true);
    mRenderer->Translate({2, 1});
    mRenderer->Translate({2, 1});
    mRenderer->FillRect({10, 6, 3, 3}, ColorOf(kBlue), true); // at (14, 8)
    Finish();

    Image expected = FilledImage(kWidth, kHeight, 0);
    PaintRect(expected, {10, 6, 20, 8}, kRed);
    PaintRect(expected, {14, 8, 3, 3}, kBlue);
    EXPECT_TRUE(ImagesMatch(Pixels(), expected));
    EXPECT_EQ(mContext->GetCurrentState().translation, (DoublePoint{4, 2}));
}

// Frames draw without anti-aliasing: a slanted line and a triangle leave only their
// own colour on the background.
TEST_F(GdiRenderer, DrawsWithoutSmoothing)
{
    PolylineT<float> triangle;
    triangle.points = {{30, 2}, {46, 9}, {33, 29}};
    Start();
    mRenderer->DrawLine({1, 1}, {25, 30}, ColorOf(kRed), 1.0f);
    mRenderer->FillPolygon(triangle, ColorOf(kBlue), {0, 0}, {1, 1}, true);
    Finish();
    int32_t red = 0, blue = 0;
    for (uint32_t pixel : Pixels().pixels) {
        EXPECT_TRUE(pixel == 0 || pixel == kRed || pixel == kBlue) << std::hex << pixel;
        red += pixel == kRed;
        blue += pixel == kBlue;
    }
    EXPECT_GE(red, 29);
    EXPECT_GT(blue, 100);
}

// Without blending the colour is set as it is, at device pixels whatever the
// translation and the clip, and only where the surface has pixels.
TEST_F(GdiRenderer, UnblendedFillSetsDevicePixelsInsideTheSurface)
{
    constexpr uint32_t kHalfRed = 0x80FF0000;
    struct Case {
        const char* name;
        IntRect rect;
        IntRect set;
    };
    const Case cases[] = {
        {"inside", {2, 2, 4, 3}, {2, 2, 4, 3}},
        {"over the top-left corner", {-5, -5, 8, 8}, {0, 0, 3, 3}},
        {"over the bottom-right corner", {44, 30, 10, 10}, {44, 30, 4, 2}},
        {"wholly outside", {100, 100, 5, 5}, {}},
        {"left of the surface", {-20, 4, 10, 4}, {}},
        {"negative size", {10, 10, -3, -3}, {}},
        {"beyond the 32-bit range", {-1000, -1000, INT_MAX, INT_MAX}, {0, 0, kWidth, kHeight}},
        {"ending past the 32-bit range", {INT_MAX - 2, 0, INT_MAX, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mContext = MakeContext(kWidth, kHeight);
        Start();
        mRenderer->FillRect({0, 0, kWidth, kHeight}, ColorOf(kBackground), false);
        mRenderer->Translate({10, 10});
        mRenderer->SetClipRect({0, 0, 1, 1});
        mRenderer->FillRect(c.rect, ColorOf(kHalfRed), false);
        Finish();
        Image expected = FilledImage(kWidth, kHeight, kBackground);
        PaintRect(expected, c.set, kHalfRed);
        EXPECT_TRUE(ImagesMatch(Pixels(), expected));
    }
}

// Each rectangle scaled and rounded half away from zero, the first on top, and the
// translation as it was afterwards.
TEST_F(GdiRenderer, ColorRectListRoundsScalesAndPutsTheFirstOnTop)
{
    ColorRectListT<float> overlapping;
    overlapping.rects = {{1, 1, 3, 3}, {0, 0, 4, 4}};
    overlapping.colors = {kRed, kBlue};
    overlapping.scaleX = overlapping.scaleY = 1.5f;
    ColorRectListT<float> negative;
    negative.rects = {{-3, -1, 3, 5}};
    negative.colors = {kGreen};
    negative.scaleX = negative.scaleY = 0.5f;

    Start();
    mRenderer->Translate({1, 0});
    mRenderer->FillColorRectList(overlapping, {2, 2}, false);
    mRenderer->FillColorRectList(negative, {20, 10}, true);
    EXPECT_EQ(mContext->GetCurrentState().translation, (DoublePoint{1, 0}));
    mRenderer->FillRect({40, 20, 1, 1}, ColorOf(kRed), true);
    Finish();

    Image expected = FilledImage(kWidth, kHeight, 0);
    PaintRect(expected, {3, 2, 6, 6}, kBlue);  // (0, 0, 6, 6) moved by (2, 2) and the translation
    PaintRect(expected, {5, 4, 5, 5}, kRed);   // (1.5, 1.5, 4.5, 4.5) rounds to (2, 2, 5, 5)
    PaintRect(expected, {19, 9, 2, 3}, kGreen); // (-1.5, -0.5, 1.5, 2.5) rounds to (-2, -1, 2, 3)
    PaintRect(expected, {41, 20, 1, 1}, kRed);
    EXPECT_TRUE(ImagesMatch(Pixels(), expected));
}

// Ink at some points and none at others, for each polyline operation.
TEST_F(GdiRenderer, PolylineOperationsDrawTheirFigures)
{
    using Op = void (LRenderer::*)(const PolylineT<float>&, const Color&, const FloatPoint&, const FloatPoint&, bool);
    const std::vector<FloatPoint> zigzag = {{4, 4}, {20, 4}, {4, 12}, {20, 12}, {4, 20}};
    const std::vector<FloatPoint> square = {{4, 4}, {20, 4}, {20, 20}, {4, 20}};
    struct Case {
        const char* name;
        Op op;
        std::vector<FloatPoint> points;
        FloatPoint offset;
        FloatPoint scale;
        std::vector<IntPoint> inked;
        std::vector<IntPoint> clear;
    };
    const Case cases[] = {
        // Five points are two segments: the odd last point and the joins draw nothing.
        {"five points as segments", &LRenderer::DrawLineSegments, zigzag, {0, 0}, {1, 1},
         {{12, 4}, {12, 12}}, {{12, 8}, {12, 16}, {4, 16}, {4, 20}}},
        {"polyline", &LRenderer::DrawPolyline, zigzag, {0, 0}, {1, 1},
         {{12, 4}, {12, 8}, {12, 12}, {12, 16}}, {{4, 16}, {12, 20}}},
        {"polygon closes", &LRenderer::DrawPolygon, zigzag, {0, 0}, {1, 1},
         {{12, 4}, {12, 8}, {12, 16}, {4, 16}}, {{12, 20}, {8, 2}}},
        {"filled polygon", &LRenderer::FillPolygon, square, {0, 0}, {1, 1},
         {{12, 12}, {5, 5}, {18, 18}}, {{24, 12}, {12, 24}, {2, 2}}},
        {"scaled, then moved", &LRenderer::DrawPolyline, {{2, 2}, {10, 2}}, {1, 5}, {2, 1},
         {{6, 7}, {20, 7}}, {{24, 7}, {6, 2}}},
        {"filled, scaled down", &LRenderer::FillPolygon, square, {10, 0}, {0.5f, 0.5f},
         {{16, 6}}, {{22, 6}, {16, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mContext = MakeContext(kWidth, kHeight);
        PolylineT<float> shape;
        shape.points = c.points;
        Start();
        mRenderer->Translate({0, 0});
        (mRenderer.Get()->*c.op)(shape, ColorOf(kRed), c.offset, c.scale, true);
        EXPECT_EQ(mContext->GetCurrentState().translation, (DoublePoint{0, 0}));
        Finish();
        const Image image = Pixels();
        for (const IntPoint& p : c.inked)
            EXPECT_TRUE(Inked(image, p.x, p.y)) << "no ink at " << p.x << ", " << p.y;
        for (const IntPoint& p : c.clear)
            EXPECT_FALSE(Inked(image, p.x, p.y)) << "ink at " << p.x << ", " << p.y;
    }
}

// Offsets far beyond any surface are limited before they reach the translation, so
// taking them off again gives the translation back exactly.
TEST_F(GdiRenderer, FarShapeOffsetsLeaveTheTranslationAsItWas)
{
    PolylineT<float> line;
    line.points = {{0, 0}, {4, 0}};
    Start();
    mRenderer->Translate({3, -7});
    for (const FloatPoint offset : {FloatPoint{1e30f, -1e30f}, FloatPoint{INFINITY, -INFINITY},
                                    FloatPoint{NAN, 1.0f}}) {
        mRenderer->DrawPolyline(line, ColorOf(kRed), offset, {1, 1}, false);
        EXPECT_EQ(mContext->GetCurrentState().translation, (DoublePoint{3, -7}));
    }
    mRenderer->FillRect({0, 7, 1, 1}, ColorOf(kBlue), true);
    Finish();
    EXPECT_EQ(Pixels().At(3, 0), kBlue);
}

// The path a shape was drawn with, seen from outside: the points are moved without
// telling the renderer, and the next draw shows either the old figure or the new one.
TEST_F(GdiRenderer, ShapePathsAreKeptOnlyWhenAskedAndRebuiltWhenChanged)
{
    struct Step {
        float row;        // where the points are moved first
        bool markChanged; // whether the owner says so
        bool keep;
        float inkedRow;   // where the drawn line shows
    };
    struct Case {
        const char* name;
        bool keepFirst;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"not kept: built again at every draw", false, {{10, false, false, 10}, {2, false, false, 2}}},
        {"kept: the old figure until marked changed", true,
         {{10, false, true, 2}, {10, true, true, 10}, {2, false, true, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolylineT<float> shape;
        shape.points = {{2, 2}, {40, 2}};
        Start();
        mRenderer->DrawPolyline(shape, ColorOf(kRed), {0, 0}, {1, 1}, c.keepFirst);
        EXPECT_FALSE(shape.changed);
        Finish();
        for (const Step& step : c.steps) {
            shape.points = {{2, step.row}, {40, step.row}};
            shape.changed = step.markChanged;
            Start();
            mRenderer->FillRect({0, 0, kWidth, kHeight}, Color(), false);
            mRenderer->DrawPolyline(shape, ColorOf(kRed), {0, 0}, {1, 1}, step.keep);
            Finish();
            EXPECT_FALSE(shape.changed);
            const Image image = Pixels();
            const auto inked = static_cast<int32_t>(step.inkedRow);
            EXPECT_TRUE(Inked(image, 20, inked)) << "row " << inked;
            EXPECT_FALSE(Inked(image, 20, inked == 2 ? 10 : 2));
        }
    }
}

// A shape made where a freed one lived is a new shape to the cache, even when its
// owner has cleared its changed flag.
TEST_F(GdiRenderer, ShapePathsAreKeyedByIdNotAddress)
{
    std::optional<PolylineT<float>> shape;
    shape.emplace().points = {{2, 2}, {40, 2}};
    const void* address = &*shape;
    Start();
    mRenderer->DrawPolyline(*shape, ColorOf(kRed), {0, 0}, {1, 1}, true);
    shape.reset();
    shape.emplace().points = {{2, 10}, {40, 10}};
    ASSERT_EQ(&*shape, address);
    shape->changed = false;
    mRenderer->FillRect({0, 0, kWidth, kHeight}, Color(), false);
    mRenderer->DrawPolyline(*shape, ColorOf(kRed), {0, 0}, {1, 1}, true);
    Finish();
    EXPECT_TRUE(Inked(Pixels(), 20, 10));
    EXPECT_FALSE(Inked(Pixels(), 20, 2));
}

// Where each resize type puts a bitmap, painted by hand from the source's pixels: a
// pattern of distinct colours, so a pixel from the wrong place shows.
TEST_F(GdiRenderer, BitmapResizeTypesLayTheSourceOut)
{
    struct Case {
        const char* name;
        IntPoint source;
        IntRect destination;
        int32_t type;
        // The source pixel shown at a destination pixel, or nothing.
        std::function<std::optional<IntPoint>(int32_t x, int32_t y)> shows;
    };
    auto tiled = [](int32_t w, int32_t h) {
        return [w, h](int32_t x, int32_t y) { return std::optional<IntPoint>({x % w, y % h}); };
    };
    auto placed = [](IntRect at) {
        return [at](int32_t x, int32_t y) -> std::optional<IntPoint> {
            if (x < at.x || y < at.y || x >= at.x + at.width || y >= at.y + at.height)
                return std::nullopt;
            return IntPoint{x - at.x, y - at.y};
        };
    };
    const Case cases[] = {
        {"tile 2 x 3, the last row cut", {10, 10}, {3, 2, 20, 25}, kResizeTile, tiled(10, 10)},
        {"tile by a repeating brush", {10, 10}, {3, 2, 40, 10}, kResizeTile, tiled(10, 10)},
        {"tile by a brush, 3 down", {7, 5}, {0, 0, 12, 15}, kResizeTile, tiled(7, 5)},
        {"centre", {10, 10}, {3, 2, 20, 14}, kResizeCenter, placed({5, 2, 10, 10})},
        {"centre in a smaller box", {10, 10}, {0, 0, 6, 4}, kResizeCenter,
         [](int32_t x, int32_t y) { return std::optional<IntPoint>({x + 2, y + 3}); }},
        {"fit a wide one", {100, 50}, {0, 0, 100, 100}, kResizeFit, placed({0, 25, 100, 50})},
        {"fit a tall one", {50, 100}, {0, 0, 100, 100}, kResizeFit, placed({25, 0, 50, 100})},
        {"stretch at its own size", {12, 9}, {5, 6, 12, 9}, kResizeStretch, placed({0, 0, 12, 9})},
        {"stretch twice the size", {6, 5}, {0, 0, 12, 10}, kResizeStretch,
         [](int32_t x, int32_t y) { return std::optional<IntPoint>({x / 2, y / 2}); }},
        {"unknown type at its own size", {12, 9}, {1, 1, 12, 9}, 7, placed({0, 0, 12, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mContext = MakeContext(110, 104);
        Start();
        mRenderer->DrawBitmap(PatternBitmap(c.source.x, c.source.y), c.destination, c.type);
        Finish();
        Image expected = FilledImage(110, 104, 0);
        for (int32_t y = 0; y < c.destination.height; ++y) {
            for (int32_t x = 0; x < c.destination.width; ++x) {
                if (const std::optional<IntPoint> from = c.shows(x, y))
                    expected.pixels[static_cast<size_t>(c.destination.y + y) * 110 + c.destination.x + x] =
                        PatternPixel(from->x, from->y);
            }
        }
        EXPECT_TRUE(ImagesMatch(Pixels(), expected));
    }
}

TEST_F(GdiRenderer, BitmapsAreDrawnThroughTheTranslationAndClip)
{
    const RCPtr<LBitmap> bitmap = PatternBitmap(8, 8);
    Start();
    mRenderer->Translate({10, 4});
    mRenderer->SetClipRect({2, 0, 20, 5});
    mRenderer->DrawBitmap(bitmap, {0, 0, 8, 8}, kResizeStretch);
    Finish();
    Image expected = FilledImage(kWidth, kHeight, 0);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 2; x < 8; ++x)
            expected.pixels[static_cast<size_t>(4 + y) * kWidth + 10 + x] = PatternPixel(x, y);
    }
    EXPECT_TRUE(ImagesMatch(Pixels(), expected));
}

// An unknown resize type is refused when the bitmap would need laying out; nothing is
// drawn then.
TEST_F(GdiRenderer, UnknownResizeTypeIsRefusedOffTheSourceSize)
{
    const RCPtr<LBitmap> bitmap = SolidBitmap(10, 10, kRed);
    for (const int32_t type : {4, -1, INT_MAX}) {
        SCOPED_TRACE(type);
        Start();
        const std::string failure =
            FailureOf<std::invalid_argument>([&] { mRenderer->DrawBitmap(bitmap, {0, 0, 20, 10}, type); });
        EXPECT_NE(failure.find("QS::LGDIRenderer::DrawBitmap"), std::string::npos) << failure;
        EXPECT_NE(failure.find("Invalid ResizeType passed to DrawBitmap."), std::string::npos) << failure;
        EXPECT_NO_THROW(mRenderer->DrawBitmap(bitmap, {30, 0, 10, 10}, type));
        Finish();
        Image expected = FilledImage(kWidth, kHeight, 0);
        PaintRect(expected, {30, 0, 10, 10}, kRed);
        EXPECT_TRUE(ImagesMatch(Pixels(), expected));
    }
}

// An empty destination draws nothing and keeps nothing: the cache's key would hold a
// reference to the bitmap.
TEST_F(GdiRenderer, EmptyBitmapDestinationDrawsAndKeepsNothing)
{
    const RCPtr<LBitmap> bitmap = SolidBitmap(10, 10, kRed);
    const int32_t references = bitmap->GetRefCount();
    Start();
    for (const IntRect& destination : {IntRect{0, 0, 0, 10}, IntRect{0, 0, 10, 0}, IntRect{5, 5, -5, 10},
                                       IntRect{5, 5, 10, INT_MIN}}) {
        for (const int32_t type : {0, 1, 9}) {
            EXPECT_NO_THROW(mRenderer->DrawBitmap(bitmap, destination, type));
            EXPECT_EQ(bitmap->GetRefCount(), references);
        }
    }
    mRenderer->DrawBitmap(bitmap, {0, 0, 10, 10}, kResizeStretch);
    EXPECT_GT(bitmap->GetRefCount(), references) << "a drawn bitmap is kept";
    Finish();
    Image expected = FilledImage(kWidth, kHeight, 0);
    PaintRect(expected, {0, 0, 10, 10}, kRed);
    EXPECT_TRUE(ImagesMatch(Pixels(), expected));
}

// The bitmap cache seen from outside: a writeable bitmap's pixels change behind the
// renderer's back, and a draw shows the old rendering as long as the cache keeps it.
class GdiBitmapCache : public GdiRendererFixture {
protected:
    GdiBitmapCache()
    {
        mApp->SetMillisecondSource([this] { return mNow; });
    }
    ~GdiBitmapCache() override { mApp->SetMillisecondSource({}); }

    // The colour the bitmap shows drawn at (0, 0, 4, 4) by the type, in a frame that
    // ends at `finishAt`.
    uint32_t Shown(const RCPtr<LRenderer>& renderer, const ConstRCPtr<LBitmap>& bitmap, int32_t type = kResizeStretch)
    {
        renderer->RenderStart(mContext);
        renderer->FillRect({0, 0, kWidth, kHeight}, Color(), false);
        renderer->DrawBitmap(bitmap, {0, 0, 4, 4}, type);
        renderer->RenderFinish(mContext);
        return Pixels().At(1, 1);
    }
    // A frame drawing only another bitmap, finished at the clock's time.
    void OtherFrame(const RCPtr<LRenderer>& renderer)
    {
        renderer->RenderStart(mContext);
        renderer->DrawBitmap(mOther, {10, 10, 4, 4}, kResizeStretch);
        renderer->RenderFinish(mContext);
    }

    uint32_t mNow = 1000;
    RCPtr<LFrameworkApp> mApp{new LFrameworkApp};
    RCPtr<LBitmap> mBitmap = SolidBitmap(4, 4, kRed);
    RCPtr<LBitmap> mOther = SolidBitmap(4, 4, kGreen);
};

TEST_F(GdiBitmapCache, OldRenderingUntilAnotherSizeOrType)
{
    EXPECT_EQ(Shown(mRenderer, mBitmap), kRed);
    WritePixels(mBitmap, [](int32_t, int32_t) { return kBlue; });
    EXPECT_EQ(Shown(mRenderer, mBitmap), kRed);
    EXPECT_EQ(Shown(mRenderer, mBitmap, kResizeCenter), kBlue) << "the type is part of the key";
    Start();
    mRenderer->DrawBitmap(mBitmap, {0, 0, 8, 8}, kResizeStretch);
    Finish();
    EXPECT_EQ(Pixels().At(6, 6), kBlue);
    EXPECT_EQ(Shown(mRenderer, mBitmap), kRed) << "the first rendering is still kept";
}

// A purge drops what was not drawn since the purge before it. It is tested at every
// RenderFinish against the time of the last purge, as a signed 32-bit difference.
TEST_F(GdiBitmapCache, PurgeAfterFiveMinutesOnTheApplicationClock)
{
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t secondPurgeAfter; // from the first purge
        bool purged;
    };
    const Case cases[] = {
        {"five minutes exactly", 1000, 300000, false},
        {"a millisecond more", 1000, 300001, true},
        {"across the wrap of the clock", 0xFFF00000u, 300001, true},
        {"the clock went back", 1000, 0xFFFFFFFFu, false},
        {"half the clock's range ahead", 1000, 0x80000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mNow = c.start;
        const RCPtr<LRenderer> renderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
        mBitmap = SolidBitmap(4, 4, kRed);
        EXPECT_EQ(Shown(renderer, mBitmap), kRed);
        OtherFrame(renderer);
        WritePixels(mBitmap, [](int32_t, int32_t) { return kBlue; });
        // The first purge marks what is in use; only the second can drop the bitmap.
        mNow = c.start + 300001;
        OtherFrame(renderer);
        mNow += c.secondPurgeAfter;
        OtherFrame(renderer);
        EXPECT_EQ(Shown(renderer, mBitmap), c.purged ? kBlue : kRed);
    }
}

TEST_F(GdiBitmapCache, NestedFinishPurgesToo)
{
    const RCPtr<LRenderer> renderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    const ConstRCPtr<LRenderContextInfo> outer = MakeContext(8, 8);
    EXPECT_EQ(Shown(renderer, mBitmap), kRed);
    OtherFrame(renderer);
    WritePixels(mBitmap, [](int32_t, int32_t) { return kBlue; });
    mNow += 300001;
    OtherFrame(renderer);
    mNow += 300001;
    renderer->RenderStart(outer);
    OtherFrame(renderer); // finishes inside the outer frame
    renderer->DrawBitmap(mBitmap, {0, 0, 4, 4}, kResizeStretch);
    renderer->RenderFinish(outer);
    EXPECT_EQ(SurfacePixels(outer).At(1, 1), kBlue);
}

TEST_F(GdiBitmapCache, EvictionMakesANewRendering)
{
    EXPECT_EQ(Shown(mRenderer, mBitmap), kRed);
    WritePixels(mBitmap, [](int32_t, int32_t) { return kBlue; });
    Start();
    // Every entry is taken by another key; the oldest, the bitmap's, goes last.
    for (int32_t i = 0; i < LGDIRenderer::kCacheEntries - 1; ++i)
        mRenderer->DrawBitmap(mOther, {0, 0, 5 + i, 4}, kResizeStretch);
    Finish();
    EXPECT_EQ(Shown(mRenderer, mBitmap), kRed) << "still one entry to spare";
    Start();
    for (int32_t i = 0; i < LGDIRenderer::kCacheEntries; ++i)
        mRenderer->DrawBitmap(mOther, {0, 0, 4, 5 + i}, kResizeStretch);
    Finish();
    EXPECT_EQ(Shown(mRenderer, mBitmap), kBlue);
}

// A pattern drawn in an offscreen context, for the context-drawing tests.
class GdiContextDrawing : public GdiRendererFixture {
protected:
    GdiContextDrawing()
    {
        mRenderer->RenderStart(mOffscreen);
        mRenderer->DrawBitmap(PatternBitmap(16, 12), {0, 0, 16, 12}, kResizeStretch);
        mRenderer->RenderFinish(mOffscreen);
    }
    ConstRCPtr<LRenderContextInfo> mOffscreen = MakeContext(16, 12);
};

TEST_F(GdiContextDrawing, PartOfAnOffscreenContextAtNaturalSize)
{
    Start();
    mRenderer->Translate({1, 1});
    EXPECT_EQ(mRenderer->DrawContextPart(mOffscreen, {5, 6}, {2, 3, 4, 5}), QS_S_OK);
    Finish();
    Image expected = FilledImage(kWidth, kHeight, 0);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 4; ++x)
            expected.pixels[static_cast<size_t>(7 + y) * kWidth + 6 + x] = PatternPixel(2 + x, 3 + y);
    }
    EXPECT_TRUE(ImagesMatch(Pixels(), expected));
}

TEST_F(GdiContextDrawing, ContextDrawingNeedsAnOffscreenContextOfThisRenderer)
{
    const ConstRCPtr<LRenderContextInfo> onscreen = MakeContext(16, 12, false);
    RCPtr<TestSupport::LRecordingRenderer> other(new TestSupport::LRecordingRenderer);
    const ConstRCPtr<LRenderContextInfo> foreign = other->MakeContext({0, 0, 16, 12});
    const Image before = SurfacePixels(mOffscreen);

    Start();
    for (const ConstRCPtr<LRenderContextInfo>& source : {onscreen, foreign, ConstRCPtr<LRenderContextInfo>()}) {
        EXPECT_EQ(mRenderer->DrawContextPart(source, {0, 0}, {0, 0, 4, 4}), QS_E_INVALIDARG);
        const LRenderContextInfo* sourceContext = source.Get();
        const auto* gdi = dynamic_cast<const LGDIRenderContextInfo*>(sourceContext);
        const LGDIRendererOffscreenSurface* surface = gdi != nullptr ? gdi->GetDrawingSurface().Get() : nullptr;
        EXPECT_EQ(mRenderer->DrawContext(source, {1, 1}), QS_E_INVALIDARG);
        if (gdi != nullptr) {
            EXPECT_EQ(gdi->GetDrawingSurface().Get(), surface) << "the surfaces were not swapped";
        }
    }
    Finish();
    EXPECT_EQ(Pixels().pixels, FilledImage(kWidth, kHeight, 0).pixels);

    // Outside a frame there is nowhere to draw a part to; scrolling needs no frame.
    EXPECT_EQ(mRenderer->DrawContextPart(mOffscreen, {0, 0}, {0, 0, 4, 4}), QS_E_FAIL);
    EXPECT_EQ(SurfacePixels(mOffscreen).pixels, before.pixels);
}

// Scrolling: the content moves by the offset inside the same context and what it
// uncovers is cleared.
TEST_F(GdiContextDrawing, DrawContextMovesTheContentAndClearsTheRest)
{
    for (const IntPoint offset : {IntPoint{3, -2}, IntPoint{-5, 4}, IntPoint{0, 0}, IntPoint{40, 0}}) {
        SCOPED_TRACE(testing::Message() << offset.x << ", " << offset.y);
        mOffscreen = MakeContext(16, 12);
        mRenderer->RenderStart(mOffscreen);
        mRenderer->DrawBitmap(PatternBitmap(16, 12), {0, 0, 16, 12}, kResizeStretch);
        mRenderer->RenderFinish(mOffscreen);
        EXPECT_EQ(mRenderer->DrawContext(mOffscreen, offset), QS_S_OK);
        Image expected = FilledImage(16, 12, 0);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const int32_t fromX = x - offset.x, fromY = y - offset.y;
                if (fromX >= 0 && fromX < 16 && fromY >= 0 && fromY < 12)
                    expected.pixels[static_cast<size_t>(y) * 16 + x] = PatternPixel(fromX, fromY);
            }
        }
        EXPECT_TRUE(ImagesMatch(SurfacePixels(mOffscreen), expected));
    }
}

// Text: measured at the screen's resolution and given in pixels at 96 dots per inch,
// drawn at the text scale so that it covers the same pixels at any resolution.
class GdiText : public GdiRendererFixture {
protected:
    void SetUp() override { ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts()); }
    ~GdiText() override { Platform::SetScreenResolution(96); }

    // The smallest rectangle around every pixel at least half covered: the faint
    // fringe that anti-aliasing puts around a glyph is the text library's.
    static IntRect InkBox(const Image& image)
    {
        int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                if ((image.At(x, y) >> 24) < 0x80)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        return left > right ? IntRect{} : IntRect{left, top, right - left, bottom - top};
    }
};

TEST_F(GdiText, EmptyTextAndUnknownFamilyMeasureNothing)
{
    const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 12, 0);
    EXPECT_EQ(mRenderer->MeasureText(WString(), font), (FloatRect{0, 0, 0, 0}));

    const RCPtr<LFont> unknown = LFont::Get(QSW("No Such Family Here"), 12, 0);
    EXPECT_EQ(mRenderer->MeasureText(QSW("Text"), unknown), (FloatRect{0, 0, 0, 0}));
    int32_t lineHeight = -1, top = -1, bottom = -1;
    EXPECT_EQ(mRenderer->GetFontMetrics(unknown, lineHeight, top, bottom), QS_S_OK);
    EXPECT_EQ(lineHeight, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(mRenderer->GetFontMetrics(nullptr, lineHeight, top, bottom), QS_E_INVALIDARG);

    Start();
    mRenderer->DrawText(QSW("Text"), unknown, {2, 2}, ColorOf(kRed));
    Finish();
    EXPECT_EQ(Pixels().pixels, FilledImage(kWidth, kHeight, 0).pixels);
}

// DejaVu Sans: 2048 units per em, cell ascent 1901, descent 483, line spacing 2384.
// At 12 pixels: height 2384 * 12 / 2048 = 13.97; line height (13.97 * 96 / 72 + 0.999)
// = 19; top -(1901 * 96 * 12) / (2048 * 72) - 0.999 = -15; bottom 3.77 + 0.999 = 4.
TEST_F(GdiText, MetricsAreThoseOfTheFontInPixels)
{
    int32_t lineHeight = 0, top = 0, bottom = 0;
    EXPECT_EQ(mRenderer->GetFontMetrics(LFont::Get(QSW("DejaVu Sans"), 12, 0), lineHeight, top, bottom), QS_S_OK);
    EXPECT_EQ(lineHeight, 19);
    EXPECT_EQ(top, -15);
    EXPECT_EQ(bottom, 4);
}

// "Hello, world " in DejaVu Sans at 10 is laid out 83.22 pixels wide at 96 DPI and
// 104.03 at 120 DPI, which is 83.22 again once scaled back to 96 DPI. Either way it
// rounds up to 84 whole pixels, and with the 3 pixels of margin measures 87. The
// metrics are in pixels and do not follow the resolution: top
// -(1901 * 96 * 10) / (2048 * 72) - 0.999 = -13, bottom 483 * 96 * 10 / (2048 * 72) + 0.999
// = 4, and the line height (2384 * 10 / 2048 * 96 / 72 + 0.999 = 16) grows to that box, 17.
TEST_F(GdiText, MeasuredWidthIsWholePixelsAt96DotsPerInch)
{
    struct Row {
        int32_t dpi;
        FloatRect measured;
    };
    const Row kRows[] = {
        {96, {0, -13, 87, 17}},
        {120, {0, -13, 87, 17}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.dpi);
        Platform::SetScreenResolution(row.dpi);
        const RCPtr<LRenderer> renderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
        const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 10, 0);
        EXPECT_EQ(renderer->MeasureText(QSW("Hello, world "), font), row.measured);
    }
}

// One pass over a text gives every prefix the width MeasureText gives that prefix alone
// (prefixes inside a pair aside), at either resolution; an empty text or an unknown
// family measures every prefix 0 wide.
TEST_F(GdiText, EveryPrefixFromOnePassMeasuresAsThePrefixAlone)
{
    const WChar kPairs[] = {u'a', 0xD83D, 0xDE00, u'b', 0xD83D, u'c', 0xDE02, u'd', 0};
    const WChar kCombining[] = {u'e', 0x0301, u'a', 0x0308, u' ', u'f', u'i', 0};
    struct Row {
        const WChar* family;
        const WChar* text;
    };
    const Row kRows[] = {
        {QSW("DejaVu Sans"), QSW("Wag, jump! The quick brown fox; AV To 0123456789")},
        {QSW("DejaVu Serif"), kCombining},
        {QSW("DejaVu Sans"), kPairs},
        {QSW("DejaVu Sans"), QSW("")},
        {QSW("No Such Family Here"), QSW("Text")},
    };
    for (const int32_t dpi : {96, 120}) {
        Platform::SetScreenResolution(dpi);
        const RCPtr<LRenderer> renderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
        for (const Row& row : kRows) {
            const WString text(row.text);
            SCOPED_TRACE(std::to_string(dpi) + " " + text.ToUtf8().GetString());
            const RCPtr<LFont> font = LFont::Get(row.family, 11, 0);
            std::vector<double> rights;
            ASSERT_TRUE(renderer->MeasurePrefixExtents(text, font, rights));
            ASSERT_EQ(rights.size(), static_cast<size_t>(text.GetLength()) + 1);
            const WChar* units = text.GetString();
            for (int32_t i = 0; i <= text.GetLength(); ++i) {
                if (i > 0 && i < text.GetLength() && units[i - 1] >= 0xD800 && units[i - 1] < 0xDC00 &&
                    units[i] >= 0xDC00 && units[i] < 0xE000)
                    continue;
                const FloatRect alone = renderer->MeasureText(text.Mid(0, i), font);
                EXPECT_EQ(rights[static_cast<size_t>(i)], static_cast<double>(alone.width) + alone.x) << i;
            }
        }
    }
}

// Drawn text lies inside the box MeasureText gives for it, with the line box's top at
// the position, at either resolution.
TEST_F(GdiText, DrawnTextLiesInItsMeasuredBox)
{
    std::vector<IntRect> boxes;
    for (const int32_t dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        Platform::SetScreenResolution(dpi);
        mRenderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
        mContext = MakeContext(160, 40);
        const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Serif"), 14, LFont::kBold);
        const WString text(QSW("Wag, jump!"));
        const FloatRect measured = mRenderer->MeasureText(text, font);
        Start();
        mRenderer->DrawText(text, font, {10, 8}, ColorOf(kRed));
        Finish();
        const IntRect ink = InkBox(Pixels());
        ASSERT_GT(ink.width, 0);
        EXPECT_GE(ink.x, 10);
        EXPECT_LE(ink.x + ink.width, 10 + static_cast<int32_t>(measured.width));
        EXPECT_GE(ink.y, 8);
        EXPECT_LE(ink.y + ink.height, 8 + static_cast<int32_t>(measured.height));
        boxes.push_back(ink);
    }
    EXPECT_NEAR(boxes[0].width, boxes[1].width, 2);
    EXPECT_NEAR(boxes[0].height, boxes[1].height, 2);
}

} // namespace GDIRendererTests
} // namespace QS
