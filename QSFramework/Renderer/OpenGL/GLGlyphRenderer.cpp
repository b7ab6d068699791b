/*
 * Keeps each font's glyph images in an alpha atlas and turns the characters of a run into textured
 * quads, run bounds or both. Begin picks the cached font, then each character goes through Query
 * and Process in that order, because Query leaves the looked-up record in mScratch for Process to
 * complete and use. A new glyph is tested by CellFits, given room by ReserveCell and written by
 * CopyGlyph. That changes only the atlas in memory; mDirty records that the texture lags behind
 * until UploadAtlas redefines it. Rows are filled from left to right and downwards, and no cell is
 * given back.
 */
#include "QSFramework/Renderer/OpenGL/GLGlyphRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Platform/OpenGL.h"

namespace QS {

namespace {

// The atlas height after a growth that must reach `needed` rows.
int32_t GrownHeight(int32_t needed)
{
    int32_t height = GetTextureDimension(needed);
    // Makes up the difference if the suggested dimension is below the need: from 512, a need of
    // 700 rows gives 1024.
    while (height < needed)
        height *= 2;
    return height;
}

// Box, advance and glyph index, between the font renderer's record and the atlas' own.
template <class From, class To>
void CopyGlyphMetrics(const From& from, To& to)
{
    // Query copies from cache to record and Process the other way. The character and the atlas
    // position are left to the caller.
    to.boxLeft = from.boxLeft;
    to.boxTop = from.boxTop;
    to.boxRight = from.boxRight;
    to.boxBottom = from.boxBottom;
    to.advanceX = from.advanceX;
    to.advanceY = from.advanceY;
    to.glyphIndex = from.glyphIndex;
}

} // namespace

// --- LCachedFont ----------------------------------------------------------------------

RCPtr<LGLGlyphRenderer::LCachedFont> LGLGlyphRenderer::LCachedFont::Create(const ConstRCPtr<LFont>& font)
{
    // With no context current the query leaves the value alone.
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (maxTextureSize <= 0)
        maxTextureSize = kDefaultMaxTextureSize;
    return RCPtr<LCachedFont>(new LCachedFont(font, maxTextureSize));
}

LGLGlyphRenderer::LCachedFont::LCachedFont(const ConstRCPtr<LFont>& font, int32_t maxTextureSize)
    : mFont(font), mMaxTextureSize(maxTextureSize)
{
    // The first row is as tall as the font's size in points, which holds most of its
    // glyphs at 96 dpi without a growth after the first few characters.
    const int32_t firstRow = font ? static_cast<int32_t>(font->GetSize()) : 0;
    // A first row too tall for the largest texture is skipped, leaving the atlas null until a
    // glyph that fits is placed.
    if (CellFits(0, firstRow))
        ReserveCell(0, firstRow);
}

LGLGlyphRenderer::LCachedFont::~LCachedFont()
{
    mGlyphs.RemoveAll();
    mAtlas.Reset();
    mFont.Reset();
}

// Plays through ReserveCell's row break and growth on local copies, so a refused glyph leaves the
// atlas and cursor untouched. The two must change together.
bool LGLGlyphRenderer::LCachedFont::CellFits(int32_t w, int32_t h) const
{
    if (w > kAtlasWidth || h < 0)
        return false;
    int32_t rowTop = mRowTop;
    int32_t rowHeight = mRowHeight;
    if (mCursorX + w >= kAtlasWidth) {
        rowTop += rowHeight;
        rowHeight = 0;
    }
    rowHeight = std::max(rowHeight, h);
    const int64_t needed = static_cast<int64_t>(rowTop) + h;
    int64_t height = mAtlas ? mAtlas->GetHeight() : rowHeight;
    if (needed >= height) {
        // Tested before the narrowing cast and the doubling, which are then given only a height
        // within the texture limit.
        if (needed > mMaxTextureSize)
            return false;
        height = GrownHeight(static_cast<int32_t>(needed));
    }
    // The grown height can pass the limit although the needed rows do not: with a limit of 1000, a
    // need of 900 that grows to 1024 is refused.
    return height <= mMaxTextureSize;
}

// Call only after CellFits accepted the same size. It opens the row and makes the rows exist, but
// leaves the cursor for PlaceGlyph to advance.
void LGLGlyphRenderer::LCachedFont::ReserveCell(int32_t w, int32_t h)
{
    // A row never reaches its last column.
    if (mCursorX + w >= kAtlasWidth) {
        mRowTop += mRowHeight;
        mCursorX = 0;
        mRowHeight = 0;
    }
    mRowHeight = std::max(mRowHeight, h);
    if (!mAtlas)
        mAtlas = RCPtr<LPixelBuffer<uint8_t>>(new LPixelBuffer<uint8_t>(kAtlasWidth, mRowHeight, kAtlasWidth));
    const int32_t needed = mRowTop + h;
    // A cell ending exactly at the atlas' last row also comes here. GrownHeight may then answer
    // the present height, in which case nothing is reallocated but the whole atlas is still marked
    // dirty.
    if (needed >= mAtlas->GetHeight()) {
        const int32_t height = GrownHeight(needed);
        if (height != mAtlas->GetHeight())
            GrowAtlas(height);
        mDirty = {0.0f, 0.0f, static_cast<float>(kAtlasWidth), static_cast<float>(height)};
    }
}

void LGLGlyphRenderer::LCachedFont::GrowAtlas(int32_t height)
{
    // New rows come zeroed; the old ones keep their glyphs.
    RCPtr<LPixelBuffer<uint8_t>> grown(new LPixelBuffer<uint8_t>(kAtlasWidth, height, kAtlasWidth));
    // Both buffers have the same width and row stride, so one block copy keeps every glyph at its
    // old pixel position and the stored atlas positions remain valid.
    const int32_t oldHeight = mAtlas->GetHeight();
    if (oldHeight > 0)
        std::memcpy(grown->GetPixelPointer(0, 0), mAtlas->GetPixelPointer(0, 0),
                    static_cast<size_t>(kAtlasWidth) * static_cast<size_t>(oldHeight));
    mAtlas = grown;
}

PointT<uint16_t> LGLGlyphRenderer::LCachedFont::PlaceGlyph(const LPixelBuffer<uint8_t>* bitmap)
{
    const int32_t w = bitmap != nullptr ? bitmap->GetWidth() : 0;
    const int32_t h = bitmap != nullptr ? bitmap->GetHeight() : 0;
    if (!CellFits(w + 2, h + 2))
        return {0, 0};
    // The 2 extra pixels each way are the border. At cursor 0 in row 0, a 10 x 12 glyph reserves
    // 12 x 14, lands at (1, 1) and moves the cursor to 12, so the next one starts at x = 13. A
    // null bitmap still takes a 2 x 2 cell and gets a position other than (0, 0).
    ReserveCell(w + 2, h + 2);
    const int32_t x = mCursorX + 1;
    const int32_t y = mRowTop + 1;
    if (bitmap != nullptr)
        CopyGlyph(*bitmap, x, y);
    mCursorX += w + 2;
    return {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
}

void LGLGlyphRenderer::LCachedFont::CopyGlyph(const LPixelBuffer<uint8_t>& bitmap, int32_t x, int32_t y)
{
    const int32_t w = bitmap.GetWidth();
    const int32_t h = bitmap.GetHeight();
    if (h <= 0)
        return;
    if (w > 0) {
        for (int32_t row = 0; row < h; ++row) {
            const uint8_t* from = bitmap.GetPixelPointer(0, row);
            uint8_t* to = mAtlas->GetPixelPointer(x, y + row);
            if (from != nullptr && to != nullptr)
                std::memcpy(to, from, static_cast<size_t>(w));
        }
    }
    // A clean rectangle joins the union as the point (0, 0).
    const float left = std::min(mDirty.x, static_cast<float>(x - 1));
    const float top = std::min(mDirty.y, static_cast<float>(y - 1));
    const float right = std::max(mDirty.x + mDirty.width, static_cast<float>(x + w + 1));
    const float bottom = std::max(mDirty.y + mDirty.height, static_cast<float>(y + h + 1));
    mDirty = {left, top, right - left, bottom - top};
}

void LGLGlyphRenderer::LCachedFont::UploadAtlas()
{
    // The rectangle only decides whether to upload; its extent is not used, as the texture is
    // always redefined from the full atlas, whose height may have changed.
    if (mDirty.width <= FLT_EPSILON || mDirty.height <= FLT_EPSILON || !mAtlas)
        return;
    SImage image;
    image.SetPixels(mAtlas->GetPixelPointer(0, 0), kAtlasWidth, 1, kAtlasWidth, mAtlas->GetHeight(), GL_ALPHA,
                    GL_UNSIGNED_BYTE);
    Define(image, GL_ALPHA, kNearest, 1.0f);
    ++mUploadCount;
    mDirty = {};
}

// --- LGLGlyphRenderer -----------------------------------------------------------------

RCPtr<LGLGlyphRenderer> LGLGlyphRenderer::Create() { return RCPtr<LGLGlyphRenderer>(new LGLGlyphRenderer); }

LGLGlyphRenderer::LGLGlyphRenderer() : mFonts(kFontCacheSize) {}

void LGLGlyphRenderer::Begin(const ConstRCPtr<LFont>& font, int32_t flags)
{
    mFlags = flags;
    // Bounds start as an empty box at the origin, so the result always includes (0, 0).
    mBounds = {};
    // The slot is a reference into the cache: filling it stores the new font there. mCurrentFont
    // holds its own reference for the length of the run.
    RCPtr<LCachedFont>& slot = mFonts.Lookup(font, false);
    if (!slot)
        slot = LCachedFont::Create(font);
    mCurrentFont = slot;
    // Sends glyphs that earlier measuring runs placed without uploading.
    if ((flags & kUpload) != 0)
        mCurrentFont->UploadAtlas();
}

void LGLGlyphRenderer::End() { mCurrentFont.Reset(); }

// Answers which parts the caller must supply before Process: 0 when the record was filled from the
// cache or no run is open, all three for a character not seen in this font.
uint16_t LGLGlyphRenderer::Query(SGlyphRecord& record)
{
    if (!mCurrentFont)
        return 0;
    const SCachedGlyph* found = mCurrentFont->FindGlyph(record.character);
    mScratch = found != nullptr ? *found : SCachedGlyph{};
    if (mScratch.character == 0)
        return kNeedsGlyph | kNeedsBox | kNeedsBitmap;
    CopyGlyphMetrics(mScratch, record);
    return 0;
}

void LGLGlyphRenderer::Process(SGlyphRecord& record)
{
    if (!mCurrentFont)
        return;
    if (mScratch.character == 0) {
        mScratch.character = record.character;
        CopyGlyphMetrics(record, mScratch);
        // Character 0 is the absent mark: it gets no cell and no record.
        if (mScratch.character != 0) {
            const PointT<uint16_t> at = mCurrentFont->PlaceGlyph(record.bitmap.Get());
            mScratch.atlasX = at.x;
            mScratch.atlasY = at.y;
            // The quad below samples the texture, so a new glyph must reach it first. Each new
            // character in an uploading run can therefore cost one full upload.
            if ((mFlags & kUpload) != 0)
                mCurrentFont->UploadAtlas();
            mCurrentFont->AddGlyph(mScratch);
        }
    }
    if ((mFlags & (kMeasure | kDraw)) == 0)
        return;

    const float l = mScratch.boxLeft;
    const float t = mScratch.boxTop;
    const float r = mScratch.boxRight;
    const float b = mScratch.boxBottom;
    if ((mFlags & kDraw) != 0 && mScratch.IsInAtlas()) {
        const float ax = mScratch.atlasX;
        const float ay = mScratch.atlasY;
        const float top = mCurrentFont->GetFont() ? static_cast<float>(mCurrentFont->GetFont()->GetTop()) : 0.0f;
        // The first rectangle is the source in atlas pixels, the second the target, lowered by the
        // font's top. With a box of (1, -10, 8, 0), a top of -12, the pen at (20, 0) and the glyph
        // at (1, 1), the source is (1, 1, 8, 11) and the target (21, 2, 28, 12).
        mCurrentFont->DrawQuad({ax, ay, ax + (r - l), ay + (b - t)},
                               {l + record.penX, t - top - record.penY, r + record.penX, b - top - record.penY});
    }
    // Horizontally the pen and advance count, not the box, so a blank character still widens the
    // run. The shift drops the fraction: an advance of 500 adds 7 pixels.
    if ((mFlags & kMeasure) != 0) {
        mBounds.left = std::min(mBounds.left, record.penX);
        mBounds.top = std::min(mBounds.top, t + record.penY);
        mBounds.right = std::max(mBounds.right, record.penX + static_cast<float>(mScratch.advanceX >> 6));
        mBounds.bottom = std::max(mBounds.bottom, b + record.penY);
    }
}

} // namespace QS
