// The in-memory window system's clipboard, and another program's hand on it.
#include "tests/Support/MemoryWindowSystem.h"

namespace TestSupport {

using Platform::WindowHandle;

uint32_t MemoryWindowSystem::GetClipboardSequenceNumber()
{
    return mClipboard.sequence;
}

bool MemoryWindowSystem::IsClipboardFormatAvailable(uint32_t format)
{
    return mClipboard.formats.count(format) != 0;
}

bool MemoryWindowSystem::OpenClipboard(WindowHandle /*owner*/)
{
    return false;
}

bool MemoryWindowSystem::CloseClipboard()
{
    return false;
}

bool MemoryWindowSystem::EmptyClipboard()
{
    return false;
}

bool MemoryWindowSystem::SetClipboardData(uint32_t /*format*/, const std::vector<uint8_t>* /*data*/)
{
    return false;
}

bool MemoryWindowSystem::GetClipboardData(uint32_t /*format*/, std::vector<uint8_t>& /*out*/)
{
    return false;
}

void MemoryWindowSystem::ForeignClipboardWrite(const std::map<uint32_t, std::vector<uint8_t>>& /*formats*/) {}

std::map<uint32_t, std::vector<uint8_t>> MemoryWindowSystem::ClipboardContents() const
{
    return mClipboard.formats;
}

WindowHandle MemoryWindowSystem::ClipboardOwner() const
{
    return mClipboard.owner;
}

void MemoryWindowSystem::SetClipboardLocked(bool locked)
{
    mClipboard.locked = locked;
}

} // namespace TestSupport
