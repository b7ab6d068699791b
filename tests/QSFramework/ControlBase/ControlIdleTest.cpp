// A control's idle work on the test clocks: the idle registration, auto-scroll with
// kinetic braking, the size animations and the scroll offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlIdleTests {

using TestSupport::ControlSpec;
using TestSupport::FillLayout;
using TestSupport::FixedLayout;
using TestSupport::NotificationRecorder;
using TestSupport::TestApplication;

// Opens the idle state to the test and records what the idle pass calls on it.
class LIdleControl : public LControl {
public:
    using LControl::LControl;

    // The base class is not called: the count alone shows how often the window's idle pass reached
    // this control.
    void OnIdle() override { ++idlePasses; }
    Result DragMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override
    {
        // The point is recorded as it arrives, in this control's own coordinates, and no drag is
        // carried out.
        dragPoints.push_back(moveRCPtr->GetPoint());
        dragModifiers.push_back(moveRCPtr->GetModifiers());
        return 0;
    }
    void OnParentLayoutChanged(const DoublePoint& oldOffset, const DoublePoint& newOffset) override
    {
        // Old and new offset are stored as a pair before the base class runs, so a test can check
        // both the number of calls and each step.
        parentOffsets.push_back({oldOffset, newOffset});
        LControl::OnParentLayoutChanged(oldOffset, newOffset);
    }
    // Opaque everywhere, with no look to sample.
    bool IsTransparentAtPoint(const IntPoint&) override { return false; }
    Result Invalidate(const DoubleRect& rect, bool clip) override
    {
        // The rectangle is recorded before the base class works on it, so it is the one the caller
        // asked for.
        invalidations.push_back(rect);
        return LControl::Invalidate(rect, clip);
    }

    // What the mouse side sets on a fast release.
    void MarkKinetic(uint32_t axis, uint32_t releaseTime)
    {
        // Kinetic braking needs an auto-scroll that is already running. These two values add the
        // mode and the moment from which the one-second hold is counted.
        mKineticScroll[axis] = true;
        mReleaseTime = releaseTime;
    }
    // Sets a target without starting a scroll, a state that StartAutoScroll alone does not leave
    // behind.
    void HoldTarget(uint32_t axis, const RCPtr<LControl>& targetRCPtr) { mAutoScrollTarget[axis] = targetRCPtr; }
    const RCPtr<LControl>& Target(uint32_t axis) const { return mAutoScrollTarget[axis]; }
    int32_t Registrations() const { return GetRegistrationCount(); }

    int idlePasses = 0;
    std::vector<IntPoint> dragPoints;
    std::vector<uint32_t> dragModifiers;
    std::vector<std::pair<DoublePoint, DoublePoint>> parentOffsets;
    std::vector<DoubleRect> invalidations;
};

LIdleControl& AsIdle(const RCPtr<LControl>& controlRCPtr)
{
    // The cast is unchecked. It holds because the root and the panels in these tests are created
    // as LIdleControl, through the factory name "Test.Idle" or directly.
    return static_cast<LIdleControl&>(*controlRCPtr);
}

class ControlIdleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory must know the class before a window opens, since the child descriptors name
        // it only as "Test.Idle".
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.Idle")), &LControl::Create<LIdleControl>);
        mAppRCPtr = new TestApplication(mFactoryRCPtr);
    }
    void TearDown() override
    {
        // The references are dropped here and not left to the fixture's destructor, because the
        // check below has to run after the controls, the application and the factory are released.
        // A skin model still registered then means that something kept it alive.
        mRootRCPtr = nullptr;
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // A window at 96 DPI whose root control fills it and holds the children given; the
    // clocks start at `startMilliseconds`.
    void Open(std::initializer_list<ControlSpec> children, uint32_t startMilliseconds = 1000)
    {
        // Open may run several times in one test, each time with a new window and new clock
        // values. The tests that do so destroy the old root first.
        mAppRCPtr->StartClocksAt(startMilliseconds);
        mWindow = &mAppRCPtr->OpenWindow();
        mWindow->services.dpiX = 96;
        mWindow->services.dpiY = 96;
        ControlSpec rootSpec(QSW("Test.Idle"), QSW("root"));
        rootSpec.Layout(FillLayout());
        for (const ControlSpec& child : children)
            rootSpec.Child(child);
        LControl::Create<LIdleControl>(mRootRCPtr, nullptr, rootSpec.Build(), mWindow->rootRCPtr);
        mWindow->rootRCPtr->SetRootControl(mRootRCPtr);
        // Without this the layouts would still be pending and the rectangles, on which sizes and
        // hit tests depend, would not be set.
        mWindow->rootRCPtr->ProcessPendingLayouts(INT32_MAX);
    }
    LIdleControl& Child(const WChar* name) { return AsIdle(mRootRCPtr->GetChild(name)); }
    // Time passes, then the window's idle step runs.
    void Pass(uint32_t milliseconds)
    {
        // The clock moves before the idle step, so the step sees exactly this much time since the
        // last one. A value of 0 runs a step in which no time has passed.
        mAppRCPtr->Clocks().Advance(milliseconds);
        mWindow->rootRCPtr->ProcessQueuedEvents(true);
    }
    uint32_t Now() { return mAppRCPtr->GetMilliseconds(); }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestApplication> mAppRCPtr;
    // Not owned: it points to the window that the application returned from OpenWindow, and a new
    // Open replaces it.
    TestSupport::TestWindow* mWindow = nullptr;
    RCPtr<LControl> mRootRCPtr;
};

ControlSpec Panel(const WChar* name, const RCPtr<LLayoutDescriptor>& layoutRCPtr)
{
    ControlSpec spec(QSW("Test.Idle"), name);
    spec.Layout(layoutRCPtr);
    return spec;
}

// --- Idle clients ------------------------------------------------------------------------------

TEST_F(ControlIdleTest, RegistrationFollowsTheClientCount)
{
    Open({Panel(QSW("panel"), FixedLayout(0, 0, 100, 100))});
    LIdleControl& panel = Child(QSW("panel"));
    const NotificationDistributorRCPtr windowRCPtr(mWindow->rootRCPtr.Get());
    // The control may hold registrations of its own, so the test compares against this number and
    // not against zero.
    const int32_t baseRegistrations = panel.Registrations();

    EXPECT_EQ(panel.AddIdleClient(), QS_S_OK);
    EXPECT_EQ(panel.AddIdleClient(), QS_S_OK);
    EXPECT_EQ(panel.Registrations(), baseRegistrations + 1);
    EXPECT_TRUE(windowRCPtr->HasClient(&panel));
    Pass(10);
    EXPECT_EQ(panel.idlePasses, 1) << "two reasons, one registration, one pass each";

    // One of the two reasons is left, so the registration stays and the next pass still arrives.
    EXPECT_EQ(panel.RemoveIdleClient(), QS_S_OK);
    Pass(10);
    EXPECT_EQ(panel.idlePasses, 2);
    EXPECT_EQ(panel.RemoveIdleClient(), QS_S_OK);
    EXPECT_EQ(panel.GetIdleClientCount(), 0);
    EXPECT_EQ(panel.Registrations(), baseRegistrations);
    EXPECT_FALSE(windowRCPtr->HasClient(&panel));
    Pass(10);
    EXPECT_EQ(panel.idlePasses, 2);
    // The count must not fall below zero, or the next AddIdleClient would not bring it back to one
    // and would not register.
    EXPECT_EQ(panel.RemoveIdleClient(), QS_E_FAIL) << "no reason left to remove";
}

