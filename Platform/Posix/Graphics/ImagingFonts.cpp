// Font families found through fontconfig, their design metrics read from the font files
// by FreeType, and fonts as FreeType faces that Cairo draws with.
#include "Platform/Posix/Graphics/ImagingFonts.h"
#include "Platform/Posix/Graphics/FontConfiguration.h"
#include "Platform/Posix/Graphics/ImagingInternal.h"
#include "Platform/Posix/Graphics/Utf16.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace Platform::Imaging {
namespace {

struct Candidate {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
};

// Every face fontconfig lists with the family name exactly as given among its family
// names. The configuration is the environment's, so a caller that set its own
// (FONTCONFIG_FILE) sees only its fonts.
std::vector<Candidate> ListFaces(const std::string& family)
{
    std::vector<Candidate> faces;
    const std::shared_ptr<FcConfig> config = CurrentFontConfiguration();
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr), &FcObjectSetDestroy);
    if (!config || !pattern || !objects)
        return faces;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(config.get(), pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!fonts)
        return faces;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        bool named = false;
        FcChar8* value = nullptr;
        for (int n = 0; !named && FcPatternGetString(font, FC_FAMILY, n, &value) == FcResultMatch; ++n)
            named = value != nullptr && family == reinterpret_cast<const char*>(value);
        FcChar8* file = nullptr;
        if (!named || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            continue;
        Candidate c;
        c.file = reinterpret_cast<const char*>(file);
        (void)FcPatternGetInteger(font, FC_INDEX, 0, &c.index); // each keeps its default when absent
        (void)FcPatternGetInteger(font, FC_WEIGHT, 0, &c.weight);
        (void)FcPatternGetInteger(font, FC_SLANT, 0, &c.slant);
        (void)FcPatternGetInteger(font, FC_WIDTH, 0, &c.width);
        faces.push_back(std::move(c));
    }
    // The listing's order is the cache's; sorted, a choice between equals is the same
    // every time.
    std::sort(faces.begin(), faces.end(),
              [](const Candidate& a, const Candidate& b) { return std::tie(a.file, a.index) < std::tie(b.file, b.index); });
    return faces;
}

// The face of normal width closest to the style's weight among those of its slant;
// none when the family has no face of that boldness and slant.
std::optional<Candidate> Choose(const std::vector<Candidate>& faces, bool bold, bool italic)
{
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    std::optional<Candidate> best;
    auto distance = [&](const Candidate& c) {
        return std::pair(std::abs(c.width - FC_WIDTH_NORMAL), std::abs(c.weight - weight));
    };
    for (const Candidate& c : faces) {
        if ((c.slant != FC_SLANT_ROMAN) != italic || (c.weight >= FC_WEIGHT_DEMIBOLD) != bold)
            continue;
        if (!best || distance(c) < distance(*best))
            best = c;
    }
    return best;
}

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;

// The design metrics of a face: the em height from the head table's units per em, the
// cell ascent and descent from the OS/2 table's Windows ascent and descent, and the
// line spacing from the hhea table's ascender minus descender plus line gap, at least
// the cell height. A face without an OS/2 table takes the hhea ascent and descent.
bool ReadMetrics(FT_Library library, FaceInfo* info)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, info->file.c_str(), info->index, &face) != 0)
        return false;
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool ok = head != nullptr && hhea != nullptr && head->Units_Per_EM > 0;
    if (ok) {
        auto clamp16 = [](long v) { return static_cast<uint16_t>(std::clamp<long>(v, 0, 65535)); };
        info->emHeight = head->Units_Per_EM;
        const bool windows = os2 != nullptr && os2->version != 0xFFFF;
        info->cellAscent = windows ? os2->usWinAscent : clamp16(hhea->Ascender);
        info->cellDescent = windows ? os2->usWinDescent : clamp16(-static_cast<long>(hhea->Descender));
        const long spacing = static_cast<long>(hhea->Ascender) - hhea->Descender + hhea->Line_Gap;
        info->lineSpacing = clamp16(std::max(spacing, static_cast<long>(info->cellAscent) + info->cellDescent));
    }
    FT_Done_Face(face);
    return ok;
}

// What Cairo frees with its font face.
struct FaceOwner {
    Library library;
    FT_Face face = nullptr;
    ~FaceOwner()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
};

cairo_user_data_key_t gFaceOwnerKey;

void DestroyFaceOwner(void* owner) { std::unique_ptr<FaceOwner>(static_cast<FaceOwner*>(owner)); }

} // namespace

std::unique_ptr<FontFamily> MakeFontFamily(std::unique_ptr<FontFamily::Impl> impl)
{
    return std::unique_ptr<FontFamily>(new FontFamily(std::move(impl)));
}

