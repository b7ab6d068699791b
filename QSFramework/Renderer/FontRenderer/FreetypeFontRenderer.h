#pragma once
// The font renderer on FreeType: characters resolved to glyphs of the font's file
// (through the font-file catalogue), pair kerning, and glyph boxes and bitmaps rendered
// only when the glyph processor asks for them.
//
// The FreeType library, its face and size cache and the font-file catalogue are shared
// by every font renderer of the process. The first renderer constructed scans the
// fonts and starts FreeType; the last one destroyed shuts FreeType down and clears the
// catalogue, so windows may come and go in any order.
//
// Threading: drawing and measuring run on the user-interface thread only (FreeType's
// state has no lock); only the count of renderers is kept under a lock, so that
// construction and destruction are safe from any thread.
#include <cstdint>

#include "QSFramework/Renderer/FontRenderer/FontRenderer.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace QS {

class LFreetypeFontRenderer : public LFontRenderer {
public:
    LFreetypeFontRenderer(const RCPtr<LGlyphProcessor>& glyphRenderer, const RCPtr<LGlyphProcessor>& glyphProcessor);
    ~LFreetypeFontRenderer() override;

    Result GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top,
                          int32_t& bottom) override;
    // A character the face does not map is its missing-glyph box (glyph 0) with that
    // glyph's advance; NULs, and glyphs that cannot be loaded or rendered, are skipped
    // without moving the pen. Without FreeType, or when the font's face
    // cannot be opened, nothing is walked: 0, and the processor is not called.
    uint32_t ProcessGlyphs(const WString& text, const ConstRCPtr<LFont>& font, const RCPtr<LGlyphProcessor>& processor,
                           uint32_t start, float widthLimit, int32_t flags) override;

    // What a font's face and size are looked up by: the catalogue's face identifier and
    // a character height in 1/64 point at 96 dots per inch. Runtime Error when neither
    // the font's family nor the default family has a file.
    struct SScaler {
        int32_t faceID = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        bool pixel = false;
        uint32_t horizontalResolution = 0;
        uint32_t verticalResolution = 0;
    };
    static SScaler GetScaler(const ConstRCPtr<LFont>& font);

    static constexpr uint32_t kMaxFaces = 8;
    static constexpr uint32_t kMaxSizes = 16;
    static constexpr uint32_t kMaxBytes = 4 * 1024 * 1024;
    static constexpr uint32_t kDotsPerInch = 96;

private:
    // The cache's face requester: opens face 0 of the identifier's file.
    static int RequestFace(void* faceID, FT_LibraryRec_* library, void* requestData, FT_FaceRec_** face);
};

} // namespace QS
