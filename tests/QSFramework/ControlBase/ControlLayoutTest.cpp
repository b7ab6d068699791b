// A control's layout applied: solving, snapping, the cascades of a new rectangle, the
// per-axis records at a display scale, extents, points and the scale itself.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlLayoutTests {

using TestSupport::ControlSpec;
using TestSupport::FillLayout;
using TestSupport::FixedLayout;
using TestSupport::TestApplication;

// Counts what the cascades of a rectangle change call on it.
class LCountingControl : public LControl {
public:
    using LControl::LControl;

    // Counts before handing on, so a layout that fails is counted as well. The base still does the
    // work, so rectangles and cascades stay those of LControl.
    Result UpdateLayout() override
    {
        ++layouts;
        return LControl::UpdateLayout();
    }
    // Records the size the parent announces. An empty list after a change means that the parent's
    // cascade did not reach this control.
    void OnParentSizeChanged(const IntPoint& parentSize) override
    {
        parentSizes.push_back(parentSize);
        LControl::OnParentSizeChanged(parentSize);
    }
    // Keeps the rectangle as the caller gave it, before LControl can clip it. A move or resize is
    // expected to leave two entries, one for the old area and one for the new.
    Result Invalidate(const DoubleRect& rect, bool clip) override
    {
        invalidations.push_back(rect);
        return LControl::Invalidate(rect, clip);
    }
    // Counts requests whatever their outcome, so a test can see that a child asked its parent to
    // take the focus even if the base refuses.
    Result SetFocus(bool takeFocus) override
    {
        ++focusRequests;
        return LControl::SetFocus(takeFocus);
    }
    // Sets the condition flag directly instead of calling SetFocus, so focusRequests stays as it
    // was and the window is not involved.
    void GiveFocus() { mConditions.hasFocus = true; }
    // Writes the member alone, with no layout or repaint. Positions computed afterwards must read
    // the offset afresh.
    void SetOffset(const DoublePoint& offset) { mScrollOffset = offset; }

    int layouts = 0;
    int focusRequests = 0;
    std::vector<IntPoint> parentSizes;
    std::vector<DoubleRect> invalidations;
};

// The cast is unchecked, so it holds only for controls that really are LCountingControl: those
// from Make, and children whose spec names "Test.Counting". Passing a control of another class
// would be undefined behaviour.
LCountingControl& Counting(const RCPtr<LControl>& controlRCPtr)
{
    return static_cast<LCountingControl&>(*controlRCPtr);
}

// The x position is the sibling's left edge plus relOffset times its width: next to a sibling at 0
// that is 30 wide, this control starts at 30. Width, y and height stay fixed, so a vertical move
// of the sibling leaves it where it is.
RCPtr<LLayoutDescriptor> RightOf(const WChar* sibling, double width)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(0, 0, width, 10);
    layoutRCPtr->position[0].reference = PositionReference::Sibling;
    layoutRCPtr->position[0].name = sibling;
    layoutRCPtr->position[0].relOffset = 1.0f;
    return layoutRCPtr;
}

