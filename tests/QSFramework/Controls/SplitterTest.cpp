// Splitters made in code on the standard-control scene (SplitterFixture.h): the drag
// range from the anchor's and the dependents' natural and maximum extents, drags
// through the window in which the anchor follows every step and the bar is placed
// against its anchor again afterwards, the bar pulled back into range when its parent is
// resized, and the looks and cursors of both orientations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Splitter.h"
#include "tests/QSFramework/Controls/SplitterFixture.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace SplitterTests {

using namespace TestSupport::Input;
using namespace SplitterFixture;
using TestSupport::StandardControlScene;

constexpr double kOpen = LSplitterBase::kUnbounded;

double Along(const DoubleRect& rect, uint32_t axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double ExtentAlong(const DoubleRect& rect, uint32_t axis)
{
    return axis == 0 ? rect.width : rect.height;
}

class SplitterTest : public testing::Test {
protected:
    RCPtr<LSplitterBase> Make(const SplitSpec& spec)
    {
        mSpec = spec;
        if (mSplitRCPtr)
            mSplitRCPtr->Destroy();
        mScene.Factory()->CreateChildControl(mSplitRCPtr, BuildSplit(spec), mScene.Root());
        mScene.Settle();
        return Bar();
    }
    RCPtr<LSplitterBase> Bar() const { return mScene.Find<LSplitterBase>(mSplitRCPtr, "bar"); }
    RCPtr<LControl> Child(const char* name) const { return mScene.FindControl(mSplitRCPtr, name); }
    uint32_t Axis() const { return AxisOf(mSpec); }
    double BarAt() const { return Along(Bar()->GetRect(), Axis()); }
    double ExtentOf(const char* name) const { return ExtentAlong(Child(name)->GetRect(), Axis()); }
    double SizeRecordOf(const char* name) const
    {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        Child(name)->GetPlacement(Axis(), position, size);
        return size.absOffset;
    }
    // A window point `along` the axis, halfway across the panel.
    IntPoint At(double along) const
    {
        const int32_t a = static_cast<int32_t>(along);
        const int32_t across = static_cast<int32_t>(mSpec.crossExtent / 2);
        return mSpec.vertical ? IntPoint{a, across} : IntPoint{across, a};
    }
    // The middle of the bar on the axis.
    double Grip() const { return BarAt() + mSpec.thickness / 2; }
    void MoveTo(double along)
    {
        const IntPoint p = At(along);
        mScene.Play({Move(p.x, p.y)});
    }
    void PressAt(double along)
    {
        const IntPoint p = At(along);
        mScene.Play({Move(p.x, p.y), Press(1, p.x, p.y)});
    }
    void ReleaseAt(double along)
    {
        const IntPoint p = At(along);
        mScene.Play({Release(1, p.x, p.y)});
    }
    void ResizeParent(double extent)
    {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        mSplitRCPtr->GetPlacement(Axis(), position, size);
        size.absOffset = extent;
        mSplitRCPtr->SetPlacement(Axis(), position, size);
        mScene.Settle();
    }

    StandardControlScene mScene;
    RCPtr<LControl> mSplitRCPtr;
    SplitSpec mSpec;
};

// The parent is 300 along the axis, the anchor 100 and the bar 4, so the bar starts at
// 100; a far-side dependent without gap is 196 long, a near-side one 100 - gap.
struct RangeRow {
    const char* name;
    SplitSpec spec;
    double dragMin;
    double dragMax;
};

SplitSpec Anchored(double minimum, double maximum, std::vector<DependentSpec> dependents = {})
{
    SplitSpec spec;
    spec.anchorMinimum = minimum;
    spec.anchorMaximum = maximum;
    spec.dependents = std::move(dependents);
    return spec;
}

SplitSpec Vertical(SplitSpec spec)
{
    spec.vertical = true;
    return spec;
}

SplitSpec Labelled(SplitSpec spec, const WChar* text)
{
    spec.anchorText = text;
    return spec;
}

SplitSpec Unanchored(float relative, double position, std::vector<DependentSpec> dependents)
{
    SplitSpec spec;
    spec.anchor = false;
    spec.barRelative = relative;
    spec.barPosition = position;
    spec.dependents = std::move(dependents);
    return spec;
}

const RangeRow kRangeRows[] = {
    // The anchor's natural extent is its minimum (the control base's preferred extent of
    // a plainly sized control): without one it may shrink to nothing.
    {"plain anchor without limits", Anchored(0, 0), 0, kOpen},
    {"anchor at its minimum blocks the drag toward it", Anchored(100, 0), 100, kOpen},
    // A pane sized by its text is cut no smaller than the text: "Volume" in the skin's
    // DejaVu Sans 9 at 96 DPI measures 36 wide and one line of 13 high. Its minimum
    // still holds where it is larger.
    {"text-sized anchor beside a vertical bar stops it at the text's width",
     Vertical(Labelled(Anchored(0, 0), QSW("Volume"))), 36, kOpen},
    {"text-sized anchor above a horizontal bar stops it at the text's height", Labelled(Anchored(0, 0), QSW("Volume")),
     13, kOpen},
    {"a larger minimum of a text-sized anchor holds", Vertical(Labelled(Anchored(60, 0), QSW("Volume"))), 60, kOpen},
    {"anchor minimum and maximum", Anchored(60, 150), 60, 150},
    {"far-side dependent stops the drag toward it at its minimum", Anchored(0, 0, {{1, 0, 80, 0}}), 0, 216},
    {"far-side dependent's maximum limits the other side", Anchored(0, 0, {{1, 0, 0, 250}}), 46, 296},
    {"near-side dependent stops the drag toward it", Anchored(0, 0, {{0, 10, 30, 0}}), 40, kOpen},
    {"near-side dependent's maximum limits the other side", Anchored(0, 0, {{0, 10, 0, 120}}), 10, 130},
    {"dependent of the bar's own layout order does not count", Anchored(0, 0, {{1, 0, 150, 0, 1}}), 0, kOpen},
    {"dependent of a lower layout order does not count", Anchored(0, 0, {{1, 0, 150, 0, 0}}), 0, kOpen},
    {"the tightest of several limits holds",
     Anchored(70, 200, {{1, 0, 150, 0}, {0, 0, 80, 0}, {1, 20, 10, 0}}), 80, 146},
    {"vertical bar: the same limits on x", Vertical(Anchored(70, 200, {{1, 0, 150, 0}, {0, 0, 80, 0}})), 80, 146},
    // At half the client area less 2 the bar starts at 148; the control base counts
    // from the position's absolute offset, -2, so the range moves by -150.
    {"without an anchor the dependents still limit, shifted to drag coordinates",
     Unanchored(0.5f, -2, {{1, 0, 50, 0}}), -150, 96},
};

TEST_F(SplitterTest, DragRangeComesFromTheAnchorAndTheDependents)
{
    for (const RangeRow& row : kRangeRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LSplitterBase> barRCPtr = Make(row.spec);
        ASSERT_TRUE(barRCPtr);
        const double start = BarAt();
        // A move of one pixel across the axis starts the drag without moving the bar.
        const IntPoint p = At(Grip());
        mScene.Play({Move(p.x, p.y), Press(1, p.x, p.y)});
        mScene.Play(mSpec.vertical ? std::vector{Move(p.x, p.y + 1)} : std::vector{Move(p.x + 1, p.y)});
        ASSERT_TRUE(barRCPtr->GetConditionFlags().leftDrag);
        EXPECT_EQ(barRCPtr->GetDragMin(), row.dragMin);
        EXPECT_EQ(barRCPtr->GetDragMax(), row.dragMax);
        EXPECT_EQ(BarAt(), start);
        mScene.Play({Release(1, p.x, p.y)});
    }
}

// Steps of a drag: where the pointer goes (along the axis) and where the bar's near
// edge ends up. The press is 2 pixels into the 4-pixel bar at 100.
struct DragStep {
    double pointer;
    double bar;
};

struct DragRow {
    const char* name;
    SplitSpec spec;
    std::vector<DragStep> steps;
};

const DragRow kDragRows[] = {
    // Range [60, 216]: the anchor's minimum 60 and the far side's 80 of 300 - 4.
    {"horizontal bar between its anchor's and the far side's minimum",
     Anchored(60, 0, {{1, 0, 80, 0}}),
     {{132, 130}, {42, 60}, {20, 60}, {400, 216}, {152, 150}}},
    {"vertical bar between its anchor's and the far side's minimum",
     Vertical(Anchored(60, 0, {{1, 0, 80, 0}})),
     {{132, 130}, {42, 60}, {400, 216}, {152, 150}}},
    // Range [46, 296] from the far side's maximum of 250; the parent keeps the bar
    // inside it, so 296 is reached only at the parent's edge.
    {"far side's maximum stops the drag toward the anchor",
     Anchored(0, 0, {{1, 0, 0, 250}}),
     {{12, 46}, {470, 296}, {102, 100}}},
    {"anchor's maximum stops the drag away from it", Anchored(0, 130), {{202, 130}, {72, 70}}},
};

TEST_F(SplitterTest, DragResizesTheAnchorAtEveryStepAndPlacesTheBarAgainstItAfterwards)
{
    for (const DragRow& row : kDragRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LSplitterBase> barRCPtr = Make(row.spec);
        const double thickness = mSpec.thickness;
        PressAt(102);
        for (const DragStep& step : row.steps) {
            SCOPED_TRACE(step.pointer);
            MoveTo(step.pointer);
            EXPECT_EQ(BarAt(), step.bar);
            // The anchor's size record follows, and with it the anchor and the far side.
            EXPECT_EQ(SizeRecordOf("first"), step.bar);
            EXPECT_EQ(ExtentOf("first"), step.bar);
            if (!mSpec.dependents.empty()) {
                EXPECT_EQ(ExtentOf("d0"), mSpec.parentExtent - step.bar - thickness);
            }
            EXPECT_EQ(barRCPtr->GetAnchor(), Child("first"));
        }
        const double last = row.steps.back().pointer;
        ReleaseAt(last);
        EXPECT_FALSE(barRCPtr->GetAnchor());
        EXPECT_EQ(BarAt(), row.steps.back().bar);
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        barRCPtr->GetPlacement(Axis(), position, size);
        EXPECT_EQ(position.reference, PositionReference::Sibling);
        EXPECT_EQ(position.name, WString(kAnchorName));
        EXPECT_EQ(position.relOffset, 1.0f);
        EXPECT_EQ(position.absOffset, 0.0);
        // Laid out against the anchor again: the bar follows it.
        Child("first")->SetPlacement(Axis(), {}, {SizeReference::Self, WString(), 0.0f, 90.0});
        EXPECT_EQ(BarAt(), 90.0);
    }
}

TEST_F(SplitterTest, DragWithoutAnchorMovesOnlyTheBarAndRestoresNothing)
{
    RCPtr<LSplitterBase> barRCPtr = Make(Unanchored(0.0f, 100, {{1, 0, 80, 0}}));
    PressAt(102);
    MoveTo(470);
    EXPECT_EQ(BarAt(), 216.0);
    EXPECT_EQ(ExtentOf("d0"), 80.0);
    EXPECT_FALSE(barRCPtr->GetAnchor());
    ReleaseAt(470);
    // The control base's own move stays: the bar is where the drag left it.
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    barRCPtr->GetPlacement(Axis(), position, size);
    EXPECT_EQ(position.reference, PositionReference::Client);
    EXPECT_EQ(position.absOffset, 216.0);
    EXPECT_EQ(BarAt(), 216.0);
}

TEST_F(SplitterTest, DragAtOneAndAHalfScaleCountsInDisplayPixels)
{
    TestSupport::StandardControlScene::Options options;
    options.dpi = 144;
    StandardControlScene scene(options);
    RCPtr<LControl> splitRCPtr;
    scene.Factory()->CreateChildControl(splitRCPtr, BuildSplit(Anchored(60, 0, {{1, 0, 80, 0}})), scene.Root());
    scene.Settle();
    RCPtr<LSplitterBase> barRCPtr = scene.Find<LSplitterBase>(splitRCPtr, "bar");
    RCPtr<LControl> anchorRCPtr = scene.FindControl(splitRCPtr, "first");
    // 300 x 100 and the bar at 150 (6 thick); in display pixels the range is [90, 324].
    ASSERT_EQ(barRCPtr->GetRect().y, 150.0);
    scene.Play({Move(75, 153), Press(1, 75, 153), Move(75, 203)});
    EXPECT_EQ(barRCPtr->GetRect().y, 200.0);
    EXPECT_EQ(anchorRCPtr->GetLayout()->size[1].absOffset, 200.0 / 1.5);
    scene.Play({Move(75, 13)});
    EXPECT_EQ(barRCPtr->GetRect().y, 90.0);
    scene.Play({Move(75, 470)});
    EXPECT_EQ(barRCPtr->GetRect().y, 324.0);
    scene.Play({Release(1, 75, 470)});
    EXPECT_EQ(barRCPtr->GetRect().y, 324.0);
    EXPECT_EQ(barRCPtr->GetLayout()->position[1].reference, PositionReference::Sibling);
}

// The display goes from 96 to 144 DPI in the middle of a drag: the tree is laid out
// half as large again, and the drag goes on in the new pixels with the bar held 3 pixels
// in (2 of the 4-pixel bar at the press), its anchor as the layout scaled it and the
// range of the new pixels: 450 - 6 - 120 for the far side's minimum of 80.
TEST_F(SplitterTest, ADisplayScaleChangeInADragKeepsTheGripAndTheAnchor)
{
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        SplitSpec spec = Anchored(0, 0, {{1, 0, 80, 0}});
        spec.vertical = vertical;
        Make(spec);
        PressAt(102);
        MoveTo(122);
        ASSERT_EQ(BarAt(), 120.0);
        mScene.Play({Dpi(144, 144)});
        mScene.Settle();
        EXPECT_EQ(BarAt(), 180.0);
        EXPECT_EQ(ExtentOf("first"), 180.0);

        const struct {
            double pointer;
            double bar;
        } steps[] = {{183, 180}, {203, 200}, {600, 324}, {123, 120}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.pointer);
            MoveTo(step.pointer);
            EXPECT_EQ(BarAt(), step.bar);
            EXPECT_EQ(SizeRecordOf("first"), step.bar);
            EXPECT_EQ(ExtentOf("first"), step.bar);
            EXPECT_EQ(ExtentOf("d0"), 450 - step.bar - 6);
        }
        ReleaseAt(123);
        EXPECT_EQ(BarAt(), 120.0);
        EXPECT_EQ(Bar()->GetLayout()->position[Axis()].reference, PositionReference::Sibling);
        mScene.Play({Dpi(96, 96)});
        mScene.Settle();
    }
}

