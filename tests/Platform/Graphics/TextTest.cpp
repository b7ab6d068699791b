// One line of text: the layout rule (line box top at the layout point, pen from its
// left, unhinted advances), measured ranges, ink kept to the measured box and the clip,
// the text rendering hints, and golden pictures of DejaVu Sans and Serif. Advances are
// the fonts' hmtx values, read with a separate script.
#include "Platform/Imaging.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace Platform::Imaging {
namespace TextTests {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF101828;

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
        sans = FontFamily::FromName(u"DejaVu Sans", nullptr);
        serif = FontFamily::FromName(u"DejaVu Serif", nullptr);
        ASSERT_NE(sans, nullptr);
        ASSERT_NE(serif, nullptr);
    }

    std::unique_ptr<Bitmap> White(int32_t width, int32_t height)
    {
        std::unique_ptr<Bitmap> bitmap = Bitmap::Create(width, height, nullptr);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*bitmap, nullptr);
        EXPECT_EQ(graphics->Clear(kWhite), Status::Ok);
        return bitmap;
    }

    std::unique_ptr<FontFamily> sans;
    std::unique_ptr<FontFamily> serif;
};

// Pixels that are not white, outside the rectangle (whole pixels) given.
int64_t InkOutside(Bitmap& bitmap, const PixelRect& keep)
{
    int64_t count = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            uint32_t p = 0;
            EXPECT_EQ(bitmap.GetPixel(x, y, &p), Status::Ok);
            const bool inside = x >= keep.x && x < keep.x + keep.width && y >= keep.y && y < keep.y + keep.height;
            count += (p != kWhite && !inside) ? 1 : 0;
        }
    }
    return count;
}

// The whole pixels a measured box touches.
PixelRect Touched(const RectF& box)
{
    const auto x0 = static_cast<int32_t>(std::floor(box.x));
    const auto y0 = static_cast<int32_t>(std::floor(box.y));
    return {x0, y0, static_cast<int32_t>(std::ceil(box.x + box.width)) - x0,
            static_cast<int32_t>(std::ceil(box.y + box.height)) - y0};
}

TEST_F(Text, MeasuredRangesAreAdvanceBoxesOnTheLineBox)
{
    // hmtx advances in design units of 2048 per em: DejaVu Sans H 1540, space 651,
    // i 569; DejaVu Serif Bold H 1935, space 713, i 778.
    struct Case {
        const char* name;
        bool serifBold;
        float size;
        Unit unit;
        float dpi;
        const char16_t* text;
        int32_t first, length;
        double left, width; // design units from the layout's left
    };
    const Case cases[] = {
        {"whole text", false, 12, Unit::Point, 96, u"Hi H", 0, 4, 0, 1540 + 569 + 651 + 1540},
        {"one character inside", false, 12, Unit::Point, 96, u"Hi H", 1, 1, 1540, 569},
        {"trailing spaces count", false, 12, Unit::Point, 96, u"H  ", 0, 3, 0, 1540 + 2 * 651},
        {"an empty range sits at its pen", false, 12, Unit::Point, 96, u"Hi H", 2, 0, 1540 + 569, 0},
        {"points at 120 dots per inch", false, 12, Unit::Point, 120, u"Hi", 0, 2, 0, 1540 + 569},
        {"pixels ignore the resolution", false, 16, Unit::Pixel, 120, u"i H", 1, 2, 569, 651 + 1540},
        {"another face's advances", true, 18, Unit::Point, 96, u"H iH", 1, 3, 1935, 713 + 778 + 1935},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Font> font =
            Font::Create(c.serifBold ? *serif : *sans, c.size, c.serifBold ? 1 : 0, c.unit, nullptr);
        ASSERT_NE(font, nullptr);
        std::unique_ptr<Bitmap> target = Bitmap::Create(4, 4, nullptr);
        ASSERT_EQ(target->SetResolution(c.dpi, c.dpi), Status::Ok);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
        ASSERT_EQ(graphics->SetTextRenderingHint(TextRenderingHint::AntiAlias), Status::Ok);
        RectF bounds;
        ASSERT_EQ(graphics->MeasureCharacterRange(c.text, *font, {10, 20, 0, 0}, c.first, c.length, &bounds),
                  Status::Ok);
        const double em = c.unit == Unit::Point ? c.size * c.dpi / 72.0 : c.size;
        const double perGlyph = 1.0 / 64; // advances come in 26.6 fixed point
        EXPECT_NEAR(bounds.x, 10 + c.left * em / 2048, 4 * perGlyph);
        EXPECT_NEAR(bounds.width, c.width * em / 2048, 4 * perGlyph);
        EXPECT_FLOAT_EQ(bounds.y, 20.0f);
        EXPECT_FLOAT_EQ(bounds.height, font->GetHeight(c.dpi));
    }
}

