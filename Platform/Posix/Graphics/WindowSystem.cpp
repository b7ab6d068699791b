// The user-interface thread's queue and loop, and the headless window system the
// process has while no backend is installed: no windows, no screen of its own, the
// queue and timers on the monotonic clock, message boxes through the recorder.
#include "Platform/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "Platform/Posix/Graphics/HeadlessMessageBox.h"
#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Time.h"

namespace Platform {

namespace {

// The Windows system's least timer period.
constexpr uint32_t kLeastTimerPeriodMs = 10;

// Whether `tick` has reached `due`, across the wrap of the 32-bit count.
bool HasReached(uint32_t tick, uint32_t due)
{
    // The unsigned difference wraps and its sign tells the order: with due 0xFFFFFFFB and tick 5
    // the difference is 10, so the time has come. This holds only while the two are less than 2^31
    // ms apart, about 24 days.
    return static_cast<int32_t>(tick - due) >= 0;
}

// Answers 0 for each message that will not be handled, so a sender waiting on onHandled is not
// left hanging.
void AnswerDropped(std::vector<WindowMessage>& dropped)
{
    for (WindowMessage& message : dropped) {
        if (message.onHandled)
            message.onHandled(0);
    }
}

} // namespace

// Everything the queue keeps, guarded by `lock`. The tick and the paint filter are called with the
// lock held, so neither may call back into the queue: the mutex is not recursive.
struct WindowMessageQueue::State {
    struct Timer {
        WindowHandle window = nullptr;
        uint32_t id = 0;
        uint32_t periodMs = 0;
        // The tick at which it next fires. It wraps with the tick, so it is compared only by
        // difference.
        uint32_t due = 0;
    };

    TickSource tick;
    // May be empty; then each invalid window may be painted.
    PaintFilter canPaint;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<WindowMessage> posted;
    // A flag and not a posted message: what was posted comes out first, and two quits before one
    // is taken give a single message with the later code.
    bool quit = false;
    int32_t quitCode = 0;
    bool closed = false;
    // A count and not a flag, so that each waiter can compare it with the value it started from
    // and nobody has to reset it.
    uint64_t wakes = 0;
    std::vector<Timer> timers;
    // Holds a window once at most, in the order of first invalidation.
    std::vector<WindowHandle> invalid;

    // Under the lock. What Peek would take next, or nothing.
    bool NextMessage(WindowMessage& out, bool remove)
    {
        // The order of these blocks is the priority: posted messages, quit, paint, timers. The
        // last three are made up here from the state, so they never pile up. Without `remove`
        // nothing in the state changes, which Wait relies on.
        if (!posted.empty()) {
            if (remove) {
                out = std::move(posted.front());
                posted.pop_front();
            } else {
                // The copy carries onHandled too, while the original stays queued; only the
                // message finally removed should be answered.
                out = posted.front();
            }
            return true;
        }
        if (quit) {
            out = WindowMessage{};
            out.message = kMessageQuit;
            out.wParam = static_cast<uint32_t>(quitCode);
            if (remove)
                quit = false;
            return true;
        }
        for (auto it = invalid.begin(); it != invalid.end(); ++it) {
            // A window the filter refuses stays in the list for a later look and does not hold up
            // the windows or timers behind it.
            if (canPaint && !canPaint(*it))
                continue;
            out = WindowMessage{};
            out.window = *it;
            out.message = kMessagePaint;
            // One invalidation gives one paint message. The erase ends the use of the iterator,
            // hence the return straight after it.
            if (remove)
                invalid.erase(it);
            return true;
        }
        if (!timers.empty()) {
            const uint32_t now = tick();
            // Timers are tried in the order they were set, not in the order they fell due.
            for (Timer& timer : timers) {
                if (!HasReached(now, timer.due))
                    continue;
                out = WindowMessage{};
                out.window = timer.window;
                out.message = kMessageTimer;
                out.wParam = timer.id;
                // Counted from now and not from the old due time, so missed periods are not made
                // up: a 10 ms timer due at 100 and taken at 135 fires once and is next due at 145.
                if (remove)
                    timer.due = now + timer.periodMs;
                return true;
            }
        }
        return false;
    }

