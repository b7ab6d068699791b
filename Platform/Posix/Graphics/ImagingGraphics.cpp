// Drawing on bitmaps through Cairo: the surface's state (transform, clip, modes) and
// everything but text.
//
// Cairo draws premultiplied 8-bit pixels and our bitmaps hold straight ones. A bitmap
// pixel with little alpha loses most of its colour when premultiplied, so the bitmap
// never goes through Cairo: each call draws only its source (the gradient, the scaled
// image) and its coverage onto transparent scratch surfaces the size of the rectangle
// it can change, and those are then put onto the straight pixels here, with the
// destination at full precision. A pixel the layer leaves transparent keeps its exact
// value.
#include "Platform/Posix/Graphics/ImagingCairo.h"
#include "Platform/Posix/Graphics/ImagingInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform::Imaging {
namespace {

// Straight result of a premultiplied source (alpha 0..1, channels 0..255 already
// multiplied by it) over a straight pixel, rounded once at the end.
uint32_t OverPremultiplied(double alpha, const double premultiplied[3], uint32_t under)
{
    const double underWeight = (under >> 24) / 255.0 * (1.0 - alpha);
    const double outAlpha = alpha + underWeight;
    if (outAlpha <= 0.0)
        return 0;
    uint32_t out = static_cast<uint32_t>(outAlpha * 255.0 + 0.5) << 24;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        const double value = premultiplied[i] + ((under >> shift) & 0xFF) * underWeight;
        out |= static_cast<uint32_t>(std::min(value / outAlpha + 0.5, 255.0)) << shift;
    }
    return out;
}

// Source over in straight terms, the layer's pixel over the bitmap's. A straight layer
// pixel is premultiplied here at full precision.
uint32_t Over(uint32_t layer, uint32_t under, bool straightLayer)
{
    const double alpha = (layer >> 24) / 255.0;
    const double scale = straightLayer ? alpha : 1.0;
    const double channels[3] = {((layer >> 16) & 0xFF) * scale, ((layer >> 8) & 0xFF) * scale, (layer & 0xFF) * scale};
    return OverPremultiplied(alpha, channels, under);
}

// The source copied through partial coverage: the two mixed in premultiplied terms.
uint32_t Mix(double alpha, const double premultiplied[3], uint32_t under, double coverage)
{
    const double underAlpha = (under >> 24) / 255.0;
    const double outAlpha = alpha * coverage + underAlpha * (1.0 - coverage);
    if (outAlpha <= 0.0)
        return 0;
    uint32_t out = static_cast<uint32_t>(outAlpha * 255.0 + 0.5) << 24;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        const double value = premultiplied[i] * coverage + ((under >> shift) & 0xFF) * underAlpha * (1.0 - coverage);
        out |= static_cast<uint32_t>(std::min(value / outAlpha + 0.5, 255.0)) << shift;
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

double Channel(uint32_t argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; }

bool Finite(float v) { return std::isfinite(v); }

// A double limited to the 32-bit range before it becomes an integer.
int32_t ClampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

bool TranslationOnly(const cairo_matrix_t& m) { return m.xx == 1.0 && m.yy == 1.0 && m.xy == 0.0 && m.yx == 0.0; }

// Copies `source` (straight pixels) at natural size with its top-left at device (x, y),
// within `drawable`: exact, whatever the pixels' alpha.
void CopyStraight(Bitmap::Impl& from, const PixelRect& source, Bitmap::Impl& to, int32_t x, int32_t y,
                  const PixelRect& drawable, CompositingMode mode)
{
    const PixelRect area = Intersect({x, y, source.width, source.height}, drawable);
    for (int32_t row = 0; row < area.height; ++row) {
        const uint32_t* in = from.Row(source.y + area.y - y + row) + source.x + (area.x - x);
        uint32_t* out = to.Row(area.y + row) + area.x;
        for (int32_t col = 0; col < area.width; ++col) {
            const uint32_t pixel = in[col];
            if (mode == CompositingMode::SourceCopy || pixel >> 24 == 255)
                out[col] = pixel;
            else if (pixel >> 24 != 0)
                out[col] = Over(pixel, out[col], true);
        }
    }
}

} // namespace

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

