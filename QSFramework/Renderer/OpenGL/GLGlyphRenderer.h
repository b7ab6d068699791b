#pragma once
// The glyph processor through which the FreeType font renderer draws and measures text
// for the OpenGL renderer. Each font gets a cached font: an 8-bit alpha atlas 512
// pixels wide, also an OpenGL texture, into which every character's glyph is copied
// once, in rows, with a transparent one-pixel border round each glyph. A glyph is then
// drawn as one textured quad in the current colour, and FreeType is asked for a
// character only the first time it is used in that font. The sixteen most recently used
// fonts keep their atlases.
//
//   RCPtr<LGLGlyphRenderer> atlas = LGLGlyphRenderer::Create();
//   RCPtr<LFreetypeFontRenderer> text(new LFreetypeFontRenderer(atlas, atlas));
//   text->ProcessGlyphs(u"Gain", font, atlas, 0, 0.0f, kDraw | kUpload | kMeasure);
//
// Run flags: kMeasure folds each glyph into the run bounds, kUpload keeps the texture
// up to date with the atlas, kDraw draws the quads. Measuring runs (kMeasure alone) only
// fill the atlas; the next drawing run uploads it once at its start.
//
// A glyph that cannot have a cell (wider than 510 pixels, or one that would grow the
// atlas past the largest texture the context takes) is remembered with the atlas
// position (0, 0), which no placed glyph has: it is never drawn nor rasterised again,
// but its advance and box still count.
//
// Threading: the thread that paints the renderer's window, with its context current.
#include <cstdint>

#include "QSFramework/Renderer/FontRenderer/GlyphProcessor.h"
#include "QSFramework/Renderer/OpenGL/GLTexture.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/PixelBuffer.h"
#include "QSFramework/Utilities/Storage/HashedList.h"
#include "QSFramework/Utilities/Storage/PurgableObjectCache.h"

namespace QS {

class LGLGlyphRenderer : public LGlyphProcessor {
public:
    enum RunFlags : int32_t {
        kMeasure = 2,
        kUpload = 4,
        kDraw = 8,
    };

    // What is remembered of one character of a font. Character 0 marks an absent record.
    struct SCachedGlyph {
        uint32_t character = 0;
        uint32_t glyphIndex = 0;
        int16_t boxLeft = 0;
        int16_t boxTop = 0;
        int16_t boxRight = 0;
        int16_t boxBottom = 0;
        int32_t advanceX = 0; // 1/64 pixel
        int32_t advanceY = 0;
        // Top-left pixel of the glyph in the atlas; (0, 0) for a glyph kept out of it.
        uint16_t atlasX = 0;
        uint16_t atlasY = 0;

        static uint32_t GetUniqueID(const SCachedGlyph& glyph) { return glyph.character; }
        bool IsInAtlas() const { return atlasX != 0 || atlasY != 0; }
    };

    // One font's atlas and the characters placed in it.
    class LCachedFont : public LGLTexture {
    public:
        static constexpr int32_t kAtlasWidth = 512;
        // The largest texture assumed when no context is current to ask.
        static constexpr int32_t kDefaultMaxTextureSize = 16384;

        // Reads the context's largest texture size and makes the atlas with a first
        // row as tall as the font's size in points.
        static RCPtr<LCachedFont> Create(const ConstRCPtr<LFont>& font);
        ~LCachedFont() override;

        // Redefines the texture from the whole atlas when part of it changed.
        void UploadAtlas();

        // Copies the glyph into a new cell and answers its top-left pixel, or (0, 0)
        // when the glyph cannot have a cell (see the class comment).
        PointT<uint16_t> PlaceGlyph(const LPixelBuffer<uint8_t>* bitmap);

        SCachedGlyph* FindGlyph(uint32_t character) { return mGlyphs.Find(character, nullptr); }
        void AddGlyph(const SCachedGlyph& glyph) { mGlyphs.Add(glyph); }
        int32_t GetGlyphCount() const { return mGlyphs.GetCount(); }

        const ConstRCPtr<LFont>& GetFont() const { return mFont; }
        // Null until the first cell is reserved.
        const RCPtr<LPixelBuffer<uint8_t>>& GetAtlas() const { return mAtlas; }
        int32_t GetAtlasHeight() const { return mAtlas ? mAtlas->GetHeight() : 0; }
        int32_t GetCursorX() const { return mCursorX; }
        int32_t GetRowTop() const { return mRowTop; }
        int32_t GetRowHeight() const { return mRowHeight; }
        // {x, y, width, height} of the atlas changed since the last upload; zero when clean.
        const FloatRect& GetDirtyRect() const { return mDirty; }
        int32_t GetMaxTextureSize() const { return mMaxTextureSize; }
        // How many times the atlas has been uploaded.
        uint32_t GetUploadCount() const { return mUploadCount; }

    private:
        explicit LCachedFont(const ConstRCPtr<LFont>& font, int32_t maxTextureSize);

        // Whether a cell of w x h (borders included) can be reserved without the atlas
        // outgrowing the largest texture.
        bool CellFits(int32_t w, int32_t h) const;
        void ReserveCell(int32_t w, int32_t h);
        void GrowAtlas(int32_t height);
        void CopyGlyph(const LPixelBuffer<uint8_t>& bitmap, int32_t x, int32_t y);

        ConstRCPtr<LFont> mFont;
        int32_t mCursorX = 0;
        int32_t mRowTop = 0;
        int32_t mRowHeight = 0;
        RCPtr<LPixelBuffer<uint8_t>> mAtlas;
        FloatRect mDirty;
        HashedList<SCachedGlyph, uint32_t, &SCachedGlyph::GetUniqueID, 8, &GetBits<8, 0, uint32_t>> mGlyphs;
        int32_t mMaxTextureSize;
        uint32_t mUploadCount = 0;
    };

    static constexpr int32_t kFontCacheSize = 16;

    static RCPtr<LGLGlyphRenderer> Create();

    void Begin(const ConstRCPtr<LFont>& font, int32_t flags) override;
    void End() override;
    uint16_t Query(SGlyphRecord& record) override;
    void Process(SGlyphRecord& record) override;
    SBounds GetBounds() const override { return mBounds; }

    // The cached font of the run in progress; null between runs.
    const RCPtr<LCachedFont>& GetCurrentFont() const { return mCurrentFont; }

private:
    LGLGlyphRenderer();

    static uint32_t FontBucket(const int32_t& id) { return GetBits<8, 4, int32_t>(id); }

    PurgableObjectCache<LCachedFont, ConstRCPtr<LFont>, int32_t, &LFont::GetUniqueID, 8, &FontBucket> mFonts;
    RCPtr<LCachedFont> mCurrentFont;
    SCachedGlyph mScratch;
    SBounds mBounds;
    int32_t mFlags = 0;
};

} // namespace QS
