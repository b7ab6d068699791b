// The scroll view on the standard-control test skin: "view" is 200 x 150 with a 16 x 16
// corner that sizes both bars and a 400 x 300 content panel; the bars show as the
// client extent needs them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace ScrollViewTests {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

constexpr double kUnbounded = 4503599627370496.0; // 2^52
// Modifier bits the wheel rows hand to Input::Wheel. In those rows kShift turns a notch into a
// page, and kAlt sends a vertical notch to the horizontal bar, unless just the vertical bar is
// shown.
constexpr uint32_t kShift = 0x08;
constexpr uint32_t kAlt = 0x40;

// A view whose protected item settings and hooks a test can reach.
class ProbeView : public LScrollView {
public:
    ProbeView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

    // MakeProbe hands back the control and not this result, so it is kept here. BrokenCorners
    // reads it to tell a failed initialisation from a good one, since the view exists in both
    // cases.
    Result Initialize() override
    {
        initializeResult = LScrollView::Initialize();
        return initializeResult;
    }
    // Stores the two settings and works nothing out, so the tests call SetExtent afterwards to get
    // ranges and steps in items. The item tests use mode 1; with a size of 0 or less the view is
    // expected to stay with pixels.
    void SetVerticalItems(int32_t mode, int32_t size)
    {
        mVerticalItemMode = mode;
        mVerticalItemSize = size;
    }
    void OnScrollBarVisibilityChanged(int32_t axis) override
    {
        // Inside UpdateScrollBars: a second pass must not start.
        hooks.push_back("bar " + std::to_string(axis) + " -> " + std::to_string(UpdateScrollBars()));
    }
    // Goes into the same list as the bar entries, so that a test can check the order of the two
    // kinds of hook as well as their number.
    void OnClientAreaChanged() override { hooks.push_back("client area"); }

    Result initializeResult = 12345;
    std::vector<std::string> hooks;
};

// Holds one view at a time. Make, MakeProbe and MakeFrom each create a view under the scene's root
// and end in BindParts, which replaces the view and bar pointers that SetExtent, Scroll, Offset
// and InView work on. A bar pointer copied before the next Make therefore belongs to an earlier
// view.
class ScrollViewTest : public ::testing::Test {
protected:
    // The skin's descriptor of that name made under the scene's root.
    RCPtr<LScrollView> Make(const WChar* name)
    {
        BindParts(RCPtr<LScrollView>::Downcast(scene.Create(name)));
        return viewRCPtr;
    }
    // The same descriptor made as a ProbeView.
    RCPtr<ProbeView> MakeProbe(const WChar* name)
    {
        RCPtr<LControl> controlRCPtr;
        // Creates the class directly from the skin's descriptor instead of going through the
        // factory's CreateChildControl, so that a ProbeView is made whatever class the descriptor
        // names.
        LControl::Create<ProbeView>(controlRCPtr, scene.Root(),
                                    scene.Factory()->FindControlDescriptor(WString(name), nullptr), nullptr);
        scene.Settle();
        BindParts(RCPtr<LScrollView>::Downcast(controlRCPtr));
        return RCPtr<ProbeView>::Downcast(controlRCPtr);
    }
    RCPtr<LScrollView> MakeFrom(const RCPtr<LControlDescriptor>& descriptorRCPtr)
    {
        RCPtr<LControl> controlRCPtr;
        scene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, scene.Root());
        scene.Settle();
        BindParts(RCPtr<LScrollView>::Downcast(controlRCPtr));
        return viewRCPtr;
    }
    void BindParts(const RCPtr<LScrollView>& created)
    {
        // Table tests make a view for each row. The view of the row before is destroyed here, when
        // its successor already exists; the comparison keeps a view that is bound a second time
        // from being destroyed.
        if (viewRCPtr && viewRCPtr != created)
            viewRCPtr->Destroy();
        viewRCPtr = created;
        // ASSERT_TRUE needs a function returning void, and on failure it leaves just this
        // function. The caller goes on, so Make and MakeFrom then return an empty pointer.
        ASSERT_TRUE(viewRCPtr);
        // A skin without a bar leaves the pointer empty, as the view "viewNoBars" shows. Tests on
        // such a view must not use hBarRCPtr or vBarRCPtr.
        hBarRCPtr = scene.Find<LScrollbar>(viewRCPtr, "hBar");
        vBarRCPtr = scene.Find<LScrollbar>(viewRCPtr, "vBar");
    }
    // Settles the scene before returning, so that checks see the finished bars and layout. Tests
    // that need the result of SetClientExtent call it on the view themselves.
    void SetExtent(double x, double y)
    {
        viewRCPtr->SetClientExtent({x, y});
        scene.Settle();
    }
    void Scroll(double x, double y)
    {
        viewRCPtr->SetScrollOffset({x, y});
        scene.Settle();
    }
    DoublePoint Offset() const { return viewRCPtr->GetScrollOffset(); }
    // A point of the view in window coordinates.
    IntPoint InView(int32_t x, int32_t y) const
    {
        const DoublePoint origin = viewRCPtr->GetRootPosition();
        return {static_cast<int32_t>(origin.x) + x, static_cast<int32_t>(origin.y) + y};
    }

    // Declared first and so destroyed last: the pointers to the view and its bars below are
    // released while the scene still exists.
    StandardControlScene scene;
    RCPtr<LScrollView> viewRCPtr;
    RCPtr<LScrollbar> hBarRCPtr;
    RCPtr<LScrollbar> vBarRCPtr;
};

