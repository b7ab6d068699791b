// The OS window's frame on the in-memory window system: what a paint draws and what it
// presents (the renderer of type 1 presenting into the memory window), a paint in which
// a control or something beyond the controls fails, the idle timer
// that wakes the loop without painting, sizing limits on a dragged rectangle, size
// messages and the viewport, moves off the screens and back, DPI, display and power
// changes, the modal loop's idle count, and the placement the main window leaves.
#include "QSFramework/Application/OSWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/Application/WindowPlacementRecord.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"
#include "tests/Support/DebugOutputCapture.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace OSWindowFrameTests {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kBlack = 0xFF000000;

Color ToColor(uint32_t argb)
{
    return Color(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, 1.0f);
}

// Fills itself with one colour and writes down each window rectangle it drew, so a
// test sees what the root window painted apart from what was presented.
class LColourControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    Result DrawClientContent(LRenderer& renderer) override
    {
        if (throws)
            throw std::runtime_error("hook failed");
        const RenderState& state = renderer.GetCurrentState();
        // A paint with no clip has an unbounded clip rectangle.
        drawn.push_back({TruncateClamped<int32_t>(state.clipRect.x + state.translation.x),
                         TruncateClamped<int32_t>(state.clipRect.y + state.translation.y),
                         TruncateClamped<int32_t>(state.clipRect.width), TruncateClamped<int32_t>(state.clipRect.height)});
        renderer.FillRect({0, 0, static_cast<int32_t>(GetRect().width), static_cast<int32_t>(GetRect().height)},
                          ToColor(colour), true);
        return QS_S_OK;
    }

    // Children draw only under a look of the parent: a plain one of the control's size.
    void GivePlainLook()
    {
        RCPtr<LLook> lookRCPtr(new LLook);
        lookRCPtr->SetSize(static_cast<int32_t>(GetRect().width), static_cast<int32_t>(GetRect().height));
        SelectLook(static_cast<uint32_t>(AddLook(lookRCPtr)));
    }
    // A failure past any control's own drawing, as of the renderer under the tree.
    Result DrawChildren(LRenderer& renderer, const LRegion& dirtyRegion, RCPtrArray<LControl>& deferred,
                        bool deferredPass) override
    {
        if (failsBeyondItsDrawing)
            throw std::runtime_error("renderer failed");
        return LControl::DrawChildren(renderer, dirtyRegion, deferred, deferredPass);
    }

    uint32_t colour = kRed;
    bool throws = false;
    bool failsBeyondItsDrawing = false;
    std::vector<IntRect> drawn;
};

// The reverse of MakePointParam for sizes: unsigned words.
int64_t SizeParam(int32_t width, int32_t height)
{
    return static_cast<int64_t>((static_cast<uint32_t>(width) & 0xFFFFu) |
                                ((static_cast<uint32_t>(height) & 0xFFFFu) << 16));
}

// The application's idle and power hooks, scripted and written down.
class LFrameProbeApplication : public LProbeApplication {
public:
    using LProbeApplication::LProbeApplication;

    bool OnIdle(bool firstPass) override
    {
        idlePasses.push_back(firstPass);
        const bool more = LProbeApplication::OnIdle(firstPass);
        return wantsMoreIdle || more;
    }
    Result OnPowerBroadcast(uint32_t event, uintptr_t data) override
    {
        powerEvents.emplace_back(event, data);
        return 5;
    }

    bool wantsMoreIdle = false;
    std::vector<bool> idlePasses;
    std::vector<std::pair<uint32_t, uintptr_t>> powerEvents;
};

