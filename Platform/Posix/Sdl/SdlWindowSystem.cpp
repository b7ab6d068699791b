// The SDL2 window system: starting SDL, the queue woken by SDL user events, and the
// top-level windows with their state.
#include "Platform/SdlWindowSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "Platform/EmbeddedResources.h"
#include "Platform/Imaging.h"
#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Posix/Graphics/WindowObject.h"
#include "Platform/Posix/Sdl/SdlWindowPart.h"
#include "Platform/Posix/Sdl/SdlWindowSystemImpl.h"
#include "Platform/Posix/Sdl/SdlWindowStyle.h"

namespace Platform {

std::unique_ptr<IWindowSystem> CreateSdlWindowSystem(const std::string& className, std::string& error)
{
    auto system = std::make_unique<Sdl::SdlWindowSystem>(className, error);
    if (!system->Started())
        return nullptr;
    return system;
}

namespace Sdl {

namespace {

// Where the Windows system parks a minimised top-level window.
constexpr WindowRect kMinimizedRect = {-32000, -32000, 160, 28};

bool SameRect(const WindowRect& a, const WindowRect& b)
{
    return a == b;
}

WindowRect Union(const WindowRect& a, const WindowRect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int32_t left = std::min(a.x, b.x);
    const int32_t top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

WindowRect Intersection(const WindowRect& a, const WindowRect& b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

} // namespace

// --- Start ---

SdlWindowSystem::SdlWindowSystem(const std::string& className, std::string& error)
    : mClassName(className), mQueue([] { return static_cast<uint32_t>(SDL_GetTicks()); },
                                    [this](WindowHandle window) {
                                        const Window* live = Live(window);
                                        return live != nullptr && live->visible && !live->minimized;
                                    }),
      mTranslator(*this), mClipboard([this](WindowHandle window) { Send(window, kMessageDestroyClipboard); })
{
    // The OpenGL facility draws from other threads over its own connection; Xlib must be
    // made thread-safe before the first connection opens.
    SdlWindowPart::InitThreads();
    // SDL reads the class hint of its windows from the environment when it starts.
    if (!className.empty())
        setenv("SDL_VIDEO_X11_WMCLASS", className.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Window surfaces on the X server's own images: an accelerated one would remake the
    // window as a GL window, under another X id than the one the GL facility and the
    // read-back were given.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only the capture the window layer asks for holds the mouse.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("the display cannot be opened: ") + SDL_GetError();
        return;
    }
    // After SDL's start, which puts its own handler in place.
    SdlWindowPart::InstallErrorHandler();
    mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (mWakeFd < 0) {
        error = "no wake-up for posted messages";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // The machine's sleep and wake reach the windows through the loop.
    mPowerEvents.Start([this] { Wake(); });
    // The loop waits on SDL's X connection itself: a probe window tells which it is.
    if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
        mDisplay = SdlWindowPart::ForWindow(probe)->Display();
        SDL_DestroyWindow(probe);
    }
    // Every change of the clipboard's owner comes among SDL's events as an X event.
    if (mClipboardNotices.Start(mDisplay)) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        mClipboard.FollowOwnerChanges([this] { return mClipboardNotices.OwnerNow(); });
    }
    // Drags of files are spoken beside SDL on its connection, so a window can refuse them
    // while they hover; SDL's own drop events serve only where that cannot start.
    const int sdlDrops = mDrags.Start(mDisplay) ? SDL_DISABLE : SDL_ENABLE;
    SDL_EventState(SDL_DROPFILE, sdlDrops);
    SDL_EventState(SDL_DROPBEGIN, sdlDrops);
    SDL_EventState(SDL_DROPCOMPLETE, sdlDrops);
    int32_t x = 0;
    int32_t y = 0;
    mTranslator.SetState(static_cast<uint16_t>(SDL_GetModState()), SDL_GetMouseState(&x, &y));
    mStarted = true;
}

SdlWindowSystem::~SdlWindowSystem()
{
    if (&GetWindowSystem() == this)
        InstallWindowSystem(nullptr);
    mPowerEvents.Stop();
    mQueue.Close();
    if (mWakeFd >= 0)
        close(mWakeFd);
    if (!mStarted)
        return;
    // The windows go without messages: their handlers may be gone.
    for (auto& [handle, window] : mWindows) {
        window->part->Detach();
        handle->glSurface.reset();
        SDL_DestroyWindow(window->sdl);
        DestroyWindow(handle);
    }
    mWindows.clear();
    for (WindowHandle handle : mRetired)
        DestroyWindow(handle);
    for (auto& [id, cursor] : mSystemCursors)
        SDL_FreeCursor(cursor->cursor);
    for (auto& cursor : mImageCursors)
        SDL_FreeCursor(cursor->cursor);
    mDrags.Stop();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --- The queue ---

void SdlWindowSystem::Wake()
{
    const uint64_t one = 1;
    // A full counter already wakes the loop; nothing is lost when the write fails.
    [[maybe_unused]] const ssize_t written = write(mWakeFd, &one, sizeof(one));
}

// SDL's pump reads the X connection every time, a system call or more with nothing
// there, and the loop peeks several times a turn: at rest that was most of the panel's
// cost. SDL reads when the loop's wait saw the socket readable, when Xlib holds events
// it read while answering a call, when the socket has data (looked at no more than once
// a millisecond, so one turn of the loop looks once), and at least every 100 ms for
// SDL's own timed work (a focus change it holds back, say).
bool SdlWindowSystem::PumpDue()
{
    constexpr auto kLongestWithoutPump = std::chrono::milliseconds(100);
    constexpr auto kLookInterval = std::chrono::milliseconds(1);
    const int fd = SdlWindowPart::ConnectionFd(mDisplay);
    if (mConnectionReadable || fd < 0 || SdlWindowPart::HasQueuedEvents(mDisplay))
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - mLastPump >= kLongestWithoutPump)
        return true;
    if (now - mLastLook < kLookInterval)
        return false;
    mLastLook = now;
    pollfd connection{fd, POLLIN, 0};
    return ::poll(&connection, 1, 0) != 0;
}

void SdlWindowSystem::Pump()
{
    if (PumpDue()) {
        mConnectionReadable = false;
        mLastPump = mLastLook = std::chrono::steady_clock::now();
        SDL_PumpEvents();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        Handle(event);
    // Sent to every top-level window, as the system sends the power message.
    for (const uint32_t power : mPowerEvents.Take()) {
        const std::vector<WindowHandle> windows = mCreationOrder;
        for (WindowHandle window : windows)
            Send(window, kMessagePowerBroadcast, power);
    }
    mDrags.Pump();
}

bool SdlWindowSystem::PeekMessage(WindowMessage& out, bool remove)
{
    Pump();
    if (!mQueue.Peek(out, remove))
        return false;
    RouteMouseInput(out);
    // Taking an input message moves the key states to the moment of its event.
    if (remove && IsInputMessage(out.message) && SdlInputState::FromPayload(out.payload, mMessageState))
        mHasMessageState = true;
    return true;
}

// Mouse input finds its window when it is taken, as the Windows system routes it: by the
// capture as it is now, which the input before it may have taken or let go. The X server
// routed it when it happened, to the window SDL's grab named (SDL grabs for the window with
// the keyboard focus, not for the one holding our capture): a press that waited behind a
// move which let the capture go would otherwise still reach the old holder. Without a
// capture, a point outside the window the server reported it on (a grab's doing) goes to
// our window under it.
void SdlWindowSystem::RouteMouseInput(WindowMessage& message)
{
    const uint32_t id = message.message;
    const bool client = id == kMessageMouseMove || (id >= kMessageLeftButtonDown && id <= kMessageMiddleButtonDoubleClick);
    const bool wheel = id == kMessageMouseWheel || id == kMessageMouseHorizontalWheel;
    if ((!client && !wheel) || Live(message.window) == nullptr)
        return;
    int32_t x = PointParamX(message.lParam);
    int32_t y = PointParamY(message.lParam);
    if (client)
        ClientToScreen(message.window, x, y);
    WindowHandle target = Live(mCapture) != nullptr ? mCapture : nullptr;
    if (target == nullptr) {
        int32_t clientX = x;
        int32_t clientY = y;
        ScreenToClient(message.window, clientX, clientY);
        const WindowRect area = GetClientRect(message.window);
        const bool inside = clientX >= 0 && clientY >= 0 && clientX < area.width && clientY < area.height;
        if (!inside)
            target = WindowFromPoint(x, y);
    }
    if (target == nullptr || target == message.window)
        return;
    message.window = target;
    if (client) {
        ScreenToClient(target, x, y);
        message.lParam = MakePointParam(x, y);
    }
}

void SdlWindowSystem::WaitMessage(uint32_t timeoutMs)
{
    // Waits on the X socket and the wake counter rather than in SDL: SDL's own wait
    // wakes itself by sending an event to one of the windows over a second connection,
    // which fails (and ends the program) when that window has just been destroyed.
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == UINT32_MAX;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    WindowMessage ignored;
    for (;;) {
        Pump();
        if (mQueue.Peek(ignored, false))
            return;
        // A drag's source that keeps its list waiting is refused at the deadline.
        uint32_t wait = std::min(mQueue.MillisecondsToNextTimer(), mDrags.MillisecondsUntilDue());
        if (!forever) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return;
            wait = std::min(wait, static_cast<uint32_t>(left));
        }
        // Events Xlib read already (while answering a call) do not show on the socket.
        if (SdlWindowPart::HasQueuedEvents(mDisplay))
            continue;
        pollfd watched[2] = {{mWakeFd, POLLIN, 0}, {SdlWindowPart::ConnectionFd(mDisplay), POLLIN, 0}};
        const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
        // Without a connection to watch, SDL is looked at now and then.
        if (count == 1)
            wait = std::min<uint32_t>(wait, 10);
        ::poll(watched, count, wait >= static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(std::max<uint32_t>(wait, 1)));
        // The wait has just looked at the socket: the pump need not look again.
        if (count == 2 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            mConnectionReadable = true;
        else if (count == 2)
            mLastLook = Clock::now();
        if ((watched[0].revents & POLLIN) != 0) {
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t got = read(mWakeFd, &value, sizeof(value));
        }
    }
}

void SdlWindowSystem::PostWindowMessage(WindowMessage message)
{
    mQueue.Post(std::move(message));
    Wake();
}

void SdlWindowSystem::PostQuit(int32_t exitCode)
{
    mQueue.PostQuit(exitCode);
    Wake();
}

bool SdlWindowSystem::SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs)
{
    if (window != nullptr && Live(window) == nullptr)
        return false;
    mQueue.SetTimer(window, id, periodMs);
    return true;
}

void SdlWindowSystem::KillTimer(WindowHandle window, uint32_t id)
{
    mQueue.KillTimer(window, id);
}

// --- Windows ---

SdlWindowSystem::Window* SdlWindowSystem::Live(WindowHandle window) const
{
    const auto found = mWindows.find(window);
    return found != mWindows.end() ? found->second.get() : nullptr;
}

int64_t SdlWindowSystem::Send(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    const Window* live = Live(window);
    if (live == nullptr || live->handler == nullptr)
        return 0;
    WindowMessage sent;
    sent.window = window;
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    return live->handler->OnWindowMessage(sent);
}

bool SdlWindowSystem::HasWindowManager()
{
    // Asked afresh each time: a manager may start or end while the program runs.
    return SdlWindowPart::HasWindowManager(mDisplay);
}

void SdlWindowSystem::Borders(const Window& window, int32_t& left, int32_t& top, int32_t& right,
                              int32_t& bottom) const
{
    left = top = right = bottom = 0;
    int t = 0, l = 0, b = 0, r = 0;
    if (window.sdl != nullptr && SDL_GetWindowBordersSize(window.sdl, &t, &l, &b, &r) == 0) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
}

WindowRect SdlWindowSystem::SdlClientRect(const Window& window) const
{
    WindowRect rect;
    SDL_GetWindowPosition(window.sdl, &rect.x, &rect.y);
    SDL_GetWindowSize(window.sdl, &rect.width, &rect.height);
    return rect;
}

void SdlWindowSystem::PlaceClient(Window& window, const WindowRect& frame)
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Borders(window, left, top, right, bottom);
    const int32_t width = std::max(frame.width - left - right, 1);
    const int32_t height = std::max(frame.height - top - bottom, 1);
    SDL_SetWindowPosition(window.sdl, frame.x + left, frame.y + top);
    SDL_SetWindowSize(window.sdl, width, height);
}

WindowHandle SdlWindowSystem::CreateTopLevelWindow(const WindowCreation& creation, IWindowMessageHandler* handler)
{
    if (creation.owner != nullptr && Live(creation.owner) == nullptr)
        return nullptr;
    // Before the window is mapped its frame is unknown: another framed window's tells.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if ((creation.style & kStyleCaption) == kStyleCaption) {
        for (const auto& [other, window] : mWindows) {
            if ((window->style & kStyleCaption) == kStyleCaption) {
                Borders(*window, left, top, right, bottom);
                break;
            }
        }
    }
    const int32_t width = std::max(creation.rect.width - left - right, 1);
    const int32_t height = std::max(creation.rect.height - top - bottom, 1);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (ResizableForStyle(creation.style))
        flags |= SDL_WINDOW_RESIZABLE;
    if ((creation.style & kStyleCaption) != kStyleCaption && (creation.exStyle & kExStyleDialogModalFrame) == 0)
        flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = SDL_CreateWindow(Imaging::Utf16ToUtf8(creation.title).c_str(), creation.rect.x + left,
                                       creation.rect.y + top, width, height, flags);
    if (sdl == nullptr)
        return nullptr;
    // Fixed-size windows: SDL pins a window that is not resizable to its size.
    auto object = std::make_unique<WindowObject>();
    object->width = width;
    object->height = height;
    std::unique_ptr<SdlWindowPart> part = SdlWindowPart::ForWindow(sdl);
    if (part->Display() != nullptr)
        mDisplay = part->Display();
    // Before the window is mapped, so that the manager frames it as its style says.
    if (const unsigned long* xWindow = part->X11WindowIdRef())
        ApplyWindowStyle(part->Display(), *xWindow, creation.style);
    SdlWindowPart* partPointer = part.get();
    object->native = std::move(part);
    const WindowHandle handle = object.release();