    // Under the lock. Milliseconds of the tick until the next timer falls due.
    uint32_t TimeToNextTimer()
    {
        // UINT32_MAX means that no timer is set; Wait tests for that value.
        uint32_t least = UINT32_MAX;
        if (timers.empty())
            return least;
        const uint32_t now = tick();
        for (const Timer& timer : timers) {
            // Read as signed so that an overdue timer comes out negative and counts as 0, also
            // across the wrap: due 5 at tick 0xFFFFFFFB leaves 10 ms.
            const int32_t left = static_cast<int32_t>(timer.due - now);
            least = std::min(least, left <= 0 ? 0u : static_cast<uint32_t>(left));
        }
        return least;
    }
};

// The tick is called without a test, so it must not be empty once a timer is set; the filter may
// be.
WindowMessageQueue::WindowMessageQueue(TickSource tick, PaintFilter canPaint) : mState(std::make_unique<State>())
{
    mState->tick = std::move(tick);
    mState->canPaint = std::move(canPaint);
}

WindowMessageQueue::~WindowMessageQueue()
{
    Close();
}

// Once the queue is closed the message is answered with 0 on the spot, after the lock is released.
// It is moved from only when accepted, so onHandled is still intact for that answer.
void WindowMessageQueue::Post(WindowMessage message)
{
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        if (!mState->closed) {
            mState->posted.push_back(std::move(message));
            mState->changed.notify_all();
            return;
        }
    }
    if (message.onHandled)
        message.onHandled(0);
}

void WindowMessageQueue::PostQuit(int32_t exitCode)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->quit = true;
    mState->quitCode = exitCode;
    mState->changed.notify_all();
}

// Does not wait. When there is nothing to take it returns false and leaves `out` as it was.
bool WindowMessageQueue::Peek(WindowMessage& out, bool remove)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->NextMessage(out, remove);
}

// Returns when a message could be taken, when Wake is called or when the time is up, without
// saying which: the caller has to Peek. UINT32_MAX waits without a limit.
void WindowMessageQueue::Wait(uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == UINT32_MAX;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    std::unique_lock<std::mutex> guard(mState->lock);
    // Read under the lock, so a Wake from here on is noticed even if it comes between two sleeps.
    // A Wake made before the call does not count.
    const uint64_t wakesAtStart = mState->wakes;
    WindowMessage ignored;
    // Tested again after each sleep, since the condition variable may wake for no reason or for a
    // change that offers no message, such as an invalid window the filter refuses.
    while (!mState->NextMessage(ignored, false) && mState->wakes == wakesAtStart) {
        // A timer's due time is counted in the tick, which need not be real time; waking
        // then only means looking again.
        const uint32_t timerMs = mState->TimeToNextTimer();
        Clock::time_point until = deadline;
        // The hour is only a bound on one sleep; the loop then looks again.
        if (forever)
            until = Clock::now() + std::chrono::hours(1);
        // With a timeout of 100 ms and a timer due in 30 the sleep ends after 30, and the loop
        // looks for the timer's message.
        if (timerMs != UINT32_MAX)
            until = std::min(until, Clock::now() + std::chrono::milliseconds(timerMs));
        // Comes after the look for a message, so a timeout of 0 still looks once and then returns
        // without sleeping.
        if (!forever && Clock::now() >= deadline)
            return;
        mState->changed.wait_until(guard, until);
    }
}

// Makes a running Wait return without any message. The count has to change as well: a bare
// notification would send Wait back to sleep.
void WindowMessageQueue::Wake()
{
    std::lock_guard<std::mutex> guard(mState->lock);
    ++mState->wakes;
    mState->changed.notify_all();
}

// 0 when a timer is already due, UINT32_MAX when none is set.
uint32_t WindowMessageQueue::MillisecondsToNextTimer()
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->TimeToNextTimer();
}

