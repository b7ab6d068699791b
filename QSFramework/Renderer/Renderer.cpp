#include "QSFramework/Renderer/Renderer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/D3D9Renderer.h"
#include "QSFramework/Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/OpenGL/GLGlyphRenderer.h"
#include "QSFramework/Renderer/OpenGL/GLRenderer.h"

namespace QS {

namespace {

// An origin rounded to whole pixels, half away from zero, kept as doubles.
DoublePoint RoundOrigin(double x, double y)
{
    return {static_cast<double>(RoundHalfAway<int64_t>(x)), static_cast<double>(RoundHalfAway<int64_t>(y))};
}

// Left edge the larger, right edge the smaller. Rectangles that do not meet give an
// empty clip at the larger left and top edges: a negative size here would be turned
// into a clip elsewhere by the normalising that follows, and a control scrolled out of
// view would draw where it must not.
void IntersectInto(DoubleRect& rect, const DoubleRect& other)
{
    const double left = std::max(rect.x, other.x);
    const double right = std::min(rect.x + rect.width, other.x + other.width);
    const double top = std::max(rect.y, other.y);
    const double bottom = std::min(rect.y + rect.height, other.y + other.height);
    rect = {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

} // namespace

FloatRect UniformFitRect(float width, float height, float sourceWidth, float sourceHeight)
{
    const float kw = width / sourceWidth;
    const float kh = height / sourceHeight;
    if (kh > kw)
        return {0.0f, (height - sourceHeight * kw) / 2, width, sourceHeight * kw};
    return {(width - sourceWidth * kh) / 2, 0.0f, sourceWidth * kh, height};
}

double SnapClipEdge(double value)
{
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    constexpr double lowest = static_cast<double>(std::numeric_limits<int64_t>::lowest());
    if (value >= 0)
        return static_cast<double>(TruncateClamped<int64_t>(value + value * epsilon));
    // Checked before the arithmetic: minus infinity would turn into NaN there.
    if (value <= lowest)
        return lowest;
    return static_cast<double>(TruncateClamped<int64_t>(value - (value * epsilon + 1.0)));
}

RCPtr<LStencil> LStencil::Create(int32_t width, int32_t height)
{
    return RCPtr<LStencil>(new LStencil(width, height));
}

RCPtr<LRenderer> LRenderer::Create(int32_t type, const IntRect& /*clientRect*/, Platform::WindowHandle window)
{
    switch (type) {
    // Each implementation adds its case here as it is built.
    case kRendererTypeNull:
        return RCPtr<LRenderer>(new LD3D9Renderer());
    case kRendererTypeGdi:
        return RCPtr<LRenderer>(new LGDIRenderer());
    case kRendererTypeOpenGL: {
        // Text reaches the window as quads from the glyph atlas, which both draws and
        // measures for the font renderer.
        const RCPtr<LGlyphProcessor> atlasRCPtr = LGLGlyphRenderer::Create();
        const RCPtr<LFontRenderer> fontRendererRCPtr(new LFreetypeFontRenderer(atlasRCPtr, atlasRCPtr));
        return RCPtr<LRenderer>(new LGLRenderer(fontRendererRCPtr, atlasRCPtr, window));
    }
    default:
        QS_THROW(DomainError, "");
    }
}

float LRenderer::GetDrawingWeight()
{
    const float alpha = GetCurrentState().alpha;
    return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

uint32_t LRenderer::GetSavedStateDepth() const
{
    const LRenderContextInfo* context = GetActiveContext();
    return context != nullptr ? static_cast<uint32_t>(context->GetStateStack().size()) : 0u;
}

Result LRenderer::SetViewport(const IntRect& viewport)
{
    if (const LRenderContextInfo* context = GetActiveContext())
        context->GetViewport() = viewport;
    return QS_S_OK;
}

Result LRenderer::SetStencil(const ConstRCPtr<LStencil>& stencil)
{
    if (const LRenderContextInfo* context = GetActiveContext())
        context->GetCurrentState().stencil = stencil;
    return QS_S_OK;
}

Result LRenderer::RenderStart(const ConstRCPtr<LRenderContextInfo>& context)
{
    if (!context)
        QS_THROW(RuntimeError, "Render context is NULL");
    if (std::find(mContextStack.begin(), mContextStack.end(), context) != mContextStack.end())
        QS_THROW(RuntimeError, "Render context reentered.");
    mContextStack.push_back(context);
    return QS_S_OK;
}

Result LRenderer::RenderFinish(const ConstRCPtr<LRenderContextInfo>& context)
{
    if (mContextStack.empty() || !(mContextStack.back() == context))
        QS_THROW(RuntimeError, "RenderFinish context does not match RenderStart context");
    mContextStack.pop_back();
    return QS_S_OK;
}

void LRenderer::FillAndFrameRect(const IntRect& rect, const Color& fillColor, const Color& frameColor,
                                 float lineWidth)
{
    if (fillColor.alpha > 0)
        FillRect(rect, fillColor, true);
    if (frameColor.alpha > 0)
        FrameRect(rect, frameColor, lineWidth);
}

void LRenderer::PushState()
{
    if (const LRenderContextInfo* context = GetActiveContext())
        context->GetStateStack().push_back(context->GetCurrentState());
}

void LRenderer::PopState()
{
    const LRenderContextInfo* context = GetActiveContext();
    if (context == nullptr || context->GetStateStack().empty())
        return;
    // Moved out: the saved stencil's reference goes with it, and nothing is counted.
    const RenderState saved = std::move(context->GetStateStack().back());
    context->GetStateStack().pop_back();
    RenderState& current = context->GetCurrentState();
    Translate({saved.translation.x - current.translation.x, saved.translation.y - current.translation.y});
    // The difference above is exact for the whole-pixel origins pushes make; this keeps
    // the saved value exact for any other.
    current.translation = saved.translation;
    current.alpha = saved.alpha;
    SetClipRect(saved.clipRect);
    SetStencil(saved.stencil);
    current.stencilActive = saved.stencilActive;
}

void LRenderer::PushOrigin(const DoublePoint& point)
{
    const LRenderContextInfo* context = GetActiveContext();
    // With nothing saved the matching pop does nothing, so neither does the push.
    if (context == nullptr || context->GetStateStack().empty())
        return;
    PushState();
    const DoublePoint r = RoundOrigin(point.x, point.y);
    Translate(r);
    DoubleRect& clip = context->GetCurrentState().clipRect;
    clip.x -= r.x;
    clip.y -= r.y;
}

void LRenderer::PushClipRect(const DoubleRect& origin, const DoubleRect& clip, const ConstRCPtr<LStencil>& stencil,
                             bool intersect)
{
    const LRenderContextInfo* context = GetActiveContext();
    if (context == nullptr)
        return;
    RenderState& current = context->GetCurrentState();
    DoublePoint o{origin.x, origin.y};
    if (!intersect) {
        o.x -= current.translation.x;
        o.y -= current.translation.y;
    }
    const DoublePoint r = RoundOrigin(o.x, o.y);
    PushState();

    DoubleRect c = clip;
    if (intersect) {
        IntersectInto(c, origin);
        IntersectInto(c, current.clipRect);
    }
    if (c.width < 0) {
        c.x += c.width;
        c.width = -c.width;
    }
    if (c.height < 0) {
        c.y += c.height;
        c.height = -c.height;
    }
    const double left = SnapClipEdge(c.x);
    const double right = SnapClipEdge(c.x + c.width);
    const double top = SnapClipEdge(c.y);
    const double bottom = SnapClipEdge(c.y + c.height);
    SetClipRect({left, top, right - left, bottom - top});
    Translate(r);
    if (intersect) {
        current.clipRect.x -= r.x;
        current.clipRect.y -= r.y;
    }

    if (!stencil)
        return;
    if (!current.stencilActive) {
        SetStencil(stencil);
        current.stencilActive = true;
    } else {
        // Nested stencils are not combined: the inner clip gets a fresh one of its size.
        const IntPoint size = stencil->GetSize();
        SetStencil(LStencil::Create(size.x, size.y));
    }
}

bool LRenderer::ClipPushLeavesState(const DoubleRect& origin, const DoubleRect& clip) const
{
    const LRenderContextInfo* context = GetActiveContext();
    if (context == nullptr || RoundHalfAway<int64_t>(origin.x) != 0 || RoundHalfAway<int64_t>(origin.y) != 0)
        return false;
    // The cut and the snap of PushClipRect.
    const DoubleRect& current = context->GetCurrentState().clipRect;
    DoubleRect c = clip;
    IntersectInto(c, origin);
    IntersectInto(c, current);
    const double left = SnapClipEdge(c.x);
    const double top = SnapClipEdge(c.y);
    return left == current.x && top == current.y && SnapClipEdge(c.x + c.width) - left == current.width &&
           SnapClipEdge(c.y + c.height) - top == current.height;
}

void LRenderer::SetClipRect(const DoubleRect& clip)
{
    if (const LRenderContextInfo* context = GetActiveContext())
        context->GetCurrentState().clipRect = clip;
}

void LRenderer::Translate(const DoublePoint& offset)
{
    if (const LRenderContextInfo* context = GetActiveContext()) {
        DoublePoint& translation = context->GetCurrentState().translation;
        translation.x += offset.x;
        translation.y += offset.y;
    }
}

CAutoClip::CAutoClip(LRenderer& renderer, const ClipSpec& spec) : mRendererRCPtr(&renderer)
{
    switch (spec.flavor) {
    case ClipSpec::kState:
        renderer.PushState();
        break;
    case ClipSpec::kClip:
        renderer.PushClipRect(spec.originRect, spec.clipRect, spec.stencil, spec.intersect);
        break;
    case ClipSpec::kOrigin:
        renderer.PushOrigin(spec.point);
        break;
    default:
        QS_THROW(RuntimeError, "Unknown PushClip flavor");
    }
}

} // namespace QS
