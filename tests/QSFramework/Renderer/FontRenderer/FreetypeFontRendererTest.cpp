// The FreeType font renderer seen through a fake glyph processor, over the DejaVu
// files only. Expected glyph indices, advances, boxes, kerning and size metrics are
// read in the test straight from the font files through FreeType, never through the
// renderer.
#include "QSFramework/Renderer/FontRenderer/FreetypeFontRenderer.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/Renderer/FontRenderer/FakeGlyphProcessor.h"
#include "tests/Support/DejaVuFonts.h"

namespace QS {
namespace FreetypeFontRendererTests {

using Testing::FakeGlyphProcessor;
using Record = LGlyphProcessor::SGlyphRecord;
using Call = FakeGlyphProcessor::Call;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// One DejaVu file opened by FreeType directly, at a size in points and 96 dpi.
class ReferenceFace {
public:
    struct Glyph {
        uint32_t index = 0;
        int32_t advanceX = 0;
        FT_BBox box{}; // whole pixels, y up
    };

    ReferenceFace(const std::string& file, float points)
    {
        if (FT_Init_FreeType(&mLibrary) != 0 || FT_New_Face(mLibrary, (kDejaVu + file).c_str(), 0, &mFace) != 0 ||
            FT_Set_Char_Size(mFace, 0, static_cast<FT_F26Dot6>(points * 64.0f), 96, 96) != 0)
            throw std::runtime_error("cannot open " + file);
    }
    ~ReferenceFace()
    {
        if (mFace != nullptr)
            FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }

    FT_Face Get() const { return mFace; }
    bool HasKerning() const { return FT_HAS_KERNING(mFace); }
    Glyph Load(char16_t character) const
    {
        Glyph glyph;
        glyph.index = FT_Get_Char_Index(mFace, character);
        if (glyph.index == 0 || FT_Load_Glyph(mFace, glyph.index, FT_LOAD_DEFAULT) != 0)
            return glyph;
        glyph.advanceX = static_cast<int32_t>(mFace->glyph->advance.x);
        FT_Glyph copy = nullptr;
        FT_Get_Glyph(mFace->glyph, &copy);
        FT_Glyph_Get_CBox(copy, FT_GLYPH_BBOX_PIXELS, &glyph.box);
        FT_Done_Glyph(copy);
        return glyph;
    }
    float Kerning(char16_t left, char16_t right) const
    {
        FT_Vector delta{};
        FT_Get_Kerning(mFace, FT_Get_Char_Index(mFace, left), FT_Get_Char_Index(mFace, right), FT_KERNING_DEFAULT,
                       &delta);
        return static_cast<float>(delta.x) / 64.0f;
    }

private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

// Text whose face has no file is drawn with DejaVu Sans.
class DejaVuApp : public LFrameworkApp {
public:
    explicit DejaVuApp(const char16_t* defaultFace = u"DejaVu Sans") : mDefaultFace(defaultFace) {}
    Result GetSystemFont(WString& face, float& sizePoints, int32_t& style) const override
    {
        face = WString(mDefaultFace);
        sizePoints = 9.0f;
        style = 0;
        return QS_S_OK;
    }

private:
    const char16_t* mDefaultFace;
};

class FreetypeFontRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
        LFontFileInfo::Clear();
        mRenderer = RCPtr<LFreetypeFontRenderer>(new LFreetypeFontRenderer(mProcessor, mProcessor));
    }
    void TearDown() override
    {
        mRenderer = nullptr;
        EXPECT_EQ(LFontFileInfo::GetEntryCount(), 0u) << "the last renderer clears the catalogue";
    }

    std::vector<Record> Walk(const char16_t* text, const char16_t* face, float size, uint32_t start = 0,
                             float limit = 0.0f, uint32_t* walked = nullptr)
    {
        mProcessor->Reset();
        const uint32_t result =
            mRenderer->ProcessGlyphs(WString(text), LFont::Get(WString(face), size, 0), mProcessor, start, limit, 15);
        if (walked != nullptr)
            *walked = result;
        return mProcessor->Processed();
    }

