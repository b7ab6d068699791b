/*
 * Shows an image with a progress bar while the program loads, and moves the bar from a separate
 * thread. The window, its handler and its drawing belong to the calling thread; the other thread
 * runs a message loop that clamps and stores the position, then posts a redraw. Both sides meet in
 * one shared state: requests go in through its queue, the position comes back through an atomic.
 * Start makes the window before the thread; Stop ends or lets go of the thread, draws once more,
 * destroys the window and replaces the shared state, so a closing position must be posted before
 * Stop.
 */
#include "QSFramework/Application/SplashWindow.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>

#include "Platform/EmbeddedResources.h"
#include "Platform/Event.h"
#include "Platform/Imaging.h"
#include "Platform/Time.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/System/DebugOutput.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {

namespace {

// The window's styles as the Windows system gives them: a borderless popup that clips
// its children, layered for its alpha.
constexpr uint32_t kStyleClipChildren = 0x02000000;
constexpr uint32_t kExStyleLayered = 0x00080000;

// The bar: 16 pixels high, its bottom 4 pixels above the image's, inset by a 25th of
// the width on either side.
constexpr int32_t kBarHeight = 16;
// Measured from the image's bottom edge to the bar's top: 16 pixels of bar and 4 of gap.
constexpr int32_t kBarBottomDistance = 20;
constexpr int32_t kBarInsetDivisor = 25;
constexpr uint32_t kBarBorder = 0xFFBCBCBCu;
constexpr uint32_t kBarTrack = 0xFFE6E6E6u;
constexpr uint32_t kBarFill = 0xFF06B025u;
constexpr int32_t kBarRange = 100;

#ifdef _WIN32
constexpr WChar kSeparator = u'\\';
#else
constexpr WChar kSeparator = u'/';
#endif

// Set and read on the user-interface thread only; the splash thread gets copies.
SplashTestHooks gHooks;

void WriteDebug(const char* text)
{
    auto lock = GetDebugOutput().Lock();
    GetDebugOutput().Narrow() << text << std::flush;
}

// Takes 64 bits so that a position plus a step is clamped before it is narrowed.
int32_t ClampPosition(int64_t position)
{
    return static_cast<int32_t>(std::clamp<int64_t>(position, 0, kBarRange));
}

} // namespace

void SetSplashTestHooks(const SplashTestHooks* hooks)
{
    // A splash copies these in MakeShared, so a change here reaches it only when its state is next
    // made.
    gHooks = hooks != nullptr ? *hooks : SplashTestHooks{};
}

// What the window and the splash thread share; the thread holds it too, so a thread
// that outlives Stop's wait never reaches a splash that is gone.
struct LSplashWindow::Shared {
    explicit Shared(Platform::WindowMessageQueue::TickSource tick) : queue(std::move(tick)) {}

    Platform::WindowMessageQueue queue;
    // Auto-reset: Start's wait uses up the signal that ThreadMain sets once.
    Platform::Event started{Platform::EventReset::Auto};
    // Set before the thread starts, read-only after.
    Platform::IWindowSystem* windowSystem = nullptr;
    Platform::WindowHandle window = nullptr;
    std::function<void(const SplashThreadStep&)> onStep;
    std::function<void()> beforeStarted;
    // Written by the thread, drawn by the window; -1 until the bar exists.
    std::atomic<int32_t> position{-1};
};

// The window's handler: the image over black and the bar at the position the thread
// set last.
class LSplashWindow::WindowPart final : public Platform::IWindowMessageHandler {
public:
    WindowPart(std::vector<uint32_t> frame, int32_t width, int32_t height, std::shared_ptr<Shared> sharedPtr)
        : mFrame(std::move(frame)), mWidth(width), mHeight(height), mShared(std::move(sharedPtr))
    {
    }