class ControlLayoutTest : public testing::Test {
protected:
    // The class is registered before any test builds a spec. Children named "Test.Counting" in a
    // descriptor then come out as LCountingControl, which Counting relies on.
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.Counting")), &LControl::Create<LCountingControl>);
        mAppRCPtr = new TestApplication(mFactoryRCPtr);
    }
    void TearDown() override
    {
        // The application goes first, then the factory, and only then are the registries checked.
        // Locals of the test body are gone by now, so an entry left over points to a reference
        // that something still holds.
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // Makes a top control, since the parent passed is null. The class of this outermost control is
    // fixed by the template argument, that of its children by the names in the spec. The root
    // window may be null too.
    static RCPtr<LControl> Make(const ControlSpec& spec, const RCPtr<LRootWindow>& rootWindowRCPtr)
    {
        RCPtr<LControl> controlRCPtr;
        return LControl::Create<LCountingControl>(controlRCPtr, nullptr, spec.Build(), rootWindowRCPtr);
    }
    // A window of 640 x 480 at the DPI, with a root control that fills it and one child
    // at (10, 20) of 100 x 50 logical pixels.
    RCPtr<LControl> OpenPanel(uint32_t dpi)
    {
        TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
        // 96 DPI is scale 1, so 144 gives 144 / 96 = 1.5. The value is in place before the control
        // is made and put into the window.
        window.services.dpiX = dpi;
        window.services.dpiY = dpi;
        mWindow = &window;
        RCPtr<LControl> rootRCPtr =
            Make(ControlSpec(QSW("Test.Counting"), QSW("root"))
                     .Child(ControlSpec(QSW("Test.Counting"), QSW("child")).Layout(FixedLayout(10, 20, 100, 50))),
                 window.rootRCPtr);
        window.rootRCPtr->SetRootControl(rootRCPtr);
        return rootRCPtr;
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestApplication> mAppRCPtr;
    // Not owned. OpenPanel points it at the window it opened last; it stays null in tests that
    // open their window themselves.
    TestSupport::TestWindow* mWindow = nullptr;
};

TEST(SnapRectToPixels, FloorsEveryEdge)
{
    struct Case {
        const char* name;
        DoubleRect in;
        DoubleRect out;
    };
    // The third case needs a tolerance, as a plain floor would turn 2.9999999999999996 into 2. The
    // last makes sure that whole negative edges are not pushed down by one more.
    const Case kCases[] = {
        {"fractions floor, width and height follow the edges", {0.5, -0.5, 10.2, 3.0}, {0, -1, 10, 3}},
        {"a negative width turns round first", {10, 0, -4, 2}, {6, 0, 4, 2}},
        {"a hair below a whole number is that number", {0.1 + 0.2 - 0.3, 2.9999999999999996, 1, 1}, {0, 3, 1, 1}},
        {"a whole negative edge stays", {-3, -1, 2, 1}, {-3, -1, 2, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Snapping works in place, so the case's input is copied first.
        DoubleRect rect = c.in;
        SnapRectToPixels(rect);
        EXPECT_EQ(rect, c.out);
    }
}

TEST_F(ControlLayoutTest, TheRootControlFillsTheClientAreaAndChildrenScale)
{
    struct Case {
        uint32_t dpi;
        float scale;
        DoubleRect child;
    };
    // The layout's numbers are logical, the rectangles are pixels: at 1.5 the child's 10, 20, 100,
    // 50 become 15, 30, 150, 75. The root control is 640 x 480 in both cases because it fills the
    // client area, which is already in pixels.
    const Case kCases[] = {
        {96, 1.0f, {10, 20, 100, 50}},
        {144, 1.5f, {15, 30, 150, 75}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dpi);
        RCPtr<LControl> rootRCPtr = OpenPanel(c.dpi);
        EXPECT_EQ(rootRCPtr->GetScale(), c.scale);
        EXPECT_EQ(rootRCPtr->GetRect(), (DoubleRect{0, 0, 640, 480}));
        EXPECT_EQ(rootRCPtr->GetChild(QSW("child"))->GetRect(), c.child);
        // The window follows its root control's size.
        rootRCPtr->SetRect({0, 0, 300, 200});
        EXPECT_EQ(mWindow->services.windowRects.back(), (IntRect{0, 0, 300, 200}));
        // Takes the control out of its window before the next case opens a window of its own.
        mWindow->rootRCPtr->SetRootControl(nullptr);
    }
}

TEST_F(ControlLayoutTest, TheWindowIsHeldToTheSizeItsRootControlsLayoutDictates)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(96);
    LControl::PositionRecord xPosition;
    LControl::PositionRecord yPosition;
    LControl::SizeRecord xSize;
    LControl::SizeRecord ySize;
    // Both axes are read first, so that the position records can be handed back unchanged and only
    // the sizes differ.
    rootRCPtr->GetPlacement(0, xPosition, xSize);
    rootRCPtr->GetPlacement(1, yPosition, ySize);
    // A size that refers to the control itself with a relative part of 0 is a plain number, here
    // 300 by 200 pixels, and no longer depends on the window's client area.
    xSize = {SizeReference::Self, WString(), 0.0f, 300.0};
    ySize = {SizeReference::Self, WString(), 0.0f, 200.0};
    rootRCPtr->SetPlacements(xPosition, xSize, yPosition, ySize);
    EXPECT_EQ(mWindow->services.windowRects.back(), (IntRect{0, 0, 300, 200}));

    // The user drags the window larger; the layout keeps its size, so the window is
    // put back.
    mWindow->services.clientSize = {640, 480};
    // Cleared after the client size is set, so the list holds only what the call below causes.
    // Comparing the whole list also proves that the window is put back once and not repeatedly.
    mWindow->services.windowRects.clear();
    rootRCPtr->OnParentSizeChanged({640, 480});
    EXPECT_EQ(mWindow->services.windowRects, (std::vector<IntRect>{{0, 0, 300, 200}}));
}

TEST_F(ControlLayoutTest, LaterSiblingsAreLaidOutUpToTheFirstThatMoves)
{
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    RCPtr<LControl> parentRCPtr =
        Make(ControlSpec(QSW("Test.Counting"), QSW("p"))
                 .Layout(FixedLayout(0, 0, 400, 100))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("a")).Layout(FixedLayout(0, 0, 10, 10)))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("b")).Layout(RightOf(QSW("a"), 20)))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("c")).Layout(FixedLayout(100, 0, 10, 10)))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("d")).Layout(FixedLayout(200, 0, 10, 10))),
             window.rootRCPtr);
    LControl& a = *parentRCPtr->GetChild(QSW("a"));
    // Reads and resets in one go: the result is the number of layouts of b, c and d since the
    // previous call. The order is that of the names here.
    auto counts = [&] {
        std::vector<int> result;
        for (const WChar* name : {QSW("b"), QSW("c"), QSW("d")}) {
            result.push_back(Counting(parentRCPtr->GetChild(name)).layouts);
            Counting(parentRCPtr->GetChild(name)).layouts = 0;
        }
        return result;
    };
    // Throws away the layouts made while the controls were created.
    counts();
    // b moves with a; its own cascade visits c and d, so a's stops at b.
    EXPECT_EQ(a.SetRect({0, 0, 30, 10}), QS_S_OK);
    EXPECT_EQ(parentRCPtr->GetChild(QSW("b"))->GetRect(), (DoubleRect{30, 0, 20, 10}));
    // Were a's cascade to go on past b, c and d would be laid out twice and the counts would read
    // 1, 2, 2.
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
    // Nothing after a moves: a's cascade visits every one of them.
    a.SetRect({0, 5, 30, 10});
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
    // The same rectangle again changes nothing and invalidates nothing.
    Counting(parentRCPtr->GetChild(QSW("a"))).invalidations.clear();
    // 1 is the result for a call that succeeded without changing anything, as distinct from
    // QS_S_OK.
    EXPECT_EQ(a.SetRect({0, 5, 30, 10}), 1);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(Counting(parentRCPtr->GetChild(QSW("a"))).invalidations.empty());
}

