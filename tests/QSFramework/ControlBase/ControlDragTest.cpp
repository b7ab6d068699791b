// Dragging a control in its drag modes: moves kept inside the parent, resizes that never
// turn the control inside out, the parent's edge auto-scroll, drops on controls that
// take them, drag-scrolling with its smoothed velocity and the kinetic release on the
// millisecond clock, and drags cut short by the window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/QSFramework/ControlBase/MouseTesting.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS {
namespace ControlDragTests {

using MouseTesting::MouseControl;
using MouseTesting::MouseRCPtr;
using MouseTesting::MouseWindow;
using TestSupport::NotificationRecorder;

// The casts cut the fraction off towards zero, so 59.9 prints as 59 and a part of a pixel goes
// unnoticed. Tests that compare through this text therefore check whole pixels only.
std::string RectText(const DoubleRect& r)
{
    return std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) + " " +
           std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height));
}

// The pointer at a point of the window, in the dragged control's coordinates as the root
// window hands it over.
IntPoint LocalOf(const LControl& control, const IntPoint& windowPoint)
{
    // The origin is read anew on every call, because a moving control carries its own coordinates
    // along. With the item at (60, 50) of the window, window point (80, 70) is (20, 20) of the
    // item; once the item has followed by 10 and 10, the same window point is (10, 10) again. A
    // local point kept from before a move would be off by that move.
    const DoublePoint origin = control.GetRootPosition();
    return {windowPoint.x - RoundHalfAway<int32_t>(origin.x), windowPoint.y - RoundHalfAway<int32_t>(origin.y)};
}

// A pane of 200 x 100 at (10, 10) of the window with an item of 20 x 20 at (50, 40) in
// it; the item is pressed 10 pixels inside its corner, at (60, 50) of the pane.
struct PaneDrag {
    // The drag is armed when the constructor returns: mode and parameter are set before the press,
    // so that they are in place when it arrives. What a test changes on the controls afterwards
    // happens between the press and the first move.
    explicit PaneDrag(int32_t mode, int32_t param)
    {
        paneRCPtr = MouseControl::Make(w.topRCPtr, "pane", {10, 10, 200, 100});
        itemRCPtr = MouseControl::Make(paneRCPtr, "item", {50, 40, 20, 20});
        itemRCPtr->modeOnPress = mode;
        itemRCPtr->paramOnPress = param;
        w.root().SetHoverControl(itemRCPtr);
        itemRCPtr->OnMouseEnter();
        w.Press(*itemRCPtr, {10, 10});
    }
    // The pointer to a point of the pane's content.
    void To(const IntPoint& panePoint)
    {
        // Content coordinates become window coordinates by adding the pane's origin and taking off
        // its scroll offset. With the pane at (10, 10) and unscrolled, content point (70, 60) is
        // window point (80, 70); scrolled down by 30 it is (80, 40). Both values are read per
        // call, so a scroll or a new layout between two moves is taken into account.
        const DoublePoint pane = paneRCPtr->GetRootPosition();
        const DoublePoint scroll = paneRCPtr->GetScrollOffset();
        w.Move(*itemRCPtr, LocalOf(*itemRCPtr, {panePoint.x + RoundHalfAway<int32_t>(pane.x - scroll.x),
                                                 panePoint.y + RoundHalfAway<int32_t>(pane.y - scroll.y)}));
    }

    // Declared first and so destroyed last: the two control pointers below let go of their
    // references while the window still exists.
    MouseWindow w;
    MouseRCPtr paneRCPtr;
    MouseRCPtr itemRCPtr;
};

