// The root window's paint: the root clip taken from the dirty region, the non-clipping
// controls drawn on top by zOrder, a paint refused while the renderer's state is pushed,
// and the dirty region shared with other threads. The controls write their name into
// the recording renderer's trace from their content hook, so a test reads what was
// drawn, in which order and in which state. (The invalidation rows of the dirty region
// are in RootWindowLayoutTest.)
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/DebugOutputCapture.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace RootWindowPaintingTests {

using TestSupport::LRecordingRenderer;

RCPtr<LLayoutDescriptor> Layout(bool clip, int32_t zOrder = 0)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->clip = clip;
    layoutRCPtr->zOrder = zOrder;
    return layoutRCPtr;
}

class LMarkControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    static RCPtr<LMarkControl> Make(const RCPtr<LControl>& parentRCPtr, const std::string& name,
                                    const DoubleRect& rect, const RCPtr<LLayoutDescriptor>& layoutRCPtr)
    {
        RCPtr<LMarkControl> controlRCPtr(new LMarkControl(WString(name.c_str())));
        controlRCPtr->Place(layoutRCPtr, rect);
        // Children and labels draw once per look shown: one plain look of its size.
        RCPtr<LLook> lookRCPtr(new LLook);
        lookRCPtr->SetSize(RoundHalfAway<int32_t>(rect.width), RoundHalfAway<int32_t>(rect.height));
        controlRCPtr->SelectLook(static_cast<uint32_t>(controlRCPtr->AddLook(lookRCPtr)));
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        return controlRCPtr;
    }

    void SetTestOpacity(float opacity) { mOpacity = opacity; }

    Result DrawClientContent(LRenderer& renderer) override
    {
        renderer.DrawText(GetName(), nullptr, {0, 0}, Color(1, 1, 1, 1));
        if (leavesAStatePushed)
            renderer.PushState();
        return QS_S_OK;
    }
    // Throws, when asked to, once the children are drawn: the latest a control's own
    // drawing can fail.
    Result DrawOverChildren(LRenderer&) override
    {
        if (throwFromHook)
            throw std::runtime_error("hook failed");
        return QS_S_OK;
    }

    bool throwFromHook = false;
    bool leavesAStatePushed = false;
};

using MarkRCPtr = RCPtr<LMarkControl>;

class RootWindowPaintingTest : public testing::Test {
protected:
    void SetUp() override
    {
        mWindow.services.clientSize = {kWidth, kHeight};
        mContext = mRenderer->MakeContext({0, 0, kWidth, kHeight});
        mRenderer->RenderStart(mContext);
    }
    void TearDown() override
    {
        EXPECT_EQ(mRenderer->GetSavedStateDepth(), 0u);
        mRenderer->RenderFinish(mContext);
    }

    // A clipping control filling the window, to be the window's root control.
    static MarkRCPtr MakeTop() { return LMarkControl::Make(nullptr, "top", {0, 0, kWidth, kHeight}, Layout(true)); }
    // Installed once its tree is built: a control that joins a tree in a window is laid
    // out from its layout, and these are placed by hand.
    void Install(const MarkRCPtr& topRCPtr) { mWindow.rootRCPtr->SetRootControl(topRCPtr); }

    void Paint(const IntRect& dirtyRect = {0, 0, kWidth, kHeight})
    {
        LRegion dirty;
        dirty.AddRect({dirtyRect.x, dirtyRect.y, dirtyRect.x + dirtyRect.width, dirtyRect.y + dirtyRect.height});
        mWindow.rootRCPtr->Paint(dirty);
    }

    // The names drawn, in order; holders ("~...") left out.
    std::vector<std::string> Drawn() const
    {
        std::vector<std::string> names;
        for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
            if (call.name == "DrawText" && call.arguments[0] != '~')
                names.push_back(call.arguments.substr(0, call.arguments.find(',')));
        }
        return names;
    }
    const TestSupport::RecordedCall* FindDrawn(const std::string& name) const
    {
        for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
            if (call.name == "DrawText" && call.arguments.rfind(name + ",", 0) == 0)
                return &call;
        }
        return nullptr;
    }
    // The state every paint pushes first: the origin at the window's corner, the root
    // clip.
    std::string FramePush() const
    {
        for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
            if (call.name == "PushClipRect")
                return call.arguments;
        }
        return "none";
    }

    static constexpr int32_t kWidth = 100;
    static constexpr int32_t kHeight = 80;
    RCPtr<TestSupport::TestApplication> mAppRCPtr{new TestSupport::TestApplication};
    TestSupport::TestWindow& mWindow = mAppRCPtr->OpenWindow();
    RCPtr<LRecordingRenderer> mRenderer = mWindow.rendererRCPtr;
    ConstRCPtr<LRenderContextInfo> mContext;
};