    // The position in the message is not read here. Draw loads the shared one, so several queued
    // redraws all show the newest value.
    int64_t OnWindowMessage(const Platform::WindowMessage& message) override
    {
        switch (message.message) {
        case Platform::kMessagePaint:
            Draw(message.window);
            // On Windows a paint request keeps coming back until the window is marked as drawn.
            Platform::GetWindowSystem().ValidateWindow(message.window);
            return 0;
        case kSplashMessageSetPosition:
            Platform::GetWindowSystem().InvalidateWindow(message.window);
            return 0;
        default:
            return 0;
        }
    }

private:
    // The rectangle is clipped to the frame, so an image smaller than the bar (a height under 20
    // makes y negative) never leads to a write outside the pixels.
    void FillRect(std::vector<uint32_t>& pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t color) const
    {
        const int32_t left = std::max(x, 0);
        const int32_t top = std::max(y, 0);
        const int32_t right = std::min(x + width, mWidth);
        const int32_t bottom = std::min(y + height, mHeight);
        for (int32_t row = top; row < bottom; ++row)
            for (int32_t column = left; column < right; ++column)
                pixels[static_cast<size_t>(row) * static_cast<size_t>(mWidth) + static_cast<size_t>(column)] = color;
    }

    void Draw(Platform::WindowHandle window) const
    {
        // The bar goes onto a copy and mFrame stays without one, so a bar that moves back leaves
        // no trace of its longer fill.
        std::vector<uint32_t> pixels = mFrame;
        const int32_t position = mShared->position.load();
        if (position >= 0) {
            // For a 500 by 300 image the inset is 20, so the bar starts at (20, 280) and is 460
            // wide. The inside is 458 wide, and at position 48 the fill covers 458 * 48 / 100 =
            // 219 pixels.
            const int32_t inset = mWidth / kBarInsetDivisor;
            const int32_t x = inset;
            const int32_t y = mHeight - kBarBottomDistance;
            const int32_t width = mWidth - 2 * inset;
            // Three fills on top of each other: the border colour fills the whole bar, the track
            // leaves one pixel of it on each side, and the fill covers the track from the left.
            FillRect(pixels, x, y, width, kBarHeight, kBarBorder);
            const int32_t innerWidth = std::max(width - 2, 0);
            FillRect(pixels, x + 1, y + 1, innerWidth, kBarHeight - 2, kBarTrack);
            FillRect(pixels, x + 1, y + 1, innerWidth * position / kBarRange, kBarHeight - 2, kBarFill);
        }
        Platform::CopyPixelsToWindow(window, pixels.data(), mWidth * 4, {0, 0, mWidth, mHeight}, 0, 0);
    }

    // Holds exactly mWidth * mHeight pixels, which CreateSplashWindow checks; the index in
    // FillRect relies on it.
    std::vector<uint32_t> mFrame;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::shared_ptr<Shared> mShared;
};

LSplashWindow::LSplashWindow()
{
    // From here on mShared is never null, so Post and Start use it without a check.
    MakeShared();
}

LSplashWindow::~LSplashWindow()
{
    Stop();
}

// Builds fresh state from the current hooks. Stop calls it too, so a restarted splash shares no
// queue, event or position with an earlier thread.
void LSplashWindow::MakeShared()
{
    const SplashTestHooks& hooks = gHooks;
    Platform::WindowMessageQueue::TickSource tick = hooks.tick;
    if (!tick)
        tick = [] { return static_cast<uint32_t>(Platform::MonotonicMilliseconds()); };
    mShared = std::make_shared<Shared>(std::move(tick));
    mShared->onStep = hooks.onStep;
    mShared->beforeStarted = hooks.beforeStarted;
    mStartTimeoutMs = hooks.startTimeoutMs;
    mStopTimeoutMs = hooks.stopTimeoutMs;
    if (hooks.onWake) {
        // The wake function may be kept by whoever receives it. A weak reference keeps it from
        // prolonging the state's life, and a call after the state is gone does nothing.
        std::weak_ptr<Shared> weak = mShared;
        hooks.onWake([weak] {
            if (std::shared_ptr<Shared> sharedPtr = weak.lock())
                sharedPtr->queue.Wake();
        });
    }
}