// The parent goes from 300 to `resized` along the axis; the bar starts at 100.
struct ResizeRow {
    const char* name;
    SplitSpec spec;
    double resized;
    double bar;
};

const ResizeRow kResizeRows[] = {
    {"room enough for every dependent: nothing moves", Anchored(0, 0, {{1, 0, 80, 0}}), 250, 100},
    // The far side would get 96 of its minimum 120: the bar goes up by 24.
    {"far side below its minimum pulls the bar toward the anchor", Anchored(50, 0, {{1, 0, 120, 0}}), 200, 76},
    {"vertical bar: the same on x", Vertical(Anchored(50, 0, {{1, 0, 120, 0}})), 200, 76},
    // The far side would need the bar at 26, the anchor's minimum keeps it at 50 or
    // more: the ends are swapped and the nearer one, 50, wins.
    {"contradicting limits are swapped", Anchored(50, 0, {{1, 0, 120, 0}}), 150, 50},
    // The far side would get 296 of its maximum 250: the bar goes down by 46.
    {"far side above its maximum pushes the bar away from the anchor", Anchored(0, 0, {{1, 0, 0, 250}}), 400, 146},
    {"anchor's maximum against the far side's: swapped, the nearer end wins",
     Anchored(0, 120, {{1, 0, 0, 250}}), 400, 120},
    {"near side within its limits does not follow the parent", Anchored(0, 0, {{0, 10, 30, 0}}), 200, 100},
    // Laid out 90 long against its maximum of 60 from the start: any resize pulls the
    // bar 30 toward it.
    {"near side above its maximum pulls the bar toward it", Anchored(0, 0, {{0, 10, 0, 60}}), 250, 70},
    {"without an anchor the bar stays", Unanchored(0.0f, 100, {{1, 0, 120, 0}}), 200, 100},
};