PixelRect Intersect(const PixelRect& rect, const PixelRect& bounds)
{
    const int64_t left = std::max<int64_t>(rect.x, bounds.x);
    const int64_t top = std::max<int64_t>(rect.y, bounds.y);
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, int64_t{bounds.x} + bounds.width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, int64_t{bounds.y} + bounds.height);
    if (rect.width <= 0 || rect.height <= 0 || right <= left || bottom <= top)
        return {};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

PixelRect PixelsTouched(const DeviceBox& box)
{
    if (!(box.x1 > box.x0) || !(box.y1 > box.y0))
        return {};
    // Limited to a range whose width still fits 32 bits; the drawable part is far inside.
    constexpr double kFar = 1 << 30;
    const double x0 = std::clamp(std::floor(box.x0) - 1, -kFar, kFar);
    const double y0 = std::clamp(std::floor(box.y0) - 1, -kFar, kFar);
    const double x1 = std::clamp(std::ceil(box.x1) + 1, -kFar, kFar);
    const double y1 = std::clamp(std::ceil(box.y1) + 1, -kFar, kFar);
    return {ClampToInt(x0), ClampToInt(y0), ClampToInt(x1 - x0), ClampToInt(y1 - y0)};
}

PixelRect PixelsCentredIn(const DeviceBox& box)
{
    constexpr double kFar = 1 << 30;
    const double left = std::clamp(std::ceil(box.x0 - 0.5), -kFar, kFar);
    const double top = std::clamp(std::ceil(box.y0 - 0.5), -kFar, kFar);
    const double right = std::clamp(std::ceil(box.x1 - 0.5), -kFar, kFar);
    const double bottom = std::clamp(std::ceil(box.y1 - 0.5), -kFar, kFar);
    if (!(right > left) || !(bottom > top))
        return {};
    return {ClampToInt(left), ClampToInt(top), ClampToInt(right - left), ClampToInt(bottom - top)};
}

DeviceBox TransformBox(const cairo_matrix_t& matrix, double x0, double y0, double x1, double y1)
{
    if (matrix.xy == 0.0 && matrix.yx == 0.0) {
        // Axis-aligned, as every frame's translation is: each edge maps on its own. The
        // same products and sums the general transform makes, whose other terms are zero.
        const double ax = matrix.xx * x0 + matrix.x0;
        const double bx = matrix.xx * x1 + matrix.x0;
        const double ay = matrix.yy * y0 + matrix.y0;
        const double by = matrix.yy * y1 + matrix.y0;
        return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    }
    const double xs[2] = {x0, x1};
    const double ys[2] = {y0, y1};
    DeviceBox box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double x : xs) {
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_matrix_transform_point(&matrix, &dx, &dy);
            box.x0 = std::min(box.x0, dx);
            box.y0 = std::min(box.y0, dy);
            box.x1 = std::max(box.x1, dx);
            box.y1 = std::max(box.y1, dy);
        }
    }
    return box;
}

cairo_filter_t Graphics::Impl::Filter() const
{
    switch (interpolation) {
    case InterpolationMode::NearestNeighbor:
        return CAIRO_FILTER_NEAREST;
    case InterpolationMode::HighQuality:
    case InterpolationMode::Bicubic:
    case InterpolationMode::HighQualityBilinear:
    case InterpolationMode::HighQualityBicubic:
        return CAIRO_FILTER_BEST;
    default:
        return CAIRO_FILTER_BILINEAR;
    }
}

PixelRect Graphics::Impl::Drawable() const
{
    const Bitmap::Impl& bitmap = target->GetImpl();
    const PixelRect all{0, 0, bitmap.width, bitmap.height};
    if (!clipped)
        return all;
    if (!clipResolved) {
        clip = PixelsCentredIn(TransformBox(clipWorld, clipBox.x0, clipBox.y0, clipBox.x1, clipBox.y1));
        clipResolved = true;
    }
    return Intersect(clip, all);
}

cairo_matrix_t Graphics::Impl::GeometryMatrix() const
{
    cairo_matrix_t matrix = world;
    if (pixelOffset != PixelOffsetMode::Half && pixelOffset != PixelOffsetMode::HighQuality) {
        matrix.x0 += 0.5;
        matrix.y0 += 0.5;
    }
    return matrix;
}

