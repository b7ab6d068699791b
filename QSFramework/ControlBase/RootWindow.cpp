#include "QSFramework/ControlBase/RootWindow.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

LRootWindow::LRootWindow(const RCPtr<LRenderer>& rendererRCPtr, IWindowOSServices* windowServices)
    : mRendererRCPtr(rendererRCPtr), mWindowServices(windowServices)
{
    // The window's queue delivers through the window itself: the idle notification and
    // the window's hot keys reach the controls registered here.
    if (SetDistributor(NotificationDistributorRCPtr(this)) == QS_S_OK) {
        AddInternalReference();
        mBoundToSelf = true;
    }
    mHotKeyManagerRCPtr = new LGlobalHotKeyManager(GetPostingReceiver());
}

LRootWindow::~LRootWindow() = default;

Result LRootWindow::ReleaseInternalReferences()
{
    DetachAllClients();
    mWindowServices = nullptr;
    SetRootControl(nullptr);
    if (mBoundToSelf) {
        mBoundToSelf = false;
        RemoveInternalReference();
    }
    // Clears the queue and lets go of the window (its distributor) and of the posting
    // receiver's reference back to it.
    LNotificationQueue::Detach();
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS_S_OK : QS_E_FAIL;
}

Result LRootWindow::SetRootControl(const RCPtr<LControl>& controlRCPtr)
{
    // Held: the argument may be a reference to the root control itself.
    RCPtr<LControl> newRCPtr = controlRCPtr;
    // The controls of the old tree stop being the window's, whatever becomes of them.
    mFocusControlRCPtr = nullptr;
    mLastFocusControlRCPtr = nullptr;
    mHoverControlRCPtr = nullptr;
    mCaptureControlRCPtr = nullptr;
    mDropTargetControlRCPtr = nullptr;
    if (mRootControlRCPtr) {
        mPendingLayouts.RemoveAll();
        RCPtr<LControl> oldRCPtr = mRootControlRCPtr;
        mRootControlRCPtr = nullptr;
        // The old root's link to this window stops counting as internal before Destroy
        // drops it.
        RemoveInternalReferenceLocked();
        oldRCPtr->Destroy();
        mHotKeyManagerRCPtr->GetKeyBindingMap().Clear();
    }
    if (!newRCPtr)
        return QS_S_OK;
    mRootControlRCPtr = newRCPtr;
    // The window's hot keys are the root control's "GHK" entries.
    if (const RCPtr<LStringTable>& tableRCPtr = newRCPtr->GetStringTable())
        mHotKeyManagerRCPtr->GetKeyBindingMap().LoadFromProperties(tableRCPtr, QSW("GHK"));
    if (!newRCPtr->GetRootWindow())
        newRCPtr->SetRootWindow(RCPtr<LRootWindow>(this));
    else if (newRCPtr->GetRootWindow().Get() == this)
        // Made for this window before it became the root: what the tree could not yet
        // register with the window (its idle passes) registers now.
        newRCPtr->OnAttachedToRootWindow();
    // The root control fills the client area; its other placement settings stay.
    LControl::PositionRecord xPosition;
    LControl::PositionRecord yPosition;
    LControl::SizeRecord xSize;
    LControl::SizeRecord ySize;
    if (newRCPtr->GetPlacement(0, xPosition, xSize) == QS_S_OK &&
        newRCPtr->GetPlacement(1, yPosition, ySize) == QS_S_OK) {
        for (LControl::PositionRecord* position : {&xPosition, &yPosition}) {
            position->anchor = 0.0f;
            position->reference = PositionReference::Client;
            position->relOffset = 0.0f;
            position->absOffset = 0.0;
        }
        for (LControl::SizeRecord* size : {&xSize, &ySize}) {
            size->reference = SizeReference::Client;
            size->relOffset = 1.0f;
            size->absOffset = 0.0;
        }
        newRCPtr->SetPlacements(xPosition, xSize, yPosition, ySize);
    }
    // A window that has the keyboard hands it to the new tree; one that has not is
    // asked to take it, and the tree gets it through RestoreFocus.
    if (!mFocusControlRCPtr && mWindowServices != nullptr) {
        if (mWindowServices->HasFocus())
            newRCPtr->SetFocus(true);
        else
            mWindowServices->SetFocus();
    }
    // The root control's link to its window: a cycle, cut when the window's last
    // outside reference goes.
    AddInternalReferenceLocked();
    const IntRect window = GetWindowRect();
    InvalidateRect(0, 0, window.width, window.height);
    return QS_S_OK;
}