// The window and id together name a timer. Setting the same pair again changes its period and
// starts the count anew instead of adding a second timer.
void WindowMessageQueue::SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    // Periods of 0 or 5 become 10, so a timer is never due again at the very tick it was taken.
    const uint32_t period = std::max(periodMs, kLeastTimerPeriodMs);
    const uint32_t due = mState->tick() + period;
    for (State::Timer& timer : mState->timers) {
        if (timer.window == window && timer.id == id) {
            timer.periodMs = period;
            timer.due = due;
            return;
        }
    }
    mState->timers.push_back({window, id, period, due});
    mState->changed.notify_all();
}

void WindowMessageQueue::KillTimer(WindowHandle window, uint32_t id)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    std::erase_if(mState->timers, [&](const State::Timer& t) { return t.window == window && t.id == id; });
}

// Repeated calls before the paint is taken merge into one paint message.
void WindowMessageQueue::Invalidate(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    if (std::find(mState->invalid.begin(), mState->invalid.end(), window) == mState->invalid.end())
        mState->invalid.push_back(window);
    mState->changed.notify_all();
}

// Takes back a pending paint and tells whether there was one. No paint message follows until the
// window is invalidated again.
bool WindowMessageQueue::TakePaint(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return std::erase(mState->invalid, window) > 0;
}

// Forgets a window: its posted messages, its timers and its pending paint. Other windows' messages
// keep their order, and a pending quit stays.
void WindowMessageQueue::DropWindow(WindowHandle window)
{
    std::vector<WindowMessage> dropped;
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        std::deque<WindowMessage> kept;
        for (WindowMessage& message : mState->posted) {
            if (message.window == window)
                dropped.push_back(std::move(message));
            else
                kept.push_back(std::move(message));
        }
        mState->posted.swap(kept);
        std::erase_if(mState->timers, [&](const State::Timer& t) { return t.window == window; });
        std::erase(mState->invalid, window);
    }
    // Outside the lock: an answer may post again.
    AnswerDropped(dropped);
}

// Setting `closed` and emptying the queue under one lock leaves no gap: a message is either
// collected here or answered by Post itself. A second call, such as the destructor's, finds
// nothing left to answer.
void WindowMessageQueue::Close()
{
    std::vector<WindowMessage> dropped;
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        mState->closed = true;
        for (WindowMessage& message : mState->posted)
            dropped.push_back(std::move(message));
        mState->posted.clear();
        mState->timers.clear();
        mState->invalid.clear();
        mState->changed.notify_all();
    }
    AnswerDropped(dropped);
}

namespace {

// Without a display: the queue and timers work, windows cannot be made, and the answers
// about windows, screens and input are those of a machine nobody sits at.
class HeadlessWindowSystem final : public IWindowSystem {
public:
    // The millisecond count is cut to 32 bits and so wraps about every 49.7 days, which the
    // queue's comparisons allow for. No paint filter is given, as nothing here invalidates a
    // window.
    HeadlessWindowSystem() : mQueue([] { return static_cast<uint32_t>(MonotonicMilliseconds()); }) {}

    bool PeekMessage(WindowMessage& out, bool remove) override { return mQueue.Peek(out, remove); }
    void WaitMessage(uint32_t timeoutMs) override { mQueue.Wait(timeoutMs); }
    void PostWindowMessage(WindowMessage message) override { mQueue.Post(std::move(message)); }
    void PostQuit(int32_t exitCode) override { mQueue.PostQuit(exitCode); }
    bool SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) override
    {
        // Only timers of the thread itself can be set, since no window exists to own one.
        if (window != nullptr)
            return false;
        mQueue.SetTimer(nullptr, id, periodMs);
        return true;
    }
    void KillTimer(WindowHandle window, uint32_t id) override { mQueue.KillTimer(window, id); }