// --- Bars, ranges, steps and thumbs ------------------------------------------------------

struct BarRow {
    // The expected numbers for one extent. A maximum is extent minus client size and goes negative
    // when the content is smaller; a thumb is client divided by extent, a page is client divided
    // by maximum, both held at 1. For 400 wide in a client of 184 the maximum is 216, the thumb
    // 184 / 400 = 0.46 and the page 184 / 216.
    const char* name;
    DoublePoint extent;
    bool hShown, vShown;
    DoublePoint client;
    double hMax, vMax;
    double hThumb, vThumb;
    double hPage, vPage;
};

// Compares both bars and the client rectangle with one row. The small step has no column of its
// own: in pixel mode it is a tenth of the page after the page was held at 1, so a bar with nothing
// to scroll has steps of 1 and 0.1.
void ExpectBars(const BarRow& row, const LScrollView& view, const LScrollbar& hBar, const LScrollbar& vBar)
{
    EXPECT_EQ(hBar.IsVisible(false), row.hShown);
    EXPECT_EQ(vBar.IsVisible(false), row.vShown);
    const DoubleRect client = view.GetClientRect();
    EXPECT_EQ(client.width, row.client.x);
    EXPECT_EQ(client.height, row.client.y);
    EXPECT_EQ(hBar.GetMinValue(), 0.0);
    EXPECT_EQ(hBar.GetMaxValue(), row.hMax);
    EXPECT_EQ(vBar.GetMaxValue(), row.vMax);
    // Single precision, as the thumb and page are worked out.
    EXPECT_NEAR(hBar.mThumbFraction, row.hThumb, 1e-6);
    EXPECT_NEAR(vBar.mThumbFraction, row.vThumb, 1e-6);
    EXPECT_NEAR(hBar.mLargeStep, row.hPage, 1e-6);
    EXPECT_NEAR(vBar.mLargeStep, row.vPage, 1e-6);
    EXPECT_NEAR(hBar.mSmallStep, row.hPage / 10, 1e-6);
    EXPECT_NEAR(vBar.mSmallStep, row.vPage / 10, 1e-6);
}

// One bar can bring on the other. At 201 x 140 the width exceeds 200, so the horizontal bar shows
// and leaves 134 of the height; 140 no longer fits, the vertical bar shows too and leaves 184 of
// the width. At 184 x 300 the vertical bar leaves exactly 184, and since an extent must be larger
// than the room to need a bar, the horizontal one stays hidden.
TEST_F(ScrollViewTest, BarsRangesAndStepsFollowTheExtentWithACorner)
{
    // 200 x 150, bars 16 thick: 184 wide beside the vertical bar, 134 high above the
    // horizontal one.
    const BarRow rows[] = {
        {"unset extent", {0, 0}, false, false, {200, 150}, -200, -150, 1, 1, 1, 1},
        {"fits exactly: strict", {200, 150}, false, false, {200, 150}, 0, 0, 1, 1, 1, 1},
        {"a pixel wider", {201, 100}, true, false, {200, 134}, 1, -34, 200.0 / 201, 1, 1, 1},
        {"a pixel wider, and the bar hides content", {201, 140}, true, true, {184, 134}, 17, 6, 184.0 / 201,
         134.0 / 140, 1, 1},
        {"taller only", {100, 300}, false, true, {184, 150}, -84, 150, 1, 0.5, 1, 1},
        {"taller, as wide as the room left", {184, 300}, false, true, {184, 150}, 0, 150, 1, 0.5, 1, 1},
        {"taller, a pixel wider than the room left", {185, 300}, true, true, {184, 134}, 1, 166, 184.0 / 185,
         134.0 / 300, 1, 134.0 / 166},
        {"both", {400, 300}, true, true, {184, 134}, 216, 166, 0.46, 134.0 / 300, 184.0 / 216, 134.0 / 166},
    };
    for (const BarRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new view for each row, so that a row starts without the bars, offset and extent of the
        // row before.
        Make(QSW("view"));
        ASSERT_TRUE(hBarRCPtr && vBarRCPtr);
        SetExtent(row.extent.x, row.extent.y);
        ExpectBars(row, *viewRCPtr, *hBarRCPtr, *vBarRCPtr);
        // The corner takes the room of a shown bar and none of a hidden one.
        const DoublePoint space = viewRCPtr->GetScrollBarSpace();
        EXPECT_EQ(space.x, row.vShown ? 16.0 : 0.0);
        EXPECT_EQ(space.y, row.hShown ? 16.0 : 0.0);
    }
}

// The same extents as on the view with a corner must give the same numbers, with the thickness now
// taken from the bars. The last row keeps negative maxima, 50 - 200 = -150 and 50 - 150 = -100,
// while thumbs and pages stay at 1.
TEST_F(ScrollViewTest, BarsOfTheirOwnSizeWithoutACorner)
{
    const BarRow rows[] = {
        {"both", {400, 300}, true, true, {184, 134}, 216, 166, 0.46, 134.0 / 300, 184.0 / 216, 134.0 / 166},
        {"taller only", {100, 300}, false, true, {184, 150}, -84, 150, 1, 0.5, 1, 1},
        {"nothing to scroll", {50, 50}, false, false, {200, 150}, -150, -100, 1, 1, 1, 1},
    };
    for (const BarRow& row : rows) {
        SCOPED_TRACE(row.name);
        Make(QSW("viewNoCorner"));
        // Read before an extent is set, so the thickness must be known without a bar being needed
        // first.
        EXPECT_EQ(viewRCPtr->GetVerticalBarWidth(), 16.0);
        EXPECT_EQ(viewRCPtr->GetHorizontalBarHeight(), 16.0);
        SetExtent(row.extent.x, row.extent.y);
        ExpectBars(row, *viewRCPtr, *hBarRCPtr, *vBarRCPtr);
    }
}

