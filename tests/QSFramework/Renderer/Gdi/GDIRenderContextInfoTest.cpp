// The frame-buffer renderer's context: surface sizes, when a frame starts on cleared
// surfaces, what presentation copies into the window, and the swap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"

namespace QS {
namespace GDIRenderContextInfoTests {

using Platform::Imaging::Bitmap;
using Platform::Imaging::LockedPixels;
using Platform::Imaging::LockMode;
using Platform::Imaging::Status;

// The colour expected of every window pixel that no copy has touched, so a stray or missing copy
// shows as a difference.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Deleter that lets a unique_ptr own a window; unique_ptr skips it when the pointer is null.
struct WindowCloser {
    void operator()(Platform::WindowObject* window) const { Platform::DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<Platform::WindowObject, WindowCloser>;

// Pixel (x, y) of a marked surface: opaque, with x and y in its low bytes and the tag above.
uint32_t Mark(uint32_t tag, int32_t x, int32_t y)
{
    // Mark(1, 3, 2) is 0xFF010302. x and y must stay below 256, or they would spill into the next
    // byte. The full alpha keeps every mark different from a cleared pixel, which is 0.
    return 0xFF000000u | (tag << 16) | (static_cast<uint32_t>(x) << 8) | static_cast<uint32_t>(y);
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper, and
// the calling test runs on.
void MarkBitmap(Bitmap& bitmap, uint32_t tag)
{
    LockedPixels locked;
    ASSERT_EQ(bitmap.LockBits({0, 0, bitmap.Width(), bitmap.Height()}, LockMode::Write, &locked), Status::Ok);
    for (int32_t y = 0; y < locked.height; ++y) {
        // Rows are reached through the stride, not the width, because a locked row may be longer
        // than its visible pixels.
        auto* row = reinterpret_cast<uint32_t*>(locked.scan0 + y * locked.stride);
        for (int32_t x = 0; x < locked.width; ++x)
            row[x] = Mark(tag, x, y);
    }
    ASSERT_EQ(bitmap.UnlockBits(&locked), Status::Ok);
}

// Reads row by row from the top, the same order as MarkedPixels, so comparing two vectors compares
// positions too. A failed GetPixel is reported but still adds an entry, which keeps the later
// pixels in place.
std::vector<uint32_t> PixelsOf(Bitmap& bitmap)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            uint32_t argb = 0;
            EXPECT_EQ(bitmap.GetPixel(x, y, &argb), Status::Ok);
            pixels.push_back(argb);
        }
    }
    return pixels;
}

std::vector<uint32_t> MarkedPixels(uint32_t tag, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(Mark(tag, x, y));
    }
    return pixels;
}

RCPtr<LGDIRenderContextInfo> MakeContext(const IntRect& viewport, Platform::WindowHandle window, bool offscreen)
{
    return RCPtr<LGDIRenderContextInfo>(new LGDIRenderContextInfo(viewport, window, offscreen));
}

TEST(GDIRenderContextInfo, MakesTwoClearSurfacesOfTheViewportsSizeAtLeastOnePixel)
{
    struct Case {
        const char* name;
        // An IntRect is x, y, width, height. Each side is raised to one pixel by itself, so -5 x 3
        // becomes 1 x 3, and the position has no effect on the size.
        IntRect viewport;
        IntPoint size;
    };
    const Case cases[] = {
        {"0 x 0", {0, 0, 0, 0}, {1, 1}},
        {"negative width", {0, 0, -5, 3}, {1, 3}},
        {"moved viewport", {10, 20, 30, 7}, {30, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LGDIRenderContextInfo> context = MakeContext(c.viewport, nullptr, true);
        const RCPtr<LGDIRendererOffscreenSurface> drawing = context->GetDrawingSurface();
        EXPECT_EQ(drawing->GetSize(), c.size);
        EXPECT_EQ(PixelsOf(drawing->GetBitmap()), std::vector<uint32_t>(static_cast<size_t>(c.size.x * c.size.y), 0u));
        // The context hands out only the current drawing surface, so the other one is reached by
        // swapping.
        context->SwapSurfaces();
        EXPECT_NE(context->GetDrawingSurface(), drawing);
        EXPECT_EQ(context->GetDrawingSurface()->GetSize(), c.size);
    }
}

TEST(GDIRenderContextInfo, SurfacesTakeTheScreenResolution)
{
    Platform::SetScreenResolution(120);
    const RCPtr<LGDIRendererOffscreenSurface> surface = LGDIRendererOffscreenSurface::Create({4, 4}, nullptr);
    EXPECT_EQ(surface->GetBitmap().GetHorizontalResolution(), 120.0f);
    // Set back before Resize, so the surface can only show 96 if resizing reads the resolution
    // again. The setting is global, and this also leaves 96 for the tests that follow.
    Platform::SetScreenResolution(96);
    surface->Resize({2, 2});
    EXPECT_EQ(surface->GetBitmap().GetHorizontalResolution(), 96.0f);
    EXPECT_EQ(surface->GetGraphics().GetDpiX(), 96.0f);
}

TEST(GDIRenderContextInfo, StartsAFrameOnClearedSurfacesOnlyForANewSizeOrTheWholeViewport)
{
    constexpr IntRect kViewport{5, 5, 20, 10};
    struct Case {
        const char* name;
        IntRect viewport;
        // A RegionRect is left, top, right, bottom: the viewport {5, 5, 20, 10} is the rectangle
        // {5, 5, 25, 15}. Only a single rectangle with exactly these edges counts as the whole
        // viewport; two halves that cover it together do not.
        std::vector<RegionRect> update;
        bool cleared;
    };
    const Case cases[] = {
        {"no update", kViewport, {}, false},
        {"the whole viewport", kViewport, {{5, 5, 25, 15}}, true},
        {"a smaller rectangle", kViewport, {{5, 5, 25, 14}}, false},
        {"two rectangles making the whole viewport", kViewport, {{5, 5, 25, 10}, {5, 10, 25, 15}}, false},
        {"the viewport's size at the origin", kViewport, {{0, 0, 20, 10}}, false},
        {"a rectangle larger than the viewport", kViewport, {{0, 0, 30, 20}}, false},
        {"a moved viewport of the same size", {0, 0, 20, 10}, {{0, 0, 19, 10}}, false},
        {"a wider viewport", {5, 5, 21, 10}, {}, true},
        {"a lower viewport", {5, 5, 20, 9}, {{5, 5, 6, 6}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not offscreen, yet without a window: the test only prepares a frame and never presents
        // it.
        const RCPtr<LGDIRenderContextInfo> context = MakeContext(kViewport, nullptr, false);
        const RCPtr<LGDIRendererOffscreenSurface> drawing = context->GetDrawingSurface();
        // The two surfaces get different tags, so the checks can tell kept, cleared and exchanged
        // contents apart. The second swap makes the first surface current again before the frame
        // is prepared.
        MarkBitmap(drawing->GetBitmap(), 1);
        context->SwapSurfaces();
        const RCPtr<LGDIRendererOffscreenSurface> second = context->GetDrawingSurface();
        MarkBitmap(second->GetBitmap(), 2);
        context->SwapSurfaces();

        // The viewport is changed in place, after the surfaces were made for kViewport, so
        // PrepareFrame has to notice the new size itself.
        context->GetViewport() = c.viewport;
        for (const RegionRect& r : c.update)
            context->GetUpdateRegion().AddRect(r);
        context->PrepareFrame();

        const int32_t width = c.viewport.width, height = c.viewport.height;
        const auto clear = std::vector<uint32_t>(static_cast<size_t>(width * height), 0u);
        // Preparing a frame neither swaps the surfaces nor replaces them; a new size is applied to
        // the same objects.
        EXPECT_EQ(context->GetDrawingSurface(), drawing);
        EXPECT_EQ(drawing->GetSize(), (IntPoint{width, height}));
        EXPECT_EQ(second->GetSize(), (IntPoint{width, height}));
        // Every case that is not cleared keeps the 20 x 10 size, so the old marks can be compared
        // over the whole surface.
        EXPECT_EQ(PixelsOf(drawing->GetBitmap()), c.cleared ? clear : MarkedPixels(1, width, height));
        EXPECT_EQ(PixelsOf(second->GetBitmap()), c.cleared ? clear : MarkedPixels(2, width, height));
    }
}

TEST(GDIRenderContextInfo, PresentsEachUpdateRectangleAtItsOwnPositionInListOrder)
{
    struct Case {
        const char* name;
        bool offscreen;
        std::vector<RegionRect> update;
        // Copies made, in order; the window shows the marked pixels exactly inside them.
        std::vector<Platform::WindowRect> copies;
    };
    const Case cases[] = {
        // A rectangle added later is at the head of the region's list.
        {"three rectangles",
         false,
         {{1, 1, 4, 3}, {10, 0, 12, 8}, {5, 6, 9, 8}},
         {{5, 6, 4, 2}, {10, 0, 2, 8}, {1, 1, 3, 2}}},
        {"offscreen", true, {{1, 1, 4, 3}, {10, 0, 12, 8}}, {}},
        {"no update", false, {}, {}},
        {"reaching past the surface", false, {{-2, 6, 3, 12}}, {{0, 6, 3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than the surface, so a copy past the surface's edge would show. Declared before
        // the context, the window is destroyed after it.
        const OwnedWindow window(Platform::CreateMemoryWindow(16, 10));
        const RCPtr<LGDIRenderContextInfo> context = MakeContext({0, 0, 12, 8}, window.get(), c.offscreen);
        // Only the drawing surface is marked, so the marks in the window prove that Present reads
        // it without a swap first.
        MarkBitmap(context->GetDrawingSurface()->GetBitmap(), 1);
        for (const RegionRect& r : c.update)
            context->GetUpdateRegion().AddRect(r);

        context->Present();

        EXPECT_EQ(Platform::GetWindowCopies(window.get()), c.copies);
        std::vector<uint32_t> expected(16 * 10, kWhite);
        for (const Platform::WindowRect& r : c.copies) {
            for (int32_t y = r.y; y < r.y + r.height; ++y) {
                for (int32_t x = r.x; x < r.x + r.width; ++x)
                    expected[static_cast<size_t>(y * 16 + x)] = Mark(1, x, y);
            }
        }
        EXPECT_EQ(Platform::GetWindowPixels(window.get()), expected);
        // The window layer owns the update region: presenting leaves it as it was.
        size_t count = 0;
        for (auto it = context->GetUpdateRegion().begin(); it != context->GetUpdateRegion().end(); ++it)
            ++count;
        EXPECT_EQ(count, c.update.size());
    }
}

TEST(GDIRenderContextInfo, SwapExchangesTheSurfacesAndCopiesNothing)
{
    const RCPtr<LGDIRenderContextInfo> context = MakeContext({0, 0, 3, 2}, nullptr, true);
    const RCPtr<LGDIRendererOffscreenSurface> first = context->GetDrawingSurface();
    MarkBitmap(first->GetBitmap(), 1);
    context->SwapSurfaces();
    const RCPtr<LGDIRendererOffscreenSurface> second = context->GetDrawingSurface();
    EXPECT_NE(second, first);
    // Six zeros for 3 x 2 pixels: the marks made on the first surface did not reach the second.
    EXPECT_EQ(PixelsOf(second->GetBitmap()), std::vector<uint32_t>(6, 0u));
    context->SwapSurfaces();
    EXPECT_EQ(context->GetDrawingSurface(), first);
    EXPECT_EQ(PixelsOf(first->GetBitmap()), MarkedPixels(1, 3, 2));
}

TEST(GDIRenderContextInfo, SupportsViewportsUpTo4096Square)
{
    // A 1 x 1 viewport shows that the limit does not depend on the context's own size.
    EXPECT_EQ(MakeContext({0, 0, 1, 1}, nullptr, true)->GetMaxViewportSize(), (IntPoint{4096, 4096}));
}

} // namespace GDIRenderContextInfoTests
} // namespace QS
