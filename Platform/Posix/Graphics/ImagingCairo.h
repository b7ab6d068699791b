#pragma once
// What the drawing files of the Cairo backend share: owning handles for Cairo objects,
// the drawing surface's state, and the compositing of what Cairo drew onto the
// straight pixels of a bitmap.
//
// Every drawing call works the same way. Cairo draws, onto scratch surfaces the size of
// the device rectangle the call can change, the coverage of the shape (an alpha mask)
// and, for an image or texture source, the source itself; Composite then puts the
// source through the coverage onto the bitmap's straight pixels at full precision. The
// bitmap itself never goes through Cairo, so pixels nothing drew on keep their exact
// values and a solid colour lands unrounded.
#include "Platform/Posix/Graphics/ImagingInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Platform::Imaging {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

inline uint32_t* SurfaceRow(cairo_surface_t* surface, int32_t y)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                       static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}

inline uint8_t* MaskRow(cairo_surface_t* surface, int32_t y)
{
    return cairo_image_surface_get_data(surface) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
}

// A premultiplied copy of `rect` of the bitmap (which must lie inside it), or null when
// Cairo has no memory.
Surface PremultipliedCopy(Bitmap::Impl& bitmap, const PixelRect& rect);

// The part of `rect` inside `bounds`, computed without overflow; empty when they do not
// meet.
PixelRect Intersect(const PixelRect& rect, const PixelRect& bounds);

// A device-space box of doubles; the pixels it touches, with a pixel to spare for
// anti-aliasing, limited to the 32-bit range.
struct DeviceBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
PixelRect PixelsTouched(const DeviceBox& box);

// The pixels whose centres lie inside the box, so whole-pixel edges cut exactly.
PixelRect PixelsCentredIn(const DeviceBox& box);

// The box of the four corners of a user-space box through a matrix.
DeviceBox TransformBox(const cairo_matrix_t& matrix, double x0, double y0, double x1, double y1);

// What a drawing call paints with: one straight colour, or a pattern whose matrix maps
// world coordinates to its own.
struct Paint {
    uint32_t argb = 0;
    cairo_pattern_t* pattern = nullptr;
};

struct CachedBitmap::Impl {
    int32_t width = 0;
    int32_t height = 0;
    Surface pixels; // premultiplied, as Cairo keeps them
};

struct Graphics::Impl {
    Bitmap* target = nullptr;
    SmoothingMode smoothing = SmoothingMode::Default;
    InterpolationMode interpolation = InterpolationMode::Default;
    PixelOffsetMode pixelOffset = PixelOffsetMode::Default;
    CompositingMode compositing = CompositingMode::SourceOver;
    TextRenderingHint textHint = TextRenderingHint::SystemDefault;
    // World coordinates to device ones, in which pixel (x, y) is the unit square whose
    // top-left corner is (x, y).
    cairo_matrix_t world{1, 0, 0, 1, 0, 0};
    // Device pixels that may change; kept in device space, so later transforms do not
    // move it. A clip is taken through the transform in force when it is set, but its
    // pixels are worked out only when something draws: a frame sets many clips that
    // nothing is drawn under before the next replaces them.
    bool clipped = false;
    mutable bool clipResolved = true;
    mutable PixelRect clip;
    DeviceBox clipBox; // the clip's rectangle in the world coordinates it was set in
    cairo_matrix_t clipWorld{1, 0, 0, 1, 0, 0};
    // A context on a tiny surface, for the extents of paths before anything is drawn.
    Context measure;
    Status last = Status::Ok;

    Status Report(Status s) { return last = s; }

    bool Smooth() const { return smoothing == SmoothingMode::AntiAlias || smoothing == SmoothingMode::HighQuality; }
    cairo_antialias_t Antialias() const { return Smooth() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE; }
    cairo_filter_t Filter() const;

    // The bitmap's pixels inside the clip.
    PixelRect Drawable() const;

    // The matrix pens and brushes draw shapes with. Our pixel centres lie on whole
    // coordinates unless the pixel offset mode is Half or HighQuality; Cairo's always lie
    // on halves, so in the first case a shape moves half a pixel right and down.
    cairo_matrix_t GeometryMatrix() const;