class OSWindowFrameTest : public ApplicationBaseFixture {
protected:
    // The application with a main window of the given renderer type, shown with a
    // 324 x 200 client area (the frame comes from the style) and a root control that
    // fills it; nothing is owed to the window afterwards.
    LFrameProbeApplication& Start(int32_t rendererType = kRendererTypeGdi, bool placeClientArea = true)
    {
        mAppRCPtr = nullptr;
        auto* app = new LFrameProbeApplication(MakeFactory(FixedSizeLayout(100, 50, 324, 200)));
        mAppRCPtr = RCPtr<LProbeApplication>(app);
        EXPECT_EQ(app->RunApplicationStartup(), QS_S_OK);
        EXPECT_EQ(app->CreateMainWindow(rendererType), QS_S_OK);
        mMain = app->GetMainWindow();
        mHandle = mMain->GetWindowHandle();
        mSystem.ShowWindow(mHandle, Platform::kShow);
        if (placeClientArea) {
            const Platform::WindowRect frame =
                mSystem.FrameForClient({100, 50, 324, 200}, mSystem.GetStyle(mHandle), 0);
            mSystem.MoveWindow(mHandle, frame, false);
        }
        mControlRCPtr = RCPtr<LColourControl>(new LColourControl(QSW("panel")));
        mControlRCPtr->Place(TestSupport::FillLayout(), {0, 0, 324, 200});
        EXPECT_EQ(Root()->SetRootControl(RCPtr<LControl>(mControlRCPtr.Get())), QS_S_OK);
        while (app->OnIdle(true)) {
        }
        Settle();
        app->idlePasses.clear();
        return *app;
    }

    const RCPtr<LRootWindow>& Root() const { return mMain->GetRootWindow(); }
    const IntRect& Viewport() const { return mMain->GetRenderContext()->GetViewport(); }

    // Paints what is owed, then forgets what was drawn and presented.
    void Settle()
    {
        mSystem.UpdateWindow(mHandle);
        mControlRCPtr->drawn.clear();
        Platform::ClearWindowCopies(mHandle);
    }

    int64_t SendMessage(uint32_t message, uint64_t wParam, int64_t lParam)
    {
        Platform::WindowMessage m;
        m.window = mHandle;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        return Platform::DispatchWindowMessage(m);
    }

    uint32_t PixelAt(int32_t x, int32_t y) const
    {
        int32_t width = 0, height = 0;
        Platform::GetClientSize(mHandle, &width, &height);
        return Platform::GetWindowPixels(mHandle)[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                                  static_cast<size_t>(x)];
    }

    // Pixels of another colour put on the window, as when its content was lost.
    void Scribble(const Platform::WindowRect& rect, uint32_t colour)
    {
        const std::vector<uint32_t> pixels(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height), colour);
        Platform::CopyPixelsToWindow(mHandle, pixels.data(), rect.width * 4, {0, 0, rect.width, rect.height}, rect.x,
                                     rect.y);
        Platform::ClearWindowCopies(mHandle);
    }

    size_t PaintsWaiting()
    {
        size_t paints = 0;
        for (const auto& [window, message] : DrainQueue())
            paints += message == Platform::kMessagePaint ? 1 : 0;
        return paints;
    }

    OSWindow* mMain = nullptr;
    Platform::WindowHandle mHandle = nullptr;
    RCPtr<LColourControl> mControlRCPtr;
};

TEST_F(OSWindowFrameTest, PaintDrawsTheDirtyRegionOrTheWholeViewportAndPresentsBothParts)
{
    struct Case {
        const char* name;
        std::vector<Platform::WindowRect> dirty;  // the controls' invalidations
        std::vector<Platform::WindowRect> system; // what the window system alone lost
        std::vector<IntRect> drawn;
        std::vector<Platform::WindowRect> presented;
        // A point only the system invalidated: presented again from the renderer's
        // surface, so it shows the colour drawn before, not the scribble nor the new one.
        bool checksOldColour;
    };
    const Case cases[] = {
        {"a control's 16 x 16 rectangle", {{40, 30, 16, 16}}, {}, {{40, 30, 16, 16}}, {{40, 30, 16, 16}}, false},
        // The system's update rectangle is the bounds of all it was asked to repaint,
        // the control's rectangle included.
        {"a dirty rectangle and one the system lost: only the first drawn, their bounds presented",
         {{40, 30, 16, 16}},
         {{200, 100, 20, 10}},
         {{40, 30, 16, 16}},
         {{40, 30, 180, 80}},
         true},
        {"only the system lost pixels: nothing drawn, presented again", {}, {{200, 100, 20, 10}}, {}, {{200, 100, 20, 10}},
         true},
        {"the system lost the whole client area: all of it drawn",
         {{40, 30, 16, 16}},
         {{0, 0, 324, 200}},
         {{0, 0, 324, 200}},
         {{0, 0, 324, 200}},
         false},
        {"a control's rectangle past the window's edge is cut to it", {{300, 190, 50, 50}}, {}, {{300, 190, 24, 10}},
         {{300, 190, 24, 10}}, false},
    };
    Start();
    ASSERT_EQ(mSystem.GetClientRect(mHandle), (Platform::WindowRect{0, 0, 324, 200}));
    uint32_t colour = kRed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = colour;
        colour = colour == kRed ? kBlue : kRed;
        // The new colour shows only where the window layer has the control drawn.
        mControlRCPtr->colour = colour;
        Scribble({200, 100, 20, 10}, kBlack);
        for (const Platform::WindowRect& r : c.dirty)
            Root()->InvalidateRect(r.x, r.y, r.width, r.height);
        for (const Platform::WindowRect& r : c.system)
            mSystem.InvalidateRect(mHandle, r);
        ASSERT_EQ(PaintsWaiting(), 1u);

        EXPECT_EQ(SendMessage(Platform::kMessagePaint, 0, 0), 0);
        EXPECT_EQ(mControlRCPtr->drawn, c.drawn);
        EXPECT_EQ(Platform::GetWindowCopies(mHandle), c.presented);
        for (const IntRect& r : c.drawn) {
            EXPECT_EQ(PixelAt(r.x, r.y), colour);
            EXPECT_EQ(PixelAt(r.x + r.width - 1, r.y + r.height - 1), colour);
        }
        if (c.checksOldColour) {
            EXPECT_EQ(PixelAt(205, 105), before);
        }
        // Painted means valid: nothing left owed.
        EXPECT_EQ(mSystem.GetUpdateRect(mHandle), Platform::WindowRect{});
        EXPECT_EQ(PaintsWaiting(), 0u);
        Settle();
        // The whole control is one colour again for the next case.
        mSystem.InvalidateWindow(mHandle);
        Root()->InvalidateRect(0, 0, 324, 200);
        Settle();
        colour = mControlRCPtr->colour;
    }
}