void Graphics::Impl::ResetMeasure()
{
    Surface tiny(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    measure.reset(cairo_create(tiny.get()));
}

void Graphics::Impl::Composite(const PixelRect& area, cairo_surface_t* coverage, uint32_t argb,
                               cairo_surface_t* layer)
{
    Bitmap::Impl& bitmap = target->GetImpl();
    cairo_surface_flush(coverage);
    const double solidAlpha = (argb >> 24) / 255.0;
    const double solid[3] = {((argb >> 16) & 0xFF) * solidAlpha, ((argb >> 8) & 0xFF) * solidAlpha,
                             (argb & 0xFF) * solidAlpha};
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* covered = MaskRow(coverage, y);
        const uint32_t* drawn = layer != nullptr ? SurfaceRow(layer, y) : nullptr;
        uint32_t* to = bitmap.Row(area.y + y) + area.x;
        for (int32_t x = 0; x < area.width; ++x) {
            const uint32_t c = covered[x];
            if (c == 0)
                continue;
            if (drawn == nullptr) {
                if (c == 255 && (compositing == CompositingMode::SourceCopy || argb >> 24 == 255)) {
                    to[x] = argb; // the colour itself, unrounded
                    continue;
                }
                if (compositing == CompositingMode::SourceCopy) {
                    to[x] = Mix(solidAlpha, solid, to[x], c / 255.0);
                } else if (argb >> 24 != 0) {
                    const double k = c / 255.0;
                    const double scaled[3] = {solid[0] * k, solid[1] * k, solid[2] * k};
                    to[x] = OverPremultiplied(solidAlpha * k, scaled, to[x]);
                }
                continue;
            }
            const uint32_t pixel = drawn[x];
            if (c == 255) {
                if (compositing == CompositingMode::SourceCopy) {
                    // One that already shows the source keeps its exact value.
                    if (pixel != Premultiply(to[x]))
                        to[x] = Unpremultiply(pixel);
                } else if (pixel >> 24 == 255) {
                    to[x] = pixel;
                } else if (pixel >> 24 != 0) {
                    to[x] = Over(pixel, to[x], false);
                }
                continue;
            }
            const double k = c / 255.0;
            const double channels[3] = {static_cast<double>((pixel >> 16) & 0xFF), static_cast<double>((pixel >> 8) & 0xFF),
                                        static_cast<double>(pixel & 0xFF)};
            if (compositing == CompositingMode::SourceCopy) {
                to[x] = Mix((pixel >> 24) / 255.0, channels, to[x], k);
            } else if (pixel >> 24 != 0) {
                const double scaled[3] = {channels[0] * k, channels[1] * k, channels[2] * k};
                to[x] = OverPremultiplied((pixel >> 24) / 255.0 * k, scaled, to[x]);
            }
        }
    }
}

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
    impl->ResetMeasure();
    if (cairo_status(impl->measure.get()) != CAIRO_STATUS_SUCCESS) {
        if (status != nullptr)
            *status = Status::OutOfMemory;
        return nullptr;
    }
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
    const PixelRect area = Intersect(rect, mImpl->Drawable());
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
        return mImpl->DrawLayer(area, CAIRO_FORMAT_ARGB32, [&](cairo_t* cr) {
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
    if (destination.width <= 0 || destination.height <= 0)
        return mImpl->Report(Status::Ok);
    return DrawImageRect(image,
                         {static_cast<float>(destination.x), static_cast<float>(destination.y),
                          static_cast<float>(destination.width), static_cast<float>(destination.height)},
                         {0.0f, 0.0f, static_cast<float>(image.Width()), static_cast<float>(image.Height())});
}

Status Graphics::ResetTransform()
{
    cairo_matrix_init_identity(&mImpl->world);
    return mImpl->Report(Status::Ok);
}

Status Graphics::TranslateTransform(float dx, float dy, MatrixOrder order)
{
    if (!Finite(dx) || !Finite(dy) || (order != MatrixOrder::Prepend && order != MatrixOrder::Append))
        return mImpl->Report(Status::InvalidParameter);
    cairo_matrix_t& world = mImpl->world;
    if (order == MatrixOrder::Prepend && world.xy == 0.0 && world.yx == 0.0) {
        // An axis-aligned transform, as every frame's is, moves by the step scaled: what
        // the product below gives, without its terms that are zero.
        world.x0 += world.xx * dx;
        world.y0 += world.yy * dy;
        return mImpl->Report(Status::Ok);
    }
    cairo_matrix_t step;
    cairo_matrix_init_translate(&step, dx, dy);
    // Prepend: the step acts first, on world coordinates; append: on what the
    // transform made of them.
    if (order == MatrixOrder::Prepend)
        cairo_matrix_multiply(&mImpl->world, &step, &mImpl->world);
    else
        cairo_matrix_multiply(&mImpl->world, &mImpl->world, &step);
    return mImpl->Report(Status::Ok);
}

Status Graphics::ScaleTransform(float sx, float sy, MatrixOrder order)
{
    // A zero scale would leave no inverse for sampling images and patterns.
    if (!Finite(sx) || !Finite(sy) || sx == 0.0f || sy == 0.0f ||
        (order != MatrixOrder::Prepend && order != MatrixOrder::Append))
        return mImpl->Report(Status::InvalidParameter);
    cairo_matrix_t step;
    cairo_matrix_init_scale(&step, sx, sy);
    if (order == MatrixOrder::Prepend)
        cairo_matrix_multiply(&mImpl->world, &step, &mImpl->world);
    else
        cairo_matrix_multiply(&mImpl->world, &mImpl->world, &step);
    return mImpl->Report(Status::Ok);
}

Status Graphics::SetClip(const RectF& rect)
{
    if (!Finite(rect.x) || !Finite(rect.y) || !Finite(rect.width) || !Finite(rect.height))
        return mImpl->Report(Status::InvalidParameter);
    mImpl->clipped = true;
    mImpl->clipResolved = false;
    mImpl->clipBox = {rect.x, rect.y, static_cast<double>(rect.x) + rect.width,
                      static_cast<double>(rect.y) + rect.height};
    mImpl->clipWorld = mImpl->world;
    return mImpl->Report(Status::Ok);
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    if (hint < TextRenderingHint::SystemDefault || hint > TextRenderingHint::ClearTypeGridFit)
        return mImpl->Report(Status::InvalidParameter);
    mImpl->textHint = hint;
    return mImpl->Report(Status::Ok);
}

float Graphics::GetDpiX() const { return mImpl->target->GetHorizontalResolution(); }

Status Graphics::Flush(FlushIntention intention)
{
    // Every call draws before it returns, so there is never anything left to wait for.
    if (intention != FlushIntention::Flush && intention != FlushIntention::Sync)
        return mImpl->Report(Status::InvalidParameter);
    return mImpl->Report(Status::Ok);
}

Status Graphics::Clear(uint32_t argb)
{
    Bitmap::Impl& bitmap = mImpl->target->GetImpl();
    for (int32_t y = 0; y < bitmap.height; ++y)
        std::fill_n(bitmap.Row(y), bitmap.width, argb);
    return mImpl->Report(Status::Ok);
}

namespace {

bool FinitePoints(std::span<const PointF> points)
{
    return std::all_of(points.begin(), points.end(), [](PointF p) { return Finite(p.x) && Finite(p.y); });
}

bool FinitePath(const Path& path)
{
    return std::all_of(path.Figures().begin(), path.Figures().end(),
                       [](const Path::Figure& f) { return FinitePoints(f.points); });
}

bool WithinImage(const PixelRect& r, const Bitmap::Impl& image)
{
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.width <= image.width - r.x &&
           r.height <= image.height - r.y;
}

void TracePath(cairo_t* cr, const Path& path)
{
    for (const Path::Figure& figure : path.Figures()) {
        if (figure.points.empty())
            continue;
        cairo_move_to(cr, figure.points[0].x, figure.points[0].y);
        for (size_t i = 1; i < figure.points.size(); ++i)
            cairo_line_to(cr, figure.points[i].x, figure.points[i].y);
        if (figure.closed)
            cairo_close_path(cr);
    }
}

cairo_extend_t Extend(WrapMode wrap)
{
    switch (wrap) {
    case WrapMode::Tile:
        return CAIRO_EXTEND_REPEAT;
    case WrapMode::Clamp:
        return CAIRO_EXTEND_NONE; // nothing outside the image
    default:
        return CAIRO_EXTEND_REFLECT;
    }
}

} // namespace

Status Graphics::Impl::BrushPaint(const Brush& brush, Pattern& holder, Paint* paint) const
{
    if (brush.kind == Brush::Kind::Solid) {
        paint->argb = brush.argb;
        return Status::Ok;
    }
    if (brush.image == nullptr || !WithinImage(brush.source, brush.image->GetImpl()) || brush.wrap < WrapMode::Tile ||
        brush.wrap > WrapMode::Clamp)
        return Status::InvalidParameter;
    Surface copy = PremultipliedCopy(brush.image->GetImpl(), brush.source);
    if (!copy)
        return Status::OutOfMemory;
    holder.reset(cairo_pattern_create_for_surface(copy.get()));
    cairo_pattern_set_extend(holder.get(), Extend(brush.wrap));
    cairo_pattern_set_filter(holder.get(), Filter());
    paint->pattern = holder.get();
    return Status::Ok;
}

namespace {

// The pixels a rectangle covers when it is drawn without anti-aliasing through a
// translation and its edges fall on whole pixels: those whose centres lie inside it,
// the left and top edges included. False when that does not hold, or the edges are too
// far out to count in 32 bits.
bool WholePixelRect(const Graphics::Impl& impl, const RectF& rect, PixelRect* pixels)
{
    if (impl.Smooth() || !TranslationOnly(impl.world))
        return false;
    const double left = rect.x + impl.world.x0;
    const double top = rect.y + impl.world.y0;
    const double right = static_cast<double>(rect.x) + rect.width + impl.world.x0;
    const double bottom = static_cast<double>(rect.y) + rect.height + impl.world.y0;
    constexpr double kFar = 1 << 30;
    for (const double edge : {left, top, right, bottom}) {
        if (edge != std::floor(edge) || edge < -kFar || edge > kFar)
            return false;
    }
    *pixels = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
               static_cast<int32_t>(bottom - top)};
    return true;
}

} // namespace

