#pragma once
// The renderer of type 2: a placeholder that answers every call of the drawing
// interface and draws nothing, so a window made with it stays blank. RenderStart makes
// no context active, so the inherited state operations never find one and change
// nothing.
//
// Threading: the user-interface thread only.
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

// Its context adds nothing to the base and supports no drawing surface.
class LD3D9RenderContextInfo : public LRenderContextInfo {
public:
    using LRenderContextInfo::LRenderContextInfo;
    // (0, 0).
    IntPoint GetMaxViewportSize() const override;
};

class LD3D9Renderer : public LRenderer {
public:
    // 0, with the outputs left as they were.
    Result GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top,
                          int32_t& bottom) override;
    // All zero for any text.
    FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font) override;
    int32_t GetType() const override;
    Result InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                 ConstRCPtr<LRenderContextInfo>& context) override;
    // 0 for any context, null included; the context stack is not touched.
    Result RenderStart(const ConstRCPtr<LRenderContextInfo>& context) override;
    Result RenderFinish(const ConstRCPtr<LRenderContextInfo>& context) override;

    void DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                  const Color& color) override;
    void FrameRect(const IntRect& rect, const Color& color, float lineWidth) override;
    void FillRect(const IntRect& rect, const Color& color, bool blend) override;
    void FillAndFrameRect(const IntRect& rect, const Color& fillColor, const Color& frameColor,
                          float lineWidth) override;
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
    void DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination, int32_t resizeType) override;
    // QS_E_NOTIMPL.
    Result DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                           const IntRect& sourceRect) override;
    // QS_E_NOTIMPL.
    Result DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset) override;
};

} // namespace QS