    RCPtr<DejaVuApp> mApp{new DejaVuApp()};
    RCPtr<FakeGlyphProcessor> mProcessor{new FakeGlyphProcessor()};
    RCPtr<LFreetypeFontRenderer> mRenderer;
};

TEST_F(FreetypeFontRendererTest, EmptyTextBeginsAndEndsARun)
{
    uint32_t walked = 99;
    EXPECT_TRUE(Walk(u"", u"DejaVu Sans", 12.0f, 0, 0.0f, &walked).empty());
    EXPECT_EQ(walked, 0u);
    const auto& events = mProcessor->GetEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].call, Call::Begin);
    EXPECT_EQ(events[0].flags, 15);
    EXPECT_EQ(events[1].call, Call::End);
}

TEST_F(FreetypeFontRendererTest, TwelvePointsAreLookedUpAsSixteenPixelsPerEm)
{
    const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 12.0f, 0);
    const LFreetypeFontRenderer::SScaler scaler = LFreetypeFontRenderer::GetScaler(font);
    EXPECT_EQ(scaler.faceID, LFontFileInfo::GetFileID(font));
    EXPECT_EQ(scaler.width, 0u);
    EXPECT_EQ(scaler.height, 768u);
    EXPECT_FALSE(scaler.pixel);
    EXPECT_EQ(scaler.horizontalResolution, 96u);
    EXPECT_EQ(scaler.verticalResolution, 96u);

    // 16 pixels per em: the advance of 'M' is what a 16-pixel face gives.
    ReferenceFace reference("DejaVuSans.ttf", 12.0f);
    ASSERT_EQ(reference.Get()->size->metrics.x_ppem, 16);
    const std::vector<Record> records = Walk(u"M", u"DejaVu Sans", 12.0f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].advanceX, reference.Load(u'M').advanceX);
}

// Every glyph of a run as FreeType gives it: index, advance, box (y down), pen
// positions with kerning, and a bitmap the size of the box.
TEST_F(FreetypeFontRendererTest, GlyphsCarryWhatTheFaceGives)
{
    const std::u16string text = u"To, Wavy!";
    ReferenceFace reference("DejaVuSans.ttf", 12.0f);
    ASSERT_TRUE(reference.HasKerning());
    ASSERT_NE(reference.Kerning(u'T', u'o'), 0.0f) << "the run should show kerning";
    const std::vector<Record> records = Walk(text.c_str(), u"DejaVu Sans", 12.0f, 5);
    ASSERT_EQ(records.size(), text.size());
    float penX = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        const ReferenceFace::Glyph glyph = reference.Load(text[i]);
        if (i > 0)
            penX += reference.Kerning(text[i - 1], text[i]);
        else if (glyph.box.xMin < 0)
            penX -= static_cast<float>(glyph.box.xMin);
        const Record& record = records[i];
        EXPECT_EQ(record.position, i == 0 ? 5u : static_cast<uint32_t>(i));
        EXPECT_EQ(record.character, static_cast<uint32_t>(text[i]));
        EXPECT_EQ(record.glyphIndex, glyph.index);
        EXPECT_EQ(record.advanceX, glyph.advanceX);
        EXPECT_EQ(record.advanceY, 0);
        EXPECT_EQ(record.boxLeft, glyph.box.xMin);
        EXPECT_EQ(record.boxTop, -glyph.box.yMax);
        EXPECT_EQ(record.boxRight, glyph.box.xMax);
        EXPECT_EQ(record.boxBottom, -glyph.box.yMin);
        EXPECT_FLOAT_EQ(record.penX, penX);
        EXPECT_EQ(record.penY, 0.0f);
        ASSERT_TRUE(record.bitmap);
        EXPECT_EQ(record.bitmap->GetWidth(), record.boxRight - record.boxLeft);
        EXPECT_EQ(record.bitmap->GetHeight(), record.boxBottom - record.boxTop);
        penX += static_cast<float>(glyph.advanceX) / 64.0f;
    }
}