    auto window = std::make_unique<Window>();
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->part = partPointer;
    window->handler = handler;
    window->kind = creation.kind;
    window->style = creation.style;
    window->exStyle = creation.exStyle;
    window->title = creation.title;
    window->owner = creation.owner;
    window->normalRect = creation.rect;
    window->toldWidth = width;
    window->toldHeight = height;
    SDL_GetWindowPosition(sdl, &window->toldX, &window->toldY);
    window->dpi = GetScreenOf(nullptr).dotsPerInch;
    if (Window* owner = Live(creation.owner))
        SDL_SetWindowModalFor(sdl, owner->sdl);
    mBySdlId[window->sdlId] = handle;
    mWindows.emplace(handle, std::move(window));
    mCreationOrder.push_back(handle);
    if (Live(handle) != nullptr)
        Live(handle)->dpi = GetScreenOf(handle).dotsPerInch;
    // As the Windows system does, a creation the window refuses (-1) fails.
    if (Send(handle, kMessageCreate) == -1) {
        DestroyTopLevelWindow(handle);
        return nullptr;
    }
    return handle;
}

void SdlWindowSystem::DestroyTopLevelWindow(WindowHandle handle)
{
    if (Live(handle) == nullptr || Live(handle)->destroying)
        return;
    Live(handle)->destroying = true;
    // Owned windows go first.
    std::vector<WindowHandle> owned;
    for (WindowHandle other : mCreationOrder) {
        const Window* window = Live(other);
        if (window != nullptr && window->owner == handle)
            owned.push_back(other);
    }
    for (WindowHandle other : owned)
        DestroyTopLevelWindow(other);
    if (mActive == handle)
        Activate(Successor(handle), false);
    if (mFocus == handle)
        mFocus = mActive;
    Send(handle, kMessageDestroy);
    mQueue.DropWindow(handle);
    mClipboard.OnWindowDestroyed(handle);
    if (mCapture == handle) {
        mCapture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
    }
    for (auto& [other, window] : mWindows) {
        if (window->lastActivePopup == handle)
            window->lastActivePopup = nullptr;
    }
    std::unique_ptr<Window> window = std::move(mWindows[handle]);
    mWindows.erase(handle);
    mBySdlId.erase(window->sdlId);
    std::erase(mCreationOrder, handle);
    if (mActive == handle)
        mActive = nullptr;
    if (mFocus == handle)
        mFocus = nullptr;
    // The GL surface on the X window goes before the window does.
    handle->glSurface.reset();
    window->part->Detach();
    SDL_DestroyWindow(window->sdl);
    mRetired.push_back(handle);
}

bool SdlWindowSystem::IsWindow(WindowHandle window)
{
    return Live(window) != nullptr;
}

IWindowMessageHandler* SdlWindowSystem::GetHandler(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->handler : nullptr;
}

void SdlWindowSystem::SetTitle(WindowHandle window, const std::u16string& title)
{
    if (Window* live = Live(window)) {
        live->title = title;
        SDL_SetWindowTitle(live->sdl, Imaging::Utf16ToUtf8(title).c_str());
    }
}

std::u16string SdlWindowSystem::GetTitle(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->title : std::u16string();
}

uint32_t SdlWindowSystem::GetStyle(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->style : 0;
}

WindowHandle SdlWindowSystem::GetOwner(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->owner : nullptr;
}

void SdlWindowSystem::SetIcons(WindowHandle window, uint32_t iconId)
{
    Window* live = Live(window);
    if (live == nullptr)
        return;
    // The program's icons are PNG images built in as ICON_<id>; without one the window
    // keeps the display's default.
    const std::string name = "ICON_" + std::to_string(iconId);
    const auto bytes = FindEmbeddedResource(name, "GDIPLUS");
    if (!bytes)
        return;
    const auto image = Imaging::Bitmap::Decode(*bytes, nullptr);
    if (!image)
        return;
    const int32_t width = image->Width();
    const int32_t height = image->Height();
    std::vector<uint32_t> pixels = image->ToArgbPixels();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(live->sdl, surface);
    SDL_FreeSurface(surface);
}

WindowHandle SdlWindowSystem::Successor(WindowHandle leaving)
{
    const Window* window = Live(leaving);
    if (window == nullptr)
        return nullptr;
    const Window* owner = Live(window->owner);
    if (owner == nullptr)
        return nullptr;
    if (owner->destroying)
        return Successor(window->owner);
    return owner->visible && !owner->minimized ? window->owner : nullptr;
}

void SdlWindowSystem::Activate(WindowHandle handle, bool fromSystem)
{
    if (handle == mActive)
        return;
    const WindowHandle previous = mActive;
    mActive = handle;
    const WindowHandle previousFocus = mFocus;
    mFocus = handle;
    if (Window* window = Live(handle)) {
        // The first owner of the chain remembers which of its windows was active last.
        WindowHandle root = handle;
        for (const Window* at = window; at != nullptr && Live(at->owner) != nullptr; at = Live(root))
            root = at->owner;
        Live(root)->lastActivePopup = handle;
        // Without a window manager nobody hands the keyboard over but us.
        if (!fromSystem && window->visible && !window->minimized) {
            SDL_RaiseWindow(window->sdl);
            SDL_SetWindowInputFocus(window->sdl);
        }
    }
    Send(previous, kMessageActivate, 0);
    if (previousFocus != nullptr && Live(previousFocus) != nullptr)
        Send(previousFocus, kMessageKillFocus, reinterpret_cast<uint64_t>(handle));
    if (Live(handle) != nullptr && mActive == handle) {
        Send(handle, kMessageActivate, 1);
        if (Live(handle) != nullptr && mFocus == handle)
            Send(handle, kMessageSetFocus, reinterpret_cast<uint64_t>(previousFocus));
    }
}

bool SdlWindowSystem::ShowWindow(WindowHandle handle, int32_t command)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return false;
    const bool wasVisible = window->visible;
    const bool managed = HasWindowManager();
    bool activate = true;
    switch (command) {
    case kShowHide:
        window->visible = false;
        SDL_HideWindow(window->sdl);
        if (mActive == handle)
            Activate(Successor(handle), false);
        return wasVisible;
    case kShowMinimized:
    case kShowMinimize:
        if (!window->minimized)
            window->restoreToMaximized = window->maximized;
        window->minimized = true;
        window->maximized = false;
        activate = command == kShowMinimized;
        if (managed) {
            SDL_ShowWindow(window->sdl);
            SDL_MinimizeWindow(window->sdl);
        } else {
            // Nobody keeps an icon: a minimised window is simply not on the screen.
            SDL_HideWindow(window->sdl);
        }
        break;
    case kShowMaximized:
        window->minimized = false;
        window->maximized = true;
        break;
    case kShowRestore:
        if (window->minimized) {
            window->minimized = false;
            window->maximized = window->restoreToMaximized;
        } else {
            window->maximized = false;
        }
        break;
    case kShowNormal:
    case kShowNoActivate:
        window->minimized = false;
        window->maximized = false;
        activate = command == kShowNormal;
        break;
    default: // kShow and the rest: as it is
        break;
    }
    window->visible = true;
    if (!window->minimized) {
        SDL_ShowWindow(window->sdl);
        if (window->maximized) {
            if (managed) {
                SDL_MaximizeWindow(window->sdl);
            } else {
                const WindowRect area = GetScreenOf(handle).workArea;
                SDL_SetWindowPosition(window->sdl, area.x, area.y);
                SDL_SetWindowSize(window->sdl, area.width, area.height);
            }
        } else {
            if (managed && (SDL_GetWindowFlags(window->sdl) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0)
                SDL_RestoreWindow(window->sdl);
            if (!SameRect(GetWindowRect(handle), window->normalRect))
                PlaceClient(*window, window->normalRect);
        }
    }
    ApplyGeometry(handle);
    if (Live(handle) == nullptr)
        return wasVisible;
    if (activate)
        Activate(handle, false);
    else if (mActive == handle && Live(handle)->minimized)
        Activate(Successor(handle), false);
    return wasVisible;
}

bool SdlWindowSystem::IsVisible(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->visible;
}

bool SdlWindowSystem::IsMinimized(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->minimized;
}

bool SdlWindowSystem::IsMaximized(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->maximized;
}

void SdlWindowSystem::EnableWindow(WindowHandle window, bool enable)
{
    // The window layer drops a disabled window's input itself.
    if (Window* live = Live(window))
        live->enabled = enable;
}

bool SdlWindowSystem::IsEnabled(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->enabled;
}

void SdlWindowSystem::BringToTop(WindowHandle window)
{
    if (Live(window) != nullptr) {
        SDL_RaiseWindow(Live(window)->sdl);
        Activate(window, false);
    }
}

WindowHandle SdlWindowSystem::GetActiveWindow()
{
    return mActive;
}

void SdlWindowSystem::SetFocus(WindowHandle window)
{
    if (window == nullptr) {
        mFocus = nullptr;
        return;
    }
    if (Live(window) == nullptr)
        return;
    Activate(window, false);
    mFocus = window;
}

WindowHandle SdlWindowSystem::GetFocus()
{
    return mFocus;
}

WindowHandle SdlWindowSystem::GetLastActivePopup(WindowHandle window)
{
    const Window* live = Live(window);
    if (live == nullptr)
        return nullptr;
    return Live(live->lastActivePopup) != nullptr ? live->lastActivePopup : window;
}

WindowRect SdlWindowSystem::GetWindowRect(WindowHandle handle)
{
    const Window* window = Live(handle);
    if (window == nullptr)
        return {};
    if (window->minimized)
        return kMinimizedRect;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Borders(*window, left, top, right, bottom);
    const WindowRect client = SdlClientRect(*window);
    return {client.x - left, client.y - top, client.width + left + right, client.height + top + bottom};
}

void SdlWindowSystem::MoveWindow(WindowHandle handle, const WindowRect& rect, bool repaint)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return;
    // A minimised or maximised window keeps its state; the rectangle is its restored one.
    window->normalRect = rect;
    if (!window->minimized && !window->maximized)
        PlaceClient(*window, rect);
    ApplyGeometry(handle);
    if (repaint && Live(handle) != nullptr)
        InvalidateWindow(handle);
}

