/*
 * Measures text by having the derived class walk the glyphs through the glyph processor, then
 * merging the bounds it gathered with the font's vertical metrics.
 */
#include "QSFramework/Renderer/FontRenderer/FontRenderer.h"

#include <algorithm>

#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

LFontRenderer::LFontRenderer(const RCPtr<LGlyphProcessor>& glyphRenderer, const RCPtr<LGlyphProcessor>& glyphProcessor)
    : mGlyphRendererRCPtr(glyphRenderer), mGlyphProcessorRCPtr(glyphProcessor)
{
}

LFontRenderer::~LFontRenderer() = default;

FloatRect LFontRenderer::MeasureText(const WString& text, const ConstRCPtr<LFont>& font)
{
    // Must come before the bounds are read, since the walk is what fills them; a width limit of 0
    // never cuts the text short.
    ProcessGlyphs(text, font, mGlyphProcessorRCPtr, 0, 0.0f, kMeasureFlags);
    const LGlyphProcessor::SBounds bounds = GetProcessedBounds();
    const float fontTop = static_cast<float>(font->GetTop());
    const float fontBottom = static_cast<float>(font->GetBottom());
    FloatRect extent;
    extent.x = bounds.left;
    // Y grows downwards, so the smaller top is the higher one: ink from -9 to 2 in a font from -12
    // to 3 gives y -12 and height 15.
    extent.y = std::min(bounds.top, fontTop);
    // The right edge is the last inked pixel, hence the one more.
    extent.width = bounds.right + 1.0f - bounds.left;
    extent.height = std::max(bounds.bottom, fontBottom) - extent.y;
    return extent;
}

LGlyphProcessor::SBounds LFontRenderer::GetProcessedBounds() const
{
    if (!mGlyphProcessorRCPtr)
        return {};
    return mGlyphProcessorRCPtr->GetBounds();
}

} // namespace QS