    WindowHandle CreateTopLevelWindow(const WindowCreation&, IWindowMessageHandler*) override { return nullptr; }
    void DestroyTopLevelWindow(WindowHandle) override {}
    bool IsWindow(WindowHandle) override { return false; }
    IWindowMessageHandler* GetHandler(WindowHandle) override { return nullptr; }
    void SetTitle(WindowHandle, const std::u16string&) override {}
    std::u16string GetTitle(WindowHandle) override { return {}; }
    uint32_t GetStyle(WindowHandle) override { return 0; }
    WindowHandle GetOwner(WindowHandle) override { return nullptr; }
    void SetIcons(WindowHandle, uint32_t) override {}
    bool ShowWindow(WindowHandle, int32_t) override { return false; }
    bool IsVisible(WindowHandle) override { return false; }
    bool IsMinimized(WindowHandle) override { return false; }
    bool IsMaximized(WindowHandle) override { return false; }
    void EnableWindow(WindowHandle, bool) override {}
    bool IsEnabled(WindowHandle) override { return false; }
    void BringToTop(WindowHandle) override {}
    WindowHandle GetActiveWindow() override { return nullptr; }
    void SetFocus(WindowHandle) override {}
    WindowHandle GetFocus() override { return nullptr; }
    WindowHandle GetLastActivePopup(WindowHandle window) override { return window; }
    WindowRect GetWindowRect(WindowHandle) override { return {}; }
    void MoveWindow(WindowHandle, const WindowRect&, bool) override {}
    WindowRect GetClientRect(WindowHandle) override { return {}; }
    void ClientToScreen(WindowHandle, int32_t&, int32_t&) override {}
    void ScreenToClient(WindowHandle, int32_t&, int32_t&) override {}
    // Without a frame the outer rectangle is the client rectangle.
    WindowRect FrameForClient(const WindowRect& client, uint32_t, uint32_t) override { return client; }
    bool GetPlacement(WindowHandle, WindowPlacement&) override { return false; }
    bool SetPlacement(WindowHandle, const WindowPlacement&) override { return false; }
    void UpdateWindow(WindowHandle) override {}
    void InvalidateWindow(WindowHandle) override {}

    std::vector<ScreenInfo> GetScreens() override { return {PrimaryScreen()}; }
    ScreenInfo GetScreenOf(WindowHandle) override { return PrimaryScreen(); }

    void GetKeyState(uint32_t, bool& down, bool& toggled) override
    {
        down = false;
        toggled = false;
    }
    // There is no pointer: this gives back what SetCursorPos last stored, or 0, 0 before that.
    void GetCursorPos(int32_t& x, int32_t& y) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        x = mCursorX;
        y = mCursorY;
    }
    bool SetCursorPos(int32_t x, int32_t y) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mCursorX = x;
        mCursorY = y;
        return true;
    }
    // Returns the count after the change: from 0 a hide gives -1, and the matching show gives 0
    // again.
    int32_t ShowCursor(bool show) override { return show ? ++mCursorCount : --mCursorCount; }
    // An id gets the same handle each time. The map owns the small allocations and drops none, so
    // a handle stays valid as long as this object.
    CursorHandle LoadSystemCursor(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::unique_ptr<uint32_t>& slot = mCursors[id];
        if (!slot)
            slot = std::make_unique<uint32_t>(id);
        // Only the address is handed out, as a handle; nobody looks through it.
        return reinterpret_cast<CursorHandle>(slot.get());
    }
    // Hands back the cursor set before, null the first time, so that a caller can restore it.
    CursorHandle SetCursor(CursorHandle cursor) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        return std::exchange(mCursor, cursor);
    }

    // Returns OK at once, whatever buttons were asked for, since nobody can press one. Note the
    // order: text comes first here, caption first in the recorder.
    int32_t MessageBox(WindowHandle, const std::u16string& text, const std::u16string& caption, uint32_t) override
    {
        RecordOrLogMessageBox(caption, text);
        return kBoxAnswerOk;
    }

    // No windows: nothing to capture, paint or drop on, and no clipboard to reach.
    WindowHandle SetCapture(WindowHandle) override { return nullptr; }
    bool ReleaseCapture() override { return false; }
    WindowHandle GetCapture() override { return nullptr; }
    WindowHandle WindowFromPoint(int32_t, int32_t) override { return nullptr; }
    WindowHandle GetForegroundWindow() override { return nullptr; }
    void SetTopMost(WindowHandle, bool) override {}
    void InvalidateRect(WindowHandle, const WindowRect&) override {}
    WindowRect GetUpdateRect(WindowHandle) override { return {}; }
    void ValidateWindow(WindowHandle) override {}
    void AcceptDrops(WindowHandle, bool) override {}
    uint32_t GetClipboardSequenceNumber() override { return 0; }
    bool IsClipboardFormatAvailable(uint32_t) override { return false; }
    bool OpenClipboard(WindowHandle) override { return false; }
    bool CloseClipboard() override { return false; }
    bool EmptyClipboard() override { return false; }
    bool SetClipboardData(uint32_t, const std::vector<uint8_t>*) override { return false; }
    bool GetClipboardData(uint32_t, std::vector<uint8_t>&) override { return false; }
    CursorHandle CreateImageCursor(const std::vector<uint32_t>&, int32_t, int32_t, int32_t, int32_t) override
    {
        return nullptr;
    }

    // The same clock the queue's timers run on, so the two can be compared.
    uint32_t TickMilliseconds() override { return static_cast<uint32_t>(MonotonicMilliseconds()); }
    LocalTime GetLocalTime() override { return SystemLocalTime(); }