TEST_F(OSWindowFrameTest, PaintWithoutARootWindowValidatesTheWindow)
{
    MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    OSWindow& window = mAppRCPtr->GetOSWindows().Create();
    ASSERT_TRUE(window.CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(), Platform::kStyleOverlappedWindow,
                                {0, 0, 200, 100}, nullptr));
    mHandle = window.GetWindowHandle();
    mSystem.ShowWindow(mHandle, Platform::kShow);
    mSystem.InvalidateRect(mHandle, {5, 5, 10, 10});
    EXPECT_EQ(mSystem.GetUpdateRect(mHandle), (Platform::WindowRect{5, 5, 10, 10}));
    EXPECT_EQ(SendMessage(Platform::kMessagePaint, 0, 0), 0);
    EXPECT_EQ(mSystem.GetUpdateRect(mHandle), Platform::WindowRect{});
    EXPECT_EQ(PaintsWaiting(), 0u) << "an invalid window would be asked to paint again and again";
}

// A control whose drawing fails costs the window only that control's picture: the
// paint ends normally with the window valid, its other controls drawn, one line said,
// and the next paint draws as well.
TEST_F(OSWindowFrameTest, AControlWhoseDrawingFailsLeavesTheRestOfEveryPaintDrawn)
{
    Start();
    mControlRCPtr->GivePlainLook();
    RCPtr<LColourControl> knobRCPtr(new LColourControl(QSW("knob")));
    knobRCPtr->Place(TestSupport::FixedLayout(40, 30, 16, 16), {40, 30, 16, 16});
    knobRCPtr->colour = kBlue;
    knobRCPtr->SetParent(RCPtr<LControl>(mControlRCPtr.Get()));
    mControlRCPtr->throws = true;
    TestSupport::DebugOutputCapture capture;

    for (const uint32_t colour : {kBlue, kBlack}) {
        SCOPED_TRACE(colour);
        knobRCPtr->colour = colour;
        Root()->InvalidateRect(0, 0, 324, 200);
        EXPECT_EQ(SendMessage(Platform::kMessagePaint, 0, 0), 0);
        EXPECT_EQ(mSystem.GetUpdateRect(mHandle), Platform::WindowRect{});
        EXPECT_EQ(PixelAt(40, 30), colour);
        EXPECT_EQ(PixelAt(55, 45), colour);
    }
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Control panel not drawn: hook failed"}));
}

