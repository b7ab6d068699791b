// The frame-buffer renderer's font cache: keys, order, entries that never move, and the
// metrics of real faces worked out by hand from their design values.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "QSFramework/Renderer/Gdi/GDIFontCache.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/DejaVuFonts.h"

namespace QS {
namespace GDIFontCacheTests {

constexpr int32_t kPixel = 2;
constexpr int32_t kPoint = 3;

// A font made directly: the registry would fold faces that differ only in case.
RCPtr<LFont> MakeFont(const char16_t* face, float size, int32_t style)
{
    return RCPtr<LFont>(new LFont(WString(reinterpret_cast<const WChar*>(face)), size, style, 0));
}

// Only the DejaVu faces are installed while the tests run.
class GDIFontCacheTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts()); }

    GDIFontCache mCache;
};

TEST_F(GDIFontCacheTest, OneEntryPerSizeStyleUnitAndExactName)
{
    const RCPtr<LFont> sans = MakeFont(u"DejaVu Sans", 12.0f, 0);
    GDIFontEntry& entry = mCache.Lookup(sans, kPoint, 1.0f);
    EXPECT_EQ(&mCache.Lookup(sans, kPoint, 1.0f), &entry);
    // The key holds the product of size and factor, not the font.
    EXPECT_EQ(&mCache.Lookup(MakeFont(u"DejaVu Sans", 6.0f, 0), kPoint, 2.0f), &entry);
    ASSERT_EQ(mCache.GetCount(), 1u);

    struct Case {
        const char* name;
        RCPtr<LFont> font;
        int32_t unit;
        float factor;
    };
    const Case others[] = {
        {"pixel unit", sans, kPixel, 1.0f},
        {"name in another case", MakeFont(u"dejavu sans", 12.0f, 0), kPoint, 1.0f},
        {"another style", MakeFont(u"DejaVu Sans", 12.0f, LFont::kBold), kPoint, 1.0f},
        {"another factor", sans, kPoint, 1.5f},
        {"a name with a trailing space", MakeFont(u"DejaVu Sans ", 12.0f, 0), kPoint, 1.0f},
    };
    size_t count = 1;
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        GDIFontEntry& other = mCache.Lookup(c.font, c.unit, c.factor);
        EXPECT_NE(&other, &entry);
        EXPECT_EQ(mCache.GetCount(), ++count);
        EXPECT_EQ(&mCache.Lookup(c.font, c.unit, c.factor), &other);
        EXPECT_TRUE(other.familyName.Equals(c.font->GetFace()));
        EXPECT_EQ(other.size, c.font->GetSize() * c.factor);
        EXPECT_EQ(other.style, c.font->GetStyle());
        EXPECT_EQ(other.unit, c.unit);
    }
}

TEST_F(GDIFontCacheTest, KeepsEntriesSortedBySizeStyleUnitAndNameWhereTheyWereMade)
{
    struct Key {
        const char16_t* face;
        float size;
        int32_t style;
        int32_t unit;
    };
    // Code-unit order: the empty name first, a prefix before its extensions, capitals
    // before small letters.
    const Key sorted[] = {
        {u"DejaVu Sans", 10.0f, 0, kPoint},  {u"DejaVu Sans", 12.0f, 0, kPixel}, {u"", 12.0f, 0, kPoint},
        {u"DejaVu", 12.0f, 0, kPoint},       {u"DejaVu Sans", 12.0f, 0, kPoint}, {u"DejaVu Serif", 12.0f, 0, kPoint},
        {u"dejavu sans", 12.0f, 0, kPoint},  {u"DejaVu Sans", 12.0f, 1, kPixel}, {u"DejaVu Sans", 12.5f, 0, kPixel},
    };
    const size_t madeOrder[] = {4, 8, 0, 6, 2, 7, 5, 1, 3};
    std::vector<const GDIFontEntry*> made(std::size(sorted));
    for (size_t i : madeOrder) {
        const Key& k = sorted[i];
        made[i] = &mCache.Lookup(MakeFont(k.face, k.size, k.style), k.unit, 1.0f);
    }
    ASSERT_EQ(mCache.GetCount(), std::size(sorted));
    for (size_t i = 0; i < std::size(sorted); ++i) {
        SCOPED_TRACE(i);
        // Inserting the later ones moved none of the earlier, and each is found again.
        EXPECT_EQ(&mCache.GetEntry(i), made[i]);
        const Key& k = sorted[i];
        EXPECT_EQ(&mCache.Lookup(MakeFont(k.face, k.size, k.style), k.unit, 1.0f), made[i]);
    }
    EXPECT_EQ(mCache.GetCount(), std::size(sorted));
}

