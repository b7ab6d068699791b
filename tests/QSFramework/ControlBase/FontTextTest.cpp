// Label text layout: where a line breaks, word wrapping, line rectangles placed by the
// alignment factors, the measuring queries and the shared rounding of float points.
// Every code unit measures 10 pixels and the 12-point font's lines are 17 high.
#include "QSFramework/ControlBase/FontText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/Support/FixedAdvanceMeasurer.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace FontTextTests {

using TestSupport::LFixedAdvanceMeasurer;
using TestSupport::ScopedMeasurementRenderer;
using TestSupport::TestApplication;

// The height queries are checked against multiples of this, while the layout and extent tables
// spell out 17 and its sums (34, 66, 83), so another font size means changing both.
constexpr int32_t kLineHeight = 17;

// Copies the lines into plain UTF-8 strings so that a whole layout can be compared and printed in
// one expectation. An empty line stays in the result as "", so a lost or extra blank line shows up
// as well.
std::vector<std::string> Texts(const LFontText::Lines& lines)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < lines.GetCount(); ++i)
        out.push_back(lines[i].ToUtf8().GetString());
    return out;
}

// Gives each test its own application, measurer and font, so a left offset or a measure count set
// in one test does not reach the next.
class FontTextTest : public ::testing::Test {
protected:
    // The box defaults to 0 by 0, which is enough for tests that hand the width to the query
    // itself. Alignment and wrapping are left as the constructor sets them; a test that depends on
    // them sets them before the first layout.
    RCPtr<LFontText> MakeText(const WString& text, int32_t width = 0, int32_t height = 0)
    {
        RCPtr<LFontText> textRCPtr(new LFontText(text, mFontRCPtr));
        textRCPtr->SetBox(width, height);
        return textRCPtr;
    }

    // The order of these members matters: they are built top to bottom and destroyed bottom to
    // top. The measurer must exist before the line that installs it, and the font is fetched last,
    // with the application and the measurer already in place.
    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
    RCPtr<LFixedAdvanceMeasurer> mMeasurerRCPtr{new LFixedAdvanceMeasurer};
    ScopedMeasurementRenderer mInstalled{mMeasurerRCPtr};
    RCPtr<LFont> mFontRCPtr = LFont::Get(QSW("DejaVu Sans"), 12.0f, 0);
};

TEST_F(FontTextTest, BreakCharactersInTheirFixedOrder)
{
    const LFontText text(QSW(""), nullptr);
    const std::vector<WChar>& breaks = LFontText::BreakCharacters();
    // Four groups follow one another: 9 single characters at 0 to 8, 32 at 9 to 40, 6 at 41 to 46
    // and 6 at 47 to 52. The cases below probe the edges of these groups, so a character added to
    // one shifts the indexes of all that follow.
    ASSERT_EQ(breaks.size(), 9u + 32u + 6u + 6u);
    struct Case {
        WChar character;
        int32_t index;
    };
    // Within a group the index is the distance from its first character: U+FF08 lies 7 after
    // U+FF01, hence 9 + 7 = 16. The full-width bracket is in the list but the ASCII one is not,
    // and -1 stands for a character that breaks no line.
    const Case cases[] = {{u' ', 0},       {u'\u2014', 3},  {u'-', 6},      {u'\uFE63', 8}, {u'\uFF01', 9},
                          {u'\uFF08', 16}, {u'\uFF20', 40}, {u'\uFF3B', 41}, {u'\uFF60', 52}, {u'(', -1},
                          {u'\t', -1},     {u'\uFF21', -1}, {u'a', -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        EXPECT_EQ(LFontText::IndexOfBreakCharacter(breaks, c.character), c.index);
    }
}

TEST_F(FontTextTest, FindLineBreak)
{
    struct Case {
        const WChar* text;
        int32_t maxWidth;
        uint32_t expected;
    };
    // The result is the number of code units that stay on the line. With "Hello world" in 110, ten
    // units (100) fit, the last break character among them is the space at index 5, and the line
    // keeps 6. In "a-b(defg" at 45 four units fit; the hyphen gives 2, where the bracket alone
    // would give 3. A result of 0 is allowed here, and WrapText has to cope with it.
    const Case cases[] = {
        {QSW("Hello world"), 111, 11}, // the whole text is narrower
        {QSW("Hello world"), 110, 6},  // reaching the width is not fitting
        {QSW("Hello world"), 81, 6},   // room for "Hello wo": the space stays on the line
        {QSW("abcdefgh"), 45, 4},      // no break character: the last that fits
        {QSW("abc(defg"), 45, 3},      // an opening bracket moves on
        {QSW("abc[defg"), 45, 3},
        {QSW("abc{defg"), 45, 3},
        {QSW("ab\uFF08defg"), 35, 2},  // the full-width bracket is a break character too
        {QSW("ab (defg"), 45, 3},      // a break before the bracket wins
        {QSW("a-b(defg"), 45, 2},
        {QSW("ab\u2014defg"), 45, 3},
        {QSW("a b\uFF0Cdefg"), 45, 4}, // the last break character that fits
        {QSW("(abc"), 15, 0},          // only the bracket fits
        {QSW("abc"), 10, 0},           // not one character fits
        {QSW("abc"), 0, 0},
        {QSW("abc"), -5, 0},
        {QSW(""), 10, 0},
    };
    // FindLineBreak works on the text passed to it and not on the object's own, so one empty
    // object serves all rows.
    const RCPtr<LFontText> text = MakeText(QSW(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(WString(c.text).ToUtf8().GetString()) + " in " + std::to_string(c.maxWidth));
        EXPECT_EQ(text->FindLineBreak(*mMeasurerRCPtr, c.maxWidth, c.text), c.expected);
    }
}

// Characters of uneven widths (1 to 7 pixels by code unit) and a left offset, so a
// search that skipped or repeated a prefix would land elsewhere.
class LUnevenMeasurer : public LFixedAdvanceMeasurer {
public:
    // The base class supplies the rest of the extent, and only the left and the width are
    // replaced. The width is a sum over the code units: 'a' (97) gives 97 % 7 + 1 = 7 and 'q'
    // (113) gives 2. Each unit adds at least 1, so a longer prefix is wider, which a search by
    // halves relies on.
    FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font) override
    {
        FloatRect extent = LFixedAdvanceMeasurer::MeasureText(text, font);
        float width = 0;
        for (int32_t i = 0; i < text.GetLength(); ++i)
            width += static_cast<float>(text.GetString()[i] % 7 + 1);
        // The left offset counts towards the fit, so a search that compared the width alone would
        // be off by one character at some widths.
        extent.x = text.IsEmpty() ? 0.0f : 1.5f;
        extent.width = width;
        return extent;
    }
};

