#pragma once
// The frame-buffer renderer (renderer type 1, the panel's default). Every frame is drawn
// into the drawing surface of the active LGDIRenderContextInfo and the update region's
// rectangles are copied to the window when the frame finishes.
//
// While a frame is drawn the surface's world transform is always exactly the current
// translation, and its clip the current clip taken through the transform in force when
// it was set. Three caches keep work from frame to frame: pre-scaled bitmaps (by
// bitmap, destination size and resize type; purged of what was not used for five
// minutes, tested at every RenderFinish), paths built from polyline shapes (by the
// shape's id, rebuilt when the shape says it changed or a call did not ask to keep it),
// and fonts with their metrics (kept for the renderer's life).
//
//   RCPtr<LRenderer> rendererRCPtr = LRenderer::Create(kRendererTypeGdi, clientRect, window);
//   ConstRCPtr<LRenderContextInfo> contextRCPtr;
//   rendererRCPtr->InitRenderContextInfo(viewport, window, false, contextRCPtr);
//   rendererRCPtr->RenderStart(contextRCPtr);
//   rendererRCPtr->FillRect({0, 0, 10, 10}, Color(1, 0, 0, 1), true);
//   rendererRCPtr->RenderFinish(contextRCPtr);
//
// Blended drawing (fills, frames, lines, shapes, bitmaps, text) shows the current
// state's alpha factor as a weight on its colours' alpha; a fill that sets its pixels
// does not blend and keeps its colour as given.
//
// Drawing outside a frame draws nothing, except DrawBitmap, which fails; MeasureText,
// GetFontMetrics and DrawContext need no frame.
//
// Threading: the window's user-interface thread only; no locks.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Imaging.h"
#include "QSFramework/Renderer/Gdi/GDIFontCache.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Storage/PurgableObjectCache.h"

namespace QS {

class LGDIRenderer : public LRenderer {
public:
    // The bitmap cache's key: a bitmap drawn at one size by one resize type. The
    // resize type belongs to the key, so a bitmap stretched to a size and then centred
    // in the same size is rendered again rather than shown stretched.
    struct CashableBitmapDescriptor {
        ConstRCPtr<LBitmap> bitmap;
        int32_t width = 0;
        int32_t height = 0;
        int32_t resizeType = 0;

        bool operator==(const CashableBitmapDescriptor& other) const
        {
            return bitmap == other.bitmap && width == other.width && height == other.height &&
                   resizeType == other.resizeType;
        }
        static CashableBitmapDescriptor Self(const CashableBitmapDescriptor& key) { return key; }
        // Bits 4-11 of the address of the image behind the bitmap.
        static uint32_t Bucket(const CashableBitmapDescriptor& key);
    };

    // A bitmap rendered at its destination size, prepared for the surface's graphics.
    class LCachedBitmap : public LRefCountedObject {
    public:
        explicit LCachedBitmap(std::unique_ptr<Platform::Imaging::CachedBitmap> cached) : mCached(std::move(cached)) {}
        Platform::Imaging::CachedBitmap* Get() const { return mCached.get(); }

    private:
        std::unique_ptr<Platform::Imaging::CachedBitmap> mCached;
    };

    // The path of a polyline shape, filled by the alternate rule.
    class LGraphicsPath : public LRefCountedObject {
    public:
        Platform::Imaging::Path& GetPath() { return mPath; }
        // Outlines or fills the path, scaled about the origin by `scale` when given
        // (a scaled copy; the cached path stays as built).
        Platform::Imaging::Status Draw(Platform::Imaging::Graphics& graphics, const Platform::Imaging::Pen& pen,
                                       const FloatPoint* scale) const;
        Platform::Imaging::Status Fill(Platform::Imaging::Graphics& graphics, const Platform::Imaging::Brush& brush,
                                       const FloatPoint* scale) const;

    private:
        Platform::Imaging::Path mPath;
    };

    using BitmapCache = PurgableObjectCache<LCachedBitmap, CashableBitmapDescriptor, CashableBitmapDescriptor,
                                            &CashableBitmapDescriptor::Self, 8, &CashableBitmapDescriptor::Bucket>;
    static uint64_t ShapeKey(const PolylineT<float>& shape) { return shape.GetUniqueID(); }
    // Shape ids are handed out one after another, so their low bits spread them best.
    using PathCache = PurgableObjectCache<LGraphicsPath, PolylineT<float>, uint64_t, &LGDIRenderer::ShapeKey, 8,
                                          &GetBits<8, 0, uint64_t>>;

