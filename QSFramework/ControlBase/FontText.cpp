/*
 * Breaks a text into lines that fit a width, places them in a box and keeps the result.
 * FindLineBreak finds one break by bisecting measured prefixes, and WrapText repeats it over each
 * piece between line feeds. LayoutLines fills mLines first and then derives mLineRects from them,
 * because the vertical placement needs the final line count. MeasureHeight and MeasureWidestLine
 * split into a local list and leave the kept layout alone, while GetTextExtent lays out first. The
 * break characters are one static list that the constructor fills, so it is ready before a member
 * can search it.
 */
#include "QSFramework/ControlBase/FontText.h"

#include <algorithm>
#include <limits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

namespace {

// Sizes past this are not exact in a float anyway.
constexpr float kExtentLimit = 8388608.0f;

// A function-local static is built on first use, so a text made while other statics are still
// being initialised finds a valid list.
std::vector<WChar>& BreakCharacterList()
{
    static std::vector<WChar> characters;
    return characters;
}

void FillBreakCharacters(std::vector<WChar>& characters)
{
    characters = {u' ', u'\u2012', u'\u2013', u'\u2014', u'\u2E3A', u'\u2E3B', u'-', u'\u2010', u'\uFE63'};
    // Full-width punctuation: every range is inclusive.
    const WChar ranges[][2] = {{u'\uFF01', u'\uFF20'}, {u'\uFF3B', u'\uFF40'}, {u'\uFF5B', u'\uFF60'}};
    // The ranges append 32 + 6 + 6 = 44 units to the nine above. The counter is wider than WChar,
    // so the inclusive test cannot be defeated by wrap-around.
    for (const auto& range : ranges)
        for (uint32_t unit = range[0]; unit <= range[1]; ++unit)
            characters.push_back(static_cast<WChar>(unit));
}

// U+FF08 is also in the break list, through the first full-width range; the ASCII brackets are
// not.
bool IsOpeningBracket(WChar unit)
{
    return unit == u'\uFF08' || unit == u'[' || unit == u'(' || unit == u'{';
}

bool IsBlank(WChar unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

bool IsHighSurrogate(WChar unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(WChar unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The measured width with a left offset folded in, so a line that starts right of its
// pen position counts from the pen.
float FoldedWidth(const FloatRect& extent)
{
    return extent.x != 0.0f ? extent.width + extent.x : extent.width;
}

// The holder owns the reference and must outlive the returned pointer, which is why callers
// declare it beside their use. Without an application the holder is left as it came, empty in the
// callers here, and the result is null.
LMeasurementRenderer* GetMeasurementRenderer(RCPtr<LMeasurementRenderer>& holder)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app != nullptr)
        holder = app->GetMeasurementRenderer();
    return holder.Get();
}

} // namespace

IntPoint RoundFloatPoint(const FloatPoint& point)
{
    return {RoundHalfAway<int32_t>(static_cast<double>(point.x)), RoundHalfAway<int32_t>(static_cast<double>(point.y))};
}

LFontText::LFontText(const WString& text, const ConstRCPtr<LFont>& font) : mText(text), mFont(font)
{
    std::vector<WChar>& characters = BreakCharacterList();
    if (characters.empty())
        FillBreakCharacters(characters);
}

LFontText::~LFontText() = default;

const std::vector<WChar>& LFontText::BreakCharacters()
{
    return BreakCharacterList();
}

int32_t LFontText::IndexOfBreakCharacter(const std::vector<WChar>& characters, WChar character)
{
    const auto found = std::find(characters.begin(), characters.end(), character);
    return found == characters.end() ? -1 : static_cast<int32_t>(found - characters.begin());
}

void LFontText::SetText(const WString& text)
{
    mText = text;
    ClearLayout();
}

void LFontText::SetFont(const ConstRCPtr<LFont>& font)
{
    mFont = font;
    ClearLayout();
}

void LFontText::SetAlignment(float horizontal, float vertical)
{
    mHorizontalAlignment = horizontal;
    mVerticalAlignment = vertical;
    ClearLayout();
}

void LFontText::SetWrap(bool wrap)
{
    mWrap = wrap;
    ClearLayout();
}

void LFontText::SetBox(int32_t width, int32_t height)
{
    mWidth = width;
    mHeight = height;
    ClearLayout();
}

// Both must go together: LayoutLines tests each for emptiness on its own, so clearing only the
// lines would leave rectangles measured for the old ones.
void LFontText::ClearLayout()
{
    mLines.SetCount(0);
    mLineRects.clear();
}

uint32_t LFontText::FindLineBreak(LMeasurementRenderer& renderer, int32_t maxWidth, const WString& text) const
{
    const auto length = static_cast<uint32_t>(text.GetLength());
    // Without a font nothing has a width, so everything fits.
    if (!mFont)
        return length;
    // A line that exactly equals the width counts as reaching it: with maxWidth 100, an offset of
    // 2 and a width of 98 already force a break.
    const auto reaches = [&](const FloatRect& extent) { return extent.x + extent.width >= static_cast<float>(maxWidth); };
    if (!reaches(renderer.MeasureText(text, mFont)))
        return length;
    // The shortest prefix that reaches the width, by bisection: a prefix is never
    // narrower than a shorter one, so this finds what measuring one character more at
    // a time finds, in log n measurements instead of n (a long unbroken line costs
    // hundreds of whole-line measurements otherwise). The whole text reaches it.
    uint32_t low = 1;
    // For an empty text high is 0 and low is 1, so the loop is skipped and the result is 0.
    uint32_t high = length;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (reaches(renderer.MeasureText(text.Mid(0, static_cast<int32_t>(middle)), mFont)))
            high = middle;
        else
            low = middle + 1;
    }
    // The prefix of low units is the first too wide, so one fewer fits. For "ab cd" where only all
    // five units reach the width, low goes 1, 4, 5 and fit is 4; the space at index 2 is then
    // found and 3 is returned, leaving "cd".
    const uint32_t fit = low - 1;
    if (fit == 0)
        return 0;
    const WChar* units = text.GetString();
    const std::vector<WChar>& breaks = BreakCharacters();
    // Stays on the last fitting unit when the scan finds no break character, so the return below
    // then takes all that fit, or one fewer if that unit is an opening bracket.
    uint32_t last = fit - 1;
    for (uint32_t i = fit; i-- > 0;)
        if (IndexOfBreakCharacter(breaks, units[i]) >= 0) {
            last = i;
            break;
        }
    // An opening bracket belongs with what it opens.
    if (last == fit - 1 && IsOpeningBracket(units[last]))
        return last;
    return last + 1;
}