// Below 8 points glyphs come out black and white; from 8 points on, anti-aliased.
TEST_F(FreetypeFontRendererTest, SmallSizesRenderMonoLargerOnesGrey)
{
    struct Case {
        float points;
        bool mono;
    };
    for (const Case& c : {Case{7.5f, true}, Case{12.0f, false}}) {
        SCOPED_TRACE(c.points);
        bool inked = false;
        bool grey = false;
        for (const Record& record : Walk(u"Bg&@", u"DejaVu Sans", c.points)) {
            ASSERT_TRUE(record.bitmap);
            const auto& bitmap = *record.bitmap;
            if (c.mono) {
                EXPECT_EQ(bitmap.GetStride(), bitmap.GetWidth());
            }
            for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
                for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
                    const uint8_t value = *bitmap.GetPixelPointer(x, y);
                    inked |= value == 255;
                    grey |= value != 0 && value != 255;
                }
        }
        EXPECT_TRUE(inked);
        EXPECT_EQ(grey, !c.mono);
    }
}

// What the renderer fills for each needs mask. Mask 0 means the processor filled the
// record from its cache: a glyph index no face has, an advance and a box come back
// untouched, so no FreeType call can have been made for them.
TEST_F(FreetypeFontRendererTest, TheNeedsMaskDecidesWhatIsFilled)
{
    ReferenceFace reference("DejaVuSans.ttf", 12.0f);
    const ReferenceFace::Glyph glyph = reference.Load(u'A');
    struct Case {
        uint16_t needs;
        bool box;
        bool bitmap;
    };
    for (const Case& c : {Case{7, true, true}, Case{1, false, false}, Case{2, true, false}, Case{4, true, true}}) {
        SCOPED_TRACE(c.needs);
        mProcessor = RCPtr<FakeGlyphProcessor>(new FakeGlyphProcessor(c.needs));
        const std::vector<Record> records = Walk(u"A", u"DejaVu Sans", 12.0f);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].glyphIndex, glyph.index);
        EXPECT_EQ(records[0].advanceX, glyph.advanceX);
        EXPECT_EQ(records[0].boxRight, c.box ? glyph.box.xMax : 0);
        EXPECT_EQ(records[0].boxTop, c.box ? -glyph.box.yMax : 0);
        EXPECT_EQ(static_cast<bool>(records[0].bitmap), c.bitmap);
    }

    mProcessor = RCPtr<FakeGlyphProcessor>(new FakeGlyphProcessor([](Record& record) -> uint16_t {
        record.glyphIndex = 0x7FFFFFF0;
        record.advanceX = 10 * 64;
        record.boxLeft = -3;
        record.boxTop = -40;
        record.boxRight = 50;
        record.boxBottom = 6;
        return 0;
    }));
    const std::vector<Record> records = Walk(u"AA", u"DejaVu Sans", 12.0f);
    ASSERT_EQ(records.size(), 2u);
    for (const Record& record : records) {
        EXPECT_EQ(record.glyphIndex, 0x7FFFFFF0u);
        EXPECT_EQ(record.advanceX, 640);
        EXPECT_EQ(record.boxTop, -40);
        EXPECT_EQ(record.boxRight, 50);
        EXPECT_FALSE(record.bitmap);
    }
    // The cached box's negative left still shifts the run, and the cached advance moves
    // the pen.
    EXPECT_FLOAT_EQ(records[0].penX, 3.0f);
    EXPECT_FLOAT_EQ(records[1].penX, 13.0f);
}

