/*
 * Keeps a whole desktop in memory for tests: windows, activation, focus, capture, keys, mouse,
 * timers, screens and time. A handle counts as a window only while it has a record in mWindows,
 * and the methods look it up through Live. Notifications such as create, size and activate go
 * through Send, which runs the window's handler inside the call, so a handler may change or
 * destroy windows before the caller goes on. Injected input instead updates the cursor and keys
 * first and is then posted to mQueue with a snapshot of the keys, which GetKeyState answers from
 * once PeekMessage has removed the message.
 */
#include "tests/Support/MemoryWindowSystem.h"

#include <algorithm>
#include <utility>

namespace TestSupport {

using Platform::WindowHandle;
using Platform::WindowMessage;
using Platform::WindowRect;

namespace {

// Where the Windows system parks a minimised top-level window.
constexpr WindowRect kMinimizedRect = {-32000, -32000, 160, 28};

// Shift, Ctrl and Alt without a side. InjectKey keeps each of them down as long as either of its
// side keys is down.
constexpr uint32_t kVirtualKeyShift = 0x10;
constexpr uint32_t kVirtualKeyControl = 0x11;
constexpr uint32_t kVirtualKeyAlt = 0x12;
constexpr uint32_t kVirtualKeyF10 = 0x79;

// The side keys of Shift, Ctrl and Alt, left then right, by the key without a side.
struct SideKeys {
    uint32_t key, left, right;
};
constexpr SideKeys kSideKeys[] = {
    {kVirtualKeyShift, Platform::kVirtualKeyLeftShift, Platform::kVirtualKeyRightShift},
    {kVirtualKeyControl, Platform::kVirtualKeyLeftControl, Platform::kVirtualKeyRightControl},
    {kVirtualKeyAlt, Platform::kVirtualKeyLeftAlt, Platform::kVirtualKeyRightAlt},
};

// Tests two closed ranges, so it relies on the key messages and the mouse messages each being
// numbered in a row. A message outside them leaves the key snapshot of the last input in force.
bool IsInputMessage(uint32_t message)
{
    return (message >= Platform::kMessageKeyDown && message <= Platform::kMessageSysKeyUp) ||
           (message >= Platform::kMessageMouseMove && message <= Platform::kMessageMouseHorizontalWheel);
}

// The key state an input message carries: a mark, then the virtual key and a state byte
// (1 down, 2 toggled) of each key that is down or toggled.
constexpr uint8_t kKeysMark = 0x4B;

// The right and bottom edges are outside: a rectangle at x 0 with width 10 holds 0 to 9. The sums
// are made in 64 bits because x + width can exceed 32.
bool Contains(const WindowRect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && int64_t{x} < int64_t{rect.x} + rect.width &&
           int64_t{y} < int64_t{rect.y} + rect.height;
}


// The size message's wParam.
constexpr uint64_t kSizeRestored = 0;
constexpr uint64_t kSizeMinimized = 1;
constexpr uint64_t kSizeMaximized = 2;

// The shared area in pixels, 0 when the rectangles only touch or lie apart. {0, 0, 100, 100} and
// {60, 70, 100, 100} share 40 by 30, so 1200. Both sides are checked for sign first, since two
// negative ones would multiply to a positive area.
int64_t Overlap(const WindowRect& a, const WindowRect& b)
{
    const int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
    const int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace


// The queue is handed two callbacks bound to this object: the present tick, and whether a window
// is visible and not minimised. Both read the members when they are called, so a later change of
// tick or visibility counts without telling the queue.
MemoryWindowSystem::MemoryWindowSystem()
    : mQueue([this] { return mTick.load(); },
             [this](WindowHandle window) {
                 const Window* live = Live(window);
                 return live != nullptr && live->info.visible && !live->info.minimized;
             })
{
    // A fixed moment, so that tests that print the time print the same every run.
    mLocalTime = {2026, 1, 4, 15, 12, 0, 0, 0};
    // There is at least one screen from the start, and SetScreens refuses an empty list, because
    // CurrentRect and GetScreenOf take mScreens.front() without asking. The work area is 40 rows
    // shorter than the screen, so a maximised window does not fill the bounds.
    Platform::ScreenInfo screen;
    screen.bounds = {0, 0, 1920, 1080};
    screen.workArea = {0, 0, 1920, 1040};
    screen.dotsPerInch = 96;
    screen.primary = true;
    mScreens = {screen};
}

// Uninstalls itself first if it is the installed window system, so that nobody reaches a dead
// object through GetWindowSystem. The windows still live are released directly, not through
// DestroyTopLevelWindow: that would send destroy messages and erase from mWindows while the loop
// walks it.
MemoryWindowSystem::~MemoryWindowSystem()
{
    if (&Platform::GetWindowSystem() == this)
        Platform::InstallWindowSystem(nullptr);
    mQueue.Close();
    for (auto& [handle, window] : mWindows)
        Platform::DestroyWindow(handle);
    for (WindowHandle handle : mRetired)
        Platform::DestroyWindow(handle);
}

// --- The queue ---

bool MemoryWindowSystem::PeekMessage(WindowMessage& out, bool remove)
{
    // A message that is only looked at does not touch the key state; the state moves on when input
    // is really taken out.
    if (!mQueue.Peek(out, remove))
        return false;
    // The keys are read as they were when the input was posted: a chord queued before
    // the window looks must not lose its modifiers to the keys let go after it.
    if (remove && IsInputMessage(out.message)) {
        // False for a payload without encoded keys. mMessageKeys then keeps its old content, but
        // GetKeyState asks the flag first and reads mKeys instead.
        mHasMessageKeys = DecodeKeys(out.payload, mMessageKeys);
    }
    return true;
}

void MemoryWindowSystem::WaitMessage(uint32_t timeoutMs)
{
    // The hook runs before the wait, on the waiting thread, so whatever it posts or changes is in
    // place when the wait begins.
    if (mWaitHook)
        mWaitHook();
    mQueue.Wait(timeoutMs);
}

void MemoryWindowSystem::PostWindowMessage(WindowMessage message)
{
    mQueue.Post(std::move(message));
}

void MemoryWindowSystem::PostQuit(int32_t exitCode)
{
    mQueue.PostQuit(exitCode);
}

bool MemoryWindowSystem::SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs)
{
    // A null window is allowed and makes a timer that belongs to no window; a handle that is no
    // longer live is refused.
    if (window != nullptr && Live(window) == nullptr)
        return false;
    mQueue.SetTimer(window, id, periodMs);
    // Noted here as well as in the queue, so that HasTimer can answer without asking the queue.
    mTimers.insert({window, id});
    return true;
}

void MemoryWindowSystem::KillTimer(WindowHandle window, uint32_t id)
{
    mQueue.KillTimer(window, id);
    mTimers.erase({window, id});
}

bool MemoryWindowSystem::HasTimer(WindowHandle window, uint32_t id) const
{
    return mTimers.count({window, id}) != 0;
}

// --- Windows ---

MemoryWindowSystem::Window* MemoryWindowSystem::Live(WindowHandle window) const
{
    // Null for a null handle, an unknown one and a destroyed one, which lets callers pass whatever
    // they hold. The record comes out writable even though the method is const, as the map holds
    // it by pointer.
    const auto found = mWindows.find(window);
    return found != mWindows.end() ? found->second.get() : nullptr;
}

// Calls the handler directly, past the queue, and returns its answer. A null or dead window, or
// one without a handler, gives 0, so callers can send to a previous owner or focus that may be
// null. After the call, pointers the caller got from Live may dangle, because the handler can
// destroy windows.
int64_t MemoryWindowSystem::Send(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    const Window* live = Live(window);
    if (live == nullptr || live->info.handler == nullptr)
        return 0;
    WindowMessage sent;
    sent.window = window;
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    return live->info.handler->OnWindowMessage(sent);
}

void MemoryWindowSystem::Frame(uint32_t style, uint32_t exStyle, int32_t& border, int32_t& caption) const
{
    // Compared with the whole mask, so a style that has just some of the caption's bits gets no
    // caption.
    const bool hasCaption = (style & Platform::kStyleCaption) == Platform::kStyleCaption;
    // These sizes carry all the geometry below. A window of 800 by 600 with a caption and a sizing
    // border has a client area of 792 by 569: 800 - 2 * 4, and 600 - 2 * 4 - 23.
    caption = hasCaption ? 23 : 0;
    if ((style & Platform::kStyleSizingBorder) != 0)
        border = 4;
    else if (hasCaption || (exStyle & Platform::kExStyleDialogModalFrame) != 0)
        border = 1;
    else
        border = 0;
}

// Worked out on each call from the state and normalRect, which minimising and maximising leave
// alone, so restoring needs no saved rectangle. Minimised is asked before maximised. With a border
// of 4, a window maximised on a work area of 1920 by 1040 gets {-4, -4, 1928, 1048}.
WindowRect MemoryWindowSystem::CurrentRect(const Window& window) const
{
    if (window.info.minimized)
        return kMinimizedRect;
    if (!window.info.maximized)
        return window.info.normalRect;
    int32_t border = 0;
    int32_t caption = 0;
    Frame(window.info.style, window.info.exStyle, border, caption);
    // The work area of the screen the restored window is on; the border lies beyond it.
    WindowRect area = mScreens.front().workArea;
    // Starting at 0 with a strict comparison means that a window on no screen gets the first
    // screen's work area, and that of two equal overlaps the earlier screen wins.
    int64_t most = 0;
    for (const Platform::ScreenInfo& screen : mScreens) {
        const int64_t overlap = Overlap(window.info.normalRect, screen.bounds);
        if (overlap > most) {
            most = overlap;
            area = screen.workArea;
        }
    }
    return {area.x - border, area.y - border, area.width + 2 * border, area.height + 2 * border};
}

// Brings the pixels and the handler in line with the present state, and is called after a change
// to normalRect or to the minimised and maximised flags. It compares with the size last recorded,
// so calling it when nothing changed costs no message.
void MemoryWindowSystem::ApplyGeometry(WindowHandle handle)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return;
    const WindowRect client = GetClientRect(handle);
    const uint64_t kind = window->info.minimized   ? kSizeMinimized
                          : window->info.maximized ? kSizeMaximized
                                                   : kSizeRestored;
    // The kind counts along with the size: a window that becomes maximised at the very size it had
    // still gets its size message.
    if (client.width == window->clientWidth && client.height == window->clientHeight && kind == window->sizeKind)
        return;
    // Recorded before the message goes out. A handler that moves or shows its window again from
    // inside the size message then compares with the new size, and does not set off the same
    // message once more.
    window->clientWidth = client.width;
    window->clientHeight = client.height;
    window->sizeKind = kind;
    // A minimised window keeps its pixels: nothing is drawn while it is down.
    if (!window->info.minimized)
        Platform::SetClientSize(handle, std::max(client.width, 1), std::max(client.height, 1));
    // Last, with the pixels already resized, so a handler can draw at the new size. It may also
    // destroy the window, so the record must not be used after this.
    Send(handle, Platform::kMessageSize, kind, Platform::MakePointParam(client.width, client.height));
}

// Builds the window, registers it and then asks its handler through the create message. Null comes
// back for an owner that is not live, for a memory window that could not be made and for a refused
// creation. No size message is sent here; the first client size is just recorded.
WindowHandle MemoryWindowSystem::CreateTopLevelWindow(const Platform::WindowCreation& creation,
                                                      Platform::IWindowMessageHandler* handler)
{
    if (creation.owner != nullptr && Live(creation.owner) == nullptr)
        return nullptr;
    // The same sum as GetClientRect, done by hand because that needs a registered window and this
    // one has no handle yet. The client size can be 0, while the pixels below are at least 1 by 1.
    const WindowRect client = [&] {
        int32_t border = 0;
        int32_t caption = 0;
        Frame(creation.style, creation.exStyle, border, caption);
        return WindowRect{0, 0, std::max(creation.rect.width - 2 * border, 0),
                          std::max(creation.rect.height - 2 * border - caption, 0)};
    }();
    // A window with an empty client area still has a pixel, so renderers have a target.
    const WindowHandle handle = Platform::CreateMemoryWindow(std::max(client.width, 1), std::max(client.height, 1));
    if (handle == nullptr)
        return nullptr;
    auto window = std::make_unique<Window>();
    window->info.kind = creation.kind;
    window->info.style = creation.style;
    window->info.exStyle = creation.exStyle;
    window->info.title = creation.title;
    window->info.owner = creation.owner;
    window->info.normalRect = creation.rect;
    window->info.handler = handler;
    window->clientWidth = client.width;
    window->clientHeight = client.height;
    // Registered before the create message, as Send reaches live windows only and the handler may
    // already use its handle.
    mWindows.emplace(handle, std::move(window));
    mCreationOrder.push_back(handle);
    // As the Windows system does, a creation the window refuses (-1) fails.
    if (Send(handle, Platform::kMessageCreate) == -1) {
        // The refused window goes the usual way, so its handler also gets a destroy message.
        DestroyTopLevelWindow(handle);
        return nullptr;
    }
    return handle;
}

// Takes a window down in a fixed order: owned windows, activation, focus, capture, the destroy
// message, and then the record itself. The window stays live until its handler has answered, so
// the handler can still ask for its title or rectangle.
void MemoryWindowSystem::DestroyTopLevelWindow(WindowHandle handle)
{
    if (Live(handle) == nullptr || Live(handle)->destroying)
        return;
    // Stops a second round when a handler destroys the same window again from one of the messages
    // below. Successor reads the mark too, to pass over owners that are on their way out.
    Live(handle)->destroying = true;
    // Owned windows go first, as with the Windows system.
    std::vector<WindowHandle> owned;
    // Gathered into a list of their own first, because each nested destruction erases from
    // mCreationOrder and would break a loop over it.
    for (WindowHandle other : mCreationOrder) {
        const Window* window = Live(other);
        if (window != nullptr && window->info.owner == handle)
            owned.push_back(other);
    }
    for (WindowHandle other : owned)
        DestroyTopLevelWindow(other);
    // Done while the window is still live, so that it hears of its own deactivation.
    if (mActive == handle)
        Activate(Successor(handle));
    // Covers a focus that is still here after the activation has moved. It is a plain assignment,
    // without focus messages.
    if (mFocus == handle)
        mFocus = mActive;
    // A window that goes loses the capture without being told.
    if (mCapture == handle)
        mCapture = nullptr;
    Send(handle, Platform::kMessageDestroy);
    mQueue.DropWindow(handle);
    // Find shows WindowInfo as it stands, so no other window may keep naming a handle that is
    // gone.
    for (auto& [other, window] : mWindows) {
        if (window->info.lastActivePopup == handle)
            window->info.lastActivePopup = nullptr;
    }
    // Frees the record. Pointers from Live or Find to this window are dead from here on.
    mWindows.erase(handle);
    std::erase(mCreationOrder, handle);
    // Asked again because the window was still live during the destroy message, and its handler
    // could have activated or focused it once more.
    if (mActive == handle)
        mActive = nullptr;
    if (mFocus == handle)
        mFocus = nullptr;
    // The pixels shrink to one, but the handle itself is kept until the destructor. An old copy of
    // it therefore cannot come to name a newer window.
    Platform::SetClientSize(handle, 1, 1);
    mRetired.push_back(handle);
}

bool MemoryWindowSystem::IsWindow(WindowHandle window)
{
    return Live(window) != nullptr;
}

Platform::IWindowMessageHandler* MemoryWindowSystem::GetHandler(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->info.handler : nullptr;
}

void MemoryWindowSystem::SetTitle(WindowHandle window, const std::u16string& title)
{
    if (Window* live = Live(window))
        live->info.title = title;
}

std::u16string MemoryWindowSystem::GetTitle(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->info.title : std::u16string();
}

uint32_t MemoryWindowSystem::GetStyle(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->info.style : 0;
}

WindowHandle MemoryWindowSystem::GetOwner(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? live->info.owner : nullptr;
}

void MemoryWindowSystem::SetIcons(WindowHandle window, uint32_t iconId)
{
    if (Window* live = Live(window))
        live->info.iconId = iconId;
}

// Finds who gets the activation when a window hides, minimises or goes: its owner, if visible. An
// owner that is being destroyed is passed over for its own owner. If M owns D and D owns P,
// destroying D takes P down first, and an active P hands over to M. A window without an owner
// leaves nothing active, and so does a hidden owner.
WindowHandle MemoryWindowSystem::Successor(WindowHandle leaving)
{
    const Window* window = Live(leaving);
    if (window == nullptr)
        return nullptr;
    const Window* owner = Live(window->info.owner);
    if (owner == nullptr)
        return nullptr;
    if (owner->destroying)
        return Successor(window->info.owner);
    return owner->info.visible ? window->info.owner : nullptr;
}

// Moves activation and focus together; null means that no window is active. Both members change
// before the first message, so a handler that asks sees the new state. The old window hears first,
// then the new one. If a handler moves the focus meanwhile, the focus messages at the end are left
// out, as they would name the wrong window.
void MemoryWindowSystem::Activate(WindowHandle handle)
{
    if (handle == mActive)
        return;
    const WindowHandle previous = mActive;
    const WindowHandle previousFocus = mFocus;
    mActive = handle;
    mFocus = handle;
    if (Live(handle) != nullptr) {
        // The first owner of the chain remembers which of its windows was active last.
        WindowHandle root = handle;
        // Climbs as long as the owner is live, so root ends on a live window and can be used
        // unchecked. With D owned by M, activating D is noted on M; a window without an owner
        // notes itself.
        for (const Window* window = Live(root); window != nullptr && Live(window->info.owner) != nullptr;
             window = Live(root))
            root = window->info.owner;
        Live(root)->info.lastActivePopup = handle;
    }
    Send(previous, Platform::kMessageActivate, 0);
    Send(handle, Platform::kMessageActivate, 1);
    // As the Windows system's activation does, the focus follows to the window.
    if (mFocus == handle)
        MoveFocus(previousFocus, handle);
}

// Sends the messages only; the caller has already set mFocus. Each side is told the other's
// handle, and a null side is skipped by Send.
void MemoryWindowSystem::MoveFocus(WindowHandle from, WindowHandle to)
{
    if (from == to)
        return;
    Send(from, Platform::kMessageKillFocus, static_cast<uint64_t>(Platform::MakeHandleParam(to)));
    Send(to, Platform::kMessageSetFocus, static_cast<uint64_t>(Platform::MakeHandleParam(from)));
}

// Changes the state first, then the visibility, then the geometry and last the activation. The
// result says whether the window was visible before the call, not whether it worked, so false also
// comes back for a dead handle.
bool MemoryWindowSystem::ShowWindow(WindowHandle handle, int32_t command)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return false;
    WindowInfo& info = window->info;
    const bool wasVisible = info.visible;
    bool activate = true;
    switch (command) {
    case Platform::kShowHide:
        // Hiding returns early: the rectangle and the minimised and maximised flags stay, and no
        // size message is sent.
        info.visible = false;
        if (mActive == handle)
            Activate(Successor(handle));
        return wasVisible;
    case Platform::kShowMinimized:
    case Platform::kShowMinimize:
        // Only the first minimise remembers the state. A second one would find maximized already
        // cleared and forget that the window has to come back maximised.
        if (!info.minimized)
            info.restoreToMaximized = info.maximized;
        info.minimized = true;
        info.maximized = false;
        // Minimising without showing gives the activation away.
        activate = command == Platform::kShowMinimized;
        break;
    case Platform::kShowMaximized:
        info.minimized = false;
        info.maximized = true;
        break;
    case Platform::kShowRestore:
        // From minimised, back to what the window was before; otherwise out of maximised. A window
        // minimised from maximised thus needs two restores to reach its normal rectangle.
        if (info.minimized) {
            info.minimized = false;
            info.maximized = info.restoreToMaximized;
        } else {
            info.maximized = false;
        }
        break;
    case Platform::kShowNormal:
    case Platform::kShowNoActivate:
        info.minimized = false;
        info.maximized = false;
        activate = command == Platform::kShowNormal;
        break;
    default: // kShow and the rest: as it is
        break;
    }
    info.visible = true;
    // The size handler can run in here and destroy the window, so info is not used past this line.
    ApplyGeometry(handle);
    if (activate)
        Activate(handle);
    else if (mActive == handle && Live(handle)->info.minimized)
        Activate(Successor(handle));
    return wasVisible;
}

