// The glyph atlas driven with hand-made glyph records, whose cell positions, atlas
// heights and run bounds are worked out by hand from the packing rules (one-pixel
// border round each glyph, rows 512 wide that never use their last column, heights in
// powers of two), and once through the FreeType font renderer with DejaVu text drawn
// into the test framebuffer.
#include "QSFramework/Renderer/OpenGL/GLGlyphRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QSFramework/Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "tests/QSFramework/Renderer/OpenGL/GLTestContext.h"
#include "tests/Support/DejaVuFonts.h"

namespace QS {
namespace GLGlyphRendererTests {

using Testing::GLTestContext;
using Record = LGlyphProcessor::SGlyphRecord;
using CachedFont = LGLGlyphRenderer::LCachedFont;
using Bounds = LGlyphProcessor::SBounds;

constexpr int32_t kMeasureRun = 3;
constexpr int32_t kDrawRun = 15;
constexpr uint16_t kNeedsAll = LGlyphProcessor::kNeedsGlyph | LGlyphProcessor::kNeedsBox | LGlyphProcessor::kNeedsBitmap;

ConstRCPtr<LFont> Font(float size) { return LFont::Get(QSW("DejaVu Sans"), size, 0); }

// A w x h glyph of solid coverage `ink` standing on the baseline, advancing w + 1 pixels.
Record Glyph(uint32_t character, int32_t w, int32_t h, uint8_t ink = 255)
{
    Record record;
    record.character = character;
    record.glyphIndex = character + 1000;
    record.boxLeft = 0;
    record.boxTop = static_cast<int16_t>(-h);
    record.boxRight = static_cast<int16_t>(w);
    record.boxBottom = 0;
    record.advanceX = (w + 1) * 64;
    record.bitmap = RCPtr<LPixelBuffer<uint8_t>>(new LPixelBuffer<uint8_t>(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *record.bitmap->GetPixelPointer(x, y) = ink;
    return record;
}

class GLGlyphAtlas : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mGL.IsReady()) << mGL.GetFailure(); }

    // One glyph through Query and Process, as the font renderer hands it over: a
    // record the atlas knows arrives without box, advance, index or bitmap.
    uint16_t Feed(Record record)
    {
        Record asked = record;
        asked.boxLeft = asked.boxTop = asked.boxRight = asked.boxBottom = 0;
        asked.advanceX = 0;
        asked.glyphIndex = 0;
        asked.bitmap = nullptr;
        const uint16_t needs = mAtlas->Query(asked);
        if (needs != 0) {
            asked = record;
        } else {
            EXPECT_EQ(asked.boxTop, record.boxTop) << "the atlas fills the record";
            EXPECT_EQ(asked.advanceX, record.advanceX);
            EXPECT_EQ(asked.glyphIndex, record.glyphIndex);
        }
        mAtlas->Process(asked);
        return needs;
    }

    // A whole run; answers the Query results in order.
    std::vector<uint16_t> Run(const ConstRCPtr<LFont>& font, int32_t flags, const std::vector<Record>& glyphs)
    {
        std::vector<uint16_t> needs;
        mAtlas->Begin(font, flags);
        mLastFont = mAtlas->GetCurrentFont();
        for (const Record& glyph : glyphs)
            needs.push_back(Feed(glyph));
        mAtlas->End();
        return needs;
    }

    // The atlas position of a character of the last run's font.
    std::pair<int, int> At(uint32_t character)
    {
        const LGLGlyphRenderer::SCachedGlyph* glyph = mLastFont->FindGlyph(character);
        if (glyph == nullptr)
            return {-1, -1};
        return {glyph->atlasX, glyph->atlasY};
    }

    uint8_t AtlasPixel(int32_t x, int32_t y) { return *mLastFont->GetAtlas()->GetPixelPointer(x, y); }