    static constexpr int32_t kCacheEntries = 256;
    // Bitmaps not drawn for this long are dropped from the cache.
    static constexpr int32_t kBitmapPurgeMilliseconds = 300000;

    LGDIRenderer();
    ~LGDIRenderer() override;

    int32_t GetType() const override { return kRendererTypeGdi; }
    Result InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                 ConstRCPtr<LRenderContextInfo>& context) override;
    // Invalid Argument, nothing started, for a context of another renderer.
    Result RenderStart(const ConstRCPtr<LRenderContextInfo>& context) override;
    Result RenderFinish(const ConstRCPtr<LRenderContextInfo>& context) override;
    void SetClipRect(const DoubleRect& clip) override;
    void Translate(const DoublePoint& offset) override;

    // QS_E_INVALIDARG for a null font.
    Result GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top, int32_t& bottom) override;
    // (0, top, width, line height): the width in whole pixels at 96 dots per inch with
    // 3 pixels to spare; all zero for an empty text.
    FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font) override;
    // Every prefix's width from one layout of the text: advances add up, unkerned.
    bool MeasurePrefixExtents(const WString& text, const ConstRCPtr<LFont>& font, std::vector<double>& rights) override;

    void DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                  const Color& color) override;
    void FrameRect(const IntRect& rect, const Color& color, float lineWidth) override;
    // Without blending the pixels are set in the surface at device coordinates, neither
    // translated nor clipped, but never outside the surface.
    void FillRect(const IntRect& rect, const Color& color, bool blend) override;
    void FillColorRectList(const ColorRectListT<float>& list, const DoublePoint& origin, bool cache) override;
    void DrawLine(const FloatPoint& from, const FloatPoint& to, const Color& color, float width) override;
    void DrawLineSegments(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                          const FloatPoint& scale, bool keep) override;
    void DrawPolyline(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                      const FloatPoint& scale, bool keep) override;
    void DrawPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                     const FloatPoint& scale, bool keep) override;
    void FillPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                     const FloatPoint& scale, bool keep) override;
    // Runtime Error outside a frame; Invalid Argument for a resize type that is none of
    // BitmapResizeType unless the destination has the bitmap's own size. An empty
    // destination draws nothing.
    void DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination, int32_t resizeType) override;
    // QS_E_INVALIDARG for a source that is not an offscreen context of this renderer;
    // QS_E_FAIL outside a frame or when drawing fails.
    Result DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                           const IntRect& sourceRect) override;
    // QS_E_INVALIDARG as DrawContextPart; QS_E_FAIL when drawing fails.
    Result DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset) override;

private:
    enum class ShapeKind { kSegments, kPolyline, kPolygon, kFilledPolygon };

    // A measured width in device pixels as MeasureText reports it: whole pixels at 96
    // dots per inch, 3 to spare when not empty.
    int32_t MeasuredPixels(float width) const;

    void DrawShape(ShapeKind kind, const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                   const FloatPoint& scale, bool keep);
    // The bitmap as the resize type (one of BitmapResizeType) lays it out in a new
    // bitmap of the destination's size; null when the image layer refuses.
    std::unique_ptr<Platform::Imaging::Bitmap> LayOutBitmap(Platform::Imaging::Bitmap& image, const IntRect& view,
                                                            int32_t width, int32_t height, int32_t resizeType);
    // A laid-out bitmap drawn at the destination with its alpha scaled by the weight.
    void DrawWeighted(Platform::Imaging::Bitmap& laidOut, const IntRect& destination, float weight);
    // The colour's packed word with its alpha scaled by the drawing weight: how every
    // blended operation shows the control layer's alpha factor.
    uint32_t WeightedARGB(const Color& color);
    Platform::Imaging::Graphics& CurrentGraphics() const;

    float mTextScale = 1.0f;
    ConstRCPtr<LGDIRenderContextInfo> mCurrentContextRCPtr;
    std::unique_ptr<Platform::Imaging::Bitmap> mMeasuringBitmap;
    int32_t mScreenResolution = 96;
    BitmapCache mBitmapCache{kCacheEntries};
    PathCache mPathCache{kCacheEntries};
    GDIFontCache mFontCache;
    uint32_t mLastPurgeTime = 0;
    // Contexts started and not finished: the first one's translation is put into the
    // world transform when it starts.
    int32_t mStartedContexts = 0;
    // The surface whose world transform Translate last set, and the translation it set:
    // most pops restore an origin the transform already holds. Forgotten whenever a
    // frame starts or ends, as surfaces may be made anew between frames.
    const Platform::Imaging::Graphics* mTranslatedGraphics = nullptr;
    DoublePoint mTranslatedTo;
};

} // namespace QS
