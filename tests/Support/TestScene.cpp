/*
 * Builds one drawing scene twice over: as a table of steps that any renderer can play, and as the
 * pixels those steps must leave behind. MakeTestScene fills the table and the lists and bitmaps
 * its steps refer to by index; PlayTestScene walks it in order, keeping the open clips on a stack.
 * ExpectedSceneImage paints its own hand-computed rectangles instead of reading the table, so a
 * change to a step needs the matching change in kExpectedPaint, and in kUndefined where frame
 * lines or the gradient move.
 */
#include "tests/Support/TestScene.h"

#include <algorithm>
#include <deque>

namespace TestSupport {

using namespace QS;

namespace {

constexpr uint32_t kBackground = 0xFF203040;
constexpr uint32_t kHalfRed = 0x80FF0000;
constexpr uint32_t kGreenFill = 0xC000FF00;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kHalfWhite = 0x80FFFFFF;
constexpr uint32_t kHalfMagenta = 0x80FF00FF;
constexpr uint32_t kOrange = 0xFFFF8000;
constexpr uint32_t kCyan = 0xFF00FFFF;
constexpr uint32_t kPurple = 0xFF8000FF;
constexpr uint32_t kQuarterBlack = 0x40000000;

Color ColorOf(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

SceneStep Fill(const IntRect& rect, uint32_t color, bool blend = true)
{
    SceneStep step;
    step.kind = SceneStep::kFillRect;
    step.rect = rect;
    step.color = color;
    step.blend = blend;
    return step;
}

SceneStep Push(const ClipSpec& clip)
{
    SceneStep step;
    step.kind = SceneStep::kPush;
    step.clip = clip;
    return step;
}

SceneStep Pop()
{
    SceneStep step;
    step.kind = SceneStep::kPop;
    return step;
}

// Device rectangles and colours of everything the scene paints exactly, in painting
// order; written from the scene by hand, not from its table.
struct Paint {
    IntRect rect;
    uint32_t color;
};
// The list's rectangle {1, 2, 2, 2} doubles to {2, 4, 4, 4} and moves by (4, 20) to {6, 24, 4, 4}.
// The first of the list comes last here, so blue covers yellow where they overlap.
const Paint kExpectedPaint[] = {
    {{0, 0, 64, 48}, kBackground},
    {{4, 4, 20, 12}, kHalfRed},
    {{28, 4, 20, 12}, kGreenFill},
    // The list, last rectangle first, scaled by 2 and moved to (4, 20).
    {{6, 24, 4, 4}, kHalfWhite},
    {{8, 22, 8, 6}, kYellow},
    {{4, 20, 8, 6}, kBlue},
    {{24, 20, 8, 6}, kHalfMagenta},
    // Clipped to (4, 32, 16, 10), then an origin 2 further in.
    {{4, 32, 16, 10}, kOrange},
    {{6, 34, 4, 4}, kCyan},
    // Clipped to the absolute rectangle (30, 32, 8, 8).
    {{30, 32, 8, 8}, kPurple},
    {{50, 30, 10, 14}, kQuarterBlack},
};

// Where renderers may differ: two pixels either side of the frame's edges (a line may
// be centred on the edge or offset by half a pixel, and smoothed), and the gradient.
const IntRect kUndefined[] = {
    {26, 2, 24, 4}, {26, 14, 24, 4}, {26, 2, 4, 16}, {46, 2, 4, 16},
    {36, 20, 12, 6},
};

} // namespace

TestScene MakeTestScene()
{
    TestScene scene;
    ColorRectListT<float> list;
    list.rects = {{0, 0, 4, 3}, {2, 1, 4, 3}, {1, 2, 2, 2}};
    list.colors = {kBlue, kYellow, kHalfWhite};
    list.scaleX = 2;
    list.scaleY = 2;
    scene.lists.push_back(list);
    // Steps name lists and bitmaps by position, so the push order matters: 0 is the plain bitmap,
    // 1 the gradient.
    scene.bitmaps.push_back(LBitmap::CreateFilledBitmap({8, 6}, ColorOf(kHalfMagenta)));
    scene.bitmaps.push_back(LBitmap::CreateGradientFilledBitmap({12, 6}, ColorOf(kWhite), ColorOf(kBlue), {0, 0},
                                                                {12, 0}, false));

    SceneStep frame;
    frame.kind = SceneStep::kFillAndFrameRect;
    frame.rect = {28, 4, 20, 12};
    frame.color = kGreenFill;
    frame.frameColor = kWhite;
    frame.lineWidth = 1.0f;
    SceneStep rects;
    rects.kind = SceneStep::kColorRectList;
    rects.index = 0;
    rects.origin = {4, 20};
    SceneStep filled;
    filled.kind = SceneStep::kDrawBitmap;
    filled.index = 0;
    filled.rect = {24, 20, 8, 6};
    SceneStep gradient;
    gradient.kind = SceneStep::kDrawBitmap;
    gradient.index = 1;
    gradient.rect = {36, 20, 12, 6};

    // The orange fill overshoots its clip: with the origin at (4, 32) it spans (0, 28) to (30,
    // 58), and the clip leaves 16 x 10 of it. The purple one overshoots its clip by 2 on each
    // side.
    scene.steps = {
        Fill({0, 0, 64, 48}, kBackground, false),
        Fill({4, 4, 20, 12}, kHalfRed),
        frame,
        rects,
        filled,
        gradient,
        Push(ClipSpec::Clip({4, 32, 16, 10}, {4, 32, 16, 10}, nullptr, true)),
        Fill({-4, -4, 30, 30}, kOrange),
        Push(ClipSpec::Origin({2, 2})),
        Fill({0, 0, 4, 4}, kCyan),
        Pop(),
        Pop(),
        Push(ClipSpec::State()),
        Push(ClipSpec::Clip({30, 32, 8, 8}, {30, 32, 8, 8}, nullptr, false)),
        Fill({-2, -2, 12, 12}, kPurple),
        Pop(),
        Pop(),
        // After the pops: neither clip nor origin is left.
        Fill({50, 30, 10, 14}, kQuarterBlack),
    };
    return scene;
}

void PlayTestScene(const TestScene& scene, LRenderer& renderer)
{
    // A deque builds the guards in place and ends them last first.
    std::deque<CAutoClip> guards;
    for (const SceneStep& step : scene.steps) {
        switch (step.kind) {
        case SceneStep::kFillRect:
            renderer.FillRect(step.rect, ColorOf(step.color), step.blend);
            break;
        case SceneStep::kFillAndFrameRect:
            renderer.FillAndFrameRect(step.rect, ColorOf(step.color), ColorOf(step.frameColor), step.lineWidth);
            break;
        case SceneStep::kColorRectList:
            renderer.FillColorRectList(scene.lists[step.index], step.origin, false);
            break;
        case SceneStep::kDrawBitmap:
            // Bitmap and rect have equal sizes in this scene, 8 x 6 and 12 x 6, so stretching
            // changes nothing.
            renderer.DrawBitmap(scene.bitmaps[step.index], step.rect, kResizeStretch);
            break;
        case SceneStep::kPush:
            // Adding at the end of a deque leaves the earlier guards where they are; a growing
            // vector would have to move them.
            guards.emplace_back(renderer, step.clip);
            break;
        case SceneStep::kPop:
            // Needs an open guard, as pop_back on an empty deque is undefined.
            guards.pop_back();
            break;
        }
    }
    // Guards without a kPop end here, newest first; the deque's own destructor promises no order.
    while (!guards.empty())
        guards.pop_back();
}

Image ExpectedSceneImage()
{
    Image image;
    image.width = TestScene::kWidth;
    image.height = TestScene::kHeight;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    for (const Paint& paint : kExpectedPaint) {
        for (int32_t y = paint.rect.y; y < paint.rect.y + paint.rect.height; ++y) {
            for (int32_t x = paint.rect.x; x < paint.rect.x + paint.rect.width; ++x) {
                uint32_t& pixel = image.pixels[static_cast<size_t>(y) * image.width + x];
                // The first entry is opaque and covers the whole image, so the zero start value
                // never shows.
                pixel = Over(pixel, paint.color);
            }
        }
    }
    return image;
}

std::vector<uint8_t> ExpectedSceneMask()
{
    std::vector<uint8_t> mask(static_cast<size_t>(TestScene::kWidth) * TestScene::kHeight, 1);
    // The frame's left edge at x = 28 masks columns 26 to 29 and its right edge at x = 48 columns
    // 46 to 49, so the fill between, from (30, 6) up to (46, 14), is still compared.
    for (const IntRect& rect : kUndefined) {
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
            for (int32_t x = rect.x; x < rect.x + rect.width; ++x)
                mask[static_cast<size_t>(y) * TestScene::kWidth + x] = 0;
        }
    }
    return mask;
}

} // namespace TestSupport