bool MemoryWindowSystem::IsVisible(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->info.visible;
}

bool MemoryWindowSystem::IsMinimized(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->info.minimized;
}

bool MemoryWindowSystem::IsMaximized(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->info.maximized;
}

void MemoryWindowSystem::EnableWindow(WindowHandle window, bool enable)
{
    if (Window* live = Live(window))
        live->info.enabled = enable;
}

bool MemoryWindowSystem::IsEnabled(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr && live->info.enabled;
}

void MemoryWindowSystem::BringToTop(WindowHandle window)
{
    if (Live(window) != nullptr)
        Activate(window);
}

WindowHandle MemoryWindowSystem::GetActiveWindow()
{
    return mActive;
}

void MemoryWindowSystem::SetFocus(WindowHandle window)
{
    if (window != nullptr && Live(window) == nullptr)
        return;
    // Activation brings the focus along with its messages, so in the usual case the comparison
    // below finds nothing left to do. What remains is a null window, which takes the focus away
    // but leaves the active window, and a window that was active without having the focus.
    if (window != nullptr)
        Activate(window);
    const WindowHandle previous = mFocus;
    if (previous == window)
        return;
    mFocus = window;
    MoveFocus(previous, window);
}

WindowHandle MemoryWindowSystem::GetFocus()
{
    return mFocus;
}