TEST_F(SplitterTest, ResizedParentPullsTheBarBackIntoRangeThroughItsAnchor)
{
    for (const ResizeRow& row : kResizeRows) {
        SCOPED_TRACE(row.name);
        Make(row.spec);
        ASSERT_EQ(BarAt(), 100.0);
        ResizeParent(row.resized);
        EXPECT_EQ(BarAt(), row.bar);
        if (row.spec.anchor) {
            EXPECT_EQ(SizeRecordOf("first"), row.bar);
            EXPECT_EQ(ExtentOf("first"), row.bar);
        }
    }
}

// Drags past either end and parent resizes between them, in turn: after every step the
// bar lies inside its parent and where its range puts it. A step drags from the bar's
// grip to `pointer` and lets go, or resizes the parent to `resized` along the axis.
struct BetweenDragsStep {
    double pointer;
    double resized; // 0: a drag
    double bar;
};

struct BetweenDragsRow {
    const char* name;
    SplitSpec spec;
    std::vector<BetweenDragsStep> steps;
};

const BetweenDragsRow kBetweenDragsRows[] = {
    // Nothing but the parent limits a plain anchor: a shrunken parent takes the bar
    // along, a grown one leaves it where it is.
    {"plain anchor",
     Anchored(0, 0),
     {{500, 0, 296}, {0, 200, 196}, {-50, 0, 0}, {0, 120, 0}, {300, 0, 116}, {0, 300, 116}, {500, 0, 296},
      {0, 250, 246}}},
    {"vertical bar: the same on x", Vertical(Anchored(0, 0)), {{500, 0, 296}, {0, 200, 196}, {-50, 0, 0}}},
    // The far side's minimum of 80 pulls the bar in: solved at no extent in the smaller
    // parent, the far side asks for 80 of it.
    {"far side with a minimum", Anchored(0, 0, {{1, 0, 80, 0}}), {{500, 0, 216}, {0, 200, 136}, {-50, 0, 0}}},
    // The anchor's maximum of 150 keeps the bar there until the parent is smaller.
    {"anchor with a maximum", Anchored(0, 150), {{500, 0, 150}, {0, 140, 136}, {0, 300, 136}, {500, 0, 150}}},
};