// The two halves of a surrogate pair are one character: the first carries its advance,
// the second none.
TEST_F(Text, SurrogatePairIsOneCharacter)
{
    std::unique_ptr<Font> font = Font::Create(*sans, 20, 0, Unit::Pixel, nullptr);
    std::unique_ptr<Bitmap> target = Bitmap::Create(4, 4, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    const std::u16string text = u"H\U0001D400i";
    RectF pair, first, second, after;
    ASSERT_EQ(graphics->MeasureCharacterRange(text, *font, {0, 0, 0, 0}, 1, 2, &pair), Status::Ok);
    ASSERT_EQ(graphics->MeasureCharacterRange(text, *font, {0, 0, 0, 0}, 1, 1, &first), Status::Ok);
    ASSERT_EQ(graphics->MeasureCharacterRange(text, *font, {0, 0, 0, 0}, 2, 1, &second), Status::Ok);
    ASSERT_EQ(graphics->MeasureCharacterRange(text, *font, {0, 0, 0, 0}, 3, 1, &after), Status::Ok);
    EXPECT_GT(pair.width, 0.0f);
    EXPECT_FLOAT_EQ(first.width, pair.width);
    EXPECT_FLOAT_EQ(second.width, 0.0f);
    EXPECT_FLOAT_EQ(after.x, pair.x + pair.width);
}

// The pens of one layout are the edges every range of the same text measures, a pair's
// second unit taking the pen after the pair; no output or a layout that is not finite
// is refused.
TEST_F(Text, PositionsAreTheEdgesOfEveryRange)
{
    std::unique_ptr<Font> font = Font::Create(*sans, 13, 0, Unit::Point, nullptr);
    std::unique_ptr<Bitmap> target = Bitmap::Create(4, 4, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    for (const std::u16string& text : {std::u16string(u"Wave, ji H"), std::u16string(u"H\U0001D400i\xD800x"),
                                       std::u16string()}) {
        SCOPED_TRACE(text.size());
        std::vector<double> pens;
        ASSERT_EQ(graphics->MeasureCharacterPositions(text, *font, {7, 3, 0, 0}, &pens), Status::Ok);
        ASSERT_EQ(pens.size(), text.size() + 1);
        EXPECT_EQ(pens.front(), 7.0);
        for (size_t first = 0; first <= text.size(); ++first) {
            for (size_t end = first; end <= text.size(); ++end) {
                RectF range;
                ASSERT_EQ(graphics->MeasureCharacterRange(text, *font, {7, 3, 0, 0}, static_cast<int32_t>(first),
                                                          static_cast<int32_t>(end - first), &range),
                          Status::Ok);
                EXPECT_EQ(range.x, static_cast<float>(pens[first])) << first;
                EXPECT_EQ(range.width, static_cast<float>(pens[end] - pens[first])) << first << " " << end;
            }
        }
    }
    std::vector<double> pens;
    EXPECT_EQ(graphics->MeasureCharacterPositions(u"abc", *font, {}, nullptr), Status::InvalidParameter);
    EXPECT_EQ(graphics->MeasureCharacterPositions(u"abc", *font, {std::nanf(""), 0, 0, 0}, &pens),
              Status::InvalidParameter);
}

TEST_F(Text, RefusedRanges)
{
    std::unique_ptr<Font> font = Font::Create(*sans, 12, 0, Unit::Point, nullptr);
    std::unique_ptr<Bitmap> target = Bitmap::Create(4, 4, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    RectF bounds;
    EXPECT_EQ(graphics->MeasureCharacterRange(u"abc", *font, {}, -1, 1, &bounds), Status::InvalidParameter);
    EXPECT_EQ(graphics->MeasureCharacterRange(u"abc", *font, {}, 2, 2, &bounds), Status::InvalidParameter);
    EXPECT_EQ(graphics->MeasureCharacterRange(u"abc", *font, {}, 0, -1, &bounds), Status::InvalidParameter);
    EXPECT_EQ(graphics->MeasureCharacterRange(u"abc", *font, {}, 0, 1, nullptr), Status::InvalidParameter);
    EXPECT_EQ(graphics->MeasureCharacterRange(u"", *font, {}, 0, 0, &bounds), Status::Ok);
    EXPECT_EQ(bounds.width, 0.0f);
    EXPECT_EQ(graphics->DrawString(u"", *font, {0, 0, 0, 0}, Brush::Solid(kInk)), Status::Ok);
}

// Ink stays inside the measured box, and inside the clip and a layout rectangle with a
// size, moved by the transform.
TEST_F(Text, InkStaysInTheMeasuredBoxAndTheClip)
{
    const std::u16string text = u"Sphinx of black quartz";
    std::unique_ptr<Font> font = Font::Create(*serif, 14, 1, Unit::Point, nullptr);

    std::unique_ptr<Bitmap> target = White(240, 40);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    ASSERT_EQ(graphics->SetTextRenderingHint(TextRenderingHint::AntiAlias), Status::Ok);
    ASSERT_EQ(graphics->TranslateTransform(3, 2, MatrixOrder::Prepend), Status::Ok);
    ASSERT_EQ(graphics->DrawString(text, *font, {4.5f, 6, 0, 0}, Brush::Solid(kInk)), Status::Ok);
    RectF box;
    ASSERT_EQ(graphics->MeasureCharacterRange(text, *font, {4.5f, 6, 0, 0}, 0, static_cast<int32_t>(text.size()), &box),
              Status::Ok);
    const PixelRect touched = Touched({box.x + 3, box.y + 2, box.width, box.height});
    EXPECT_EQ(InkOutside(*target, touched), 0);
    EXPECT_GT(InkOutside(*target, {0, 0, 0, 0}), 200); // and there is ink

    struct Case {
        const char* name;
        bool clip;   // else a layout rectangle with a size
        RectF rect;  // in world coordinates, translated by (3, 2)
    };
    const Case cases[] = {
        {"clip through the middle", true, {20, 10, 60, 8}},
        {"layout rectangle", false, {4.5f, 6, 50, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Bitmap> cut = White(240, 40);
        std::unique_ptr<Graphics> g = Graphics::FromBitmap(*cut, nullptr);
        ASSERT_EQ(g->TranslateTransform(3, 2, MatrixOrder::Prepend), Status::Ok);
        if (c.clip) {
            ASSERT_EQ(g->SetClip(c.rect), Status::Ok);
        }
        const RectF layout = c.clip ? RectF{4.5f, 6, 0, 0} : c.rect;
        ASSERT_EQ(g->DrawString(text, *font, layout, Brush::Solid(kInk)), Status::Ok);
        const PixelRect kept{static_cast<int32_t>(c.rect.x) + 3, static_cast<int32_t>(c.rect.y) + 2,
                             static_cast<int32_t>(c.rect.width), static_cast<int32_t>(c.rect.height)};
        EXPECT_EQ(InkOutside(*cut, kept), 0);
        EXPECT_GT(InkOutside(*cut, {0, 0, 0, 0}), 20);
    }
}

// The anti-alias hint draws grey edges, and the ink's colour itself where a glyph covers
// a pixel fully; the single-bit hints draw ink or nothing.
TEST_F(Text, RenderingHintsPickTheRasterising)
{
    std::unique_ptr<Font> font = Font::Create(*sans, 30, 0, Unit::Pixel, nullptr);
    struct Case {
        TextRenderingHint hint;
        bool greys;
    };
    const Case cases[] = {
        {TextRenderingHint::AntiAlias, true},
        {TextRenderingHint::SystemDefault, true},
        {TextRenderingHint::AntiAliasGridFit, true},
        {TextRenderingHint::SingleBitPerPixel, false},
        {TextRenderingHint::SingleBitPerPixelGridFit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.hint));
        std::unique_ptr<Bitmap> target = White(80, 40);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
        ASSERT_EQ(graphics->SetTextRenderingHint(c.hint), Status::Ok);
        ASSERT_EQ(graphics->DrawString(u"HOW", *font, {2, 2, 0, 0}, Brush::Solid(kInk)), Status::Ok);
        std::set<uint32_t> colours;
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                uint32_t p = 0;
                ASSERT_EQ(target->GetPixel(x, y, &p), Status::Ok);
                colours.insert(p);
            }
        }
        EXPECT_TRUE(colours.count(kInk) == 1);
        EXPECT_EQ(colours.size() > 2, c.greys);
    }
}

// DejaVu Sans and Serif at three sizes, regular and bold, grey anti-aliased on white as
// the renderer draws text; each line's ink inside its measured box.
TEST_F(Text, GoldenLinesOfBothFamilies)
{
    struct Family {
        const char* golden;
        FontFamily* family;
    };
    const Family families[] = {{"Platform/text-dejavu-sans", sans.get()}, {"Platform/text-dejavu-serif", serif.get()}};
    const std::u16string text = u"Sphinx of black quartz, 0123";
    for (const Family& f : families) {
        SCOPED_TRACE(f.golden);
        std::unique_ptr<Bitmap> target = White(400, 150);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
        ASSERT_EQ(graphics->SetTextRenderingHint(TextRenderingHint::AntiAlias), Status::Ok);
        float y = 2;
        for (float size : {8.0f, 12.0f, 18.0f}) {
            for (int32_t style : {0, 1}) {
                SCOPED_TRACE(testing::Message() << size << " pt, style " << style);
                std::unique_ptr<Font> font = Font::Create(*f.family, size, style, Unit::Point, nullptr);
                ASSERT_NE(font, nullptr);
                // Each line alone first, to see its ink inside its box.
                std::unique_ptr<Bitmap> alone = White(400, 40);
                std::unique_ptr<Graphics> g = Graphics::FromBitmap(*alone, nullptr);
                ASSERT_EQ(g->SetTextRenderingHint(TextRenderingHint::AntiAlias), Status::Ok);
                ASSERT_EQ(g->DrawString(text, *font, {4, 3, 0, 0}, Brush::Solid(kInk)), Status::Ok);
                RectF box;
                ASSERT_EQ(g->MeasureCharacterRange(text, *font, {4, 3, 0, 0}, 0, static_cast<int32_t>(text.size()),
                                                   &box),
                          Status::Ok);
                EXPECT_EQ(InkOutside(*alone, Touched(box)), 0);

                ASSERT_EQ(graphics->DrawString(text, *font, {4, y, 0, 0}, Brush::Solid(kInk)), Status::Ok);
                y += std::ceil(font->GetHeight(96)) + 2;
            }
        }
        EXPECT_TRUE(TestSupport::MatchesGolden(TestSupport::ImageFromBitmap(*target), f.golden,
                                               TestSupport::CompareOptions().Tolerance(2)));
    }
}

} // namespace TextTests
} // namespace Platform::Imaging