// The fit as measuring one character more at a time finds it.
uint32_t FitOneAtATime(LMeasurementRenderer& renderer, const LFont& font, int32_t maxWidth, const WString& text)
{
    // The measurer wants a counted pointer. The fixture holds the font too, so releasing this one
    // at the end does not destroy it.
    const ConstRCPtr<LFont> fontRCPtr(&font);
    for (int32_t count = 1; count <= text.GetLength(); ++count) {
        const FloatRect extent = renderer.MeasureText(text.Mid(0, count), fontRCPtr);
        // Reaching the width already counts as not fitting, as in the table above. For a row of
        // 'a' in 16 pixels, two take 1.5 + 14 = 15.5 and fit, three take 22.5 and do not, so the
        // answer is 2.
        if (extent.x + extent.width >= static_cast<float>(maxWidth))
            return static_cast<uint32_t>(count - 1);
    }
    return static_cast<uint32_t>(text.GetLength());
}

TEST_F(FontTextTest, FindLineBreakFindsTheFitOfMeasuringEveryPrefix)
{
    LUnevenMeasurer uneven;
    // The measurer lives on the stack. Without this extra reference, a counted pointer taken and
    // released during the calls could bring the count to zero and delete it.
    uneven.AddRef(); // held by the test's frame
    const RCPtr<LFontText> text = MakeText(QSW(""));
    for (const WChar* sample : {QSW("qwertyuiopasdfghjklzxcvbnm"), QSW("aaaaaaaaaaaaaaaaaaaa"), QSW("x"),
                                QSW("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")}) {
        const WString line(sample);
        // The sweep covers both ends. At -1 nothing fits, and since a unit is at most 7 wide and
        // the left is 1.5, the whole text takes at most 7 * length + 1.5 and fits at the last
        // widths.
        for (int32_t width = -1; width <= 7 * line.GetLength() + 3; ++width) {
            SCOPED_TRACE(std::string(line.ToUtf8().GetString()) + " in " + std::to_string(width));
            // Without a break character or a bracket the result is the fit itself.
            EXPECT_EQ(text->FindLineBreak(uneven, width, line), FitOneAtATime(uneven, *mFontRCPtr, width, line));
        }
    }
}

