// The frame-buffer renderer's costs, each against a baseline in the same run:
// - a frame of the shared test scene (start, draw, present into an in-memory window)
//   against the same primitives drawn straight on a Cairo image surface and copied out:
//   what our renderer and image layer add;
// - DrawBitmap from the bitmap cache against a draw that misses it and renders the
//   bitmap afresh: what the cache saves;
// - presenting 16 update rectangles against memcpy of the same pixels.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/TestScene.h"

namespace {

using namespace QS;

Color ColorOf(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

void SetSource(cairo_t* cr, uint32_t argb)
{
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

void Fill(cairo_t* cr, double x, double y, double w, double h, uint32_t argb)
{
    SetSource(cr, argb);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The test scene's drawing done by hand on Cairo: the same rectangles, colours, images
// and clips, then the frame's pixels copied out as a presentation would.
struct CairoScene {
    static constexpr int kWidth = TestSupport::TestScene::kWidth;
    static constexpr int kHeight = TestSupport::TestScene::kHeight;

    CairoScene()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)),
          filled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 6)),
          gradient(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 6)), window(kWidth * kHeight)
    {
        cairo_t* cr = cairo_create(filled);
        Fill(cr, 0, 0, 8, 6, 0x80FF00FF);
        cairo_destroy(cr);
        cr = cairo_create(gradient);
        cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 12, 0);
        cairo_pattern_add_color_stop_rgba(ramp, 0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(ramp, 1, 0, 0, 1, 1);
        cairo_set_source(cr, ramp);
        cairo_paint(cr);
        cairo_pattern_destroy(ramp);
        cairo_destroy(cr);
    }
    ~CairoScene()
    {
        cairo_surface_destroy(gradient);
        cairo_surface_destroy(filled);
        cairo_surface_destroy(surface);
    }

    void Draw()
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        Fill(cr, 0, 0, kWidth, kHeight, 0xFF203040);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        Fill(cr, 4, 4, 20, 12, 0x80FF0000);
        Fill(cr, 28, 4, 20, 12, 0xC000FF00);
        SetSource(cr, 0xFFFFFFFF);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 28.5, 4.5, 20, 12);
        cairo_stroke(cr);
        Fill(cr, 6, 24, 4, 4, 0x80FFFFFF);
        Fill(cr, 8, 22, 8, 6, 0xFFFFFF00);
        Fill(cr, 4, 20, 8, 6, 0xFF0000FF);
        for (const auto& [image, x] : {std::pair{filled, 24}, std::pair{gradient, 36}}) {
            cairo_set_source_surface(cr, image, x, 20);
            cairo_rectangle(cr, x, 20, cairo_image_surface_get_width(image), 6);
            cairo_fill(cr);
        }
        cairo_save(cr);
        cairo_rectangle(cr, 4, 32, 16, 10);
        cairo_clip(cr);
        Fill(cr, 0, 28, 30, 30, 0xFFFF8000);
        Fill(cr, 6, 34, 4, 4, 0xFF00FFFF);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_rectangle(cr, 30, 32, 8, 8);
        cairo_clip(cr);
        Fill(cr, 28, 30, 12, 12, 0xFF8000FF);
        cairo_restore(cr);
        Fill(cr, 50, 30, 10, 14, 0x40000000);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&window[static_cast<size_t>(y) * kWidth], pixels + y * stride, kWidth * 4);
        benchmark::DoNotOptimize(window.data());
    }

    cairo_surface_t* surface;
    cairo_surface_t* filled;
    cairo_surface_t* gradient;
    std::vector<uint32_t> window;
};

// A window, a renderer of type 1 and the window's context, repainted whole.
struct WindowFrame {
    WindowFrame(int32_t width, int32_t height)
        : window(Platform::CreateMemoryWindow(width, height)),
          renderer(LRenderer::Create(kRendererTypeGdi, {0, 0, width, height}, window))
    {
        renderer->InitRenderContextInfo({0, 0, width, height}, window, false, context);
    }
    ~WindowFrame() { Platform::DestroyWindow(window); }

    Platform::WindowHandle window;
    RCPtr<LRenderer> renderer;
    ConstRCPtr<LRenderContextInfo> context;
};

void TestSceneFrame(benchmark::State& state)
{
    const TestSupport::TestScene scene = TestSupport::MakeTestScene();
    WindowFrame frame(TestSupport::TestScene::kWidth, TestSupport::TestScene::kHeight);
    frame.context->GetUpdateRegion().AddRect({0, 0, TestSupport::TestScene::kWidth, TestSupport::TestScene::kHeight});
    CairoScene cairo;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            frame.renderer->RenderStart(frame.context);
            TestSupport::PlayTestScene(scene, *frame.renderer);
            frame.renderer->RenderFinish(frame.context);
        },
        [&] { cairo.Draw(); }, 20);
}
BENCHMARK(TestSceneFrame);

// A 64 x 64 bitmap stretched to about 96 x 96: drawn from its cache entry, against
// draws at sizes that cycle through more keys than the cache holds, so each misses.
void DrawBitmapCached(benchmark::State& state)
{
    WindowFrame frame(256, 256);
    const RCPtr<LBitmap> bitmap = LBitmap::CreateGradientFilledBitmap(
        {64, 64}, ColorOf(0xFF2080F0), ColorOf(0x80F08020), {0, 0}, {64, 64}, false);
    frame.renderer->RenderStart(frame.context);
    int32_t next = 0;
    BenchSupport::ReportAgainstBaseline(
        state, [&] { frame.renderer->DrawBitmap(bitmap, {10, 10, 96, 96}, kResizeStretch); },
        [&] {
            next = (next + 1) % (LGDIRenderer::kCacheEntries + 44);
            frame.renderer->DrawBitmap(bitmap, {10, 10, 96, 97 + next}, kResizeStretch);
        },
        16);
    frame.renderer->RenderFinish(frame.context);
}
BENCHMARK(DrawBitmapCached);

// A frame that presents 16 update rectangles of 64 x 64 out of 512 x 512, against
// memcpy of the same rows. The surface is painted opaque first, as a window's frames are.
void Present16Rectangles(benchmark::State& state)
{
    constexpr int32_t kSide = 512, kPiece = 64;
    WindowFrame frame(kSide, kSide);
    frame.renderer->RenderStart(frame.context);
    frame.renderer->FillRect({0, 0, kSide, kSide}, Color(0.2f, 0.4f, 0.6f, 1.0f), false);
    frame.renderer->RenderFinish(frame.context);
    for (int32_t i = 0; i < 16; ++i)
        frame.context->GetUpdateRegion().AddRect(
            {(i % 4) * 2 * kPiece, (i / 4) * 2 * kPiece, (i % 4) * 2 * kPiece + kPiece, (i / 4) * 2 * kPiece + kPiece});
    std::vector<uint32_t> from(static_cast<size_t>(kSide) * kSide, 0xFF336699), to(from.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            frame.renderer->RenderStart(frame.context);
            frame.renderer->RenderFinish(frame.context);
        },
        [&] {
            for (int32_t i = 0; i < 16; ++i) {
                const int32_t x = (i % 4) * 2 * kPiece, y0 = (i / 4) * 2 * kPiece;
                for (int32_t y = y0; y < y0 + kPiece; ++y)
                    std::memcpy(&to[static_cast<size_t>(y) * kSide + x], &from[static_cast<size_t>(y) * kSide + x],
                                kPiece * 4);
            }
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        },
        8);
}
BENCHMARK(Present16Rectangles);

} // namespace

BENCHMARK_MAIN();