// A character the face does not map is drawn as the face's missing-glyph box (glyph
// 0), with that glyph's advance and ink, as the frame-buffer renderer's text shows it.
TEST_F(FreetypeFontRendererTest, AnUnmappedCharacterIsTheMissingGlyph)
{
    ReferenceFace reference("DejaVuSans.ttf", 12.0f);
    ASSERT_EQ(FT_Get_Char_Index(reference.Get(), 0xE000), 0u);
    ASSERT_EQ(FT_Load_Glyph(reference.Get(), 0, FT_LOAD_DEFAULT), 0);
    const int32_t missingAdvance = static_cast<int32_t>(reference.Get()->glyph->advance.x);
    ASSERT_GT(missingAdvance, 0);
    const ReferenceFace::Glyph t = reference.Load(u'T');

    uint32_t walked = 0;
    const std::vector<Record> records = Walk(u"T\uE000o", u"DejaVu Sans", 12.0f, 0, 0.0f, &walked);
    EXPECT_EQ(walked, 3u);
    ASSERT_EQ(records.size(), 3u);
    const Record& missing = records[1];
    EXPECT_EQ(missing.character, 0xE000u);
    EXPECT_EQ(missing.glyphIndex, 0u);
    EXPECT_EQ(missing.advanceX, missingAdvance);
    EXPECT_TRUE(missing.bitmap) << "the box has ink";
    EXPECT_LT(missing.boxTop, 0);
    EXPECT_FLOAT_EQ(missing.penX, records[0].penX + static_cast<float>(t.advanceX) / 64.0f);
    // Kerning pairs no real glyph with the box, so the next glyph follows its advance.
    EXPECT_FLOAT_EQ(records[2].penX, missing.penX + static_cast<float>(missingAdvance) / 64.0f);
    EXPECT_EQ(records[2].position, 2u);
}

// With kerning information the run starts at the first glyph's ink: a negative left
// bearing moves the whole run right. DejaVu Sans Mono has no kerning, so nothing moves.
TEST_F(FreetypeFontRendererTest, TheFirstGlyphShiftsOnlyWithKerning)
{
    struct Case {
        const char16_t* face;
        const char* file;
        char16_t character; // one whose ink reaches left of its origin at 12 points
        bool kerning;
    };
    const Case cases[] = {
        {u"DejaVu Sans", "DejaVuSans.ttf", u'j', true},
        {u"DejaVu Sans Mono", "DejaVuSansMono.ttf", u'\u0132', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReferenceFace reference(c.file, 12.0f);
        ASSERT_EQ(reference.HasKerning(), c.kerning);
        const ReferenceFace::Glyph glyph = reference.Load(c.character);
        ASSERT_LT(glyph.box.xMin, 0);
        const char16_t text[] = {c.character, c.character, 0};
        const std::vector<Record> records = Walk(text, c.face, 12.0f);
        ASSERT_EQ(records.size(), 2u);
        const float shift = c.kerning ? static_cast<float>(-glyph.box.xMin) : 0.0f;
        EXPECT_FLOAT_EQ(records[0].penX, shift);
        const float kerning = c.kerning ? reference.Kerning(c.character, c.character) : 0.0f;
        EXPECT_FLOAT_EQ(records[1].penX, shift + static_cast<float>(glyph.advanceX) / 64.0f + kerning);
    }
}

// A glyph of a large font keeps its box and advance: at 400 points 'W' is taller than
// 127 pixels and its advance is more than 32767/64 pixels.
TEST_F(FreetypeFontRendererTest, LargeGlyphsDoNotWrapAround)
{
    ReferenceFace reference("DejaVuSans.ttf", 400.0f);
    const ReferenceFace::Glyph glyph = reference.Load(u'W');
    ASSERT_GT(glyph.box.yMax - glyph.box.yMin, 127);
    ASSERT_GT(glyph.advanceX, 32767);
    mProcessor = RCPtr<FakeGlyphProcessor>(new FakeGlyphProcessor(LGlyphProcessor::kNeedsBox));
    const std::vector<Record> records = Walk(u"WW", u"DejaVu Sans", 400.0f);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].advanceX, glyph.advanceX);
    EXPECT_EQ(records[0].boxTop, -glyph.box.yMax);
    EXPECT_EQ(records[0].boxBottom, -glyph.box.yMin);
    EXPECT_EQ(records[0].boxRight, glyph.box.xMax);
    EXPECT_FLOAT_EQ(records[1].penX - records[0].penX,
                    static_cast<float>(glyph.advanceX) / 64.0f + reference.Kerning(u'W', u'W'));
}