TEST_F(ControlIdleTest, RegistersOnceAttachedToAWindow)
{
    // The window is opened by hand because Open would attach the root at once, and this test needs
    // the time before that.
    mAppRCPtr->StartClocksAt(0);
    mWindow = &mAppRCPtr->OpenWindow();
    ControlSpec spec(QSW("Test.Idle"), QSW("root"));
    spec.Layout(FillLayout());
    spec.Child(Panel(QSW("panel"), FixedLayout(0, 0, 10, 10)));
    // The last argument is the window. With null the tree exists without one.
    LControl::Create<LIdleControl>(mRootRCPtr, nullptr, spec.Build(), nullptr);
    LIdleControl& root = AsIdle(mRootRCPtr);
    LIdleControl& panel = Child(QSW("panel"));
    const NotificationDistributorRCPtr windowRCPtr(mWindow->rootRCPtr.Get());

    // No window yet: the counts wait for the attachment, which registers the whole tree.
    EXPECT_EQ(root.AddIdleClient(), QS_S_OK);
    EXPECT_EQ(panel.AddIdleClient(), QS_S_OK);
    EXPECT_FALSE(windowRCPtr->HasClient(&root));
    mWindow->rootRCPtr->SetRootControl(mRootRCPtr);
    EXPECT_TRUE(windowRCPtr->HasClient(&root));
    EXPECT_TRUE(windowRCPtr->HasClient(&panel));
    Pass(1);
    EXPECT_EQ(root.idlePasses, 1);
    EXPECT_EQ(panel.idlePasses, 1);

    // Destruction drops every reason and the registration with them.
    RCPtr<LControl> panelRCPtr = mRootRCPtr->GetChild(QSW("panel"));
    // The panel now has two reasons, and Destroy has to drop both, not just one.
    panel.AddIdleClient();
    panel.Destroy();
    EXPECT_EQ(panel.GetIdleClientCount(), 0);
    EXPECT_FALSE(windowRCPtr->HasClient(&panel));
    Pass(1);
    EXPECT_EQ(panel.idlePasses, 1);

    // A root control replaced by another is destroyed once the window has let go of it,
    // and leaves the window's idle pass all the same.
    RCPtr<LControl> oldRootRCPtr = mRootRCPtr;
    ASSERT_EQ(root.idlePasses, 2);
    LControl::Create<LIdleControl>(mRootRCPtr, nullptr, spec.Build(), nullptr);
    mWindow->rootRCPtr->SetRootControl(mRootRCPtr);
    EXPECT_EQ(root.GetIdleClientCount(), 0);
    EXPECT_FALSE(windowRCPtr->HasClient(oldRootRCPtr.Get()));
    Pass(1);
    // The count is still the 2 from before the replacement, so the pass no longer reaches the old
    // root.
    EXPECT_EQ(root.idlePasses, 2);
}

TEST_F(ControlIdleTest, IdlePassDestroysQueuedChildren)
{
    Open({Panel(QSW("panel"), FixedLayout(0, 0, 100, 100))});
    RCPtr<LControl> panelRCPtr = mRootRCPtr->GetChild(QSW("panel"));
    // Scheduling only queues the child. It also gives the root a reason to idle, which is why the
    // pass below reaches a root for which the test never called AddIdleClient.
    ASSERT_EQ(mRootRCPtr->ScheduleDestroyChild(panelRCPtr), QS_S_OK);
    // The test gives up its own reference, so it does not keep the child alive beyond the pass.
    panelRCPtr = nullptr;
    EXPECT_TRUE(mRootRCPtr->GetChild(QSW("panel")));
    Pass(1);
    EXPECT_FALSE(mRootRCPtr->GetChild(QSW("panel")));
    // The reason ends with the queue, so the root does not go on idling for nothing.
    EXPECT_EQ(mRootRCPtr->GetIdleClientCount(), 0);
    EXPECT_EQ(AsIdle(mRootRCPtr).idlePasses, 1) << "OnIdle runs after the destructions";
}

// --- Auto-scroll and kinetic braking -----------------------------------------------------------

