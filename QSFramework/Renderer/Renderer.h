#pragma once
// The one drawing interface of the control panel. Every control, look, text and bitmap
// is painted through an LRenderer; implementations draw on their own device.
//
// The base class carries the state machinery once for every implementation: the stack
// of started render contexts (the last is active) and, per context, the current state
// and the stack of saved states. Pushes and pops change the device's state only
// through the virtual Translate, SetClipRect and SetStencil, so an implementation that
// extends those three sees every change.
//
//   rendererRCPtr->RenderStart(contextRCPtr);
//   {
//       CAutoClip clip(*rendererRCPtr, ClipSpec::Origin({10.0, 20.0}));
//       rendererRCPtr->FillRect({0, 0, 50, 20}, Color(1, 0, 0, 1), true);
//   }
//   rendererRCPtr->RenderFinish(contextRCPtr);
//
// State and drawing operations with no active context change nothing, and
// GetCurrentState then answers a scratch state of the renderer's own.
//
// Threading: the user-interface thread only; no locks.
#include <cstdint>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Renderer/RenderState.h"
#include "QSFramework/Renderer/Shapes.h"
#include "QSFramework/Renderer/Stencil.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

class LFont;
class LBitmap;

// The measuring half of the interface: fonts measure through it without drawing.
class LMeasurementRenderer : public virtual LRefCountedObject {
public:
    // Line height (distance between lines), top (minus the ascent, <= 0) and bottom
    // (the descent, >= 0) in pixels. A failure result leaves the outputs unreliable.
    virtual Result GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top,
                                  int32_t& bottom) = 0;
    // The extent of the text for a pen on the baseline at (0, 0); all zero when empty.
    virtual FloatRect MeasureText(const WString& text, const ConstRCPtr<LFont>& font) = 0;
    // Where MeasureText's extent of each prefix of the text ends (its x plus its width):
    // `rights[i]` for the first i units, i from 0 to the length, from one pass over the
    // text; equal to measuring the prefix alone wherever it does not end inside a
    // surrogate pair. False where the renderer has no such pass (its prefixes are not
    // parts of one layout): the caller then measures each prefix it needs.
    virtual bool MeasurePrefixExtents(const WString& /*text*/, const ConstRCPtr<LFont>& /*font*/,
                                      std::vector<double>& /*rights*/)
    {
        return false;
    }
};

// The type numbers of the "RendererType" setting.
enum RendererType : int32_t {
    kRendererTypeOpenGL = 0,
    kRendererTypeGdi = 1,
    kRendererTypeNull = 2, // draws nothing
};

// Bitmap resize types of DrawBitmap.
enum BitmapResizeType : int32_t {
    kResizeStretch = 0,
    kResizeTile = 1,
    kResizeCenter = 2,
    kResizeFit = 3,
};

class LRenderer : public LMeasurementRenderer {
public:
    // A renderer of the given type for the window; the client rectangle is not used.
    // Domain Error for a type that is none of the RendererType numbers.
    static RCPtr<LRenderer> Create(int32_t type, const IntRect& clientRect, Platform::WindowHandle window);

