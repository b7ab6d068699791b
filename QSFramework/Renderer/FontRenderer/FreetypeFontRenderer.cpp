#include "QSFramework/Renderer/FontRenderer/FreetypeFontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {
namespace {

// The process-wide FreeType state. The count is kept under the lock; the library and
// manager are used on the user-interface thread only.
struct FreetypeState {
    std::mutex lock;
    int32_t renderers = 0;
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
};

FreetypeState& State()
{
    static FreetypeState state;
    return state;
}

// The cache reserves a null face identifier, so catalogue identifiers (which start at
// 0) are carried one up.
FTC_FaceID ToCacheFaceID(int32_t faceID)
{
    return reinterpret_cast<FTC_FaceID>(static_cast<intptr_t>(faceID) + 1);
}

int32_t FromCacheFaceID(FTC_FaceID faceID)
{
    const intptr_t value = reinterpret_cast<intptr_t>(faceID) - 1;
    if (value < 0 || value > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(value);
}

template <class Int>
Int Clamped(FT_Pos value)
{
    return static_cast<Int>(std::clamp<FT_Pos>(value, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

// Null when there is no cache or the font's face or size cannot be had; the catalogue's
// Runtime Error for a font without any file propagates.
FT_Size LookupSize(const ConstRCPtr<LFont>& font)
{
    FTC_Manager manager = State().manager;
    if (manager == nullptr)
        return nullptr;
    const LFreetypeFontRenderer::SScaler ours = LFreetypeFontRenderer::GetScaler(font);
    FTC_ScalerRec scaler{};
    scaler.face_id = ToCacheFaceID(ours.faceID);
    scaler.width = ours.width;
    scaler.height = ours.height;
    scaler.pixel = ours.pixel ? 1 : 0;
    scaler.x_res = ours.horizontalResolution;
    scaler.y_res = ours.verticalResolution;
    FT_Size size = nullptr;
    if (FTC_Manager_LookupSize(manager, &scaler, &size) != 0)
        return nullptr;
    return size;
}

// Rows of a FreeType bitmap from the top: a negative pitch means the rows are stored
// bottom up, with `buffer` at the start of the block (the bottom row).
const uint8_t* TopRow(const FT_Bitmap& bitmap)
{
    if (bitmap.pitch >= 0 || bitmap.rows == 0)
        return bitmap.buffer;
    return bitmap.buffer + static_cast<size_t>(-static_cast<int64_t>(bitmap.pitch)) * (bitmap.rows - 1);
}

RCPtr<LPixelBuffer<uint8_t>> CopyBitmap(const FT_Bitmap& bitmap)
{
    const int32_t width = static_cast<int32_t>(std::min<uint32_t>(bitmap.width, std::numeric_limits<int32_t>::max()));
    const int32_t rows = static_cast<int32_t>(std::min<uint32_t>(bitmap.rows, std::numeric_limits<int32_t>::max()));
    const int64_t pitch = bitmap.pitch;
    const int64_t sourceStride = pitch < 0 ? -pitch : pitch;
    const uint8_t* source = TopRow(bitmap);

    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One bit per pixel, most significant bit first, expanded to full coverage.
        RCPtr<LPixelBuffer<uint8_t>> pixels(new LPixelBuffer<uint8_t>(width, rows, width));
        for (int32_t y = 0; y < rows && width > 0; ++y) {
            const uint8_t* in = source + pitch * y;
            uint8_t* out = pixels->GetPixelPointer(0, y);
            for (int32_t x = 0; x < width; ++x)
                out[x] = (in[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
        }
        return pixels;
    }

    // Coverage bytes, copied row by row with the pitch's length as the stride.
    const int32_t stride =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sourceStride, width), std::numeric_limits<int32_t>::max()));
    RCPtr<LPixelBuffer<uint8_t>> pixels(new LPixelBuffer<uint8_t>(width, rows, stride));
    for (int32_t y = 0; y < rows && sourceStride > 0; ++y)
        std::memcpy(pixels->GetPixelPointer(0, y), source + pitch * y, static_cast<size_t>(sourceStride));
    return pixels;
}

// Loads the record's glyph and fills what `needs` asks for. False when the glyph cannot
// be loaded, copied or rendered.
bool LoadGlyph(FT_Face face, LGlyphProcessor::SGlyphRecord& record, uint16_t needs, bool smallFont)
{
    if (FT_Load_Glyph(face, record.glyphIndex, FT_LOAD_DEFAULT) != 0)
        return false;
    FT_Glyph copy = nullptr;
    if (FT_Get_Glyph(face->glyph, &copy) != 0)
        return false;
    record.advanceX = Clamped<int32_t>(face->glyph->advance.x);
    record.advanceY = Clamped<int32_t>(face->glyph->advance.y);
    if ((needs & (LGlyphProcessor::kNeedsBox | LGlyphProcessor::kNeedsBitmap)) != 0) {
        FT_BBox box{};
        FT_Glyph_Get_CBox(copy, FT_GLYPH_BBOX_PIXELS, &box);
        record.boxLeft = Clamped<int16_t>(box.xMin);
        record.boxTop = Clamped<int16_t>(-box.yMax);
        record.boxRight = Clamped<int16_t>(box.xMax);
        record.boxBottom = Clamped<int16_t>(-box.yMin);
    }
    FT_Done_Glyph(copy);

    if ((needs & LGlyphProcessor::kNeedsBitmap) != 0) {
        // Small sizes read better in black and white; anti-aliasing is the fallback.
        const FT_Render_Mode first = smallFont ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
        const FT_Render_Mode second = smallFont ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
        if (FT_Render_Glyph(face->glyph, first) != 0 && FT_Render_Glyph(face->glyph, second) != 0)
            return false;
        record.bitmap = CopyBitmap(face->glyph->bitmap);
    }
    return true;
}

} // namespace

LFreetypeFontRenderer::LFreetypeFontRenderer(const RCPtr<LGlyphProcessor>& glyphRenderer,
                                             const RCPtr<LGlyphProcessor>& glyphProcessor)
    : LFontRenderer(glyphRenderer, glyphProcessor)
{
    FreetypeState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.renderers++ != 0)
        return;
    // Failures are not reported: without a manager every lookup fails and every run
    // is empty.
    (void)LFontFileInfo::ScanSystemFonts();
    if (FT_Init_FreeType(&state.library) != 0) {
        state.library = nullptr;
        return;
    }
    // No request data: the requester needs only the identifier, and a renderer handed
    // in would not outlive the others that share the cache.
    if (FTC_Manager_New(state.library, kMaxFaces, kMaxSizes, kMaxBytes, &LFreetypeFontRenderer::RequestFace,
                        nullptr, &state.manager) != 0)
        state.manager = nullptr;
}

LFreetypeFontRenderer::~LFreetypeFontRenderer()
{
    FreetypeState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (--state.renderers != 0)
        return;
    if (state.manager != nullptr)
        FTC_Manager_Done(state.manager);
    state.manager = nullptr;
    if (state.library != nullptr)
        FT_Done_FreeType(state.library);
    state.library = nullptr;
    LFontFileInfo::Clear();
}

LFreetypeFontRenderer::SScaler LFreetypeFontRenderer::GetScaler(const ConstRCPtr<LFont>& font)
{
    SScaler scaler;
    scaler.faceID = LFontFileInfo::GetFileID(font);
    scaler.width = 0;
    // 26.6 fixed point; a negative size becomes 0, which FreeType refuses.
    scaler.height = static_cast<uint32_t>(std::max(0, TruncateClamped<int32_t>(static_cast<double>(font->GetSize()) * 64.0)));
    scaler.pixel = false;
    scaler.horizontalResolution = kDotsPerInch;
    scaler.verticalResolution = kDotsPerInch;
    return scaler;
}

Result LFreetypeFontRenderer::GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top,
                                             int32_t& bottom)
{
    FT_Size size = LookupSize(font);
    if (size == nullptr)
        return QS_E_FAIL;
    const FT_Size_Metrics& metrics = size->metrics;
    // Arithmetic shifts round toward minus infinity before the sign change.
    const int64_t ascent = static_cast<int64_t>(metrics.ascender) >> 6;
    const int64_t descent = static_cast<int64_t>(metrics.descender) >> 6;
    const int64_t height = static_cast<int64_t>(metrics.height) >> 6;
    top = Clamped<int32_t>(-ascent);
    bottom = Clamped<int32_t>(-descent);
    const int64_t em = TruncateClamped<int32_t>(static_cast<double>(font->GetSize()) * kDotsPerInch / 72.0);
    lineHeight = Clamped<int32_t>(std::max({height, em, static_cast<int64_t>(bottom) - top}));
    return QS_S_OK;
}