TEST_F(ControlIdleTest, KineticScrollHoldsItsSpeedForASecondThenBrakesToAStop)
{
    struct Case {
        const char* name;
        double startOffset;
        double speed;
        double maxOffset;
        double endOffset;
    };
    // 1500 px/s for 1 s is 1500 px; braking by 100 px/s every 100 ms then moves
    // 150 + 140 + ... + 10 = 1200 px more, and the speed never crosses zero.
    const Case cases[] = {
        {"down, free", 0, 1500, 1e6, 2700},
        {"up, free", 3000, -1500, 1e6, 300},
        {"down, held at the end of the range", 0, 1500, 500, 500},
        {"up, held at the start of the range", 1000, -1500, 1e6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Panel(QSW("list"), FixedLayout(0, 0, 100, 100))});
        LIdleControl& list = Child(QSW("list"));
        // The start offset is set before the scroll begins, so the steps add to it: 3000 - 2700
        // leaves 300 in the upward case.
        list.SetScrollOffset({0, c.startOffset});
        ASSERT_EQ(list.StartAutoScroll(1, c.speed, c.maxOffset, 0, nullptr), 0);
        list.MarkKinetic(1, Now());

        // Ten steps of 100 ms at 1500 px/s move 150 px each, 1500 px in all. The tenth step ends
        // exactly one second after the release and must not brake yet.
        for (int step = 1; step <= 10; ++step)
            Pass(100);
        EXPECT_EQ(list.GetAutoScrollSpeed(1), c.speed) << "no braking within the first second";
        // Each step first moves at the present speed and then brakes. The first of these still
        // moves 150 px and leaves 1400 px/s; after the fourteenth the speed is 100 px/s.
        for (int step = 1; step <= 14; ++step)
            Pass(100);
        // This also holds for the rows that reached the end of their range long before: the limit
        // holds the offset but does not stop the scroll.
        EXPECT_TRUE(list.IsAutoScrolling(1));
        EXPECT_DOUBLE_EQ(std::fabs(list.GetAutoScrollSpeed(1)), 100.0);
        // The last step still moves 10 px, which completes the 1200 px of braking, and then ends
        // the scroll together with its idle reason.
        Pass(100);
        EXPECT_FALSE(list.IsAutoScrolling(1)) << "the next brake would cross zero";
        EXPECT_FALSE(list.IsKineticScrolling(1));
        EXPECT_EQ(list.GetIdleClientCount(), 0);
        EXPECT_EQ(list.GetScrollOffset().y, c.endOffset);
        EXPECT_EQ(list.GetScrollOffset().x, 0.0);
        Pass(100);
        EXPECT_EQ(list.GetScrollOffset().y, c.endOffset);
        // The next row opens a new window, so this tree is destroyed here and not kept until
        // TearDown.
        mRootRCPtr->Destroy();
        mRootRCPtr = nullptr;
    }
}

TEST_F(ControlIdleTest, KineticHoldCountsAcrossTheClockWrap)
{
    // The clock starts 256 ms before it wraps. After three steps it reads 44, which is smaller
    // than the release time, but the unsigned difference is still 300. A plain comparison of the
    // two times would go wrong at that point.
    Open({Panel(QSW("list"), FixedLayout(0, 0, 100, 100))}, 0xFFFFFF00u);
    LIdleControl& list = Child(QSW("list"));
    list.StartAutoScroll(0, 1000, 1e6, 0, nullptr);
    list.MarkKinetic(0, Now());
    for (int step = 1; step <= 10; ++step)
        Pass(100); // wraps at the third step
    EXPECT_EQ(list.GetAutoScrollSpeed(0), 1000.0);
    Pass(100);
    // The eleventh step is the first one past the second, so it brakes once, from 1000 to 900.
    EXPECT_EQ(list.GetAutoScrollSpeed(0), 900.0);
}

