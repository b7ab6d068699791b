// The SDL2 window system: SDL's events carried out. Input is posted in the order it
// came; what the Windows system sends at once (activation, sizing, moves, state) is
// sent to the handler at once, while the event is taken.
#include <algorithm>

#include "Platform/Posix/Sdl/SdlWindowSystemImpl.h"

namespace Platform::Sdl {

void SdlWindowSystem::Handle(const SDL_Event& event)
{
    std::vector<SdlOutput> outputs;
    mTranslator.Translate(event, outputs);
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
        SDL_free(event.drop.file);
    if (unsigned long owner = 0; mClipboardNotices.Take(event, owner))
        mClipboard.OnOwnerChanged(owner);
    for (const SdlOutput& output : outputs)
        Carry(output);
}

void SdlWindowSystem::Carry(const SdlOutput& output)
{
    const WindowHandle handle = output.message.window;
    switch (output.kind) {
    case SdlOutputKind::Post:
        mQueue.Post(output.message);
        break;
    case SdlOutputKind::Activate:
        if (Live(handle) != nullptr)
            Activate(handle, true);
        break;
    case SdlOutputKind::Deactivate:
        // Focus moving between our own windows arrives as a loss and a gain; only a
        // loss to another program leaves none of ours active.
        if (mActive == handle)
            Activate(nullptr, true);
        break;
    case SdlOutputKind::Sizing:
        Sizing(handle, output.width, output.height);
        break;
    case SdlOutputKind::Geometry:
        ApplyGeometry(handle);
        break;
    case SdlOutputKind::Minimized:
    case SdlOutputKind::Maximized:
    case SdlOutputKind::Restored:
        if (Window* window = Live(handle)) {
            if (output.kind == SdlOutputKind::Minimized) {
                if (!window->minimized)
                    window->restoreToMaximized = window->maximized;
                window->minimized = true;
                window->maximized = false;
            } else if (output.kind == SdlOutputKind::Maximized) {
                window->minimized = false;
                window->maximized = true;
            } else {
                window->maximized = window->minimized && window->restoreToMaximized;
                window->minimized = false;
            }
            ApplyGeometry(handle);
        }
        break;
    case SdlOutputKind::Invalidate:
        InvalidateWindow(handle);
        break;
    case SdlOutputKind::DisplayChanged:
        CheckDpi(handle);
        break;
    case SdlOutputKind::DisplaysChanged: {
        const ScreenInfo primary = GetScreenOf(nullptr);
        const std::vector<WindowHandle> windows = mCreationOrder;
        for (WindowHandle window : windows) {
            Send(window, kMessageDisplayChange, 32, MakePointParam(primary.bounds.width, primary.bounds.height));
            CheckDpi(window);
        }
        break;
    }
    case SdlOutputKind::ClipboardUpdate:
        mClipboard.OnClipboardUpdate();
        break;
    }
}

void SdlWindowSystem::Sizing(WindowHandle handle, int32_t width, int32_t height)
{
    Window* window = Live(handle);
    // As on the Windows system, only a window with a sizing border is sized by the user;
    // another one changes size only when maximised or restored (its frame takes the
    // user's sizing away), which the window's limits must not take back.
    if (window == nullptr || (window->style & kStyleSizingBorder) == 0)
        return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Borders(*window, left, top, right, bottom);
    int32_t x = 0;
    int32_t y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    // The window manager does not say which edge moved: the bottom-right corner (8) is
    // the one whose fitting keeps the window in place.
    constexpr uint64_t kBottomRightEdge = 8;
    EdgeRect proposed{x - left, y - top, x + width + right, y + height + bottom};
    const EdgeRect asked = proposed;
    Send(handle, kMessageSizing, kBottomRightEdge, MakeEdgeRectParam(&proposed));
    window = Live(handle);
    if (window == nullptr || proposed == asked)
        return;
    PlaceClient(*window, {proposed.left, proposed.top, proposed.right - proposed.left, proposed.bottom - proposed.top});
}

void SdlWindowSystem::CheckDpi(WindowHandle handle)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return;
    const int32_t dpi = GetScreenOf(handle).dotsPerInch;
    if (dpi == window->dpi)
        return;
    window->dpi = dpi;
    const WindowRect rect = GetWindowRect(handle);
    EdgeRect suggested{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    const uint64_t both = (static_cast<uint64_t>(dpi) << 16) | static_cast<uint64_t>(dpi);
    Send(handle, kMessageDpiChanged, both, MakeEdgeRectParam(&suggested));
}

} // namespace Platform::Sdl