WindowRect SdlWindowSystem::GetClientRect(WindowHandle handle)
{
    const Window* window = Live(handle);
    if (window == nullptr || window->minimized)
        return {};
    const WindowRect client = SdlClientRect(*window);
    return {0, 0, client.width, client.height};
}

void SdlWindowSystem::ClientOrigin(WindowHandle handle, int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
    if (const Window* window = Live(handle))
        SDL_GetWindowPosition(window->sdl, &x, &y);
}

void SdlWindowSystem::ClientToScreen(WindowHandle window, int32_t& x, int32_t& y)
{
    if (Live(window) == nullptr)
        return;
    int32_t originX = 0;
    int32_t originY = 0;
    ClientOrigin(window, originX, originY);
    x += originX;
    y += originY;
}

void SdlWindowSystem::ScreenToClient(WindowHandle window, int32_t& x, int32_t& y)
{
    if (Live(window) == nullptr)
        return;
    int32_t originX = 0;
    int32_t originY = 0;
    ClientOrigin(window, originX, originY);
    x -= originX;
    y -= originY;
}

WindowRect SdlWindowSystem::FrameForClient(const WindowRect& client, uint32_t style, uint32_t /*exStyle*/)
{
    // The frame the window manager gives a framed window like this one, as another shows.
    if ((style & kStyleCaption) == kStyleCaption) {
        for (const auto& [other, window] : mWindows) {
            if ((window->style & kStyleCaption) == kStyleCaption && window->visible) {
                int32_t left = 0, top = 0, right = 0, bottom = 0;
                Borders(*window, left, top, right, bottom);
                return {client.x - left, client.y - top, client.width + left + right, client.height + top + bottom};
            }
        }
    }
    return client;
}

