#pragma once
// One text with its font, laid out into lines: split at line feeds, or word-wrapped to
// the box width, each line measured and placed in the box by two alignment factors
// (0 left or top, 0.5 centred, 1 right or bottom). Looks draw and measure their label
// with it, controls ask whether a label is clipped, and the layout solver sizes a
// control to its text. The lines and their rectangles are kept until something that
// shapes them changes; the setters here empty them, and the next query lays out again.
//
//   RCPtr<LFontText> textRCPtr(new LFontText(QSW("Master volume"), fontRCPtr));
//   textRCPtr->SetBox(120, 40);
//   textRCPtr->SetAlignment(0.5f, 0.5f);
//   textRCPtr->SetWrap(true);
//   for (uint32_t i = 0; i < textRCPtr->LayoutLines(); ++i)
//       renderer.DrawText(textRCPtr->GetLines()[i], fontRCPtr, ..., colour);
//
// Layout and the measuring queries measure through the application's measurement
// renderer; FindLineBreak and WrapText through the renderer they are given. A line
// breaks after its last break character that fits (a space, a dash, full-width
// punctuation), else after the last character that fits; an opening bracket that
// would end a line moves to the next one. A carriage return is no separator: it stays
// in its line.
//
// Threading: the user-interface thread only; the list of break characters is filled
// once, by the first text made.
#include <cstdint>
#include <vector>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LMeasurementRenderer;

// Each coordinate rounded half away from zero and clamped to the int32 range.
IntPoint RoundFloatPoint(const FloatPoint& point);

class LFontText : public virtual LRefCountedObject {
public:
    using Lines = StringArrayT<WChar, char>;

    // Alignment 0, 0; no wrap; an empty box; not laid out. The font may be null.
    LFontText(const WString& text, const ConstRCPtr<LFont>& font);
    ~LFontText() override;

    // The code units after which a line may break, in their fixed order; empty until the
    // first text is made.
    static const std::vector<WChar>& BreakCharacters();
    // The index of the character in the list, -1 when it is not there.
    static int32_t IndexOfBreakCharacter(const std::vector<WChar>& characters, WChar character);

    const WString& GetText() const { return mText; }
    void SetText(const WString& text);
    const ConstRCPtr<LFont>& GetFont() const { return mFont; }
    void SetFont(const ConstRCPtr<LFont>& font);
    float GetHorizontalAlignment() const { return mHorizontalAlignment; }
    float GetVerticalAlignment() const { return mVerticalAlignment; }
    void SetAlignment(float horizontal, float vertical);
    bool GetWrap() const { return mWrap; }
    void SetWrap(bool wrap);
    // The wrap width and the box the lines are aligned in.
    int32_t GetBoxWidth() const { return mWidth; }
    int32_t GetBoxHeight() const { return mHeight; }
    void SetBox(int32_t width, int32_t height);
    // Empties the lines and their rectangles.
    void ClearLayout();

    // How many characters of `text` go on a line of `maxWidth` with this text's font:
    // all of them when the whole text is narrower, else up to and including the last
    // break character that fits, else every character that fits; 0 when not one fits.
    uint32_t FindLineBreak(LMeasurementRenderer& renderer, int32_t maxWidth, const WString& text) const;
    // This text split at line feeds and word-wrapped to `wrapWidth`; the blanks where a
    // line was broken are dropped. Every line takes at least one character, so a width
    // too narrow for any gives one character a line.
    void WrapText(LMeasurementRenderer& renderer, int32_t wrapWidth, Lines& lines) const;

    // Lays out the lines and their rectangles when they are empty; the number of line
    // rectangles (at least 1).
    uint32_t LayoutLines();
    // As laid out by LayoutLines; empty before it.
    const Lines& GetLines() const { return mLines; }
    const std::vector<FloatRect>& GetLineRects() const { return mLineRects; }

    // The height of this text wrapped to `wrapWidth` (when wrap is set): the font's line
    // height times the line count; 0 without a font. The kept layout is not touched.
    int32_t MeasureHeight(int32_t wrapWidth) const;
    // The width of the widest line between line feeds, rounded up; 0 without a font.
    int32_t MeasureWidestLine() const;
    // The size of the laid-out lines' union with the origin.
    IntPoint GetTextExtent();

private:
    int32_t GetLineHeight() const;
    void SplitLines(Lines& lines) const;

    WString mText;
    ConstRCPtr<LFont> mFont;
    float mHorizontalAlignment = 0.0f;
    float mVerticalAlignment = 0.0f;
    bool mWrap = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    Lines mLines;
    std::vector<FloatRect> mLineRects;
};

using FontTextRCPtr = RCPtr<LFontText>;

} // namespace QS