    GLTestContext mGL{96, 48};
    RCPtr<LGLGlyphRenderer> mAtlas = LGLGlyphRenderer::Create();
    RCPtr<CachedFont> mLastFont;
};

TEST_F(GLGlyphAtlas, NewFontStartsWithAFirstRowAsTallAsItsPointSize)
{
    mAtlas->Begin(Font(12.0f), kMeasureRun);
    const RCPtr<CachedFont> font = mAtlas->GetCurrentFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetAtlas()->GetWidth(), 512);
    EXPECT_EQ(font->GetAtlas()->GetStride(), 512);
    EXPECT_EQ(font->GetAtlasHeight(), 16) << "a 12-pixel first row in a power-of-two atlas";
    EXPECT_EQ(font->GetRowHeight(), 12);
    EXPECT_EQ(font->GetCursorX(), 0);
    EXPECT_EQ(font->GetDirtyRect(), (FloatRect{0, 0, 512, 16})) << "all of it waits for the first upload";
    EXPECT_EQ(font->GetUploadCount(), 0u);
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    EXPECT_EQ(font->GetMaxTextureSize(), maxTexture);
    mAtlas->End();
    EXPECT_FALSE(mAtlas->GetCurrentFont()) << "no font between runs";
}

TEST_F(GLGlyphAtlas, WithoutAContextTheLargestTextureIsTakenAs16384)
{
    mGL.Release();
    const RCPtr<CachedFont> font = CachedFont::Create(Font(12.0f));
    EXPECT_EQ(font->GetMaxTextureSize(), 16384);
    ASSERT_TRUE(mGL.MakeCurrent());
}

TEST_F(GLGlyphAtlas, GlyphsArePackedInRowsWithAOnePixelBorder)
{
    const std::vector<uint16_t> needs =
        Run(Font(12.0f), kMeasureRun, {Glyph('a', 10, 12, 200), Glyph('b', 10, 12, 201), Glyph('c', 10, 12, 202)});
    EXPECT_EQ(needs, (std::vector<uint16_t>{kNeedsAll, kNeedsAll, kNeedsAll}));
    EXPECT_EQ(At('a'), std::make_pair(1, 1));
    EXPECT_EQ(At('b'), std::make_pair(13, 1));
    EXPECT_EQ(At('c'), std::make_pair(25, 1));
    EXPECT_EQ(mLastFont->GetAtlasHeight(), 16);
    EXPECT_EQ(mLastFont->GetRowHeight(), 14);
    EXPECT_EQ(mLastFont->GetCursorX(), 36);

    // The glyph's pixels at its position, transparent all round it.
    EXPECT_EQ(AtlasPixel(1, 1), 200);
    EXPECT_EQ(AtlasPixel(10, 12), 200);
    EXPECT_EQ(AtlasPixel(13, 1), 201);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {0, 5}, {11, 5}, {12, 5}, {5, 13}, {5, 0}})
        EXPECT_EQ(AtlasPixel(x, y), 0) << x << ", " << y;
}

TEST_F(GLGlyphAtlas, FullRowBreaksBelowItsTallestCell)
{
    // Row 0: a 10 x 20 cell (22 tall), then four 100 x 4 glyphs up to x 420.
    std::vector<Record> glyphs = {Glyph('T', 10, 20)};
    for (uint32_t c = 'A'; c < 'A' + 4; ++c)
        glyphs.push_back(Glyph(c, 100, 4));
    // 420 + 102 reaches 512: a new row at y 22. A shorter glyph follows in it, then a
    // 500-wide one that breaks again below the taller of the two.
    glyphs.push_back(Glyph('E', 100, 4));
    glyphs.push_back(Glyph('s', 10, 2));
    glyphs.push_back(Glyph('W', 500, 3));
    Run(Font(12.0f), kMeasureRun, glyphs);

    EXPECT_EQ(At('T'), std::make_pair(1, 1));
    EXPECT_EQ(At('A'), std::make_pair(13, 1));
    EXPECT_EQ(At('D'), std::make_pair(319, 1));
    EXPECT_EQ(At('E'), std::make_pair(1, 23));
    EXPECT_EQ(At('s'), std::make_pair(103, 23));
    EXPECT_EQ(At('W'), std::make_pair(1, 29)) << "the short glyph left the row 6 tall";
    EXPECT_EQ(mLastFont->GetAtlasHeight(), 64);
}