// Anything else that fails in a paint still reaches the loop, with the renderer left
// ready for the next paint and the window valid, so it is not asked again and again.
TEST_F(OSWindowFrameTest, AFailureBeyondTheControlsLeavesTheRendererReadyForTheNext)
{
    Start();
    mControlRCPtr->failsBeyondItsDrawing = true;
    Root()->InvalidateRect(40, 30, 16, 16);
    EXPECT_THROW(SendMessage(Platform::kMessagePaint, 0, 0), std::runtime_error);
    EXPECT_EQ(mSystem.GetUpdateRect(mHandle), Platform::WindowRect{});
    mControlRCPtr->failsBeyondItsDrawing = false;
    Root()->InvalidateRect(40, 30, 16, 16);
    EXPECT_NO_THROW(SendMessage(Platform::kMessagePaint, 0, 0));
    EXPECT_EQ(mControlRCPtr->drawn, (std::vector<IntRect>{{40, 30, 16, 16}}));
    EXPECT_EQ(PixelAt(40, 30), kRed);
}

TEST_F(OSWindowFrameTest, TimerTicksWithNothingDirtyCauseNoPaint)
{
    LFrameProbeApplication& app = Start();
    // Each wait of the loop lets one timer period pass, so a timer message wakes it every
    // time; halfway a control asks for a repaint once, which must give exactly one paint.
    constexpr int32_t kTicks = 300;
    int32_t waits = 0;
    size_t copiesAtHalfway = 0;
    mSystem.SetWaitHook([&] {
        ++waits;
        if (waits == kTicks / 2) {
            copiesAtHalfway = Platform::GetWindowCopies(mHandle).size();
            Root()->InvalidateRect(40, 30, 16, 16);
        }
        if (waits >= kTicks)
            mSystem.PostQuit(0);
        else
            mSystem.AdvanceTick(kIdleTimerPeriodMs);
    });
    app.RunMessageLoop();
    mSystem.SetWaitHook({});
    EXPECT_EQ(waits, kTicks);
    // Every tick ran an idle pass: the timer did its one job.
    EXPECT_GE(std::count(app.idlePasses.begin(), app.idlePasses.end(), true), kTicks - 1);
    EXPECT_EQ(copiesAtHalfway, 0u) << "ticks alone presented something";
    EXPECT_EQ(Platform::GetWindowCopies(mHandle), (std::vector<Platform::WindowRect>{{40, 30, 16, 16}}));
    EXPECT_EQ(mControlRCPtr->drawn, (std::vector<IntRect>{{40, 30, 16, 16}}));
}