// A null image does not count as the first one: a later call can still set it.
void LSplashWindow::SetImage(const RCPtr<LBitmap>& bitmapRCPtr)
{
    if (!mImageRCPtr)
        mImageRCPtr = bitmapRCPtr;
}

// The members are set only once the window exists, so every false return leaves the splash as it
// was.
bool LSplashWindow::CreateSplashWindow()
{
    Platform::Imaging::Bitmap* image = mImageRCPtr ? mImageRCPtr->GetGdiplusBitmap() : nullptr;
    if (image == nullptr)
        return false;
    const int32_t width = image->Width();
    const int32_t height = image->Height();
    // The whole image, also for a bitmap that views a part of another one.
    std::vector<uint32_t> frame = image->ToArgbPixels();
    if (width <= 0 || height <= 0 || frame.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        WriteDebug("Unable to create SplashWnd\n");
        return false;
    }
    // The layered frame is shown opaque: the image's alpha goes over black.
    for (uint32_t& pixel : frame)
        pixel = Platform::Imaging::OpaqueOver(pixel, 0xFF000000u);

    Platform::IWindowSystem& windowSystem = Platform::GetWindowSystem();
    const std::vector<Platform::ScreenInfo> screens = windowSystem.GetScreens();
    // Without any screen the rectangle is all zero and the window is centred on the origin.
    const Platform::WindowRect work = screens.empty() ? Platform::WindowRect{} : screens.front().workArea;
    Platform::WindowCreation creation;
    creation.kind = Platform::WindowKind::Main;
    creation.style = Platform::kStylePopup | kStyleClipChildren;
    creation.exStyle = kExStyleLayered;
    creation.title.assign(mTitle.GetString(), static_cast<size_t>(mTitle.GetLength()));
    // The sum is the work area's left plus its right edge. With a work area from 0 to 1920 and a
    // 500 wide image, x is (1920 - 500) / 2 = 710.
    creation.rect = {(work.x + work.x + work.width - width) / 2, (work.y + work.y + work.height - height) / 2, width,
                     height};
    // The window gets a plain pointer to the handler, so the handler is made first and must
    // outlive the window.
    auto part = std::make_unique<WindowPart>(std::move(frame), width, height, mShared);
    Platform::WindowHandle window = windowSystem.CreateTopLevelWindow(creation, part.get());
    if (window == nullptr) {
        WriteDebug("Unable to create SplashWnd\n");
        return false;
    }
    mWindowPart = std::move(part);
    mWindow = window;
    // Start creates the thread only after this returns, which is why these plain pointers need no
    // lock.
    mShared->windowSystem = &windowSystem;
    mShared->window = window;
    windowSystem.ShowWindow(window, Platform::kShowNoActivate);
    windowSystem.InvalidateWindow(window);
    // Draws at once instead of waiting for the message loop, which may not run while the program
    // is loading.
    windowSystem.UpdateWindow(window);
    return true;
}

// The window goes before its handler, because it still holds the pointer to it. IsWindow covers a
// window that has already been destroyed elsewhere.
void LSplashWindow::DestroySplashWindow()
{
    if (mWindow != nullptr) {
        Platform::IWindowSystem& windowSystem = Platform::GetWindowSystem();
        if (windowSystem.IsWindow(mWindow))
            windowSystem.DestroyTopLevelWindow(mWindow);
    }
    mWindow = nullptr;
    // The splash's pixels go with its window.
    mWindowPart.reset();
}