// The new width differs from the old as a double, so the control takes it and repaints, but the
// difference is too small for the children to be told.
TEST_F(ControlLayoutTest, ASizeChangeBelowRoundingNoiseDoesNotReachChildren)
{
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    RCPtr<LControl> parentRCPtr =
        Make(ControlSpec(QSW("Test.Counting"), QSW("p"))
                 .Layout(FixedLayout(0, 0, 400, 100))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("fill")).Layout(FillLayout())),
             window.rootRCPtr);
    LCountingControl& parent = Counting(parentRCPtr);
    LCountingControl& fill = Counting(parentRCPtr->GetChild(QSW("fill")));
    // 1e-15 is below a double's step at 400: the change is made at 1.
    parent.SetRect({0, 0, 1, 100});
    fill.parentSizes.clear();
    parent.invalidations.clear();

    EXPECT_EQ(parent.SetRect({0, 0, 1 + 1e-15, 100}), QS_S_OK);
    EXPECT_TRUE(fill.parentSizes.empty());
    EXPECT_EQ(parent.invalidations.size(), 2u) << "the old and the new area";

    EXPECT_EQ(parent.SetRect({0, 0, 250, 100}), QS_S_OK);
    // One announcement, in whole pixels, and the filling child takes the new width from it.
    EXPECT_EQ(fill.parentSizes, (std::vector<IntPoint>{{250, 100}}));
    EXPECT_EQ(fill.GetRect(), (DoubleRect{0, 0, 250, 100}));
}

TEST_F(ControlLayoutTest, AControlShrunkToNothingHandsItsFocusToItsParent)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(96);
    LCountingControl& child = Counting(rootRCPtr->GetChild(QSW("child")));
    // Installing the root control gave it the window's focus; only the hand-over counts.
    Counting(rootRCPtr).focusRequests = 0;
    // The width is 0 but the control lacks the focus, so nothing is asked of the parent.
    child.SetRect({10, 20, 0, 50});
    EXPECT_EQ(Counting(rootRCPtr).focusRequests, 0) << "only a control with the focus hands it on";
    child.GiveFocus();
    // Now the control has the focus, but the new rectangle has an area, so it keeps it.
    child.SetRect({10, 20, 5, 50});
    EXPECT_EQ(Counting(rootRCPtr).focusRequests, 0);
    // One empty axis is enough: the width is still 5 and the height alone drops to 0.
    child.SetRect({10, 20, 5, 0});
    EXPECT_EQ(Counting(rootRCPtr).focusRequests, 1);
}