void LFontText::WrapText(LMeasurementRenderer& renderer, int32_t wrapWidth, Lines& lines) const
{
    lines.SetCount(0);
    Lines pieces;
    mText.Split(QSW("\n"), pieces);
    // The first n units of `rest` go on the next line; they leave `rest`. At least one
    // character goes, a surrogate pair whole, so a narrow width still ends the piece.
    const auto takeLine = [&](WString& rest) {
        const int32_t length = rest.GetLength();
        auto count = static_cast<int32_t>(std::min<uint32_t>(FindLineBreak(renderer, wrapWidth, rest),
                                                             static_cast<uint32_t>(length)));
        // FindLineBreak may return 0 for a non-empty rest; without this step rest would never
        // shrink and the loop below would not end. An empty piece keeps count 0.
        if (count == 0 && length > 0) {
            const WChar* units = rest.GetString();
            count = length > 1 && IsHighSurrogate(units[0]) && IsLowSurrogate(units[1]) ? 2 : 1;
        }
        WString line = rest.Mid(0, count);
        rest = rest.MidFrom(count);
        return line;
    };
    for (uint32_t p = 0; p < pieces.GetCount(); ++p) {
        WString rest = pieces[p];
        // Taken before the loop, so an empty piece between two line feeds still yields one empty
        // line.
        WString pending = takeLine(rest);
        while (!rest.IsEmpty()) {
            int32_t blanks = 0;
            const WChar* units = rest.GetString();
            while (blanks < rest.GetLength() && IsBlank(units[blanks]))
                ++blanks;
            // Only blanks after the break go; a space that served as the break stays at the end of
            // the line before.
            rest = rest.MidFrom(blanks);
            lines.Add(pending);
            pending = takeLine(rest);
        }
        lines.Add(pending);
    }
}