TEST_F(ControlIdleTest, SlowAutoScrollCarriesWhatIsBelowAPixel)
{
    // 15 px/s in steps of 33 ms is half a pixel less a hair per step: rounded alone,
    // no step would ever move.
    Open({Panel(QSW("list"), FixedLayout(0, 0, 100, 100))});
    LIdleControl& list = Child(QSW("list"));
    list.StartAutoScroll(1, 15, 1e6, 0, nullptr);
    // One step is 15 * 0.033 = 0.495 px, which rounds to 0. The remainder has to be kept, so that
    // the second step reaches 0.99 and moves a whole pixel.
    Pass(33);
    EXPECT_EQ(list.GetScrollOffset().y, 0.0);
    Pass(33);
    EXPECT_EQ(list.GetScrollOffset().y, 1.0);
    // Two steps are already done, so the count goes on from 3. A hundred steps take 3.3 s and
    // cover 49.5 px, and the tolerance of half a pixel allows for the rounded offset.
    for (int step = 3; step <= 100; ++step)
        Pass(33);
    EXPECT_NEAR(list.GetScrollOffset().y, 15 * 3.3, 0.5);

    // Backwards the same.
    list.StartAutoScroll(1, -15, 1e6, 0, nullptr);
    for (int step = 1; step <= 100; ++step)
        Pass(33);
    // The way back starts from a rounded offset and is rounded again, so the tolerance is a whole
    // pixel here.
    EXPECT_NEAR(list.GetScrollOffset().y, 0.0, 1.0);
}

TEST_F(ControlIdleTest, AutoScrollStepsTheDraggedControl)
{
    Open({Panel(QSW("list"), FixedLayout(0, 0, 200, 200)),
          Panel(QSW("handle"), FixedLayout(30, 40, 10, 10))});
    LIdleControl& list = Child(QSW("list"));
    LIdleControl& handle = Child(QSW("handle"));
    RCPtr<LControl> handleRCPtr = mRootRCPtr->GetChild(QSW("handle"));
    mWindow->services.active = true;
    // The handle lies at (30, 40), so this position is (5, 7) in its own coordinates, the point
    // expected in DragMove.
    mWindow->services.cursorPosition = {35, 47};
    mAppRCPtr->KeyState().SetModifierFlags(KeyCode::kFlagShift);

    // A restart while running keeps the step timing: the first step covers 50 ms.
    list.StartAutoScroll(0, 100, 1e6, 0, handleRCPtr);
    // The clock moves here without an idle step, so these 30 ms are still unused when the second
    // start arrives.
    mAppRCPtr->Clocks().Advance(30);
    list.StartAutoScroll(0, 100, 1e6, 0, handleRCPtr);
    Pass(20);
    // 50 ms at 100 px/s are 5 px. If the restart had reset the timing, only the last 20 ms would
    // count and the offset would be 2.
    EXPECT_EQ(list.GetScrollOffset().x, 5.0);
    ASSERT_EQ(handle.dragPoints.size(), 1u);
    EXPECT_EQ(handle.dragPoints[0], (IntPoint{5, 7}));
    // The key state and the drag parameter use different constants for Shift, so the value must be
    // translated on the way.
    EXPECT_EQ(handle.dragModifiers[0], LRootWindow::kModifierShift);
    // The restart must not add a second idle reason, because the single StopAutoScroll below
    // removes only one.
    EXPECT_EQ(list.GetIdleClientCount(), 1);

    EXPECT_EQ(list.StopAutoScroll(0), 0);
    EXPECT_FALSE(list.Target(0));
    EXPECT_EQ(list.GetIdleClientCount(), 0);
    Pass(100);
    EXPECT_EQ(list.GetScrollOffset().x, 5.0);
    EXPECT_EQ(handle.dragPoints.size(), 1u);
}

TEST_F(ControlIdleTest, StoppingAnIdleAxisDropsItsTarget)
{
    Open({Panel(QSW("list"), FixedLayout(0, 0, 100, 100)), Panel(QSW("handle"), FixedLayout(0, 0, 10, 10))});
    LIdleControl& list = Child(QSW("list"));
    // The target is set with no scroll running, which is the case under test.
    list.HoldTarget(1, mRootRCPtr->GetChild(QSW("handle")));
    // The 1 says that there was nothing to stop, yet the target is released all the same.
    // Otherwise the list would keep the handle alive.
    EXPECT_EQ(list.StopAutoScroll(1), 1);
    EXPECT_FALSE(list.Target(1));
    EXPECT_EQ(list.GetIdleClientCount(), 0);
    // Only the axes 0 and 1 exist. Another value is answered like an idle axis.
    EXPECT_EQ(list.StopAutoScroll(2), 1);
}