TEST_F(GLGlyphAtlas, GrowsToThePowerOfTwoThatHoldsTheCell)
{
    struct Case {
        std::string_view name;
        int32_t glyphHeight;
        int32_t atlasHeight;
        FloatRect dirty;
    };
    // A fresh 12-point font is 16 tall and, once uploaded, clean.
    const Case kCases[] = {
        {"fits: only the cell is dirty", 13, 16, {0, 0, 12, 15}},
        {"reaches the height exactly: kept, all dirty", 14, 16, {0, 0, 512, 16}},
        {"one row more: doubled", 15, 32, {0, 0, 512, 32}},
        {"far beyond: the next power of two", 100, 128, {0, 0, 512, 128}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mAtlas = LGLGlyphRenderer::Create();
        Run(Font(12.0f), LGLGlyphRenderer::kUpload, {});
        ASSERT_EQ(mLastFont->GetDirtyRect(), FloatRect{});
        Run(Font(12.0f), kMeasureRun, {Glyph('g', 10, c.glyphHeight, 77)});
        EXPECT_EQ(mLastFont->GetAtlasHeight(), c.atlasHeight);
        EXPECT_EQ(mLastFont->GetDirtyRect(), c.dirty);
        EXPECT_EQ(AtlasPixel(10, c.glyphHeight), 77) << "the glyph survives the growth";
        EXPECT_EQ(AtlasPixel(10, c.glyphHeight + 1), 0) << "its border below";
    }
}

TEST_F(GLGlyphAtlas, GrowthKeepsEarlierGlyphsAndZeroesTheNewRows)
{
    Run(Font(12.0f), kMeasureRun, {Glyph('a', 10, 12, 99), Glyph('b', 10, 40, 98)});
    EXPECT_EQ(mLastFont->GetAtlasHeight(), 64);
    EXPECT_EQ(AtlasPixel(1, 1), 99);
    EXPECT_EQ(AtlasPixel(10, 12), 99);
    EXPECT_EQ(AtlasPixel(13, 40), 98);
    EXPECT_EQ(AtlasPixel(1, 20), 0);
    EXPECT_EQ(AtlasPixel(300, 63), 0);
}

TEST_F(GLGlyphAtlas, MeasuringFillsTheAtlasAndTheDrawingRunUploadsOnce)
{
    const std::vector<Record> text = {Glyph('a', 6, 8), Glyph('b', 6, 9), Glyph('c', 5, 7)};
    EXPECT_EQ(Run(Font(12.0f), kMeasureRun, text), (std::vector<uint16_t>{kNeedsAll, kNeedsAll, kNeedsAll}));
    EXPECT_EQ(mLastFont->GetUploadCount(), 0u) << "measuring leaves the upload to the next drawing run";

    EXPECT_EQ(Run(Font(12.0f), kDrawRun, text), (std::vector<uint16_t>{0, 0, 0})) << "nothing to rasterise";
    EXPECT_EQ(mLastFont->GetUploadCount(), 1u) << "once, at the start";
    EXPECT_EQ(mLastFont->GetDirtyRect(), FloatRect{});

    EXPECT_EQ(Run(Font(12.0f), kDrawRun, text), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(mLastFont->GetUploadCount(), 1u) << "a clean atlas is not uploaded again";

    // Two new characters in a drawing run: each is uploaded before its quad is drawn.
    EXPECT_EQ(Run(Font(12.0f), kDrawRun, {Glyph('a', 6, 8), Glyph('x', 6, 6), Glyph('y', 6, 9)}),
              (std::vector<uint16_t>{0, kNeedsAll, kNeedsAll}));
    EXPECT_EQ(mLastFont->GetUploadCount(), 3u);
}

TEST_F(GLGlyphAtlas, SeventeenthFontEvictsTheLeastRecentlyUsed)
{
    std::vector<RCPtr<CachedFont>> cached;
    for (int32_t i = 0; i < 16; ++i) {
        Run(Font(20.0f + static_cast<float>(i)), kMeasureRun, {Glyph('a', 6, 8)});
        cached.push_back(mLastFont);
    }
    // Using the first again makes the second the least recently used.
    Run(Font(20.0f), kMeasureRun, {Glyph('a', 6, 8)});
    EXPECT_EQ(mLastFont, cached[0]);

    Run(Font(36.0f), kMeasureRun, {Glyph('a', 6, 8)});
    Run(Font(20.0f), kMeasureRun, {});
    EXPECT_EQ(mLastFont, cached[0]) << "recently used: kept";
    EXPECT_EQ(Run(Font(21.0f), kMeasureRun, {Glyph('a', 6, 8)}), (std::vector<uint16_t>{kNeedsAll}))
        << "evicted: rasterised again";
    EXPECT_NE(mLastFont, cached[1]);
    EXPECT_EQ(mLastFont->GetGlyphCount(), 1);
    EXPECT_EQ(At('a'), std::make_pair(1, 1)) << "a fresh atlas";
    EXPECT_EQ(cached[1]->GetGlyphCount(), 1) << "the evicted one was left alone, only dropped";
}

TEST_F(GLGlyphAtlas, RunBoundsFoldPenAdvanceAndBoxes)
{
    EXPECT_EQ(mAtlas->GetBounds(), Bounds{});
    Run(Font(12.0f), kMeasureRun, {});
    EXPECT_EQ(mAtlas->GetBounds(), Bounds{}) << "an empty run";

    Record high = Glyph('h', 7, 9);
    high.advanceX = 8 * 64 + 63; // 8.98 pixels: the fold takes whole pixels
    Record low = Glyph('q', 5, 10);
    low.boxLeft = 1;
    low.boxTop = -7;
    low.boxRight = 6;
    low.boxBottom = 3;
    low.advanceX = 7 * 64;
    low.penX = 9.0f;
    Run(Font(12.0f), kMeasureRun, {high, low});
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{0.0f, -9.0f, 16.0f, 3.0f}));

    // Drawing alone does not measure; Begin starts from zero again.
    Run(Font(12.0f), LGLGlyphRenderer::kDraw | LGLGlyphRenderer::kUpload, {high, low});
    EXPECT_EQ(mAtlas->GetBounds(), Bounds{});

    // A negative advance (right to left) folds by arithmetic shift.
    Record back = Glyph('r', 4, 4);
    back.advanceX = -130; // -2.03 pixels: the shift gives -3
    back.penX = 20.0f;
    Run(Font(12.0f), kMeasureRun, {back});
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{0.0f, -4.0f, 17.0f, 0.0f}));
    back.penX = -1.0f;
    Run(Font(12.0f), kMeasureRun, {back});
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{-1.0f, -4.0f, 0.0f, 0.0f}));
}