TEST_F(FontTextTest, WrapText)
{
    struct Case {
        const WChar* text;
        int32_t width;
        std::vector<std::string> lines;
    };
    // Each piece between newlines is cut by repeated line breaks. "one two \t three" in 45 gives
    // "one " and "two ", then the tab and the space at the start of the rest are dropped, and
    // "three" (50) splits into "thre" and "e". A space before the break stays on its line. When
    // the break comes back as 0, as for "(a" in 15, one character is taken anyway; otherwise the
    // loop would not advance.
    const Case cases[] = {
        {QSW("Hello world"), 81, {"Hello ", "world"}},
        {QSW("abc\ndef"), 1000, {"abc", "def"}},
        {QSW("abc\r\ndef"), 1000, {"abc\r", "def"}}, // a CR is no separator
        {QSW("a\n\nb"), 1000, {"a", "", "b"}},
        {QSW(""), 1000, {""}},
        {QSW("abcdefgh"), 45, {"abcd", "efgh"}},
        {QSW("one two \t three"), 45, {"one ", "two ", "thre", "e"}}, // blanks at a break go
        {QSW("ab(cd"), 35, {"ab", "(cd"}},
        // Not one character fits: each line takes one, and the piece still ends.
        {QSW("abc"), 5, {"a", "b", "c"}},
        {QSW("ab\ncd"), 0, {"a", "b", "c", "d"}},
        {QSW("(a"), 15, {"(", "a"}},
        {QSW("\U0001F600x"), 5, {"\U0001F600", "x"}}, // a surrogate pair stays whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(WString(c.text).ToUtf8().GetString()) + " in " + std::to_string(c.width));
        const RCPtr<LFontText> text = MakeText(c.text);
        LFontText::Lines lines;
        // The array starts with an entry of its own to show that WrapText replaces the contents
        // and does not append to them.
        lines.Add(QSW("left over"));
        text->WrapText(*mMeasurerRCPtr, c.width, lines);
        EXPECT_EQ(Texts(lines), c.lines);
    }
}