private:
    // A fixed screen with no area taken by bars. Both screen queries answer it, so they agree with
    // each other.
    static ScreenInfo PrimaryScreen()
    {
        ScreenInfo screen;
        screen.bounds = {0, 0, 1920, 1080};
        screen.workArea = screen.bounds;
        screen.dotsPerInch = GetScreenResolution();
        screen.primary = true;
        return screen;
    }

    WindowMessageQueue mQueue;
    // Guards the cursor position, the cursor map and the current cursor. The queue has a lock of
    // its own and the show count is atomic.
    std::mutex mLock;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    std::atomic<int32_t> mCursorCount{0};
    std::map<uint32_t, std::unique_ptr<uint32_t>> mCursors;
    CursorHandle mCursor = nullptr;
};

// Not owned; null means that the headless system answers.
std::atomic<IWindowSystem*> gInstalled{nullptr};

IWindowSystem& Headless()
{
    // Never destroyed: a message left in its queue at exit must not be answered while
    // the program's statics are going away.
    alignas(HeadlessWindowSystem) static unsigned char storage[sizeof(HeadlessWindowSystem)];
    // The static initializer runs once even if several threads come here first, and a plain
    // pointer has nothing to destroy at exit.
    static HeadlessWindowSystem* headless = new (storage) HeadlessWindowSystem();
    return *headless;
}

} // namespace

// Null brings the headless system back. The object must outlive its use, as callers may still hold
// a reference from GetWindowSystem. Messages queued in the former system are not moved over.
void InstallWindowSystem(IWindowSystem* windowSystem)
{
    gInstalled.store(windowSystem);
}

IWindowSystem& GetWindowSystem()
{
    IWindowSystem* installed = gInstalled.load();
    return installed != nullptr ? *installed : Headless();
}

// Runs the window's handler and passes its result both to the sender and to the caller. A message
// whose window has no handler is answered with 0.
int64_t DispatchWindowMessage(const WindowMessage& message)
{
    // Looked up now and not when posting, as the window may have gone in between.
    IWindowMessageHandler* handler = message.window != nullptr ? GetWindowSystem().GetHandler(message.window) : nullptr;
    if (handler == nullptr) {
        if (message.onHandled)
            message.onHandled(0);
        return 0;
    }
    int64_t result = 0;
    try {
        result = handler->OnWindowMessage(message);
    } catch (...) {
        // The sender waits for an answer whatever happened to the message.
        if (message.onHandled)
            message.onHandled(0);
        throw;
    }
    // Outside the try block, so that an exception from onHandled itself does not lead to a second
    // answer.
    if (message.onHandled)
        message.onHandled(result);
    return result;
}

// Whether a message gives idle work a new start. A paint does not, nor does a mouse move that
// repeats the previous one's window and lParam; otherwise a pointer at rest could keep idle work
// running. Anything else does, timers included.
bool IsIdleArmingMessage(const WindowMessage& message, const WindowMessage& previousMouseMove)
{
    if (message.message == kMessagePaint)
        return false;
    if (message.message == kMessageMouseMove)
        return !(previousMouseMove.message == kMessageMouseMove && previousMouseMove.window == message.window &&
                 previousMouseMove.lParam == message.lParam);
    return true;
}

