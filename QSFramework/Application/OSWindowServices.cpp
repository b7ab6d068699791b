// The window services of the OS window, its modal loop and its drop target.
#include <string>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

Result OSWindow::SetTitle(const WChar* text)
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().SetTitle(mHandle, text != nullptr ? std::u16string(text) : std::u16string());
    return QS_S_OK;
}

Result OSWindow::InvalidateAll()
{
    if (mHandle != nullptr)
        Platform::GetWindowSystem().InvalidateWindow(mHandle);
    return QS_S_OK;
}

Result OSWindow::InvalidateRect(const IntRect& /*rect*/)
{
    // The window system invalidates whole windows; the root window keeps the exact
    // dirty region itself.
    return InvalidateAll();
}

Result OSWindow::GetClientRect(IntRect& rect)
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    const Platform::WindowRect client = Platform::GetWindowSystem().GetClientRect(mHandle);
    if (client.width < 0 || client.height < 0)
        return QS_E_FAIL;
    rect = ToIntRect(client);
    return QS_S_OK;
}

IntPoint& OSWindow::ScreenToClient(IntPoint& out, const IntPoint& point)
{
    int32_t x = point.x;
    int32_t y = point.y;
    if (mHandle != nullptr)
        Platform::GetWindowSystem().ScreenToClient(mHandle, x, y);
    out = {x, y};
    return out;
}

IntPoint& OSWindow::ClientToScreen(IntPoint& out, const IntPoint& point)
{
    int32_t x = point.x;
    int32_t y = point.y;
    if (mHandle != nullptr)
        Platform::GetWindowSystem().ClientToScreen(mHandle, x, y);
    out = {x, y};
    return out;
}

Result OSWindow::SetWindowRect(const IntRect& rect)
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    const Platform::WindowRect frame =
        system.FrameForClient({rect.x, rect.y, rect.width, rect.height}, system.GetStyle(mHandle), mExStyle);
    system.MoveWindow(mHandle, frame, true);
    return QS_S_OK;
}

bool OSWindow::ShowWindow(int32_t command)
{
    return mHandle != nullptr && Platform::GetWindowSystem().ShowWindow(mHandle, command);
}

Result OSWindow::RedrawNow()
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().UpdateWindow(mHandle);
    return QS_S_OK;
}

Result OSWindow::BringToTop()
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().BringToTop(mHandle);
    return QS_S_OK;
}

Result OSWindow::SetTopMost(bool /*topMost*/)
{
    // The window system keeps no top-most band; the window stays where it is.
    return mHandle == nullptr ? QS_E_FAIL : QS_S_OK;
}

int32_t OSWindow::EndModal(int32_t result)
{
    if (mModal) {
        mModalResult = result;
        mModal = false;
        return 0;
    }
    // A modeless window has no loop to end: it goes.
    End(false);
    return 0;
}

int32_t OSWindow::RunModalLoop()
{
    return -1;
}

bool OSWindow::IsActive()
{
    return mHandle != nullptr && Platform::GetWindowSystem().GetActiveWindow() == mHandle;
}

bool OSWindow::HasFocus()
{
    return mHandle != nullptr && Platform::GetWindowSystem().GetFocus() == mHandle;
}

Result OSWindow::SetFocus()
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().SetFocus(mHandle);
    return QS_S_OK;
}

CursorHandle OSWindow::SetCursor(CursorHandle cursor)
{
    const CursorHandle previous = mCurrentCursor;
    mCurrentCursor = cursor;
    Platform::GetWindowSystem().SetCursor(cursor != nullptr ? cursor : mClassCursor);
    return previous;
}

IntPoint& OSWindow::GetCursorPos(IntPoint& out)
{
    if (mCaptured) {
        out = mLastMousePosition;
        return out;
    }
    IntPoint screen{0, 0};
    Platform::GetWindowSystem().GetCursorPos(screen.x, screen.y);
    ScreenToClient(mLastMousePosition, screen);
    out = mLastMousePosition;
    return out;
}

Platform::WindowHandle OSWindow::GetParentWindowHandle()
{
    return mHandle != nullptr ? Platform::GetWindowSystem().GetOwner(mHandle) : nullptr;
}

void OSWindow::ShowCaret(bool /*visible*/, const void* /*caret*/)
{
    // The controls draw their own caret.
}

Result OSWindow::GetDpi(uint32_t& dpiX, uint32_t& dpiY)
{
    const Platform::ScreenInfo screen = Platform::GetWindowSystem().GetScreenOf(mHandle);
    dpiX = static_cast<uint32_t>(screen.dotsPerInch);
    dpiY = static_cast<uint32_t>(screen.dotsPerInch);
    return QS_S_OK;
}

uint32_t OSWindow::GetMouseButtons()
{
    return mMouseButtons;
}

int64_t OSWindow::OnDropFiles(const Platform::WindowMessage& /*message*/)
{
    return 0;
}

Result OSWindow::DragEnter(const std::vector<std::u16string>* /*files*/, uint32_t /*keyState*/,
                           const IntPoint& /*point*/, uint32_t* effect)
{
    if (effect == nullptr)
        return QS_E_INVALIDARG;
    *effect = kDropEffectNone;
    return QS_S_OK;
}

Result OSWindow::DragOver(uint32_t /*keyState*/, const IntPoint& /*point*/, uint32_t* effect)
{
    if (effect == nullptr)
        return QS_E_INVALIDARG;
    *effect = kDropEffectNone;
    return QS_S_OK;
}

Result OSWindow::DragLeave()
{
    return QS_S_OK;
}

Result OSWindow::Drop(const std::vector<std::u16string>* /*files*/, uint32_t /*keyState*/, const IntPoint& /*point*/,
                      uint32_t* effect)
{
    if (effect != nullptr)
        *effect = kDropEffectNone;
    return QS_S_OK;
}

} // namespace QS
