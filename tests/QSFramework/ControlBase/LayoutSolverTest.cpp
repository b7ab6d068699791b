// The layout solver: rectangles for every reference kind under a scrolled parent and
// without one, the size limits of both kinds, the children's extent they measure, and
// that no input, however bad, gives a coordinate that is not a whole, finite number.
// Every expected rectangle is worked out by hand from the placement rules.
#include "QSFramework/ControlBase/LayoutDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace LayoutSolverTests {

// A NaN compares unequal to itself, so an exact comparison cannot expect one. The tables below
// give kNaN as an input and expect the finite value that comes out, and the rounding test checks
// it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Layout = LLayoutDescriptor;
using PosRef = PositionReference;
using SizeRef = SizeReference;
using LimitRef = LimitReference;

// A control whose layout, rectangle and scroll the test sets directly, as a finished
// layout pass would have left them.
using PlacedControl = TestSupport::LTestControl;

// The layout is set before the child joins its parent, so the parent counts its clip.
RCPtr<PlacedControl> MakeControl(const WChar* name, const RCPtr<Layout>& layoutRCPtr, const DoubleRect& rect,
                                 const RCPtr<LControl>& parentRCPtr = nullptr)
{
    // Place comes before SetParent because the clip flag sits in the layout, and the extent of a
    // range skips children that do not clip. Without a parent argument the control stays a root,
    // which is how the tests build panels and parents.
    RCPtr<PlacedControl> controlRCPtr(new PlacedControl(name));
    controlRCPtr->Place(layoutRCPtr, rect);
    if (parentRCPtr)
        controlRCPtr->SetParent(parentRCPtr);
    return controlRCPtr;
}

// Starts from a default descriptor and lets the callback change what a case is about, so
// everything not mentioned keeps its default. With no callback the result is the plain default:
// position 0, size 16 x 40. The guard is needed because calling an empty std::function throws.
RCPtr<Layout> MakeLayout(const std::function<void(Layout&)>& setUp = {})
{
    RCPtr<Layout> layoutRCPtr(new Layout());
    if (setUp)
        setUp(*layoutRCPtr);
    return layoutRCPtr;
}

// Builds a position with anchor 0; cases that need another anchor assign it afterwards. For a
// reference that is found, the point is its start plus rel times its length plus abs times the
// scale: rel 0.5 and abs 4 on a 200-wide client give 104, or 106 at scale 1.5.
Layout::PositionRecord Pos(PosRef reference, float rel, double abs, const WChar* name = QSW(""))
{
    return {0.0f, reference, WString(name), rel, abs};
}

// For the Client, Parent and Sibling kinds the record describes where the far edge lies, not how
// long the control is, so the width also depends on the anchor point. For Self and the two sibling
// dimension kinds it gives the length directly.
Layout::SizeRecord Size(SizeRef reference, float rel, double abs, const WChar* name = QSW(""))
{
    return {reference, WString(name), rel, abs};
}

Layout::LimitRecord Limit(LimitRef reference, float rel, double abs, const WChar* name = QSW(""))
{
    return {reference, WString(name), rel, abs};
}