TEST_F(GLGlyphAtlas, CharacterZeroIsNeverCached)
{
    EXPECT_EQ(Run(Font(12.0f), kMeasureRun, {Glyph(0, 6, 8), Glyph(0, 6, 8)}),
              (std::vector<uint16_t>{kNeedsAll, kNeedsAll}));
    EXPECT_EQ(mLastFont->GetGlyphCount(), 0);
    EXPECT_EQ(mLastFont->GetCursorX(), 0) << "no cell taken";
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{0.0f, -8.0f, 7.0f, 0.0f})) << "it still measures";
}

TEST_F(GLGlyphAtlas, SpaceTakesAnEmptyCellAndDirtiesNothing)
{
    Run(Font(12.0f), LGLGlyphRenderer::kUpload, {});
    Record space;
    space.character = ' ';
    space.advanceX = 4 * 64;
    space.bitmap = RCPtr<LPixelBuffer<uint8_t>>(new LPixelBuffer<uint8_t>(3, 0));
    Run(Font(12.0f), kMeasureRun, {space, Glyph('a', 6, 8)});
    EXPECT_EQ(At(' '), std::make_pair(1, 1));
    EXPECT_EQ(At('a'), std::make_pair(6, 1));
    EXPECT_EQ(mLastFont->GetDirtyRect(), (FloatRect{0, 0, 13, 10})) << "only the glyph's cell";
}