// --- Size animations ---------------------------------------------------------------------------

RCPtr<LLayoutDescriptor> Expandable(double width, double maxWidth, double minWidth)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(0, 0, width, 20);
    // Index 0 is the width. A maximum of 0 counts as no maximum, as the "no maximum" row further
    // down shows.
    layoutRCPtr->maxSize[0].absOffset = maxWidth;
    layoutRCPtr->minSize[0].absOffset = minWidth;
    return layoutRCPtr;
}

TEST_F(ControlIdleTest, ExpansionGrowsAUnitPerMillisecondUntilItsLimit)
{
    struct Case {
        const char* name;
        uint32_t start;
    };
    // The second clock starts 8 ms before the wrap. The first steps use up 7 ms, so the step of 10
    // ms is the one that crosses it.
    const Case cases[] = {{"mid-range clock", 5000}, {"across the clock's wrap", 0xFFFFFFF8u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Panel(QSW("drawer"), Expandable(50, 60, 0))}, c.start);
        LIdleControl& drawer = Child(QSW("drawer"));
        ASSERT_EQ(drawer.GetRect().width, 50.0);
        ASSERT_EQ(drawer.StartExpandAnimation(0), 0);
        EXPECT_EQ(drawer.StartExpandAnimation(0), 1) << "running already";
        EXPECT_EQ(drawer.GetIdleClientCount(), 1);
        Pass(1);
        EXPECT_EQ(drawer.GetRect().width, 51.0);
        // A step without time changes nothing, but it must not be taken for the end of the
        // animation, which is also recognised by an unchanged size.
        Pass(0);
        EXPECT_EQ(drawer.GetRect().width, 51.0) << "no time, no growth";
        Pass(6);
        EXPECT_EQ(drawer.GetRect().width, 57.0);
        EXPECT_EQ(drawer.GetRect().height, 20.0);
        // 57 + 10 would be 67, so the maximum cuts the step to 3. Since the size still changed,
        // the animation goes on and ends one step later.
        Pass(10);
        EXPECT_EQ(drawer.GetRect().width, 60.0) << "held at the maximum";
        EXPECT_TRUE(drawer.IsExpanding(0));
        Pass(1);
        EXPECT_FALSE(drawer.IsExpanding(0)) << "ends once the size stops changing";
        EXPECT_EQ(drawer.GetIdleClientCount(), 0);
        mRootRCPtr->Destroy();
        mRootRCPtr = nullptr;
    }
}

TEST_F(ControlIdleTest, CollapseShrinksToItsMinimumAndTakesOverARunningExpansion)
{
    Open({Panel(QSW("drawer"), Expandable(50, 60, 40))});
    LIdleControl& drawer = Child(QSW("drawer"));
    ASSERT_EQ(drawer.StartExpandAnimation(0), 0);
    Pass(5);
    EXPECT_EQ(drawer.GetRect().width, 55.0);
    // Collapsing while the expansion runs replaces it on this axis and takes over its idle reason.
    // The width goes on from 55 and does not jump back to 50.
    ASSERT_EQ(drawer.StartCollapseAnimation(0), 0);
    EXPECT_FALSE(drawer.IsExpanding(0));
    EXPECT_EQ(drawer.GetIdleClientCount(), 1) << "one animation on the axis, one reason";
    Pass(10);
    EXPECT_EQ(drawer.GetRect().width, 45.0);
    // 45 - 30 would be 15, so the minimum of 40 holds it. As with the expansion, one more step is
    // needed before the animation ends.
    Pass(30);
    EXPECT_EQ(drawer.GetRect().width, 40.0);
    Pass(1);
    EXPECT_FALSE(drawer.IsCollapsing(0));
    EXPECT_EQ(drawer.GetIdleClientCount(), 0);
}