TEST_F(OSWindowFrameTest, SizingLimitsHoldTheDraggedRectangleKeepingLeftAndTop)
{
    Start();
    const Platform::WindowRect frame = mSystem.GetWindowRect(mHandle);
    const int32_t frameWidth = frame.width - 324;
    const int32_t frameHeight = frame.height - 200;
    ASSERT_GT(frameHeight, 0);
    // The panel's limits: 324 x 200 at least and at most.
    ASSERT_EQ(Root()->CreateRootControl(WString(QSW("mainControl"))), QS_S_OK);
    struct Case {
        const char* name;
        Platform::EdgeRect proposed;
    };
    const Case cases[] = {
        {"bottom-right corner dragged out", {100, 50, 1000, 900}},
        {"left edge dragged left", {-60, 50, 100 + frameWidth + 324, 50 + frameHeight + 200}},
        {"top edge dragged down past the bottom", {100, 400, 100 + frameWidth + 324, 300}},
        {"already at its size", {7, 9, 7 + frameWidth + 324, 9 + frameHeight + 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::EdgeRect rect = c.proposed;
        EXPECT_EQ(SendMessage(Platform::kMessageSizing, 8, Platform::MakeEdgeRectParam(&rect)), 0);
        EXPECT_EQ(rect, (Platform::EdgeRect{c.proposed.left, c.proposed.top, c.proposed.left + frameWidth + 324,
                                            c.proposed.top + frameHeight + 200}));
    }
    // Without a pointer there is nothing to change.
    EXPECT_EQ(SendMessage(Platform::kMessageSizing, 8, 0), 0);
}

TEST_F(OSWindowFrameTest, SizeMessagesTellTheRootWindowAndSetTheViewport)
{
    struct Case {
        const char* name;
        uint64_t type;
        int32_t width, height;
        bool told;
    };
    // The panel's limits (324 x 200) do not bend the viewport: it is the size the window
    // reports.
    const Case cases[] = {
        {"restored", Platform::kSizeRestored, 400, 300, true},
        {"maximised", Platform::kSizeMaximized, 1920, 1017, true},
        {"minimised: the root window hears nothing", Platform::kSizeMinimized, 0, 0, false},
        {"a size beyond 32767 stays positive", Platform::kSizeRestored, 40000, 300, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LRegion dirty;
        Root()->TakeDirtyRegion(dirty);
        mControlRCPtr->SetTestRect({0, 0, 11, 11});
        EXPECT_EQ(SendMessage(Platform::kMessageSize, c.type, SizeParam(c.width, c.height)), 0);
        EXPECT_EQ(Viewport(), (IntRect{0, 0, c.width, c.height}));
        // Told: the root control followed the window, and the next paint takes all of it.
        EXPECT_EQ(mControlRCPtr->GetRect().width != 11.0, c.told);
        Root()->TakeDirtyRegion(dirty);
        RegionRect bounds;
        EXPECT_EQ(dirty.GetBounds(bounds), c.told);
    }
}

TEST_F(OSWindowFrameTest, SizeChangesOfTheWindowReachTheViewportAndRepaintAll)
{
    Start();
    mSystem.ShowWindow(mHandle, Platform::kShowMinimize);
    EXPECT_EQ(Viewport(), (IntRect{0, 0, 0, 0}));
    mSystem.ShowWindow(mHandle, Platform::kShowRestore);
    EXPECT_EQ(Viewport(), (IntRect{0, 0, 324, 200}));
    mSystem.InvalidateRect(mHandle, {0, 0, 1, 1});
    mSystem.UpdateWindow(mHandle);
    EXPECT_EQ(Platform::GetWindowCopies(mHandle), (std::vector<Platform::WindowRect>{{0, 0, 324, 200}}));
}

TEST_F(OSWindowFrameTest, MoveOffTheScreensAndBackRepaintsTheWholeClientArea)
{
    Start();
    const Platform::WindowRect home = mSystem.GetWindowRect(mHandle);
    struct Step {
        const char* name;
        int32_t x, y;
        bool offScreen;
        bool wholeRepaint;
    };
    const Step steps[] = {
        {"within the screen", 300, 200, false, false},
        {"partly beyond the right edge", 1800, 200, true, false},
        // Each move that starts beyond the screens paints all of the window again.
        {"moved while still beyond, now above", 300, -10, true, true},
        {"back: all of it painted again", 300, 200, false, true},
        {"to the very corner", 1920 - home.width, 1080 - home.height, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        mSystem.MoveWindow(mHandle, {s.x, s.y, home.width, home.height}, false);
        EXPECT_EQ(SendMessage(Platform::kMessageMove, 0, 0), 0);
        EXPECT_EQ(mMain->IsOffScreen(), s.offScreen);
        EXPECT_EQ(Root()->GetLastMovedRect(), (IntRect{s.x, s.y, home.width, home.height}));
        mSystem.UpdateWindow(mHandle);
        const std::vector<Platform::WindowRect> whole{{0, 0, 324, 200}};
        EXPECT_EQ(Platform::GetWindowCopies(mHandle) == whole, s.wholeRepaint);
        EXPECT_EQ(mControlRCPtr->drawn.size(), s.wholeRepaint ? 1u : 0u);
        Settle();
    }
}

TEST_F(OSWindowFrameTest, DpiChangeTakesTheSuggestedRectangleAndTheNewScale)
{
    Start();
    EXPECT_FLOAT_EQ(Root()->GetScale(), 1.0f);
    Platform::EdgeRect suggested{200, 100, 800, 500};
    EXPECT_EQ(SendMessage(Platform::kMessageDpiChanged, 144u | (144u << 16), Platform::MakeEdgeRectParam(&suggested)),
              1);
    EXPECT_EQ(mSystem.GetWindowRect(mHandle), (Platform::WindowRect{200, 100, 600, 400}));
    EXPECT_FLOAT_EQ(Root()->GetScale(), 1.5f);
    // Different values per axis are kept apart: x from the low word, y from the high.
    EXPECT_EQ(SendMessage(Platform::kMessageDpiChanged, 96u | (192u << 16), 0), 1);
    EXPECT_FLOAT_EQ(Root()->GetScale(), 1.5f);
}

TEST_F(OSWindowFrameTest, DisplayAndPowerChangesRefitTheRootWindow)
{
    LFrameProbeApplication& app = Start();
    const RCPtr<LControl> dialogRCPtr = DialogControl(QSW("dialog"), {0, 0, 80, 40});
    const int32_t index = app.CreateRootWindow(dialogRCPtr, false, true, false, false);
    ASSERT_GT(index, 0);
    const RCPtr<LRootWindow> dialogRootRCPtr = app.GetRootWindow(index);
    const Platform::WindowHandle dialog = HandleOf(dialogRootRCPtr);
    struct Case {
        const char* name;
        bool main;
        uint32_t message;
        int64_t result;
        bool powerHookAsked;
    };
    // Only the main window asks the application's power hook, and answers what it says.
    const Case cases[] = {
        {"display change, main window", true, Platform::kMessageDisplayChange, 1, false},
        {"display change, dialog", false, Platform::kMessageDisplayChange, 1, false},
        {"power event, main window", true, Platform::kMessagePowerBroadcast, 5, true},
        {"power event, dialog", false, Platform::kMessagePowerBroadcast, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LRootWindow>& rootRCPtr = c.main ? Root() : dialogRootRCPtr;
        LRegion dirty;
        rootRCPtr->TakeDirtyRegion(dirty);
        app.powerEvents.clear();
        Platform::WindowMessage m;
        m.window = c.main ? mHandle : dialog;
        m.message = c.message;
        m.wParam = 7;
        m.lParam = 9;
        EXPECT_EQ(Platform::DispatchWindowMessage(m), c.result);
        EXPECT_EQ(app.powerEvents, (c.powerHookAsked ? std::vector<std::pair<uint32_t, uintptr_t>>{{7u, 9u}}
                                                     : std::vector<std::pair<uint32_t, uintptr_t>>{}));
        // Refitted: the whole client area is to be painted again.
        rootRCPtr->TakeDirtyRegion(dirty);
        RegionRect bounds;
        ASSERT_TRUE(dirty.GetBounds(bounds));
        const IntRect client = rootRCPtr->GetWindowRect();
        EXPECT_EQ(bounds, (RegionRect{0, 0, client.width, client.height}));
    }
}

TEST_F(OSWindowFrameTest, IdleCountLimitsTheModalLoopToTwoPasses)
{
    LFrameProbeApplication& app = Start();
    struct Case {
        bool wantsMore;
        int64_t count;
        int64_t result;
    };
    const Case cases[] = {
        {true, 0, 1}, {true, 1, 1}, {true, 2, 0}, {true, 3, 0},
        {false, 0, 0}, {false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wants more " << c.wantsMore << ", count " << c.count);
        app.wantsMoreIdle = c.wantsMore;
        app.idlePasses.clear();
        EXPECT_EQ(SendMessage(Platform::kMessageKickIdle, 0, c.count), c.result);
        // The first pass of an idle period is the one with count 0.
        EXPECT_EQ(app.idlePasses, std::vector<bool>{c.count == 0});
    }
}

TEST_F(OSWindowFrameTest, MainWindowLeavesItsPlacementMaximisedOrNormal)
{
    struct Case {
        const char* name;
        bool maximise;
        uint32_t showCommand;
    };
    const Case cases[] = {
        {"normal: where it is now", false, 1},
        {"maximised: the normal position the system keeps", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kRendererTypeNull);
        mSystem.MoveWindow(mHandle, {640, 120, 340, 240}, false);
        if (c.maximise)
            mSystem.ShowWindow(mHandle, Platform::kShowMaximized);
        SendMessage(Platform::kMessageClose, 0, 0);
        Platform::WindowPlacement stored;
        ASSERT_TRUE(LoadWindowPlacement(WString(QSW("Vosk")), GetMainWindowClassName(), stored));
        EXPECT_EQ(stored.showCommand, c.showCommand);
        EXPECT_EQ((Platform::WindowRect{stored.left, stored.top, stored.right - stored.left, stored.bottom - stored.top}),
                  (Platform::WindowRect{640, 120, 340, 240}));
        mAppRCPtr = nullptr;

        // A new run on the same settings comes back the same way.
        Start(kRendererTypeNull, false);
        EXPECT_EQ(mSystem.IsMaximized(mHandle), c.maximise);
        Platform::WindowPlacement restored;
        ASSERT_TRUE(mSystem.GetPlacement(mHandle, restored));
        EXPECT_EQ(restored.left, 640);
        EXPECT_EQ(restored.top, 120);
        mAppRCPtr = nullptr;
    }
}

} // namespace OSWindowFrameTests
} // namespace QS
