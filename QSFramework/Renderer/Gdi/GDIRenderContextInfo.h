#pragma once
// The frame-buffer renderer's render context: every frame is drawn into a drawing
// surface kept with the context, and presentation copies only the update region's
// rectangles from it into the window. A second surface of the same size lets
// DrawContext redraw the previous content moved, by swapping the two.
//
// Surfaces keep their pixels from frame to frame, so a partial repaint draws over the
// previous frame; they are cleared (made again for a new size) only when the viewport's
// size changes or the whole viewport is repainted.
//
// Threading: the window's user-interface thread only; no locks.
#include <memory>

#include "Platform/Imaging.h"
#include "Platform/Windowing.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

// A bitmap made for a window's screen, and the graphics drawing on it.
class LGDIRendererOffscreenSurface : public virtual LRefCountedObject {
public:
    // A surface of the size, at least 1 x 1, transparent black, at the resolution of
    // the screen the window is on.
    static RCPtr<LGDIRendererOffscreenSurface> Create(const IntPoint& size, Platform::WindowHandle window);

    // A cleared bitmap of the size (at least 1 x 1) and a new graphics: the bitmap is
    // cleared in place when it has that size already.
    void Resize(const IntPoint& size);
    // The bitmap's size; (0, 0) without one.
    IntPoint GetSize() const;
    Platform::Imaging::Graphics& GetGraphics() const;
    Platform::Imaging::Bitmap& GetBitmap() const;

private:
    LGDIRendererOffscreenSurface() = default;

    // Declared before the graphics, so the graphics goes first.
    std::unique_ptr<Platform::Imaging::Bitmap> mBitmap;
    std::unique_ptr<Platform::Imaging::Graphics> mGraphics;
};

class LGDIRenderContextInfo : public LRenderContextInfo {
public:
    // Makes the drawing surface of the viewport's size; the second surface follows at
    // the first swap.
    LGDIRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen);

    // At the start of a frame: both surfaces made again when the viewport's size
    // changed or the update region is exactly the whole viewport.
    void PrepareFrame() const;
    // At the end of a frame: the drawing completed, then (unless offscreen) each
    // update rectangle copied into the window at its own position. The update region
    // is left as it is; the window layer owns it.
    void Present() const;
    // Exchanges the drawing surface and the second surface (made clear and of the
    // drawing surface's size when it is first needed); nothing is copied.
    void SwapSurfaces() const;
    const RCPtr<LGDIRendererOffscreenSurface>& GetDrawingSurface() const;

    IntPoint GetMaxViewportSize() const override;

private:
    // Declared so that the second surface is released before the drawing surface.
    mutable RCPtr<LGDIRendererOffscreenSurface> mDrawingSurface;
    mutable RCPtr<LGDIRendererOffscreenSurface> mSecondSurface;
};

} // namespace QS
