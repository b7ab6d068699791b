// The OS window's frame: painting, sizing and moving, DPI and display changes, power
// events and the modal loop's idle passes.
#include <cstdint>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Region.h"

namespace QS {
namespace {

RegionRect ToRegionRect(const IntRect& rect)
{
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

// The window reports sizes as unsigned 16-bit words.
uint32_t LowWord(uint64_t value)
{
    return static_cast<uint32_t>(value & 0xFFFFu);
}
uint32_t HighWord(uint64_t value)
{
    return static_cast<uint32_t>((value >> 16) & 0xFFFFu);
}

bool IsSingleRect(const LRegion& region, const RegionRect& rect)
{
    return region.GetCount() == 1 && *region.begin() == rect;
}

} // namespace

int64_t OSWindow::OnPaint()
{
    if (mHandle == nullptr)
        return 0;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (!mRootWindowRCPtr || !mRendererRCPtr || !mRenderContextRCPtr) {
        // Nothing can draw it yet; left invalid, the window would be asked again and again.
        system.ValidateWindow(mHandle);
        return 0;
    }
    // Held for the paint: a control's paint may end this window's tree.
    const RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    const RCPtr<LRenderer> rendererRCPtr = mRendererRCPtr;
    const ConstRCPtr<LRenderContextInfo> contextRCPtr = mRenderContextRCPtr;
    const Platform::WindowHandle handle = mHandle;

    const Platform::WindowRect update = system.GetUpdateRect(handle);
    LRegion dirty;
    rootRCPtr->TakeDirtyRegion(dirty);
    // What is presented: what the controls made dirty plus what the system lost.
    LRegion& present = contextRCPtr->GetUpdateRegion();
    present.Clear();
    present.AppendCopy(dirty);
    present.AddRect(ToRegionRect(ToIntRect(update)));
    // In bands, as the system keeps its regions: an area that covers the client area is
    // then one rectangle, and presenting takes few copies.
    present.Optimize();

    rendererRCPtr->RenderStart(contextRCPtr);
    try {
        const RegionRect viewport = ToRegionRect(contextRCPtr->GetViewport());
        if (IsSingleRect(present, viewport)) {
            rootRCPtr->Paint(present);
        } else {
            // What only the system invalidated is presented again from the renderer's
            // surface without being drawn anew.
            rootRCPtr->Paint(dirty);
        }
    } catch (...) {
        // The renderer must not be left with this context started, or every later paint
        // would fail to start.
        rendererRCPtr->RenderFinish(contextRCPtr);
        system.ValidateWindow(handle);
        throw;
    }
    rendererRCPtr->RenderFinish(contextRCPtr);
    system.ValidateWindow(handle);
    return 0;
}

int64_t OSWindow::OnSizing(const Platform::WindowMessage& message)
{
    if (Platform::EdgeRect* proposed = Platform::EdgeRectParam(message.lParam))
        ApplySizeLimits(proposed->left, proposed->top, proposed->right, proposed->bottom);
    return 0;
}

int64_t OSWindow::OnSize(const Platform::WindowMessage& message)
{
    if (!mRootWindowRCPtr)
        return 0;
    const int32_t width = static_cast<int32_t>(LowWord(static_cast<uint64_t>(message.lParam)));
    const int32_t height = static_cast<int32_t>(HighWord(static_cast<uint64_t>(message.lParam)));
    if (message.wParam == Platform::kSizeRestored || message.wParam == Platform::kSizeMaximized) {
        const RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
        rootRCPtr->OnWindowSized({width, height});
        rootRCPtr->SetWholeWindowDirty();
    }
    // The viewport follows the client size the window reports, not the size the limits
    // would give: the window is that size whatever the limits say.
    if (mRenderContextRCPtr)
        mRenderContextRCPtr->GetViewport() = IntRect{0, 0, width, height};
    return 0;
}

int64_t OSWindow::OnMove()
{
    if (!mRootWindowRCPtr || mHandle == nullptr)
        return 0;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (mOffScreen) {
        // What lay beyond the screens was never drawn on the window; the system need not
        // ask for it, so the whole window is painted anew.
        mRootWindowRCPtr->SetWholeWindowDirty();
        mOffScreen = false;
        system.InvalidateWindow(mHandle);
    }
    if (LFrameworkApp* app = LFrameworkApp::GetInstance()) {
        IntRect screen{0, 0, 0, 0};
        app->GetVirtualScreenRect(screen);
        const Platform::WindowRect window = system.GetWindowRect(mHandle);
        // An application that knows no screens cannot say the window left them.
        if (screen.width > 0 && screen.height > 0) {
            mOffScreen = window.x < screen.x || window.y < screen.y ||
                         int64_t{window.x} + window.width > int64_t{screen.x} + screen.width ||
                         int64_t{window.y} + window.height > int64_t{screen.y} + screen.height;
        }
    }
    TellRootWindowMoved();
    return 0;
}

void OSWindow::TellRootWindowMoved()
{
    if (!mRootWindowRCPtr || mHandle == nullptr)
        return;
    const RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    rootRCPtr->OnWindowMoved(ToIntRect(Platform::GetWindowSystem().GetWindowRect(mHandle)));
}

int64_t OSWindow::OnDpiChanged(const Platform::WindowMessage& message)
{
    if (!mRootWindowRCPtr || mHandle == nullptr)
        return 1;
    const RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    if (const Platform::EdgeRect* suggested = Platform::EdgeRectParam(message.lParam)) {
        Platform::GetWindowSystem().MoveWindow(
            mHandle, {suggested->left, suggested->top, suggested->right - suggested->left, suggested->bottom - suggested->top},
            true);
    }
    rootRCPtr->SetDpi(LowWord(message.wParam), HighWord(message.wParam));
    return 1;
}

int64_t OSWindow::OnDisplayChange()
{
    if (mRootWindowRCPtr) {
        const RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
        rootRCPtr->FitToClientArea();
    }
    return 1;
}

int64_t OSWindow::OnPowerBroadcast(const Platform::WindowMessage& message)
{
    int64_t result = 1;
    if (!mRootWindowRCPtr)
        return result;
    const RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    if (IsMainRootWindow()) {
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            result = app->OnPowerBroadcast(static_cast<uint32_t>(message.wParam),
                                           static_cast<uintptr_t>(message.lParam));
    }
    // Waking up may have brought other screens.
    rootRCPtr->FitToClientArea();
    return result;
}

int64_t OSWindow::OnKickIdle(const Platform::WindowMessage& message)
{
    // Nothing of this object is touched after the pass: the pass deletes ended windows.
    const int64_t count = message.lParam;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return 0;
    const bool more = app->OnIdle(count == 0);
    // A modal loop runs at most two passes per idle period.
    return more && count < 2 ? 1 : 0;
}

} // namespace QS