// An expansion needs a fixed size to change and a maximum of its own to stop at. A collapse also
// needs the fixed size but accepts a minimum of 0, so without a maximum only the expansion is
// refused.
TEST_F(ControlIdleTest, SizeAnimationsRefuseLayoutsThatCannotStopThem)
{
    RCPtr<LLayoutDescriptor> relative = Expandable(50, 60, 0);
    relative->size[0].reference = SizeReference::Parent;
    relative->size[0].relOffset = 0.5f;
    RCPtr<LLayoutDescriptor> childLimit = Expandable(50, 60, 0);
    childLimit->maxSize[0].reference = LimitReference::Child;
    childLimit->minSize[0].reference = LimitReference::Child;
    struct Case {
        const char* name;
        RCPtr<LLayoutDescriptor> layout;
        uint32_t axis;
        Result expand;
        Result collapse;
    };
    const Case cases[] = {
        {"relative size", relative, 0, QS_E_FAIL, QS_E_FAIL},
        {"no maximum", Expandable(50, 0, 0), 0, QS_E_FAIL, 0},
        {"limits that follow the children", childLimit, 0, QS_E_FAIL, QS_E_FAIL},
        {"no such axis", Expandable(50, 60, 0), 2, QS_E_FAIL, QS_E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Panel(QSW("drawer"), c.layout)});
        LIdleControl& drawer = Child(QSW("drawer"));
        EXPECT_EQ(drawer.StartExpandAnimation(c.axis), c.expand);
        EXPECT_FALSE(drawer.IsExpanding(c.axis));
        EXPECT_EQ(drawer.StartCollapseAnimation(c.axis), c.collapse);
        // A refused start must not leave an idle reason behind, or the control would be called on
        // each pass with nothing to do.
        EXPECT_EQ(drawer.GetIdleClientCount(), c.collapse == 0 ? 1 : 0);
        mRootRCPtr->Destroy();
        mRootRCPtr = nullptr;
    }
}

// --- Scroll offset -----------------------------------------------------------------------------

TEST_F(ControlIdleTest, ScrollOffsetRoundsAndTellsOnlyOfChanges)
{
    Open({Panel(QSW("list"), FixedLayout(0, 0, 100, 80))});
    LIdleControl& list = Child(QSW("list"));
    RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(&list), {QSW("NID_SCROLL_OFFSET_CHANGE")}));
    struct Case {
        DoublePoint offset;
        DoublePoint stored;
        // Counts the notifications since the start of the test, not those of the row, so a row
        // that changes nothing repeats the number before it.
        size_t notifications;
    };
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. The rows share one list, and
    // each is compared with the offset that the row before it stored.
    const Case cases[] = {
        {{2.5, -2.5}, {3, -3}, 1},    {{2.6, -3.4}, {3, -3}, 1}, // rounds to the same: no news
        {{2.4999, 0.5}, {2, 1}, 2},   {{2, 1}, {2, 1}, 2},
        {{-0.4, 0.4}, {0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y);
        // The return value is the offset as stored, after rounding.
        EXPECT_EQ(list.SetScrollOffset(c.offset), c.stored);
        EXPECT_EQ(recorderRCPtr->Entries().size(), c.notifications);
    }
    EXPECT_EQ(recorderRCPtr->Entries().back(),
              (NotificationRecorder::Entry{"NID_SCROLL_OFFSET_CHANGE", &list, ""}));
    recorderRCPtr->StopListening();
}

