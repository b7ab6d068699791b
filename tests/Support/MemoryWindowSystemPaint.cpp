// The in-memory window system's update rectangles.
#include "tests/Support/MemoryWindowSystem.h"

namespace TestSupport {

using Platform::WindowHandle;
using Platform::WindowRect;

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