// A solid colour over whole pixels is what Composite makes of full coverage, put down
// without a coverage mask: an opaque colour or a copy lands as it is, a translucent one
// over each pixel.
void Graphics::Impl::FillCovered(const PixelRect& area, uint32_t argb)
{
    Bitmap::Impl& bitmap = target->GetImpl();
    if (compositing == CompositingMode::SourceCopy || argb >> 24 == 255) {
        for (int32_t y = 0; y < area.height; ++y)
            std::fill_n(bitmap.Row(area.y + y) + area.x, area.width, argb);
        return;
    }
    if (argb >> 24 == 0)
        return;
    const double solidAlpha = (argb >> 24) / 255.0;
    const double solid[3] = {((argb >> 16) & 0xFF) * solidAlpha, ((argb >> 8) & 0xFF) * solidAlpha,
                             (argb & 0xFF) * solidAlpha};
    for (int32_t y = 0; y < area.height; ++y) {
        uint32_t* to = bitmap.Row(area.y + y) + area.x;
        for (int32_t x = 0; x < area.width; ++x)
            to[x] = OverPremultiplied(solidAlpha, solid, to[x]);
    }
}

Status Graphics::FillRectangle(const Brush& brush, const RectF& rect)
{
    if (!FiniteRect(rect))
        return mImpl->Report(Status::InvalidParameter);
    Pattern holder;
    Paint paint;
    if (const Status s = mImpl->BrushPaint(brush, holder, &paint); s != Status::Ok)
        return mImpl->Report(s);
    if (rect.width <= 0 || rect.height <= 0)
        return mImpl->Report(Status::Ok);
    // Most fills of a frame are a colour on whole pixels, which needs no rasteriser.
    if (PixelRect pixels; paint.pattern == nullptr && WholePixelRect(*mImpl, rect, &pixels)) {
        mImpl->FillCovered(Intersect(pixels, mImpl->Drawable()), paint.argb);
        return mImpl->Report(Status::Ok);
    }
    return mImpl->PaintShape([&](cairo_t* cr) { cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height); },
                             nullptr, paint);
}