// Compares exactly, with no tolerance, because solved rectangles hold whole numbers. EXPECT rather
// than ASSERT lets all four fields be reported for one bad case. Negative zero equals zero here,
// so the sign of a zero needs its own check.
void ExpectRect(const DoubleRect& actual, const DoubleRect& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

// The finite test is needed as well as the truncation: trunc of an infinity is the same infinity
// and would pass as whole. A NaN would fail either half.
bool IsWholeAndFinite(double value)
{
    return std::isfinite(value) && std::trunc(value) == value;
}

// A parent 200 x 100 scrolled by (10, 30), with two children to refer to: "s" at
// {40, 20, 60, 30}, and "d" at {70, 50, 20, 10}, docked on both axes. Without a look
// the parent's client area is its whole rectangle.
class ScrolledParent : public ::testing::Test {
protected:
    // Builds the parent first, since both children join it as they are made. The names "s" and "d"
    // are what the Sibling references in the tables look up.
    void SetUp() override
    {
        parentRCPtr = MakeControl(QSW("parent"), MakeLayout(), {0, 0, 200, 100});
        parentRCPtr->SetTestScrollOffset({10, 30});
        siblingRCPtr = MakeControl(QSW("s"), MakeLayout(), {40, 20, 60, 30}, parentRCPtr);
        // The rectangle stored for "d" already contains the scroll, because it is docked on both
        // axes. An undocked control that refers to it sees its start less the scroll: 70 - 10 = 60
        // on x and 50 - 30 = 20 on y.
        dockedRCPtr = MakeControl(
            QSW("d"), MakeLayout([](Layout& l) { l.docked[0] = l.docked[1] = true; }), {70, 50, 20, 10}, parentRCPtr);
    }

    // Solves against the scrolled parent. The frame rectangle, client size and pointer are left
    // empty, as they serve the cases without a parent. The status is checked with EXPECT because
    // ASSERT macros can be used only in functions that return void.
    DoubleRect Solve(const RCPtr<Layout>& layoutRCPtr, double scale) const
    {
        DoubleRect out;
        EXPECT_EQ(Layout::ComputeRect(layoutRCPtr, parentRCPtr, {}, {}, {}, scale, out), QS_S_OK);
        return out;
    }

    RCPtr<PlacedControl> parentRCPtr;
    // Kept as a field so that the generated test can move this control between rounds and let
    // references to it meet extreme rectangles.
    RCPtr<PlacedControl> siblingRCPtr;
    RCPtr<PlacedControl> dockedRCPtr;
};

// Each reference kind on x, at anchors 0, 0.5 and 1; y keeps the defaults (position
// Client 0, size Self 40), so it is {0, 40 x scale} throughout.
TEST_F(ScrolledParent, EveryReferenceKindAtThreeAnchors)
{
    // One row stands for three solves, one for each anchor. The record's own anchor is overwritten
    // in the loop, so a row leaves it at 0.
    struct Case {
        const char* name;
        Layout::PositionRecord position;
        Layout::SizeRecord size;
        bool docked;
        double scale;
        double x[3]; // at anchors 0, 0.5, 1
        double width[3];
    };
    // Shared by the size rows. It puts the anchor point at 10, or at 15 at scale 1.5, so each far
    // edge below is measured from there.
    const auto client10 = Pos(PosRef::Client, 0, 10);
    const auto self20 = Size(SizeRef::Self, 0, 20);
    // Worked rows: a Client size of 0.5 ends at 100, so from 10 it is 90 wide. At anchor 0.5 just
    // half the width lies past the anchor point, so the width is 90 / 0.5 = 180 and the start 10 -
    // 90 = -80. The SiblingHeight row at anchor 0.5 runs from 0.5 to 19.5; the edges round to 1
    // and 20, giving x 1 and width 19.
    const Case cases[] = {
        // Positions, with an absolute size of 20 that the anchor shifts but never divides.
        {"Client: half the client width", Pos(PosRef::Client, 0.5f, 4), self20, false, 1, {104, 94, 84}, {20, 20, 20}},
        {"Client at scale 1.5", Pos(PosRef::Client, 0.5f, 4), self20, false, 1.5, {106, 91, 76}, {30, 30, 30}},
        {"Client, docked: the scroll is added", Pos(PosRef::Client, 0.5f, 4), self20, true, 1, {114, 104, 94},
         {20, 20, 20}},
        {"Parent: a quarter of the outer width", Pos(PosRef::Parent, 0.25f, 4), self20, false, 1, {54, 44, 34},
         {20, 20, 20}},
        {"Parent at scale 1.5", Pos(PosRef::Parent, 0.25f, 4), self20, false, 1.5, {56, 41, 26}, {30, 30, 30}},
        {"Sibling: the middle of s", Pos(PosRef::Sibling, 0.5f, 4, QSW("s")), self20, false, 1, {74, 64, 54},
         {20, 20, 20}},
        {"Sibling at scale 1.5", Pos(PosRef::Sibling, 0.5f, 4, QSW("s")), self20, false, 1.5, {76, 61, 46},
         {30, 30, 30}},
        {"Sibling at scale 1.5, docked", Pos(PosRef::Sibling, 0.5f, 4, QSW("s")), self20, true, 1.5, {86, 71, 56},
         {30, 30, 30}},
        {"Sibling docked itself: its start less the scroll", Pos(PosRef::Sibling, 1, 4, QSW("d")), self20, false, 1,
         {84, 74, 64}, {20, 20, 20}},
        {"Sibling missing: the offset alone", Pos(PosRef::Sibling, 0.5f, 4, QSW("nobody")), self20, false, 1,
         {4, -6, -16}, {20, 20, 20}},
        {"Sibling missing at scale 1.5", Pos(PosRef::Sibling, 0.5f, 4, QSW("nobody")), self20, false, 1.5,
         {6, -9, -24}, {30, 30, 30}},
        // Sizes, from an anchor point at 10 x scale: a far edge past the anchor point
        // divides by 1 - anchor, and anchor 1 cannot reach it.
        {"Client size: far edge at half the client", client10, Size(SizeRef::Client, 0.5f, 0), false, 1,
         {10, -80, 10}, {90, 180, 0}},
        {"Client size at scale 1.5", client10, Size(SizeRef::Client, 0.5f, 0), false, 1.5, {15, -70, 15},
         {85, 170, 0}},
        {"Client size, docked", client10, Size(SizeRef::Client, 0.5f, 0), true, 1, {20, -70, 20}, {90, 180, 0}},
        {"Parent size: the outer width less 10", client10, Size(SizeRef::Parent, 1, -10), false, 1, {10, -170, 10},
         {180, 360, 0}},
        {"Parent size at scale 1.5", client10, Size(SizeRef::Parent, 1, -10), false, 1.5, {15, -155, 15},
         {170, 340, 0}},
        {"Sibling size: to the middle of s, plus 2", client10, Size(SizeRef::Sibling, 0.5f, 2, QSW("s")), false, 1,
         {10, -52, 10}, {62, 124, 0}},
        {"Sibling size at scale 1.5", client10, Size(SizeRef::Sibling, 0.5f, 2, QSW("s")), false, 1.5, {15, -43, 15},
         {58, 116, 0}},
        {"Sibling size against the docked d", client10, Size(SizeRef::Sibling, 1, 0, QSW("d")), false, 1,
         {10, -60, 10}, {70, 140, 0}},
        {"Sibling size missing: far edge at the offset", client10, Size(SizeRef::Sibling, 0.5f, 50, QSW("nobody")),
         false, 1, {10, -30, 10}, {40, 80, 0}},
        {"Sibling size missing at scale 1.5", client10, Size(SizeRef::Sibling, 0.5f, 50, QSW("nobody")), false, 1.5,
         {15, -45, 15}, {60, 120, 0}},
        // Sizes taken from a sibling's width or height: not divided, only shifted.
        {"SiblingWidth: half of 60, plus 4", client10, Size(SizeRef::SiblingWidth, 0.5f, 4, QSW("s")), false, 1,
         {10, -7, -24}, {34, 34, 34}},
        {"SiblingWidth at scale 1.5", client10, Size(SizeRef::SiblingWidth, 0.5f, 4, QSW("s")), false, 1.5,
         {15, -3, -21}, {36, 36, 36}},
        {"SiblingHeight on x: half of 30, plus 4", client10, Size(SizeRef::SiblingHeight, 0.5f, 4, QSW("s")), false,
         1, {10, 1, -9}, {19, 19, 19}},
        {"SiblingHeight at scale 1.5", client10, Size(SizeRef::SiblingHeight, 0.5f, 4, QSW("s")), false, 1.5,
         {15, 5, -6}, {21, 21, 21}},
        {"SiblingWidth missing: the offset alone", client10, Size(SizeRef::SiblingWidth, 0.5f, 4, QSW("nobody")),
         false, 1.5, {15, 12, 9}, {6, 6, 6}},
        {"SiblingWidth below zero is 0", client10, Size(SizeRef::SiblingWidth, -1, 0, QSW("s")), false, 1,
         {10, 10, 10}, {0, 0, 0}},
    };
    // These three values are exact in binary floating point, so the expected rectangles need no
    // tolerance.
    const float anchors[3] = {0.0f, 0.5f, 1.0f};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << c.name << ", anchor " << anchors[i]);
            // A fresh layout for each anchor keeps one solve from affecting the next. The name,
            // scale and anchor in the trace above identify which of a row's three rectangles
            // failed.
            const RCPtr<Layout> layoutRCPtr = MakeLayout([&](Layout& l) {
                l.position[0] = c.position;
                // Has to follow the assignment of the whole record, which would otherwise put the
                // anchor back to 0.
                l.position[0].anchor = anchors[i];
                l.size[0] = c.size;
                // Docks x alone. The parent's y scroll of 30 must therefore not show up, and y
                // stays 0 in the expected rectangle.
                l.docked[0] = c.docked;
            });
            ExpectRect(Solve(layoutRCPtr, c.scale), {c.x[i], 0, c.width[i], 40 * c.scale});
        }
    }
}

