#include "QSFramework/Renderer/Gdi/GDIRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "Platform/Time.h"
#include "Platform/Windowing.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace Imaging = Platform::Imaging;

namespace {

constexpr int32_t kUnitPixel = static_cast<int32_t>(Imaging::Unit::Pixel);
constexpr int32_t kUnitPoint = static_cast<int32_t>(Imaging::Unit::Point);

// Offsets of polyline shapes go into the translation as doubles, limited to 2^52 so
// that adding and taking them off again gives back the translation exactly.
constexpr double kOffsetLimit = 4503599627370496.0;
// Source rectangles reach the image layer in single precision, limited to 2^23, where
// floats still hold every whole number.
constexpr float kSourceLimit = 8388608.0f;
// A scale this close to 1 draws the cached path itself rather than a scaled copy.
constexpr float kUnitScaleTolerance = 1.1920929e-6f;
// Where text is measured: large enough never to wrap or cut a line.
constexpr float kMeasureLayoutSize = 9999.0f;

// The application's clock when there is an application, else the platform's, in the
// same 32-bit wrapping milliseconds.
uint32_t ClockMilliseconds()
{
    if (const LFrameworkApp* app = LFrameworkApp::GetInstance())
        return app->GetMilliseconds();
    return static_cast<uint32_t>(Platform::MonotonicMilliseconds());
}

double ClampOffset(float value)
{
    if (std::isnan(value))
        return 0.0;
    return std::clamp(static_cast<double>(value), -kOffsetLimit, kOffsetLimit);
}

float ClampSource(int32_t value)
{
    return std::clamp(static_cast<float>(value), -kSourceLimit, kSourceLimit);
}

Imaging::RectF ToRectF(const IntRect& rect)
{
    return {static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
            static_cast<float>(rect.height)};
}

Imaging::PixelRect ToPixelRect(const IntRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// The modes every frame draws with: no anti-aliasing, nearest-neighbour sampling and
// pixel centres on whole coordinates, so that unscaled drawing is exact.
void SetFrameModes(Imaging::Graphics& graphics)
{
    graphics.SetSmoothingMode(Imaging::SmoothingMode::HighSpeed);
    graphics.SetInterpolationMode(Imaging::InterpolationMode::NearestNeighbor);
    graphics.SetPixelOffsetMode(Imaging::PixelOffsetMode::HighSpeed);
    graphics.SetCompositingMode(Imaging::CompositingMode::SourceOver);
}

const LGDIRenderContextInfo* AsOffscreenGdiContext(const ConstRCPtr<LRenderContextInfo>& context)
{
    const auto* gdi = dynamic_cast<const LGDIRenderContextInfo*>(context.Get());
    return gdi != nullptr && gdi->IsOffscreen() ? gdi : nullptr;
}

} // namespace

uint32_t LGDIRenderer::CashableBitmapDescriptor::Bucket(const CashableBitmapDescriptor& key)
{
    const Imaging::Bitmap* image = key.bitmap ? key.bitmap->GetGdiplusBitmap() : nullptr;
    return GetBits<8, 4, uintptr_t>(reinterpret_cast<uintptr_t>(image));
}

Imaging::Status LGDIRenderer::LGraphicsPath::Draw(Imaging::Graphics& graphics, const Imaging::Pen& pen,
                                                  const FloatPoint* scale) const
{
    if (scale == nullptr)
        return graphics.DrawPath(pen, mPath);
    Imaging::Path scaled(mPath);
    scaled.Scale(scale->x, scale->y);
    return graphics.DrawPath(pen, scaled);
}

Imaging::Status LGDIRenderer::LGraphicsPath::Fill(Imaging::Graphics& graphics, const Imaging::Brush& brush,
                                                  const FloatPoint* scale) const
{
    if (scale == nullptr)
        return graphics.FillPath(brush, mPath);
    Imaging::Path scaled(mPath);
    scaled.Scale(scale->x, scale->y);
    return graphics.FillPath(brush, scaled);
}

LGDIRenderer::LGDIRenderer()
    : mMeasuringBitmap(Imaging::Bitmap::Create(1, 1, nullptr)), mLastPurgeTime(ClockMilliseconds())
{
    const int32_t resolution = Platform::GetScreenResolution();
    if (resolution > 0)
        mScreenResolution = resolution;
    // Text is measured at the screen's resolution, as it is drawn, and converted to 96
    // dots per inch afterwards.
    if (mMeasuringBitmap)
        mMeasuringBitmap->SetResolution(static_cast<float>(mScreenResolution), static_cast<float>(mScreenResolution));
}

LGDIRenderer::~LGDIRenderer() = default;

Imaging::Graphics& LGDIRenderer::CurrentGraphics() const
{
    return mCurrentContextRCPtr->GetDrawingSurface()->GetGraphics();
}

Result LGDIRenderer::InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                           ConstRCPtr<LRenderContextInfo>& context)
{
    try {
        context = ConstRCPtr<LRenderContextInfo>(new LGDIRenderContextInfo(viewport, window, offscreen));
    } catch (const std::bad_alloc&) {
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

Result LGDIRenderer::RenderStart(const ConstRCPtr<LRenderContextInfo>& context)
{
    // Checked before the base pushes it: another renderer's context has no surfaces to
    // draw on.
    const auto* gdi = dynamic_cast<const LGDIRenderContextInfo*>(context.Get());
    if (context && gdi == nullptr)
        QS_THROW(InvalidArgument, "RenderStart needs a context of this renderer");
    LRenderer::RenderStart(context);
    ++mStartedContexts;
    mTranslatedGraphics = nullptr;
    mCurrentContextRCPtr = gdi;
    gdi->PrepareFrame();

    Imaging::Graphics& graphics = CurrentGraphics();
    const float dpi = graphics.GetDpiX();
    mTextScale = dpi > 0.0f ? 96.0f / dpi : 1.0f;
    SetFrameModes(graphics);
    const DoublePoint& translation = gdi->GetCurrentState().translation;
    if (mStartedContexts == 1) {
        // The surface's graphics keeps its transform from the last frame, which already
        // holds a translation the context kept; translating on top of it would count it
        // twice, so the frame starts from the translation alone.
        graphics.ResetTransform();
        if (translation.x != 0.0 || translation.y != 0.0)
            graphics.TranslateTransform(static_cast<float>(translation.x), static_cast<float>(translation.y),
                                        Imaging::MatrixOrder::Append);
    }
    return QS_S_OK;
}

Result LGDIRenderer::RenderFinish(const ConstRCPtr<LRenderContextInfo>& context)
{
    if (mCurrentContextRCPtr) {
        mCurrentContextRCPtr->Present();
        mCurrentContextRCPtr.Reset();
    }
    LRenderer::RenderFinish(context);
    --mStartedContexts;
    mTranslatedGraphics = nullptr;
    // The outer context goes on with the modes it was started with.
    mCurrentContextRCPtr = dynamic_cast<const LGDIRenderContextInfo*>(GetActiveContext());

    // Nested frames count too: a window that only ever draws inside another frame still
    // lets go of the bitmaps it stopped using.
    const uint32_t now = ClockMilliseconds();
    if (static_cast<int32_t>(now - mLastPurgeTime) > kBitmapPurgeMilliseconds) {
        mBitmapCache.Purge();
        mLastPurgeTime = now;
    }
    return QS_S_OK;
}

void LGDIRenderer::SetClipRect(const DoubleRect& clip)
{
    LRenderer::SetClipRect(clip);
    if (!mCurrentContextRCPtr)
        return;
    const DoubleRect& stored = GetCurrentState().clipRect;
    CurrentGraphics().SetClip({static_cast<float>(stored.x), static_cast<float>(stored.y),
                               static_cast<float>(stored.width), static_cast<float>(stored.height)});
}

void LGDIRenderer::Translate(const DoublePoint& offset)
{
    LRenderer::Translate(offset);
    if (!mCurrentContextRCPtr)
        return;
    const DoublePoint& translation = GetCurrentState().translation;
    Imaging::Graphics& graphics = CurrentGraphics();
    if (&graphics == mTranslatedGraphics && translation == mTranslatedTo)
        return;
    graphics.ResetTransform();
    graphics.TranslateTransform(static_cast<float>(translation.x), static_cast<float>(translation.y),
                                Imaging::MatrixOrder::Prepend);
    mTranslatedGraphics = &graphics;
    mTranslatedTo = translation;
}

Result LGDIRenderer::GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top, int32_t& bottom)
{
    if (!font)
        return QS_E_INVALIDARG;
    const GDIFontEntry& entry = mFontCache.Lookup(font, kUnitPixel, 1.0f);
    lineHeight = entry.lineHeight;
    top = entry.top;
    bottom = entry.bottom;
    return QS_S_OK;
}

FloatRect LGDIRenderer::MeasureText(const WString& text, const ConstRCPtr<LFont>& font)
{
    if (text.GetLength() == 0 || !font)
        return {0, 0, 0, 0};
    const GDIFontEntry& entry = mFontCache.Lookup(font, kUnitPoint, 1.0f);
    int32_t lineHeight = 0, top = 0, bottom = 0;
    GetFontMetrics(font, lineHeight, top, bottom);

    float w = 0.0f;
    if (entry.font && mMeasuringBitmap) {
        std::unique_ptr<Imaging::Graphics> graphics = Imaging::Graphics::FromBitmap(*mMeasuringBitmap, nullptr);
        if (graphics) {
            graphics->SetTextRenderingHint(Imaging::TextRenderingHint::AntiAlias);
            Imaging::RectF bounds;
            // A failed measurement leaves the bounds empty: the text then measures 0 wide.
            if (graphics->MeasureCharacterRange(ToU16String(text), *entry.font,
                                                {0, 0, kMeasureLayoutSize, kMeasureLayoutSize}, 0, text.GetLength(),
                                                &bounds) == Imaging::Status::Ok)
                w = bounds.x + bounds.width;
        }
    }
    return {0.0f, static_cast<float>(top), static_cast<float>(MeasuredPixels(w)), static_cast<float>(lineHeight)};
}

bool LGDIRenderer::MeasurePrefixExtents(const WString& text, const ConstRCPtr<LFont>& font, std::vector<double>& rights)
{
    const size_t count = static_cast<size_t>(std::max(text.GetLength(), 0)) + 1;
    // Where MeasureText finds nothing to measure or fails, every prefix measures 0 wide.
    const auto none = [&rights, count] {
        rights.assign(count, 0.0);
        return true;
    };
    if (count == 1 || !font)
        return none();
    const GDIFontEntry& entry = mFontCache.Lookup(font, kUnitPoint, 1.0f);
    if (!entry.font || !mMeasuringBitmap)
        return none();
    std::unique_ptr<Imaging::Graphics> graphics = Imaging::Graphics::FromBitmap(*mMeasuringBitmap, nullptr);
    if (!graphics)
        return none();
    graphics->SetTextRenderingHint(Imaging::TextRenderingHint::AntiAlias);
    // The pens become the widths in place: one long line's worth of memory, not two.
    std::vector<double> pens;
    if (graphics->MeasureCharacterPositions(ToU16String(text), *entry.font,
                                            {0, 0, kMeasureLayoutSize, kMeasureLayoutSize},
                                            &pens) != Imaging::Status::Ok ||
        pens.size() != count)
        return none();
    // The same sums in the same precision as a prefix's own range box.
    const double left = pens.front();
    pens.front() = 0.0;
    for (size_t i = 1; i < pens.size(); ++i)
        pens[i] = MeasuredPixels(static_cast<float>(left) + static_cast<float>(pens[i] - left));
    rights = std::move(pens);
    return true;
}

int32_t LGDIRenderer::MeasuredPixels(float w) const
{
    const float w96 = mScreenResolution == 96 ? w : 9600.0f / static_cast<float>(mScreenResolution) * w / 100.0f;
    int32_t width = TruncateClamped<int32_t>(w96 + 0.9999f);
    if (width > 0)
        width += 3;
    return width;
}

void LGDIRenderer::DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                            const Color& color)
{
    if (!mCurrentContextRCPtr || !font)
        return;
    const GDIFontEntry& entry = mFontCache.Lookup(font, kUnitPoint, mTextScale);
    // A font the system does not have shows nothing.
    if (!entry.font)
        return;
    Imaging::Graphics& graphics = CurrentGraphics();
    graphics.SetTextRenderingHint(Imaging::TextRenderingHint::AntiAlias);
    // The drawing call puts the baseline one cell ascent, a fraction, below the layout's
    // top. The line box this renderer measures (and the OpenGL renderer draws) has its
    // baseline a whole-pixel ascent below its top, so the layout starts the difference
    // lower: the same text then stands on the same row in both renderers and inside its
    // measured box, rather than one to two pixels above it.
    const GDIFontEntry& metrics = mFontCache.Lookup(font, kUnitPixel, 1.0f);
    float layoutTop = static_cast<float>(position.y);
    if (metrics.family) {
        const float em = static_cast<float>(metrics.family->GetEmHeight(metrics.style));
        const float ascent = static_cast<float>(metrics.family->GetCellAscent(metrics.style));
        if (em > 0.0f)
            layoutTop += static_cast<float>(-metrics.top) - ascent * 96.0f * metrics.size / (em * 72.0f);
    }
    // Up to the first NUL, as far as a text reaches for the drawing call.
    const std::u16string shown(text.GetString());
    graphics.DrawString(shown, *entry.font, {static_cast<float>(position.x), layoutTop, 0.0f, 0.0f},
                        Imaging::Brush::Solid(WeightedARGB(color)));
}