FontFamily::FontFamily(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

FontFamily::~FontFamily() = default;

std::unique_ptr<FontFamily> FontFamily::FromName(const std::u16string& name, Status* status)
{
    const std::vector<Candidate> faces = name.empty() ? std::vector<Candidate>{} : ListFaces(Utf16ToUtf8(name));
    if (faces.empty()) {
        Tell(status, Status::InvalidParameter);
        return nullptr;
    }
    std::optional<Candidate> regular = Choose(faces, false, false);
    if (!regular) {
        // A family of only bold or slanted faces: its plainest face stands in.
        regular = *std::min_element(faces.begin(), faces.end(), [](const Candidate& a, const Candidate& b) {
            auto key = [](const Candidate& c) {
                return std::tuple(std::abs(c.width - FC_WIDTH_NORMAL), c.slant != FC_SLANT_ROMAN,
                                  std::abs(c.weight - FC_WEIGHT_REGULAR));
            };
            return key(a) < key(b);
        });
    }
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) {
        Tell(status, Status::OutOfMemory);
        return nullptr;
    }
    Library library(raw);
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    for (int32_t style = 0; style < 4; ++style) {
        // A style the family has no face for is drawn with the regular face.
        const std::optional<Candidate> chosen = style == 0 ? regular : Choose(faces, style & 1, style & 2);
        const Candidate& c = chosen ? *chosen : *regular;
        FaceInfo& info = impl->faces[static_cast<size_t>(style)];
        info.file = c.file;
        info.index = c.index;
        if (!ReadMetrics(library.get(), &info)) {
            Tell(status, Status::FileError);
            return nullptr;
        }
    }
    Tell(status, Status::Ok);
    return MakeFontFamily(std::move(impl));
}

uint16_t FontFamily::GetEmHeight(int32_t style) const { return mImpl->faces[static_cast<size_t>(style & 3)].emHeight; }

uint16_t FontFamily::GetCellAscent(int32_t style) const
{
    return mImpl->faces[static_cast<size_t>(style & 3)].cellAscent;
}

uint16_t FontFamily::GetCellDescent(int32_t style) const
{
    return mImpl->faces[static_cast<size_t>(style & 3)].cellDescent;
}

uint16_t FontFamily::GetLineSpacing(int32_t style) const
{
    return mImpl->faces[static_cast<size_t>(style & 3)].lineSpacing;
}

std::unique_ptr<Font> MakeFont(std::unique_ptr<Font::Impl> impl)
{
    return std::unique_ptr<Font>(new Font(std::move(impl)));
}

Font::Impl::~Impl()
{
    if (cairoFace != nullptr)
        cairo_font_face_destroy(cairoFace);
}

Font::Font(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

Font::~Font() = default;

std::unique_ptr<Font> Font::Create(FontFamily& family, float emSize, int32_t style, Unit unit, Status* status)
{
    if (!std::isfinite(emSize) || emSize <= 0.0f || (unit != Unit::Pixel && unit != Unit::Point)) {
        Tell(status, Status::InvalidParameter);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->face = family.GetImpl().faces[static_cast<size_t>(style & 3)];
    impl->emSize = emSize;
    impl->unit = unit;
    impl->style = style;
    // A library of the font's own: FreeType objects are not shared between threads, and
    // fonts may be used on different ones.
    auto owner = std::make_unique<FaceOwner>();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        Tell(status, Status::OutOfMemory);
        return nullptr;
    }
    owner->library.reset(library);
    if (FT_New_Face(library, impl->face.file.c_str(), impl->face.index, &owner->face) != 0) {
        owner->face = nullptr;
        Tell(status, Status::FileError);
        return nullptr;
    }
    impl->cairoFace = cairo_ft_font_face_create_for_ft_face(owner->face, 0);
    if (cairo_font_face_status(impl->cairoFace) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(impl->cairoFace, &gFaceOwnerKey, owner.get(), &DestroyFaceOwner) !=
            CAIRO_STATUS_SUCCESS) {
        impl.reset(); // Cairo's face first: it still points at the FreeType one
        Tell(status, Status::OutOfMemory);
        return nullptr;
    }
    (void)owner.release(); // Cairo's now: freed with the font face
    Tell(status, Status::Ok);
    return MakeFont(std::move(impl));
}

float Font::GetHeight(float dpi) const
{
    const FaceInfo& face = mImpl->face;
    return static_cast<float>(face.lineSpacing * mImpl->EmPixels(dpi) / face.emHeight);
}

} // namespace Platform::Imaging
