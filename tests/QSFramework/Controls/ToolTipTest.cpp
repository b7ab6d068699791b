// The tooltip on the standard-control skin: its timing on the application's millisecond
// clock (started just below the wrap), the follow-on showing after a recent hide, its
// placement near the pointer inside the window, its width limit, and one new control
// per showing that the parent frees at its next idle pass. The last test goes the whole
// way: hovering a label with a tooltip text in a scripted scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ToolTip.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ToolTipTests {

using namespace TestSupport::Input;
using TestSupport::InputEvent;
using TestSupport::StandardControlScene;

// A clock that reaches its wrap 256 ms after the start.
constexpr uint32_t kBeforeWrap = 0xFFFFFF00u;
// Read as signed, a difference this large is negative.
constexpr uint32_t kHalfClock = 0x80000000u;

// Counts its destructions, so a test sees every showing's control really go.
class CountingToolTip : public LToolTip {
public:
    CountingToolTip(const RCPtr<LControl>& parentRCPtr, const WString& name) : LToolTip(parentRCPtr, name) {}
    ~CountingToolTip() override { ++sDestroyed; }
    static int32_t sDestroyed;
};
int32_t CountingToolTip::sDestroyed = 0;

class ToolTipTest : public testing::Test {
protected:
    void SetUp() override
    {
        CountingToolTip::sDestroyed = 0;
        // Every tooltip the skin's descriptor makes, the control base's too, counts.
        const RCPtr<LControlDescriptor>& descriptorRCPtr =
            mScene.Factory()->FindControlDescriptor(WString(QSW("toolTip")), nullptr);
        ASSERT_TRUE(descriptorRCPtr);
        descriptorRCPtr->SetCreateFunction(&LControl::Create<CountingToolTip>);
        mScene.App().StartClocksAt(kBeforeWrap);
    }

    RCPtr<LControl> Control(const char* path) { return mScene.Find(mLabelsRCPtr, path); }
    // A tooltip made from the skin as a child of the control, as the control base makes
    // it.
    RCPtr<LToolTip> MakeToolTip(const RCPtr<LControl>& parentRCPtr, const WChar* text)
    {
        RCPtr<LControl> childRCPtr;
        mScene.Factory()->CreateChildControl(
            childRCPtr, mScene.Factory()->FindControlDescriptor(WString(QSW("toolTip")), nullptr), parentRCPtr);
        RCPtr<LToolTip> toolTipRCPtr = RCPtr<LToolTip>::Downcast(childRCPtr);
        if (toolTipRCPtr)
            toolTipRCPtr->SetText(WString(text));
        mScene.Settle();
        return toolTipRCPtr;
    }
    // The clock moves, then one idle pass of the window that delivers NID_IDLE.
    void IdleAfter(uint32_t milliseconds)
    {
        mScene.App().Clocks().Advance(milliseconds);
        mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
        mScene.Settle();
    }
    // Plays a script whose idle steps are each a pass that delivers NID_IDLE.
    void Run(const std::vector<InputEvent>& script)
    {
        for (const InputEvent& event : script) {
            if (event.kind == TestSupport::InputKind::Idle)
                IdleAfter(event.stepMs);
            else
                mScene.Play({event});
        }
    }
    std::optional<uint32_t> LastHide() { return mScene.App().GetToolTipHideTime(); }
    uint32_t Now() { return mScene.App().Clocks().Milliseconds(); }
    // Shows a tooltip under the control and waits until it is on screen.
    RCPtr<LToolTip> ShownToolTip(const RCPtr<LControl>& parentRCPtr)
    {
        RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(parentRCPtr, QSW("Level"));
        if (!toolTipRCPtr)
            return nullptr;
        toolTipRCPtr->Show();
        IdleAfter(LToolTip::kShowDelay + 1);
        return toolTipRCPtr;
    }

    StandardControlScene mScene;
    RCPtr<LControl> mLabelsRCPtr = mScene.Create(QSW("labels"));
};

// --- Timing ------------------------------------------------------------------------------------