uint32_t LGDIRenderer::WeightedARGB(const Color& color)
{
    Color weighted = color;
    weighted.alpha *= GetDrawingWeight();
    return weighted.ToARGB();
}

void LGDIRenderer::FrameRect(const IntRect& rect, const Color& color, float lineWidth)
{
    if (!mCurrentContextRCPtr)
        return;
    CurrentGraphics().DrawRectangle({WeightedARGB(color), lineWidth}, ToRectF(rect));
}

void LGDIRenderer::FillRect(const IntRect& rect, const Color& color, bool blend)
{
    if (!mCurrentContextRCPtr)
        return;
    if (blend) {
        CurrentGraphics().FillRectangle(Imaging::Brush::Solid(WeightedARGB(color)), ToRectF(rect));
        return;
    }
    // Set, not blended, at device pixels; cut to the surface so that a rectangle
    // reaching past it never writes outside the bitmap.
    Imaging::Bitmap& bitmap = mCurrentContextRCPtr->GetDrawingSurface()->GetBitmap();
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, bitmap.Width());
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, bitmap.Height());
    if (left >= right || top >= bottom)
        return;
    Imaging::LockedPixels locked;
    const Imaging::PixelRect area{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                  static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
    if (bitmap.LockBits(area, Imaging::LockMode::Write, &locked) != Imaging::Status::Ok)
        return;
    const uint32_t argb = color.ToARGB();
    for (int32_t y = 0; y < locked.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(locked.scan0 + static_cast<ptrdiff_t>(y) * locked.stride);
        std::fill(row, row + locked.width, argb);
    }
    bitmap.UnlockBits(&locked);
}