// Points count from the control's own corner, not from its parent's: the child sits at (10, 20),
// yet (0, 0) is inside it. With 100 x 50 pixels the last points inside are 99 across and 49 down.
TEST_F(ControlLayoutTest, ContainsPointIncludesOnlyTheNearEdges)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(96);
    LControl& child = *rootRCPtr->GetChild(QSW("child"));
    struct Case {
        IntPoint point;
        bool inside;
    };
    const Case kCases[] = {
        {{0, 0}, true}, {{99, 49}, true}, {{100, 0}, false}, {{0, 50}, false}, {{-1, 0}, false}, {{0, -1}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(child.ContainsPoint(c.point), c.inside);
    }
}

TEST_F(ControlLayoutTest, PlacementsAndLimitsReadBackWhatWasGivenAtAnyScale)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(144);
    LControl& child = *rootRCPtr->GetChild(QSW("child"));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_EQ(child.GetPlacement(0, position, size), QS_S_OK);
    // The layout stores logical units while the records speak pixels: 10 * 1.5 = 15 for the
    // position and 100 * 1.5 = 150 for the size.
    EXPECT_EQ(position.absOffset, 15.0);
    EXPECT_EQ(size.absOffset, 150.0);

    position.absOffset = 10.1;
    size.absOffset = 33.3;
    EXPECT_EQ(child.SetPlacement(0, position, size), QS_S_OK) << "no change reported at scale 1.5";
    // Setting divides by the scale, so 10.1 is stored as about 6.733, and reading multiplies
    // again. The round trip may differ in the last bits, hence the comparisons with a tolerance.
    EXPECT_DOUBLE_EQ(child.GetLayout()->position[0].absOffset, 10.1 / 1.5);
    LControl::PositionRecord readPosition;
    LControl::SizeRecord readSize;
    child.GetPlacement(0, readPosition, readSize);
    EXPECT_DOUBLE_EQ(readPosition.absOffset, 10.1);
    EXPECT_DOUBLE_EQ(readSize.absOffset, 33.3);
    // Snapping touches the rectangle alone: x is floored to 10 while the record still says 10.1.
    EXPECT_EQ(child.GetRect().x, 10.0);

    LControl::SizeLimitRecord minimum;
    LControl::SizeLimitRecord maximum;
    minimum.absOffset = 7.7;
    maximum.absOffset = 99.9;
    EXPECT_EQ(child.SetSizeLimits(1, minimum, maximum), QS_S_OK);
    LControl::SizeLimitRecord readMinimum;
    LControl::SizeLimitRecord readMaximum;
    ASSERT_EQ(child.GetSizeLimits(1, readMinimum, readMaximum), QS_S_OK);
    EXPECT_DOUBLE_EQ(readMinimum.absOffset, 7.7);
    EXPECT_DOUBLE_EQ(readMaximum.absOffset, 99.9);

    // Axes are 0 and 1, so 2 is the first invalid one. Three of the calls answer QS_E_INVALIDARG,
    // but SetSizeLimits answers 1, which a caller must not take for the same error code.
    EXPECT_EQ(child.GetPlacement(2, position, size), QS_E_INVALIDARG);
    EXPECT_EQ(child.SetPlacement(2, position, size), QS_E_INVALIDARG);
    EXPECT_EQ(child.GetSizeLimits(2, minimum, maximum), QS_E_INVALIDARG);
    EXPECT_EQ(child.SetSizeLimits(2, minimum, maximum), 1);
}

TEST_F(ControlLayoutTest, ADockedFlagChangeResortsTheParentsLayers)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(96);
    LControl& child = *rootRCPtr->GetChild(QSW("child"));
    // Sorted beforehand, so that a later unsorted state can only come from the placement calls.
    rootRCPtr->GetChildren().SortOrders();
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    child.GetPlacement(1, position, size);
    // The same records are given back, and the order must survive that. Only a docked flag that
    // really changes may spoil it.
    child.SetPlacement(1, position, size);
    EXPECT_TRUE(rootRCPtr->GetChildren().IsSorted());
    position.docked = true;
    child.SetPlacement(1, position, size);
    // The change merely marks the order as stale; the sorting itself waits for a later SortOrders.
    // The flag is kept per axis, here for axis 1.
    EXPECT_FALSE(rootRCPtr->GetChildren().IsSorted());
    EXPECT_TRUE(child.GetLayout()->docked[1]);
}

