#pragma once
// The OpenGL renderer (renderer type 0): OpenGL 1.1 with GLU over the platform's
// OpenGL-context facility. One renderer serves one top-level window and owns one GL
// context made for that window's pixel format; every render context it makes is an
// LGLRenderContextInfo.
//
// The format is first chosen by request and, when that one does not swap by copying,
// chosen again by attributes, so that presenting keeps the last frame in the back
// buffer (without copy swap the back buffer is copied to the front instead). Clipping
// is the scissor box alone. Shapes kept by their owners are replayed from display
// lists keyed by the shape's id, bitmaps are drawn from textures keyed by the image
// behind them, both in fixed-size caches that evict the least recently used object
// and are purged of what stayed idle for five minutes, at the end of an outermost
// frame. Text goes through the font renderer into the glyph atlas. Blended drawing
// shows the current state's alpha factor as a weight on its colours' alpha.
//
//   RCPtr<LRenderer> rendererRCPtr = LRenderer::Create(kRendererTypeOpenGL, clientRect, window);
//   ConstRCPtr<LRenderContextInfo> contextRCPtr;
//   rendererRCPtr->InitRenderContextInfo(viewport, window, false, contextRCPtr);
//   rendererRCPtr->RenderStart(contextRCPtr);   // the GL context is current from here
//   rendererRCPtr->FillRect({0, 0, 10, 10}, Color(1, 0, 0, 1), true);
//   rendererRCPtr->RenderFinish(contextRCPtr);  // presented, and released again
//
// Failures of the context facility show a message box (the framework string table's
// GL_ERROR_* texts) and throw a Runtime Error.
//
// Threading: the window's user-interface thread only; no locks. The GL context is
// current on that thread during frames and released after every on-screen frame.
#include <cstdint>
#include <string>

#include "Platform/OpenGLContext.h"
#include "Platform/Windowing.h"
#include "QSFramework/Renderer/FontRenderer/FontRenderer.h"
#include "QSFramework/Renderer/FontRenderer/GlyphProcessor.h"
#include "QSFramework/Renderer/OpenGL/GLDisplayList.h"
#include "QSFramework/Renderer/OpenGL/GLRenderContextInfo.h"
#include "QSFramework/Renderer/OpenGL/GLTexture.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Storage/PurgableObjectCache.h"

namespace QS {

// Whether the device's extension string holds the name as a whole word. A name that
// is empty or holds a space never does. Without the entry point that gives the
// string, a message box says so and the answer is false.
bool HasWGLExtension(Platform::OpenGL::Device device, const char* extension);

// The whole-word search itself: a match begins the string or follows a space, and is
// followed by a space or the end.
bool ExtensionListHas(std::string_view extensions, std::string_view name);

// A message text of the string table with the error number in place of its first "%d"
// and the description in place of its first "%s"; every other character, '%' too,
// stays as written (the tables come from skins and are no format strings).
std::u16string FormatErrorText(const std::u16string& text, uint32_t error, const std::u16string& description);

class LGLRenderer : public LRenderer {
public:
    static uint64_t ShapeKey(const PolylineT<float>& shape) { return shape.GetUniqueID(); }
    static uint64_t RectListKey(const ColorRectListT<float>& list) { return list.GetUniqueID(); }
    static intptr_t BitmapKey(const ConstRCPtr<LBitmap>& bitmap) { return LBitmap::GetHandle(bitmap); }

    // Shape ids are handed out one after another, so their low bits spread them best;
    // image addresses are aligned, so bits from 4 up.
    using PolylineListCache = PurgableObjectCache<LGLDisplayList, PolylineT<float>, uint64_t, &LGLRenderer::ShapeKey,
                                                  8, &GetBits<8, 0, uint64_t>>;
    using RectListCache = PurgableObjectCache<LGLDisplayList, ColorRectListT<float>, uint64_t,
                                              &LGLRenderer::RectListKey, 8, &GetBits<8, 0, uint64_t>>;
    using TextureCache = PurgableObjectCache<LGLTexture, ConstRCPtr<LBitmap>, intptr_t, &LGLRenderer::BitmapKey, 8,
                                             &GetBits<8, 4, intptr_t>>;

    static constexpr int32_t kListCacheEntries = 256;
    static constexpr int32_t kTextureCacheEntries = 64;
    static constexpr uint32_t kPurgeMilliseconds = 300000;
    // Flags of a drawing run of the glyph atlas: draw, upload, measure.
    static constexpr int32_t kDrawTextFlags = 15;

    // Chooses the window's pixel format and creates the GL context (Runtime Error, after
    // a message box for most causes, when that fails). The glyph renderer is the font
    // renderer's drawing processor, which DrawText hands the runs to.
    LGLRenderer(const RCPtr<LFontRenderer>& fontRenderer, const RCPtr<LGlyphProcessor>& glyphRenderer,
                Platform::WindowHandle window);
    ~LGLRenderer() override;