bool SdlWindowSystem::GetPlacement(WindowHandle handle, WindowPlacement& out)
{
    const Window* window = Live(handle);
    if (window == nullptr)
        return false;
    out = {};
    out.flags = window->minimized && window->restoreToMaximized ? 2u : 0u;
    out.showCommand = window->minimized   ? static_cast<uint32_t>(kShowMinimized)
                      : window->maximized ? static_cast<uint32_t>(kShowMaximized)
                                          : static_cast<uint32_t>(kShowNormal);
    out.minX = window->minX;
    out.minY = window->minY;
    out.maxX = window->maxX;
    out.maxY = window->maxY;
    out.left = window->normalRect.x;
    out.top = window->normalRect.y;
    out.right = window->normalRect.x + window->normalRect.width;
    out.bottom = window->normalRect.y + window->normalRect.height;
    return true;
}

bool SdlWindowSystem::SetPlacement(WindowHandle handle, const WindowPlacement& placement)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return false;
    window->normalRect = {placement.left, placement.top, placement.right - placement.left,
                          placement.bottom - placement.top};
    window->minX = placement.minX;
    window->minY = placement.minY;
    window->maxX = placement.maxX;
    window->maxY = placement.maxY;
    const int32_t command = static_cast<int32_t>(placement.showCommand);
    if (!window->minimized && !window->maximized)
        PlaceClient(*window, window->normalRect);
    if (command == kShowMinimized || command == kShowMinimize) {
        ShowWindow(handle, command);
        // Restoring gives the state the flag names, not the one the window had.
        if (Window* still = Live(handle))
            still->restoreToMaximized = (placement.flags & 2u) != 0;
        return true;
    }
    if (command == kShowHide) {
        ShowWindow(handle, command);
        ApplyGeometry(handle);
        return true;
    }
    ShowWindow(handle, command == kShowMaximized ? kShowMaximized : kShowNormal);
    return true;
}