// A positive width limit stops the walk before the first glyph that would reach past
// it; the answer is the index of that glyph.
TEST_F(FreetypeFontRendererTest, AWidthLimitCutsTheRun)
{
    ReferenceFace reference("DejaVuSansMono.ttf", 12.0f);
    const float advance = static_cast<float>(reference.Load(u'n').advanceX) / 64.0f;
    uint32_t walked = 0;
    const std::vector<Record> records = Walk(u"nnnn", u"DejaVu Sans Mono", 12.0f, 0, 2.5f * advance, &walked);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(walked, 2u);
    EXPECT_EQ(mProcessor->GetEvents().back().call, Call::End);
}

// Metrics by the renderer's formulas over the size metrics FreeType itself gives.
TEST_F(FreetypeFontRendererTest, MetricsFollowTheFacesSizeMetrics)
{
    struct Case {
        const char16_t* face;
        const char* file;
        float points;
    };
    const Case cases[] = {
        {u"DejaVu Sans", "DejaVuSans.ttf", 7.5f},  {u"DejaVu Sans", "DejaVuSans.ttf", 12.0f},
        {u"DejaVu Sans", "DejaVuSans.ttf", 20.0f}, {u"DejaVu Serif", "DejaVuSerif.ttf", 9.0f},
        {u"DejaVu Serif", "DejaVuSerif.ttf", 36.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.points));
        ReferenceFace reference(c.file, c.points);
        const FT_Size_Metrics& metrics = reference.Get()->size->metrics;
        const int32_t top = -static_cast<int32_t>(metrics.ascender >> 6);
        const int32_t bottom = -static_cast<int32_t>(metrics.descender >> 6);
        const int32_t lineHeight = std::max({static_cast<int32_t>(metrics.height >> 6),
                                             static_cast<int32_t>(c.points * 96.0f / 72.0f), bottom - top});
        int32_t gotLineHeight = 0, gotTop = 0, gotBottom = 0;
        ASSERT_EQ(mRenderer->GetFontMetrics(LFont::Get(WString(c.face), c.points, 0), gotLineHeight, gotTop, gotBottom),
                  QS_S_OK);
        EXPECT_EQ(gotTop, top);
        EXPECT_EQ(gotBottom, bottom);
        EXPECT_EQ(gotLineHeight, lineHeight);
    }
}

