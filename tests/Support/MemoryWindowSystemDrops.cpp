// The in-memory window system's drop registrations and injected drops.
#include "tests/Support/MemoryWindowSystem.h"

namespace TestSupport {

using Platform::WindowHandle;

void MemoryWindowSystem::AcceptDrops(WindowHandle window, bool accept)
{
    if (accept)
        mDropTargets[window] = true;
    else
        mDropTargets.erase(window);
}

bool MemoryWindowSystem::AcceptsDrops(WindowHandle window) const
{
    const auto found = mDropTargets.find(window);
    return found != mDropTargets.end() && found->second;
}

bool MemoryWindowSystem::InjectDrop(WindowHandle window, const std::vector<std::u16string>& paths, int32_t x,
                                    int32_t y)
{
    if (Live(window) == nullptr)
        return false;
    // The pointer is where the files are let go, whether or not the window takes them.
    int32_t screenX = x;
    int32_t screenY = y;
    ClientToScreen(window, screenX, screenY);
    SetCursorPos(screenX, screenY);
    if (!AcceptsDrops(window))
        return false;
    Platform::WindowMessage drop;
    drop.window = window;
    drop.message = Platform::kMessageDropFiles;
    drop.wParam = MouseFlags();
    drop.lParam = Platform::MakePointParam(screenX, screenY);
    drop.payload = Platform::EncodeDroppedFiles(paths);
    PostWindowMessage(std::move(drop));
    return true;
}

} // namespace TestSupport
