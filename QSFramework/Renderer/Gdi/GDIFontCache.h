#pragma once
// The frame-buffer renderer's fonts: one drawing font with its vertical metrics per
// (size, style, unit, family name), made on first use and kept for the renderer's life.
// Entries are held by pointer, so a reference to one stays valid while others are
// added; lookups are binary searches over the sorted list.
//
//   GDIFontEntry& entry = cache.Lookup(fontRCPtr, kUnitPoint, textScale);
//   if (entry.font) ... // draw with *entry.font
//
// Threading: the renderer's user-interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Imaging.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LFont;

struct GDIFontEntry {
    WString familyName;
    // The font's size times the lookup's size factor.
    float size = 0;
    int32_t style = 0;
    // Pixel (2) or point (3).
    int32_t unit = 0;
    // Null when the family is not installed or the font could not be made; the
    // metrics are then all 0.
    std::unique_ptr<Platform::Imaging::FontFamily> family;
    std::unique_ptr<Platform::Imaging::Font> font;
    int32_t lineHeight = 0;
    // Minus the ascent in pixels (<= 0).
    int32_t top = 0;
    // The descent in pixels (>= 0).
    int32_t bottom = 0;
};

class GDIFontCache {
public:
    // The entry for the font's face (exact, case-sensitive), its size times the factor,
    // its style and the unit; made when there is none.
    GDIFontEntry& Lookup(const ConstRCPtr<LFont>& font, int32_t unit, float sizeFactor);
    size_t GetCount() const;
    // The entry at the index in the cache's order.
    const GDIFontEntry& GetEntry(size_t index) const;

private:
    // Sorted by size, style, unit, then family name in code-unit order.
    std::vector<std::unique_ptr<GDIFontEntry>> mEntries;
};

} // namespace QS
