#pragma once
// The splash shown while the panel starts: the splash image over black, centred in the
// primary screen's work area, with a progress bar below it that moves on its own. A
// thread of its own takes the position and animation requests and keeps the
// animation's time, so the bar moves on while the user-interface thread is busy
// loading; the window itself belongs to the user-interface thread's window system,
// which draws it whenever that thread handles its messages.
//
//   std::unique_ptr<QS::LSplashWindow> splash;
//   QS::ShowSplashImage(splash, QS::FindSplashImage(folder, QSW("Splash.png")));
//   ...                                 // the bar moves by 3 every 250 ms up to 96
//   QS::CloseSplashWindow(splash);      // 100, then the window goes
//
// Threading: every member and function here on the user-interface thread. The splash
// thread is reached only through the messages the Post operations queue for it, and
// it reaches the window only by posting to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Thread.h"
#include "Platform/Windowing.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LBitmap;

// The splash thread's messages: a position (wParam 0..100; stops the animation), and
// an animation (wParam start | end << 16, lParam seconds). A position message also
// goes to the window, telling it to draw the bar again.
inline constexpr uint32_t kSplashMessageSetPosition = 0x0402;
inline constexpr uint32_t kSplashMessageAnimate = 0x0404;
inline constexpr uint32_t kSplashAnimationTimerId = 10;
inline constexpr uint32_t kSplashAnimationPeriodMs = 250;
inline constexpr uint32_t kSplashStartTimeoutMs = 5000;
inline constexpr uint32_t kSplashStopTimeoutMs = 1000;

// What the splash thread did with one message: the message (one of the two above,
// Platform::kMessageTimer or Platform::kMessageQuit), the bar's position after it (-1
// while there is no bar) and whether the animation timer runs.
struct SplashThreadStep {
    uint32_t message = 0;
    int32_t position = -1;
    bool animating = false;
    bool operator==(const SplashThreadStep&) const = default;
};

// How tests see and drive the splash thread; the program sets none. Read when a splash
// window is made.
struct SplashTestHooks {
    // The clock the animation timer runs by; the monotonic clock when empty.
    std::function<uint32_t()> tick;
    // Handed, at Start, what wakes the splash thread to look at the clock again.
    std::function<void(std::function<void()> wake)> onWake;
    // On the splash thread, after each message.
    std::function<void(const SplashThreadStep&)> onStep;
    // On the splash thread, before it tells Start that it is up.
    std::function<void()> beforeStarted;
    uint32_t startTimeoutMs = kSplashStartTimeoutMs;
    uint32_t stopTimeoutMs = kSplashStopTimeoutMs;
};
// Null removes them.
void SetSplashTestHooks(const SplashTestHooks* hooks);

class LSplashWindow {
public:
    LSplashWindow();
    // Stops the thread and takes the window down.
    ~LSplashWindow();
    LSplashWindow(const LSplashWindow&) = delete;
    LSplashWindow& operator=(const LSplashWindow&) = delete;

    // The image to show; only the first image counts. The splash keeps it.
    void SetImage(const RCPtr<LBitmap>& bitmapRCPtr);
    // Shows the window and starts the thread, waiting at most 5000 ms for it to come
    // up (a thread that does not is reported to the debug output and the start goes
    // on). Nothing without an image, or when a thread runs already.
    void Start();
    // Ends the thread (waiting at most 1000 ms), shows the last position and takes
    // the window down; the splash's pixels go with it.
    void Stop();
    void PostAnimate(int32_t start, int32_t end, int32_t seconds);
    void PostSetPosition(int32_t position);

    bool HasThread() const { return mThread != nullptr; }
    // Null before Start and after Stop.
    Platform::WindowHandle GetWindow() const { return mWindow; }

private:
    struct Shared;
    class WindowPart;

    static void ThreadMain(const std::shared_ptr<Shared>& sharedPtr);
    void MakeShared();
    bool CreateSplashWindow();
    void DestroySplashWindow();
    void Post(uint32_t message, uint64_t wParam, int64_t lParam);

    RCPtr<LBitmap> mImageRCPtr;
    std::shared_ptr<Shared> mShared;
    std::unique_ptr<Platform::Thread> mThread;
    std::unique_ptr<WindowPart> mWindowPart;
    Platform::WindowHandle mWindow = nullptr;
    WString mTitle;
    uint32_t mStartTimeoutMs = kSplashStartTimeoutMs;
    uint32_t mStopTimeoutMs = kSplashStopTimeoutMs;
};

// The splash image to show: for the resource folder ("::"), "::" + name when the
// program holds the image resource of that name (upper-cased, '.' and ' ' made '_',
// type "GDIPLUS"); for any other folder, the file of that name in it when it exists.
// Empty otherwise.
WString FindSplashImage(const WString& folder, const WString& imageName);

// Shows the named image as the splash: nothing for an empty name, an image that does
// not load, or while a splash is shown; otherwise a new splash, started and animated
// from 0 to 100 over 8 seconds.
void ShowSplashImage(std::unique_ptr<LSplashWindow>& splash, const WString& imageName);
// Sets the bar to 100, stops and deletes the splash; nothing without one.
void CloseSplashWindow(std::unique_ptr<LSplashWindow>& splash);

} // namespace QS