uint32_t LFreetypeFontRenderer::ProcessGlyphs(const WString& text, const ConstRCPtr<LFont>& font,
                                              const RCPtr<LGlyphProcessor>& processor, uint32_t start, float widthLimit,
                                              int32_t flags)
{
    if (!processor)
        return 0;
    FT_Size size = LookupSize(font);
    if (size == nullptr)
        return 0;
    FT_Face face = size->face;
    const bool hasKerning = FT_HAS_KERNING(face);
    const bool smallFont = font->GetSize() < 8.0f;

    LGlyphProcessor::SGlyphRecord record;
    record.position = start;
    bool hasPrevious = false;
    uint32_t previous = 0;

    processor->Begin(font, flags);
    const uint32_t length = static_cast<uint32_t>(std::max(0, text.GetLength()));
    const auto* units = text.GetString();
    uint32_t walked = length;
    for (uint32_t i = 0; i < length; ++i) {
        record.character = static_cast<uint16_t>(units[i]);
        record.bitmap = nullptr;
        record.boxLeft = record.boxTop = record.boxRight = record.boxBottom = 0;
        record.advanceX = record.advanceY = 0;

        // A NUL ends no text here but is no character either: it shows nothing.
        if (record.character == 0)
            continue;
        const uint16_t needs = processor->Query(record);
        // A character the face does not map gets glyph 0, the face's missing-glyph box,
        // with its advance: without font fallback that is what shows a lacking character.
        if (needs != 0)
            record.glyphIndex = FT_Get_Char_Index(face, record.character);
        if (needs != 0 && !LoadGlyph(face, record, needs, smallFont)) {
            record.bitmap = nullptr;
            record.position = i + 1;
            continue;
        }

        if (hasKerning) {
            if (!hasPrevious) {
                // The run starts at the first glyph's ink, not before it.
                if (record.boxLeft < 0)
                    record.penX -= static_cast<float>(record.boxLeft);
            } else {
                FT_Vector delta{};
                if (FT_Get_Kerning(face, previous, record.glyphIndex, FT_KERNING_DEFAULT, &delta) == 0)
                    record.penX += static_cast<float>(delta.x) / 64.0f;
            }
        }

        // A positive limit stops the walk before the first glyph whose ink or advance
        // would reach past it, so a caller can cut a line to a width; 0 walks everything.
        if (widthLimit > 0.0f) {
            const float right = record.penX + std::max(static_cast<float>(record.boxRight),
                                                       static_cast<float>(record.advanceX) / 64.0f);
            if (right > widthLimit) {
                walked = i;
                break;
            }
        }

        processor->Process(record);
        record.bitmap = nullptr;
        record.penX += static_cast<float>(record.advanceX) / 64.0f;
        record.penY += static_cast<float>(record.advanceY) / 64.0f;
        previous = record.glyphIndex;
        hasPrevious = true;
        record.position = i + 1;
    }
    record.bitmap = nullptr;
    processor->End();
    return walked;
}

int LFreetypeFontRenderer::RequestFace(void* faceID, FT_LibraryRec_* library, void* /*requestData*/, FT_FaceRec_** face)
{
    // Called from inside FreeType: nothing may be thrown through it.
    try {
        const WString path = LFontFileInfo::GetFilePath(FromCacheFaceID(faceID));
        if (path.IsEmpty())
            return FT_Err_Cannot_Open_Resource;
        const NString utf8 = path.ToUtf8();
        return FT_New_Face(library, utf8.GetString(), 0, face);
    } catch (...) {
        return FT_Err_Cannot_Open_Resource;
    }
}

} // namespace QS