void LGDIRenderer::FillColorRectList(const ColorRectListT<float>& list, const DoublePoint& origin, bool /*cache*/)
{
    if (!mCurrentContextRCPtr)
        return;
    Translate(origin);
    const double sx = list.scaleX;
    const double sy = list.scaleY;
    // The first rectangle lies on top, so the last is drawn first.
    for (size_t i = std::min(list.rects.size(), list.colors.size()); i > 0; --i) {
        const FloatRect& r = list.rects[i - 1];
        Color color;
        color.SetFromARGB(list.colors[i - 1]);
        const IntRect rect{RoundHalfAway<int32_t>(sx * r.x), RoundHalfAway<int32_t>(sy * r.y),
                           RoundHalfAway<int32_t>(sx * r.width), RoundHalfAway<int32_t>(sy * r.height)};
        FillRect(rect, color, true);
    }
    Translate({-origin.x, -origin.y});
}

void LGDIRenderer::DrawLine(const FloatPoint& from, const FloatPoint& to, const Color& color, float width)
{
    if (!mCurrentContextRCPtr)
        return;
    CurrentGraphics().DrawLine({WeightedARGB(color), width}, {from.x, from.y}, {to.x, to.y});
}

void LGDIRenderer::DrawLineSegments(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                    const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kSegments, shape, color, offset, scale, keep);
}