TEST_F(ScrollViewTest, AViewWithoutBarsScrollsOnlyUnderProgramControl)
{
    Make(QSW("viewNoBars"));
    EXPECT_FALSE(hBarRCPtr);
    SetExtent(400, 300);
    // With no bars to take up room the client stays the full 200 x 150, although the extent is
    // larger both ways. The range is therefore 400 - 200 = 200 and 300 - 150 = 150.
    const DoubleRect client = viewRCPtr->GetClientRect();
    EXPECT_EQ(client.width, 200.0);
    EXPECT_EQ(client.height, 150.0);
    const DoubleRect range = viewRCPtr->GetScrollExtent(nullptr);
    EXPECT_EQ(range.width, 200.0);
    EXPECT_EQ(range.height, 150.0);
    Scroll(20, 30);
    EXPECT_EQ(Offset(), (DoublePoint{20, 30}));
    // The result 1 says that the wheel was not used: there is something to scroll, but no bar to
    // move.
    EXPECT_EQ(viewRCPtr->OnMouseWheelVertical(LMouseWheelParam::Create({10, 10}, 0, 0)), 1);
}

TEST_F(ScrollViewTest, ScrollExtentIsUnboundedOnAnUnsetAxis)
{
    struct Row {
        const char* name;
        DoublePoint extent;
        double width, height;
    };
    // An extent of 0 counts as not set and gives the unbounded range, not an empty one. A set
    // extent smaller than the client gives 0: for a width of 100 beside the vertical bar the range
    // is 0, where the bar's own maximum is 100 - 184 = -84.
    const Row rows[] = {
        {"nothing set", {0, 0}, kUnbounded, kUnbounded},
        {"only the height", {0, 300}, kUnbounded, 150},
        {"only the width", {400, 0}, 200, kUnbounded},
        {"narrower than the client", {100, 300}, 0, 150},
        {"both", {400, 300}, 216, 166},
    };
    // One view serves all the rows, so each row must also undo the one before: "only the width"
    // sets the height back to 0 and expects it to be unbounded again.
    Make(QSW("view"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetExtent(row.extent.x, row.extent.y);
        const DoubleRect range = viewRCPtr->GetScrollExtent(nullptr);
        EXPECT_EQ(range.x, 0.0);
        EXPECT_EQ(range.y, 0.0);
        EXPECT_EQ(range.width, row.width);
        EXPECT_EQ(range.height, row.height);
    }
}

TEST_F(ScrollViewTest, TheOffsetSurvivesAGrowingExtentAndIsClampedByAShrinkingOne)
{
    Make(QSW("view"));
    RCPtr<LControl> thumbRCPtr = scene.Find(viewRCPtr, "vBar/channel/thumb");
    ASSERT_TRUE(thumbRCPtr);
    SetExtent(100, 300);
    Scroll(0, 100);
    EXPECT_NEAR(vBarRCPtr->GetValue(), 100.0 / 150, 1e-12);
    const double thumbBefore = thumbRCPtr->GetRect().y;

    struct Step {
        const char* name;
        double extentY;
        double offsetY;
        double value;
        bool vShown;
    };
    // The steps build on each other and on the offset of 100 set above. At 400 the range is 400 -
    // 150 = 250, so the same 100 pixels are 0.4 of it instead of 0.67. At 200 the range is 50,
    // which pulls the offset down to 50 and the value up to 1. At 100 nothing is left to scroll.
    const Step steps[] = {
        {"grown: the pixel offset stays, the thumb moves up", 400, 100, 100.0 / 250, true},
        {"shrunk: clamped to the new end", 200, 50, 1, true},
        {"everything fits: back to 0", 100, 0, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        SetExtent(100, step.extentY);
        EXPECT_EQ(Offset(), (DoublePoint{0, step.offsetY}));
        EXPECT_NEAR(vBarRCPtr->GetValue(), step.value, 1e-12);
        EXPECT_EQ(vBarRCPtr->IsVisible(false), step.vShown);
        if (step.extentY == 400) {
            EXPECT_LT(thumbRCPtr->GetRect().y, thumbBefore);
        }
    }
}

// In item mode the bar's maximum counts items that do not fit. 420 / 14 makes 30 items, and 150 /
// 14 = 10.7 shows 10 whole ones: the maximum is 20, the small step one item or 1 / 20, the large
// step 10 / 20. With a width of 400 the horizontal bar leaves 134, which shows 9 whole items, and
// the maximum becomes 21. When all items fit, the small step is 1 too, not the tenth used for
// pixels.
TEST_F(ScrollViewTest, ItemModeScrollsByWholeItems)
{
    struct Row {
        const char* name;
        int32_t itemSize;
        DoublePoint extent;
        double vMax;
        double thumb, small, large;
    };
    // Items 14 high: 150 shows 10 of them, 134 (above the horizontal bar) 9.
    const Row rows[] = {
        {"30 items, 10 shown", 14, {100, 420}, 20, 10.0 / 30, 1.0 / 20, 10.0 / 20},
        {"30 items, 9 shown above the other bar", 14, {400, 420}, 21, 9.0 / 30, 1.0 / 21, 9.0 / 21},
        {"all 10 shown", 14, {100, 140}, 0, 1, 1, 1},
        {"no item size: pixels", 0, {100, 420}, 270, 150.0 / 420, 150.0 / 2700, 150.0 / 270},
        {"a negative item size: pixels", -3, {100, 420}, 270, 150.0 / 420, 150.0 / 2700, 150.0 / 270},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<ProbeView> probeRCPtr = MakeProbe(QSW("view"));
        // Must come before SetExtent, which is what makes the view apply the item settings to the
        // bar.
        probeRCPtr->SetVerticalItems(1, row.itemSize);
        SetExtent(row.extent.x, row.extent.y);
        EXPECT_EQ(vBarRCPtr->GetMaxValue(), row.vMax);
        EXPECT_NEAR(vBarRCPtr->mThumbFraction, row.thumb, 1e-6);
        EXPECT_NEAR(vBarRCPtr->mSmallStep, row.small, 1e-6);
        EXPECT_NEAR(vBarRCPtr->mLargeStep, row.large, 1e-6);
    }
}

TEST_F(ScrollViewTest, ItemModeOffsetsAreWholeItemsAndAProgramOffsetIsNotSnappedByTheEcho)
{
    RCPtr<ProbeView> probeRCPtr = MakeProbe(QSW("view"));
    probeRCPtr->SetVerticalItems(1, 14);
    SetExtent(100, 420); // range 0 to 20 items
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(viewRCPtr, {QSW("NID_SCROLL_OFFSET_CHANGE")});

    vBarRCPtr->SetValue(0.5); // item 10
    EXPECT_EQ(Offset().y, 140.0);
    vBarRCPtr->SetValue(0.52); // item 10.4: still the tenth
    EXPECT_EQ(Offset().y, 140.0);
    vBarRCPtr->SetValue(0.55); // item 11
    EXPECT_EQ(Offset().y, 154.0);
    // Three bar moves but two notifications: 0.52 ends on item 10 again, and an offset that does
    // not change is not sent.
    EXPECT_EQ(recorderRCPtr->Ids().size(), 2u);

    // The bar follows to item 10.7; were the view to hear it, it would snap to 140.
    recorderRCPtr->Clear();
    Scroll(0, 145);
    EXPECT_EQ(Offset().y, 145.0);
    // A program offset is put on the bar by the pixel range, 420 - 150 = 270, and not by 20 items
    // of 14 pixels, which would be 280. Read back as items, 145 / 270 of 20 is 10.74, hence the
    // snap to 140 that an echo would cause.
    EXPECT_NEAR(vBarRCPtr->GetValue(), 145.0 / 270, 1e-12);
    EXPECT_EQ(recorderRCPtr->Ids().size(), 1u);
    recorderRCPtr->StopListening();
}

// --- Echo, disabler, wheel -----------------------------------------------------------------

TEST_F(ScrollViewTest, ABarMoveScrollsOnceAndAProgramOffsetMovesTheThumbWithoutASecondScroll)
{
    Make(QSW("view"));
    // Both bars show, so the vertical range is 300 - 134 = 166 pixels: a quarter of it is 41.5,
    // and the offset 83 used below is exactly half.
    SetExtent(400, 300);
    // Two recorders keep the directions apart: one hears the view's scrolls, the other the bar's
    // value changes. An echo from the bar would show as a second scroll beside a single value
    // change.
    auto scrollsRCPtr = NotificationRecorder::Create();
    scrollsRCPtr->Listen(viewRCPtr, {QSW("NID_SCROLL_OFFSET_CHANGE")});
    auto valuesRCPtr = NotificationRecorder::Create();
    valuesRCPtr->Listen(vBarRCPtr, {QSW("NID_VALUE_CHANGE")});

    vBarRCPtr->SetValue(0.25); // 41.5 rounds away from zero
    EXPECT_EQ(Offset(), (DoublePoint{0, 42}));
    EXPECT_EQ(scrollsRCPtr->Ids().size(), 1u);

    scrollsRCPtr->Clear();
    valuesRCPtr->Clear();
    Scroll(0, 83);
    EXPECT_EQ(Offset(), (DoublePoint{0, 83}));
    EXPECT_DOUBLE_EQ(vBarRCPtr->GetValue(), 0.5);
    EXPECT_EQ(valuesRCPtr->Ids().size(), 1u) << "the bar told its change";
    EXPECT_EQ(scrollsRCPtr->Ids().size(), 1u) << "and the view did not scroll again";

    // A thumb dragged by the pointer: each move that changes the bar scrolls once.
    RCPtr<LControl> thumbRCPtr = scene.Find(viewRCPtr, "vBar/channel/thumb");
    ASSERT_TRUE(thumbRCPtr);
    Scroll(0, 0);
    scrollsRCPtr->Clear();
    valuesRCPtr->Clear();
    const DoublePoint thumb = thumbRCPtr->GetRootPosition();
    // 8 pixels in from the thumb's corner, the middle of a bar 16 pixels thick, so that the press
    // lands on the thumb and not on the channel.
    const int32_t x = static_cast<int32_t>(thumb.x) + 8;
    const int32_t y = static_cast<int32_t>(thumb.y) + 8;
    scene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Move(x, y + 5), Input::Move(x, y + 10),
                Input::Move(x, y + 20)});
    const size_t moves = scrollsRCPtr->Ids().size();
    // How many of the three moves change the bar is left open beyond two; the rule under test is
    // the next line's, one scroll for each value change.
    EXPECT_GE(moves, 2u);
    EXPECT_EQ(moves, valuesRCPtr->Ids().size());
    EXPECT_EQ(Offset().y, std::round(166 * vBarRCPtr->GetValue()));
    // The release applies the value the view set during the drag: heard, no scroll.
    const DoublePoint dragged = Offset();
    scene.Play({Input::Release(1, x, y + 20)});
    EXPECT_EQ(scrollsRCPtr->Ids().size(), moves);
    EXPECT_EQ(Offset(), dragged);
    scrollsRCPtr->StopListening();
    valuesRCPtr->StopListening();
}

