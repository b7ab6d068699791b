/*
 * Implements a drawing backend without output: measuring calls succeed with nothing measured,
 * drawing calls have empty bodies, and only the two context-copying calls report failure.
 * InitRenderContextInfo still hands out a real context object, which RenderStart and RenderFinish
 * accept unexamined. No method here stores anything in the renderer, so none depends on an earlier
 * call.
 */
#include "QSFramework/Renderer/D3D9Renderer.h"

namespace QS {

IntPoint LD3D9RenderContextInfo::GetMaxViewportSize() const
{
    return {0, 0};
}

// Success does not mean the outputs were written, so callers must initialise all three integers
// first.
Result LD3D9Renderer::GetFontMetrics(const ConstRCPtr<LFont>&, int32_t&, int32_t&, int32_t&)
{
    return QS_S_OK;
}

FloatRect LD3D9Renderer::MeasureText(const WString&, const ConstRCPtr<LFont>&)
{
    return {};
}

int32_t LD3D9Renderer::GetType() const
{
    return kRendererTypeNull;
}

Result LD3D9Renderer::InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                            ConstRCPtr<LRenderContextInfo>& context)
{
    // The arguments are passed on unchecked, and the new context replaces whatever the caller's
    // pointer held.
    context = RCPtr<LD3D9RenderContextInfo>(new LD3D9RenderContextInfo(viewport, window, offscreen));
    return QS_S_OK;
}

// Nothing is drawn, so no context is ever made active: the stack stays empty and the
// base's misuse checks do not apply.
Result LD3D9Renderer::RenderStart(const ConstRCPtr<LRenderContextInfo>&)
{
    return QS_S_OK;
}

// Succeeds even without a matching RenderStart, since that pushes nothing that would need popping.
Result LD3D9Renderer::RenderFinish(const ConstRCPtr<LRenderContextInfo>&)
{
    return QS_S_OK;
}

void LD3D9Renderer::DrawText(const WString&, const ConstRCPtr<LFont>&, const IntPoint&, const Color&) {}

void LD3D9Renderer::FrameRect(const IntRect&, const Color&, float) {}

void LD3D9Renderer::FillRect(const IntRect&, const Color&, bool) {}

void LD3D9Renderer::FillAndFrameRect(const IntRect&, const Color&, const Color&, float) {}

// The cache flag here and the keep flags below are ignored, so no geometry is retained after the
// call.
void LD3D9Renderer::FillColorRectList(const ColorRectListT<float>&, const DoublePoint&, bool) {}

void LD3D9Renderer::DrawLine(const FloatPoint&, const FloatPoint&, const Color&, float) {}

void LD3D9Renderer::DrawLineSegments(const PolylineT<float>&, const Color&, const FloatPoint&, const FloatPoint&,
                                     bool)
{
}

void LD3D9Renderer::DrawPolyline(const PolylineT<float>&, const Color&, const FloatPoint&, const FloatPoint&, bool)
{
}

void LD3D9Renderer::DrawPolygon(const PolylineT<float>&, const Color&, const FloatPoint&, const FloatPoint&, bool)
{
}

void LD3D9Renderer::FillPolygon(const PolylineT<float>&, const Color&, const FloatPoint&, const FloatPoint&, bool)
{
}

void LD3D9Renderer::DrawBitmap(const ConstRCPtr<LBitmap>&, const IntRect&, int32_t) {}

// QS_E_NOTIMPL is negative, so Failed() is true and callers can tell that nothing was copied.
Result LD3D9Renderer::DrawContextPart(const ConstRCPtr<LRenderContextInfo>&, const IntPoint&, const IntRect&)
{
    return QS_E_NOTIMPL;
}

Result LD3D9Renderer::DrawContext(const ConstRCPtr<LRenderContextInfo>&, const IntPoint&)
{
    return QS_E_NOTIMPL;
}

} // namespace QS
