#pragma once
// What the font renderer hands each glyph of a run to: the glyph atlas when drawing or
// measuring, a fake in tests. A run is Begin, then per character Query and (unless the
// character is skipped) Process, then End.
//
//   needs = processor->Query(record);  // 0: the processor filled box, advance and index
//   ... the font renderer supplies what `needs` asks for ...
//   processor->Process(record);
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/PixelBuffer.h"

namespace QS {

class LFont;

class LGlyphProcessor : public virtual LRefCountedObject {
public:
    // Needs-mask bits answered by Query. Any non-zero mask has the glyph loaded and its
    // advance and index filled.
    enum Needs : uint16_t {
        kNeedsGlyph = 1,
        kNeedsBox = 2,
        kNeedsBitmap = 4, // the box as well
    };

    // One positioned glyph. Boxes are 16-bit and advances 32-bit so that the glyphs of
    // large fonts (a 200-point glyph is over 250 pixels tall) do not wrap around.
    struct SGlyphRecord {
        // The run's start index, then one past the last character processed or failed.
        uint32_t position = 0;
        // The UTF-16 code unit being processed.
        uint32_t character = 0;
        // The glyph origin relative to the run's origin, in pixels, kerning applied.
        float penX = 0.0f;
        float penY = 0.0f;
        // Control box in whole pixels relative to the origin, y downwards.
        int16_t boxLeft = 0;
        int16_t boxTop = 0;
        int16_t boxRight = 0;
        int16_t boxBottom = 0;
        // Pen advance in 1/64 pixel.
        int32_t advanceX = 0;
        int32_t advanceY = 0;
        uint32_t glyphIndex = 0;
        // One coverage byte per pixel; null unless kNeedsBitmap was asked for.
        RCPtr<LPixelBuffer<uint8_t>> bitmap;
    };

    struct SBounds {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        bool operator==(const SBounds&) const = default;
    };

    // A run starts; the flags are the caller's, passed through unchanged.
    virtual void Begin(const ConstRCPtr<LFont>& font, int32_t flags) = 0;
    virtual void End() = 0;
    // What the font renderer must supply for the record's character.
    virtual uint16_t Query(SGlyphRecord& record) = 0;
    // Consumes one positioned glyph.
    virtual void Process(SGlyphRecord& record) = 0;
    // The extent of the glyphs processed since Begin.
    virtual SBounds GetBounds() const = 0;
};

} // namespace QS