void LGDIRenderer::DrawPolyline(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kPolyline, shape, color, offset, scale, keep);
}

void LGDIRenderer::DrawPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                               const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kPolygon, shape, color, offset, scale, keep);
}

void LGDIRenderer::FillPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                               const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kFilledPolygon, shape, color, offset, scale, keep);
}

void LGDIRenderer::DrawShape(ShapeKind kind, const PolylineT<float>& shape, const Color& color,
                             const FloatPoint& offset, const FloatPoint& scale, bool keep)
{
    if (!mCurrentContextRCPtr)
        return;
    // Keyed by the shape's id, never by its address: a shape made where a freed one
    // lived must not find the old one's path.
    RCPtr<LGraphicsPath>& slot = mPathCache.Lookup(shape, false);
    if (shape.changed) {
        shape.changed = false;
        slot.Reset();
    }
    if (!slot) {
        slot = RCPtr<LGraphicsPath>(new LGraphicsPath);
        Imaging::Path& path = slot->GetPath();
        std::vector<Imaging::PointF> points;
        points.reserve(shape.points.size());
        for (const FloatPoint& p : shape.points)
            points.push_back({p.x, p.y});
        switch (kind) {
        case ShapeKind::kSegments:
            // Pairs of points; an odd last point has no partner and is left out.
            for (size_t i = 0; i + 1 < points.size(); i += 2)
                path.AddLineFigure(points[i], points[i + 1]);
            break;
        case ShapeKind::kPolyline:
            path.AddLines(points);
            break;
        case ShapeKind::kPolygon:
        case ShapeKind::kFilledPolygon:
            path.AddPolygon(points);
            break;
        }
    }

    const DoublePoint move{ClampOffset(offset.x), ClampOffset(offset.y)};
    Translate(move);
    const bool scaled = std::fabs(scale.x - 1.0f) >= kUnitScaleTolerance ||
                        std::fabs(scale.y - 1.0f) >= kUnitScaleTolerance;
    Imaging::Graphics& graphics = CurrentGraphics();
    if (kind == ShapeKind::kFilledPolygon)
        slot->Fill(graphics, Imaging::Brush::Solid(WeightedARGB(color)), scaled ? &scale : nullptr);
    else
        slot->Draw(graphics, {WeightedARGB(color), shape.lineWidth}, scaled ? &scale : nullptr);
    Translate({-move.x, -move.y});
    if (!keep)
        slot.Reset();
}