// Alternates between idle work and draining the queue until a quit arrives, and returns its exit
// code. onIdle is called with 0, 1, 2 and so on while the queue is empty; once it returns false,
// it rests until a message arms it again. Either function may be empty.
int32_t RunMessageLoop(const std::function<bool(int32_t idleCount)>& onIdle,
                       const std::function<void(const WindowMessage&)>& onThreadMessage)
{
    bool idle = true;
    int32_t idleCount = 0;
    WindowMessage lastMouseMove;
    WindowMessage message;
    for (;;) {
        // Only looks, so that a message arriving between two idle steps stays queued for the loop
        // below.
        while (idle && !GetWindowSystem().PeekMessage(message, false)) {
            if (!onIdle || !onIdle(idleCount++))
                idle = false;
        }
        do {
            // A loop, because WaitMessage may return with nothing to take, for instance after a
            // Wake.
            while (!GetWindowSystem().PeekMessage(message, true))
                GetWindowSystem().WaitMessage(UINT32_MAX);
            // The code travels as unsigned and is turned back here: -1 is sent as 0xFFFFFFFF and
            // returned as -1.
            if (message.message == kMessageQuit && message.window == nullptr)
                return static_cast<int32_t>(static_cast<uint32_t>(message.wParam));
            if (IsIdleArmingMessage(message, lastMouseMove)) {
                idle = true;
                idleCount = 0;
            }
            if (message.message == kMessageMouseMove) {
                // Just the fields the comparison needs; copying the whole message would keep the
                // sender's onHandled alive.
                lastMouseMove.window = message.window;
                lastMouseMove.message = message.message;
                lastMouseMove.lParam = message.lParam;
            }
            if (message.window != nullptr) {
                DispatchWindowMessage(message);
            } else {
                // A thread message has no handler to answer; its sender hears 0 either way.
                try {
                    if (onThreadMessage)
                        onThreadMessage(message);
                } catch (...) {
                    // Answered before the exception leaves the loop, as DispatchWindowMessage does
                    // for windows.
                    if (message.onHandled)
                        message.onHandled(0);
                    throw;
                }
                if (message.onHandled)
                    message.onHandled(0);
            }
        } while (GetWindowSystem().PeekMessage(message, false));
    }
}

// Date, time and milliseconds all come from one reading of the clock, so they cannot disagree at
// the turn of a second. The C library counts years from 1900 and months from 0, hence the
// additions; Sunday is day 0.
LocalTime SystemLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.dayOfWeek = parts.tm_wday;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.milliseconds = static_cast<int32_t>(now.tv_nsec / 1000000);
    return time;
}

// Each path becomes UTF-8 followed by a NUL: "/a" and "/b" give 2F 61 00 2F 62 00. A lone
// surrogate turns into U+FFFD, so such a path does not come back unchanged from
// DecodeDroppedFiles.
std::vector<uint8_t> EncodeDroppedFiles(const std::vector<std::u16string>& paths)
{
    std::vector<uint8_t> payload;
    for (const std::u16string& path : paths) {
        std::string utf8;
        Imaging::AppendUtf8(utf8, path);
        payload.insert(payload.end(), utf8.begin(), utf8.end());
        payload.push_back(0);
    }
    return payload;
}

// Splits the payload at its NULs and turns each piece back into UTF-16; an empty payload gives no
// paths.
std::vector<std::u16string> DecodeDroppedFiles(const std::vector<uint8_t>& payload)
{
    std::vector<std::u16string> paths;
    size_t start = 0;
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] != 0)
            continue;
        // Two NULs in a row enclose nothing, so no empty path is reported.
        if (i > start)
            paths.push_back(Imaging::Utf8ToUtf16(
                std::string_view(reinterpret_cast<const char*>(payload.data()) + start, i - start)));
        start = i + 1;
    }
    // A last path without its NUL still counts: nothing of a drop is cut.
    if (start < payload.size())
        paths.push_back(Imaging::Utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(payload.data()) + start, payload.size() - start)));
    return paths;
}

} // namespace Platform