TEST_F(ControlLayoutTest, ExtentsFollowTheirLimitRecords)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(96);
    LControl& child = *rootRCPtr->GetChild(QSW("child"));
    // The default maximum is absolute 0, which the minimum extent reports.
    EXPECT_EQ(child.GetMinimumExtent(0), 0.0);
    LControl::SizeLimitRecord minimum;
    LControl::SizeLimitRecord maximum;
    minimum.absOffset = 40;
    maximum.absOffset = 80;
    // With 40 and 80 set, GetMinimumExtent gives the maximum record's 80 and GetPreferredExtent
    // the minimum record's 40. The names alone do not tell which record is read.
    child.SetSizeLimits(0, minimum, maximum);
    EXPECT_EQ(child.GetMinimumExtent(0), 80.0);
    // An absolute size: the minimum's value.
    EXPECT_EQ(child.GetPreferredExtent(0), 40.0);
    // A relative size: laid out without it, then put back.
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    child.GetPlacement(0, position, size);
    size.reference = SizeReference::Client;
    size.relOffset = 0.1f;
    size.absOffset = 0;
    child.SetPlacement(0, position, size);
    // The width must lie above 40 here, or the check could not tell the laid out width from the
    // extent of 40.
    const double width = child.GetRect().width;
    EXPECT_GT(width, 40.0);
    EXPECT_EQ(child.GetPreferredExtent(0), 40.0);
    // Asking for the extent changes the layout for a moment. Both the rectangle and the relative
    // part have to be back afterwards, or a mere query would resize the control.
    EXPECT_EQ(child.GetRect().width, width);
    EXPECT_EQ(child.GetLayout()->size[0].relOffset, 0.1f);
}

TEST_F(ControlLayoutTest, ChildrenBoundsAndPointsBetweenControls)
{
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    RCPtr<LLayoutDescriptor> dockedRCPtr = FixedLayout(500, 500, 10, 10);
    // Docking on one axis is enough to leave the child out; otherwise the bounds would be {500,
    // 500, 10, 10}.
    dockedRCPtr->docked[0] = true;
    RCPtr<LControl> parentRCPtr =
        Make(ControlSpec(QSW("Test.Counting"), QSW("p"))
                 .Layout(FixedLayout(100, 50, 400, 300))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("docked")).Layout(dockedRCPtr)),
             window.rootRCPtr);
    EXPECT_EQ(parentRCPtr->GetChildrenBounds(), (DoubleRect{0, 0, 0, 0})) << "no undocked child";

    RCPtr<LControl> framedRCPtr =
        Make(ControlSpec(QSW("Test.Counting"), QSW("q"))
                 .Layout(FixedLayout(100, 50, 400, 300))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("one")).Layout(FixedLayout(0, 10, 10, 10)))
                 .Child(ControlSpec(QSW("Test.Counting"), QSW("two"))
                            .Layout(FixedLayout(20, 5, 10, 10))
                            .Child(ControlSpec(QSW("Test.Counting"), QSW("leaf")).Layout(FixedLayout(3, 4, 1, 1)))),
             window.rootRCPtr);
    // "one" covers 0 to 10 across and 10 to 20 down, "two" 20 to 30 and 5 to 15. Together that is
    // 0 to 30 and 5 to 20, so the height is 15.
    EXPECT_EQ(framedRCPtr->GetChildrenBounds(), (DoubleRect{0, 5, 30, 15}));

    RCPtr<LControl> twoRCPtr = framedRCPtr->GetChild(QSW("two"));
    const RCPtr<LControl>& leafRCPtr = twoRCPtr->GetChild(QSW("leaf"));
    // A scroll offset moves the children, not the control itself, and is subtracted: 2 down puts
    // the leaf 2 pixels higher.
    Counting(twoRCPtr).SetOffset({0, 2});
    // 100 + 20 + 3 across; 50 + 5 - 2 + 4 down.
    EXPECT_EQ(leafRCPtr->GetRootPosition(), (DoublePoint{123, 57}));
    IntPoint point{1, 1};
    leafRCPtr->ConvertPointFromControl(*framedRCPtr->GetChild(QSW("one")), point);
    // one's origin (100, 60) lies (-23, 3) from leaf's.
    EXPECT_EQ(point, (IntPoint{-22, 4}));
}