Status Graphics::DrawRectangle(const Pen& pen, const RectF& rect)
{
    if (!FiniteRect(rect) || !Finite(pen.width) || pen.width < 0)
        return mImpl->Report(Status::InvalidParameter);
    return mImpl->PaintShape([&](cairo_t* cr) { cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height); }, &pen,
                             Paint{pen.argb, nullptr});
}

Status Graphics::DrawLine(const Pen& pen, PointF from, PointF to)
{
    const PointF points[2] = {from, to};
    if (!FinitePoints(points) || !Finite(pen.width) || pen.width < 0)
        return mImpl->Report(Status::InvalidParameter);
    return mImpl->PaintShape(
        [&](cairo_t* cr) {
            cairo_move_to(cr, from.x, from.y);
            cairo_line_to(cr, to.x, to.y);
        },
        &pen, Paint{pen.argb, nullptr});
}

Status Graphics::DrawPath(const Pen& pen, const Path& path)
{
    if (!FinitePath(path) || !Finite(pen.width) || pen.width < 0)
        return mImpl->Report(Status::InvalidParameter);
    return mImpl->PaintShape([&](cairo_t* cr) { TracePath(cr, path); }, &pen, Paint{pen.argb, nullptr});
}

Status Graphics::FillPath(const Brush& brush, const Path& path)
{
    if (!FinitePath(path))
        return mImpl->Report(Status::InvalidParameter);
    Pattern holder;
    Paint paint;
    if (const Status s = mImpl->BrushPaint(brush, holder, &paint); s != Status::Ok)
        return mImpl->Report(s);
    return mImpl->PaintShape([&](cairo_t* cr) { TracePath(cr, path); }, nullptr, paint);
}