IntRect LRootWindow::GetWindowRect()
{
    IWindowOSServices* services = mWindowServices;
    IntRect client;
    {
        MutexGuard guard(mRegionLock);
        if (services == nullptr)
            return mWindowRect;
        client = mWindowRect;
    }
    // The window is asked outside the lock: its answer may take a while.
    services->GetClientRect(client);
    IntPoint origin;
    services->ClientToScreen(origin, IntPoint{0, 0});
    MutexGuard guard(mRegionLock);
    mWindowRect = {origin.x, origin.y, client.width, client.height};
    return mWindowRect;
}

void LRootWindow::SetWindowRect(const IntRect& rect)
{
    if (mWindowServices == nullptr || rect == GetWindowRect())
        return;
    mWindowServices->SetWindowRect(rect);
    if (RCPtr<LControl> rootRCPtr = mRootControlRCPtr) {
        const DoubleRect area = rootRCPtr->GetRect();
        const bool clip = !rootRCPtr->GetLayout() || rootRCPtr->GetLayout()->clip;
        rootRCPtr->Invalidate({0.0, 0.0, area.width, area.height}, clip);
    }
}

void LRootWindow::FitToClientArea()
{
    // GetWindowRect re-reads and keeps the client area when there are window services.
    const IntRect window = GetWindowRect();
    InvalidateRect(0, 0, window.width, window.height);
}

float LRootWindow::GetScale()
{
    if (mWindowServices == nullptr)
        return 1.0f;
    if (mDpiX == 0 || mDpiY == 0) {
        uint32_t dpiX = 0;
        uint32_t dpiY = 0;
        mWindowServices->GetDpi(dpiX, dpiY);
        // A window that cannot say its DPI is drawn unscaled rather than collapsed to
        // nothing; it is asked again next time.
        if (dpiX == 0 || dpiY == 0)
            return 1.0f;
        mDpiX = dpiX;
        mDpiY = dpiY;
    }
    return static_cast<float>(static_cast<double>(mDpiX) + static_cast<double>(mDpiY)) / 192.0f;
}

void LRootWindow::SetDpi(uint32_t dpiX, uint32_t dpiY)
{
    if (dpiX == mDpiX && dpiY == mDpiY)
        return;
    const float oldScale = GetScale();
    mDpiX = dpiX;
    mDpiY = dpiY;
    const float newScale = GetScale();
    if (RCPtr<LControl> rootRCPtr = mRootControlRCPtr)
        rootRCPtr->OnScaleChanged(oldScale, newScale);
}

// --- Pending layouts -----------------------------------------------------------------------

int32_t LRootWindow::RequestLayout(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return QS_E_INVALIDARG;
    const uint32_t count = mPendingLayouts.GetCount();
    // A control that asks repeatedly in one pass is laid out once.
    if (count > 0 && mPendingLayouts[count - 1].Get() == controlRCPtr.Get())
        return static_cast<int32_t>(count);
    mPendingLayouts.Add(controlRCPtr);
    return static_cast<int32_t>(mPendingLayouts.GetCount());
}

int32_t LRootWindow::ProcessPendingLayouts(int32_t count)
{
    int32_t ran = 0;
    while (ran < count && mPendingLayouts.GetCount() > 0) {
        RCPtr<LControl> controlRCPtr;
        mPendingLayouts.RemoveItem(0, controlRCPtr);
        controlRCPtr->UpdateLayout();
        ++ran;
    }
    return ran;
}

// --- Dirty region --------------------------------------------------------------------------