TEST_F(ControlIdleTest, ScrollOffsetTellsTheChildrenAndRepaintsTheClientArea)
{
    ControlSpec list = Panel(QSW("list"), FixedLayout(0, 0, 100, 80));
    list.Child(Panel(QSW("first"), FixedLayout(0, 0, 10, 10)));
    list.Child(Panel(QSW("second"), FixedLayout(0, 20, 10, 10)));
    RCPtr<LLayoutDescriptor> floatingLayout = FixedLayout(0, 40, 10, 10);
    // This child is not clipped to the list, so repainting the list's own area would not be enough
    // to cover it.
    floatingLayout->clip = false;
    list.Child(Panel(QSW("floating"), floatingLayout));
    Open({list});
    LIdleControl& listControl = Child(QSW("list"));
    LIdleControl& first = AsIdle(listControl.GetChild(QSW("first")));
    LIdleControl& second = AsIdle(listControl.GetChild(QSW("second")));
    LIdleControl& floating = AsIdle(listControl.GetChild(QSW("floating")));
    // The first scroll gives the second one an old offset other than zero. Its invalidations are
    // then cleared, so what is found below comes from the step from 4 to 12.
    listControl.SetScrollOffset({0, 4});
    listControl.invalidations.clear();
    floating.invalidations.clear();
    listControl.SetScrollOffset({0, 12});
    // A child drawn outside the clip is repainted where it was.
    EXPECT_NE(std::find(floating.invalidations.begin(), floating.invalidations.end(), (DoubleRect{0, 0, 10, 10})),
              floating.invalidations.end());
    for (LIdleControl* child : {&first, &second}) {
        // One call for each change of the offset. The size check is fatal because the next lines
        // read the second entry.
        ASSERT_EQ(child->parentOffsets.size(), 2u);
        EXPECT_EQ(child->parentOffsets[1].first, (DoublePoint{0, 4}));
        EXPECT_EQ(child->parentOffsets[1].second, (DoublePoint{0, 12}));
    }
    EXPECT_NE(std::find(listControl.invalidations.begin(), listControl.invalidations.end(),
                        (DoubleRect{0, 0, 100, 80})),
              listControl.invalidations.end());
}

TEST_F(ControlIdleTest, ScrollingUnderThePointerMovesTheHover)
{
    ControlSpec list = Panel(QSW("list"), FixedLayout(0, 0, 100, 80));
    list.Child(Panel(QSW("first"), FixedLayout(0, 0, 100, 20)));
    // The list is 80 high and the rows 20 each, so an offset of 20 puts this row exactly where the
    // first one was.
    list.Child(Panel(QSW("second"), FixedLayout(0, 20, 100, 20)));
    Open({list});
    LIdleControl& listControl = Child(QSW("list"));
    RCPtr<LControl> firstRCPtr = listControl.GetChild(QSW("first"));
    RCPtr<LControl> secondRCPtr = listControl.GetChild(QSW("second"));
    // Hit tests look into the shown looks only.
    for (LControl* control : {mRootRCPtr.Get(), static_cast<LControl*>(&listControl), firstRCPtr.Get(), secondRCPtr.Get()}) {
        control->AddLook(nullptr);
        control->SelectLook(0);
    }
    mWindow->services.active = true;
    mWindow->services.cursorPosition = {50, 10};
    IntPoint local;
    // The hover has to be on the first row before the scroll, or its change afterwards would prove
    // nothing. That is why both checks are fatal.
    ASSERT_EQ(mWindow->rootRCPtr->HitTest({50, 10}, local, true).Get(), firstRCPtr.Get());
    ASSERT_EQ(mWindow->rootRCPtr->GetHoverControl().Get(), firstRCPtr.Get());

    // The pointer does not move. The content slides up under it, and the scroll itself has to find
    // the row that now lies at (50, 10).
    listControl.SetScrollOffset({0, 20});
    EXPECT_EQ(mWindow->rootRCPtr->GetHoverControl().Get(), secondRCPtr.Get());

    // A pointer outside the scrolled control leaves the hover alone.
    mWindow->services.cursorPosition = {150, 10};
    // The list is only 100 wide, so x = 150 lies beside it. The rows move back, but the hover
    // stays on the second row.
    listControl.SetScrollOffset({0, 0});
    EXPECT_EQ(mWindow->rootRCPtr->GetHoverControl().Get(), secondRCPtr.Get());
}

} // namespace ControlIdleTests
} // namespace QS