WindowHandle MemoryWindowSystem::GetLastActivePopup(WindowHandle window)
{
    const Window* live = Live(window);
    if (live == nullptr)
        return nullptr;
    // The note is kept on the first owner of a chain only. For other windows, and when the noted
    // one is gone, the answer is the window itself.
    return Live(live->info.lastActivePopup) != nullptr ? live->info.lastActivePopup : window;
}

WindowRect MemoryWindowSystem::GetWindowRect(WindowHandle window)
{
    const Window* live = Live(window);
    return live != nullptr ? CurrentRect(*live) : WindowRect{};
}

void MemoryWindowSystem::MoveWindow(WindowHandle handle, const WindowRect& rect, bool repaint)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return;
    // A minimised or maximised window keeps its state; the rectangle is its restored one.
    window->info.normalRect = rect;
    // A move without a change of size sends nothing, since client sizes are compared. A maximised
    // window can still change size here, because normalRect decides which screen's work area it
    // fills.
    ApplyGeometry(handle);
    if (repaint)
        InvalidateWindow(handle);
}

WindowRect MemoryWindowSystem::GetClientRect(WindowHandle handle)
{
    const Window* window = Live(handle);
    if (window == nullptr || window->info.minimized)
        return {};
    int32_t border = 0;
    int32_t caption = 0;
    Frame(window->info.style, window->info.exStyle, border, caption);
    const WindowRect rect = CurrentRect(*window);
    // Clamped so that a window smaller than its frame has an empty client area instead of a
    // negative one: 6 wide with borders of 4 gives 0, not -2.
    return {0, 0, std::max(rect.width - 2 * border, 0), std::max(rect.height - 2 * border - caption, 0)};
}

