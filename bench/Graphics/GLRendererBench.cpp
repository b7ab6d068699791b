// The OpenGL renderer's costs on Mesa (headless), each against a baseline in the same
// run and the same GL context:
// - a 40-character line drawn from the glyph atlas against its first draw, which
//   rasterises every glyph and uploads the atlas (the baseline cycles through more
//   fonts than the atlas cache keeps, so each of its draws starts from nothing); the
//   atlas uploads per cached draw are reported too. Each draw waits for the GL to
//   finish it, so that the work a deferred renderer does later is counted where it
//   was asked for;
// - a frame of the shared test scene through the renderer against the same primitives
//   issued as plain immediate-mode OpenGL inside the same frame brackets (start,
//   present into an in-memory window): what the renderer's own layer adds;
// - MeasureText through the atlas against a plain FreeType advance loop over the same
//   text at the same size.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/OpenGL.h"
#include "Platform/Windowing.h"
#include "QSFramework/Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "QSFramework/Renderer/OpenGL/GLGlyphRenderer.h"
#include "QSFramework/Renderer/OpenGL/GLRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/TestScene.h"

namespace {

using namespace QS;

constexpr char16_t kLine[] = u"Crossfader curve: sharp; channel 3 gain.";
static_assert(sizeof(kLine) / sizeof(kLine[0]) == 41, "a 40-character line");

// A window, a renderer of type 0 and the window's context. The fonts are the DejaVu
// files alone, as in the tests, so every machine draws the same glyphs.
struct WindowFrame {
    WindowFrame(int32_t width, int32_t height)
        : fonts(TestSupport::UseDejaVuOnlyFonts()), window(Platform::CreateMemoryWindow(width, height)),
          renderer(LRenderer::Create(kRendererTypeOpenGL, {0, 0, width, height}, window))
    {
        renderer->InitRenderContextInfo({0, 0, width, height}, window, false, context);
    }
    ~WindowFrame()
    {
        context.Reset();
        renderer.Reset();
        Platform::DestroyWindow(window);
    }

    bool fonts;
    Platform::WindowHandle window;
    RCPtr<LRenderer> renderer;
    ConstRCPtr<LRenderContextInfo> context;
};

// The renderer made by hand, as LRenderer::Create makes it, so that the atlas can be
// asked how often it uploaded.
struct AtlasFrame {
    AtlasFrame(int32_t width, int32_t height)
        : fonts(TestSupport::UseDejaVuOnlyFonts()), window(Platform::CreateMemoryWindow(width, height)),
          atlas(LGLGlyphRenderer::Create()), renderer(new LGLRenderer(
                                                   RCPtr<LFontRenderer>(new LFreetypeFontRenderer(atlas, atlas)), atlas,
                                                   window))
    {
        renderer->InitRenderContextInfo({0, 0, width, height}, window, false, context);
    }
    ~AtlasFrame()
    {
        context.Reset();
        renderer.Reset();
        atlas.Reset();
        Platform::DestroyWindow(window);
    }

    // Uploads of the font's atlas so far; call inside a frame.
    uint32_t Uploads(const ConstRCPtr<LFont>& font)
    {
        atlas->Begin(font, 0);
        const uint32_t uploads = atlas->GetCurrentFont()->GetUploadCount();
        atlas->End();
        return uploads;
    }

    bool fonts;
    Platform::WindowHandle window;
    RCPtr<LGLGlyphRenderer> atlas;
    RCPtr<LGLRenderer> renderer;
    ConstRCPtr<LRenderContextInfo> context;
};

void TextFromAtlas(benchmark::State& state)
{
    AtlasFrame frame(512, 64);
    const WString text(kLine);
    const ConstRCPtr<LFont> cached = LFont::Get(u"DejaVu Sans", 12.0f, 0);
    // More sizes than the atlas cache keeps fonts: each baseline draw misses.
    std::vector<ConstRCPtr<LFont>> cold;
    for (int32_t i = 0; i < LGLGlyphRenderer::kFontCacheSize + 4; ++i)
        cold.push_back(LFont::Get(u"DejaVu Serif", 9.0f + static_cast<float>(i), 0));
    const Color ink(0.1f, 0.1f, 0.1f, 1.0f);
    frame.renderer->RenderStart(frame.context);
    frame.renderer->DrawText(text, cached, {4, 4}, ink);
    const uint32_t uploadsBefore = frame.Uploads(cached);
    int64_t cachedDraws = 0;
    size_t next = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            frame.renderer->DrawText(text, cached, {4, 4}, ink);
            glFinish();
            ++cachedDraws;
        },
        [&] {
            frame.renderer->DrawText(text, cold[next], {4, 30}, ink);
            glFinish();
            next = (next + 1) % cold.size();
        },
        8);
    state.counters["uploads_per_cached_draw"] =
        static_cast<double>(frame.Uploads(cached) - uploadsBefore) / static_cast<double>(cachedDraws);
    frame.renderer->RenderFinish(frame.context);
}
BENCHMARK(TextFromAtlas);

void SetColor(uint32_t argb)
{
    glColor4ub(static_cast<GLubyte>(argb >> 16), static_cast<GLubyte>(argb >> 8), static_cast<GLubyte>(argb),
               static_cast<GLubyte>(argb >> 24));
}

