// The SDL2 window system: screens, key and mouse state, capture, cursors, message boxes
// (drawn by X11MessageBox) and the clock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Posix/Sdl/SdlKeyMap.h"
#include "Platform/Posix/Sdl/SdlWindowPart.h"
#include "Platform/Posix/Sdl/SdlWindowSystemImpl.h"
#include "Platform/Posix/Sdl/X11MessageBox.h"

namespace Platform::Sdl {

namespace {

int64_t Overlap(const WindowRect& a, const WindowRect& b)
{
    const int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
    const int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

bool Contains(const WindowRect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

WindowRect FromSdl(const SDL_Rect& rect)
{
    return {rect.x, rect.y, rect.w, rect.h};
}

SDL_SystemCursor SystemCursorOf(uint32_t id)
{
    switch (id) {
    case kCursorIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case kCursorWait: return SDL_SYSTEM_CURSOR_WAIT;
    case kCursorCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case kCursorSizeNwSe: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case kCursorSizeNeSw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case kCursorSizeWe: return SDL_SYSTEM_CURSOR_SIZEWE;
    case kCursorSizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
    case kCursorSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case kCursorNo: return SDL_SYSTEM_CURSOR_NO;
    case kCursorHand: return SDL_SYSTEM_CURSOR_HAND;
    case kCursorAppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW; // the arrow, the up-arrow and help among them
    }
}

} // namespace

// --- Screens ---

std::vector<ScreenInfo> SdlWindowSystem::GetScreens()
{
    std::vector<ScreenInfo> screens;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        ScreenInfo screen;
        screen.bounds = FromSdl(bounds);
        SDL_Rect usable{};
        screen.workArea = SDL_GetDisplayUsableBounds(i, &usable) == 0 ? FromSdl(usable) : screen.bounds;
        float horizontal = 0;
        screen.dotsPerInch = SDL_GetDisplayDPI(i, nullptr, &horizontal, nullptr) == 0 && horizontal > 0
                                 ? static_cast<int32_t>(std::lround(horizontal))
                                 : 96;
        screen.primary = screens.empty();
        screens.push_back(screen);
    }
    if (screens.empty()) {
        ScreenInfo screen;
        screen.bounds = {0, 0, 1920, 1080};
        screen.workArea = screen.bounds;
        screen.primary = true;
        screens.push_back(screen);
    }
    return screens;
}

ScreenInfo SdlWindowSystem::GetScreenOf(WindowHandle handle)
{
    const std::vector<ScreenInfo> screens = GetScreens();
    const Window* window = Live(handle);
    if (window == nullptr)
        return screens.front();
    const WindowRect rect = window->minimized ? window->normalRect : GetWindowRect(handle);
    const ScreenInfo* best = &screens.front();
    int64_t most = 0;
    for (const ScreenInfo& screen : screens) {
        const int64_t overlap = Overlap(rect, screen.bounds);
        if (overlap > most) {
            most = overlap;
            best = &screen;
        }
    }
    return *best;
}

// --- Keys and mouse ---

void SdlWindowSystem::GetKeyState(uint32_t virtualKey, bool& down, bool& toggled)
{
    if (mHasMessageState) {
        VirtualKeyState(virtualKey, mMessageState.keys.data(), static_cast<int>(mMessageState.keys.size()),
                        mMessageState.buttons, mMessageState.modifiers, down, toggled);
        return;
    }
    // Before any input was taken: the state as SDL has it now.
    int count = 0;
    const uint8_t* keyboard = SDL_GetKeyboardState(&count);
    // The buttons as the whole display has them: a press outside our windows counts.
    const uint32_t buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
    VirtualKeyState(virtualKey, keyboard, count, buttons, static_cast<uint16_t>(SDL_GetModState()), down, toggled);
}

void SdlWindowSystem::GlobalCursor(int32_t& x, int32_t& y)
{
    SDL_GetGlobalMouseState(&x, &y);
}

void SdlWindowSystem::GetCursorPos(int32_t& x, int32_t& y)
{
    GlobalCursor(x, y);
}

bool SdlWindowSystem::SetCursorPos(int32_t x, int32_t y)
{
    return SDL_WarpMouseGlobal(x, y) == 0;
}

void SdlWindowSystem::ApplyCursorVisibility()
{
    // Shown while the display count is not negative and a cursor is set (a null cursor
    // hides it, as on the Windows system).
    SDL_ShowCursor(mCursorCount >= 0 && !mCursorHidden ? SDL_ENABLE : SDL_DISABLE);
}

int32_t SdlWindowSystem::ShowCursor(bool show)
{
    mCursorCount += show ? 1 : -1;
    ApplyCursorVisibility();
    return mCursorCount;
}

CursorHandle SdlWindowSystem::LoadSystemCursor(uint32_t id)
{
    std::unique_ptr<Cursor>& slot = mSystemCursors[id];
    if (!slot) {
        slot = std::make_unique<Cursor>();
        slot->cursor = SDL_CreateSystemCursor(SystemCursorOf(id));
    }
    // Only the address is handed out, as a handle.
    return reinterpret_cast<CursorHandle>(slot.get());
}

CursorHandle SdlWindowSystem::CreateImageCursor(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                                int32_t hotX, int32_t hotY)
{
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    std::vector<uint32_t> copy(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(width) * height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return nullptr;
    SDL_Cursor* made = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (made == nullptr)
        return nullptr;
    auto cursor = std::make_unique<Cursor>();
    cursor->cursor = made;
    mImageCursors.push_back(std::move(cursor));
    return reinterpret_cast<CursorHandle>(mImageCursors.back().get());
}

CursorHandle SdlWindowSystem::SetCursor(CursorHandle cursor)
{
    const CursorHandle previous = mCursor;
    mCursor = cursor;
    mCursorHidden = cursor == nullptr;
    if (cursor != nullptr) {
        const auto* record = reinterpret_cast<const Cursor*>(cursor);
        if (record->cursor != nullptr)
            SDL_SetCursor(record->cursor);
    }
    ApplyCursorVisibility();
    return previous;
}

// --- Capture, the window under a point, the foreground ---

WindowHandle SdlWindowSystem::SetCapture(WindowHandle window)
{
    if (Live(window) == nullptr)
        return mCapture;
    const WindowHandle previous = mCapture;
    mCapture = window;
    SDL_CaptureMouse(SDL_TRUE);
    if (previous != nullptr && previous != window)
        Send(previous, kMessageCaptureChanged, 0, MakeHandleParam(window));
    return previous;
}

bool SdlWindowSystem::ReleaseCapture()
{
    const WindowHandle previous = mCapture;
    mCapture = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
    if (previous != nullptr)
        Send(previous, kMessageCaptureChanged, 0, 0);
    return true;
}

WindowHandle SdlWindowSystem::GetCapture()
{
    return mCapture;
}

WindowHandle SdlWindowSystem::WindowFromPoint(int32_t x, int32_t y)
{
    // SDL does not tell the stacking order: the active window first, then topmost ones,
    // then the newest first.
    std::vector<WindowHandle> order;
    if (mActive != nullptr)
        order.push_back(mActive);
    for (auto it = mCreationOrder.rbegin(); it != mCreationOrder.rend(); ++it) {
        if (Live(*it)->topMost)
            order.push_back(*it);
    }
    for (auto it = mCreationOrder.rbegin(); it != mCreationOrder.rend(); ++it)
        order.push_back(*it);
    for (WindowHandle handle : order) {
        const Window* window = Live(handle);
        if (window != nullptr && window->visible && !window->minimized && Contains(GetWindowRect(handle), x, y))
            return handle;
    }
    return nullptr;
}

WindowHandle SdlWindowSystem::GetForegroundWindow()
{
    // Our window that has the keyboard; none while another program has it.
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus != nullptr ? FromSdlWindowId(SDL_GetWindowID(focus)) : nullptr;
}

void SdlWindowSystem::SetTopMost(WindowHandle window, bool topMost)
{
    if (Window* live = Live(window)) {
        live->topMost = topMost;
        SDL_SetWindowAlwaysOnTop(live->sdl, topMost ? SDL_TRUE : SDL_FALSE);
    }
}

// --- Boxes and time ---

int32_t SdlWindowSystem::MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                                    uint32_t style)
{
    const MessageBoxContent content = MessageBoxContent::ForStyle(caption, text, style);
    // A box stands over its owner only while the owner can be seen; over a window not
    // yet shown it would be placed by nothing the user sees.
    unsigned long ownerWindow = 0;
    if (const Window* window = Live(owner); window != nullptr && window->visible && !window->minimized) {
        if (const unsigned long* id = window->part->X11WindowIdRef())
            ownerWindow = *id;
    }
    // SDL's own box would need a dialog program or fonts on the X server, which most
    // displays do not have; this one is drawn here.
    if (const std::optional<int32_t> answer = RunX11MessageBox(mDisplay, ownerWindow, mClassName, content))
        return *answer;
    // No box can be shown: the text goes to the error stream, and the answer is the one
    // that changes nothing.
    std::fprintf(stderr, "%s: %s\n", Imaging::Utf16ToUtf8(caption).c_str(), Imaging::Utf16ToUtf8(text).c_str());
    return content.buttons[content.cancelButton].answer;
}

uint32_t SdlWindowSystem::TickMilliseconds()
{
    return static_cast<uint32_t>(SDL_GetTicks());
}

LocalTime SdlWindowSystem::GetLocalTime()
{
    return SystemLocalTime();
}

} // namespace Platform::Sdl