// Each case presses the item at (60, 50) of the pane, sends the pointer through the listed points
// and compares the final rectangle only; what the item looks like between two points is not
// checked.
TEST(ControlDrag, MovingAndResizingStayInsideTheParentsVisibleArea)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t param;
        std::function<void(PaneDrag&)> prepare;
        std::vector<IntPoint> pointer; // pane content points, in order
        const char* rect;
    };
    const auto none = [](PaneDrag&) {};
    // In mode 2 the item's corner is the pointer less the 10 pixels of the press, held to the
    // area: pointer 1000 would give 990 and stops at 200 - 20 = 180. Coming back to (65, 55) gives
    // (55, 45), so the pixels lost at the edge are not owed. Scrolled by 30, the visible area
    // starts at y 30. The hook's area ends at 40 + 100 = 140, so x stops at 120. In modes 4 and 5
    // the opposite edge stays: the left edge stops at 69 because the right one is at 70.
    const Case kCases[] = {
        {"mode 2 a step", 2, 3, none, {{70, 60}}, "60,50 20x20"},
        {"mode 2 far right", 2, 3, none, {{1000, 50}}, "180,40 20x20"},
        {"mode 2 far up and left", 2, 3, none, {{-1000, -1000}}, "0,0 20x20"},
        {"mode 2 x only", 2, 1, none, {{70, 90}}, "60,40 20x20"},
        {"mode 2 back from the edge", 2, 3, none, {{1000, 50}, {65, 55}}, "55,45 20x20"},
        {"mode 2 scrolled parent", 2, 3, [](PaneDrag& d) { d.paneRCPtr->SetTestScrollOffset({0, 30}); },
         {{60, -1000}}, "50,30 20x20"},
        {"mode 2 area narrowed by the hook", 2, 3, [](PaneDrag& d) { d.itemRCPtr->constrainTo = {40, 0, 100, 100}; },
         {{1000, -1000}}, "120,0 20x20"},
        {"mode 4 left edge shrinks to one pixel", 4, 8, none, {{1000, 50}}, "69,40 1x20"},
        {"mode 4 left edge grows", 4, 8, none, {{40, 50}}, "30,40 40x20"},
        {"mode 4 right edge shrinks to one pixel", 4, 4, none, {{-1000, 50}}, "50,40 1x20"},
        {"mode 4 right edge follows the pointer to the area's edge", 4, 4, none, {{1000, 50}}, "50,40 160x20"},
        {"mode 4 top edge", 4, 0x10, none, {{60, 1000}}, "50,59 20x1"},
        {"mode 4 bottom edge", 4, 0x20, none, {{60, -1000}}, "50,40 20x1"},
        {"mode 5 left edge, inside out and back", 5, 8, none, {{1000, 50}, {55, 50}}, "45,40 25x20"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PaneDrag d(c.mode, c.param);
        // This runs after the press, which the constructor has already sent, and before the first
        // move, so the changed scroll offset or area must be picked up by a drag that is already
        // armed.
        c.prepare(d);
        for (const IntPoint& point : c.pointer)
            d.To(point);
        EXPECT_EQ(RectText(d.itemRCPtr->GetRect()), c.rect);
        // The drag must still be running here, even where the item has long been stopped at an
        // edge; only the release below ends it.
        EXPECT_TRUE(d.itemRCPtr->GetConditionFlags().leftDrag);
        // A move does not click.
        auto recorderRCPtr = NotificationRecorder::Create();
        // Listening starts after the moves, so the list holds only what the release raises.
        recorderRCPtr->Listen(d.itemRCPtr, {QSW("NID_LEFT_CLICK")});
        d.w.Release(*d.itemRCPtr, {0, 0});
        EXPECT_TRUE(recorderRCPtr->Ids().empty());
        EXPECT_FALSE(d.itemRCPtr->GetConditionFlags().captured);
    }
}