void MemoryWindowSystem::ClientToScreen(WindowHandle handle, int32_t& x, int32_t& y)
{
    const Window* window = Live(handle);
    if (window == nullptr)
        return;
    int32_t border = 0;
    int32_t caption = 0;
    Frame(window->info.style, window->info.exStyle, border, caption);
    const WindowRect rect = CurrentRect(*window);
    // With the window at (100, 50), a sizing border and a caption, client point (0, 0) becomes
    // (104, 77). For a dead window the point stays as it was given.
    x += rect.x + border;
    y += rect.y + border + caption;
}

void MemoryWindowSystem::ScreenToClient(WindowHandle window, int32_t& x, int32_t& y)
{
    int32_t originX = 0;
    int32_t originY = 0;
    if (Live(window) == nullptr)
        return;
    // Maps the client origin to the screen and subtracts it, so the two directions cannot drift
    // apart.
    ClientToScreen(window, originX, originY);
    x -= originX;
    y -= originY;
}

// The reverse of GetClientRect for a window in its normal state: a client area of 792 by 569 at
// (4, 27) with caption and sizing border gives {0, 0, 800, 600}.
WindowRect MemoryWindowSystem::FrameForClient(const WindowRect& client, uint32_t style, uint32_t exStyle)
{
    int32_t border = 0;
    int32_t caption = 0;
    Frame(style, exStyle, border, caption);
    return {client.x - border, client.y - border - caption, client.width + 2 * border,
            client.height + 2 * border + caption};
}