TEST_F(ControlLayoutTest, ScaleStopsAtAnAncestorWhoseDescriptorIsNotScaled)
{
    RCPtr<LControl> rootRCPtr = OpenPanel(144);
    RCPtr<LLayoutDescriptor> unscaledRCPtr = FixedLayout(0, 0, 10, 10);
    // Set on "plain" alone; "inner" keeps its default and would scale if it were asked by itself.
    unscaledRCPtr->isScaled = false;
    RCPtr<LControlDescriptor> descriptorRCPtr = ControlSpec(QSW("Test.Counting"), QSW("plain"))
                                                    .Layout(unscaledRCPtr)
                                                    .Child(ControlSpec(QSW("Test.Counting"), QSW("inner")))
                                                    .Build();
    RCPtr<LControl> plainRCPtr;
    // Made with a parent and no root window of its own, unlike the controls from Make, so that its
    // scale has to be found through its ancestors.
    LControl::Create<LCountingControl>(plainRCPtr, rootRCPtr, descriptorRCPtr, nullptr);
    EXPECT_EQ(rootRCPtr->GetScale(), 1.5f);
    EXPECT_EQ(plainRCPtr->GetChild(QSW("inner"))->GetScale(), 1.0f);
    // With true the ancestors count as well and "plain" rules scaling out; with false the answer
    // is about "inner" alone.
    EXPECT_FALSE(plainRCPtr->GetChild(QSW("inner"))->UsesScaling(true));
    EXPECT_TRUE(plainRCPtr->GetChild(QSW("inner"))->UsesScaling(false));
    // The descriptor decides, not the control's copy.
    plainRCPtr->GetLayout()->isScaled = true;
    EXPECT_EQ(plainRCPtr->GetScale(), 1.0f);
    EXPECT_EQ(plainRCPtr->GetRect(), (DoubleRect{0, 0, 10, 10}));
}

TEST_F(ControlLayoutTest, ATopControlSeesTheVirtualScreenWithItsOrigin)
{
    // The screen's origin is negative, as when a second monitor stands to the left of the main
    // one.
    mAppRCPtr->SetVirtualScreenRect({-1920, -200, 3840, 1280});
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    window.services.screenOrigin = {100, 50};
    RCPtr<LLayoutDescriptor> screenRCPtr(new LLayoutDescriptor);
    for (int axis = 0; axis < 2; ++axis) {
        screenRCPtr->position[axis].reference = PositionReference::Parent;
        screenRCPtr->size[axis].reference = SizeReference::Parent;
        screenRCPtr->size[axis].relOffset = 1.0f;
        screenRCPtr->size[axis].absOffset = 0.0;
    }
    RCPtr<LControlDescriptor> descriptorRCPtr = ControlSpec(QSW("Test.Counting"), QSW("top")).Layout(screenRCPtr).Build();
    RCPtr<LControl> topRCPtr;
    LControl::Create<LCountingControl>(topRCPtr, nullptr, descriptorRCPtr, window.rootRCPtr);
    // A top control's coordinates count from the client origin, so the window's place on the
    // screen is subtracted: -1920 - 100 = -2020 and -200 - 50 = -250. The size is that of the
    // whole virtual screen.
    EXPECT_EQ(topRCPtr->GetRect(), (DoubleRect{-2020, -250, 3840, 1280}));
    // Re-applied, a top control is held where its window is: at the client origin.
    topRCPtr->SetRect({0, 0, 300, 200});
    topRCPtr->ApplyDescriptor(descriptorRCPtr);
    EXPECT_EQ(topRCPtr->GetRect().x, 0.0);
    EXPECT_EQ(topRCPtr->GetRect().y, 0.0);

    // Without a window of its own, a made top control is not laid out.
    RCPtr<LControl> loneRCPtr = Make(ControlSpec(QSW("Test.Counting"), QSW("lone")), nullptr);
    // With neither a parent nor a window there is nothing to lay the control out against, and the
    // call fails instead of guessing a size.
    EXPECT_EQ(loneRCPtr->UpdateLayout(), QS_E_FAIL);
}

} // namespace ControlLayoutTests
} // namespace QS