// Each step moves the clock, runs an idle pass and reads the state. The thresholds are
// "more than": shown at 501 ms and not at 500, hidden at 5001 ms and not at 5000.
TEST_F(ToolTipTest, WaitsMoreThanHalfASecondAndStaysMoreThanFiveSeconds)
{
    struct Step {
        uint32_t advance;
        int32_t state;
        bool visible;
    };
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the wait runs across the clock's wrap",
         kBeforeWrap,
         {{500, LToolTip::kWaiting, false},
          {1, LToolTip::kShown, true},
          {5000, LToolTip::kShown, true},
          {1, LToolTip::kHidden, false}}},
        {"the showing runs across the clock's wrap",
         0xFFFFF000u,
         {{250, LToolTip::kWaiting, false},
          {251, LToolTip::kShown, true},
          {2500, LToolTip::kShown, true},
          {2500, LToolTip::kShown, true},
          {1, LToolTip::kHidden, false}}},
        {"a wait longer than half the clock's range still ends",
         kBeforeWrap,
         {{kHalfClock, LToolTip::kShown, true}, {kHalfClock, LToolTip::kHidden, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mScene.App().StartClocksAt(c.start);
        RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(Control("fitting"), QSW("Level"));
        ASSERT_TRUE(toolTipRCPtr);
        EXPECT_FALSE(toolTipRCPtr->IsVisible(false)) << "made hidden";
        ASSERT_EQ(toolTipRCPtr->Show(), QS_S_OK);
        EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kWaiting);
        EXPECT_EQ(toolTipRCPtr->GetStateTime(), c.start);
        EXPECT_EQ(toolTipRCPtr->GetIdleClientCount(), 1);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            IdleAfter(c.steps[i].advance);
            EXPECT_EQ(toolTipRCPtr->GetState(), c.steps[i].state);
            EXPECT_EQ(toolTipRCPtr->IsVisible(false), c.steps[i].visible);
        }
        if (toolTipRCPtr->GetState() == LToolTip::kHidden) {
            EXPECT_EQ(toolTipRCPtr->GetIdleClientCount(), 0);
            EXPECT_EQ(LastHide(), std::optional<uint32_t>(Now()));
        } else {
            toolTipRCPtr->Hide();
        }
        IdleAfter(0);
    }
}

// A program that has hidden no tooltip yet has no recent hide, however close to 0 its
// clock starts.
TEST_F(ToolTipTest, TheFirstTooltipOfAProgramWaits)
{
    for (const uint32_t start : {0u, 10u, 49u}) {
        SCOPED_TRACE(start);
        mScene.App().StartClocksAt(start);
        ASSERT_FALSE(LastHide());
        RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(Control("fitting"), QSW("Level"));
        ASSERT_TRUE(toolTipRCPtr);
        toolTipRCPtr->Show();
        EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kWaiting);
        EXPECT_FALSE(toolTipRCPtr->IsVisible(false));
        toolTipRCPtr->Hide();
        IdleAfter(0);
    }
}