void LGDIRenderer::DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination, int32_t resizeType)
{
    if (!mCurrentContextRCPtr)
        QS_THROW(RuntimeError, "DrawBitmap outside a frame");
    Imaging::Bitmap* image = bitmap ? bitmap->GetGdiplusBitmap() : nullptr;
    // Nothing to draw, and nothing worth a cache entry.
    if (image == nullptr || destination.width <= 0 || destination.height <= 0)
        return;

    // The unscaled copy needs no layout, so any type is good for it. Checked before the
    // lookup, so that a refused call takes no cache entry from another bitmap.
    const IntRect& view = bitmap->GetViewRect();
    const bool unscaled = ClampSource(view.width) == static_cast<float>(destination.width) &&
                          ClampSource(view.height) == static_cast<float>(destination.height);
    if (!unscaled && (resizeType < kResizeStretch || resizeType > kResizeFit))
        QS_THROW(InvalidArgument, "Invalid ResizeType passed to DrawBitmap.");

    const int32_t layout = unscaled ? kResizeStretch : resizeType;
    // A weight below 1 draws a copy faded for this call alone: a cache entry per weight
    // would fill the cache while a look fades.
    const float weight = GetDrawingWeight();
    if (weight <= 0.0f)
        return;
    if (weight < 1.0f) {
        if (std::unique_ptr<Imaging::Bitmap> laidOut =
                LayOutBitmap(*image, view, destination.width, destination.height, layout))
            DrawWeighted(*laidOut, destination, weight);
        return;
    }

    const CashableBitmapDescriptor key{bitmap, destination.width, destination.height, resizeType};
    RCPtr<LCachedBitmap>& slot = mBitmapCache.Lookup(key, false);
    if (!slot) {
        std::unique_ptr<Imaging::Bitmap> laidOut =
            LayOutBitmap(*image, view, destination.width, destination.height, layout);
        if (!laidOut)
            return;
        slot = RCPtr<LCachedBitmap>(
            new LCachedBitmap(Imaging::CachedBitmap::Create(*laidOut, CurrentGraphics(), nullptr)));
    }
    if (Imaging::CachedBitmap* cached = slot->Get())
        CurrentGraphics().DrawCachedBitmap(*cached, destination.x, destination.y);
}

