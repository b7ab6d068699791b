// The splash: which image it shows, its window (centred in the work area, the image over
// black, the bar), and its thread's handling of positions, animations and the quit, seen
// through the steps the thread reports. The thread's clock is the test's: time moves only
// when the test moves it.
#include "QSFramework/Application/SplashWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Event.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/DebugOutputCapture.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace QS {

// gtest finds this by the argument's namespace when a comparison fails; std::dec resets the
// stream, so the position does not come out in hex.
void PrintTo(const SplashThreadStep& step, std::ostream* out)
{
    *out << "{0x" << std::hex << step.message << std::dec << ", " << step.position << ", "
         << (step.animating ? "animating" : "still") << "}";
}

namespace SplashWindowTests {

const WString kSplashImage(IMAGE_FIXTURES_DIR "/splash-100x60.png");

constexpr uint32_t kImageOverBlack = 0xFF203040u;
// The bar covers columns 4 to 95 and rows 40 to 55 of the window, border included, which leaves
// the inner columns 5 to 94 for fill and track.
constexpr uint32_t kBarBorder = 0xFFBCBCBCu;
constexpr uint32_t kBarTrack = 0xFFE6E6E6u;
constexpr uint32_t kBarFill = 0xFF06B025u;

SplashThreadStep Position(int32_t position)
{
    return {kSplashMessageSetPosition, position, false};
}
SplashThreadStep Animate(int32_t position, bool animating)
{
    return {kSplashMessageAnimate, position, animating};
}
// The position is the one reached by the tick, and the last tick of an animation already reports
// `animating` as false.
SplashThreadStep Tick(int32_t position, bool animating)
{
    return {Platform::kMessageTimer, position, animating};
}
SplashThreadStep Quit(int32_t position)
{
    return {Platform::kMessageQuit, position, false};
}

class SplashWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::InstallWindowSystem(&mSystem);
        // A work area away from the screen's corner, so centring shows in both axes.
        Platform::ScreenInfo screen;
        screen.bounds = {0, 0, 1000, 700};
        // A 100x60 image lands at x = 100 + (800 - 100) / 2 = 450 and y = 50 + (600 - 60) / 2 =
        // 320.
        screen.workArea = {100, 50, 800, 600};
        screen.primary = true;
        mSystem.SetScreens({screen});