void Quad(float x, float y, float w, float h)
{
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
}

void FillQuad(float x, float y, float w, float h, uint32_t argb)
{
    SetColor(argb);
    glBegin(GL_QUADS);
    Quad(x, y, w, h);
    glEnd();
}

// Scissor box for a rectangle of the scene (y down) in a viewport of the scene's height.
void Scissor(int32_t x, int32_t y, int32_t w, int32_t h)
{
    glScissor(x, TestSupport::TestScene::kHeight - (y + h), w, h);
}

// The two bitmaps of the scene as textures of their own, made once.
struct PlainTextures {
    explicit PlainTextures(const TestSupport::TestScene& scene)
    {
        glGenTextures(2, names);
        for (int i = 0; i < 2; ++i) {
            const RCPtr<LBitmapData> data = scene.bitmaps[static_cast<size_t>(i)]->GetBitmapData();
            glBindTexture(GL_TEXTURE_2D, names[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, data->GetStride() / 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, data->GetWidth(), data->GetHeight(), 0, GL_BGRA_EXT,
                         GL_UNSIGNED_BYTE, data->GetPixelPointer(0, 0));
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            sizes[i] = {static_cast<float>(data->GetWidth()), static_cast<float>(data->GetHeight())};
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    GLuint names[2] = {};
    FloatPoint sizes[2];
};

// The scene's drawing by hand: the same rectangles, colours, images and clips.
void PlainScene(const PlainTextures& textures)
{
    constexpr int32_t w = TestSupport::TestScene::kWidth, h = TestSupport::TestScene::kHeight;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    FillQuad(0, 0, w, h, 0xFF203040);
    glEnable(GL_BLEND);
    FillQuad(4, 4, 20, 12, 0x80FF0000);
    FillQuad(28, 4, 20, 12, 0xC000FF00);
    SetColor(0xFFFFFFFF);
    glBegin(GL_LINE_STRIP);
    Quad(28, 4, 20, 12);
    glVertex2f(28, 4);
    glEnd();
    FillQuad(6, 24, 4, 4, 0x80FFFFFF);
    FillQuad(8, 22, 8, 6, 0xFFFFFF00);
    FillQuad(4, 20, 8, 6, 0xFF0000FF);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    const float xs[2] = {24, 36};
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures.names[i]);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(xs[i], 20);
        glTexCoord2f(1, 0);
        glVertex2f(xs[i] + textures.sizes[i].x, 20);
        glTexCoord2f(1, 1);
        glVertex2f(xs[i] + textures.sizes[i].x, 20 + textures.sizes[i].y);
        glTexCoord2f(0, 1);
        glVertex2f(xs[i], 20 + textures.sizes[i].y);
        glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    Scissor(4, 32, 16, 10);
    FillQuad(0, 28, 30, 30, 0xFFFF8000);
    FillQuad(6, 34, 4, 4, 0xFF00FFFF);
    Scissor(30, 32, 8, 8);
    FillQuad(28, 30, 12, 12, 0xFF8000FF);
    Scissor(0, 0, w, h);
    FillQuad(50, 30, 10, 14, 0x40000000);
}

void TestSceneFrame(benchmark::State& state)
{
    constexpr int32_t w = TestSupport::TestScene::kWidth, h = TestSupport::TestScene::kHeight;
    const TestSupport::TestScene scene = TestSupport::MakeTestScene();
    WindowFrame frame(w, h);
    frame.renderer->RenderStart(frame.context);
    const PlainTextures textures(scene);
    frame.renderer->RenderFinish(frame.context);
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            frame.renderer->RenderStart(frame.context);
            TestSupport::PlayTestScene(scene, *frame.renderer);
            frame.renderer->RenderFinish(frame.context);
        },
        [&] {
            frame.renderer->RenderStart(frame.context);
            PlainScene(textures);
            frame.renderer->RenderFinish(frame.context);
        },
        20);
}
BENCHMARK(TestSceneFrame);

// The DejaVu Sans file the font configuration lists, opened by FreeType directly.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void MeasureTextThroughAtlas(benchmark::State& state)
{
    WindowFrame frame(64, 64);
    const WString text(kLine);
    const ConstRCPtr<LFont> font = LFont::Get(u"DejaVu Sans", 12.0f, 0);
    frame.renderer->RenderStart(frame.context);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVuSans, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans cannot be opened");
        return;
    }
    // 12 points at 96 dots per inch, as the renderer sizes it.
    FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
    frame.renderer->MeasureText(text, font);
    BenchSupport::ReportAgainstBaseline(
        state, [&] { benchmark::DoNotOptimize(frame.renderer->MeasureText(text, font)); },
        [&] {
            FT_Pos pen = 0;
            FT_UInt previous = 0;
            for (const char16_t c : std::u16string_view(kLine)) {
                const FT_UInt index = FT_Get_Char_Index(face, c);
                if (previous != 0 && index != 0) {
                    FT_Vector kerning;
                    if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning) == 0)
                        pen += kerning.x;
                }
                if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0)
                    pen += face->glyph->advance.x;
                previous = index;
            }
            benchmark::DoNotOptimize(pen);
        },
        50);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    frame.renderer->RenderFinish(frame.context);
}
BENCHMARK(MeasureTextThroughAtlas);

} // namespace
BENCHMARK_MAIN();
