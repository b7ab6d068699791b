// The in-memory window system's clipboard, and another program's hand on it. Like the
// system's, every change moves the sequence number, and emptying tells the previous
// owner at once, before the new owner takes over.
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

bool MemoryWindowSystem::OpenClipboard(WindowHandle owner)
{
    if (mClipboard.open || mClipboard.locked)
        return false;
    mClipboard.open = true;
    mClipboard.openOwner = owner;
    return true;
}

bool MemoryWindowSystem::CloseClipboard()
{
    if (!mClipboard.open)
        return false;
    mClipboard.open = false;
    mClipboard.openOwner = nullptr;
    return true;
}

bool MemoryWindowSystem::EmptyClipboard()
{
    if (!mClipboard.open)
        return false;
    // Sent before anything changes, also to a window that is taking the clipboard from
    // itself: its handler runs inside this call.
    if (mClipboard.owner != nullptr)
        Send(mClipboard.owner, Platform::kMessageDestroyClipboard);
    mClipboard.owner = mClipboard.openOwner;
    mClipboard.formats.clear();
    ++mClipboard.sequence;
    return true;
}

bool MemoryWindowSystem::SetClipboardData(uint32_t format, const std::vector<uint8_t>* data)
{
    if (!mClipboard.open)
        return false;
    // A format announced without data holds no bytes until someone renders it, which
    // nobody here does.
    mClipboard.formats[format] = data != nullptr ? *data : std::vector<uint8_t>();
    ++mClipboard.sequence;
    return true;
}

bool MemoryWindowSystem::GetClipboardData(uint32_t format, std::vector<uint8_t>& out)
{
    if (!mClipboard.open)
        return false;
    auto found = mClipboard.formats.find(format);
    if (found == mClipboard.formats.end() || found->second.empty())
        return false;
    out = found->second;
    return true;
}

void MemoryWindowSystem::ForeignClipboardWrite(const std::map<uint32_t, std::vector<uint8_t>>& formats)
{
    const WindowHandle previous = mClipboard.owner;
    mClipboard.owner = nullptr;
    if (previous != nullptr)
        Send(previous, Platform::kMessageDestroyClipboard);
    mClipboard.formats = formats;
    ++mClipboard.sequence;
}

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