Status Graphics::DrawImageRect(Bitmap& image, const RectF& destination, const RectF& source)
{
    Bitmap::Impl& from = image.GetImpl();
    if (!FiniteRect(destination) || !FiniteRect(source) || source.x < 0 || source.y < 0 || source.width <= 0 ||
        source.height <= 0 || static_cast<double>(source.x) + source.width > from.width ||
        static_cast<double>(source.y) + source.height > from.height)
        return mImpl->Report(Status::InvalidParameter);
    if (destination.width <= 0 || destination.height <= 0)
        return mImpl->Report(Status::Ok);
    // Only the whole pixels the source rectangle touches are copied, before drawing, so
    // an image drawn onto itself reads its old pixels.
    const int32_t left = static_cast<int32_t>(std::floor(source.x));
    const int32_t top = static_cast<int32_t>(std::floor(source.y));
    const PixelRect copied{left, top,
                           static_cast<int32_t>(std::ceil(static_cast<double>(source.x) + source.width)) - left,
                           static_cast<int32_t>(std::ceil(static_cast<double>(source.y) + source.height)) - top};
    Surface copy = PremultipliedCopy(from, copied);
    if (!copy)
        return mImpl->Report(Status::OutOfMemory);
    Pattern pattern(cairo_pattern_create_for_surface(copy.get()));
    // World to the copy's pixels: into the destination's corner, scaled to the source.
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, static_cast<double>(source.x) - left, static_cast<double>(source.y) - top);
    cairo_matrix_scale(&matrix, static_cast<double>(source.width) / destination.width,
                       static_cast<double>(source.height) / destination.height);
    cairo_matrix_translate(&matrix, -static_cast<double>(destination.x), -static_cast<double>(destination.y));
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    cairo_pattern_set_filter(pattern.get(), mImpl->Filter());
    // Edge pixels are repeated outward, so a scaled image does not fade at its border.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    // An image's edges are pixel edges whatever the pixel offset mode: sampled at pixel
    // centres, a one-to-one draw copies and a doubling repeats each pixel exactly.
    const double x1 = static_cast<double>(destination.x) + destination.width;
    const double y1 = static_cast<double>(destination.y) + destination.height;
    const cairo_matrix_t world = mImpl->world;
    return mImpl->PaintCovered(TransformBox(world, destination.x, destination.y, x1, y1),
                               Paint{0, pattern.get()}, [&](cairo_t* cr) {
                                   cairo_transform(cr, &world);
                                   cairo_rectangle(cr, destination.x, destination.y, destination.width,
                                                   destination.height);
                                   cairo_fill(cr);
                               });
}

