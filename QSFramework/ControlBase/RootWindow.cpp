#include "QSFramework/ControlBase/RootWindow.h"

#include <algorithm>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

LRootWindow::LRootWindow(const RCPtr<LRenderer>& rendererRCPtr, IWindowOSServices* windowServices)
    : mRendererRCPtr(rendererRCPtr), mWindowServices(windowServices)
{
}

LRootWindow::~LRootWindow() = default;

Result LRootWindow::ReleaseInternalReferences()
{
    mWindowServices = nullptr;
    SetRootControl(nullptr);
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS_S_OK : QS_E_FAIL;
}

Result LRootWindow::SetRootControl(const RCPtr<LControl>& controlRCPtr)
{
    if (mRootControlRCPtr) {
        mPendingLayouts.RemoveAll();
        RCPtr<LControl> oldRCPtr = mRootControlRCPtr;
        mRootControlRCPtr = nullptr;
        // The old root's link to this window stops counting as internal before Destroy
        // drops it.
        RemoveInternalReferenceLocked();
        oldRCPtr->Destroy();
    }
    if (!controlRCPtr)
        return QS_S_OK;
    mRootControlRCPtr = controlRCPtr;
    if (!controlRCPtr->GetRootWindow())
        controlRCPtr->SetRootWindow(RCPtr<LRootWindow>(this));
    // The root control fills the client area; its other placement settings stay.
    LControl::PositionRecord xPosition;
    LControl::PositionRecord yPosition;
    LControl::SizeRecord xSize;
    LControl::SizeRecord ySize;
    if (controlRCPtr->GetPlacement(0, xPosition, xSize) == QS_S_OK &&
        controlRCPtr->GetPlacement(1, yPosition, ySize) == QS_S_OK) {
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
        controlRCPtr->SetPlacements(xPosition, xSize, yPosition, ySize);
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
    if (mWindowServices == nullptr)
        return mWindowRect;
    IntRect client = mWindowRect;
    mWindowServices->GetClientRect(client);
    IntPoint origin;
    mWindowServices->ClientToScreen(origin, IntPoint{0, 0});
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
    out.Clear();
    out.AppendCopy(mDirtyRegion);
    mDirtyRegion.Clear();
}

} // namespace QS