int32_t LFontText::GetLineHeight() const
{
    return mFont ? std::max(mFont->GetLineHeight(), 0) : 0;
}

void LFontText::SplitLines(Lines& lines) const
{
    mText.Split(QSW("\n"), lines);
}

uint32_t LFontText::LayoutLines()
{
    RCPtr<LMeasurementRenderer> holder;
    LMeasurementRenderer* renderer = GetMeasurementRenderer(holder);
    if (mLines.GetCount() == 0) {
        if (mWrap && renderer != nullptr)
            WrapText(*renderer, mWidth, mLines);
        else
            SplitLines(mLines);
    }
    if (mLineRects.empty()) {
        if (mLines.GetCount() == 0)
            mLines.Add(WString());
        const auto lineHeight = static_cast<float>(GetLineHeight());
        const uint32_t count = mLines.GetCount();
        // The space left over is shared out by the alignment: height 40, two lines of 10 and 0.5
        // give top 10, so the lines start at 10 and 20. Text taller than the box gives a negative
        // top unless the factor is 0.
        const float top = (static_cast<float>(mHeight) - lineHeight * static_cast<float>(count)) * mVerticalAlignment;
        mLineRects.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            FloatRect extent;
            if (renderer != nullptr && mFont)
                extent = renderer->MeasureText(mLines[i], mFont);
            const float width = FoldedWidth(extent);
            mLineRects.push_back({(static_cast<float>(mWidth) - width) * mHorizontalAlignment,
                                  lineHeight * static_cast<float>(i) + top, width, extent.height});
        }
    }
    return static_cast<uint32_t>(mLineRects.size());
}

int32_t LFontText::MeasureHeight(int32_t wrapWidth) const
{
    if (!mFont)
        return 0;
    RCPtr<LMeasurementRenderer> holder;
    LMeasurementRenderer* renderer = GetMeasurementRenderer(holder);
    Lines lines;
    if (mWrap && renderer != nullptr)
        WrapText(*renderer, wrapWidth, lines);
    else
        SplitLines(lines);
    // Multiplied in 64 bits, since line height times line count can pass the int32 range before it
    // is capped.
    const int64_t height = static_cast<int64_t>(GetLineHeight()) * lines.GetCount();
    return static_cast<int32_t>(std::min<int64_t>(height, std::numeric_limits<int32_t>::max()));
}

int32_t LFontText::MeasureWidestLine() const
{
    RCPtr<LMeasurementRenderer> holder;
    LMeasurementRenderer* renderer = GetMeasurementRenderer(holder);
    if (!mFont || renderer == nullptr)
        return 0;
    Lines lines;
    SplitLines(lines);
    if (lines.GetCount() == 0)
        return 0;
    // Starts below every width, because a negative offset can make a folded width negative, which
    // a start of 0 would hide.
    float widest = -std::numeric_limits<float>::infinity();
    for (uint32_t i = lines.GetCount(); i-- > 0;)
        widest = std::max(widest, FoldedWidth(renderer->MeasureText(lines[i], mFont)));
    // Rounded up, but a width a hair above a whole number does not take another pixel.
    return TruncateClamped<int32_t>(static_cast<double>(widest) + 0.99);
}

IntPoint LFontText::GetTextExtent()
{
    LayoutLines();
    // Starting at 0 keeps the origin in the union: one line at x 10 and 100 wide gives an extent
    // of 110, not 100.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    for (const FloatRect& rect : mLineRects) {
        left = std::min(left, rect.x);
        top = std::min(top, rect.y);
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    const auto clamped = [](float value) { return std::clamp(value, -kExtentLimit, kExtentLimit); };
    return RoundFloatPoint({clamped(right - left), clamped(bottom - top)});
}

} // namespace QS
