#include "QSFramework/Renderer/Gdi/GDIFontCache.h"

#include <algorithm>
#include <string>

#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

namespace {

// The cache's order: size, style, unit, then family name by code units.
bool KeyLess(const GDIFontEntry& entry, float size, int32_t style, int32_t unit, const WString& name)
{
    if (entry.size != size)
        return entry.size < size;
    if (entry.style != style)
        return entry.style < style;
    if (entry.unit != unit)
        return entry.unit < unit;
    return entry.familyName.Less(name);
}

bool KeyGreater(const GDIFontEntry& entry, float size, int32_t style, int32_t unit, const WString& name)
{
    if (entry.size != size)
        return entry.size > size;
    if (entry.style != style)
        return entry.style > style;
    if (entry.unit != unit)
        return entry.unit > unit;
    return name.Less(entry.familyName);
}

// The three metrics keep to single precision throughout, and round by adding 0.499 and
// then half a unit away from zero, so that text lines up with what was measured before.
void ComputeMetrics(GDIFontEntry& entry)
{
    using Platform::Imaging::FontFamily;
    // A family the system does not know, or a font it could not make, has no metrics
    // to compute from; the entry then draws and measures nothing.
    if (!entry.family || !entry.font)
        return;
    const FontFamily& family = *entry.family;
    const float em = static_cast<float>(family.GetEmHeight(entry.style));
    const float ascent = static_cast<float>(family.GetCellAscent(entry.style));
    const float descent = static_cast<float>(family.GetCellDescent(entry.style));
    const float s = entry.size;
    const float h = entry.font->GetHeight(72.0f);

    const float line = h * 96.0f / 72.0f + 0.499f;
    entry.lineHeight = TruncateClamped<int32_t>(line < 0.0f ? line - 0.5f : line + 0.5f);
    const float top = -(ascent * 96.0f * s) / (em * 72.0f) - 0.499f;
    entry.top = TruncateClamped<int32_t>(top >= 0.0f ? top + 0.5f : top - 0.5f);
    const float bottom = descent * 96.0f * s / (em * 72.0f) + 0.499f;
    entry.bottom = TruncateClamped<int32_t>(bottom < 0.0f ? bottom - 0.5f : bottom + 0.5f);
    // A line shorter than its glyphs' box would cut what reaches lowest, an underscore
    // say, off every row one line high; the line is at least that box, as in the OpenGL
    // renderer.
    entry.lineHeight = std::max(entry.lineHeight, entry.bottom - entry.top);
}

} // namespace

GDIFontEntry& GDIFontCache::Lookup(const ConstRCPtr<LFont>& font, int32_t unit, float sizeFactor)
{
    const WString& name = font->GetFace();
    const float size = sizeFactor * font->GetSize();
    const int32_t style = font->GetStyle();

    // The first entry not less than the key.
    size_t low = 0, high = mEntries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (KeyLess(*mEntries[middle], size, style, unit, name))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < mEntries.size()) {
        const GDIFontEntry& found = *mEntries[low];
        if (found.size == size && found.style == style && found.unit == unit && found.familyName.Equals(name))
            return *mEntries[low];
    }
    // Inserted after the last entry not greater than the key. Only a size that compares
    // with nothing (NaN) makes that differ from the place found above.
    size_t place = low;
    while (place < mEntries.size() && !KeyGreater(*mEntries[place], size, style, unit, name))
        ++place;

    auto entry = std::make_unique<GDIFontEntry>();
    entry->familyName = name;
    entry->size = size;
    entry->style = style;
    entry->unit = unit;
    const std::u16string face(reinterpret_cast<const char16_t*>(name.GetString()),
                              static_cast<size_t>(name.GetLength()));
    entry->family = Platform::Imaging::FontFamily::FromName(face, nullptr);
    if (entry->family)
        entry->font = Platform::Imaging::Font::Create(*entry->family, size, style,
                                                      static_cast<Platform::Imaging::Unit>(unit), nullptr);
    ComputeMetrics(*entry);
    return **mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(place), std::move(entry));
}

size_t GDIFontCache::GetCount() const
{
    return mEntries.size();
}

const GDIFontEntry& GDIFontCache::GetEntry(size_t index) const
{
    return *mEntries.at(index);
}

} // namespace QS
