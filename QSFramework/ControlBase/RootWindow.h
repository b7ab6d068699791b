#pragma once
// The platform-independent root of one OS window's tree of controls. The window layer
// makes one per OS window, with the window's renderer and its window services; the
// controls of the tree reach the window, its display scale and its size through it.
//
//   RCPtr<LRootWindow> rootRCPtr(new LRootWindow(rendererRCPtr, &osWindow));
//   float scale = rootRCPtr->GetScale();   // 1.5 on a 144-DPI display
//
// It carries the renderer, the window services, the root control, the window
// rectangle, the display scale, the controls waiting to be laid out, the dirty region
// that collects what needs repainting, and the paint of that region. Input and focus
// arrive with the rest of the class.
//
// A paint, as the window layer does it on a paint message:
//   LRegion dirty;
//   rootRCPtr->TakeDirtyRegion(dirty);
//   rendererRCPtr->RenderStart(contextRCPtr);
//   rootRCPtr->Paint(dirty);
//   rendererRCPtr->RenderFinish(contextRCPtr);
//
// Threading: the user-interface thread only, except InvalidateRect and TakeDirtyRegion,
// which meet under the region lock so that any thread may invalidate while the window
// layer takes the region from its paint handler (the window services' InvalidateRect
// and client-rectangle queries are then called from that thread too).
#include <cstdint>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

class LControl;
class LRenderer;

class LRootWindow : public virtual LRefCountedObject {
public:
    // The services are the OS window's and outlive the root window's use of them; null
    // for a root window without an OS window.
    LRootWindow(const RCPtr<LRenderer>& rendererRCPtr, IWindowOSServices* windowServices);
    ~LRootWindow() override;

    const RCPtr<LRenderer>& GetRenderer() const { return mRendererRCPtr; }
    IWindowOSServices* GetWindowServices() const { return mWindowServices; }
    // The top control of the window's tree; null until one is installed.
    const RCPtr<LControl>& GetRootControl() const { return mRootControlRCPtr; }
    // Installs the top control: the old one is destroyed, the new one attached to this
    // window and placed to fill the client area. Null leaves the window without one.
    // Always QS_S_OK.
    Result SetRootControl(const RCPtr<LControl>& controlRCPtr);
    // The last outside reference: the tree goes and the window services are forgotten.
    Result ReleaseInternalReferences() override;

    // Moves and sizes the OS window's client area; nothing without window services or
    // when it is there already.
    void SetWindowRect(const IntRect& rect);
    // The monitor's DPI changed: the tree learns the new scale.
    void SetDpi(uint32_t dpiX, uint32_t dpiY);

    // Queues a control for UpdateLayout at the next idle pass; the control queued last
    // is not queued twice in a row. The queue's length, or QS_E_INVALIDARG for null.
    int32_t RequestLayout(const RCPtr<LControl>& controlRCPtr);
    // Lays out up to `count` queued controls, oldest first; how many ran.
    int32_t ProcessPendingLayouts(int32_t count);
    uint32_t GetPendingLayoutCount() const { return mPendingLayouts.GetCount(); }

    // Adds the part of a window rectangle inside the client area to the dirty region
    // and asks the OS window to repaint it.
    void InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Moves the dirty region into `out` (emptied first); after a size change, with the
    // whole client area.
    void TakeDirtyRegion(LRegion& out);
    // Set by the window layer after a size change: the next take covers the window.
    void SetWholeWindowDirty() { mWholeWindowDirty = true; }

    // Paints the region (window client coordinates): the root control and its clipping
    // subtree inside the region's bounds, then the non-clipping controls on top. Draws
    // nothing without a root control or for an empty region. A paint that finds the
    // renderer between a push and a pop of its state draws nothing, since that state is
    // not the frame's: the OS window is asked to repaint all of it and the next
    // TakeDirtyRegion covers the whole window. Every push is popped on every way out, a
    // throwing hook included.
    void Paint(const LRegion& region);
    // Draws one control with DrawChildren, then the non-clipping controls it handed
    // back, ascending by their layout's zOrder (equal values in the order listed), each
    // clipped to its own rectangle at its parent's client origin and with its own
    // opacity as the alpha. `deferred` is false for the root control, true for an
    // overlay.
    void DrawControl(const RCPtr<LControl>& controlRCPtr, const LRegion& region, bool deferred);

    // An overlay's place in the list as handed back and its zOrder.
    struct LayerEntry {
        int32_t index = 0;
        int32_t zOrder = 0;
    };
    // The order of the stable sort of overlays: a below b when a's zOrder is less.
    static bool CompareByLayer(const LayerEntry& a, const LayerEntry& b) { return a.zOrder < b.zOrder; }

    // The client area: its origin in screen coordinates and its size. Read from the
    // window services and kept; without them, the last value kept (at first 0, 0,
    // 1024 x 768).
    IntRect GetWindowRect();
    // (dpi x + dpi y) / 192 of the window's monitor, asked once and kept; 1.0 without
    // window services.
    float GetScale();

private:
    RCPtr<LRenderer> mRendererRCPtr;
    IWindowOSServices* mWindowServices;
    IntRect mWindowRect{0, 0, 1024, 768};
    RCPtr<LControl> mRootControlRCPtr;
    LRegion mDirtyRegion;
    // Also guards mWindowRect, which InvalidateRect reads and refreshes from any thread.
    Mutex mRegionLock;
    bool mWholeWindowDirty = false;
    uint32_t mDpiX = 0;
    uint32_t mDpiY = 0;
    RCPtrArray<LControl> mPendingLayouts;
    // The overlays DrawChildren hands back, shared by every DrawControl of a paint (one
    // paint at a time, on the UI thread); empty between calls.
    RCPtrArray<LControl> mOverlays;
};

using RootWindowRCPtr = RCPtr<LRootWindow>;

} // namespace QS