bool MemoryWindowSystem::GetPlacement(WindowHandle handle, Platform::WindowPlacement& out)
{
    const Window* window = Live(handle);
    if (window == nullptr)
        return false;
    const WindowInfo& info = window->info;
    out = {};
    // The flag the Windows system sets for a window that comes back maximised.
    out.flags = info.minimized && info.restoreToMaximized ? 2u : 0u;
    out.showCommand = info.minimized   ? static_cast<uint32_t>(Platform::kShowMinimized)
                      : info.maximized ? static_cast<uint32_t>(Platform::kShowMaximized)
                                       : static_cast<uint32_t>(Platform::kShowNormal);
    out.minX = info.minX;
    out.minY = info.minY;
    out.maxX = info.maxX;
    out.maxY = info.maxY;
    // The restored rectangle whatever the present state, and as edges instead of sizes: {100, 50,
    // 800, 600} comes out with right 900 and bottom 650. SetPlacement subtracts them again.
    out.left = info.normalRect.x;
    out.top = info.normalRect.y;
    out.right = info.normalRect.x + info.normalRect.width;
    out.bottom = info.normalRect.y + info.normalRect.height;
    return true;
}

bool MemoryWindowSystem::SetPlacement(WindowHandle handle, const Platform::WindowPlacement& placement)
{
    Window* window = Live(handle);
    if (window == nullptr)
        return false;
    WindowInfo& info = window->info;
    // Stored before ShowWindow, whose geometry step then works from the new rectangle.
    info.normalRect = {placement.left, placement.top, placement.right - placement.left,
                       placement.bottom - placement.top};
    info.minX = placement.minX;
    info.minY = placement.minY;
    info.maxX = placement.maxX;
    info.maxY = placement.maxY;
    const int32_t command = static_cast<int32_t>(placement.showCommand);
    if (command == Platform::kShowMinimized || command == Platform::kShowMinimize) {
        // ShowWindow sets restoreToMaximized from the state the window had, so the flag can be
        // applied only afterwards. Handlers may have run by then, hence the new lookup.
        ShowWindow(handle, command);
        // Restoring gives the state the flag names, not the one the window had.
        if (Window* still = Live(handle))
            still->info.restoreToMaximized = (placement.flags & 2u) != 0;
        return true;
    }
    // ShowWindow leaves the geometry alone when it hides, so the new rectangle has to be applied
    // separately.
    if (command == Platform::kShowHide) {
        ShowWindow(handle, command);
        ApplyGeometry(handle);
        return true;
    }
    // Any other command counts as normal, so a placement that names kShow or kShowRestore also
    // ends minimising and maximising.
    ShowWindow(handle, command == Platform::kShowMaximized ? Platform::kShowMaximized : Platform::kShowNormal);
    return true;
}

// --- Screens, input state, boxes, time ---

std::vector<Platform::ScreenInfo> MemoryWindowSystem::GetScreens()
{
    return mScreens;
}

Platform::ScreenInfo MemoryWindowSystem::GetScreenOf(WindowHandle window)
{
    const Window* live = Live(window);
    if (live == nullptr)
        return mScreens.front();
    // A minimised window is parked far off the screens, so its restored rectangle decides. As in
    // CurrentRect, no overlap at all gives the first screen.
    const WindowRect rect = live->info.minimized ? live->info.normalRect : CurrentRect(*live);
    const Platform::ScreenInfo* best = &mScreens.front();
    int64_t most = 0;
    for (const Platform::ScreenInfo& screen : mScreens) {
        const int64_t overlap = Overlap(rect, screen.bounds);
        if (overlap > most) {
            most = overlap;
            best = &screen;
        }
    }
    return *best;
}

void MemoryWindowSystem::GetKeyState(uint32_t virtualKey, bool& down, bool& toggled)
{
    // After input has been taken out of the queue, the keys are those it was posted with, until
    // other input is taken or SetKeyState is called. A key that is not in the map is up and not
    // toggled.
    const std::map<uint32_t, KeyState>& keys = mHasMessageKeys ? mMessageKeys : mKeys;
    const auto found = keys.find(virtualKey);
    down = found != keys.end() && found->second.down;
    toggled = found != keys.end() && found->second.toggled;
}

void MemoryWindowSystem::GetCursorPos(int32_t& x, int32_t& y)
{
    x = mCursorX;
    y = mCursorY;
}

bool MemoryWindowSystem::SetCursorPos(int32_t x, int32_t y)
{
    mCursorX = x;
    mCursorY = y;
    return true;
}