TEST_F(FontTextTest, LayoutPlacesLinesByTheAlignmentFactors)
{
    struct Case {
        const char* name;
        const WChar* text;
        IntPoint box;
        FloatPoint alignment;
        bool wrap;
        float left;
        std::vector<std::string> lines;
        std::vector<FloatRect> rects;
    };
    const Case cases[] = {
        {"centred", QSW("abcd"), {100, 50}, {0.5f, 0.5f}, false, 0, {"abcd"}, {{30, 16.5f, 40, 17}}},
        {"right and bottom", QSW("ab\ncde"), {100, 100}, {1, 1}, false, 0, {"ab", "cde"},
         {{80, 66, 20, 17}, {70, 83, 30, 17}}},
        {"top left of a box too small", QSW("abc\nd"), {10, 10}, {0, 0}, false, 0, {"abc", "d"},
         {{0, 0, 30, 17}, {0, 17, 10, 17}}},
        {"lines above a box too low", QSW("a\nb"), {10, 10}, {0, 0.5f}, false, 0, {"a", "b"},
         {{0, -12, 10, 17}, {0, 5, 10, 17}}},
        {"wrapped to the box width", QSW("Hello world"), {81, 40}, {0, 0}, true, 0, {"Hello ", "world"},
         {{0, 0, 60, 17}, {0, 17, 50, 17}}},
        {"a measured left counts in the width", QSW("abcd"), {100, 17}, {0.5f, 0}, false, 2, {"abcd"},
         {{29, 0, 42, 17}}},
        {"empty text is one empty line", QSW(""), {100, 17}, {0.5f, 0}, false, 0, {""}, {{50, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The measurer is shared by all rows, so each row sets the left again, and does so before
        // the layout that reads it.
        mMeasurerRCPtr->SetLeft(c.left);
        const RCPtr<LFontText> text = MakeText(c.text, c.box.x, c.box.y);
        text->SetAlignment(c.alignment.x, c.alignment.y);
        text->SetWrap(c.wrap);
        // The return value is the number of lines laid out, and there is one rectangle for each,
        // including an empty line.
        EXPECT_EQ(text->LayoutLines(), c.rects.size());
        EXPECT_EQ(Texts(text->GetLines()), c.lines);
        EXPECT_EQ(text->GetLineRects(), c.rects);
    }
}

TEST_F(FontTextTest, LayoutIsKeptUntilSomethingShapingItChanges)
{
    const RCPtr<LFontText> text = MakeText(QSW("ab\ncd"), 100, 100);
    EXPECT_EQ(text->LayoutLines(), 2u);
    // Resetting after the first layout leaves only the second call in the count. Zero then proves
    // that the kept lines were returned without measuring.
    mMeasurerRCPtr->ResetMeasureCount();
    EXPECT_EQ(text->LayoutLines(), 2u);
    EXPECT_EQ(mMeasurerRCPtr->GetMeasureCount(), 0u);

    // Setting the text drops the old lines and rectangles at once. The getters do not lay out by
    // themselves, so they stay empty until the next LayoutLines.
    text->SetText(QSW("abc"));
    EXPECT_TRUE(text->GetLines().GetCount() == 0 && text->GetLineRects().empty());
    EXPECT_EQ(text->LayoutLines(), 1u);
    EXPECT_EQ(text->GetLineRects()[0].width, 30.0f);

    // Alignment changes no line break but does move the rectangles, so it has to invalidate the
    // layout too: x becomes (100 - 30) * 1 = 70.
    text->SetAlignment(1, 0);
    EXPECT_EQ(text->LayoutLines(), 1u);
    EXPECT_EQ(text->GetLineRects()[0].x, 70.0f);
}

TEST_F(FontTextTest, MeasureHeightAndWidestLine)
{
    const RCPtr<LFontText> text = MakeText(QSW("Hello world"));
    // The argument is a width. Without wrapping it has no effect: the text is 110 wide and still
    // counts as one line.
    EXPECT_EQ(text->MeasureHeight(81), kLineHeight);
    text->SetWrap(true);
    EXPECT_EQ(text->MeasureHeight(81), 2 * kLineHeight);
    EXPECT_EQ(text->MeasureHeight(1000), kLineHeight);
    // The kept layout is neither made nor changed.
    EXPECT_EQ(text->GetLines().GetCount(), 0u);

    // Lines are measured separately and the widest counts, here "abcde" with 50. The left is added
    // and the sum rounded to the nearest pixel: 50.5 gives 51 and 50.001 gives 50, so a plain
    // rounding up would fail.
    const RCPtr<LFontText> lines = MakeText(QSW("ab\nabcde\nc"));
    EXPECT_EQ(lines->MeasureWidestLine(), 50);
    mMeasurerRCPtr->SetLeft(0.5f);
    EXPECT_EQ(lines->MeasureWidestLine(), 51);
    mMeasurerRCPtr->SetLeft(0.001f);
    EXPECT_EQ(lines->MeasureWidestLine(), 50);

    // Without a font nothing can be measured, and both queries answer 0 even though the text has
    // two lines.
    const RCPtr<LFontText> fontless(new LFontText(QSW("abc\ndef"), nullptr));
    EXPECT_EQ(fontless->MeasureHeight(100), 0);
    EXPECT_EQ(fontless->MeasureWidestLine(), 0);
}

TEST_F(FontTextTest, TextExtentIncludesTheOrigin)
{
    struct Case {
        const char* name;
        const WChar* text;
        IntPoint box;
        FloatPoint alignment;
        IntPoint expected;
    };
    // The extent spans the origin and all line rectangles. A 20-wide line centred in 40 runs from
    // 10 to 30, giving 30; a 40-wide line right-aligned in a box of width 0 runs from -40 to 0,
    // giving 40. Two lines in a height of 44 start at 5 and end at 39. A right edge of 2.5 + 10 =
    // 12.5 becomes 13.
    const Case cases[] = {
        {"a line at x 10, 20 wide", QSW("ab"), {40, 17}, {0.5f, 0}, {30, 17}},
        {"a line left of the origin", QSW("abcd"), {0, 0}, {1, 0}, {40, 17}},
        {"lines below the origin", QSW("a\nbb"), {0, 44}, {0, 0.5f}, {20, 39}},
        {"half pixels round away", QSW("a"), {15, 17}, {0.5f, 0}, {13, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LFontText> text = MakeText(c.text, c.box.x, c.box.y);
        text->SetAlignment(c.alignment.x, c.alignment.y);
        // No LayoutLines call comes first, so the query itself has to see to the layout.
        EXPECT_EQ(text->GetTextExtent(), c.expected);
    }
}

TEST(RoundFloatPoint, RoundsHalfAwayAndClamps)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::lowest();
    struct Case {
        FloatPoint point;
        IntPoint expected;
    };
    // Halves go away from zero on both sides of it. Converting a float outside the int32_t range,
    // or a NaN, is undefined in C++, so such values must be caught before the cast. The upper
    // limit itself has no exact float: the nearest is 2147483648, already one too large to cast
    // back. NaN gives 0.
    const Case cases[] = {
        {{2.5f, -2.5f}, {3, -3}},
        {{2.49f, -0.4f}, {2, 0}},
        {{1e10f, -1e10f}, {kMax, kMin}},
        {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}, {0, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + ", " + std::to_string(c.point.y));
        EXPECT_EQ(RoundFloatPoint(c.point), c.expected);
    }
}

} // namespace FontTextTests
} // namespace QS