// A family whose file cannot be opened leaves runs empty and metrics failed; a font
// with no file at all, not even the default face's, is a Runtime Error.
TEST_F(FreetypeFontRendererTest, FacesThatCannotBeHadLeaveRunsEmpty)
{
    std::ifstream file(kDejaVu + "DejaVuMathTeXGyre.ttf", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    LFontFileInfo::ScanFontFile(QSW("/nonexistent/DejaVuMathTeXGyre.ttf"), bytes);
    const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Math TeX Gyre"), 12.0f, 0);
    ASSERT_EQ(LFontFileInfo::GetFilePath(LFontFileInfo::GetFileID(font)), QSW("/nonexistent/DejaVuMathTeXGyre.ttf"));

    uint32_t walked = 99;
    EXPECT_TRUE(Walk(u"abc", u"DejaVu Math TeX Gyre", 12.0f, 0, 0.0f, &walked).empty());
    EXPECT_EQ(walked, 0u);
    EXPECT_TRUE(mProcessor->GetEvents().empty());
    int32_t lineHeight = 7, top = 7, bottom = 7;
    EXPECT_EQ(mRenderer->GetFontMetrics(font, lineHeight, top, bottom), QS_E_FAIL);
    EXPECT_EQ(lineHeight, 7);

    mApp = nullptr;
    mApp = RCPtr<DejaVuApp>(new DejaVuApp(u"No Such Default"));
    const RCPtr<LFont> orphan = LFont::Get(QSW("No Such Face"), 12.0f, 0);
    EXPECT_THROW(mRenderer->ProcessGlyphs(QSW("a"), orphan, mProcessor, 0, 0.0f, 15), std::runtime_error);
    EXPECT_THROW(mRenderer->GetFontMetrics(orphan, lineHeight, top, bottom), std::runtime_error);
}

// Metrics for the measuring example, as a measurement renderer would give them.
class FixedMetrics : public LMeasurementRenderer {
public:
    Result GetFontMetrics(const ConstRCPtr<LFont>&, int32_t& lineHeight, int32_t& top, int32_t& bottom) override
    {
        lineHeight = 14;
        top = -11;
        bottom = 3;
        return QS_S_OK;
    }
    FloatRect MeasureText(const WString&, const ConstRCPtr<LFont>&) override { return {}; }
};

// MeasureText runs the measuring processor with flags 3 and widens its bounds to the
// font's top and bottom; without a processor the bounds are zero.
TEST_F(FreetypeFontRendererTest, MeasureTextCombinesRunBoundsWithTheFont)
{
    mApp->SetMeasurementRenderer(RCPtr<LMeasurementRenderer>(new FixedMetrics()));
    const RCPtr<LFont> font = LFont::Get(QSW("Measuring Example Face"), 10.0f, 0);
    ASSERT_EQ(font->GetTop(), -11);
    ASSERT_EQ(font->GetBottom(), 3);

    RCPtr<FakeGlyphProcessor> drawing(new FakeGlyphProcessor());
    mProcessor->SetBounds({0.0f, -9.0f, 7.0f, 0.0f});
    RCPtr<LFreetypeFontRenderer> measuring(new LFreetypeFontRenderer(drawing, mProcessor));
    mProcessor->Reset();
    EXPECT_EQ(measuring->MeasureText(QSW("x"), font), (FloatRect{0.0f, -11.0f, 8.0f, 14.0f}));
    ASSERT_FALSE(mProcessor->GetEvents().empty());
    EXPECT_EQ(mProcessor->GetEvents().front().flags, 3);
    EXPECT_TRUE(drawing->GetEvents().empty());

    RCPtr<LFreetypeFontRenderer> without(new LFreetypeFontRenderer(drawing, nullptr));
    EXPECT_EQ(without->GetProcessedBounds(), LGlyphProcessor::SBounds{});
    EXPECT_EQ(without->MeasureText(QSW("x"), font), (FloatRect{0.0f, -11.0f, 1.0f, 14.0f}));
    mApp->SetMeasurementRenderer(nullptr);
}

// The FreeType state and the catalogue are shared: destroying one renderer leaves the
// other drawing, and the last one destroyed clears the catalogue; a new one starts over.
TEST_F(FreetypeFontRendererTest, TheLastRendererEndsTheSharedState)
{
    RCPtr<LFreetypeFontRenderer> second(new LFreetypeFontRenderer(mProcessor, mProcessor));
    mRenderer = nullptr;
    ASSERT_GT(LFontFileInfo::GetEntryCount(), 0u);
    const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 11.0f, 0);
    int32_t lineHeight = 0, top = 0, bottom = 0;
    EXPECT_EQ(second->GetFontMetrics(font, lineHeight, top, bottom), QS_S_OK);
    mProcessor->Reset();
    EXPECT_EQ(second->ProcessGlyphs(QSW("ab"), font, mProcessor, 0, 0.0f, 15), 2u);
    EXPECT_EQ(mProcessor->Processed().size(), 2u);

    second = nullptr;
    EXPECT_EQ(LFontFileInfo::GetEntryCount(), 0u);

    mRenderer = RCPtr<LFreetypeFontRenderer>(new LFreetypeFontRenderer(mProcessor, mProcessor));
    EXPECT_GT(LFontFileInfo::GetEntryCount(), 0u);
    EXPECT_EQ(Walk(u"ab", u"DejaVu Sans", 11.0f).size(), 2u);
}

} // namespace FreetypeFontRendererTests
} // namespace QS
