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
// that collects what needs repainting, and the paint of that region. It decides which
// control each input event reaches (the capture holder, the control under the mouse,
// the focus control), keeps the window's hover, focus, capture, drop-target and tooltip
// controls, and carries the window's hot keys. It is also the window's notification
// distributor and queue: the idle notification of the window goes out through it, and
// the window's hot keys post into it.
//
// Input, as the window layer delivers it:
//   rootRCPtr->OnMouseButton(0, 1, 0, {10, 12}, 0);   // left press at (10, 12)
//   rootRCPtr->OnKey(keyRCPtr);                       // to the focus control
//   rootRCPtr->ProcessQueuedEvents(true);             // the idle step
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
// and client-rectangle queries are then called from that thread too), PostKey, which
// any thread may call, and the notification queue's Post.
#include <cstdint>

#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/UITarget.h"
#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/Notification/NotificationQueue.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/RCPtrQueue.h"

namespace QS {

class LControl;
class LRenderer;

class LRootWindow : public LNotificationDistributor, public LNotificationQueue, public virtual LRefCountedObject {
public:
    // The services are the OS window's and outlive the root window's use of them; null
    // for a root window without an OS window. The window's hot keys post into this
    // window's own queue.
    LRootWindow(const RCPtr<LRenderer>& rendererRCPtr, IWindowOSServices* windowServices);
    ~LRootWindow() override;

    // Mouse-button codes and states, and the modifier flags every mouse event carries.
    static constexpr int32_t kLeftButton = 1;
    static constexpr int32_t kMiddleButton = 2;
    static constexpr int32_t kRightButton = 4;
    static constexpr uint32_t kModifierCtrl = 0x01;
    static constexpr uint32_t kModifierShift = 0x08;
    static constexpr uint32_t kModifierAlt = 0x40;
    // OnMouseButton's actions.
    static constexpr int32_t kPress = 0;
    static constexpr int32_t kRelease = 1;
    static constexpr int32_t kDoubleClick = 2;

    const RCPtr<LRenderer>& GetRenderer() const { return mRendererRCPtr; }
    IWindowOSServices* GetWindowServices() const { return mWindowServices; }
    // The top control of the window's tree; null until one is installed.
    const RCPtr<LControl>& GetRootControl() const { return mRootControlRCPtr; }
    // Installs the top control: the old one is destroyed, the new one attached to this
    // window, placed to fill the client area and given the focus when the OS window has
    // it; the window's hot keys are those of its string table's "GHK" entries. Null
    // leaves the window without one. Always QS_S_OK.
    Result SetRootControl(const RCPtr<LControl>& controlRCPtr);
    // The application factory's control of that name as the root control; an empty name
    // removes the root control. SetRootControl's answer.
    Result CreateRootControl(const WString& name);
    // The last outside reference: the listeners, the window services and the tree go,
    // and the queue is unbound.
    Result ReleaseInternalReferences() override;

    // --- Queries ------------------------------------------------------------------------
    // The control under a point of the window, with the point in its coordinates; null
    // without a root control or where nothing is hit. With `updateHover` the hover
    // control follows the result.
    virtual RCPtr<LControl> HitTest(const IntPoint& windowPoint, IntPoint& localPoint, bool updateHover);
    // Ctrl 1, Shift 8, Alt 0x40 from the application's key states.
    uint32_t GetModifierKeys() const;
    // Held buttons (1 left, 2 middle, 4 right): the window's while it is active, else
    // the application's; 0 without window services.
    uint32_t GetMouseButtons() const;
    // Client coordinates: the window's cursor while it is active, else the application's
    // converted; (0, 0) without window services.
    IntPoint GetCursorPosition() const;
    // The application's root window whose OS window is this one's parent; null for none.
    RCPtr<LRootWindow> FindOwnerRootWindow() const;
    // The control whose tooltip shows for the control: itself, or up through parents
    // while a control has no tooltip text and uses its parent's.
    static RCPtr<LControl> FindToolTipProvider(const RCPtr<LControl>& controlRCPtr);