TEST_F(GLGlyphAtlas, GlyphWiderThanARowIsSkippedButAdvances)
{
    Record wide = Glyph('W', 511, 5);
    wide.advanceX = 600 * 64;
    Record widest = Glyph('M', 510, 5);
    Record after = Glyph('a', 6, 8);
    after.penX = 600.0f; // beyond the framebuffer: only the wide glyph could show
    glTranslatef(0.0f, 20.0f, 0.0f);
    EXPECT_EQ(Run(Font(12.0f), kDrawRun, {wide, after}), (std::vector<uint16_t>{kNeedsAll, kNeedsAll}));
    glLoadIdentity();
    EXPECT_EQ(At('W'), std::make_pair(0, 0)) << "remembered outside the atlas";
    EXPECT_EQ(At('a'), std::make_pair(1, 1)) << "took no cell";
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{0.0f, -8.0f, 607.0f, 0.0f}));
    EXPECT_EQ(mGL.ReadAll(), std::vector<uint32_t>(96 * 48, 0u)) << "nothing drawn for it";

    EXPECT_EQ(Run(Font(12.0f), kMeasureRun, {wide, widest}), (std::vector<uint16_t>{0, kNeedsAll}))
        << "the skipped glyph is not rasterised again";
    EXPECT_EQ(At('M'), std::make_pair(1, 13)) << "510 pixels fit a row of their own";
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{0.0f, -5.0f, 600.0f, 0.0f}));
}

TEST_F(GLGlyphAtlas, GlyphThatWouldOutgrowTheLargestTextureIsSkipped)
{
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    ASSERT_GT(maxTexture, 64);
    // Its cell alone is two rows taller than the largest texture.
    Record tall = Glyph('T', 2, maxTexture);
    EXPECT_EQ(Run(Font(12.0f), kDrawRun, {tall, Glyph('a', 6, 8)}), (std::vector<uint16_t>{kNeedsAll, kNeedsAll}));
    EXPECT_EQ(At('T'), std::make_pair(0, 0));
    EXPECT_EQ(At('a'), std::make_pair(1, 1));
    EXPECT_EQ(mLastFont->GetAtlasHeight(), 16);
    EXPECT_EQ(mAtlas->GetBounds(), (Bounds{0.0f, static_cast<float>(-maxTexture), 7.0f, 0.0f}));

    // One that just fits grows the atlas to the largest texture; the next that would
    // need a taller one is skipped, while a later glyph that fits still goes in.
    Record fits = Glyph('F', 2, maxTexture - 2 - 14);
    Run(Font(12.0f), kMeasureRun, {fits});
    EXPECT_EQ(At('F'), std::make_pair(9, 1));
    EXPECT_EQ(mLastFont->GetAtlasHeight(), maxTexture);
    Record next = Glyph('N', 500, 20);
    Run(Font(12.0f), kMeasureRun, {next, Glyph('b', 2, 2)});
    EXPECT_EQ(At('N'), std::make_pair(0, 0));
    EXPECT_EQ(At('b'), std::make_pair(13, 1));
    EXPECT_EQ(mLastFont->GetAtlasHeight(), maxTexture);
}

TEST_F(GLGlyphAtlas, OutsideARunQueryAsksNothingAndProcessDoesNothing)
{
    Record glyph = Glyph('a', 6, 8);
    EXPECT_EQ(mAtlas->Query(glyph), 0);
    mAtlas->Process(glyph);
    EXPECT_EQ(mAtlas->GetBounds(), Bounds{});
}

// A glyph drawn from the atlas lands in the current colour at its box, the baseline
// one ascent below the run's origin.
TEST_F(GLGlyphAtlas, DrawsEachGlyphAsAQuadInTheCurrentColour)
{
    const ConstRCPtr<LFont> font = Font(12.0f);
    const float top = static_cast<float>(font->GetTop());
    glTranslatef(10.0f, 20.0f + top, 0.0f);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    Record first = Glyph('a', 4, 6);
    Record second = Glyph('b', 3, 3, 128);
    second.penX = 8.0f;
    Run(font, kDrawRun, {first, second});
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // 'a' covers x 10..13, y 14..19; 'b' half covers x 18..20, y 17..19.
    const std::vector<uint32_t> pixels = mGL.ReadAll();
    for (int32_t y = 0; y < mGL.GetHeight(); ++y) {
        for (int32_t x = 0; x < mGL.GetWidth(); ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y * mGL.GetWidth() + x)];
            const bool inA = x >= 10 && x < 14 && y >= 14 && y < 20;
            const bool inB = x >= 18 && x < 21 && y >= 17 && y < 20;
            if (inA)
                EXPECT_EQ(pixel, GLTestContext::Rgba(255, 0, 0, 255)) << x << ", " << y;
            else if (inB)
                EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 1) << x << ", " << y;
            else
                EXPECT_EQ(pixel, 0u) << x << ", " << y;
        }
    }
}