TEST_F(RootWindowPaintingTest, TheRootClipIsTheRootControlCutToTheBoundsOfTheRegion)
{
    Install(MakeTop());
    struct Case {
        const char* name;
        std::vector<RegionRect> dirty;
        std::string push;
        bool topDrawn;
    };
    const Case kCases[] = {
        {"the whole window", {{0, 0, kWidth, kHeight}}, "0,0,100,80 0,0,100,80 null,false", true},
        {"two rectangles: their bounds", {{10, 5, 20, 15}, {40, 30, 50, 35}}, "0,0,100,80 10,5,40,30 null,false",
         true},
        {"past the window's corner", {{90, 70, 150, 120}}, "0,0,100,80 90,70,10,10 null,false", true},
        // A negative size would be turned round into an area inside the window.
        {"beside the root control", {{120, 90, 130, 95}}, "0,0,100,80 120,90,0,0 null,false", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mRenderer->ClearCalls();
        LRegion dirty;
        for (const RegionRect& rect : c.dirty)
            dirty.AddRect(rect);
        mWindow.rootRCPtr->Paint(dirty);
        EXPECT_EQ(FramePush(), c.push);
        EXPECT_EQ(FindDrawn("top") != nullptr, c.topDrawn);
        EXPECT_TRUE(mRenderer->PushesAndPopsBalance());
    }
}

TEST_F(RootWindowPaintingTest, AfterASizeChangeTheNextPaintCoversTheWholeClientArea)
{
    Install(MakeTop());
    LRegion dirty;
    mWindow.rootRCPtr->TakeDirtyRegion(dirty); // what installing the control asked for
    mWindow.rootRCPtr->InvalidateRect(10, 10, 5, 5);

    mWindow.rootRCPtr->SetWholeWindowDirty();
    mWindow.rootRCPtr->TakeDirtyRegion(dirty);
    mRenderer->ClearCalls();
    mWindow.rootRCPtr->Paint(dirty);

    EXPECT_EQ(FramePush(), "0,0,100,80 0,0,100,80 null,false");
    const TestSupport::RecordedCall* top = FindDrawn("top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(LRecordingRenderer::Text(top->clipRect), "0,0,100,80");
}

TEST_F(RootWindowPaintingTest, OverlaysAreDrawnAscendingByZOrderEqualOnesInListOrder)
{
    struct Case {
        const char* name;
        std::vector<int32_t> zOrders; // in the order DrawChildren lists the overlays
        std::vector<std::string> drawn;
    };
    // Enough overlays that an unstable sort would mix equal ones.
    Case many{"forty alternating between 1 and 0", {}, {"top"}};
    for (int32_t i = 0; i < 40; ++i)
        many.zOrders.push_back(1 - i % 2);
    for (int32_t i = 1; i < 40; i += 2)
        many.drawn.push_back("o" + std::to_string(i));
    for (int32_t i = 0; i < 40; i += 2)
        many.drawn.push_back("o" + std::to_string(i));
    const Case kCases[] = {
        {"5, 5 and 1", {5, 5, 1}, {"top", "o2", "o0", "o1"}},
        {"all 0", {0, 0, 0}, {"top", "o0", "o1", "o2"}},
        {"negative below 0", {0, -3}, {"top", "o1", "o0"}},
        many,
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MarkRCPtr topRCPtr = MakeTop();
        // Each under a holder of its own, so the list is in tree order, not sorted by
        // any parent.
        for (size_t i = 0; i < c.zOrders.size(); ++i) {
            MarkRCPtr holderRCPtr = LMarkControl::Make(topRCPtr, "~" + std::to_string(i), {0, 0, 1, 1}, Layout(true));
            LMarkControl::Make(holderRCPtr, "o" + std::to_string(i), {1, 1, 5, 5}, Layout(false, c.zOrders[i]));
        }
        Install(topRCPtr);
        mRenderer->ClearCalls();
        Paint();
        EXPECT_EQ(Drawn(), c.drawn);
        EXPECT_TRUE(mRenderer->PushesAndPopsBalance());
    }
}

TEST_F(RootWindowPaintingTest, AnOverlayDrawsAtItsParentsClientOriginWithItsOwnOpacityAndNoStencil)
{
    MarkRCPtr topRCPtr = MakeTop();
    // At 10.5, 20.4 in the window, rounded to 11, 20; scrolled by 3, 4: client origin 8, 16.
    MarkRCPtr holderRCPtr = LMarkControl::Make(topRCPtr, "holder", {10.5, 20.4, 30, 30}, Layout(true));
    holderRCPtr->SetTestScrollOffset({3, 4});
    holderRCPtr->SetTestOpacity(0.5f);
    MarkRCPtr overlayRCPtr = LMarkControl::Make(holderRCPtr, "overlay", {2, 3, 6, 7}, Layout(false, 1));
    overlayRCPtr->SetTestOpacity(0.25f);
    // An overlay of the overlay: nested in its state, with its own opacity only.
    LMarkControl::Make(overlayRCPtr, "inner", {1, 1, 2, 2}, Layout(false));
    Install(topRCPtr);
    // Neither the frame's alpha nor a stencil in force on it reaches the overlays.
    mRenderer->GetCurrentState().alpha = 0.8f;
    mRenderer->GetCurrentState().stencilActive = true;
    mRenderer->ClearCalls();

    Paint();

    EXPECT_EQ(Drawn(), (std::vector<std::string>{"top", "holder", "overlay", "inner"}));
    EXPECT_EQ(FindDrawn("holder")->alpha, 0.4f);
    const TestSupport::RecordedCall* overlay = FindDrawn("overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(LRecordingRenderer::Text(overlay->translation), "10,19");
    EXPECT_EQ(LRecordingRenderer::Text(overlay->clipRect), "0,0,6,7");
    EXPECT_EQ(overlay->alpha, 0.25f);
    EXPECT_FALSE(overlay->stencilActive);
    const TestSupport::RecordedCall* inner = FindDrawn("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(LRecordingRenderer::Text(inner->translation), "11,20");
    EXPECT_EQ(inner->alpha, 1.0f);
    // Nothing of the paint stays in the frame's state.
    EXPECT_EQ(mRenderer->GetCurrentState().alpha, 0.8f);
    EXPECT_TRUE(mRenderer->GetCurrentState().stencilActive);
    mRenderer->GetCurrentState().stencilActive = false;
    EXPECT_TRUE(mRenderer->PushesAndPopsBalance());
}

TEST_F(RootWindowPaintingTest, NothingIsDrawnWithoutARootControlOrForAnEmptyRegion)
{
    mRenderer->ClearCalls();
    Paint();
    EXPECT_TRUE(mRenderer->Calls().empty());

    Install(MakeTop());
    mRenderer->ClearCalls();
    mWindow.rootRCPtr->Paint(LRegion());
    EXPECT_TRUE(mRenderer->Calls().empty());
}

TEST_F(RootWindowPaintingTest, APaintWhileAStateIsPushedDrawsNothingAndAsksForTheWholeWindow)
{
    Install(MakeTop());
    LRegion dirty;
    mWindow.rootRCPtr->TakeDirtyRegion(dirty);
    mRenderer->PushState();
    mRenderer->ClearCalls();

    Paint({10, 10, 5, 5});

    EXPECT_TRUE(mRenderer->Calls().empty());
    EXPECT_EQ(mWindow.services.invalidateAllCount, 1);
    mRenderer->PopState();

    // The later paint does it, and for the whole window rather than the lost rectangle.
    mWindow.rootRCPtr->TakeDirtyRegion(dirty);
    RegionRect bounds;
    ASSERT_TRUE(dirty.GetBounds(bounds));
    EXPECT_EQ(bounds, (RegionRect{0, 0, kWidth, kHeight}));
    mRenderer->ClearCalls();
    mWindow.rootRCPtr->Paint(dirty);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"top"}));
}

TEST_F(RootWindowPaintingTest, AHookThatThrowsCostsOnlyItsControlAndEveryFrameStillDraws)
{
    struct Case {
        const char* name;
        const char* thrower;
        const char* path;
    };
    const Case kCases[] = {
        {"in the tree, once overlays were handed on", "late", "top/late"},
        {"in an overlay", "overlay", "top/box/overlay"},
        {"in an overlay's overlay", "inner", "top/box/overlay/inner"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MarkRCPtr topRCPtr = MakeTop();
        MarkRCPtr boxRCPtr = LMarkControl::Make(topRCPtr, "box", {10, 10, 20, 20}, Layout(true));
        MarkRCPtr overlayRCPtr = LMarkControl::Make(boxRCPtr, "overlay", {0, 0, 5, 5}, Layout(false, 2));
        MarkRCPtr otherRCPtr = LMarkControl::Make(boxRCPtr, "other", {0, 0, 5, 5}, Layout(false, 1));
        MarkRCPtr innerRCPtr = LMarkControl::Make(overlayRCPtr, "inner", {0, 0, 2, 2}, Layout(false));
        MarkRCPtr lateRCPtr = LMarkControl::Make(topRCPtr, "late", {40, 40, 10, 10}, Layout(true));
        Install(topRCPtr);
        LMarkControl* thrower = std::string(c.thrower) == "late"      ? lateRCPtr.Get()
                                : std::string(c.thrower) == "overlay" ? overlayRCPtr.Get()
                                                                      : innerRCPtr.Get();
        const int32_t overlayReferences = overlayRCPtr->GetRefCount();
        const int32_t innerReferences = innerRCPtr->GetRefCount();
        thrower->throwFromHook = true;
        TestSupport::DebugOutputCapture capture;

        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            mRenderer->ClearCalls();
            EXPECT_NO_THROW(Paint());
            EXPECT_EQ(Drawn(), (std::vector<std::string>{"top", "box", "late", "other", "overlay", "inner"}));
            EXPECT_EQ(mRenderer->GetSavedStateDepth(), 0u);
            EXPECT_TRUE(mRenderer->PushesAndPopsBalance());
            // The shared overlay list let go of what it held.
            EXPECT_EQ(overlayRCPtr->GetRefCount(), overlayReferences);
            EXPECT_EQ(innerRCPtr->GetRefCount(), innerReferences);
        }
        EXPECT_EQ(capture.Lines(),
                  (std::vector<std::string>{std::string("Control ") + c.path + " not drawn: hook failed"}));
    }
}

TEST_F(RootWindowPaintingTest, DebugBuildsStopAPaintThatEndsWithAStateStillPushed)
{
    MarkRCPtr topRCPtr = MakeTop();
    MarkRCPtr boxRCPtr = LMarkControl::Make(topRCPtr, "box", {10, 10, 20, 20}, Layout(true));
    boxRCPtr->leavesAStatePushed = true;
    Install(topRCPtr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    EXPECT_DEBUG_DEATH(Paint(), "GetSavedStateDepth");
    // Without the check the paint ends one state deep; the fixture wants none.
    while (mRenderer->GetSavedStateDepth() > 0)
        mRenderer->PopState();
}

// The window's services as an OS window gives them: callable from any thread.
class LockedWindowServices : public TestSupport::FakeWindowServices {
public:
    Result InvalidateRect(const IntRect& rect) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        return FakeWindowServices::InvalidateRect(rect);
    }
    size_t InvalidationCount()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return invalidations.size();
    }

private:
    std::mutex mLock;
};