TEST_F(ScrollViewTest, TheDisablerSilencesOneBarForItsScopeAndRestoresTheRegistration)
{
    Make(QSW("view"));
    SetExtent(400, 300);
    const WChar* valueChange = InternNotificationId(QSW("NID_VALUE_CHANGE"));
    LNotificationHandler<LScrollView>::Handler handler = nullptr;
    // Starts at a value that is not expected later, so the 0 checked after the scope must have
    // been written by GetClientFlags.
    uint32_t flags = 99;
    {
        // For its lifetime the pair of bar and id is gone from both ends, the view's handler and
        // the bar's list of clients; the two checks below look at one end each. The destructor
        // puts it back, which is why the checks on the restored state stand outside the braces.
        CAutoNotificationDisabler<LScrollView> quiet(viewRCPtr.Get(), vBarRCPtr, valueChange);
        EXPECT_FALSE(viewRCPtr->GetNotificationHandler()->FindHandler(vBarRCPtr.Get(), valueChange, handler));
        EXPECT_LT(vBarRCPtr->GetClientFlags(viewRCPtr.Get(), valueChange, flags), 0);
        vBarRCPtr->SetValue(0.5);
        EXPECT_EQ(Offset().y, 0.0) << "the view heard the silenced bar";
        hBarRCPtr->SetValue(0.5);
        // Half of the horizontal range, 400 - 184 = 216.
        EXPECT_EQ(Offset().x, 108.0) << "the other bar is still heard";
    }
    EXPECT_TRUE(viewRCPtr->GetNotificationHandler()->FindHandler(vBarRCPtr.Get(), valueChange, handler));
    EXPECT_EQ(vBarRCPtr->GetClientFlags(viewRCPtr.Get(), valueChange, flags), QS_S_OK);
    EXPECT_EQ(flags, 0u);
    // The bar still stands at the 0.5 it was given in silence, so a different value is needed to
    // make it send a change: 0.25 of 166 is 41.5, rounded to 42.
    vBarRCPtr->SetValue(0.25);
    EXPECT_EQ(Offset().y, 42.0);

    // Flags other than 0 come back as they were; a pair the view does not handle cannot
    // be silenced.
    const WChar* probe = InternNotificationId(QSW("NID_PROBE"));
    ASSERT_EQ(viewRCPtr->GetNotificationHandler()->RegisterForNotification(&LScrollView::OnScrollBarValueChange,
                                                                           hBarRCPtr, probe, 1),
              QS_S_OK);
    { CAutoNotificationDisabler<LScrollView> quiet(viewRCPtr.Get(), hBarRCPtr, probe); }
    EXPECT_EQ(hBarRCPtr->GetClientFlags(viewRCPtr.Get(), probe, flags), QS_S_OK);
    EXPECT_EQ(flags, 1u);
    EXPECT_THROW(CAutoNotificationDisabler<LScrollView>(viewRCPtr.Get(), vBarRCPtr, probe), FailedResultException);
}

