// Font families by name and their design metrics, and fonts' heights. The expected
// values were read from the font files' head, OS/2, hhea and hmtx tables with a separate
// script (struct unpacking of the table directory), not through FreeType.
#include "Platform/Imaging.h"
#include "tests/Support/DejaVuFonts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Platform::Imaging {
namespace FontsTests {

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts()); }
};

TEST_F(Fonts, DesignMetricsOfEachStyle)
{
    struct Case {
        const char16_t* family;
        int32_t style;
        uint16_t em, ascent, descent, lineSpacing;
    };
    // DejaVu Serif's bold faces are taller than its others, which shows that each style
    // reads its own face. Italic and bold italic of DejaVu Sans are its oblique faces.
    const Case cases[] = {
        {u"DejaVu Sans", 0, 2048, 1901, 483, 2384},
        {u"DejaVu Sans", 1, 2048, 1901, 483, 2384},
        {u"DejaVu Sans", 2, 2048, 1901, 483, 2384},
        {u"DejaVu Sans", 3, 2048, 1901, 483, 2384},
        {u"DejaVu Serif", 0, 2048, 1901, 483, 2384},
        {u"DejaVu Serif", 1, 2048, 1923, 483, 2406},
        {u"DejaVu Serif", 2, 2048, 1901, 483, 2384},
        {u"DejaVu Serif", 3, 2048, 1923, 483, 2406},
        // Underline and strikeout bits do not change the face.
        {u"DejaVu Serif", 1 | 4 | 8, 2048, 1923, 483, 2406},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.family, c.family + std::char_traits<char16_t>::length(c.family))
                                        << " style " << c.style);
        Status status = Status::GenericError;
        std::unique_ptr<FontFamily> family = FontFamily::FromName(c.family, &status);
        ASSERT_EQ(status, Status::Ok);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->GetEmHeight(c.style), c.em);
        EXPECT_EQ(family->GetCellAscent(c.style), c.ascent);
        EXPECT_EQ(family->GetCellDescent(c.style), c.descent);
        EXPECT_EQ(family->GetLineSpacing(c.style), c.lineSpacing);
    }
}

// A name is a family only as the font list spells it: any family name a face lists
// (DejaVu's condensed and light faces list a second one), never a face's full name, a
// part of a name or another case.
TEST_F(Fonts, FamiliesByTheirExactListedName)
{
    struct Case {
        const char16_t* name;
        bool known;
    };
    const Case cases[] = {
        {u"DejaVu Sans", true},
        {u"DejaVu Serif", true},
        {u"DejaVu Sans Condensed", true},
        {u"DejaVu Sans Light", true},
        {u"dejavu sans", false},
        {u"DEJAVU SERIF", false},
        {u"DejaVu", false},
        {u"DejaVu Sans ", false},
        {u"DejaVu Sans Bold", false},
        {u"Quillfeather Grotesk", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        const std::u16string name(c.name);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        Status status = Status::GenericError;
        std::unique_ptr<FontFamily> family = FontFamily::FromName(name, &status);
        EXPECT_EQ(family != nullptr, c.known);
        EXPECT_EQ(status, c.known ? Status::Ok : Status::InvalidParameter);
    }
}

// Height = line spacing x em size in pixels / em height; a point is 1/72 inch at the
// resolution asked, a pixel size ignores it.
TEST_F(Fonts, HeightAtAResolution)
{
    std::unique_ptr<FontFamily> sans = FontFamily::FromName(u"DejaVu Sans", nullptr);
    std::unique_ptr<FontFamily> serif = FontFamily::FromName(u"DejaVu Serif", nullptr);
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(serif, nullptr);
    struct Case {
        const char* name;
        FontFamily* family;
        float size;
        int32_t style;
        Unit unit;
        float dpi;
        float height;
    };
    const Case cases[] = {
        {"12 pt at 96 dpi: 16 px", sans.get(), 12, 0, Unit::Point, 96, 2384.0f * 16 / 2048},
        {"12 pt at 120 dpi: 20 px", sans.get(), 12, 0, Unit::Point, 120, 2384.0f * 20 / 2048},
        {"16 px at 120 dpi", sans.get(), 16, 0, Unit::Pixel, 120, 2384.0f * 16 / 2048},
        {"bold serif, 10 pt at 96 dpi", serif.get(), 10, 1, Unit::Point, 96, 2406.0f * (10.0f * 96 / 72) / 2048},
        {"bold serif, 9 pt at 72 dpi", serif.get(), 9, 1, Unit::Point, 72, 2406.0f * 9 / 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = Status::GenericError;
        std::unique_ptr<Font> font = Font::Create(*c.family, c.size, c.style, c.unit, &status);
        ASSERT_EQ(status, Status::Ok);
        EXPECT_FLOAT_EQ(font->GetHeight(c.dpi), c.height);
    }
}

TEST_F(Fonts, RefusedSizesAndUnits)
{
    std::unique_ptr<FontFamily> sans = FontFamily::FromName(u"DejaVu Sans", nullptr);
    ASSERT_NE(sans, nullptr);
    struct Case {
        const char* name;
        float size;
        Unit unit;
    };
    const Case cases[] = {
        {"zero size", 0, Unit::Point},
        {"negative size", -3, Unit::Pixel},
        {"NaN size", std::numeric_limits<float>::quiet_NaN(), Unit::Pixel},
        {"infinite size", std::numeric_limits<float>::infinity(), Unit::Point},
        {"world unit", 12, Unit::World},
        {"inch unit", 12, Unit::Inch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = Status::Ok;
        EXPECT_EQ(Font::Create(*sans, c.size, 0, c.unit, &status), nullptr);
        EXPECT_EQ(status, Status::InvalidParameter);
    }
}

} // namespace FontsTests
} // namespace Platform::Imaging