    // A transparent premultiplied layer the size of `area` with `draw` run on it, in a
    // user space that is the bitmap's pixels; null when Cairo has no memory.
    template <typename Draw>
    Surface DrawLayer(const PixelRect& area, cairo_format_t format, Draw draw) const
    {
        Surface layer(cairo_image_surface_create(format, area.width, area.height));
        if (cairo_surface_status(layer.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        Context cr(cairo_create(layer.get()));
        cairo_translate(cr.get(), -area.x, -area.y);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_antialias(cr.get(), Antialias());
        draw(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        cairo_surface_flush(layer.get());
        return layer;
    }

    // Paints `paint` through the coverage that `cover` draws (in a context whose user
    // space is the bitmap's device pixels; it sets its own matrix on top of that and
    // draws with an opaque source) within the device box, limited to `limit` when given.
    template <typename Cover>
    Status PaintCovered(const DeviceBox& box, const Paint& paint, Cover cover, const PixelRect* limit = nullptr)
    {
        PixelRect area = Intersect(PixelsTouched(box), Drawable());
        if (limit != nullptr)
            area = Intersect(area, *limit);
        if (area.width == 0)
            return Report(Status::Ok);
        Surface coverage = DrawLayer(area, CAIRO_FORMAT_A8, [&](cairo_t* cr) {
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cover(cr);
        });
        if (!coverage)
            return Report(Status::OutOfMemory);
        Surface layer;
        if (paint.pattern != nullptr) {
            layer = DrawLayer(area, CAIRO_FORMAT_ARGB32, [&](cairo_t* cr) {
                cairo_transform(cr, &world);
                cairo_set_source(cr, paint.pattern);
                cairo_paint(cr);
            });
            if (!layer)
                return Report(Status::OutOfMemory);
        }
        Composite(area, coverage.get(), paint.argb, layer.get());
        return Report(Status::Ok);
    }

    // A path built by `build` in world coordinates, filled (even-odd) or stroked with a
    // pen, painted with `paint`.
    template <typename Build>
    Status PaintShape(Build build, const Pen* pen, const Paint& paint)
    {
        const cairo_matrix_t geometry = GeometryMatrix();
        auto trace = [&](cairo_t* cr) {
            cairo_transform(cr, &geometry);
            cairo_new_path(cr);
            build(cr);
            if (pen != nullptr) {
                cairo_set_line_width(cr, pen->width);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
                cairo_set_miter_limit(cr, 10.0);
            } else {
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            }
        };
        cairo_t* cr = measure.get();
        cairo_save(cr);
        trace(cr);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (pen != nullptr)
            cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
        else
            cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
        cairo_new_path(cr);
        cairo_restore(cr);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            // A failed context stays failed; make a new one for the next call.
            ResetMeasure();
            return Report(Status::InvalidParameter);
        }
        if (!(x1 > x0) || !(y1 > y0))
            return Report(Status::Ok);
        return PaintCovered(TransformBox(geometry, x0, y0, x1, y1), paint, [&](cairo_t* layer) {
            trace(layer);
            if (pen != nullptr)
                cairo_stroke(layer);
            else
                cairo_fill(layer);
        });
    }

    // Puts paint through coverage onto the bitmap in `area` under the compositing mode:
    // the colour (straight) when `layer` is null, else the layer's premultiplied pixels.
    void Composite(const PixelRect& area, cairo_surface_t* coverage, uint32_t argb, cairo_surface_t* layer);
    // The straight colour put onto every pixel of `area` (inside the bitmap) as Composite
    // puts it through full coverage.
    void FillCovered(const PixelRect& area, uint32_t argb);

    void ResetMeasure();

    // A brush as Paint: a texture brush becomes a pattern of its source rectangle,
    // repeated from the world origin; `holder` keeps it alive for the call.
    Status BrushPaint(const Brush& brush, Pattern& holder, Paint* paint) const;
};

} // namespace Platform::Imaging