    int32_t GetType() const override { return kRendererTypeOpenGL; }
    Result GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top, int32_t& bottom) override;
    FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font) override;

    // Sets the pixel format on the context's window device, makes the GL context current
    // on it and sets the fixed drawing state. Runtime Error after a message box when the
    // format cannot be set (an offscreen context made without a window has no device).
    Result InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                 ConstRCPtr<LRenderContextInfo>& context) override;
    Result SetViewport(const IntRect& viewport) override;
    // Makes the GL context current on the context's device and binds its framebuffer;
    // the frame starts from the context's translation and clip.
    Result RenderStart(const ConstRCPtr<LRenderContextInfo>& context) override;
    // Presents (or flushes an offscreen context), releases the GL context after an
    // on-screen frame, and goes back to the outer context when frames nest; an
    // outermost frame purges the caches once five minutes have passed.
    Result RenderFinish(const ConstRCPtr<LRenderContextInfo>& context) override;
    void SetClipRect(const DoubleRect& clip) override;
    void Translate(const DoublePoint& offset) override;

    void DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                  const Color& color) override;
    void FrameRect(const IntRect& rect, const Color& color, float lineWidth) override;
    // Without blending the rectangle is cleared to transparent black, whatever the colour.
    void FillRect(const IntRect& rect, const Color& color, bool blend) override;
    void FillColorRectList(const ColorRectListT<float>& list, const DoublePoint& origin, bool cache) override;
    void DrawLine(const FloatPoint& from, const FloatPoint& to, const Color& color, float width) override;
    void DrawLineSegments(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                          const FloatPoint& scale, bool keep) override;
    void DrawPolyline(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                      const FloatPoint& scale, bool keep) override;
    // An open strip: a closed outline repeats its first point at the end.
    void DrawPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                     const FloatPoint& scale, bool keep) override;
    void FillPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                     const FloatPoint& scale, bool keep) override;
    // Stretch, tile, centre or fit (tiles and the centred picture are not cut to the
    // destination, only to the clip; the fit is laid out as the frame-buffer renderer
    // lays it out). Failed Result for a null bitmap, Logic Error for another resize type
    // unless the destination has the bitmap's size.
    void DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination, int32_t resizeType) override;
    Result DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                           const IntRect& sourceRect) override;
    Result DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset) override;

    // The scissor box for a rectangle in window pixels, y down; a box that holds nothing
    // becomes one pixel right of the viewport.
    void ApplyScissor(const DoubleRect& rect);
    void PurgeCaches();

    // What the pixel format choice settled on.
    int32_t GetPixelFormat() const { return mPixelFormat; }
    const Platform::OpenGL::PixelFormat& GetPixelFormatDescription() const { return mPixelFormatDescription; }
    bool IsDoubleBuffered() const { return mDoubleBuffered; }
    bool IsCopySwap() const { return mCopySwap; }
    Platform::OpenGL::Context GetGLContext() const { return mGLContext; }

private:
    enum class ShapeKind { kSegments, kPolyline, kPolygon, kFilledPolygon };

    void CreateContext();
    void ReChooseByAttributes(Platform::OpenGL::Device window, Platform::OpenGL::Device probe);
    // Makes the GL context current on the context's device, or shows the failure and
    // throws.
    void MakeCurrent(const LGLRenderContextInfo& context);
    void SetFixedState();
    void Present(const LGLRenderContextInfo& context);
    void CopyBackToFront();
    void DrawShape(ShapeKind kind, const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                   const FloatPoint& scale, bool keep);
    void IssueShape(ShapeKind kind, const PolylineT<float>& shape);
    void ApplyCurrentScissor();
    const LGLRenderContextInfo* ActiveGLContext() const;
    // The current colour, its alpha scaled by the drawing weight: how every blended
    // operation shows the control layer's alpha factor.
    void SetColor(const Color& color);

    RCPtr<LFontRenderer> mFontRendererRCPtr;
    RCPtr<LGlyphProcessor> mGlyphRendererRCPtr;
    Platform::WindowHandle mWindow;
    bool mDoubleBuffered = true;
    bool mCopySwap = true;
    uint32_t mLastPurge = 0;
    PolylineListCache mFillLists{kListCacheEntries};
    PolylineListCache mOutlineLists{kListCacheEntries};
    PolylineListCache mSegmentLists{kListCacheEntries};
    PolylineListCache mPolylineLists{kListCacheEntries};
    RectListCache mRectLists{kListCacheEntries};
    TextureCache mTextures{kTextureCacheEntries};
    Platform::OpenGL::Context mGLContext = nullptr;
    Platform::OpenGL::PixelFormat mPixelFormatDescription;
    int32_t mPixelFormat = 0;
    // Frames started and not finished: only the end of the outermost one purges.
    int32_t mStartedContexts = 0;
};

} // namespace QS