        SplashTestHooks hooks;
        hooks.tick = [this] { return mTick.load(); };
        hooks.onWake = [this](std::function<void()> wake) { mWake = std::move(wake); };
        // Runs on the splash thread while the test reads, so the list is touched only under mLock;
        // the notify wakes StepsOnceThereAre.
        hooks.onStep = [this](const SplashThreadStep& step) {
            std::lock_guard<std::mutex> guard(mLock);
            mSteps.push_back(step);
            mChanged.notify_all();
        };
        hooks.beforeStarted = [this] {
            if (mHoldStart)
                mGate.Wait(static_cast<uint32_t>(TestSupport::DeadlineMs(10'000)));
        };
        // Copied here, so a new value of mStartTimeoutMs counts only after another SetUp, whereas
        // mHoldStart is read through `this` when its hook runs.
        hooks.startTimeoutMs = mStartTimeoutMs;
        SetSplashTestHooks(&hooks);
    }

    // The hooks capture `this`, so they must be gone before the fixture is destroyed.
    void TearDown() override { SetSplashTestHooks(nullptr); }

    // Waits for the thread to have reported `count` steps, then answers them all.
    std::vector<SplashThreadStep> StepsOnceThereAre(size_t count)
    {
        std::unique_lock<std::mutex> guard(mLock);
        // A missed deadline is not reported here: the caller gets the steps there are and has to
        // check their count or contents.
        mChanged.wait_for(guard, std::chrono::milliseconds(TestSupport::DeadlineMs(10'000)),
                          [&] { return mSteps.size() >= count; });
        return mSteps;
    }

    size_t StepCount()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mSteps.size();
    }

    // One animation period passes, and the thread takes the timer it made due.
    SplashThreadStep NextTick()
    {
        // Counted before the clock moves, so steps[before] is the step this tick caused. Callers
        // first wait for the animate step, so that it cannot be taken for the tick.
        const size_t before = StepCount();
        mTick += kSplashAnimationPeriodMs;
        // The clock is moved first: a thread woken before that would find no timer due.
        mWake();
        const std::vector<SplashThreadStep> steps = StepsOnceThereAre(before + 1);
        return steps.size() > before ? steps[before] : SplashThreadStep{};
    }

    // Delivers what the splash thread posted to the window: the window draws again.
    void PumpWindow()
    {
        // Call this after waiting for the steps whose drawing is to be checked; it ends as soon as
        // the queue is empty and does not wait for later posts.
        Platform::WindowMessage message;
        while (mSystem.PeekMessage(message, true))
            Platform::DispatchWindowMessage(message);
    }

    uint32_t Pixel(Platform::WindowHandle window, int32_t x, int32_t y)
    {
        int32_t width = 0;
        Platform::GetClientSize(window, &width, nullptr);
        // Rows follow one another without padding: in a window 100 wide, (5, 41) is element 41 *
        // 100 + 5 = 4105.
        return Platform::GetWindowPixels(window)[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                                 static_cast<size_t>(x)];
    }

    TestSupport::MemoryWindowSystem mSystem;
    std::atomic<uint32_t> mTick{1000};
    std::function<void()> mWake;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<SplashThreadStep> mSteps;
    Platform::Event mGate{Platform::EventReset::Manual};
    bool mHoldStart = false;
    uint32_t mStartTimeoutMs = kSplashStartTimeoutMs;
};

TEST_F(SplashWindowTest, FindsTheImageInAFolderOrAmongTheResources)
{
    const std::filesystem::path folder = std::filesystem::path(IMAGE_FIXTURES_DIR);
    const WString folderText(IMAGE_FIXTURES_DIR);
    struct Case {
        const char* name;
        WString folder;
        WString image;
        WString expected;
    };
    // An empty `expected` stands for no image. A resource keeps the caller's spelling behind "::",
    // though it is looked up as SKIN_BUTTON_PNG.
    const Case cases[] = {
        {"a file in the folder", folderText, WString(QSW("splash-100x60.png")),
         WString((folder / "splash-100x60.png").string().c_str())},
        {"no such file", folderText, WString(QSW("Splash.png")), WString()},
        {"the program carries no splash image", WString(QSW("::")), WString(QSW("Splash.png")), WString()},
        // The resource's name: upper case, '.' and ' ' made '_'.
        {"a resource of the test program", WString(QSW("::")), WString(QSW("Skin Button.png")),
         WString(QSW("::Skin Button.png"))},
        {"a resource name must be of type GDIPLUS", WString(QSW("::")), WString(QSW("probe document.json")),
         WString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(FindSplashImage(c.folder, c.image).Equals(c.expected))
            << FindSplashImage(c.folder, c.image).ToUtf8().GetString();
    }
}

TEST_F(SplashWindowTest, NoImageOrAnImageThatDoesNotLoadShowsNoSplash)
{
    TestSupport::DebugOutputCapture capture;
    std::unique_ptr<LSplashWindow> splash;
    ShowSplashImage(splash, WString());
    EXPECT_FALSE(splash);
    // Bytes that are no image, under an image's name.
    ShowSplashImage(splash, WString(IMAGE_FIXTURES_DIR "/make-fixtures.py"));
    EXPECT_FALSE(splash);
    // Closing must accept a pointer that holds no splash.
    CloseSplashWindow(splash);
    EXPECT_FALSE(splash);
    EXPECT_TRUE(mSystem.Windows().empty());
    EXPECT_EQ(StepCount(), 0u);
}

TEST_F(SplashWindowTest, AnimatesByThreeEveryPeriodUpTo96AndEndsAt100)
{
    std::unique_ptr<LSplashWindow> splash;
    ShowSplashImage(splash, kSplashImage);
    ASSERT_TRUE(splash);
    const Platform::WindowHandle window = splash->GetWindow();
    ASSERT_NE(window, nullptr);

    const TestSupport::MemoryWindowSystem::WindowInfo* info = mSystem.Find(window);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->normalRect, (Platform::WindowRect{450, 320, 100, 60}));
    EXPECT_EQ(info->style, 0x82000000u);
    EXPECT_TRUE(info->visible);
    // Drawn at once, before any bar: the image over black.
    EXPECT_EQ(Pixel(window, 0, 0), 0xFF800000u);
    EXPECT_EQ(Pixel(window, 1, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(window, 5, 41), kImageOverBlack);

    // A second splash while one is shown starts nothing.
    LSplashWindow* first = splash.get();
    ShowSplashImage(splash, kSplashImage);
    EXPECT_EQ(splash.get(), first);
    EXPECT_EQ(mSystem.Windows().size(), 1u);

    EXPECT_EQ(StepsOnceThereAre(1).front(), Animate(0, true));
    // 100 / 32 ticks is 3 in whole numbers, so the bar rises by 3, and the last tick, at 32 * 3 =
    // 96, ends the animation short of 100.
    for (int32_t i = 1; i <= 32; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(NextTick(), Tick(3 * i, i < 32));
    }

    // The bar at 96: its inner 90 pixels filled for 86 of them.
    PumpWindow();
    // 90 * 96 / 100 is 86 in whole numbers: columns 5 to 90 are filled and 91 is the first of the
    // track.
    EXPECT_EQ(Pixel(window, 4, 40), kBarBorder);
    EXPECT_EQ(Pixel(window, 5, 41), kBarFill);
    EXPECT_EQ(Pixel(window, 90, 41), kBarFill);
    EXPECT_EQ(Pixel(window, 91, 41), kBarTrack);
    EXPECT_EQ(Pixel(window, 3, 41), kImageOverBlack);

    CloseSplashWindow(splash);
    EXPECT_FALSE(splash);
    // 35 is one animate step, 32 ticks and the two steps that closing adds: the position 100, then
    // the quit.
    const std::vector<SplashThreadStep> steps = StepsOnceThereAre(35);
    ASSERT_EQ(steps.size(), 35u);
    EXPECT_EQ(steps[33], Position(100));
    EXPECT_EQ(steps[34], Quit(100));
    EXPECT_EQ(mSystem.Find(window), nullptr);
}

TEST_F(SplashWindowTest, AnimationArithmetic)
{
    struct Case {
        const char* name;
        int32_t start, end, seconds;
        std::vector<int32_t> ticks;
    };
    // Four ticks make a second, and the step is the distance divided by the number of ticks, cut
    // to a whole number: 10 / 4 gives 2, so the bar ends at 98 and not at 100. From 0 to 400 the
    // step is 100, and the ticks after the first stay at the limit.
    const Case cases[] = {
        {"a step that divides unevenly", 90, 100, 1, {92, 94, 96, 98}},
        {"backwards", 100, 0, 1, {75, 50, 25, 0}},
        {"an end past the bar's range stops at 100", 0, 400, 1, {100, 100, 100, 100}},
        {"no duration: the start only, no timer", 40, 80, 0, {}},
        {"a negative duration as none", 40, 80, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mSteps.clear();
        }
        LSplashWindow splash;
        splash.SetImage(LBitmap::Load(kSplashImage));
        splash.Start();
        ASSERT_TRUE(splash.HasThread());
        splash.PostAnimate(c.start, c.end, c.seconds);
        EXPECT_EQ(StepsOnceThereAre(1).front(), Animate(std::clamp(c.start, 0, 100), !c.ticks.empty()));
        for (size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_EQ(NextTick(), Tick(c.ticks[i], i + 1 < c.ticks.size()));
        splash.Stop();
        // One animate step, the ticks and the quit. Stop adds no position 100 as CloseSplashWindow
        // does, so the quit reports where the animation left the bar.
        EXPECT_EQ(StepsOnceThereAre(c.ticks.size() + 2).back(), Quit(c.ticks.empty() ? c.start : c.ticks.back()));
    }
}

TEST_F(SplashWindowTest, APositionStopsTheAnimationAndIsDrawn)
{
    LSplashWindow splash;
    splash.SetImage(LBitmap::Load(kSplashImage));
    splash.Start();
    // The test's clock stands still, so no tick can come between the posts, and the steps are
    // exactly these four.
    splash.PostAnimate(0, 100, 8);
    splash.PostSetPosition(50);
    splash.PostSetPosition(250);
    splash.PostSetPosition(50);
    const std::vector<SplashThreadStep> steps = StepsOnceThereAre(4);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], Animate(0, true));
    EXPECT_EQ(steps[1], Position(50));
    EXPECT_EQ(steps[2], Position(100));
    EXPECT_EQ(steps[3], Position(50));

    PumpWindow();
    const Platform::WindowHandle window = splash.GetWindow();
    // Half of 90 is 45 pixels, columns 5 to 49. The bar was at 100 just before, so column 50 also
    // shows that a lower position takes fill away.
    EXPECT_EQ(Pixel(window, 49, 41), kBarFill);
    EXPECT_EQ(Pixel(window, 50, 41), kBarTrack);
    EXPECT_EQ(Pixel(window, 95, 55), kBarBorder);
    splash.Stop();
    EXPECT_EQ(splash.GetWindow(), nullptr);
    EXPECT_FALSE(splash.HasThread());
}

TEST_F(SplashWindowTest, AThreadThatDoesNotComeUpInTimeIsReportedAndTheStartGoesOn)
{
    // The hooks already hold the normal timeout, so they are taken off and set up again with 0.
    TearDown();
    mHoldStart = true;
    mStartTimeoutMs = 0;
    SetUp();
    TestSupport::DebugOutputCapture capture;
    LSplashWindow splash;
    splash.SetImage(LBitmap::Load(kSplashImage));
    splash.Start();
    // With a timeout of 0 and the thread held at mGate, it cannot have started when Start gives
    // up, so the message is certain.
    EXPECT_EQ(capture.Text(), "Error starting SplashThread\n");
    EXPECT_TRUE(splash.HasThread());

    // The thread comes up late and still does its work.
    splash.PostSetPosition(7);
    // The position was posted while the thread was still held; the first step shows that messages
    // sent before it is up are kept.
    mGate.Set();
    EXPECT_EQ(StepsOnceThereAre(1).front(), Position(7));
    splash.Stop();
    EXPECT_EQ(StepsOnceThereAre(2).back(), Quit(7));
}

TEST_F(SplashWindowTest, WithoutAnImageNothingStarts)
{
    LSplashWindow splash;
    splash.Start();
    EXPECT_FALSE(splash.HasThread());
    EXPECT_EQ(splash.GetWindow(), nullptr);
    // Without a thread, posting and stopping must do nothing, so callers need no check of their
    // own.
    splash.PostSetPosition(100);
    splash.Stop();
    EXPECT_EQ(StepCount(), 0u);
    EXPECT_TRUE(mSystem.Windows().empty());
}

} // namespace SplashWindowTests
} // namespace QS