void SdlWindowSystem::ApplyGeometry(WindowHandle handle)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return;
    const WindowRect client = window->minimized ? WindowRect{} : SdlClientRect(*window);
    const uint64_t kind = window->minimized ? kSizeMinimized : window->maximized ? kSizeMaximized : kSizeRestored;
    if (!window->minimized && !window->maximized)
        window->normalRect = GetWindowRect(handle);
    if (client.width != window->toldWidth || client.height != window->toldHeight || kind != window->toldKind) {
        window->toldWidth = client.width;
        window->toldHeight = client.height;
        window->toldKind = kind;
        // A minimised window keeps its pixels: nothing is drawn while it is down.
        if (!window->minimized)
            SetClientSize(handle, std::max(client.width, 1), std::max(client.height, 1));
        Send(handle, kMessageSize, kind, MakePointParam(client.width, client.height));
        window = Live(handle);
        if (window == nullptr)
            return;
    }
    if (!window->minimized && (client.x != window->toldX || client.y != window->toldY)) {
        window->toldX = client.x;
        window->toldY = client.y;
        Send(handle, kMessageMove, 0, MakePointParam(client.x, client.y));
    }
}

// --- Painting ---

void SdlWindowSystem::UpdateWindow(WindowHandle handle)
{
    const Window* window = Live(handle);
    if (window == nullptr || !window->visible || window->minimized)
        return;
    if (mQueue.TakePaint(handle)) {
        WindowMessage paint;
        paint.window = handle;
        paint.message = kMessagePaint;
        DispatchWindowMessage(paint);
    }
}