// A tooltip shown less than 50 ms after a shown one went away appears at once, where
// the pointer is; one 50 ms or more after it waits. The gap is an unsigned difference.
TEST_F(ToolTipTest, ShowsAtOnceWithinFiftyMillisecondsOfTheLastHide)
{
    struct Case {
        const char* name;
        uint32_t gap;
        bool atOnce;
    };
    const Case cases[] = {
        {"at once right after", 0, true},
        {"at once 49 ms after", 49, true},
        {"waits 50 ms after", 50, false},
        {"waits half the clock's range after", kHalfClock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mScene.App().StartClocksAt(kBeforeWrap);
        RCPtr<LToolTip> firstRCPtr = ShownToolTip(Control("fitting"));
        ASSERT_TRUE(firstRCPtr);
        ASSERT_TRUE(firstRCPtr->IsVisible(false));
        // Hidden just before the wrap, so the gap runs across it.
        mScene.App().Clocks().Advance(0xFFFFFFF0u - Now());
        EXPECT_EQ(firstRCPtr->Hide(), QS_S_OK);
        EXPECT_EQ(LastHide(), std::optional<uint32_t>(0xFFFFFFF0u));

        mScene.App().Clocks().Advance(c.gap);
        mScene.Window().services.cursorPosition = {200, 30};
        RCPtr<LToolTip> secondRCPtr = MakeToolTip(Control("clippedLabel"), QSW("Next"));
        ASSERT_TRUE(secondRCPtr);
        secondRCPtr->Show();
        EXPECT_EQ(secondRCPtr->GetState(), c.atOnce ? LToolTip::kShown : LToolTip::kWaiting);
        EXPECT_EQ(secondRCPtr->IsVisible(false), c.atOnce);
        EXPECT_EQ(secondRCPtr->GetIdleClientCount(), 1) << "it still goes away by itself";
        if (c.atOnce) {
            const DoublePoint at = secondRCPtr->GetRootPosition();
            EXPECT_EQ(at.x, 200);
            EXPECT_EQ(at.y, 50);
        }
        secondRCPtr->Hide();
        IdleAfter(0);
    }
}

// Only a tooltip that was on screen moves the hide time: one taken away while it waited
// leaves it, so the next tooltip still waits.
TEST_F(ToolTipTest, ATooltipHiddenWhileWaitingLeavesTheHideTime)
{
    RCPtr<LToolTip> shownRCPtr = ShownToolTip(Control("fitting"));
    ASSERT_TRUE(shownRCPtr);
    shownRCPtr->Hide();
    const uint32_t hiddenAt = Now();
    IdleAfter(100);

    RCPtr<LToolTip> waitingRCPtr = MakeToolTip(Control("clippedLabel"), QSW("Waiting"));
    ASSERT_TRUE(waitingRCPtr);
    waitingRCPtr->Show();
    IdleAfter(10);
    ASSERT_EQ(waitingRCPtr->GetState(), LToolTip::kWaiting);
    EXPECT_EQ(waitingRCPtr->Hide(), QS_S_OK);
    EXPECT_EQ(waitingRCPtr->GetState(), LToolTip::kHidden);
    EXPECT_EQ(waitingRCPtr->GetIdleClientCount(), 0);
    EXPECT_EQ(LastHide(), std::optional<uint32_t>(hiddenAt));

    RCPtr<LToolTip> nextRCPtr = MakeToolTip(Control("fitting"), QSW("Next"));
    ASSERT_TRUE(nextRCPtr);
    nextRCPtr->Show();
    EXPECT_EQ(nextRCPtr->GetState(), LToolTip::kWaiting);
    nextRCPtr->Hide();
}

// A shown tooltip of no width or no height was not really on screen either.
TEST_F(ToolTipTest, AShownTooltipWithoutAreaLeavesTheHideTime)
{
    for (const bool flatWidth : {true, false}) {
        SCOPED_TRACE(flatWidth ? "no width" : "no height");
        const std::optional<uint32_t> before = LastHide();
        RCPtr<LToolTip> shownRCPtr = ShownToolTip(Control("fitting"));
        ASSERT_TRUE(shownRCPtr);
        ASSERT_EQ(shownRCPtr->GetState(), LToolTip::kShown);
        DoubleRect rect = shownRCPtr->GetRect();
        (flatWidth ? rect.width : rect.height) = 0.0;
        shownRCPtr->SetRect(rect);
        ASSERT_EQ(flatWidth ? shownRCPtr->GetRect().width : shownRCPtr->GetRect().height, 0.0);
        shownRCPtr->Hide();
        EXPECT_EQ(LastHide(), before);
        IdleAfter(100);
    }
}

// --- Placement ---------------------------------------------------------------------------------

// The pointer's x and y + 20, moved back inside the window's right and bottom edges and
// never negative, written as offsets from the parent's outer corner in the "parent"
// reference. The parent is the skin's "labels" panel moved to `panelAt` and scrolled by
// `panelScroll`, or its label "fitting" (at (8, 36) in the panel).
TEST_F(ToolTipTest, PlacedBelowThePointerInsideTheWindow)
{
    struct Case {
        const char* name;
        IntPoint pointer;
        IntPoint window;
        IntPoint tip;
        const char* parent;
        IntPoint panelAt;
        IntPoint panelScroll;
        IntPoint expectedAt;     // window coordinates
        IntPoint expectedOffset; // the position records' absolute offsets
    };
    const Case cases[] = {
        {"below the pointer", {100, 100}, {640, 480}, {100, 20}, "", {0, 0}, {0, 0}, {100, 120}, {100, 120}},
        {"parent moved", {100, 100}, {640, 480}, {100, 20}, "", {30, 40}, {0, 0}, {100, 120}, {70, 80}},
        {"parent scrolled", {100, 100}, {640, 480}, {100, 20}, "", {30, 40}, {10, 5}, {100, 120}, {80, 85}},
        {"inside a scrolled parent", {100, 100}, {640, 480}, {100, 20}, "fitting", {30, 40}, {10, 5},
         {100, 120}, {72, 49}},
        {"ends exactly at both edges", {540, 440}, {640, 480}, {100, 20}, "", {0, 0}, {0, 0}, {540, 460}, {540, 460}},
        {"moved back from the right edge", {600, 100}, {640, 480}, {100, 20}, "", {0, 0}, {0, 0}, {540, 120},
         {540, 120}},
        {"moved up from the bottom edge", {100, 470}, {640, 480}, {100, 20}, "", {0, 0}, {0, 0}, {100, 460},
         {100, 460}},
        {"a window smaller than the tooltip", {50, 5}, {80, 10}, {100, 20}, "", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"a pointer left of and above the window", {-30, -50}, {640, 480}, {100, 20}, "", {20, 10}, {0, 0}, {0, 0},
         {-20, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLabelsRCPtr = mScene.Create(QSW("labels"));
        ASSERT_TRUE(mLabelsRCPtr);
        LControl::PositionRecord position[2];
        LControl::SizeRecord size[2];
        for (uint32_t axis = 0; axis < 2; ++axis)
            ASSERT_EQ(mLabelsRCPtr->GetPlacement(axis, position[axis], size[axis]), QS_S_OK);
        position[0].absOffset = c.panelAt.x;
        position[1].absOffset = c.panelAt.y;
        mLabelsRCPtr->SetPlacements(position[0], size[0], position[1], size[1]);
        mLabelsRCPtr->SetScrollOffset({static_cast<double>(c.panelScroll.x), static_cast<double>(c.panelScroll.y)});
        mScene.Window().services.clientSize = c.window;
        mScene.Window().services.cursorPosition = c.pointer;

        const RCPtr<LControl> parentRCPtr = *c.parent ? Control(c.parent) : mLabelsRCPtr;
        // No text, so the size is the one given here.
        RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(parentRCPtr, QSW(""));
        ASSERT_TRUE(toolTipRCPtr);
        LControl::SizeRecord tipSize[2];
        for (uint32_t axis = 0; axis < 2; ++axis) {
            ASSERT_EQ(toolTipRCPtr->GetPlacement(axis, position[axis], tipSize[axis]), QS_S_OK);
            tipSize[axis].absOffset = axis == 0 ? c.tip.x : c.tip.y;
        }
        toolTipRCPtr->SetPlacements(position[0], tipSize[0], position[1], tipSize[1]);
        ASSERT_EQ(toolTipRCPtr->GetRect().width, c.tip.x);

        toolTipRCPtr->PlaceNearMouse();
        const DoublePoint at = toolTipRCPtr->GetRootPosition();
        EXPECT_EQ(at.x, c.expectedAt.x);
        EXPECT_EQ(at.y, c.expectedAt.y);
        const int32_t expectedOffset[2] = {c.expectedOffset.x, c.expectedOffset.y};
        for (uint32_t axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE(axis == 0 ? "x" : "y");
            LControl::PositionRecord placed;
            LControl::SizeRecord placedSize;
            ASSERT_EQ(toolTipRCPtr->GetPlacement(axis, placed, placedSize), QS_S_OK);
            EXPECT_EQ(placed.reference, PositionReference::Parent);
            EXPECT_EQ(placed.relOffset, 0.0f);
            EXPECT_EQ(placed.absOffset, expectedOffset[axis]);
            // What the skin gave stays.
            EXPECT_EQ(placed.anchor, position[axis].anchor);
            EXPECT_EQ(placed.docked, position[axis].docked);
            EXPECT_TRUE(LControl::SameSize(placedSize, tipSize[axis]));
        }
        toolTipRCPtr->Destroy();
    }
}

// Placement needs a parent and a root window: a tooltip without them stays put.
TEST_F(ToolTipTest, PlacementNeedsAParentInAWindow)
{
    RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(Control("fitting"), QSW("Level"));
    ASSERT_TRUE(toolTipRCPtr);
    toolTipRCPtr->Destroy();
    ASSERT_FALSE(toolTipRCPtr->GetParent());
    const DoubleRect before = toolTipRCPtr->GetRect();
    mScene.Window().services.cursorPosition = {300, 300};
    toolTipRCPtr->PlaceNearMouse();
    EXPECT_EQ(toolTipRCPtr->GetRect(), before);
}

// --- Width -------------------------------------------------------------------------------------

// However long the text, the tooltip is no wider than the window less 8 pixels: the
// maximum width becomes an absolute one, even where the skin let it follow a child, and
// the text wraps onto more lines instead.
TEST_F(ToolTipTest, ALongTextStaysWithinTheWindowWidthLessEight)
{
    const WChar* const kLong = QSW("A tooltip text far longer than any window that shows it, so that it has to "
                                   "wrap onto several lines to fit");
    struct Case {
        const char* name;
        int32_t windowWidth;
        LimitReference skinMaximum;
    };
    const Case cases[] = {
        {"an absolute maximum", 300, LimitReference::Self},
        {"a maximum that followed the children", 300, LimitReference::Child},
        {"a wider window", 500, LimitReference::Self},
    };
    RCPtr<LToolTip> shortRCPtr = MakeToolTip(Control("fitting"), QSW("Short"));
    ASSERT_TRUE(shortRCPtr);
    shortRCPtr->Show();
    const double oneLine = shortRCPtr->GetRect().height;
    EXPECT_LT(shortRCPtr->GetRect().width, 292) << "a short text stays narrow";
    shortRCPtr->Destroy();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mScene.Window().services.clientSize = {c.windowWidth, 480};
        RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(Control("fitting"), QSW(""));
        ASSERT_TRUE(toolTipRCPtr);
        LControl::SizeLimitRecord minimum;
        LControl::SizeLimitRecord maximum;
        ASSERT_EQ(toolTipRCPtr->GetSizeLimits(0, minimum, maximum), QS_S_OK);
        maximum.reference = c.skinMaximum;
        if (c.skinMaximum == LimitReference::Child)
            maximum.name = WString(LLayoutDescriptor::kAllChildren);
        toolTipRCPtr->SetSizeLimits(0, minimum, maximum);
        toolTipRCPtr->SetText(WString(kLong));

        toolTipRCPtr->Show();
        mScene.Settle();
        ASSERT_EQ(toolTipRCPtr->GetSizeLimits(0, minimum, maximum), QS_S_OK);
        EXPECT_EQ(maximum.reference, LimitReference::Self);
        EXPECT_EQ(maximum.absOffset, c.windowWidth - 8);
        EXPECT_EQ(toolTipRCPtr->GetRect().width, c.windowWidth - 8);
        EXPECT_GT(toolTipRCPtr->GetRect().height, oneLine) << "wrapped";
        toolTipRCPtr->Destroy();
    }
}

// --- One control per showing -------------------------------------------------------------------

// The skin's tooltip has tab stop 0, which would make another control focusable; a
// tooltip never takes the focus, also when a skin change applies its descriptor again.
TEST_F(ToolTipTest, NeverTakesTheFocus)
{
    const RCPtr<LToolTip> toolTipRCPtr = MakeToolTip(Control("fitting"), QSW("Tip"));
    ASSERT_TRUE(toolTipRCPtr);
    ASSERT_GE(toolTipRCPtr->GetDescriptor()->GetLayout()->tabStop, 0);
    mScene.AsMadeAndWithItsSkinAgain(RCPtr<LControl>(toolTipRCPtr.Get()), [&] {
        EXPECT_FALSE(toolTipRCPtr->IsFocusable());
        EXPECT_FALSE(mScene.TakesTheFocus(*toolTipRCPtr));
    });
    toolTipRCPtr->Destroy();
}

// The control base makes a new tooltip for every showing; a hidden one, whether taken
// away or gone by itself, stays a hidden child until the parent's next idle pass, which
// frees it.
TEST_F(ToolTipTest, EachShowingIsANewChildFreedAtTheParentsNextIdlePass)
{
    const RCPtr<LControl> labelRCPtr = Control("fitting");
    ASSERT_EQ(labelRCPtr->ShowToolTip(true), QS_S_OK);
    LToolTip* first = dynamic_cast<LToolTip*>(labelRCPtr->GetChild(QSW("toolTip")).Get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetState(), LToolTip::kWaiting);
    EXPECT_EQ(first->GetLabelText(), WString(QSW("Fitting label")));
    EXPECT_FALSE(first->IsFocusable());

    // Taken away: hidden now, freed at the next pass.
    ASSERT_EQ(labelRCPtr->ShowToolTip(false), QS_S_OK);
    EXPECT_EQ(labelRCPtr->GetChild(QSW("toolTip")).Get(), first);
    EXPECT_FALSE(first->IsVisible(false));
    EXPECT_EQ(labelRCPtr->GetPendingDestroyCount(), 1u);
    EXPECT_EQ(CountingToolTip::sDestroyed, 0);
    labelRCPtr->ShowToolTip(false);
    EXPECT_EQ(labelRCPtr->GetPendingDestroyCount(), 1u) << "queued once";
    IdleAfter(16);
    EXPECT_FALSE(labelRCPtr->GetChild(QSW("toolTip")));
    EXPECT_EQ(CountingToolTip::sDestroyed, 1);
    EXPECT_EQ(labelRCPtr->GetIdleClientCount(), 0);

    // Shown again: a new control, which goes by itself after its five seconds.
    ASSERT_EQ(labelRCPtr->ShowToolTip(true), QS_S_OK);
    const RCPtr<LControl> secondRCPtr = labelRCPtr->GetChild(QSW("toolTip"));
    ASSERT_TRUE(secondRCPtr);
    IdleAfter(LToolTip::kShowDelay + 1);
    EXPECT_TRUE(secondRCPtr->IsVisible(true));
    IdleAfter(LToolTip::kShowDuration + 1);
    EXPECT_FALSE(secondRCPtr->IsVisible(false));
    EXPECT_EQ(labelRCPtr->GetPendingDestroyCount(), 1u);
    IdleAfter(16);
    EXPECT_FALSE(labelRCPtr->GetChild(QSW("toolTip")));
    EXPECT_FALSE(secondRCPtr->GetParent());
    EXPECT_EQ(CountingToolTip::sDestroyed, 1) << "still held here";
}

// Shown again on the same control while the last one is still there: the last one is
// hidden first, so one that was on screen lets the new one show at once, and one that
// still waited leaves the hide time and the new one waits too.
TEST_F(ToolTipTest, ShowingAgainHidesTheLastTooltipFirst)
{
    struct Case {
        const char* name;
        bool firstOnScreen;
    };
    const Case cases[] = {
        {"on screen: the next shows at once", true},
        {"still waiting: the next waits", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mScene.App().StartClocksAt(kBeforeWrap);
        const std::optional<uint32_t> hiddenBefore = LastHide();
        const RCPtr<LControl> labelRCPtr = Control("fitting");
        ASSERT_EQ(labelRCPtr->ShowToolTip(true), QS_S_OK);
        const RCPtr<LToolTip> firstRCPtr = RCPtr<LToolTip>::Downcast(labelRCPtr->GetChild(QSW("toolTip")));
        ASSERT_TRUE(firstRCPtr);
        IdleAfter(c.firstOnScreen ? LToolTip::kShowDelay + 1 : 10);
        ASSERT_EQ(firstRCPtr->IsVisible(false), c.firstOnScreen);
        const uint32_t shownAgainAt = Now() + 20;
        mScene.App().Clocks().Advance(20);

        ASSERT_EQ(labelRCPtr->ShowToolTip(true), QS_S_OK);
        const RCPtr<LToolTip> secondRCPtr = RCPtr<LToolTip>::Downcast(labelRCPtr->GetChild(QSW("toolTip")));
        ASSERT_TRUE(secondRCPtr);
        ASSERT_NE(secondRCPtr.Get(), firstRCPtr.Get());
        EXPECT_EQ(firstRCPtr->GetState(), LToolTip::kHidden);
        EXPECT_EQ(firstRCPtr->GetIdleClientCount(), 0);
        EXPECT_EQ(LastHide(), c.firstOnScreen ? std::optional<uint32_t>(shownAgainAt) : hiddenBefore);
        EXPECT_EQ(secondRCPtr->GetState(), c.firstOnScreen ? LToolTip::kShown : LToolTip::kWaiting);
        EXPECT_EQ(secondRCPtr->IsVisible(false), c.firstOnScreen);
        labelRCPtr->ShowToolTip(false);
        IdleAfter(16);
        EXPECT_FALSE(labelRCPtr->GetChild(QSW("toolTip")));
    }
}

// --- The whole way -----------------------------------------------------------------------------

// Hovering a label with a tooltip text: the tooltip appears once more than half a
// second has passed, 20 pixels below the pointer; moving to a control without a tooltip
// takes it away, and a label reached within 50 ms shows its own at once, one reached
// later only after its wait.
TEST_F(ToolTipTest, HoveringALabelShowsItsTooltipNearThePointer)
{
    struct Case {
        const char* name;
        uint32_t gap;
        bool atOnce;
    };
    const Case cases[] = {{"next label within 49 ms", 49, true}, {"next label after 50 ms", 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleAfter(1000); // long after any earlier tooltip
        mLabelsRCPtr = mScene.Create(QSW("labels"));
        const RCPtr<LControl> fittingRCPtr = Control("fitting");
        const RCPtr<LControl> clippedRCPtr = Control("clippedLabel");
        Run({Move(20, 44), Idle(250), Idle(250)});
        const RCPtr<LControl> tipRCPtr = fittingRCPtr->GetChild(QSW("toolTip"));
        ASSERT_TRUE(RCPtr<LToolTip>::Downcast(tipRCPtr));
        EXPECT_FALSE(tipRCPtr->IsVisible(false)) << "500 ms is not yet more than 500 ms";

        Run({Idle(1)});
        EXPECT_TRUE(tipRCPtr->IsVisible(true));
        EXPECT_EQ(tipRCPtr->GetRootPosition().x, 20);
        EXPECT_EQ(tipRCPtr->GetRootPosition().y, 64);
        EXPECT_EQ(tipRCPtr->GetLabelText(), WString(QSW("Fitting label")));
        IntPoint local;
        EXPECT_EQ(mScene.Window().rootRCPtr->HitTest({22, 66}, local, false).Get(), tipRCPtr.Get())
            << "never transparent";

        // Onto the panel, which has no tooltip: the label's goes.
        Run({Move(200, 10)});
        EXPECT_FALSE(tipRCPtr->IsVisible(false));
        const std::optional<uint32_t> hiddenAt = LastHide();
        EXPECT_EQ(hiddenAt, std::optional<uint32_t>(Now()));

        Run({Move(20, 70).After(c.gap)});
        const RCPtr<LToolTip> nextRCPtr = RCPtr<LToolTip>::Downcast(clippedRCPtr->GetChild(QSW("toolTip")));
        ASSERT_TRUE(nextRCPtr);
        EXPECT_EQ(nextRCPtr->IsVisible(false), c.atOnce);
        if (c.atOnce) {
            EXPECT_EQ(nextRCPtr->GetRootPosition().x, 20);
            EXPECT_EQ(nextRCPtr->GetRootPosition().y, 90);
        } else {
            Run({Idle(501)});
            EXPECT_TRUE(nextRCPtr->IsVisible(true));
        }
        // A press takes the tooltip away.
        Run({Press(1, 20, 70), Release(1, 20, 70)});
        EXPECT_FALSE(nextRCPtr->IsVisible(false));
        Run({Move(200, 10), Idle(16)});
        EXPECT_FALSE(clippedRCPtr->GetChild(QSW("toolTip")));
        EXPECT_FALSE(fittingRCPtr->GetChild(QSW("toolTip")));
    }
}

} // namespace ToolTipTests
} // namespace QS