// A count, as in Win32: two hides need two shows. The result is the count after the change.
int32_t MemoryWindowSystem::ShowCursor(bool show)
{
    return show ? ++mCursorCount : --mCursorCount;
}

Platform::CursorHandle MemoryWindowSystem::LoadSystemCursor(uint32_t id)
{
    // One allocation for each id, kept in the map, so the same id gives the same handle every time
    // and CurrentCursorId can find the id by comparing handles.
    std::unique_ptr<uint32_t>& slot = mCursors[id];
    if (!slot)
        slot = std::make_unique<uint32_t>(id);
    // Only the address is handed out, as a handle; nobody looks through it.
    return reinterpret_cast<Platform::CursorHandle>(slot.get());
}

Platform::CursorHandle MemoryWindowSystem::SetCursor(Platform::CursorHandle cursor)
{
    return std::exchange(mCursor, cursor);
}

uint32_t MemoryWindowSystem::CurrentCursorId() const
{
    for (const auto& [id, slot] : mCursors) {
        if (reinterpret_cast<Platform::CursorHandle>(slot.get()) == mCursor)
            return id;
    }
    // No cursor is set, or one that LoadSystemCursor did not hand out.
    return 0;
}

int32_t MemoryWindowSystem::MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                                       uint32_t style)
{
    // Noted before the answer is chosen, and nothing blocks. Answers are used up in the order they
    // were queued; without one the box answers OK, whatever buttons the style asks for.
    mBoxes.push_back({owner, text, caption, style});
    if (mBoxAnswers.empty())
        return Platform::kBoxAnswerOk;
    const int32_t answer = mBoxAnswers.front();
    mBoxAnswers.pop_front();
    return answer;
}

uint32_t MemoryWindowSystem::TickMilliseconds()
{
    return mTick.load();
}

Platform::LocalTime MemoryWindowSystem::GetLocalTime()
{
    return mLocalTime;
}

// --- The test's hand ---

void MemoryWindowSystem::SetTick(uint32_t milliseconds)
{
    // Stored before the wake, so that a waiter that wakes reads the new time.
    mTick.store(milliseconds);
    mQueue.Wake();
}

void MemoryWindowSystem::AdvanceTick(uint32_t milliseconds)
{
    mTick.fetch_add(milliseconds); // wraps as the real count does
    mQueue.Wake();
}

void MemoryWindowSystem::SetLocalTime(const Platform::LocalTime& time)
{
    mLocalTime = time;
}

void MemoryWindowSystem::SetScreens(std::vector<Platform::ScreenInfo> screens)
{
    // An empty list is ignored, because other methods rely on a first screen. The first screen
    // becomes the primary one whatever the caller marked.
    if (screens.empty())
        return;
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i].primary = i == 0;
    mScreens = std::move(screens);
}

void MemoryWindowSystem::SetKeyState(uint32_t virtualKey, bool down, bool toggled)
{
    mKeys[virtualKey] = {down, toggled};
    // The test's hand sets the keys as they are now, whatever the last input said.
    mHasMessageKeys = false;
}

void MemoryWindowSystem::QueueBoxAnswer(int32_t answer)
{
    mBoxAnswers.push_back(answer);
}

const MemoryWindowSystem::WindowInfo* MemoryWindowSystem::Find(WindowHandle window) const
{
    // The pointer leads into the live record: it shows later changes, and it must not be kept past
    // the window's destruction.
    const Window* live = Live(window);
    return live != nullptr ? &live->info : nullptr;
}

std::vector<WindowHandle> MemoryWindowSystem::Windows() const
{
    return mCreationOrder;
}

void MemoryWindowSystem::SetKeyDown(uint32_t virtualKey, bool down)
{
    // Holding a key counts as one press: down, down, up flips the toggle once. This changes the
    // present keys only, so GetKeyState may go on answering from the last message.
    KeyState& key = mKeys[virtualKey];
    // Every press flips the toggle, as Caps Lock's.
    if (down && !key.down)
        key.toggled = !key.toggled;
    key.down = down;
}

// Shift held and toggled becomes the mark, 0x10 and 3. Keys that are idle or do not fit in a byte
// are left out. With no key down the mark stands alone, which still says that all keys are up,
// unlike an empty payload, which says nothing.
std::vector<uint8_t> MemoryWindowSystem::EncodeKeys(const std::map<uint32_t, KeyState>& keys)
{
    std::vector<uint8_t> bytes{kKeysMark};
    for (const auto& [virtualKey, key] : keys) {
        if (virtualKey > 0xFF || (!key.down && !key.toggled))
            continue;
        bytes.push_back(static_cast<uint8_t>(virtualKey));
        bytes.push_back(static_cast<uint8_t>((key.down ? 1 : 0) | (key.toggled ? 2 : 0)));
    }
    return bytes;
}

bool MemoryWindowSystem::DecodeKeys(const std::vector<uint8_t>& bytes, std::map<uint32_t, KeyState>& keys)
{
    // Input posted by hand carries no state: the keys as they are now count.
    if (bytes.empty() || bytes[0] != kKeysMark || bytes.size() % 2 != 1)
        return false;
    // Cleared only once the bytes have passed: a mark plus whole pairs always makes an odd count.
    // A refused payload leaves the caller's map as it was.
    keys.clear();
    for (size_t i = 1; i + 1 < bytes.size(); i += 2)
        keys[bytes[i]] = {(bytes[i + 1] & 1) != 0, (bytes[i + 1] & 2) != 0};
    return true;
}

bool MemoryWindowSystem::IsKeyDown(uint32_t virtualKey) const
{
    const auto found = mKeys.find(virtualKey);
    return found != mKeys.end() && found->second.down;
}