TEST_F(SplitterTest, BetweenDragsTheBarStaysInsideItsParentAndItsRange)
{
    for (const BetweenDragsRow& row : kBetweenDragsRows) {
        SCOPED_TRACE(row.name);
        Make(row.spec);
        double parentExtent = mSpec.parentExtent;
        for (const BetweenDragsStep& step : row.steps) {
            SCOPED_TRACE(step.resized > 0 ? "resized to " + std::to_string(step.resized)
                                          : "dragged to " + std::to_string(step.pointer));
            if (step.resized > 0) {
                ResizeParent(step.resized);
                parentExtent = step.resized;
            } else {
                PressAt(Grip());
                MoveTo(step.pointer);
                ReleaseAt(step.pointer);
                mScene.Settle();
            }
            EXPECT_EQ(BarAt(), step.bar);
            EXPECT_GE(BarAt(), 0.0);
            EXPECT_LE(BarAt() + mSpec.thickness, parentExtent);
            // Laid out against its anchor: the anchor's record and extent say the same.
            EXPECT_EQ(SizeRecordOf("first"), step.bar);
            EXPECT_EQ(ExtentOf("first"), step.bar);
        }
    }
}

TEST_F(SplitterTest, LooksFollowHoverPressDragFocusAndEnabledState)
{
    struct Row {
        bool vertical;
        bool focusable;
    };
    for (const Row& row : {Row{false, false}, Row{true, false}, Row{false, true}, Row{true, true}}) {
        SCOPED_TRACE(std::string(row.vertical ? "vertical" : "horizontal") + (row.focusable ? ", focusable" : ""));
        SplitSpec spec = Anchored(60, 0, {{1, 0, 80, 0}});
        spec.vertical = row.vertical;
        spec.focusable = row.focusable;
        RCPtr<LSplitterBase> barRCPtr = Make(spec);
        // A focusable bar holds the focus throughout; the other never takes it, not
        // even from the press.
        if (row.focusable)
            barRCPtr->SetFocus(true);
        ASSERT_EQ(barRCPtr->GetConditionFlags().hasFocus, row.focusable);
        const int32_t focused = row.focusable ? 3 : 0;
        MoveTo(20);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 0);
        MoveTo(102);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 1);
        PressAt(102);
        EXPECT_EQ(barRCPtr->GetConditionFlags().hasFocus, row.focusable);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 0);
        // A move lays the bar under the pointer after the pointer was tested against
        // it, so a second move at the same place finds it there.
        MoveTo(112);
        MoveTo(112);
        EXPECT_EQ(BarAt(), 110.0);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 2);
        // Past the anchor's minimum the bar stays behind the pointer.
        MoveTo(20);
        MoveTo(20);
        EXPECT_EQ(BarAt(), 60.0);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 1);
        MoveTo(62);
        ReleaseAt(62);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 1);
        MoveTo(200);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), focused + 0);

        barRCPtr->SetEnabled(false);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), 6);
        barRCPtr->SetEnabled(true);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), barRCPtr->GetConditionFlags().hasFocus ? 3 : 0);
        mSplitRCPtr->SetEnabled(false);
        EXPECT_EQ(barRCPtr->GetCurrentLookIndex(), 6);
        mSplitRCPtr->SetEnabled(true);
    }
}

