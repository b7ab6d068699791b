// Drawing on bitmaps through Cairo.
//
// Cairo draws premultiplied 8-bit pixels and our bitmaps hold straight ones. A bitmap
// pixel with little alpha loses most of its colour when premultiplied, so the bitmap
// never goes through Cairo: each call draws only its source (the gradient, the scaled
// image) onto a transparent scratch surface the size of the rectangle it can change,
// and that layer is then put onto the straight pixels here, with the destination at
// full precision. A pixel the layer leaves transparent keeps its exact value.
#include "Platform/Posix/Graphics/ImagingInternal.h"

#include <cairo.h>

#include <algorithm>

namespace Platform::Imaging {
namespace {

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

uint32_t* SurfaceRow(cairo_surface_t* surface, int32_t y)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                       static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}

// A premultiplied copy of `rect` of the bitmap, or null when Cairo has no memory.
Surface PremultipliedCopy(Bitmap::Impl& bitmap, const PixelRect& rect)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width, rect.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface.get());
    for (int32_t y = 0; y < rect.height; ++y) {
        const uint32_t* from = bitmap.Row(rect.y + y) + rect.x;
        uint32_t* to = SurfaceRow(surface.get(), y);
        for (int32_t x = 0; x < rect.width; ++x)
            to[x] = Premultiply(from[x]);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Source over in straight terms, the layer's pixel over the bitmap's, rounded once at
// the end. A straight layer pixel is premultiplied here at full precision.
uint32_t Over(uint32_t layer, uint32_t under, bool straightLayer)
{
    const double layerAlpha = (layer >> 24) / 255.0;
    const double underWeight = (under >> 24) / 255.0 * (1.0 - layerAlpha);
    const double alpha = layerAlpha + underWeight; // above 0, as the layer is not clear
    const double layerScale = straightLayer ? layerAlpha : 1.0;
    uint32_t out = static_cast<uint32_t>(alpha * 255.0 + 0.5) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const double premultiplied = ((layer >> shift) & 0xFF) * layerScale + ((under >> shift) & 0xFF) * underWeight;
        const double straight = std::min(premultiplied / alpha + 0.5, 255.0);
        out |= static_cast<uint32_t>(straight) << shift;
    }
    return out;
}

// Puts a layer that covers the whole rectangle onto the bitmap. `straightLayer` says
// whether its pixels are straight or, as Cairo draws them, premultiplied.
void PutLayer(cairo_surface_t* layer, Bitmap::Impl& bitmap, const PixelRect& rect, CompositingMode mode,
              bool straightLayer)
{
    cairo_surface_flush(layer);
    for (int32_t y = 0; y < rect.height; ++y) {
        const uint32_t* drawn = SurfaceRow(layer, y);
        uint32_t* to = bitmap.Row(rect.y + y) + rect.x;
        for (int32_t x = 0; x < rect.width; ++x) {
            const uint32_t pixel = drawn[x];
            if (mode == CompositingMode::SourceCopy) {
                // Each pixel becomes the source; one that already shows it keeps its
                // exact value.
                if (straightLayer)
                    to[x] = pixel;
                else if (pixel != Premultiply(to[x]))
                    to[x] = Unpremultiply(pixel);
            } else if (pixel >> 24 == 255) {
                to[x] = pixel;
            } else if (pixel >> 24 != 0) {
                to[x] = Over(pixel, to[x], straightLayer);
            }
        }
    }
}

// The part of `rect` inside a width x height image, computed without overflow; empty
// when they do not meet.
PixelRect Intersect(const PixelRect& rect, int32_t width, int32_t height)
{
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, height);
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

double Channel(uint32_t argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; }

} // namespace

struct Graphics::Impl {
    Bitmap* target = nullptr;
    SmoothingMode smoothing = SmoothingMode::Default;
    InterpolationMode interpolation = InterpolationMode::Default;
    PixelOffsetMode pixelOffset = PixelOffsetMode::Default;
    CompositingMode compositing = CompositingMode::SourceOver;
    Status last = Status::Ok;

    Status Report(Status s) { return last = s; }

