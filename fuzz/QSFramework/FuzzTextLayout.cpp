// Label text layout fed arbitrary UTF-16 text, widths, advances and alignments, measured
// by a measurer whose character widths are the input's: wrapping must end, the lines in
// order must give back the text less line feeds and the blanks dropped at breaks, the
// break search must find the fit that measuring one character more at a time finds, and
// the laid-out rectangles must match the lines.
//
// Input: advance byte, width (two bytes, signed), flags byte, then the text as
// little-endian code units.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/FontText.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/FixedAdvanceMeasurer.h"

namespace {

using namespace QS;
using FuzzSupport::Check;

// Every code unit `advance` wide, or, when uneven, 1 to 7 pixels by its value.
class LFuzzMeasurer : public TestSupport::LFixedAdvanceMeasurer {
public:
    LFuzzMeasurer(float advance, bool uneven) : LFixedAdvanceMeasurer(advance), mUneven(uneven) {}

    FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font) override
    {
        FloatRect extent = LFixedAdvanceMeasurer::MeasureText(text, font);
        if (mUneven && !text.IsEmpty()) {
            float width = 0;
            for (int32_t i = 0; i < text.GetLength(); ++i)
                width += static_cast<float>(text.GetString()[i] % 7 + 1);
            extent.width = width;
        }
        return extent;
    }

private:
    bool mUneven;
};

bool IsBlank(WChar unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

// The fit as measuring one character more at a time finds it.
uint32_t FitOneAtATime(LMeasurementRenderer& renderer, const ConstRCPtr<LFont>& font, int32_t maxWidth,
                       const WString& text)
{
    for (int32_t count = 1; count <= text.GetLength(); ++count) {
        const FloatRect extent = renderer.MeasureText(text.Mid(0, count), font);
        if (extent.x + extent.width >= static_cast<float>(maxWidth))
            return static_cast<uint32_t>(count - 1);
    }
    return static_cast<uint32_t>(text.GetLength());
}

bool HasBreakOrBracket(const WString& text, uint32_t count)
{
    const std::vector<WChar>& breaks = LFontText::BreakCharacters();
    for (uint32_t i = 0; i < count; ++i) {
        const WChar unit = text.GetString()[i];
        if (LFontText::IndexOfBreakCharacter(breaks, unit) >= 0 || unit == u'(' || unit == u'[' || unit == u'{')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LFrameworkApp* app = new LFrameworkApp(); // the process's application, kept
    (void)app;
    FuzzSupport::Bytes in(data, size);
    const float advance = static_cast<float>(in.Byte() % 16 + 1);
    const auto width = static_cast<int16_t>(in.Byte() | in.Byte() << 8);
    const uint8_t flags = in.Byte();
    const bool uneven = (flags & 1) != 0;
    WString text;
    for (int count = 0; !in.AtEnd() && count < 400; ++count)
        text.AppendChar(static_cast<WChar>(in.Byte() | in.Byte() << 8));
    if (text.GetLength() > 0 && text.GetString()[text.GetLength() - 1] == 0)
        return 0; // a NUL would end the string's text early; not a label's concern

    RCPtr<LFuzzMeasurer> measurerRCPtr(new LFuzzMeasurer(advance, uneven));
    LFrameworkApp::GetInstance()->SetMeasurementRenderer(measurerRCPtr);
    const RCPtr<LFont> fontRCPtr = LFont::Get(QSW("DejaVu Sans"), 12.0f, 0);
    const RCPtr<LFontText> textRCPtr(new LFontText(text, fontRCPtr));

    // The break search against the one-at-a-time fit: equal when no break character or
    // bracket can move the break; never past the fit otherwise.
    const uint32_t found = textRCPtr->FindLineBreak(*measurerRCPtr, width, text);
    const uint32_t fit = FitOneAtATime(*measurerRCPtr, fontRCPtr, width, text);
    if (fit == static_cast<uint32_t>(text.GetLength()))
        Check(found == fit);
    else if (!HasBreakOrBracket(text, fit))
        Check(found == fit);
    else
        Check(found <= fit);

    // Wrapping ends, and its lines are the text in order: piece by piece between line
    // feeds, each line where the one before it ended once blanks are skipped; every
    // line but a piece's last takes at least one character.
    LFontText::Lines lines;
    textRCPtr->WrapText(*measurerRCPtr, width, lines);
    Check(lines.GetCount() >= 1 && lines.GetCount() <= static_cast<uint32_t>(text.GetLength()) + 1);
    LFontText::Lines pieces;
    text.Split(QSW("\n"), pieces);
    uint32_t next = 0;
    for (uint32_t p = 0; p < pieces.GetCount(); ++p) {
        const WString& piece = pieces[p];
        LFontText::Lines pieceLines;
        LFontText(piece, fontRCPtr).WrapText(*measurerRCPtr, width, pieceLines);
        int32_t position = 0;
        for (uint32_t j = 0; j < pieceLines.GetCount(); ++j, ++next) {
            Check(next < lines.GetCount() && lines[next] == pieceLines[j]);
            const WString& line = pieceLines[j];
            if (j > 0)
                while (position < piece.GetLength() && IsBlank(piece.GetString()[position]))
                    ++position;
            Check(position + line.GetLength() <= piece.GetLength());
            for (int32_t k = 0; k < line.GetLength(); ++k)
                Check(line.GetString()[k] == piece.GetString()[position + k]);
            position += line.GetLength();
            Check(j + 1 == pieceLines.GetCount() || line.GetLength() > 0);
        }
        Check(position == piece.GetLength());
    }
    Check(next == lines.GetCount());

    // Layout: one rectangle per line, each as wide as its line measures, one line
    // height apart.
    textRCPtr->SetBox(width, (flags >> 1) * 3);
    textRCPtr->SetAlignment(static_cast<float>((flags >> 4) & 3) / 2, static_cast<float>(flags >> 6) / 2);
    textRCPtr->SetWrap((flags & 2) != 0);
    const uint32_t count = textRCPtr->LayoutLines();
    Check(count >= 1 && count == textRCPtr->GetLines().GetCount() && count == textRCPtr->GetLineRects().size());
    for (uint32_t i = 0; i < count; ++i) {
        const FloatRect& rect = textRCPtr->GetLineRects()[i];
        Check(rect.width == measurerRCPtr->MeasureText(textRCPtr->GetLines()[i], fontRCPtr).width);
        if (i > 0)
            Check(std::fabs(rect.y - textRCPtr->GetLineRects()[i - 1].y - 17.0f) < 0.01f);
    }
    const IntPoint extent = textRCPtr->GetTextExtent();
    Check(extent.x >= 0 && extent.y >= 0);
    Check(textRCPtr->MeasureHeight(width) == 17 * static_cast<int32_t>(count));
    return 0;
}