TEST_F(SplitterTest, EachOrientationShowsItsSizingCursorOverTheBar)
{
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        SplitSpec spec = Anchored(0, 0);
        spec.vertical = vertical;
        RCPtr<LSplitterBase> barRCPtr = Make(spec);
        EXPECT_EQ(barRCPtr->GetOrientation(), vertical ? LSplitterBase::kVertical : LSplitterBase::kHorizontal);
        const CursorHandle sizing = mScene.App().GetCursor(vertical ? QSW("UI_CURSOR_SIZE_WE") : QSW("UI_CURSOR_SIZE_NS"));
        ASSERT_NE(sizing, nullptr);
        EXPECT_EQ(barRCPtr->GetCursor(), sizing);
        MoveTo(20);
        EXPECT_NE(mScene.Window().services.cursor, sizing);
        MoveTo(102);
        EXPECT_EQ(mScene.Window().services.cursor, sizing);
        MoveTo(200);
        EXPECT_NE(mScene.Window().services.cursor, sizing);
    }
}

TEST_F(SplitterTest, FactoryMakesEachOrientationByItsClassName)
{
    for (bool vertical : {false, true}) {
        SplitSpec spec = Anchored(0, 0);
        spec.vertical = vertical;
        RCPtr<LSplitterBase> barRCPtr = Make(spec);
        ASSERT_TRUE(barRCPtr);
        if (vertical)
            EXPECT_TRUE(RCPtr<LSplitterV>::Downcast(RCPtr<LControl>(barRCPtr)));
        else
            EXPECT_TRUE(RCPtr<LSplitterH>::Downcast(RCPtr<LControl>(barRCPtr)));
        // Between drags the bar holds nothing of its neighbours.
        EXPECT_FALSE(barRCPtr->GetAnchor());
        EXPECT_EQ(barRCPtr->GetDragMin(), 0.0);
        EXPECT_EQ(barRCPtr->GetDragMax(), kOpen);
    }
}

} // namespace SplitterTests
} // namespace QS