// The flags come from the keys as they are now. Buttons live in the same map under 1, 2 and 4,
// where InjectButton puts them. Shift and Ctrl are read without a side, so a side key set through
// SetKeyState alone does not show up.
uint64_t MemoryWindowSystem::MouseFlags() const
{
    uint64_t flags = 0;
    if (IsKeyDown(1))
        flags |= Platform::kMouseFlagLeft;
    if (IsKeyDown(2))
        flags |= Platform::kMouseFlagRight;
    if (IsKeyDown(4))
        flags |= Platform::kMouseFlagMiddle;
    if (IsKeyDown(kVirtualKeyShift))
        flags |= Platform::kMouseFlagShift;
    if (IsKeyDown(kVirtualKeyControl))
        flags |= Platform::kMouseFlagControl;
    return flags;
}

// All injected input ends here. The snapshot is taken at this moment, so callers have to update
// mKeys before they post.
void MemoryWindowSystem::PostInput(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    WindowMessage input;
    input.window = window;
    input.message = message;
    input.wParam = wParam;
    input.lParam = lParam;
    input.payload = EncodeKeys(mKeys);
    mQueue.Post(std::move(input));
}

void MemoryWindowSystem::DeliverMouse(WindowHandle window, uint32_t message, int32_t screenX, int32_t screenY)
{
    // A live capture takes the mouse wherever it is, even when no window lies under the point.
    // Without either, the message is dropped, though the cursor and the keys have already changed.
    const WindowHandle target = Live(mCapture) != nullptr ? mCapture : window;
    if (Live(target) == nullptr)
        return;
    int32_t x = screenX;
    int32_t y = screenY;
    // Relative to the window that really gets the message, so under a capture the point can be
    // negative or beyond the client area.
    ScreenToClient(target, x, y);
    PostInput(target, message, MouseFlags(), Platform::MakePointParam(x, y));
}

