#pragma once
// The text engine behind a renderer that cannot ask the system to draw text: it walks
// a run of text glyph by glyph and hands each positioned glyph to a glyph processor.
// Measuring is the same walk with the processor asked only for bounds.
//
//   FloatRect extent = fontRenderer->MeasureText(QSW("Gain"), font);
//   fontRenderer->ProcessGlyphs(text, font, atlas, 0, 0.0f, flags);
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Renderer/FontRenderer/GlyphProcessor.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LFont;

class LFontRenderer : public virtual LRefCountedObject {
public:
    // The glyph renderer draws; the glyph processor measures (usually the same object).
    LFontRenderer(const RCPtr<LGlyphProcessor>& glyphRenderer, const RCPtr<LGlyphProcessor>& glyphProcessor);

    // {x, y, width, height} of the text for a pen on the baseline at (0, 0): the run's
    // ink combined with the font's top and bottom, so lines of one font line up.
    virtual FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font);
    // Whole pixels at 96 dots per inch; QS_E_FAIL, nothing written, when the font's
    // size cannot be had.
    virtual Result GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top,
                                  int32_t& bottom) = 0;
    // Walks the text, handing each glyph to `processor` between its Begin(font, flags)
    // and End. A positive width limit stops the walk before the first glyph that would
    // reach past it. Answers the index after the last character walked.
    virtual uint32_t ProcessGlyphs(const WString& text, const ConstRCPtr<LFont>& font,
                                   const RCPtr<LGlyphProcessor>& processor, uint32_t start, float widthLimit,
                                   int32_t flags) = 0;
    // The glyph processor's bounds of the last run; all zero without a processor.
    virtual LGlyphProcessor::SBounds GetProcessedBounds() const;

    // Flags of a measuring run: bounds wanted, nothing drawn.
    static constexpr int32_t kMeasureFlags = 3;

    ~LFontRenderer() override;

protected:
    RCPtr<LGlyphProcessor> mGlyphRendererRCPtr;
    RCPtr<LGlyphProcessor> mGlyphProcessorRCPtr;
};

} // namespace QS