// Another thread invalidates strips while this one keeps taking the region and reading
// the window rectangle, as layout does: every strip arrives in exactly one take. Run
// under the thread sanitizer as well.
TEST(RootWindowDirtyRegion, InvalidationsFromAnotherThreadMeetTheTakesUnderTheLock)
{
    LockedWindowServices services;
    services.clientSize = {320, 200};
    RCPtr<LRootWindow> windowRCPtr(new LRootWindow(RCPtr<LRenderer>(new LRecordingRenderer), &services));
    const IntRect window = windowRCPtr->GetWindowRect();
    // Few enough strips that the process-wide region node pool is not strained.
    constexpr int32_t kStrip = 4;
    ASSERT_EQ(window.height % kStrip, 0);
    std::atomic<bool> done{false};
    std::thread invalidator([&] {
        for (int32_t y = 0; y < window.height; y += kStrip)
            windowRCPtr->InvalidateRect(0, y, window.width, kStrip);
        done = true;
    });
    LRegion taken;
    int64_t area = 0;
    const auto takeOnce = [&] {
        LRegion part;
        windowRCPtr->TakeDirtyRegion(part);
        for (const RegionRect& rect : part) {
            area += static_cast<int64_t>(rect.right - rect.left) * (rect.bottom - rect.top);
            taken.AddRect(rect);
        }
        taken.Optimize();
    };
    while (!done) {
        takeOnce();
        EXPECT_EQ(windowRCPtr->GetWindowRect(), window);
    }
    invalidator.join();
    takeOnce();

    // Rows taken twice would overlap in `taken` and count twice in `area`.
    EXPECT_EQ(area, static_cast<int64_t>(window.width) * window.height);
    RegionRect bounds;
    ASSERT_TRUE(taken.GetBounds(bounds));
    EXPECT_EQ(bounds, (RegionRect{0, 0, window.width, window.height}));
    EXPECT_EQ(services.InvalidationCount(), static_cast<size_t>(window.height / kStrip));
    windowRCPtr = nullptr;
}

} // namespace RootWindowPaintingTests
} // namespace QS