void SdlWindowSystem::InvalidateWindow(WindowHandle handle)
{
    if (Live(handle) != nullptr)
        InvalidateRect(handle, GetClientRect(handle));
}

void SdlWindowSystem::InvalidateRect(WindowHandle handle, const WindowRect& rect)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return;
    const WindowRect clipped = Intersection(rect, GetClientRect(handle));
    window->update = Union(window->update, clipped);
    mQueue.Invalidate(handle);
}

WindowRect SdlWindowSystem::GetUpdateRect(WindowHandle handle)
{
    const Window* window = Live(handle);
    return window != nullptr ? window->update : WindowRect{};
}

void SdlWindowSystem::ValidateWindow(WindowHandle handle)
{
    if (Window* window = Live(handle))
        window->update = {};
    mQueue.TakePaint(handle);
}

void SdlWindowSystem::AcceptDrops(WindowHandle window, bool accept)
{
    if (Window* live = Live(window)) {
        live->acceptDrops = accept;
        if (const unsigned long* xWindow = live->part->X11WindowIdRef())
            mDrags.SetAware(*xWindow, accept);
    }
}

WindowHandle SdlWindowSystem::DropTargetOf(unsigned long xWindow)
{
    for (const auto& [handle, window] : mWindows) {
        const unsigned long* id = window->part->X11WindowIdRef();
        if (id != nullptr && *id == xWindow && window->acceptDrops && !window->destroying)
            return handle;
    }
    return nullptr;
}

bool SdlWindowSystem::AcceptsDrops(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->acceptDrops;
}

WindowHandle SdlWindowSystem::FromSdlWindowId(uint32_t windowId)
{
    const auto found = mBySdlId.find(windowId);
    return found != mBySdlId.end() ? found->second : nullptr;
}

// --- The clipboard, forwarded ---

uint32_t SdlWindowSystem::GetClipboardSequenceNumber() { return mClipboard.GetSequenceNumber(); }
bool SdlWindowSystem::IsClipboardFormatAvailable(uint32_t format) { return mClipboard.IsFormatAvailable(format); }
bool SdlWindowSystem::OpenClipboard(WindowHandle owner) { return mClipboard.Open(owner); }
bool SdlWindowSystem::CloseClipboard() { return mClipboard.Close(); }
bool SdlWindowSystem::EmptyClipboard() { return mClipboard.Empty(); }
bool SdlWindowSystem::SetClipboardData(uint32_t format, const std::vector<uint8_t>* data)
{
    return mClipboard.SetData(format, data);
}
bool SdlWindowSystem::GetClipboardData(uint32_t format, std::vector<uint8_t>& out)
{
    return mClipboard.GetData(format, out);
}

} // namespace Sdl
} // namespace Platform