std::unique_ptr<Imaging::Bitmap> LGDIRenderer::LayOutBitmap(Imaging::Bitmap& image, const IntRect& view,
                                                            int32_t width, int32_t height, int32_t resizeType)
{
    const float sx = ClampSource(view.x);
    const float sy = ClampSource(view.y);
    const float sw = ClampSource(view.width);
    const float sh = ClampSource(view.height);
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    if (sw <= 0.0f || sh <= 0.0f)
        return {};

    std::unique_ptr<Imaging::Bitmap> rendered = Imaging::Bitmap::Create(width, height, nullptr);
    if (!rendered)
        return {};
    const float dpi = mCurrentContextRCPtr->GetDrawingSurface()->GetBitmap().GetHorizontalResolution();
    rendered->SetResolution(dpi, dpi);
    std::unique_ptr<Imaging::Graphics> graphics = Imaging::Graphics::FromBitmap(*rendered, nullptr);
    if (!graphics)
        return {};
    // Scaled and tiled copies are made with the frame's modes: nearest-neighbour,
    // without smoothing.
    SetFrameModes(*graphics);

    const Imaging::RectF source{sx, sy, sw, sh};
    if (resizeType == kResizeStretch) {
        graphics->DrawImageRect(image, {0, 0, W, H}, source);
    } else if (resizeType == kResizeTile && W / sw < 3.0f && H / sh < 3.0f) {
        // Columns outer, rows inner; tiles past the edge are cut by the bitmap.
        for (float x = 0; x < W; x += sw) {
            for (float y = 0; y < H; y += sh)
                graphics->DrawImageRect(image, {x, y, sw, sh}, source);
        }
    } else if (resizeType == kResizeTile) {
        // Many repetitions: one fill with the image as a repeating brush.
        std::unique_ptr<Imaging::Bitmap> tiled = Imaging::Bitmap::Create(width, height, nullptr);
        std::unique_ptr<Imaging::Graphics> tiler = tiled ? Imaging::Graphics::FromBitmap(*tiled, nullptr) : nullptr;
        if (tiler) {
            tiler->FillRectangle(Imaging::Brush::Texture(image, ToPixelRect(view), Imaging::WrapMode::Tile),
                                 {0, 0, W, H});
            tiler.reset();
            graphics->DrawImageRect(*tiled, {0, 0, W, H}, {0, 0, W, H});
        }
    } else if (resizeType == kResizeCenter) {
        graphics->DrawImageRect(image, {(W - sw) / 2, (H - sh) / 2, sw, sh}, source);
    } else {
        const FloatRect fit = UniformFitRect(W, H, sw, sh);
        graphics->DrawImageRect(image, {fit.x, fit.y, fit.width, fit.height}, source);
    }
    graphics.reset();
    return rendered;
}

void LGDIRenderer::DrawWeighted(Imaging::Bitmap& laidOut, const IntRect& destination, float weight)
{
    // The laid-out copy is this call's own, so its alpha is scaled in place.
    const uint32_t factor = static_cast<uint32_t>(std::lround(weight * 255.0f));
    Imaging::LockedPixels locked;
    if (laidOut.LockBits({0, 0, laidOut.Width(), laidOut.Height()}, Imaging::LockMode::ReadWrite, &locked) !=
        Imaging::Status::Ok)
        return;
    for (int32_t y = 0; y < locked.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(locked.scan0 + static_cast<ptrdiff_t>(y) * locked.stride);
        for (int32_t x = 0; x < locked.width; ++x) {
            const uint32_t alpha = ((row[x] >> 24) * factor + 127u) / 255u;
            row[x] = (row[x] & 0x00FFFFFFu) | alpha << 24;
        }
    }
    laidOut.UnlockBits(&locked);
    CurrentGraphics().DrawImagePoint(laidOut, {static_cast<float>(destination.x), static_cast<float>(destination.y)},
                                     {0, 0, laidOut.Width(), laidOut.Height()});
}

Result LGDIRenderer::DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                                     const IntRect& sourceRect)
{
    const LGDIRenderContextInfo* gdi = AsOffscreenGdiContext(source);
    if (gdi == nullptr)
        return QS_E_INVALIDARG;
    // Outside a frame there is nothing to draw into.
    if (!mCurrentContextRCPtr)
        return QS_E_FAIL;
    const Imaging::Status status =
        CurrentGraphics().DrawImagePoint(gdi->GetDrawingSurface()->GetBitmap(),
                                         {static_cast<float>(destination.x), static_cast<float>(destination.y)},
                                         ToPixelRect(sourceRect));
    return status == Imaging::Status::Ok ? QS_S_OK : QS_E_FAIL;
}

Result LGDIRenderer::DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset)
{
    const LGDIRenderContextInfo* gdi = AsOffscreenGdiContext(offscreen);
    if (gdi == nullptr)
        return QS_E_INVALIDARG;
    const RCPtr<LGDIRendererOffscreenSurface> previous = gdi->GetDrawingSurface();
    gdi->SwapSurfaces();
    Imaging::Graphics& graphics = gdi->GetDrawingSurface()->GetGraphics();
    Imaging::Bitmap& content = previous->GetBitmap();
    if (graphics.Clear(0) != Imaging::Status::Ok)
        return QS_E_FAIL;
    const Imaging::Status status =
        graphics.DrawImagePoint(content, {static_cast<float>(offset.x), static_cast<float>(offset.y)},
                                {0, 0, content.Width(), content.Height()});
    return status == Imaging::Status::Ok ? QS_S_OK : QS_E_FAIL;
}

} // namespace QS
