// One line of text: glyphs by the font's character map, placed by their unhinted
// advances, drawn by Cairo as coverage and painted like any shape.
//
// The layout rule: the line box's top lies at the layout rectangle's top and the
// baseline one cell ascent (scaled to the em size) below it; the pen starts at the
// rectangle's left. Measuring and drawing share it, so measured boxes hold the ink.
#include "Platform/Posix/Graphics/ImagingCairo.h"
#include "Platform/Posix/Graphics/ImagingFonts.h"
#include "Platform/Posix/Graphics/ImagingInternal.h"
#include "Platform/Posix/Graphics/Utf16.h"

#include <cairo-ft.h>

#include <cmath>
#include <utility>
#include <vector>

namespace Platform::Imaging {
namespace {

struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct ScaledFontDeleter {
    void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
using FontOptions = std::unique_ptr<cairo_font_options_t, FontOptionsDeleter>;
using ScaledFont = std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter>;

// Advances stay unhinted under every hint, so a measured line is the drawn one; the
// hint picks the rasterising. AntiAlias (and the system default) is grey coverage of
// the outlines as designed; the grid-fitting hints hint them; the single-bit ones draw
// without anti-aliasing.
FontOptions OptionsFor(TextRenderingHint hint)
{
    FontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_antialias_t antialias = CAIRO_ANTIALIAS_GRAY;
    cairo_hint_style_t style = CAIRO_HINT_STYLE_NONE;
    switch (hint) {
    case TextRenderingHint::SingleBitPerPixelGridFit:
        antialias = CAIRO_ANTIALIAS_NONE;
        style = CAIRO_HINT_STYLE_FULL;
        break;
    case TextRenderingHint::SingleBitPerPixel:
        antialias = CAIRO_ANTIALIAS_NONE;
        break;
    case TextRenderingHint::AntiAliasGridFit:
    case TextRenderingHint::ClearTypeGridFit:
        style = CAIRO_HINT_STYLE_FULL;
        break;
    default:
        break;
    }
    cairo_font_options_set_antialias(options.get(), antialias);
    cairo_font_options_set_hint_style(options.get(), style);
    return options;
}

// A line laid out in world coordinates.
struct Line {
    std::vector<cairo_glyph_t> glyphs;
    std::vector<double> pen; // the pen's x before each UTF-16 unit, and after the last
    double emPixels = 0;
    double top = 0;
    double baseline = 0;
    double height = 0;
};

Status LayOut(const Graphics::Impl& g, const Font& font, const std::u16string& text, const RectF& layout,
              const FontOptions& options, Line* line)
{
    const Font::Impl& f = const_cast<Font&>(font).GetImpl();
    const double dpi = g.target->GetHorizontalResolution();
    line->emPixels = f.EmPixels(dpi);
    line->top = layout.y;
    line->baseline = layout.y + static_cast<double>(f.face.cellAscent) * line->emPixels / f.face.emHeight;
    line->height = font.GetHeight(static_cast<float>(dpi));
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, line->emPixels, line->emPixels);
    ScaledFont scaled(cairo_scaled_font_create(f.cairoFace, &size, &g.world, options.get()));
    if (cairo_scaled_font_status(scaled.get()) != CAIRO_STATUS_SUCCESS)
        return Status::GenericError;
    // Glyph indices first, with the face locked; Cairo locks it itself for the extents.
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled.get());
    if (face == nullptr)
        return Status::GenericError;
    std::vector<size_t> starts; // the UTF-16 unit each glyph begins at
    // At most a glyph a unit: grown once, not copied at every doubling of a long line.
    starts.reserve(text.size());
    line->glyphs.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const char32_t c = NextCodePoint(text, i);
        line->glyphs.push_back({FT_Get_Char_Index(face, c), 0, line->baseline});
    }
    cairo_ft_scaled_font_unlock_face(scaled.get());
    // The second half of a surrogate pair adds nothing: its pen is the one after it.
    double x = layout.x;
    line->pen.assign(text.size() + 1, x);
    for (size_t g = 0; g < line->glyphs.size(); ++g) {
        line->pen[starts[g]] = x;
        line->glyphs[g].x = x;
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(scaled.get(), &line->glyphs[g], 1, &extents);
        x += extents.x_advance;
        if (g + 1 < line->glyphs.size() && starts[g + 1] == starts[g] + 2)
            line->pen[starts[g] + 1] = x;
    }
    if (!text.empty() && starts.back() + 2 == text.size())
        line->pen[text.size() - 1] = x;
    line->pen[text.size()] = x;
    return Status::Ok;
}

} // namespace