void MemoryWindowSystem::DeliverWheel(WindowHandle window, uint32_t message, int32_t delta, int32_t screenX,
                                      int32_t screenY)
{
    const WindowHandle target = Live(mCapture) != nullptr ? mCapture : window;
    if (Live(target) == nullptr)
        return;
    // The delta sits in the upper half of the low 32 bits as a signed 16-bit number: -120 becomes
    // 0xFF88, so 0xFF880000 plus the flags. Going through uint16_t keeps the sign from spreading
    // into the higher bits.
    const uint64_t wParam =
        (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | MouseFlags();
    // Wheel messages carry the screen point as it is, unlike the other mouse messages, which
    // DeliverMouse turns into client coordinates.
    PostInput(target, message, wParam, Platform::MakePointParam(screenX, screenY));
}

namespace {

// Buttons go by 1, 2 and 4, the same numbers they have as virtual keys. Any other gives 0, which
// the callers take as a sign to do nothing.
uint32_t ButtonMessage(uint32_t button, bool down)
{
    switch (button) {
    case 1:
        return down ? Platform::kMessageLeftButtonDown : Platform::kMessageLeftButtonUp;
    case 2:
        return down ? Platform::kMessageRightButtonDown : Platform::kMessageRightButtonUp;
    case 4:
        return down ? Platform::kMessageMiddleButtonDown : Platform::kMessageMiddleButtonUp;
    default:
        return 0;
    }
}

uint32_t DoubleClickMessage(uint32_t button)
{
    switch (button) {
    case 1:
        return Platform::kMessageLeftButtonDoubleClick;
    case 2:
        return Platform::kMessageRightButtonDoubleClick;
    case 4:
        return Platform::kMessageMiddleButtonDoubleClick;
    default:
        return 0;
    }
}

} // namespace

void MemoryWindowSystem::InjectMouseMove(WindowHandle window, int32_t x, int32_t y)
{
    // The point comes in client coordinates and is turned into a screen point in place, as the
    // cursor is kept in screen coordinates. DeliverMouse converts it back for its target.
    ClientToScreen(window, x, y);
    SetCursorPos(x, y);
    DeliverMouse(window, Platform::kMessageMouseMove, x, y);
}

void MemoryWindowSystem::InjectButton(WindowHandle window, uint32_t button, bool down, int32_t x, int32_t y)
{
    // Checked before anything changes, so an unknown button moves neither the cursor nor the key
    // state.
    const uint32_t message = ButtonMessage(button, down);
    if (message == 0)
        return;
    ClientToScreen(window, x, y);
    SetCursorPos(x, y);
    // Set before the message is built: a press then carries its own button in the mouse flags, and
    // a release no longer does.
    SetKeyDown(button, down);
    DeliverMouse(window, message, x, y);
}

void MemoryWindowSystem::InjectDoubleClick(WindowHandle window, int32_t x, int32_t y)
{
    InjectDoubleClick(window, 1, x, y);
}

// Posts just the double-click message, which stands in for the second press. The first click is
// the caller's to inject, and the button stays down until InjectButton lets it go.
void MemoryWindowSystem::InjectDoubleClick(WindowHandle window, uint32_t button, int32_t x, int32_t y)
{
    const uint32_t message = DoubleClickMessage(button);
    if (message == 0)
        return;
    ClientToScreen(window, x, y);
    SetCursorPos(x, y);
    SetKeyDown(button, true);
    DeliverMouse(window, message, x, y);
}

void MemoryWindowSystem::InjectWheel(WindowHandle window, int32_t delta, int32_t x, int32_t y)
{
    ClientToScreen(window, x, y);
    SetCursorPos(x, y);
    DeliverWheel(window, Platform::kMessageMouseWheel, delta, x, y);
}

void MemoryWindowSystem::InjectHorizontalWheel(WindowHandle window, int32_t delta, int32_t x, int32_t y)
{
    ClientToScreen(window, x, y);
    SetCursorPos(x, y);
    DeliverWheel(window, Platform::kMessageMouseHorizontalWheel, delta, x, y);
}

void MemoryWindowSystem::InjectMouseMoveAt(int32_t screenX, int32_t screenY)
{
    SetCursorPos(screenX, screenY);
    // The window is found from the screen point, so over a foreign window or bare desktop the move
    // reaches only a window holding the capture.
    DeliverMouse(WindowFromPoint(screenX, screenY), Platform::kMessageMouseMove, screenX, screenY);
}

void MemoryWindowSystem::InjectButtonAt(uint32_t button, bool down, int32_t screenX, int32_t screenY)
{
    const uint32_t message = ButtonMessage(button, down);
    if (message == 0)
        return;
    SetCursorPos(screenX, screenY);
    SetKeyDown(button, down);
    DeliverMouse(WindowFromPoint(screenX, screenY), message, screenX, screenY);
}

void MemoryWindowSystem::InjectKey(WindowHandle window, uint32_t virtualKey, bool down)
{
    // The message names a modifier without its side; the state holds both.
    uint32_t messageKey = virtualKey;
    // For the right Ctrl the message names Ctrl and the state changes the right Ctrl. A modifier
    // given without a side counts as the left one; other keys use the same code for both.
    uint32_t stateKey = virtualKey;
    for (const SideKeys& side : kSideKeys) {
        if (virtualKey == side.key || virtualKey == side.left || virtualKey == side.right) {
            messageKey = side.key;
            stateKey = virtualKey == side.right ? side.right : side.left;
        }
    }
    // Read before the change, since it decides whether this press is a repeat of a key already
    // held.
    const bool wasDown = IsKeyDown(stateKey);
    SetKeyDown(stateKey, down);
    for (const SideKeys& side : kSideKeys) {
        // Worked out from both sides: letting go of the left Shift while the right one is held
        // keeps Shift down.
        if (messageKey == side.key)
            SetKeyDown(side.key, IsKeyDown(side.left) || IsKeyDown(side.right));
    }
    // Taken after the update. Pressing Alt therefore carries the Alt flag, while its release does
    // not and is a system key only through the check on messageKey.
    const bool altDown = IsKeyDown(kVirtualKeyAlt);
    // Alt itself going up still comes as a system key: it was down when the key went.
    // With Ctrl held too, Alt chords come as plain keys; F10 is a system key anyway.
    const bool system =
        (!IsKeyDown(kVirtualKeyControl) && (altDown || messageKey == kVirtualKeyAlt)) || messageKey == kVirtualKeyF10;
    uint32_t message = 0;
    if (system)
        message = down ? Platform::kMessageSysKeyDown : Platform::kMessageSysKeyUp;
    else
        message = down ? Platform::kMessageKeyDown : Platform::kMessageKeyUp;
    // As in Win32, a release always says that the key was down before, while a press says so only
    // when it repeats. The count passed below stays 1 for repeats too.
    uint32_t flags = altDown ? Platform::kKeyFlagAltDown : 0;
    if (!down)
        flags |= Platform::kKeyFlagUp | Platform::kKeyFlagRepeat;
    else if (wasDown)
        flags |= Platform::kKeyFlagRepeat;
    PostInput(window, message, messageKey, Platform::MakeKeyParam(1, flags));
}

// Posts the character alone: no key goes down or up and mKeys stays as it is.
void MemoryWindowSystem::InjectChar(WindowHandle window, char16_t character)
{
    const uint32_t flags = IsKeyDown(kVirtualKeyAlt) ? Platform::kKeyFlagAltDown : 0;
    PostInput(window, Platform::kMessageChar, character, Platform::MakeKeyParam(1, flags));
}

void MemoryWindowSystem::AddForeignWindow(const WindowRect& rect)
{
    mForeignWindows.push_back(rect);
}

void MemoryWindowSystem::ClearForeignWindows()
{
    mForeignWindows.clear();
}

// --- Capture, the window under a point, the foreground ---

WindowHandle MemoryWindowSystem::SetCapture(WindowHandle window)
{
    // Null is a release, with the previous holder still returned to the caller.
    if (window == nullptr) {
        const WindowHandle previous = mCapture;
        ReleaseCapture();
        return previous;
    }
    if (Live(window) == nullptr)
        return nullptr;
    const WindowHandle previous = mCapture;
    // Stored before the message, so the loser already sees the new holder if it calls GetCapture
    // from its handler.
    mCapture = window;
    // The loser hears of it before the call returns; taking it again tells nobody.
    if (previous != window)
        Send(previous, Platform::kMessageCaptureChanged, 0, Platform::MakeHandleParam(window));
    return previous;
}

bool MemoryWindowSystem::ReleaseCapture()
{
    // Cleared before the message. A handler that releases again from inside it finds no holder,
    // and the message ends there instead of coming round again.
    const WindowHandle previous = std::exchange(mCapture, nullptr);
    Send(previous, Platform::kMessageCaptureChanged, 0, 0);
    return true;
}

WindowHandle MemoryWindowSystem::GetCapture()
{
    return mCapture;
}

WindowHandle MemoryWindowSystem::WindowFromPoint(int32_t x, int32_t y)
{
    // Foreign rectangles lie above all the windows here, so a point inside one finds nothing, even
    // with a window of ours beneath it.
    for (const WindowRect& foreign : mForeignWindows) {
        if (Contains(foreign, x, y))
            return nullptr;
    }
    // Newer windows lie over older ones (dialogs over the windows they belong to).
    for (auto it = mCreationOrder.rbegin(); it != mCreationOrder.rend(); ++it) {
        const Window* window = Live(*it);
        if (window != nullptr && window->info.visible && !window->info.minimized &&
            Contains(CurrentRect(*window), x, y))
            return *it;
    }
    return nullptr;
}

WindowHandle MemoryWindowSystem::GetForegroundWindow()
{
    // With the foreground elsewhere the answer is null, while mActive and the focus stay as they
    // were.
    return mForegroundElsewhere ? nullptr : mActive;
}

void MemoryWindowSystem::SetTopMost(WindowHandle window, bool topMost)
{
    if (Window* live = Live(window))
        live->info.topMost = topMost;
}

Platform::CursorHandle MemoryWindowSystem::CreateImageCursor(const std::vector<uint32_t>& /*pixels*/, int32_t /*width*/,
                                                             int32_t /*height*/, int32_t /*hotX*/, int32_t /*hotY*/)
{
    return nullptr;
}

} // namespace TestSupport