void LSplashWindow::Start()
{
    if (mThread)
        return;
    // Without a window there is nothing for a thread to move.
    if (!CreateSplashWindow())
        return;
    // The thread captures the shared state and not this object, so it can outlive the splash.
    std::shared_ptr<Shared> sharedPtr = mShared;
    auto thread = std::make_unique<Platform::Thread>([sharedPtr] { ThreadMain(sharedPtr); });
    // mThread is still empty here, so after a failure a later Start can try again.
    if (!thread->IsValid() || !thread->Resume()) {
        WriteDebug("Error starting SplashThread\n");
        DestroySplashWindow();
        return;
    }
    mThread = std::move(thread);
    // A timeout only writes the message. The thread stays in mThread, so Stop still ends it.
    if (mShared->started.Wait(mStartTimeoutMs) != Platform::kWaitSignalled)
        WriteDebug("Error starting SplashThread\n");
}

void LSplashWindow::Stop()
{
    if (mThread) {
        // Makes ThreadMain leave its loop; the wait below limits how long this thread is held up
        // for that.
        mShared->queue.PostQuit(0);
        if (mThread->WaitForEnd(mStopTimeoutMs)) {
            mThread->Join();
        } else {
            // It holds its share of the state; let it finish on its own.
            mThread->Detach();
        }
        mThread.reset();
    }
    if (mWindow != nullptr) {
        // The last position shows before the window goes.
        Platform::IWindowSystem& windowSystem = Platform::GetWindowSystem();
        // Redraws the thread posted may still be unhandled, so the window is drawn directly from
        // the shared position.
        windowSystem.InvalidateWindow(mWindow);
        windowSystem.UpdateWindow(mWindow);
    }
    DestroySplashWindow();
    mTitle = WString();
    // A later Start begins afresh, apart from a thread that may still hold the old state.
    MakeShared();
}

void LSplashWindow::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    Platform::WindowMessage posted;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    mShared->queue.Post(std::move(posted));
}

void LSplashWindow::PostAnimate(int32_t start, int32_t end, int32_t seconds)
{
    // Start takes the low 16 bits and end the next 16, so 0 to 100 is sent as 0x00640000. The
    // casts to unsigned and the masks keep the sign bits of one value out of the other.
    const uint64_t wParam = (static_cast<uint64_t>(static_cast<uint32_t>(end) & 0xFFFFu) << 16) |
                            (static_cast<uint32_t>(start) & 0xFFFFu);
    Post(kSplashMessageAnimate, wParam, seconds);
}

void LSplashWindow::PostSetPosition(int32_t position)
{
    Post(kSplashMessageSetPosition, static_cast<uint64_t>(static_cast<uint32_t>(position)), 0);
}