    virtual int32_t GetType() const = 0;
    // Makes the implementation's context for the window into `context`.
    virtual Result InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                         ConstRCPtr<LRenderContextInfo>& context) = 0;
    // Stores the viewport of the active context.
    virtual Result SetViewport(const IntRect& viewport);
    // The active state's stencil becomes the given one.
    virtual Result SetStencil(const ConstRCPtr<LStencil>& stencil);
    // Makes the context the active one; Runtime Error for a null context or one that
    // is already started. Contexts nest.
    virtual Result RenderStart(const ConstRCPtr<LRenderContextInfo>& context);
    // Ends the active context, which must be the given one (Runtime Error otherwise,
    // nothing changed); the one started before it is active again.
    virtual Result RenderFinish(const ConstRCPtr<LRenderContextInfo>& context);

    // One line of text; the position is the top-left of its line box.
    virtual void DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                          const Color& color) = 0;
    virtual void FrameRect(const IntRect& rect, const Color& color, float lineWidth) = 0;
    // With blend false the pixels are set rather than blended.
    virtual void FillRect(const IntRect& rect, const Color& color, bool blend) = 0;
    // A blended fill when the fill colour shows, then a frame when the frame colour
    // shows, both through the virtual operations.
    virtual void FillAndFrameRect(const IntRect& rect, const Color& fillColor, const Color& frameColor,
                                  float lineWidth);
    // Every rectangle scaled by the list's scale and moved by the origin, drawn from
    // the last to the first so that the first lies on top. `cache` asks the renderer to
    // keep what it builds for the list.
    virtual void FillColorRectList(const ColorRectListT<float>& list, const DoublePoint& origin, bool cache) = 0;
    virtual void DrawLine(const FloatPoint& from, const FloatPoint& to, const Color& color, float width) = 0;
    // The polyline operations scale the shape, then move it by the offset; `keep` asks
    // the renderer to keep what it builds for the shape.
    virtual void DrawLineSegments(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                  const FloatPoint& scale, bool keep) = 0;
    virtual void DrawPolyline(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                              const FloatPoint& scale, bool keep) = 0;
    virtual void DrawPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                             const FloatPoint& scale, bool keep) = 0;
    virtual void FillPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                             const FloatPoint& scale, bool keep) = 0;
    // The bitmap into the destination by a BitmapResizeType.
    virtual void DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination, int32_t resizeType) = 0;
    // Copies part of an offscreen context's last content into the active context,
    // unscaled; QS_E_INVALIDARG when the source is not an offscreen context of this
    // implementation.
    virtual Result DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                                   const IntRect& sourceRect) = 0;
    // Redraws the offscreen context's own content moved by the offset, the uncovered
    // part cleared.
    virtual Result DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset) = 0;

    // Saves the state and moves the origin by the point rounded to whole pixels; the
    // clip stays where it was on the device. Does nothing while no state is saved.
    virtual void PushOrigin(const DoublePoint& point);
    // Saves the state, clips to `clip` (intersected with `origin` and the current clip
    // when `intersect`, whose edges snap to whole pixels) and moves the origin to
    // `origin`'s corner (an absolute device position when not `intersect`). A stencil
    // is installed, or a fresh one of its size when one is active already.
    virtual void PushClipRect(const DoubleRect& origin, const DoubleRect& clip, const ConstRCPtr<LStencil>& stencil,
                              bool intersect);
    // Whether PushClipRect (origin, clip, no stencil, intersecting) would leave the
    // current state as it is: the origin where it is already and the clip, cut and
    // snapped, the current one. Drawing that pushes and pops all it changes may then
    // do without the push. False with no active context.
    bool ClipPushLeavesState(const DoubleRect& origin, const DoubleRect& clip) const;
    virtual void PushState();
    // Restores the last saved state; nothing when none is saved.
    virtual void PopState();
    // Stores the clip of the active state.
    virtual void SetClipRect(const DoubleRect& clip);
    // Adds the offset to the active state's translation.
    virtual void Translate(const DoublePoint& offset);

    // The active context's current state, read and written in place; a scratch state
    // of the renderer when no context is active.
    RenderState& GetCurrentState()
    {
        const LRenderContextInfo* context = GetActiveContext();
        return context != nullptr ? context->GetCurrentState() : mScratchState;
    }
    // How many states the active context has saved: non-zero while a frame is being
    // drawn, 0 with no active context.
    uint32_t GetSavedStateDepth() const;

protected:
    // The active context, or null between frames.
    const LRenderContextInfo* GetActiveContext() const
    {
        return mContextStack.empty() ? nullptr : mContextStack.back().Get();
    }
    // The current state's alpha factor limited to 0..1 (NaN gives 0): how strongly
    // whatever is drawn now shows over what lies beneath it.
    float GetDrawingWeight();

private:
    std::vector<ConstRCPtr<LRenderContextInfo>> mContextStack;
    RenderState mScratchState;
};

// Snaps a clip edge to a whole number: a value within one relative double epsilon
// below a whole number goes up to it, anything else goes down (3.5 gives 3, -0.5 gives
// -1). Limited to the 64-bit range first; NaN gives 0.
double SnapClipEdge(double value);

// Where a picture of sourceWidth x sourceHeight lies when fitted, aspect kept, into a
// destination of width x height, relative to the destination's top-left: across the
// whole width and centred down it when that scale is the smaller, else the other way.
// Both renderers lay out the fit resize type by it, so they agree on its place.
FloatRect UniformFitRect(float width, float height, float sourceWidth, float sourceHeight);

} // namespace QS