// The cases the placement rules single out, some under the scrolled parent and some
// against a window's frame: outer rectangle {-5, 0, 100, 80} (so its client origin lies
// 5 pixels in), client 100 x 80, pointer at (33, 44).
TEST_F(ScrolledParent, SingledOutCases)
{
    // Holds complete rectangles rather than x values, since these cases also vary y and the choice
    // of parent.
    struct Case {
        const char* name;
        // Chooses between the fixture's scrolled parent and no parent at all. In the second case
        // the frame, client size and pointer given to ComputeRect stand in as references.
        bool underParent;
        double scale;
        std::function<void(Layout&)> setUp;
        DoubleRect expected;
    };
    // Without a parent, the Parent size row ends at -5 + 100 - 10 = 85, and since its position is
    // 0 the width is 85. The row with the missing sibling starts at 7 x 1.5 = 10.5, which rounds
    // to 11; its far edge 10.5 + 24 = 34.5 rounds to 35, so the width stays 24.
    const Case cases[] = {
        {"default descriptor", true, 1, {}, {0, 0, 16, 40}},
        {"default descriptor at scale 1.5", true, 1.5, {}, {0, 0, 24, 60}},
        {"centred on the client's middle", false, 1,
         [](Layout& l) {
             // The anchor point is 0.5 x 100 = 50 and the anchor takes off half of the 20 width,
             // which leaves x at 40.
             l.position[0] = Pos(PosRef::Client, 0.5f, 0);
             l.position[0].anchor = 0.5f;
             l.size[0] = Size(SizeRef::Self, 0, 20);
         },
         {40, 0, 20, 40}},
        {"Parent size from an origin 5 before the client", false, 1,
         [](Layout& l) { l.size[0] = Size(SizeRef::Parent, 1, -10); }, {0, 0, 85, 40}},
        {"anchor 1, far edge before the anchor point", true, 1,
         [](Layout& l) {
             // At anchor 1 the control ends at its anchor point, here 200. The size's edge lies at
             // 0.5 x 200 = 100, before that point, so the control spans the gap between them: x
             // 100, width 100.
             l.position[0] = Pos(PosRef::Client, 1, 0);
             l.position[0].anchor = 1;
             l.size[0] = Size(SizeRef::Client, 0.5f, 0);
         },
         {100, 0, 100, 40}},
        {"anchor 1, far edge after the anchor point", true, 1,
         [](Layout& l) {
             // The opposite order: the edge at 200 lies after the anchor point at 10. A control
             // that ends at 10 cannot reach it, so the width becomes 0 and x stays at 10. Dividing
             // by 1 - anchor is not possible here, as it would divide by zero.
             l.position[0] = Pos(PosRef::Client, 0, 10);
             l.position[0].anchor = 1;
             l.size[0] = Size(SizeRef::Client, 1, 0);
         },
         {10, 0, 0, 40}},
        {"near edge 2.5 rounds up", true, 1,
         [](Layout& l) {
             // Both edges are rounded and the width is their difference: 2.5 becomes 3, 12.5
             // becomes 13, and the width remains 10.
             l.position[0] = Pos(PosRef::Client, 0, 2.5);
             l.size[0] = Size(SizeRef::Self, 0, 10);
         },
         {3, 0, 10, 40}},
        {"near edge -2.5 rounds down, the far edge 7.5 up", true, 1,
         [](Layout& l) {
             // Half-way values round away from zero on both sides, so -2.5 becomes -3 while 7.5
             // becomes 8. The width is 8 - (-3) = 11, one more than the 10 asked for, because
             // edges are rounded and not widths.
             l.position[0] = Pos(PosRef::Client, 0, -2.5);
             l.size[0] = Size(SizeRef::Self, 0, 10);
         },
         {-3, 0, 11, 40}},
        {"~HGT~ on x takes the sibling's height", true, 1,
         [](Layout& l) { l.size[0] = Size(SizeRef::SiblingHeight, 1, 0, QSW("s")); }, {0, 0, 30, 40}},
        {"~WID~ on y takes the sibling's width", true, 1,
         [](Layout& l) { l.size[1] = Size(SizeRef::SiblingWidth, 1, 0, QSW("s")); }, {0, 0, 16, 60}},
        {"missing sibling: at the scaled offset", true, 1.5,
         [](Layout& l) { l.position[0] = Pos(PosRef::Sibling, 0, 7, QSW("nobody")); }, {11, 0, 24, 60}},
        {"docked on y under a parent scrolled by 30", true, 1, [](Layout& l) { l.docked[1] = true; },
         {0, 30, 16, 40}},
        {"below a sibling docked on y", true, 1,
         [](Layout& l) { l.position[1] = Pos(PosRef::Sibling, 0, 0, QSW("d")); }, {0, 20, 16, 40}},
        {"without a parent, Parent positions count from the origin", false, 1,
         [](Layout& l) {
             // The frame starts at -5 and is 100 wide, so half of it lies at -5 + 50 = 45. The
             // Client position on y counts from 0 instead: half of 80 is 40.
             l.position[0] = Pos(PosRef::Parent, 0.5f, 0);
             l.position[1] = Pos(PosRef::Client, 0.5f, 0);
         },
         {45, 40, 16, 40}},
        {"without a parent, a sibling position is the pointer", false, 1,
         [](Layout& l) { l.position[0] = Pos(PosRef::Sibling, 0, 4, QSW("s")); }, {37, 0, 16, 40}},
        {"without a parent, a sibling size ends at the pointer", false, 1,
         [](Layout& l) { l.size[0] = Size(SizeRef::Sibling, 0.5f, 10, QSW("s")); }, {0, 0, 43, 40}},
        {"without a parent, SiblingWidth is the offset", false, 1,
         [](Layout& l) { l.size[0] = Size(SizeRef::SiblingWidth, 1, 12, QSW("s")); }, {0, 0, 12, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<Layout> layoutRCPtr = MakeLayout(c.setUp);
        if (c.underParent) {
            ExpectRect(Solve(layoutRCPtr, c.scale), c.expected);
        } else {
            // The five arguments after the layout are no parent, the outer frame, the client size,
            // the pointer and the scale. A sibling position then starts from the pointer, 33 + 4 =
            // 37, and the fraction of a sibling size adds nothing: 33 + 10 = 43.
            DoubleRect out;
            ASSERT_EQ(Layout::ComputeRect(layoutRCPtr, nullptr, {-5, 0, 100, 80}, {100, 80}, {33, 44}, c.scale, out),
                      QS_S_OK);
            ExpectRect(out, c.expected);
        }
    }
}

TEST_F(ScrolledParent, MissingLayoutLeavesTheOutputAlone)
{
    // Four different non-zero values, so that a cleared, swapped or partly written output would
    // show.
    DoubleRect out{1, 2, 3, 4};
    EXPECT_EQ(Layout::ComputeRect(nullptr, parentRCPtr, {}, {}, {}, 1, out), QS_E_INVALIDARG);
    ExpectRect(out, {1, 2, 3, 4});
}

// A bad skin may misplace a control, but every coordinate that leaves the solver is a
// whole number: a non-finite one becomes 0, and huge ones are never pushed through an
// integer.
TEST_F(ScrolledParent, NonFiniteAndHugeInputs)
{
    // The expected rectangle is part of each row because being whole and finite is not enough: the
    // axis that got good input must still come out as usual.
    struct Case {
        const char* name;
        double scale;
        std::function<void(Layout&)> setUp;
        DoubleRect expected;
    };
    // 3e38 as a float, times the client width: whole already, far past any integer.
    const double hugeFarEdge = static_cast<double>(3e38f) * 200;
    // Edges are cleaned one by one, and the width follows from them. With an infinite size at
    // anchor 0 the near edge is 0 and the far edge becomes 0, hence width 0. With an offset of
    // 1e300, adding 16 does not change the double, so both edges are equal and the width is 0
    // again. For 3e15 + 0.5 the edges round to 3e15 + 1 and 3e15 + 17, which keeps the width at
    // 16.
    const Case cases[] = {
        {"NaN offset", 1, [](Layout& l) { l.position[0].absOffset = kNaN; }, {0, 0, 0, 40}},
        {"infinite offset", 1, [](Layout& l) { l.position[0].absOffset = kInf; }, {0, 0, 0, 40}},
        {"NaN scale", kNaN, {}, {0, 0, 0, 0}},
        {"infinite scale times a zero offset", kInf, {}, {0, 0, 0, 0}},
        {"NaN anchor", 1, [](Layout& l) { l.position[0].anchor = std::numeric_limits<float>::quiet_NaN(); },
         {0, 0, 0, 40}},
        {"infinite relative offset", 1,
         [](Layout& l) { l.position[1].relOffset = std::numeric_limits<float>::infinity(); }, {0, 0, 16, 0}},
        {"infinite size, anchor 0", 1, [](Layout& l) { l.size[0].absOffset = kInf; }, {0, 0, 0, 40}},
        {"a size of 1e300 is whole already", 1, [](Layout& l) { l.size[0].absOffset = 1e300; }, {0, 0, 1e300, 40}},
        {"an offset of 1e300 swallows the width", 1, [](Layout& l) { l.position[0].absOffset = 1e300; },
         {1e300, 0, 0, 40}},
        {"an offset of 2^63 and more", 1, [](Layout& l) { l.position[1].absOffset = -9.3e18; },
         {0, -9.3e18, 16, 0}},
        {"just below 2^52 still rounds", 1, [](Layout& l) { l.position[0].absOffset = 3e15 + 0.5; },
         {3e15 + 1, 0, 16, 40}},
        {"relative offset times a huge far edge", 1,
         [](Layout& l) {
             // The anchor point is 0 and the far edge hugeFarEdge. Anchor 0.5 doubles the distance
             // to get the width, and half of that width lies before the anchor point, hence a
             // start of -hugeFarEdge.
             l.size[0] = Size(SizeRef::Client, 3e38f, 0);
             l.position[0].anchor = 0.5f;
         },
         {-hugeFarEdge, 0, 2 * hugeFarEdge, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoubleRect out = Solve(MakeLayout(c.setUp), c.scale);
        // Runs ahead of the exact comparison so that a fractional or non-finite coordinate is
        // reported as such, with its value, and not merely as a mismatch.
        for (double coordinate : {out.x, out.y, out.width, out.height})
            EXPECT_TRUE(IsWholeAndFinite(coordinate)) << coordinate;
        ExpectRect(out, c.expected);
    }
}

TEST(RoundHalfAwayToWhole, RoundsInFloatingPoint)
{
    struct Case {
        double value;
        double expected;
    };
    // From 2^52 upwards a double has no fractional part, so rounding must return such values
    // unchanged. A conversion through a 64-bit signed integer would not do for 2^63 or 1e300,
    // which it cannot hold. Infinities pass through here; turning them into 0 is left to the
    // solver.
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.4, 2},
        {-0.4, 0},
        {4503599627370495.5, 4503599627370496.0}, // the last half below 2^52
        {4503599627370497.0, 4503599627370497.0},
        {9223372036854775808.0, 9223372036854775808.0}, // 2^63: no integer holds it
        {-1e300, -1e300},
        {kInf, kInf},
        {-kInf, -kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundHalfAwayToWhole(c.value), c.expected);
    }
    // The table cannot see this: -0.0 equals 0, so the row for -0.4 would pass with either sign.
    // The result must be a positive zero.
    EXPECT_FALSE(std::signbit(RoundHalfAwayToWhole(-0.4)));
    EXPECT_TRUE(std::isnan(RoundHalfAwayToWhole(kNaN)));
}

// A control with three children for the limits to measure: "c1" and "c2" clip and
// reach 60 and 70 on x; "c3" does not clip and reaches 500.
class LimitedControl : public ::testing::Test {
protected:
    // The largest extent among the clipping children is that of "c2", 30 + 40 = 70. The 500 of
    // "c3" must stay out of the group's extent but count when "c3" is named alone.
    void SetUp() override
    {
        controlRCPtr = MakeControl(QSW("panel"), MakeLayout(), {0, 0, 300, 50});
        // The clip flag is copied in the lambda's capture as clip = clip because C++17 does not
        // let a lambda capture a structured binding by its plain name.
        for (const auto& [name, rect, clip] : {std::tuple{QSW("c1"), DoubleRect{10, 0, 50, 10}, true},
                                               std::tuple{QSW("c2"), DoubleRect{30, 0, 40, 10}, true},
                                               std::tuple{QSW("c3"), DoubleRect{0, 0, 500, 10}, false}})
            children.push_back(MakeControl(name, MakeLayout([clip = clip](Layout& l) { l.clip = clip; }), rect,
                                           controlRCPtr));
        // Has its own layout, so limits set on it do not reach the panel. Its children's extent
        // has nothing to measure and is 0.
        bareRCPtr = MakeControl(QSW("bare"), MakeLayout(), {0, 0, 300, 50});
    }

    RCPtr<PlacedControl> controlRCPtr;
    RCPtr<PlacedControl> bareRCPtr;
    // Holds a reference to each child for as long as the fixture lives.
    std::vector<RCPtr<PlacedControl>> children;
};

// A row shared by the minimum and maximum tables, for x alone: the limit and anchor go into the
// control's layout, while position and size are passed in and changed in place.
struct LimitCase {
    const char* name;
    Layout::LimitRecord limit;
    float anchor;
    double position;
    double size;
    double expectedPosition;
    double expectedSize;
    // 1 when the limit changed the axis, 0 when it had nothing to do, and QS_E_FAIL when it could
    // not be met, in which case position and size are expected unchanged.
    int32_t result;
    bool bare = false; // the control without children
};

// The growth is shared out by the anchor. From 30 to 50 is 20 more, so anchor 0.5 moves the start
// back by 10 to 90, and anchor 1 moves it by the full 20 to 80. An anchor of -0.5 fails for a
// children's limit and leaves both values as they were.
TEST_F(LimitedControl, Minimum)
{
    // The whole extent with no offset. "Children" stands for the group of children, where any
    // other name in these tables picks a single child; on the panel it measures 70 on x.
    const auto children70 = Limit(LimitRef::Child, 1, 0, QSW("Children"));
    const LimitCase cases[] = {
        {"Self, anchor 0: grows to the right", Limit(LimitRef::Self, 0, 50), 0, 100, 30, 100, 50, 1},
        {"Self, anchor 0.5: grows both ways", Limit(LimitRef::Self, 0, 50), 0.5f, 100, 30, 90, 50, 1},
        {"Self, anchor 1: grows to the left", Limit(LimitRef::Self, 0, 50), 1, 100, 30, 80, 50, 1},
        {"Self below the size", Limit(LimitRef::Self, 0, 20), 0, 100, 30, 100, 30, 0},
        {"Children, anchor 0: the clipping children's extent", children70, 0, 100, 30, 100, 70, 1},
        {"Children, anchor 0.5", children70, 0.5f, 100, 30, 80, 70, 1},
        {"Children, anchor outside 0..1", children70, -0.5f, 100, 30, 100, 30, QS_E_FAIL},
        {"far edge before the near edge, anchor 0.5", Limit(LimitRef::Child, 0, -20, QSW("Children")), 0.5f, 100, 30,
         60, 110, 1},
        {"far edge before the near edge, anchor 0", Limit(LimitRef::Child, 0, -20, QSW("Children")), 0, 100, 30, 100,
         30, QS_E_FAIL},
        {"one named child", Limit(LimitRef::Child, 1, 0, QSW("c1")), 0, 100, 30, 100, 60, 1},
        {"one named child that does not clip", Limit(LimitRef::Child, 1, 0, QSW("c3")), 0, 100, 30, 100, 500, 1},
        {"a missing child measures 0", Limit(LimitRef::Child, 1, 0, QSW("nobody")), 0, 100, 30, 100, 30, 0},
        {"an extent equal to the size", children70, 0, 100, 70, 100, 70, 0},
        {"Children of a control without children", children70, 0, 100, 30, 100, 30, 0, true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedControl& control = c.bare ? *bareRCPtr : *controlRCPtr;
        // The layout is reused from row to row, so the limit and the anchor are both set each
        // time; leaving one out would carry over the value of the row before.
        control.GetLayout()->minSize[0] = c.limit;
        control.GetLayout()->position[0].anchor = c.anchor;
        // y starts at 5 with size 10 and has no limit set by the test. Both must come back
        // untouched, which shows that a limit on x does not leak into the other axis.
        DoublePoint position{c.position, 5};
        DoublePoint size{c.size, 10};
        EXPECT_EQ(Layout::ComputeMinSize(control, position, size), c.result);
        EXPECT_EQ(position.x, c.expectedPosition);
        EXPECT_EQ(size.x, c.expectedSize);
        EXPECT_EQ(position.y, 5);
        EXPECT_EQ(size.y, 10);
    }
}

// Mirrors the minimum: what is taken off is shared out by the anchor. From 80 to 50 is 30 less, so
// the start moves by 0 at anchor 0, by 15 to 115 at anchor 0.5, and by 30 to 130 at anchor 1.
TEST_F(LimitedControl, Maximum)
{
    const auto children70 = Limit(LimitRef::Child, 1, 0, QSW("Children"));
    // A maximum of 0 means no limit, so a child that is not found, measuring 0, leaves the size
    // open instead of shrinking the control to nothing. An extent equal to the size answers 0, as
    // nothing changes.
    const LimitCase cases[] = {
        {"Self 0 never limits", Limit(LimitRef::Self, 0, 0), 0, 100, 1e6, 100, 1e6, 0},
        // No size is below 0, so a maximum below 0 is none either, as for the label's fit.
        {"Self below 0 never limits", Limit(LimitRef::Self, 0, -50), 0.5f, 100, 80, 100, 80, 0},
        {"Self, anchor 0: shrinks from the right", Limit(LimitRef::Self, 0, 50), 0, 100, 80, 100, 50, 1},
        {"Self, anchor 0.5: shrinks both ways", Limit(LimitRef::Self, 0, 50), 0.5f, 100, 80, 115, 50, 1},
        {"Self, anchor 1: shrinks from the left", Limit(LimitRef::Self, 0, 50), 1, 100, 80, 130, 50, 1},
        {"Self above the size", Limit(LimitRef::Self, 0, 50), 0, 100, 40, 100, 40, 0},
        {"Children, anchor 0", children70, 0, 100, 100, 100, 70, 1},
        {"Children, anchor 0.5", children70, 0.5f, 100, 100, 108, 77, 1},
        {"Children, far edge beyond the size", children70, 0, 100, 50, 100, 50, 0},
        {"far edge before the near edge is left open", Limit(LimitRef::Child, 0, -150, QSW("Children")), 0, 100, 100,
         100, 100, 0},
        {"a missing child measures 0", Limit(LimitRef::Child, 1, 0, QSW("nobody")), 0, 100, 100, 100, 100, 0},
        {"an extent equal to the size", children70, 0, 100, 70, 100, 70, 0},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedControl& control = c.bare ? *bareRCPtr : *controlRCPtr;
        // Only the maximum is set here; the minimum is not involved, because ComputeMaxSize is
        // called on its own.
        control.GetLayout()->maxSize[0] = c.limit;
        control.GetLayout()->position[0].anchor = c.anchor;
        DoublePoint position{c.position, 5};
        DoublePoint size{c.size, 10};
        EXPECT_EQ(Layout::ComputeMaxSize(control, position, size), c.result);
        EXPECT_EQ(position.x, c.expectedPosition);
        EXPECT_EQ(size.x, c.expectedSize);
        EXPECT_EQ(position.y, 5);
        EXPECT_EQ(size.y, 10);
    }
}

// The minimum's answer is the last axis's that did something: a change on y outweighs
// a failure on x, and a failure on y outweighs a change on x.
TEST_F(LimitedControl, MinimumAnswersForTheLastAxisThatActed)
{
    // A reference into the control's own layout, so the assignments in the loop are what
    // ComputeMinSize reads.
    Layout& layout = *controlRCPtr->GetLayout();
    const auto failing = Limit(LimitRef::Child, 1, 0, QSW("Children")); // with anchor -0.5
    const auto growing = Limit(LimitRef::Self, 0, 50);
    // Runs both orders on one control. All four fields are reassigned in each pass, so nothing of
    // the first order is left in the second.
    for (const bool failFirst : {true, false}) {
        SCOPED_TRACE(failFirst ? "x fails, y grows" : "x grows, y fails");
        // c1 and c2 reach 10 on y, so a failing y needs a size below that.
        layout.minSize[0] = failFirst ? failing : growing;
        layout.minSize[1] = failFirst ? growing : failing;
        layout.position[0].anchor = failFirst ? -0.5f : 0.0f;
        layout.position[1].anchor = failFirst ? 0.0f : -0.5f;
        DoublePoint position{100, 100};
        // Below both children's extents, 70 on x and 10 on y, and below the Self minimum of 50, so
        // whichever limit an axis gets has something to do.
        DoublePoint size{30, 5};
        EXPECT_EQ(Layout::ComputeMinSize(*controlRCPtr, position, size), failFirst ? 1 : QS_E_FAIL);
        // The axis that can grow must reach 50 in both orders. When x fails first, this shows that
        // the failure does not keep y from being handled.
        EXPECT_EQ(failFirst ? size.y : size.x, 50);
    }
}

TEST(ChildrenExtent, MeasuresFromTheScrolledClientArea)
{
    // Scrolled by (10, 20): "a" clips, "b" does not, "c" clips and is docked on both axes.
    const RCPtr<PlacedControl> panelRCPtr = MakeControl(QSW("panel"), MakeLayout(), {0, 0, 300, 200});
    // The scroll is subtracted from each child's start when the extent is measured, and once more
    // for a docked child.
    panelRCPtr->SetTestScrollOffset({10, 20});
    // The order of creation gives the indices used below: a is 0, b is 1 and c is 2.
    const auto a = MakeControl(QSW("a"), MakeLayout(), {50, 40, 30, 20}, panelRCPtr);
    const auto b = MakeControl(QSW("b"), MakeLayout([](Layout& l) { l.clip = false; }), {100, 10, 50, 5}, panelRCPtr);
    const auto c = MakeControl(QSW("c"), MakeLayout([](Layout& l) { l.docked[0] = l.docked[1] = true; }),
                               {20, 60, 10, 10}, panelRCPtr);
    struct Case {
        const char* name;
        int32_t first;
        int32_t last;
        bool vertical;
        double expected;
    };
    // On x, a reaches 50 - 10 + 30 = 70, b reaches 100 - 10 + 50 = 140 and c reaches 20 - 10 - 10
    // + 10 = 10. Over the full range b is skipped, so the answer is 70; a range of one child
    // counts it whatever its clip flag. Negative or reversed ranges measure 0.
    const Case cases[] = {
        {"all on x: b does not clip, c's scroll counts twice", 0, 2, false, 70},
        {"all on y", 0, 2, true, 40},
        {"b alone counts though it does not clip", 1, 1, false, 140},
        {"a and b: b skipped", 0, 1, false, 70},
        {"c alone on y: 60 - 20 - 20 + 10", 2, 2, true, 30},
        {"first below 0", -1, 2, false, 0},
        {"last below 0", 0, -1, false, 0},
        {"reversed range", 2, 1, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(panelRCPtr->GetChildrenExtent(k.first, k.last, k.vertical), k.expected);
    }
}

TEST(ChildrenExtent, NoMoreThanMachineEpsilonIsNothing)
{
    const RCPtr<PlacedControl> panelRCPtr = MakeControl(QSW("panel"), MakeLayout(), {0, 0, 300, 200});
    // The width is exactly the machine epsilon and counts as nothing, while the height is slightly
    // above it and is returned as it is. Together they pin the comparison to strictly greater.
    const auto tiny = MakeControl(QSW("tiny"), MakeLayout(), {0, 0, 2.220446049250313e-16, 3e-16}, panelRCPtr);
    const auto left = MakeControl(QSW("left"), MakeLayout(), {-50, -50, 20, 20}, panelRCPtr);
    EXPECT_EQ(panelRCPtr->GetChildrenExtent(0, 0, false), 0);
    EXPECT_EQ(panelRCPtr->GetChildrenExtent(0, 0, true), 3e-16);
    // Children wholly before the origin: the extent starts at 0 and stays there.
    EXPECT_EQ(panelRCPtr->GetChildrenExtent(1, 1, false), 0);
}

// A root 400 x 300 with two children, A (against the client area) and B (right of A,
// half A's height), and grandchildren placed against their parent, the client area and
// a named sibling; solved top down as a layout pass does.
// A child sized 1.0 of a 120-wide parent is 120 wide, whether against the parent or its
// client area, at either scale, through the whole layout pass (limits and pixel
// snapping included). A size record set up with only its reference and fraction keeps
// its default absolute offset, 16 on x, and ends 16 past the parent: that is how a
// width of 136 comes about.
TEST(LayoutSolver, AChildSizedOneOfItsParentIsAsWideAsIt)
{
    // The width expected is what comes out at the given scale. The parent's 120 is already in
    // pixels and is not scaled again; an offset would be, but it is 0 in the rows at scale 1.5.
    struct Case {
        const char* name;
        SizeRef reference;
        double absOffset;
        double scale;
        double width;
    };
    const Case cases[] = {
        {"client", SizeRef::Client, 0, 1, 120},
        {"parent", SizeRef::Parent, 0, 1, 120},
        {"client at scale 1.5", SizeRef::Client, 0, 1.5, 120},
        {"parent at scale 1.5", SizeRef::Parent, 0, 1.5, 120},
        {"client, the default offset kept", SizeRef::Client, 16, 1, 136},
    };
    const RCPtr<PlacedControl> parentRCPtr = MakeControl(QSW("parent"), MakeLayout(), {0, 0, 120, 80});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the fields one at a time, not through a whole new record, because the last row
        // depends on the default offset of 16 staying in place: 120 + 16 = 136.
        const RCPtr<Layout> layoutRCPtr = MakeLayout([&](Layout& l) {
            l.size[0].reference = c.reference;
            l.size[0].relOffset = 1.0f;
            if (c.absOffset != 16)
                l.size[0].absOffset = c.absOffset;
        });
        DoubleRect solved;
        ASSERT_EQ(Layout::ComputeRect(layoutRCPtr, parentRCPtr, {}, {}, {}, c.scale, solved), QS_S_OK);
        EXPECT_EQ(solved.width, c.width);
        // UpdateLayout takes no scale, so the full pass is compared only for rows at scale 1. The
        // child starts with an empty rectangle, which means that the width read back must come
        // from the pass itself.
        if (c.scale == 1) {
            const RCPtr<PlacedControl> childRCPtr = MakeControl(QSW("child"), layoutRCPtr, {}, parentRCPtr);
            EXPECT_EQ(childRCPtr->UpdateLayout(), QS_S_OK);
            EXPECT_EQ(childRCPtr->GetRect().width, c.width);
            // The parent serves all rows, so the child leaves it before the next row adds another
            // of the same name.
            childRCPtr->SetParent(nullptr);
        }
    }
}

// Results are rounded before anything else refers to them, and the error carries on. At scale 1.5,
// A ends at 200 - 22.5 = 177.5, rounded to 178, so its width is 163. B then starts at 15 + 163 +
// 7.5 = 185.5, rounded to 186.
TEST(LayoutSolver, ThreeLevelTreeAtTwoScales)
{
    const RCPtr<Layout> aLayout = MakeLayout([](Layout& l) {
        l.position[0] = Pos(PosRef::Client, 0, 10);
        l.position[1] = Pos(PosRef::Client, 0, 10);
        l.size[0] = Size(SizeRef::Client, 0.5f, -15);
        l.size[1] = Size(SizeRef::Client, 1, -10);
    });
    const RCPtr<Layout> bLayout = MakeLayout([](Layout& l) {
        l.position[0] = Pos(PosRef::Sibling, 1, 5, QSW("A"));
        l.position[1] = Pos(PosRef::Sibling, 0, 0, QSW("A"));
        l.size[0] = Size(SizeRef::Client, 1, -10);
        l.size[1] = Size(SizeRef::SiblingHeight, 0.5f, 0, QSW("A"));
    });
    // Centred on half of A's width. At scale 1 that is 87.5 - 20 = 67.5, rounded to 68, with the
    // far edge 107.5 rounded to 108, so the width stays 40.
    const RCPtr<Layout> a1Layout = MakeLayout([](Layout& l) {
        l.position[0] = Pos(PosRef::Parent, 0.5f, 0);
        l.position[0].anchor = 0.5f;
        l.position[1] = Pos(PosRef::Client, 0, 5);
        l.size[0] = Size(SizeRef::Self, 0, 40);
        l.size[1] = Size(SizeRef::Self, 0, 20);
    });
    const RCPtr<Layout> a2Layout = MakeLayout([](Layout& l) {
        l.position[1] = Pos(PosRef::Sibling, 1, 5, QSW("A1"));
        l.size[0] = Size(SizeRef::Client, 1, 0);
        l.size[1] = Size(SizeRef::Client, 1, -5);
    });
    // Anchored by its far edge, 5 before the end of B: at scale 1 that is 200 - 5 - 50 = 145. Its
    // height is half of B's, and 67.5 at scale 1.5 becomes 68.
    const RCPtr<Layout> b1Layout = MakeLayout([](Layout& l) {
        l.position[0] = Pos(PosRef::Client, 1, -5);
        l.position[0].anchor = 1;
        l.size[0] = Size(SizeRef::Self, 0, 50);
        l.size[1] = Size(SizeRef::Parent, 0.5f, 0);
    });

    struct Expected {
        double scale;
        DoubleRect a, b, a1, a2, b1;
    };
    const Expected expectations[] = {
        {1, {10, 10, 175, 280}, {190, 10, 200, 140}, {68, 5, 40, 20}, {0, 30, 175, 245}, {145, 0, 50, 70}},
        {1.5, {15, 15, 163, 270}, {186, 15, 199, 135}, {52, 8, 60, 30}, {0, 46, 163, 217}, {117, 0, 75, 68}},
    };
    for (const Expected& e : expectations) {
        SCOPED_TRACE(e.scale);
        // A new tree for each scale, so no rectangle solved at the previous scale can be read by
        // mistake. The layouts are shared.
        const RCPtr<PlacedControl> rootRCPtr = MakeControl(QSW("root"), MakeLayout(), {0, 0, 400, 300});
        const auto a = MakeControl(QSW("A"), aLayout, {}, rootRCPtr);
        const auto b = MakeControl(QSW("B"), bLayout, {}, rootRCPtr);
        const auto a1 = MakeControl(QSW("A1"), a1Layout, {}, a);
        const auto a2 = MakeControl(QSW("A2"), a2Layout, {}, a);
        const auto b1 = MakeControl(QSW("B1"), b1Layout, {}, b);
        // The order matters: parents come before their children, and a sibling before the one that
        // names it, A before B and A1 before A2. Otherwise a reference would read a rectangle that
        // is still empty.
        const std::pair<RCPtr<PlacedControl>, DoubleRect> order[] = {{a, e.a}, {b, e.b}, {a1, e.a1}, {a2, e.a2},
                                                                     {b1, e.b1}};
        for (const auto& [controlRCPtr, expected] : order) {
            SCOPED_TRACE(controlRCPtr->GetName().ToUtf8().GetString());
            DoubleRect out;
            ASSERT_EQ(Layout::ComputeRect(controlRCPtr->GetLayout(), controlRCPtr->GetParent(), {}, {}, {}, e.scale,
                                          out),
                      QS_S_OK);
            ExpectRect(out, expected);
            // Stores the result in the control, since later solves read the rectangles of their
            // parent and siblings from there.
            controlRCPtr->SetTestRect(out);
        }
    }
}

// Generated layouts, deterministic: the solver's output is always whole and finite, and
// a Self maximum holds whatever the minimum asked for.
double Draw(std::mt19937& random)
{
    static const double kTroublesome[] = {0, -0.0, 0.5, -0.5, 1, 2.5, -2.5, 1e20, -1e20, 4503599627370495.5,
                                          9.3e18, 1e300, -1e300, kNaN, kInf, -kInf};
    // Twice as many outcomes as troublesome values, so about half of the draws are extreme or
    // special and the rest ordinary numbers between -500 and 500. If the table grows, this range
    // and the comparison below must follow.
    std::uniform_int_distribution<int> pick(0, 31);
    const int choice = pick(random);
    if (choice < 16)
        return kTroublesome[choice];
    return std::uniform_real_distribution<double>(-500, 500)(random);
}

// Out of a float's range is infinite, without a conversion that overflows.
float DrawFloat(std::mt19937& random)
{
    const double value = Draw(random);
    // A NaN makes this comparison false and goes on to the cast, which keeps it a NaN. Finite
    // values such as 1e300 become an infinity with their own sign.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

const WChar* DrawName(std::mt19937& random)
{
    // Names from both fixtures plus one that neither has. A name known to one fixture is a missing
    // one in the other, so both outcomes come up.
    static const WChar* const kNames[] = {QSW("s"), QSW("d"), QSW("nobody"), QSW("Children"), QSW("c1")};
    return kNames[std::uniform_int_distribution<int>(0, 4)(random)];
}

// Fills both axes with any mix of kinds, including those that mean little together. The moduli 3
// and 6 match the number of position and size kinds the tables above use; a new kind would not be
// drawn until they are raised.
void DrawLayout(std::mt19937& random, Layout& l)
{
    for (int axis = 0; axis < 2; ++axis) {
        l.docked[axis] = random() % 2 == 0;
        l.position[axis] = {DrawFloat(random), static_cast<PosRef>(random() % 3),
                            WString(DrawName(random)), DrawFloat(random), Draw(random)};
        l.size[axis] = {static_cast<SizeRef>(random() % 6), WString(DrawName(random)), DrawFloat(random),
                        Draw(random)};
    }
}

TEST_F(ScrolledParent, GeneratedLayoutsGiveWholeFiniteRectangles)
{
    // The fixed seed lets the same build repeat its sequence, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        const RCPtr<Layout> layoutRCPtr = MakeLayout([&](Layout& l) { DrawLayout(random, l); });
        // Every fourth round draws a scale that may be zero, negative or non-finite. Those rounds
        // have a parent; the rounds without one, the odd ones, use 1.5.
        const double scale = round % 4 == 0 ? Draw(random) : 1.5;
        // The sibling moves too, so references to it meet huge and non-finite rectangles.
        siblingRCPtr->SetTestRect({Draw(random), Draw(random), Draw(random), Draw(random)});
        DoubleRect out;
        ASSERT_EQ(Layout::ComputeRect(layoutRCPtr, round % 2 == 0 ? parentRCPtr : nullptr,
                                      {Draw(random), Draw(random), Draw(random), Draw(random)},
                                      {Draw(random), Draw(random)}, {Draw(random), Draw(random)}, scale, out),
                  QS_S_OK);
        for (double coordinate : {out.x, out.y, out.width, out.height})
            ASSERT_TRUE(IsWholeAndFinite(coordinate)) << "round " << round << ": " << coordinate;
    }
}

TEST_F(LimitedControl, GeneratedLimitsKeepASelfMaximum)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> finite(-1000, 1000);
    // Stays above 0 because a maximum of 0 or less means no limit, and the final assertions would
    // then not hold.
    std::uniform_real_distribution<double> maximum(0.5, 1000);
    Layout& layout = *controlRCPtr->GetLayout();
    for (int round = 0; round < 4000; ++round) {
        for (int axis = 0; axis < 2; ++axis) {
            // Two out of three anchors on average lie between -2 and 2, so they fall both inside
            // and outside 0..1; the others come from the troublesome values.
            layout.position[axis].anchor = random() % 3 == 0 ? DrawFloat(random) : static_cast<float>(finite(random) / 500);
            layout.minSize[axis] = {static_cast<LimitRef>(random() % 2), WString(DrawName(random)),
                                    DrawFloat(random), Draw(random)};
            layout.maxSize[axis] = {LimitRef::Self, WString(), 0.0f, maximum(random)};
        }
        DoublePoint position{finite(random), finite(random)};
        DoublePoint size{std::fabs(finite(random)), std::fabs(finite(random))};
        // The answer is ignored, since failing is a fair outcome for such limits. What counts is
        // that position and size remain finite, even when the minimum asked for is infinite or
        // NaN.
        Layout::ComputeMinSize(*controlRCPtr, position, size);
        ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y)) << "round " << round;
        ASSERT_TRUE(std::isfinite(size.x) && std::isfinite(size.y)) << "round " << round;
        // Runs after the minimum and on its results, so the maximum has the last word even where
        // the minimum is the larger of the two.
        Layout::ComputeMaxSize(*controlRCPtr, position, size);
        ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y)) << "round " << round;
        // The comparison is also false for a NaN, so such a size would fail here too.
        ASSERT_LE(size.x, layout.maxSize[0].absOffset) << "round " << round;
        ASSERT_LE(size.y, layout.maxSize[1].absOffset) << "round " << round;
    }
}

} // namespace LayoutSolverTests
} // namespace QS