// Runs until the quit message. The animation's state is local to this thread; only the position is
// published. A request from 0 to 100 over 8 seconds gives 32 steps of 3, one each 250 ms, and ends
// at 96.
void LSplashWindow::ThreadMain(const std::shared_ptr<Shared>& sharedPtr)
{
    Shared& shared = *sharedPtr;
    if (shared.beforeStarted)
        shared.beforeStarted();
    shared.started.Set();

    int32_t position = -1;
    int32_t step = 0;
    int64_t stepsLeft = 0;
    bool animating = false;
    // Each new request calls this first, so steps left from an older animation cannot move the new
    // position.
    const auto stopAnimation = [&] {
        shared.queue.KillTimer(nullptr, kSplashAnimationTimerId);
        animating = false;
        stepsLeft = 0;
    };
    const auto setPosition = [&](int64_t value) {
        position = ClampPosition(value);
        // Stored before the redraw is posted, so the drawing that follows the message finds this
        // value or a newer one.
        shared.position.store(position);
        // The window draws on its own thread: it is only told to look again.
        Platform::WindowMessage redraw;
        redraw.window = shared.window;
        redraw.message = kSplashMessageSetPosition;
        redraw.wParam = static_cast<uint64_t>(position);
        shared.windowSystem->PostWindowMessage(std::move(redraw));
    };

    for (;;) {
        Platform::WindowMessage message;
        if (!shared.queue.Peek(message, true)) {
            // Whatever ends the wait, the loop peeks again, so a wake without a message costs only
            // another round.
            shared.queue.Wait(UINT32_MAX);
            continue;
        }
        if (message.message == Platform::kMessageQuit) {
            // Quit leaves the loop before the report at its end, so it is reported here.
            if (shared.onStep)
                shared.onStep({message.message, position, animating});
            break;
        }
        switch (message.message) {
        case kSplashMessageSetPosition:
            stopAnimation();
            setPosition(static_cast<int64_t>(message.wParam & 0xFFFFFFFFu));
            break;
        case kSplashMessageAnimate: {
            const int32_t start = static_cast<int32_t>(message.wParam & 0xFFFFu);
            const int32_t end = static_cast<int32_t>((message.wParam >> 16) & 0xFFFFu);
            const int64_t seconds = message.lParam;
            stopAnimation();
            setPosition(start);
            // Four steps a second; a duration of none (or less) only sets the start.
            if (seconds > 0) {
                stepsLeft = std::min<int64_t>(seconds * 4, INT32_MAX);
                // Whole-number division drops the remainder, so the last step can stop short of
                // end. An end below start gives a negative step, and more steps than the distance
                // give a step of 0, which leaves the bar at start.
                step = static_cast<int32_t>((end - start) / stepsLeft);
                shared.queue.SetTimer(nullptr, kSplashAnimationTimerId, kSplashAnimationPeriodMs);
                animating = true;
            }
            break;
        }
        case Platform::kMessageTimer:
            if (message.wParam != kSplashAnimationTimerId)
                break;
            // A timer message left over after a position request finds no steps and moves nothing.
            if (stepsLeft > 0) {
                setPosition(int64_t{position} + step);
                --stepsLeft;
            }
            if (stepsLeft == 0)
                stopAnimation();
            break;
        default:
            break;
        }
        if (shared.onStep)
            shared.onStep({message.message, position, animating});
    }
    // Quit can arrive in the middle of an animation, with the timer still set.
    shared.queue.KillTimer(nullptr, kSplashAnimationTimerId);
}

// The name is normalised only for the lookup: "::" and "Splash.png" search for "SPLASH_PNG" but
// return "::Splash.png".
WString FindSplashImage(const WString& folder, const WString& imageName)
{
    const WString resourceFolder(QSW("::"));
    if (folder.GetLength() < 2 || !folder.Mid(0, 2).Equals(resourceFolder)) {
        WString path = folder;
        // The separator is added without looking at the folder's end, so the folder is expected
        // without one.
        path.AppendChar(kSeparator);
        path.Append(imageName);
        return File::FileExists(path) ? path : WString();
    }
    WString candidate = folder + imageName;
    WString resourceName = candidate.MidFrom(2).ToUpper();
    resourceName.ReplaceAny(QSW(". "), u'_');
    const NString nameUtf8 = resourceName.ToUtf8();
    // A view into nameUtf8, which therefore has to stay alive until the lookup is done.
    const std::string_view name(nameUtf8.GetString(), static_cast<size_t>(nameUtf8.GetLength()));
    return Platform::FindEmbeddedResource(name, "GDIPLUS").has_value() ? candidate : WString();
}

void ShowSplashImage(std::unique_ptr<LSplashWindow>& splash, const WString& imageName)
{
    if (imageName.IsEmpty() || splash)
        return;
    // An image that is there but does not decode shows no splash.
    RCPtr<LBitmap> bitmapRCPtr = LBitmap::Load(imageName);
    if (!bitmapRCPtr)
        return;
    // The slot is filled even if Start then shows no window, so further calls do nothing until
    // CloseSplashWindow empties it.
    splash = std::make_unique<LSplashWindow>();
    splash->SetImage(bitmapRCPtr);
    splash->Start();
    splash->PostAnimate(0, 100, 8);
}

void CloseSplashWindow(std::unique_ptr<LSplashWindow>& splash)
{
    if (!splash)
        return;
    // Posted before Stop, because Stop ends the thread that handles it and swaps the queue for a
    // new one.
    splash->PostSetPosition(100);
    splash->Stop();
    splash.reset();
}

} // namespace QS
