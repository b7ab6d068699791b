#pragma once
// A font by face, size in points and style bits, and the key under which every
// renderer caches what it needs to draw it. Fonts are interned: one object per (face,
// size, style) for the life of the process, each with an id that is never reused, so
// caches compare fonts by object or id rather than by name.
//
//   RCPtr<LFont> fontRCPtr = LFont::Get(QSW("DejaVu Sans"), 12.0f, LFont::kBold);
//   int32_t lineHeight = fontRCPtr->GetLineHeight(); // measured once per kind of renderer
//
// Vertical metrics are measured on first request through the application's
// measurement renderer and kept for that kind of renderer: the frame-buffer and OpenGL
// renderers measure the same font differently, and text is laid out with the metrics of
// the renderer that draws it. A failed measurement is tried again on the next request.
//
// Threading: the user-interface thread only; no locks.
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LFont : public virtual LRefCountedObject {
public:
    enum Style : int32_t {
        kBold = 1,
        kItalic = 2,
        kUnderline = 4,
        kStrikeout = 8,
    };

    // The registered font with these values (face compared ignoring case), made and
    // registered when there is none.
    static RCPtr<LFont> Get(const WString& face, float size, int32_t style);
    // Whether the face is among the installed faces' full names (ignoring case). The
    // list is read once, and again while it is empty.
    static bool IsInstalled(const WString& face);
    // The font's id, 1 for the first font of the process; 0 for no font.
    static int32_t GetUniqueID(const ConstRCPtr<LFont>& font);

    // Where IsInstalled takes its UTF-8 full names from; an empty function restores
    // the system's list. The list is read afresh on the next IsInstalled.
    using InstalledNameSource = std::function<std::vector<std::string>()>;
    static void SetInstalledNameSource(InstalledNameSource source);

    const WString& GetFace() const { return mFace; }
    // In points; renderers draw at 96 pixels per inch.
    float GetSize() const { return mSize; }
    int32_t GetStyle() const { return mStyle; }

    // Pixels from one line to the next, as the application's measurement renderer has it;
    // -1 while it cannot be measured.
    int32_t GetLineHeight() const;
    // Pixels from the baseline up to the top of the glyphs, as a negative offset.
    int32_t GetTop() const;
    // Pixels from the baseline down to the bottom of the glyphs.
    int32_t GetBottom() const;

    LFont(const WString& face, float size, int32_t style, int32_t uniqueID);

private:
    struct Metrics {
        std::type_index renderer;
        int32_t lineHeight;
        int32_t top;
        int32_t bottom;
    };
    // The metrics of the current measurement renderer's kind, measured now when they are
    // not yet; null without a renderer or after a failed measurement.
    const Metrics* Measured() const;

    WString mFace;
    float mSize;
    int32_t mStyle;
    // One entry per kind of renderer that measured the font, by the renderer's type.
    mutable std::vector<Metrics> mMetrics;
    int32_t mUniqueID;
};

} // namespace QS
