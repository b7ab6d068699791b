// The in-memory window system's update rectangles.
#include "tests/Support/MemoryWindowSystem.h"

namespace TestSupport {

using Platform::WindowHandle;
using Platform::WindowMessage;
using Platform::WindowRect;

void MemoryWindowSystem::UpdateWindow(WindowHandle handle)
{
    const Window* window = Live(handle);
    if (window == nullptr || !window->info.visible || window->info.minimized)
        return;
    if (mQueue.TakePaint(handle)) {
        WindowMessage paint;
        paint.window = handle;
        paint.message = Platform::kMessagePaint;
        Platform::DispatchWindowMessage(paint);
    }
}

void MemoryWindowSystem::InvalidateWindow(WindowHandle window)
{
    if (Live(window) != nullptr)
        mQueue.Invalidate(window);
}

void MemoryWindowSystem::InvalidateRect(WindowHandle window, const WindowRect& /*rect*/)
{
    InvalidateWindow(window);
}

WindowRect MemoryWindowSystem::GetUpdateRect(WindowHandle /*window*/)
{
    return {};
}

void MemoryWindowSystem::ValidateWindow(WindowHandle window)
{
    mQueue.TakePaint(window);
}

} // namespace TestSupport