TEST_F(GDIFontCacheTest, AnUnknownFamilyGivesAnEntryWithNoFontAndZeroMetrics)
{
    struct Case {
        const char* name;
        const char16_t* face;
    };
    const Case cases[] = {
        {"a family not installed", u"Quillfeather Grotesk"},
        {"no name", u""},
        {"part of an installed family's name", u"DejaVu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GDIFontEntry& entry = mCache.Lookup(MakeFont(c.face, 12.0f, 0), kPoint, 1.0f);
        EXPECT_EQ(entry.family, nullptr);
        EXPECT_EQ(entry.font, nullptr);
        EXPECT_EQ(entry.lineHeight, 0);
        EXPECT_EQ(entry.top, 0);
        EXPECT_EQ(entry.bottom, 0);
    }
}

TEST_F(GDIFontCacheTest, MetricsOfDejaVuFromTheirDesignValues)
{
    // Design values (head unitsPerEm, OS/2 usWinAscent and usWinDescent, hhea ascender,
    // descender and line gap), read from the font files:
    //   DejaVu Sans, regular and bold; DejaVu Serif regular: em 2048, ascent 1901,
    //   descent 483, line spacing 1901 + 483 + 0 = 2384.
    //   DejaVu Serif bold: em 2048, ascent 1923, descent 483, line spacing 2406.
    // h = size x spacing / em is the height at 72 dots per inch (for a pixel font at
    // any resolution), and, in single precision,
    //   line height = trunc(h x 96 / 72 + 0.499 + 0.5)
    //   top = trunc(-(ascent x 96 x size) / (em x 72) - 0.499 - 0.5)
    //   bottom = trunc(descent x 96 x size / (em x 72) + 0.499 + 0.5)
    // and the line is at least bottom - top, so that no glyph reaches past it.
    struct Case {
        const char* name;
        const char16_t* face;
        float size;
        int32_t style;
        int32_t unit;
        float factor;
        int32_t lineHeight, top, bottom;
    };
    const Case cases[] = {
        // h = 13.96875; 18.625 + 0.999 -> 19; -14.8515625 - 0.999 -> -15; 3.7734375 + 0.999 -> 4.
        {"Sans 12", u"DejaVu Sans", 12.0f, 0, kPoint, 1.0f, 19, -15, 4},
        // h = 11.640625; 15.5208 + 0.999 -> 16; -12.3763 - 0.999 -> -13; 3.1445 + 0.999 -> 4
        // (where rounding to nearest would give 3); the line grows to 4 + 13 = 17.
        {"Sans 10", u"DejaVu Sans", 10.0f, 0, kPoint, 1.0f, 17, -13, 4},
        // h = 10.4765625; 13.96875 + 0.999 -> 14; -11.138671875 - 0.999 -> -12;
        // 2.830078125 + 0.999 -> 3; the line grows to 15, or an underscore loses its last row.
        {"Sans 9", u"DejaVu Sans", 9.0f, 0, kPoint, 1.0f, 15, -12, 3},
        // h = 9.3125; 12.4167 + 0.999 -> 13; -9.9010 - 0.999 -> -10; 2.515625 + 0.999 -> 3.
        {"Sans 8 bold", u"DejaVu Sans", 8.0f, LFont::kBold, kPoint, 1.0f, 13, -10, 3},
        // 24 = 12 x 2: h = 27.9375; 37.25 + 0.999 -> 38; -29.703125 - 0.999 -> -30;
        // 7.546875 + 0.999 -> 8.
        {"Sans 12 at twice the size", u"DejaVu Sans", 12.0f, 0, kPoint, 2.0f, 38, -30, 8},
        // A pixel font's height does not depend on the resolution, so the same as at 12 points.
        {"Sans 12 pixels", u"DejaVu Sans", 12.0f, 0, kPixel, 1.0f, 19, -15, 4},
        {"Serif 12", u"DejaVu Serif", 12.0f, 0, kPoint, 1.0f, 19, -15, 4},
        // h = 12 x 2406 / 2048 = 14.09765625; 18.796875 + 0.999 -> 19;
        // -(1923 x 96 x 12) / 147456 = -15.0234375 - 0.999 -> -16; 4; the line grows to 20.
        {"Serif 12 bold", u"DejaVu Serif", 12.0f, LFont::kBold, kPoint, 1.0f, 20, -16, 4},
        // h = 15.85986328125; 21.1465 + 0.999 -> 22; -16.9013671875 - 0.999 -> -17;
        // 4.2451171875 + 0.999 -> 5.
        {"Serif 13.5 bold", u"DejaVu Serif", 13.5f, LFont::kBold, kPoint, 1.0f, 22, -17, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GDIFontEntry& entry = mCache.Lookup(MakeFont(c.face, c.size, c.style), c.unit, c.factor);
        ASSERT_NE(entry.family, nullptr);
        ASSERT_NE(entry.font, nullptr);
        EXPECT_EQ(entry.lineHeight, c.lineHeight);
        EXPECT_EQ(entry.top, c.top);
        EXPECT_EQ(entry.bottom, c.bottom);
    }
}

} // namespace GDIFontCacheTests
} // namespace QS