    const RCPtr<LControl>& GetFocusControl() const { return mFocusControlRCPtr; }
    const RCPtr<LControl>& GetLastFocusControl() const { return mLastFocusControlRCPtr; }
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControlRCPtr; }
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControlRCPtr; }
    const RCPtr<LControl>& GetDropTargetControl() const { return mDropTargetControlRCPtr; }
    const RCPtr<LControl>& GetToolTipControl() const { return mToolTipControlRCPtr; }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const { return mHotKeyManagerRCPtr; }
    const RCPtr<LRootWindow>& GetModalChild() const { return mModalChildRCPtr; }
    const IntRect& GetLastMovedRect() const { return mLastMovedRect; }
    // Bit 1 left, 2 middle, 4 right: a double-click that no press or release cleared.
    int32_t GetDoubleClickBits() const { return mDoubleClickBits; }

    // --- Input from the OS window (client coordinates) ------------------------------------
    // Mouse events reach nothing unless the window services report the window active.
    void OnMouseMove(const IntPoint& point, uint32_t modifiers, int32_t extra);
    // Action kPress, kRelease or kDoubleClick; button 1, 2 or 4.
    void OnMouseButton(int32_t action, int32_t button, uint32_t modifiers, const IntPoint& point, int32_t clickIndex);
    // One call per notch; direction 0 down, 1 up, 2 horizontal negative, 3 positive. A
    // turn the control under the mouse leaves goes to the focus control.
    void OnMouseWheel(const IntPoint& point, uint32_t modifiers, int32_t direction);
    // To the focus control; without one, to the window's hot keys and then the
    // application's, as a key every control passed on: a window whose controls are all
    // unfocusable still has its hot keys, so Alt+F4 can end its program.
    void OnKey(const RCPtr<LKeyParam>& keyRCPtr);
    // Queues a key for the focus control at the next idle step; any thread. The queue's
    // length after the append.
    int32_t PostKey(const RCPtr<LKeyParam>& keyRCPtr);
    void OnCaptureLost();
    void OnWindowDeactivated();
    void RestoreFocus();
    void OnWindowSized(const IntPoint& size);
    void OnWindowMoved(const IntRect& rect);
    // The size the window may take while the user sizes it (in and out), within the root
    // control's limits and never below 1 x 1. 1 when it changed the size, else 0.
    int32_t AdjustWindowSize(IntPoint& size);
    void OnCloseRequested();
    void SetDroppedFiles(const RCPtr<DroppedFiles>& filesRCPtr);
    // Whether the control under the point takes the dragged files.
    bool OnDragOver(const IntPoint& point);
    void OnDragLeave();
    // The drop target's answer; 0 without one.
    Result OnDrop();

    // --- For controls -------------------------------------------------------------------
    void SetFocusControl(const RCPtr<LControl>& controlRCPtr);
    // The focus control becomes the last focus control.
    void ClearFocusControl();
    // For a control about to leave this window's tree, while still in it: the focus
    // within it is taken away, and neither it nor a control below it stays the focus or
    // last focus control.
    void ForgetFocusWithin(const LControl& leaving);
    // The old holder is told OnCaptureLost first. QS_E_INVALIDARG for null.
    Result SetCapture(const RCPtr<LControl>& controlRCPtr);
    Result ReleaseCapture();
    // Moves the hover (none while another control holds the capture) and the tooltip.
    Result SetHoverControl(const RCPtr<LControl>& controlRCPtr);
    // Null: the arrow. The cursor that was current; null without window services.
    CursorHandle SetCursor(CursorHandle cursor);
    // Shows the caret only for the focus control; hides it for anyone.
    void UpdateCaret(bool visible, const RCPtr<LControl>& controlRCPtr, const void* caret);
    // A key that no control used: the window's hot keys, then the application's. A
    // control outside any window (null) still reaches the application's. QS_S_OK when
    // one of them used the key, else 1.
    static Result DispatchToHotKeyManagers(const LRootWindow* window, const KeyCode& key);
    // A Tab that reached the top of the tree: the next window of the application (the
    // previous with Shift), or the first (last) focus candidate of this one when it is
    // the only window.
    void MoveFocusToNextWindow(const RCPtr<LKeyParam>& keyRCPtr);
    // Ends the modal loop at the next idle step. QS_E_FAIL without window services.
    Result EndModal(int32_t result);
    // The idle step: queued keys, queued notifications (and NID_IDLE through this
    // window), pending layouts, a pending modal end. True while more idle work is wanted.
    bool ProcessQueuedEvents(bool sendIdle);
    // For the window layer while a modal dialog runs over this window.
    void SetModalChild(const RCPtr<LRootWindow>& childRCPtr) { mModalChildRCPtr = childRCPtr; }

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
    // The client area's width and height, refreshed as GetWindowRect does.
    IntPoint GetWindowSize()
    {
        const IntRect window = GetWindowRect();
        return {window.width, window.height};
    }
    // Re-reads the client area from the window services and marks all of it dirty: for
    // when the OS window changed under the tree (start of the main loop, a new skin, a
    // display change).
    void FitToClientArea();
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
    int32_t mDoubleClickBits = 0;
    RCPtr<LGlobalHotKeyManager> mHotKeyManagerRCPtr;
    RCPtr<LControl> mFocusControlRCPtr;
    RCPtr<LControl> mLastFocusControlRCPtr;
    RCPtr<LControl> mHoverControlRCPtr;
    RCPtr<LControl> mDropTargetControlRCPtr;
    RCPtr<LControl> mToolTipControlRCPtr;
    RCPtr<LControl> mCaptureControlRCPtr;
    bool mModalEndPending = false;
    int32_t mModalResult = 0;
    Mutex mKeyQueueLock;
    RCPtrQueue<LKeyParam, 256, Mutex> mKeyQueue{&mKeyQueueLock};
    RCPtr<DroppedFiles> mDroppedFilesRCPtr;
    bool mDropAnswer = false;
    // Where the drop target last saw the drag, in its coordinates: the drop lands there.
    DoublePoint mDropPoint;
    RCPtr<LRootWindow> mModalChildRCPtr;
    IntRect mLastMovedRect{0, 0, 0, 0};
    // The queue's reference to its own window, counted as internal.
    bool mBoundToSelf = false;
    // The overlays DrawChildren hands back, shared by every DrawControl of a paint (one
    // paint at a time, on the UI thread); empty between calls.
    RCPtrArray<LControl> mOverlays;
};

using RootWindowRCPtr = RCPtr<LRootWindow>;

} // namespace QS