void LRootWindow::InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const IntRect window = GetWindowRect();
    // 64-bit edges: x + width may pass the 32-bit range.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, window.width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, window.height);
    if (right - left <= 0 || bottom - top <= 0)
        return;
    const RegionRect rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                          static_cast<int32_t>(bottom)};
    {
        MutexGuard guard(mRegionLock);
        mDirtyRegion.AddRect(rect);
    }
    if (mWindowServices != nullptr)
        mWindowServices->InvalidateRect({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
}

void LRootWindow::TakeDirtyRegion(LRegion& out)
{
    if (mWholeWindowDirty) {
        const IntRect window = GetWindowRect();
        InvalidateRect(0, 0, window.width, window.height);
        mWholeWindowDirty = false;
    }
    MutexGuard guard(mRegionLock);
    out = std::move(mDirtyRegion);
}

// --- Painting ------------------------------------------------------------------------------

namespace {

// Empties the shared overlay list on every way out of a DrawControl: a list left
// filled by a throwing hook would keep its controls, and through them this window, alive.
class OverlayListReset {
public:
    explicit OverlayListReset(RCPtrArray<LControl>& list) : mList(list) { mList.RemoveAll(); }
    ~OverlayListReset() { mList.RemoveAll(); }
    OverlayListReset(const OverlayListReset&) = delete;
    OverlayListReset& operator=(const OverlayListReset&) = delete;

private:
    RCPtrArray<LControl>& mList;
};

int32_t ZOrderOf(const LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    return layoutRCPtr ? layoutRCPtr->zOrder : 0;
}

// Draws one overlay at its parent's client origin in window coordinates, clipped to its
// own rectangle; no ancestor's clip, alpha or stencil reaches it.
void DrawOverlay(LRootWindow& window, LRenderer& renderer, const RCPtr<LControl>& overlayRCPtr,
                 const LRegion& region)
{
    DoublePoint origin{0.0, 0.0};
    if (const RCPtr<LControl>& parentRCPtr = overlayRCPtr->GetParent()) {
        const DoublePoint root = parentRCPtr->GetRootPosition();
        const DoubleRect client = parentRCPtr->GetLookClientRect(-1);
        const DoublePoint& scroll = parentRCPtr->GetScrollOffset();
        origin = {RoundHalfAwayToWhole(root.x) + RoundHalfAwayToWhole(client.x) - scroll.x,
                  RoundHalfAwayToWhole(root.y) + RoundHalfAwayToWhole(client.y) - scroll.y};
    }
    // Replaced, not multiplied: the overlay's opacity is applied here once. With the
    // stencil flag cleared no ancestor's stencil masks it.
    RenderState& state = renderer.GetCurrentState();
    state.alpha = overlayRCPtr->GetOpacity();
    state.stencilActive = false;
    CAutoClip clip(renderer, ClipSpec::Clip({origin.x, origin.y, 0.0, 0.0}, overlayRCPtr->GetRect(), nullptr, false));
    window.DrawControl(overlayRCPtr, region, true);
}

} // namespace

void LRootWindow::Paint(const LRegion& region)
{
    RCPtr<LControl> rootRCPtr = mRootControlRCPtr;
    if (!rootRCPtr || region.IsEmpty())
        return;
    RCPtr<LRenderer> rendererRCPtr = mRendererRCPtr;
    if (!rendererRCPtr)
        return;
    if (rendererRCPtr->GetSavedStateDepth() != 0) {
        // Drawing on a state that is not the frame's would put the tree in the wrong
        // place. The region is not lost: the whole window is taken at the next paint.
        mWholeWindowDirty = true;
        if (mWindowServices != nullptr)
            mWindowServices->InvalidateAll();
        return;
    }

    RegionRect bounds;
    region.GetBounds(bounds);
    const DoubleRect& area = rootRCPtr->GetRect();
    const double left = std::max<double>(area.x, bounds.left);
    const double top = std::max<double>(area.y, bounds.top);
    const double right = std::min<double>(area.x + area.width, bounds.right);
    const double bottom = std::min<double>(area.y + area.height, bounds.bottom);
    // A region beside the root control clips everything of it away; a negative size
    // would be turned round by the push into an area elsewhere.
    const DoubleRect clip{left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
    const IntRect window = GetWindowRect();
    {
        CAutoClip frame(*rendererRCPtr, ClipSpec::Clip({0.0, 0.0, static_cast<double>(window.width),
                                                        static_cast<double>(window.height)},
                                                       clip, nullptr, false));
        DrawControl(rootRCPtr, region, false);
    }
    assert(rendererRCPtr->GetSavedStateDepth() == 0);
}

void LRootWindow::DrawControl(const RCPtr<LControl>& controlRCPtr, const LRegion& region, bool deferred)
{
    if (!controlRCPtr || !mRendererRCPtr)
        return;
    RCPtr<LRenderer> rendererRCPtr = mRendererRCPtr;
    std::vector<RCPtr<LControl>> overlays;
    {
        OverlayListReset reset(mOverlays);
        controlRCPtr->DrawChildren(*rendererRCPtr, region, mOverlays, deferred);
        const uint32_t count = mOverlays.GetCount();
        if (count == 0)
            return;
        if (count == 1) {
            // Held: drawing it empties the shared list.
            RCPtr<LControl> overlayRCPtr = mOverlays[0];
            mOverlays.RemoveAll();
            DrawOverlay(*this, *rendererRCPtr, overlayRCPtr, region);
            return;
        }
        std::vector<LayerEntry> layers(count);
        for (uint32_t i = 0; i < count; ++i)
            layers[i] = {static_cast<int32_t>(i), ZOrderOf(*mOverlays[i])};
        std::stable_sort(layers.begin(), layers.end(), CompareByLayer);
        // A copy in drawing order: each overlay's own DrawControl reuses the shared list.
        overlays.reserve(count);
        for (const LayerEntry& layer : layers)
            overlays.push_back(mOverlays[static_cast<uint32_t>(layer.index)]);
    }
    for (const RCPtr<LControl>& overlayRCPtr : overlays)
        DrawOverlay(*this, *rendererRCPtr, overlayRCPtr, region);
}

} // namespace QS