    // A transparent layer the size of `area` with `draw` run on it, in a user space
    // that is the bitmap's pixels; null when Cairo has no memory.
    template <typename Draw>
    Surface DrawLayer(const PixelRect& area, Draw draw)
    {
        Surface layer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height));
        if (cairo_surface_status(layer.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        Context cr(cairo_create(layer.get()));
        cairo_translate(cr.get(), -area.x, -area.y);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        const bool smooth = smoothing == SmoothingMode::AntiAlias || smoothing == SmoothingMode::HighQuality;
        cairo_set_antialias(cr.get(), smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        draw(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        cairo_surface_flush(layer.get());
        return layer;
    }
};

std::unique_ptr<Graphics> MakeGraphics(std::unique_ptr<Graphics::Impl> impl)
{
    return std::unique_ptr<Graphics>(new Graphics(std::move(impl)));
}

Graphics::Graphics(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

Graphics::~Graphics() = default;

std::unique_ptr<Graphics> Graphics::FromBitmap(Bitmap& target, Status* status)
{
    auto impl = std::make_unique<Impl>();
    impl->target = &target;
    if (status != nullptr)
        *status = Status::Ok;
    return MakeGraphics(std::move(impl));
}

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    if (mode < SmoothingMode::Default || mode > SmoothingMode::AntiAlias)
        return mImpl->Report(Status::InvalidParameter);
    mImpl->smoothing = mode;
    return mImpl->Report(Status::Ok);
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    if (mode < InterpolationMode::Default || mode > InterpolationMode::HighQualityBicubic)
        return mImpl->Report(Status::InvalidParameter);
    mImpl->interpolation = mode;
    return mImpl->Report(Status::Ok);
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode)
{
    if (mode < PixelOffsetMode::Default || mode > PixelOffsetMode::Half)
        return mImpl->Report(Status::InvalidParameter);
    mImpl->pixelOffset = mode;
    return mImpl->Report(Status::Ok);
}

Status Graphics::SetCompositingMode(CompositingMode mode)
{
    if (mode != CompositingMode::SourceOver && mode != CompositingMode::SourceCopy)
        return mImpl->Report(Status::InvalidParameter);
    mImpl->compositing = mode;
    return mImpl->Report(Status::Ok);
}

Status Graphics::FillRectangleLinearGradient(const PixelRect& rect, Point from, Point to, uint32_t argbFrom,
                                             uint32_t argbTo, WrapMode wrap)
{
    if (from.x == to.x && from.y == to.y)
        return mImpl->Report(Status::InvalidParameter); // no direction to grade along
    cairo_extend_t extend = CAIRO_EXTEND_REPEAT;
    switch (wrap) {
    case WrapMode::Tile:
    case WrapMode::TileFlipY: // flipping across the gradient's own axis changes nothing
        extend = CAIRO_EXTEND_REPEAT;
        break;
    case WrapMode::TileFlipX:
    case WrapMode::TileFlipXY:
        extend = CAIRO_EXTEND_REFLECT;
        break;
    case WrapMode::Clamp:
        extend = CAIRO_EXTEND_PAD;
        break;
    default:
        return mImpl->Report(Status::InvalidParameter);
    }
    Bitmap::Impl& bitmap = mImpl->target->GetImpl();
    const PixelRect area = Intersect(rect, bitmap.width, bitmap.height);
    if (area.width == 0)
        return mImpl->Report(Status::Ok);
    // Unless the pixel offset mode says otherwise, pixel (x, y) shows the gradient at
    // the point (x, y) itself, so the pixel at `from` has exactly `argbFrom`. Cairo
    // samples at pixel centres, half a pixel further on.
    const bool halfOffset =
        mImpl->pixelOffset == PixelOffsetMode::Half || mImpl->pixelOffset == PixelOffsetMode::HighQuality;
    const double shift = halfOffset ? 0.0 : 0.5;
    // Cairo premultiplies each gradient pixel to 8 bits, which would cost a half-
    // transparent colour most of its precision. So the colour channels are drawn with
    // both ends opaque and, when the ends are not both opaque, the alpha channel as a
    // grey ramp of its own; together they are the straight-colour gradient.
    auto ramp = [&](uint32_t first, uint32_t last) {
        return mImpl->DrawLayer(area, [&](cairo_t* cr) {
            Pattern pattern(cairo_pattern_create_linear(from.x + shift, from.y + shift, to.x + shift, to.y + shift));
            cairo_pattern_add_color_stop_rgb(pattern.get(), 0.0, Channel(first, 16), Channel(first, 8),
                                             Channel(first, 0));
            cairo_pattern_add_color_stop_rgb(pattern.get(), 1.0, Channel(last, 16), Channel(last, 8), Channel(last, 0));
            cairo_pattern_set_extend(pattern.get(), extend);
            cairo_set_source(cr, pattern.get());
            cairo_rectangle(cr, area.x, area.y, area.width, area.height);
            cairo_fill(cr);
        });
    };
    Surface colours = ramp(argbFrom, argbTo);
    if (!colours)
        return mImpl->Report(Status::OutOfMemory);
    if ((argbFrom & argbTo) >> 24 != 255) {
        const uint32_t alphaFrom = argbFrom >> 24;
        const uint32_t alphaTo = argbTo >> 24;
        Surface alphas = ramp(alphaFrom * 0x010101, alphaTo * 0x010101);
        if (!alphas)
            return mImpl->Report(Status::OutOfMemory);
        for (int32_t y = 0; y < area.height; ++y) {
            uint32_t* colour = SurfaceRow(colours.get(), y);
            const uint32_t* alpha = SurfaceRow(alphas.get(), y);
            for (int32_t x = 0; x < area.width; ++x)
                colour[x] = (alpha[x] & 0xFF) << 24 | (colour[x] & 0xFFFFFF);
        }
    }
    PutLayer(colours.get(), bitmap, area, mImpl->compositing, true);
    return mImpl->Report(Status::Ok);
}

Status Graphics::DrawImage(Bitmap& image, const PixelRect& destination)
{
    Bitmap::Impl& bitmap = mImpl->target->GetImpl();
    const PixelRect area = Intersect(destination, bitmap.width, bitmap.height);
    if (destination.width <= 0 || destination.height <= 0 || area.width == 0)
        return mImpl->Report(Status::Ok);
    Bitmap::Impl& source = image.GetImpl();
    // Copied before drawing, so an image drawn onto itself reads its old pixels.
    Surface sourceSurface = PremultipliedCopy(source, {0, 0, source.width, source.height});
    if (!sourceSurface)
        return mImpl->Report(Status::OutOfMemory);
    cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
    switch (mImpl->interpolation) {
    case InterpolationMode::NearestNeighbor:
        filter = CAIRO_FILTER_NEAREST;
        break;
    case InterpolationMode::HighQuality:
    case InterpolationMode::Bicubic:
    case InterpolationMode::HighQualityBilinear:
    case InterpolationMode::HighQualityBicubic:
        filter = CAIRO_FILTER_BEST;
        break;
    default:
        break;
    }
    Surface layer = mImpl->DrawLayer(area, [&](cairo_t* cr) {
        Pattern pattern(cairo_pattern_create_for_surface(sourceSurface.get()));
        // Image space from the bitmap's: move to the destination's corner, then scale.
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, static_cast<double>(source.width) / destination.width,
                                static_cast<double>(source.height) / destination.height);
        cairo_matrix_translate(&matrix, -static_cast<double>(destination.x), -static_cast<double>(destination.y));
        cairo_pattern_set_matrix(pattern.get(), &matrix);
        cairo_pattern_set_filter(pattern.get(), filter);
        // Edge pixels are repeated outward, so a scaled image does not fade at its border.
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pattern.get());
        cairo_rectangle(cr, area.x, area.y, area.width, area.height);
        cairo_fill(cr);
    });
    if (!layer)
        return mImpl->Report(Status::OutOfMemory);
    PutLayer(layer.get(), bitmap, area, mImpl->compositing, false);
    return mImpl->Report(Status::Ok);
}

Status Graphics::LastStatus() const { return mImpl->last; }

} // namespace Platform::Imaging
