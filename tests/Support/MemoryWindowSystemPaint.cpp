// The in-memory window system's update rectangles: what is invalid of each window's
// client area, kept as one bounding rectangle as the paint message reads it, with the
// window's paint request beside it in the queue.
#include <algorithm>

#include "tests/Support/MemoryWindowSystem.h"

namespace TestSupport {

using Platform::WindowHandle;
using Platform::WindowMessage;
using Platform::WindowRect;

namespace {

bool IsEmpty(const WindowRect& rect)
{
    return rect.width <= 0 || rect.height <= 0;
}

// The smallest rectangle holding both; an empty one adds nothing.
WindowRect Union(const WindowRect& a, const WindowRect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    const int64_t left = std::min(a.x, b.x);
    const int64_t top = std::min(a.y, b.y);
    const int64_t right = std::max(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t bottom = std::max(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

// The part of the rectangle inside a client area of that size; empty when none.
WindowRect ClipToClient(const WindowRect& rect, int32_t width, int32_t height)
{
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, height);
    if (left >= right || top >= bottom)
        return {};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

} // namespace

void MemoryWindowSystem::UpdateWindow(WindowHandle handle)
{
    const Window* window = Live(handle);
    if (window == nullptr || !window->info.visible || window->info.minimized)
        return;
    // Every invalidation leaves a paint request and validation takes it, so the request
    // says whether anything is invalid; taken here, the loop does not paint again.
    if (mQueue.TakePaint(handle)) {
        WindowMessage paint;
        paint.window = handle;
        paint.message = Platform::kMessagePaint;
        Platform::DispatchWindowMessage(paint);
    }
}

void MemoryWindowSystem::InvalidateWindow(WindowHandle window)
{
    if (Live(window) == nullptr)
        return;
    InvalidateRect(window, GetClientRect(window));
}

void MemoryWindowSystem::InvalidateRect(WindowHandle window, const WindowRect& rect)
{
    if (Live(window) == nullptr)
        return;
    const WindowRect client = GetClientRect(window);
    const WindowRect clipped = ClipToClient(rect, client.width, client.height);
    // Nothing of the client area became invalid: no paint is owed for it.
    if (IsEmpty(clipped))
        return;
    WindowRect& update = mUpdateRects[window];
    update = Union(update, clipped);
    mQueue.Invalidate(window);
}

WindowRect MemoryWindowSystem::GetUpdateRect(WindowHandle window)
{
    if (Live(window) == nullptr)
        return {};
    const auto found = mUpdateRects.find(window);
    return found != mUpdateRects.end() ? found->second : WindowRect{};
}

void MemoryWindowSystem::ValidateWindow(WindowHandle window)
{
    mUpdateRects.erase(window);
    mQueue.TakePaint(window);
}

} // namespace TestSupport