TEST(ControlDrag, NearAnEdgeTheParentScrollsFasterTheDeeperThePointer)
{
    // The pane's visible area is 0..200 on x; the 30-pixel zones start at 170 and end at
    // 30. The item (20 wide, pressed 10 inside) can reach 10..190 with the pointer.
    struct Case {
        const char* name;
        int32_t param;
        IntPoint pointer;
        bool scrolling;
        double speed;
    };
    // The speed is 15 for each pixel of depth, counting the zone's first pixel as one: at 170 it
    // is 1 x 15 = 15, at 180 it is 11 x 15 = 165. The left zone mirrors this with a negative sign,
    // so 20 gives -165. At 195 the pointer is past the 190 up to which the item can follow, and
    // the scrolling is off although the pointer is inside the zone. With parameter 2 the drag runs
    // on y alone, so a depth on x counts for nothing.
    const Case kCases[] = {
        {"middle", 1, {100, 50}, false, 0.0},
        {"just outside the right zone", 1, {169, 50}, false, 0.0},
        {"right zone entered", 1, {170, 50}, true, 15.0},
        {"ten pixels deep", 1, {180, 50}, true, 165.0},
        {"held at the edge by the item's box", 1, {195, 50}, false, 0.0},
        {"left zone", 1, {20, 50}, true, -165.0},
        {"left zone entered", 1, {30, 50}, true, -15.0},
        {"only along the drag's axes", 2, {180, 50}, false, 0.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PaneDrag d(3, c.param);
        d.To(c.pointer);
        EXPECT_EQ(d.paneRCPtr->IsAutoScrolling(0), c.scrolling);
        if (c.scrolling) {
            EXPECT_DOUBLE_EQ(d.paneRCPtr->GetAutoScrollSpeed(0), c.speed);
        }
        // The pointer stays at y 50 of a pane 100 high, outside the 30-pixel zones at the top and
        // bottom, so y has to stay still in every case.
        EXPECT_FALSE(d.paneRCPtr->IsAutoScrolling(1));
        d.w.Release(*d.itemRCPtr, {0, 0});
        EXPECT_FALSE(d.paneRCPtr->IsAutoScrolling(0));
    }
}

TEST(ControlDrag, ADraggedControlIsDroppedOnTheControlThatTakesIt)
{
    MouseWindow w;
    MouseRCPtr sourceRCPtr = MouseControl::Make(w.topRCPtr, "source", {10, 10, 200, 200});
    MouseRCPtr itemRCPtr = MouseControl::Make(sourceRCPtr, "item", {20, 20, 40, 20});
    MouseRCPtr binRCPtr = MouseControl::Make(w.topRCPtr, "bin", {300, 10, 200, 200});
    MouseRCPtr wallRCPtr = MouseControl::Make(w.topRCPtr, "wall", {300, 250, 200, 200});
    binRCPtr->acceptsDrops = true;
    itemRCPtr->modeOnPress = 1;
    itemRCPtr->paramOnPress = 3;
    std::vector<std::string> journal;
    // One journal is shared by all three controls, so it also shows the order between them and
    // would reveal a call to the wall or the source, which do not take drops.
    for (const MouseRCPtr& controlRCPtr : {binRCPtr, wallRCPtr, sourceRCPtr})
        controlRCPtr->journal = &journal;

    struct Step {
        IntPoint window;
        const WChar* cursor;
        const char* target;
    };
    const Step kSteps[] = {
        {{350, 60}, QSW("UI_CURSOR_DROP_MOVE"), "bin"},
        {{350, 300}, QSW("UI_CURSOR_NO_DROP"), "null"},
        {{360, 70}, QSW("UI_CURSOR_DROP_MOVE"), "bin"},
    };
    w.Press(*itemRCPtr, {5, 5});
    for (const Step& step : kSteps) {
        // The item has moved since the step before, so the window point is converted against its
        // present position.
        w.Move(*itemRCPtr, LocalOf(*itemRCPtr, step.window));
        SCOPED_TRACE(std::to_string(step.window.x) + "," + std::to_string(step.window.y));
        EXPECT_FALSE(itemRCPtr->Clips()); // drawn above everything while it moves
        EXPECT_EQ(w.services().cursor, w.Cursor(step.cursor));
        const RCPtr<LControl>& targetRCPtr = itemRCPtr->DropTarget();
        EXPECT_EQ(targetRCPtr ? std::string(targetRCPtr->GetName().ToUtf8().GetString()) : "null", step.target);
        // Under the pointer, where the press held it.
        EXPECT_EQ(RectText(itemRCPtr->GetRect()),
                  std::to_string(step.window.x - 10 - 5) + "," + std::to_string(step.window.y - 10 - 5) + " 40x20");
    }
    // The item has followed the pointer, so its local (5, 5) is still the last window point: 345 +
    // 10 + 5 = 360 and 55 + 10 + 5 = 70.
    w.Release(*itemRCPtr, {5, 5});
    // Positions are in the bin's coordinates: window (350, 60) less the bin's origin (300, 10) is
    // 50,50. Passing over the wall ends the first visit with a leave, and coming back starts with
    // a new enter. At the release the drop comes before the leave, and no further "over" is sent.
    EXPECT_EQ(journal, (std::vector<std::string>{"bin: enter item", "bin: over item at 50,50", "bin: leave item",
                                                 "bin: enter item", "bin: over item at 60,60", "bin: drop item",
                                                 "bin: leave item"}));
    EXPECT_EQ(w.services().cursor, w.Cursor(QSW("UI_CURSOR_ARROW")));
    EXPECT_FALSE(itemRCPtr->DropTarget());
    EXPECT_TRUE(itemRCPtr->Clips());
    EXPECT_FALSE(itemRCPtr->GetLayout()->docked[0] || itemRCPtr->GetLayout()->docked[1]);
    // It stays where it was let go.
    EXPECT_EQ(RectText(itemRCPtr->GetRect()), "345,55 40x20");
    // The search for a target takes controls out of hit testing for a moment. A flag left set
    // would hide that control from later searches, so all four are checked.
    for (const MouseRCPtr& controlRCPtr : {itemRCPtr, binRCPtr, wallRCPtr, sourceRCPtr})
        EXPECT_FALSE(controlRCPtr->GetConditionFlags().hitTestExcluded);
}

TEST(ControlDrag, AControlThatDropsTheThresholdAtThePressDragsAtOnce)
{
    // As a file-drop control does: drag mode 1 and threshold 0 when the left button goes
    // down. The first drag step runs at the press, before any move.
    MouseWindow w;
    MouseRCPtr sourceRCPtr = MouseControl::Make(w.topRCPtr, "source", {10, 10, 200, 200});
    MouseRCPtr itemRCPtr = MouseControl::Make(sourceRCPtr, "item", {20, 20, 40, 20});
    itemRCPtr->modeOnPress = 1;
    itemRCPtr->paramOnPress = 3;
    itemRCPtr->thresholdOnPress = 0;
    w.Press(*itemRCPtr, {5, 5});
    EXPECT_TRUE(itemRCPtr->GetConditionFlags().leftDrag);
    // The pressed state has already given way to the drag state; the two flags are not set
    // together here.
    EXPECT_FALSE(itemRCPtr->GetConditionFlags().leftPressed);
    EXPECT_FALSE(itemRCPtr->Clips());
    EXPECT_EQ(w.services().cursor, w.Cursor(QSW("UI_CURSOR_NO_DROP"))); // over its own source
    // The pointer is still at the point of the press, so this first step moves the item by
    // nothing.
    EXPECT_EQ(RectText(itemRCPtr->GetRect()), "20,20 40x20");
    w.Release(*itemRCPtr, {5, 5});
    EXPECT_FALSE(itemRCPtr->GetConditionFlags().leftDrag);
    EXPECT_TRUE(itemRCPtr->Clips());
    EXPECT_EQ(w.services().cursor, w.Cursor(QSW("UI_CURSOR_ARROW")));
}

TEST(ControlDrag, ADropTargetScrollsWhileTheDraggedControlIsNearItsEdges)
{
    // The bin (300,10 200x200 of the window) scrolls along the edges it names; its zones
    // are 30 pixels deep. Points are in the bin's coordinates.
    struct Case {
        const char* name;
        int32_t edges;
        DoublePoint binScroll;
        IntPoint point;
        double speed[2]; // 0: not scrolling
    };
    // The speeds follow the same count of 15 per pixel, the zone's first pixel being one. At (10,
    // 195) x is 20 pixels past the left zone's border at 30, so -(21 x 15) = -315, and y is 25
    // past 170, so 26 x 15 = 390. The two axes are independent. In the scrolled case the point at
    // 190 is content y 240 and the zone begins at 50 + 170 = 220: the depth is again 20 and the
    // speed 315. Edges 0x3C name all four sides, while 0x04 leaves out the left one that the
    // pointer is near.
    const Case kCases[] = {
        {"middle", 0x3C, {0, 0}, {100, 100}, {0, 0}},
        {"right zone entered", 0x3C, {0, 0}, {170, 100}, {15, 0}},
        {"right, fifteen deep", 0x3C, {0, 0}, {185, 100}, {240, 0}},
        {"bottom left corner", 0x3C, {0, 0}, {10, 195}, {-315, 390}},
        {"top", 0x3C, {0, 0}, {100, 0}, {0, -465}},
        {"an edge it does not name", 0x04, {0, 0}, {10, 100}, {0, 0}},
        {"scrolled: the zone is in its content", 0x3C, {0, 50}, {100, 190}, {0, 315}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        MouseRCPtr sourceRCPtr = MouseControl::Make(w.topRCPtr, "source", {10, 10, 200, 200});
        MouseRCPtr itemRCPtr = MouseControl::Make(sourceRCPtr, "item", {20, 20, 40, 20});
        MouseRCPtr binRCPtr = MouseControl::Make(w.topRCPtr, "bin", {300, 10, 200, 200});
        binRCPtr->acceptsDrops = true;
        binRCPtr->scrollEdges = c.edges;
        binRCPtr->SetTestScrollOffset(c.binScroll);
        itemRCPtr->modeOnPress = 1;
        itemRCPtr->paramOnPress = 3;
        w.Press(*itemRCPtr, {5, 5});
        // The point is counted from the bin's visible corner, so the bin's scroll offset has no
        // part in the sum.
        w.Move(*itemRCPtr, LocalOf(*itemRCPtr, {300 + c.point.x, 10 + c.point.y}));
        // The speeds below mean something only if the bin really is the target, so the test stops
        // here if it is not.
        ASSERT_EQ(itemRCPtr->DropTarget().Get(), binRCPtr.Get());
        for (uint32_t axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE(axis);
            EXPECT_EQ(binRCPtr->IsAutoScrolling(axis), c.speed[axis] != 0.0);
            if (c.speed[axis] != 0.0) {
                EXPECT_DOUBLE_EQ(binRCPtr->GetAutoScrollSpeed(axis), c.speed[axis]);
            }
        }
        // The item's own parent must not scroll in this mode; the scrolling belongs to the drop
        // target.
        EXPECT_FALSE(sourceRCPtr->IsAutoScrolling(0) || sourceRCPtr->IsAutoScrolling(1));
        // Off the bin: its scrolling stops with the leave.
        w.Move(*itemRCPtr, LocalOf(*itemRCPtr, {600, 300}));
        EXPECT_FALSE(binRCPtr->IsAutoScrolling(0) || binRCPtr->IsAutoScrolling(1));
        w.Release(*itemRCPtr, {5, 5});
    }
}

TEST(ControlDrag, AnAcceptingAncestorIsFoundUpTheParentsAndUnderFloatingControls)
{
    // top
    //   bin (10,10 300x300)
    //     shelf (10,10 200x200)
    //       box (10,10 50x50)
    //   cover (non-clipping, 100,100 100x100, over the shelf)
    //     label (10,10 20x20)
    //   dragged (400,10 20x20)
    struct Case {
        const char* name;
        bool binAccepts;
        bool shelfAccepts;
        const char* from;
        const char* found;
    };
    // The starting control comes first, then its parents: the shelf wins over the bin when both
    // accept, and from the box the search passes the shelf and ends at the bin. From the label
    // nothing up its own chain accepts, so the search goes on with what lies under the cover at
    // the point, which is the shelf; if the shelf refuses, its parents are asked in turn.
    const Case kCases[] = {
        {"the control itself", true, true, "shelf", "shelf"},
        {"up the parents", true, false, "box", "bin"},
        {"nobody", false, false, "box", "null"},
        {"under a floating control", false, true, "label", "shelf"},
        {"under it and up", true, false, "cover", "bin"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        MouseRCPtr binRCPtr = MouseControl::Make(w.topRCPtr, "bin", {10, 10, 300, 300});
        MouseRCPtr shelfRCPtr = MouseControl::Make(binRCPtr, "shelf", {10, 10, 200, 200});
        MouseRCPtr boxRCPtr = MouseControl::Make(shelfRCPtr, "box", {10, 10, 50, 50});
        MouseRCPtr coverRCPtr = MouseControl::Make(w.topRCPtr, "cover", {100, 100, 100, 100}, false);
        MouseRCPtr labelRCPtr = MouseControl::Make(coverRCPtr, "label", {10, 10, 20, 20});
        MouseRCPtr draggedRCPtr = MouseControl::Make(w.topRCPtr, "dragged", {400, 10, 20, 20});
        binRCPtr->acceptsDrops = c.binAccepts;
        shelfRCPtr->acceptsDrops = c.shelfAccepts;
        // The names are compared as std::string, since comparing two const char* would compare
        // addresses. A name that matches none of the three falls through to the cover.
        MouseRCPtr fromRCPtr = c.from == std::string("shelf") ? shelfRCPtr
                               : c.from == std::string("box") ? boxRCPtr
                               : c.from == std::string("label") ? labelRCPtr
                                                                : coverRCPtr;
        // Inside the label, the cover and the shelf; outside the box.
        RCPtr<LControl> foundRCPtr = fromRCPtr->FindAcceptingAncestor(draggedRCPtr, {115.0, 115.0});
        EXPECT_EQ(foundRCPtr ? std::string(foundRCPtr->GetName().ToUtf8().GetString()) : "null", c.found);
        for (const MouseRCPtr& controlRCPtr : {binRCPtr, shelfRCPtr, boxRCPtr, coverRCPtr, labelRCPtr, draggedRCPtr})
            EXPECT_FALSE(controlRCPtr->GetConditionFlags().hitTestExcluded);
    }
}

// A control kept out of hit testing for good stays out after a search excluded it for a
// moment; the others come back.
TEST(ControlDrag, TheSearchUnderFloatingControlsKeepsALastingExclusion)
{
    MouseWindow w;
    MouseRCPtr shelfRCPtr = MouseControl::Make(w.topRCPtr, "shelf", {10, 10, 200, 200});
    MouseRCPtr coverRCPtr = MouseControl::Make(w.topRCPtr, "cover", {100, 100, 100, 100}, false);
    MouseRCPtr labelRCPtr = MouseControl::Make(coverRCPtr, "label", {10, 10, 20, 20});
    MouseRCPtr draggedRCPtr = MouseControl::Make(w.topRCPtr, "dragged", {400, 10, 20, 20});
    shelfRCPtr->acceptsDrops = true;
    // This exclusion is set before the search, which starts at the label's parent. Putting flags
    // back by clearing them all would lose it; the state from before the search has to return.
    labelRCPtr->SetHitTestExcluded(true);
    EXPECT_EQ(coverRCPtr->FindAcceptingAncestor(draggedRCPtr, {115.0, 115.0}).Get(), shelfRCPtr.Get());
    EXPECT_TRUE(labelRCPtr->GetConditionFlags().hitTestExcluded);
    for (const MouseRCPtr& controlRCPtr : {shelfRCPtr, coverRCPtr, draggedRCPtr})
        EXPECT_FALSE(controlRCPtr->GetConditionFlags().hitTestExcluded);
}

// A scroller of 400 x 200 at (10, 10) that drag-scrolls its own content, pressed at
// (300, 100) of itself.
struct ScrollDrag {
    explicit ScrollDrag(int32_t mode, int32_t param, uint32_t clockStart = 1000)
    {
        // The clock is set before the press, so that every time the drag notes, from the press on,
        // is counted from the chosen start.
        w.appRCPtr->StartClocksAt(clockStart);
        scrollerRCPtr = MouseControl::Make(w.topRCPtr, "scroller", {10, 10, 400, 200});
        scrollerRCPtr->modeOnPress = mode;
        scrollerRCPtr->paramOnPress = param;
        // Starting at 1000 on both axes leaves room to scroll either way, so the cases do not run
        // into the start of the content.
        scrollerRCPtr->SetTestScrollOffset({1000, 1000});
        w.Press(*scrollerRCPtr, pointer);
    }
    // Moves the pointer by (dx, dy) after some milliseconds.
    void By(uint32_t milliseconds, int32_t dx, int32_t dy = 0)
    {
        // Time passes before the move, so the move sees these milliseconds as the length of its
        // step. The pointer needs no conversion here, because the scroller itself stays in place
        // and only its content moves.
        w.Advance(milliseconds);
        pointer = {pointer.x + dx, pointer.y + dy};
        w.Move(*scrollerRCPtr, pointer);
    }

    MouseWindow w;
    MouseRCPtr scrollerRCPtr;
    // The default value is set before the constructor's body runs, so the press there already uses
    // it. Later it holds the last point sent, which the tests reuse for the release.
    IntPoint pointer{300, 100};
};

TEST(ControlDrag, DragScrollingFollowsThePointerWithASmoothedVelocity)
{
    struct Move {
        uint32_t after;
        int32_t dx;
        int32_t dy;
    };
    struct Case {
        const char* name;
        int32_t param;
        std::vector<Move> moves;
        DoublePoint velocity;
        DoublePoint offset;
    };
    // Velocity is in pixels per second and runs against the pointer: 10 pixels left in 10 ms is
    // +1000. A step of 20 pixels in 10 ms is 2000, averaged with the 1000 before it to 1500. The
    // step of 50 pixels in 250 ms stands alone at 200. With "y only" the x velocity is still
    // measured as 1000, but the x offset stays at 1000; the parameter limits the scrolling, not
    // the measuring.
    const Case kCases[] = {
        // The first step starts the drag and has no time of its own: no velocity yet.
        {"first step", 3, {{10, -10, 0}}, {0, 0}, {1010, 1000}},
        {"steady", 3, {{10, -10, 0}, {10, -10, 0}}, {1000, 0}, {1020, 1000}},
        {"faster, averaged with the last", 3, {{10, -10, 0}, {10, -10, 0}, {10, -20, 0}}, {1500, 0}, {1040, 1000}},
        {"a slow step is not averaged", 3, {{10, -10, 0}, {10, -10, 0}, {250, -50, 0}}, {200, 0}, {1070, 1000}},
        {"both axes", 3, {{10, -10, 5}, {10, -10, 5}}, {1000, -500}, {1020, 990}},
        {"y only", 2, {{10, -10, 5}, {10, -10, 5}}, {1000, -500}, {1000, 990}},
        {"mode above 6", 7, {{10, -10, 0}, {10, -10, 0}}, {1000, 0}, {1020, 1000}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The 7 in the table selects the mode, not the parameter: that case runs as mode 7 with
        // both axes, and the others as mode 6 with the parameter given.
        ScrollDrag d(c.param == 7 ? 7 : 6, c.param == 7 ? 3 : c.param);
        for (const Move& move : c.moves)
            d.By(move.after, move.dx, move.dy);
        EXPECT_NEAR(d.scrollerRCPtr->DragVelocity().x, c.velocity.x, 1e-6);
        EXPECT_NEAR(d.scrollerRCPtr->DragVelocity().y, c.velocity.y, 1e-6);
        EXPECT_EQ(d.scrollerRCPtr->GetScrollOffset(), c.offset);
        EXPECT_EQ(RectText(d.scrollerRCPtr->GetRect()), "10,10 400x200"); // the control itself stays
    }
}

TEST(ControlDrag, AFastReleaseRightAfterAMoveStartsAKineticScroll)
{
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t clockStart;
        int32_t pixelsPerSecond; // leftwards: the content scrolls towards +x
        uint32_t releaseAfter;   // ms after the last move
        bool kinetic;
    };
    // The limits are tested from both sides: a speed of 1000 is enough and 999 is not, a release
    // after 99 ms is in time and one after 100 ms is not. In the wrap cases the clock starts 501
    // ticks before zero, so the long move ends at tick 499. Elapsed times must come from unsigned
    // differences, which still give 1000 there; comparing the raw ticks would fail.
    const Case kCases[] = {
        {"fast and at once", 6, 1000, 1000, 50, true},
        {"just in time", 6, 1000, 1000, 99, true},
        {"too late", 6, 1000, 1000, 100, false},
        {"too slow", 6, 1000, 999, 50, false},
        {"fast the other way", 6, 1000, -1000, 50, true},
        {"no kinetic release above mode 6", 7, 1000, 1000, 50, false},
        // Pressed just below the millisecond clock's wrap, released after it.
        {"across the clock's wrap", 6, 0xFFFFFFFFu - 500u, 1000, 50, true},
        {"across the wrap, too late", 6, 0xFFFFFFFFu - 500u, 1000, 100, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScrollDrag d(c.mode, 1, c.clockStart);
        // The one-pixel step only starts the drag and leaves no velocity. The next one lasts a
        // full second, so its distance in pixels is the speed itself, with nothing averaged in.
        d.By(0, -1);
        d.By(1000, -c.pixelsPerSecond);
        d.w.Advance(c.releaseAfter);
        d.w.Release(*d.scrollerRCPtr, d.pointer);
        EXPECT_EQ(d.scrollerRCPtr->IsKineticScrolling(0), c.kinetic);
        EXPECT_FALSE(d.scrollerRCPtr->IsKineticScrolling(1));
        EXPECT_EQ(d.scrollerRCPtr->IsAutoScrolling(0), c.kinetic);
        if (c.kinetic) {
            // The kinetic scroll starts at the velocity of the last move, sign included: -1000 for
            // the drag the other way.
            EXPECT_DOUBLE_EQ(d.scrollerRCPtr->GetAutoScrollSpeed(0), c.pixelsPerSecond);
        }
        EXPECT_FALSE(d.scrollerRCPtr->GetConditionFlags().captured);
    }
}

TEST(ControlDrag, APressCatchesARunningKineticScroll)
{
    ScrollDrag d(6, 3);
    d.By(0, -1, -1);
    // This gives 2000 on x and 1500 on y, both above the 1000 that a kinetic release needs, so
    // both axes are running when the press comes.
    d.By(1000, -2000, -1500);
    d.w.Advance(10);
    d.w.Release(*d.scrollerRCPtr, d.pointer);
    ASSERT_TRUE(d.scrollerRCPtr->IsKineticScrolling(0));
    ASSERT_TRUE(d.scrollerRCPtr->IsKineticScrolling(1));
    d.w.Advance(200);
    d.w.Press(*d.scrollerRCPtr, d.pointer);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_FALSE(d.scrollerRCPtr->IsKineticScrolling(axis));
        EXPECT_FALSE(d.scrollerRCPtr->IsAutoScrolling(axis));
    }
}

TEST(ControlDrag, AMovedOriginLetsTheDragGoOnFromWhereTheControlIs)
{
    // A splitter that places itself anew tells the drag so.
    PaneDrag d(2, 3);
    d.To({70, 60});
    EXPECT_EQ(RectText(d.itemRCPtr->GetRect()), "60,50 20x20");
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    // The placement is read first so that only the offset changes and the rest goes back as it
    // was.
    ASSERT_EQ(d.itemRCPtr->GetPlacement(0, position, size), QS_S_OK);
    position.absOffset = 100;
    d.itemRCPtr->SetPlacement(0, position, size);
    d.itemRCPtr->UpdateDragOrigin();
    // The pointer goes from 70 to 75, so the item moves 5 from its new place at 100. Counted from
    // the press it would land at 65 and jump back.
    d.To({75, 60});
    EXPECT_EQ(RectText(d.itemRCPtr->GetRect()), "105,50 20x20");

    // A drag-scroll counts only the pointer's movement after the new origin.
    ScrollDrag s(6, 1);
    s.By(10, -10);
    EXPECT_EQ(s.scrollerRCPtr->GetScrollOffset().x, 1010);
    s.scrollerRCPtr->UpdateDragOrigin();
    s.By(10, -10);
    EXPECT_EQ(s.scrollerRCPtr->GetScrollOffset().x, 1020);
    // The new origin does not disturb the measuring: the step after it, 10 pixels in 10 ms, gives
    // its full 1000.
    EXPECT_NEAR(s.scrollerRCPtr->DragVelocity().x, 1000.0, 1e-6);
}

TEST(ControlDrag, ADragCutShortByTheWindowEndsCleanly)
{
    struct Case {
        const char* name;
        std::function<void(PaneDrag&)> interrupt;
        bool capturedAfterInterrupt;
        // This is the rectangle after the later moves, not at the interruption. A drag that was
        // ended leaves the item at 180 - 10 = 170; one that goes on reaches the right limit, 200 -
        // 20 = 180, or 400 - 40 = 360 at twice the scale.
        const char* rectAtTheFarRight;
    };
    const Case kCases[] = {
        {"capture lost", [](PaneDrag& d) { d.w.root().OnCaptureLost(); }, false, "170,40 20x20"},
        {"window deactivated", [](PaneDrag& d) { d.w.root().OnWindowDeactivated(); }, true, "180,40 20x20"},
        // Twice the scale: the pane is 400 x 200 now and the item 40 x 40.
        {"DPI changed",
         [](PaneDrag& d) {
             d.w.services().dpiX = 192;
             d.w.services().dpiY = 192;
             d.w.root().SetDpi(192, 192);
             // The layout runs at once, so that the moves that follow find the pane and the item
             // at their new sizes.
             d.w.root().ProcessPendingLayouts(INT32_MAX);
         },
         true, "360,80 40x40"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PaneDrag d(3, 1);
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(d.itemRCPtr, {QSW("NID_LEFT_CLICK")});
        d.To({180, 50}); // into the right zone: the pane scrolls
        ASSERT_TRUE(d.paneRCPtr->IsAutoScrolling(0));
        c.interrupt(d);
        EXPECT_EQ(d.itemRCPtr->GetConditionFlags().captured, c.capturedAfterInterrupt);
        EXPECT_EQ(d.itemRCPtr->GetConditionFlags().leftDrag, c.capturedAfterInterrupt);
        EXPECT_EQ(d.paneRCPtr->IsAutoScrolling(0), c.capturedAfterInterrupt);
        // The pane is put back to no scrolling, so that the limit on the right is the plain width
        // of the pane whatever the auto-scroll has done before.
        d.paneRCPtr->SetTestScrollOffset({0, 0});
        d.To({1000, 50});
        // A second move further out must change nothing, whether the drag has ended or the item is
        // at its limit.
        d.To({2000, 50});
        EXPECT_EQ(RectText(d.itemRCPtr->GetRect()), c.rectAtTheFarRight);
        d.w.Release(*d.itemRCPtr, {0, 0});
        EXPECT_FALSE(d.itemRCPtr->GetConditionFlags().captured);
        EXPECT_FALSE(d.paneRCPtr->IsAutoScrolling(0));
        EXPECT_FALSE(d.w.root().GetCaptureControl());
        // The recorder has listened since before the first move, so neither the interruption nor
        // the release may have raised a click.
        EXPECT_TRUE(recorderRCPtr->Ids().empty());
    }
}

} // namespace ControlDragTests
} // namespace QS