Status Graphics::DrawString(const std::u16string& text, const Font& font, const RectF& layout, const Brush& brush)
{
    if (!FiniteRect(layout))
        return mImpl->Report(Status::InvalidParameter);
    Pattern holder;
    Paint paint;
    if (const Status s = mImpl->BrushPaint(brush, holder, &paint); s != Status::Ok)
        return mImpl->Report(s);
    if (text.empty())
        return mImpl->Report(Status::Ok);
    const FontOptions options = OptionsFor(mImpl->textHint);
    Line line;
    if (const Status s = LayOut(*mImpl, font, text, layout, options, &line); s != Status::Ok)
        return mImpl->Report(s);
    // Ink may reach outside the advance box (accents, overhangs); an em around it
    // holds it.
    const double em = line.emPixels;
    const DeviceBox box = TransformBox(mImpl->world, line.pen.front() - em, line.top - em, line.pen.back() + em,
                                       line.top + line.height + em);
    PixelRect layoutPixels;
    const bool clipToLayout = layout.width > 0 && layout.height > 0;
    if (clipToLayout)
        layoutPixels = PixelsCentredIn(TransformBox(mImpl->world, layout.x, layout.y,
                                                    static_cast<double>(layout.x) + layout.width,
                                                    static_cast<double>(layout.y) + layout.height));
    const cairo_matrix_t world = mImpl->world;
    cairo_font_face_t* face = const_cast<Font&>(font).GetImpl().cairoFace;
    return mImpl->PaintCovered(
        box, paint,
        [&](cairo_t* cr) {
            cairo_transform(cr, &world);
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, em);
            cairo_set_font_options(cr, options.get());
            cairo_show_glyphs(cr, line.glyphs.data(), static_cast<int>(line.glyphs.size()));
        },
        clipToLayout ? &layoutPixels : nullptr);
}

Status Graphics::MeasureCharacterRange(const std::u16string& text, const Font& font, const RectF& layout,
                                       int32_t first, int32_t length, RectF* bounds)
{
    if (bounds == nullptr || !FiniteRect(layout) || first < 0 || length < 0 ||
        static_cast<size_t>(first) + static_cast<size_t>(length) > text.size())
        return mImpl->Report(Status::InvalidParameter);
    const FontOptions options = OptionsFor(mImpl->textHint);
    Line line;
    if (const Status s = LayOut(*mImpl, font, text, layout, options, &line); s != Status::Ok)
        return mImpl->Report(s);
    const double left = line.pen[static_cast<size_t>(first)];
    const double right = line.pen[static_cast<size_t>(first + length)];
    *bounds = {static_cast<float>(left), static_cast<float>(line.top), static_cast<float>(right - left),
               static_cast<float>(line.height)};
    return mImpl->Report(Status::Ok);
}

Status Graphics::MeasureCharacterPositions(const std::u16string& text, const Font& font, const RectF& layout,
                                           std::vector<double>* pens)
{
    if (pens == nullptr || !FiniteRect(layout))
        return mImpl->Report(Status::InvalidParameter);
    const FontOptions options = OptionsFor(mImpl->textHint);
    Line line;
    if (const Status s = LayOut(*mImpl, font, text, layout, options, &line); s != Status::Ok)
        return mImpl->Report(s);
    *pens = std::move(line.pen);
    return mImpl->Report(Status::Ok);
}

} // namespace Platform::Imaging
