// The in-memory window system's drop registrations and injected drops.
#include "tests/Support/MemoryWindowSystem.h"

namespace TestSupport {

using Platform::WindowHandle;

void MemoryWindowSystem::AcceptDrops(WindowHandle window, bool accept)
{
    mDropTargets[window] = accept;
}

bool MemoryWindowSystem::AcceptsDrops(WindowHandle window) const
{
    const auto found = mDropTargets.find(window);
    return found != mDropTargets.end() && found->second;
}

bool MemoryWindowSystem::InjectDrop(WindowHandle /*window*/, const std::vector<std::u16string>& /*paths*/,
                                    int32_t /*x*/, int32_t /*y*/)
{
    return false;
}

} // namespace TestSupport