// Text through the FreeType font renderer: DejaVu Sans at 14 points into the
// framebuffer. Every inked pixel lies inside the measured run, ink is found under each
// word, and the gap of the space between them stays empty.
class DejaVuApp : public LFrameworkApp {
public:
    Result GetSystemFont(WString& face, float& sizePoints, int32_t& style) const override
    {
        face = WString(u"DejaVu Sans");
        sizePoints = 9.0f;
        style = 0;
        return QS_S_OK;
    }
};

TEST_F(GLGlyphAtlas, DrawsDejaVuTextThroughTheFontRenderer)
{
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    LFontFileInfo::Clear();
    RCPtr<DejaVuApp> app(new DejaVuApp);
    RCPtr<LFreetypeFontRenderer> text(new LFreetypeFontRenderer(mAtlas, mAtlas));
    const ConstRCPtr<LFont> font = Font(14.0f);
    const WString words = QSW("Hi ll");

    // Measuring first fills the atlas without drawing or uploading.
    ASSERT_EQ(text->ProcessGlyphs(words, font, mAtlas, 0, 0.0f, kMeasureRun), 5u);
    const Bounds measured = mAtlas->GetBounds();
    EXPECT_LT(measured.top, -8.0f);
    EXPECT_GT(measured.right, 20.0f);
    mAtlas->Begin(font, 0);
    const RCPtr<CachedFont> cached = mAtlas->GetCurrentFont();
    mAtlas->End();
    EXPECT_EQ(cached->GetGlyphCount(), 4) << "H, i, space and l, each once";
    EXPECT_EQ(cached->GetUploadCount(), 0u);
    const int32_t cursorAfterMeasuring = cached->GetCursorX();

    const float top = static_cast<float>(font->GetTop());
    const float originX = 4.0f;
    const float baseline = 30.0f;
    glTranslatef(originX, baseline + top, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ(text->ProcessGlyphs(words, font, mAtlas, 0, 0.0f, kDrawRun), 5u);
    glLoadIdentity();
    EXPECT_EQ(mAtlas->GetBounds(), measured) << "drawing measures the same run";
    EXPECT_EQ(cached->GetCursorX(), cursorAfterMeasuring) << "nothing rasterised or placed again";
    EXPECT_EQ(cached->GetUploadCount(), 1u);

    // Where each character's ink may lie, from a second measuring run per prefix.
    auto rightOf = [&](const char16_t* prefix) {
        text->ProcessGlyphs(WString(prefix), font, mAtlas, 0, 0.0f, kMeasureRun);
        return mAtlas->GetBounds().right;
    };
    const float afterHi = rightOf(u"Hi");
    const float afterSpace = rightOf(u"Hi ");

    const std::vector<uint32_t> pixels = mGL.ReadAll();
    int32_t inkHi = 0;
    int32_t inkLl = 0;
    for (int32_t y = 0; y < mGL.GetHeight(); ++y) {
        for (int32_t x = 0; x < mGL.GetWidth(); ++x) {
            const uint32_t alpha = pixels[static_cast<size_t>(y * mGL.GetWidth() + x)] >> 24;
            if (alpha == 0)
                continue;
            const float rx = static_cast<float>(x) - originX;
            const float ry = static_cast<float>(y) - baseline;
            EXPECT_TRUE(rx >= measured.left - 1 && rx <= measured.right + 1 && ry >= measured.top - 1 &&
                        ry <= measured.bottom + 1)
                << "ink outside the run at " << x << ", " << y;
            EXPECT_FALSE(rx >= afterHi + 1 && rx < afterSpace - 1) << "ink in the space at " << x << ", " << y;
            if (rx < afterHi)
                ++inkHi;
            else
                ++inkLl;
        }
    }
    EXPECT_GT(inkHi, 20);
    EXPECT_GT(inkLl, 20);
    EXPECT_EQ(*std::max_element(pixels.begin(), pixels.end()) >> 24, 255u) << "solid ink somewhere";

    text = nullptr;
}

} // namespace GLGlyphRendererTests
} // namespace QS