// Offsets end on whole pixels. With both bars a notch down moves 13.4 to 13 and a notch up from
// 166 gives 152.6, so 153; sideways, 216 - 18.4 = 197.6 gives 198. With one bar the client is
// larger along it, so a notch is 20 of 200 or 15 of 150. A wheel whose own axis has no bar moves
// the other one.
TEST_F(ScrollViewTest, TheWheelMovesTheUsableBarOrBubbles)
{
    struct Row {
        const char* name;
        DoublePoint extent;
        DoublePoint start;
        int32_t direction;
        uint32_t modifiers;
        DoublePoint offset;
    };
    // Both bars: a notch is a tenth of the client size (18.4 and 13.4 pixels), Shift a
    // page (184 and 134).
    const Row rows[] = {
        {"down: the vertical bar", {400, 300}, {0, 0}, 0, 0, {0, 13}},
        {"down with Shift: a page", {400, 300}, {0, 0}, 0, kShift, {0, 134}},
        {"up from the end", {400, 300}, {216, 166}, 1, 0, {216, 153}},
        {"down with Alt over both bars: sideways", {400, 300}, {0, 0}, 0, kAlt, {18, 0}},
        {"horizontal 2 adds", {400, 300}, {0, 0}, 2, 0, {18, 0}},
        {"horizontal 3 subtracts", {400, 300}, {216, 166}, 3, 0, {198, 166}},
        {"horizontal with Shift: a page", {400, 300}, {0, 0}, 2, kShift, {184, 0}},
        {"vertical wheel, only the horizontal bar", {400, 100}, {0, 0}, 0, 0, {20, 0}},
        {"horizontal wheel, only the vertical bar", {100, 300}, {0, 0}, 2, 0, {0, 15}},
        {"Alt, only the vertical bar", {100, 300}, {0, 0}, 0, kAlt, {0, 15}},
        {"no usable bar", {0, 0}, {0, 0}, 0, 0, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(QSW("view"));
        SetExtent(row.extent.x, row.extent.y);
        Scroll(row.start.x, row.start.y);
        // Over the content panel, a scroll view without bars: the wheel bubbles to the view.
        const IntPoint at = InView(60, 60);
        scene.Play({Input::Move(at.x, at.y), Input::Wheel(row.direction, at.x, at.y, row.modifiers)});
        EXPECT_EQ(Offset(), row.offset);
    }
    // A new view has no extent and no usable bar. Both handlers are called directly to see their
    // result: 1 leaves the wheel to the parent, which the offsets in the table cannot show.
    Make(QSW("view"));
    EXPECT_EQ(viewRCPtr->OnMouseWheelVertical(LMouseWheelParam::Create({60, 60}, 0, 0)), 1);
    EXPECT_EQ(viewRCPtr->OnMouseWheelHorizontal(LMouseWheelParam::Create({60, 60}, 0, 2)), 1);
}

// --- Client extent --------------------------------------------------------------------------

TEST_F(ScrollViewTest, TheSameExtentAgainChangesAndSendsNothing)
{
    Make(QSW("view"));
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(viewRCPtr, {QSW("NID_CLIENT_EXTENT_CHANGE")});
    struct Row {
        const char* name;
        DoublePoint extent;
        Result result;
        size_t sent;
    };
    // The recorder is not cleared between rows, so "sent" is the running total. A call that
    // changes nothing returns 1 instead of QS_S_OK and leaves the total as it was; a change on one
    // axis is enough to send.
    const Row rows[] = {
        {"new", {400, 300}, QS_S_OK, 1},
        {"the same", {400, 300}, 1, 1},
        {"within 2.2e-15", {400 + 1e-13 * 0, 300 + 2e-15}, 1, 1},
        {"just beyond on one axis", {400, 300 + 1e-13}, QS_S_OK, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(viewRCPtr->SetClientExtent(row.extent), row.result);
        EXPECT_EQ(recorderRCPtr->Ids().size(), row.sent);
    }
    recorderRCPtr->StopListening();
}

TEST_F(ScrollViewTest, TheAutomaticExtentFollowsTheUndockedChildrenPlusTheMargins)
{
    struct Row {
        const char* name;
        int32_t mode, marginX, marginY;
        DoublePoint extent; // from a set extent of (50, 60)
    };
    // autoA and autoB reach (200, 100); autoDocked does not count.
    const Row rows[] = {
        {"both with margins", 3, 10, 5, {210, 105}},
        {"width only", 1, 10, 5, {210, 60}},
        {"height only", 2, 10, 5, {50, 105}},
        {"negative margins", 3, -20, -30, {180, 70}},
        {"off", 0, 10, 5, {50, 60}},
        {"unknown mode", 7, 10, 5, {50, 60}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(QSW("autoView"));
        EXPECT_EQ(viewRCPtr->GetClientExtent(), (DoublePoint{200, 100})) << "from the create parameters";
        // The skin has already turned the automatic extent on. It is switched off first so that
        // (50, 60) holds as the starting extent, which an axis that is not followed must keep.
        viewRCPtr->SetAutoClientExtent(0, 0, 0);
        SetExtent(50, 60);
        // Mode 1 follows the width, 2 the height and 3 both; a margin counts just for a followed
        // axis. Modes 0 and 7 also return QS_S_OK but leave the extent alone, so 7 is not read as
        // 3 with an extra bit. The extent is checked without settling, because it must be right
        // when the call returns.
        EXPECT_EQ(viewRCPtr->SetAutoClientExtent(row.mode, row.marginX, row.marginY), QS_S_OK);
        EXPECT_EQ(viewRCPtr->GetClientExtent(), row.extent);
    }

    // A child moved far out saturates instead of wrapping.
    Make(QSW("autoView"));
    RCPtr<LControl> childRCPtr = viewRCPtr->GetChild(QSW("autoB"));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    // The records are read first so that just the offsets are replaced and the rest of the child's
    // placement stays as the skin made it.
    ASSERT_EQ(childRCPtr->GetPlacement(0, position, size), QS_S_OK);
    position.absOffset = 2147483000.0;
    // Together 2147483000 + 5000 = 2147488000, beyond the largest int32_t, 2147483647. The
    // children's extent must stop at that limit, and the client extent takes it over.
    size.absOffset = 5000.0;
    childRCPtr->SetPlacement(0, position, size);
    scene.Settle();
    EXPECT_EQ(viewRCPtr->GetChildrenExtent().x, 2147483647);
    EXPECT_EQ(viewRCPtr->GetClientExtent().x, 2147483647.0);
}

// The label starts at (100, 50) and is 200 x 150, so it reaches (300, 200); an axis that is not
// automatic stays at 0. After trimming and lower-casing, the word must be "true": "yes" and "1" do
// not count.
TEST_F(ScrollViewTest, CreateParametersAreLowerCasedAndTrimmed)
{
    struct Row {
        const char* name;
        const WChar* x;
        const WChar* y;
        DoublePoint extent;
    };
    const Row rows[] = {
        {"both", QSW("true"), QSW("true"), {300, 200}},
        {"padded capitals on x", QSW(" TRUE\t\r\n"), nullptr, {300, 0}},
        {"only y", QSW("false"), QSW("True"), {0, 200}},
        {"yes is not true", QSW("yes"), QSW("1"), {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ControlSpec spec(QSW("Framework.ScrollView"), QSW("built"));
        spec.Layout(FixedLayout(0, 0, 200, 150))
            .Child(ControlSpec(QSW("Framework.Label"), QSW("inside")).Layout(FixedLayout(100, 50, 200, 150)));
        // A null entry leaves the parameter out of the descriptor, which must act like "false".
        if (row.x != nullptr)
            spec.Param(QSW("AUTO_CLIENT_EXTENT_X"), row.x);
        if (row.y != nullptr)
            spec.Param(QSW("AUTO_CLIENT_EXTENT_Y"), row.y);
        MakeFrom(spec.Build());
        EXPECT_EQ(viewRCPtr->GetClientExtent(), row.extent);
    }
}

// --- Rectangles -----------------------------------------------------------------------------

TEST_F(ScrollViewTest, ScrollCacheRectangleFromTheOffsetToTheContentWithinTheClient)
{
    Make(QSW("view"));
    SetExtent(400, 300);
    Scroll(30, 40);
    // The size is the view's full 200 x 150: less than the 370 x 260 of content past the offset,
    // and not reduced by the two bars that are showing.
    EXPECT_EQ(viewRCPtr->GetScrollCacheRect(), (DoubleRect{30, 40, 200, 150}));

    // Without undocked children: one pixel each way.
    MakeFrom(ControlSpec(QSW("Framework.ScrollView"), QSW("bare")).Layout(FixedLayout(0, 0, 200, 150)).Build());
    EXPECT_EQ(viewRCPtr->GetScrollCacheRect(), (DoubleRect{0, 0, 1, 1}));
}

TEST_F(ScrollViewTest, TheSizeLimitFollowsTheChildrenWhenTheMaximumFollowsThem)
{
    Make(QSW("view"));
    LControl::SizeLimitRecord minimum;
    LControl::SizeLimitRecord maximum;
    ASSERT_EQ(viewRCPtr->GetSizeLimits(0, minimum, maximum), QS_S_OK);
    maximum.absOffset = 320;
    viewRCPtr->SetSizeLimits(0, minimum, maximum);
    // While the maximum is a fixed size, the minimum extent is that size.
    EXPECT_EQ(viewRCPtr->GetMinimumExtent(0), 320.0);
    maximum.reference = LimitReference::Child;
    maximum.name = WString(LLayoutDescriptor::kAllChildren);
    // The record still carries the offset of 320, so the 400 below shows that the children's width
    // replaces it and is not added to it.
    viewRCPtr->SetSizeLimits(0, minimum, maximum);
    EXPECT_EQ(viewRCPtr->GetMinimumExtent(0), 400.0) << "the undocked content's width";
}

// --- Visibility hooks and the layout guard --------------------------------------------------

TEST_F(ScrollViewTest, VisibilityHooksComeVerticalFirstThenTheClientAreaAndNeverReenter)
{
    RCPtr<ProbeView> probeRCPtr = MakeProbe(QSW("view"));
    ASSERT_EQ(probeRCPtr->initializeResult, QS_S_OK);
    struct Step {
        const char* name;
        DoublePoint extent;
        std::vector<std::string> hooks;
    };
    // Each step starts from the bars the step before left. Axis 1 is the vertical bar, 0 the
    // horizontal one, and the 1 after the arrow is what the nested UpdateScrollBars returns when
    // it refuses to run. Going from 300 to 310 changes the range but neither a bar nor the client,
    // so no hook is called.
    const Step steps[] = {
        {"both appear", {400, 300}, {"bar 1 -> 1", "bar 0 -> 1", "client area"}},
        {"the horizontal one goes", {100, 300}, {"bar 0 -> 1", "client area"}},
        {"nothing changes", {100, 310}, {}},
        {"the vertical one goes", {100, 100}, {"bar 1 -> 1", "client area"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Drops what was recorded while the view was made and by the step before.
        probeRCPtr->hooks.clear();
        SetExtent(step.extent.x, step.extent.y);
        EXPECT_EQ(probeRCPtr->hooks, step.hooks);
    }
}

// --- Skin changes and broken corners --------------------------------------------------------

TEST_F(ScrollViewTest, ASkinChangeKeepsOneRegistrationPerBarAndRewritesTheBarPlacements)
{
    Make(QSW("view"));
    SetExtent(100, 300); // the vertical bar alone
    RCPtr<LControl> cornerRCPtr = viewRCPtr->GetCorner();
    // Taken before the skin change: a view that registered with its bars again without letting go
    // of the old registrations would have a higher count afterwards.
    const int32_t registrations = viewRCPtr->GetRegistrationCount();

    // Applying the view's own descriptor again stands for a skin change: placements go back to the
    // skin's, and the view must adjust them anew for the bars now shown.
    viewRCPtr->ApplyDescriptor(viewRCPtr->GetDescriptor());
    scene.Settle();
    EXPECT_EQ(viewRCPtr->GetRegistrationCount(), registrations);
    EXPECT_EQ(viewRCPtr->GetVerticalBarWidth(), 16.0);
    // The skin's corner is 16 x 16 again; the view puts its height back to 0.
    EXPECT_EQ(cornerRCPtr->GetRect().width, 16.0);
    EXPECT_EQ(cornerRCPtr->GetRect().height, 0.0);
    EXPECT_FALSE(hBarRCPtr->IsVisible(false));
    EXPECT_TRUE(vBarRCPtr->IsVisible(false));

    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(viewRCPtr, {QSW("NID_SCROLL_OFFSET_CHANGE")});
    vBarRCPtr->SetValue(0.5);
    // Half of the range 300 - 150 = 150, so the bar is still heard after the change.
    EXPECT_EQ(Offset().y, 75.0);
    EXPECT_EQ(recorderRCPtr->Ids().size(), 1u);
    recorderRCPtr->StopListening();
}

TEST_F(ScrollViewTest, ASkinChangeRestoresTheAutomaticExtent)
{
    Make(QSW("autoView"));
    viewRCPtr->SetAutoClientExtent(3, 10, 5);
    EXPECT_EQ(viewRCPtr->GetClientExtent(), (DoublePoint{210, 105}));
    // The skin's own parameters give (200, 100) without margins. Getting (210, 105) afterwards
    // means that the mode and margins set by the program win over them.
    viewRCPtr->ApplyDescriptor(viewRCPtr->GetDescriptor());
    scene.Settle();
    EXPECT_EQ(viewRCPtr->GetClientExtent(), (DoublePoint{210, 105}));
    EXPECT_TRUE(hBarRCPtr->IsVisible(false));
    EXPECT_FALSE(vBarRCPtr->IsVisible(false));

    // The mode is back: a child that moves still moves the extent.
    RCPtr<LControl> childRCPtr = viewRCPtr->GetChild(QSW("autoB"));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_EQ(childRCPtr->GetPlacement(1, position, size), QS_S_OK);
    position.absOffset = 160;
    childRCPtr->SetPlacement(1, position, size);
    scene.Settle();
    // autoB now reaches down to 200, and the margin of 5 is added; the width has not changed.
    EXPECT_EQ(viewRCPtr->GetClientExtent(), (DoublePoint{210, 205}));
}

TEST_F(ScrollViewTest, BrokenCorners)
{
    // A width measured against the view: Initialize fails and the bars go unheard.
    RCPtr<ProbeView> badRCPtr = MakeProbe(QSW("viewBadCorner"));
    EXPECT_EQ(badRCPtr->initializeResult, QS_E_FAIL);
    uint32_t flags = 0;
    const WChar* valueChange = InternNotificationId(QSW("NID_VALUE_CHANGE"));
    // A negative result means that the bar has no such client, so the view never registered.
    EXPECT_LT(vBarRCPtr->GetClientFlags(viewRCPtr.Get(), valueChange, flags), 0);
    EXPECT_LT(hBarRCPtr->GetClientFlags(viewRCPtr.Get(), valueChange, flags), 0);
    // Offsets still move the thumbs; there is just nothing to silence.
    viewRCPtr->SetClientExtent({400, 300});
    // The disabler throws for a bar the view does not handle, as the test above shows. Setting an
    // offset on this view must therefore get by without one.
    EXPECT_NO_THROW(Scroll(0, 10));

    // A width after a sibling that does not exist stays 0 unless the bar's own gives it.
    RCPtr<ProbeView> noSiblingRCPtr = MakeProbe(QSW("viewCornerNoSibling"));
    EXPECT_EQ(noSiblingRCPtr->initializeResult, QS_S_OK);
    EXPECT_EQ(viewRCPtr->GetVerticalBarWidth(), 0.0);
    EXPECT_EQ(viewRCPtr->GetHorizontalBarHeight(), 16.0);
    SetExtent(100, 300);
    // 300 is more than the view's height of 150, but a bar with a width of 0 is not shown.
    EXPECT_FALSE(vBarRCPtr->IsVisible(false));

    // The corner starts as 16 x 16, then its width is tied to a sibling "ghost" that is not among
    // the children and so gives nothing. The vertical bar has a fixed width of 16, which must step
    // in. No horizontal bar is made, so hBarRCPtr is empty here.
    RCPtr<LLayoutDescriptor> cornerLayoutRCPtr = FixedLayout(184, 134, 16, 16);
    cornerLayoutRCPtr->size[0].reference = SizeReference::SiblingWidth;
    cornerLayoutRCPtr->size[0].name = WString(QSW("ghost"));
    cornerLayoutRCPtr->size[0].relOffset = 1.0f;
    cornerLayoutRCPtr->size[0].absOffset = 0;
    MakeFrom(ControlSpec(QSW("Framework.ScrollView"), QSW("ownWidth"))
                 .Layout(FixedLayout(0, 0, 200, 150))
                 .Child(ControlSpec(QSW("Framework.Label"), QSW("corner")).Layout(cornerLayoutRCPtr))
                 .Child(ControlSpec(QSW("Framework.ScrollBar"), QSW("vBar")).Layout(FixedLayout(184, 0, 16, 134)))
                 .Build());
    EXPECT_EQ(viewRCPtr->GetVerticalBarWidth(), 16.0);
}

} // namespace ScrollViewTests