Status Graphics::DrawImagePoint(Bitmap& image, PointF at, const PixelRect& source)
{
    Bitmap::Impl& from = image.GetImpl();
    if (!Finite(at.x) || !Finite(at.y) || !WithinImage(source, from))
        return mImpl->Report(Status::InvalidParameter);
    const cairo_matrix_t& world = mImpl->world;
    if (TranslationOnly(world)) {
        const double x = at.x + world.x0;
        const double y = at.y + world.y0;
        if (x == std::floor(x) && y == std::floor(y)) {
            // Whole pixels: a straight copy, exact whatever the alpha.
            CopyStraight(from, source, mImpl->target->GetImpl(), ClampToInt(x), ClampToInt(y), mImpl->Drawable(),
                         mImpl->compositing);
            return mImpl->Report(Status::Ok);
        }
    }
    return DrawImageRect(image, {at.x, at.y, static_cast<float>(source.width), static_cast<float>(source.height)},
                         {static_cast<float>(source.x), static_cast<float>(source.y), static_cast<float>(source.width),
                          static_cast<float>(source.height)});
}

Status Graphics::DrawCachedBitmap(CachedBitmap& cached, int32_t x, int32_t y)
{
    // Drawn at natural size: the transform moves the corner and scales nothing, as a
    // copy prepared for the surface is meant to be put down as it is.
    double dx = x, dy = y;
    cairo_matrix_transform_point(&mImpl->world, &dx, &dy);
    const int32_t left = ClampToInt(std::floor(dx + 0.5));
    const int32_t top = ClampToInt(std::floor(dy + 0.5));
    CachedBitmap::Impl& copy = cached.GetImpl();
    const PixelRect area = Intersect({left, top, copy.width, copy.height}, mImpl->Drawable());
    Bitmap::Impl& bitmap = mImpl->target->GetImpl();
    cairo_surface_t* pixels = copy.pixels.get();
    for (int32_t row = 0; row < area.height; ++row) {
        const uint32_t* in = SurfaceRow(pixels, area.y - top + row) + (area.x - left);
        uint32_t* out = bitmap.Row(area.y + row) + area.x;
        for (int32_t col = 0; col < area.width; ++col) {
            const uint32_t pixel = in[col];
            if (mImpl->compositing == CompositingMode::SourceCopy) {
                if (pixel != Premultiply(out[col]))
                    out[col] = Unpremultiply(pixel);
            } else if (pixel >> 24 == 255) {
                out[col] = pixel;
            } else if (pixel >> 24 != 0) {
                out[col] = Over(pixel, out[col], false);
            }
        }
    }
    return mImpl->Report(Status::Ok);
}

std::unique_ptr<CachedBitmap> MakeCachedBitmap(std::unique_ptr<CachedBitmap::Impl> impl)
{
    return std::unique_ptr<CachedBitmap>(new CachedBitmap(std::move(impl)));
}

CachedBitmap::CachedBitmap(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

CachedBitmap::~CachedBitmap() = default;

std::unique_ptr<CachedBitmap> CachedBitmap::Create(Bitmap& source, Graphics& /*graphics*/, Status* status)
{
    // Every surface of ours takes the same premultiplied pixels, so the graphics only
    // says where the copy is meant to go.
    Bitmap::Impl& from = source.GetImpl();
    Surface pixels = PremultipliedCopy(from, {0, 0, from.width, from.height});
    if (!pixels) {
        if (status != nullptr)
            *status = Status::OutOfMemory;
        return nullptr;
    }
    auto impl = std::make_unique<CachedBitmap::Impl>();
    impl->width = from.width;
    impl->height = from.height;
    impl->pixels = std::move(pixels);
    if (status != nullptr)
        *status = Status::Ok;
    return MakeCachedBitmap(std::move(impl));
}

Status Graphics::LastStatus() const { return mImpl->last; }

} // namespace Platform::Imaging
