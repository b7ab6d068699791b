// The centred slider, made in code on the standard-control scene at the window's origin,
// with the tracks of the skin's sliders (SliderFixture.h): markers 12 x 12 at (0, 6) and
// (200, 6) on a 212 x 24 slider, 16 x 12 at (4, 0) and (4, 200) on a 24 x 212 one, and
// (10, 10) to (70, 90) on a 90 x 110 one. "lowRangeBounds" (anchored at its far edge, so
// it reaches back from its position) and "highRangeBounds" (reaching forward) are
// clear panels 106 x 24 (24 x 106 on a vertical track) above the thumb's layer, each
// holding a filled "fill".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CenteredSlider.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace CenteredSliderTests {

using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

RCPtr<LLookDescriptorBase> Look(const WChar* name) { return LLookDescriptorBase::Find(WString(name), false); }
// Turns a number into a skin name, so 5 finds "look5". The literal 0 picks this overload too,
// since an exact integer match beats the conversion to a null pointer. The formatted string is a
// temporary that lasts until the lookup returns, so its pointer must not be kept.
RCPtr<LLookDescriptorBase> Look(int32_t index) { return Look(WString::Format(QSW("look%d"), index).GetString()); }

// The last two values are the edge cases for choosing an axis: Oblique markers differ in both x
// and y, OnePoint markers in neither.
enum class Track { Horizontal, Vertical, Oblique, OnePoint };

// The defaults describe a complete horizontal slider, so a test sets only the part it is about.
struct SliderSpec {
    Track track = Track::Horizontal;
    bool low = true;
    bool high = true;
    // Counts only while low is true, because the fill is a child of the low bounds. The high
    // bounds get their fill regardless.
    bool lowFill = true;
    // False leaves out the start marker, and the slider then comes up without a thumb, which makes
    // its initialisation fail.
    bool thumbStart = true;
    const WChar* className = QSW("Framework.CenteredSlider");
};

ControlSpec Marker(const WChar* name, double x, double y, double width, double height)
{
    ControlSpec marker(QSW("Framework.Button"), name);
    marker.Layout(FixedLayout(x, y, width, height))
        .Looks({Look(0), Look(1), Look(2), Look(3), Look(4), Look(5), Look(6), Look(7), Look(8), Look(9), Look(10),
                Look(11), Look(12), Look(13)});
    return marker;
}

// Builds one range panel. Its length of 106 is the distance from the slider's end to the thumb's
// centre at mid-track: 100 of travel plus half of the 12 pixel thumb.
ControlSpec Bounds(const WChar* name, bool vertical, bool reachesBack, bool fill, int32_t fillLook)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = vertical ? FixedLayout(0, 0, 24, 106) : FixedLayout(0, 0, 106, 24);
    // Index 0 is the x axis and 1 the y axis. An anchor of 1 makes the position name the panel's
    // far edge, so a low panel placed at 56 covers -50 to 56, while a high one placed there starts
    // at 56.
    layoutRCPtr->position[vertical ? 1 : 0].anchor = reachesBack ? 1.0f : 0.0f;
    layoutRCPtr->zOrder = 1;
    ControlSpec bounds(QSW("Framework.CenteredSliderBounds"), name);
    bounds.Layout(layoutRCPtr).Looks({Look(QSW("clear"))});
    if (fill)
        bounds.Child(ControlSpec(QSW("Framework.Panel"), QSW("fill")).Layout(TestSupport::FillLayout()).Looks({Look(fillLook)}));
    return bounds;
}

// Puts the markers and the wanted bounds under one slider. The distance between the markers is the
// thumb's travel: 200 pixels on the straight tracks, so value 0.25 moves the thumb by 50.
ControlSpec SliderControl(const SliderSpec& spec)
{
    ControlSpec slider(spec.className, QSW("centered"));
    const bool vertical = spec.track == Track::Vertical;
    switch (spec.track) {
    case Track::Horizontal:
        slider.Layout(FixedLayout(0, 0, 212, 24));
        if (spec.thumbStart)
            slider.Child(Marker(QSW("thumbStart"), 0, 6, 12, 12));
        slider.Child(Marker(QSW("thumbEnd"), 200, 6, 12, 12));
        break;
    case Track::Vertical:
        slider.Layout(FixedLayout(0, 0, 24, 212));
        if (spec.thumbStart)
            slider.Child(Marker(QSW("thumbStart"), 4, 0, 16, 12));
        slider.Child(Marker(QSW("thumbEnd"), 4, 200, 16, 12));
        break;
    case Track::Oblique:
        slider.Layout(FixedLayout(0, 0, 90, 110));
        if (spec.thumbStart)
            slider.Child(Marker(QSW("thumbStart"), 10, 10, 12, 12));
        slider.Child(Marker(QSW("thumbEnd"), 70, 90, 12, 12));
        break;
    // Both markers share (100, 6), so the thumb has no travel and its centre stays at (106, 12)
    // whatever the value.
    case Track::OnePoint:
        slider.Layout(FixedLayout(0, 0, 212, 24));
        if (spec.thumbStart)
            slider.Child(Marker(QSW("thumbStart"), 100, 6, 12, 12));
        slider.Child(Marker(QSW("thumbEnd"), 100, 6, 12, 12));
        break;
    }
    slider.Looks({Look(10), Look(11), Look(12)});
    if (spec.low)
        slider.Child(Bounds(QSW("lowRangeBounds"), vertical, true, spec.lowFill, 5));
    if (spec.high)
        slider.Child(Bounds(QSW("highRangeBounds"), vertical, false, true, 7));
    return slider;
}

RCPtr<LControlDescriptor> BuildSlider(const SliderSpec& spec) { return SliderControl(spec).Build(); }

// Where the bounds' placements put them: the absolute offsets of both axes.
struct Offsets {
    double x, y;
    // Comparison is exact, with no tolerance, so the numbers used with it should be ones that
    // doubles reach without rounding differences.
    bool operator==(const Offsets&) const = default;
};

// Lets a failed EXPECT_EQ print the pair as coordinates instead of raw bytes.
std::ostream& operator<<(std::ostream& stream, const Offsets& offsets)
{
    return stream << "(" << offsets.x << ", " << offsets.y << ")";
}

// Reads the absolute offset of each axis from the placement, not from the resulting rectangle. For
// the low bounds the two differ by the panel's length because of the far anchor.
Offsets OffsetsOf(const LControl& control)
{
    LControl::PositionRecord x, y;
    LControl::SizeRecord width, height;
    control.GetPlacement(0, x, width);
    control.GetPlacement(1, y, height);
    return {x.absOffset, y.absOffset};
}

// Notes where the thumb is each time the bounds are placed.
std::vector<double>* gThumbAtPlacing = nullptr;
// The factory creates the control, so a test has no chance to hand it a recorder; the global
// pointer above links the two. While that pointer is null the class acts as a plain centred
// slider.
class LProbeCenteredSlider : public LCenteredSlider {
public:
    using LCenteredSlider::LCenteredSlider;
    void SetBoundsPosFromThumbPos() override
    {
        // The thumb may not exist yet when the bounds are placed during initialisation. The
        // position is taken before the base class runs, so it shows what that placement had to
        // work with.
        if (gThumbAtPlacing != nullptr && mThumbRCPtr)
            gThumbAtPlacing->push_back(mThumbRCPtr->GetRect().x);
        LCenteredSlider::SetBoundsPosFromThumbPos();
    }
};

class CenteredSliderTest : public testing::Test {
protected:
    // The probe class has to be known to the factory before a descriptor naming it is built into a
    // control, so it is registered for every test up front.
    CenteredSliderTest()
    {
        mScene.Factory()->RegisterControlClass(WString(QSW("Test.ProbeCenteredSlider")),
                                               &LControl::Create<LProbeCenteredSlider>);
    }
    // The pointer refers to a vector local to a test body, which is gone by now. Clearing it here,
    // before the members are destroyed, keeps a late placement during the scene's teardown from
    // writing to it.
    ~CenteredSliderTest() override { gThumbAtPlacing = nullptr; }

    // Replaces the fixture's slider with a new one and settles the scene, so that positions can be
    // read at once. The result is null if the control is no centred slider, hence the ASSERT_TRUE
    // around the calls.
    RCPtr<LCenteredSlider> Make(const SliderSpec& spec)
    {
        // Sliders made here share the name "centered" and the window's origin, so the earlier one
        // has to leave before the next is created.
        if (mSliderRCPtr)
            mSliderRCPtr->Destroy();
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildSlider(spec), mScene.Root());
        mScene.Settle();
        mSliderRCPtr = RCPtr<LCenteredSlider>::Downcast(controlRCPtr);
        return mSliderRCPtr;
    }
    RCPtr<LControl> Thumb() const { return mSliderRCPtr->GetThumb(); }
    // The thumb's centre on each axis as its placements give it.
    Offsets ThumbCentre() const
    {
        LControl::PositionRecord x, y;
        LControl::SizeRecord width, height;
        Thumb()->GetPlacement(0, x, width);
        Thumb()->GetPlacement(1, y, height);
        return {x.absOffset + width.absOffset / 2, y.absOffset + height.absOffset / 2};
    }

    StandardControlScene mScene;
    RCPtr<LCenteredSlider> mSliderRCPtr;
};

// Compares the bounds with the thumb's centre at both ends and in between, for each kind of track.
// An axis that is not followed must keep the offset 0 from the layout, even on the oblique track,
// where the thumb itself moves in x and y.
TEST_F(CenteredSliderTest, TheBoundsFollowTheThumbsCentreOnTheTracksAxis)
{
    struct Case {
        const char* name;
        Track track;
        bool followX, followY;
    };
    const Case cases[] = {
        {"a horizontal track moves x only", Track::Horizontal, true, false},
        {"a vertical track moves y only", Track::Vertical, false, true},
        {"an oblique track moves neither", Track::Oblique, false, false},
        {"markers at one point move both", Track::OnePoint, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderSpec spec;
        spec.track = c.track;
        ASSERT_TRUE(Make(spec));
        ASSERT_TRUE(Thumb());
        const RCPtr<LControl> bounds[] = {mSliderRCPtr->GetLowRangeBounds(), mSliderRCPtr->GetHighRangeBounds()};
        ASSERT_TRUE(bounds[0] && bounds[1]);
        for (double value : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            SCOPED_TRACE(value);
            mSliderRCPtr->SetValue(value);
            const Offsets centre = ThumbCentre();
            for (const RCPtr<LControl>& boundsRCPtr : bounds) {
                const Offsets at = OffsetsOf(*boundsRCPtr);
                EXPECT_EQ(at.x, c.followX ? centre.x : 0.0);
                EXPECT_EQ(at.y, c.followY ? centre.y : 0.0);
            }
        }
    }
    // By hand, on the horizontal track: 0.25 puts the thumb at x 50, its centre at 56.
    ASSERT_TRUE(Make(SliderSpec()));
    mSliderRCPtr->SetValue(0.25);
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetLowRangeBounds()), (Offsets{56, 0}));
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetHighRangeBounds()), (Offsets{56, 0}));
    EXPECT_EQ(mSliderRCPtr->GetHighRangeBounds()->GetRect().x, 56);
    EXPECT_EQ(mSliderRCPtr->GetLowRangeBounds()->GetRect().x, 56 - 106) << "it reaches back from its position";
}

// Uses the probe to see the order of events within a single pointer move, which the final
// positions alone would not show.
TEST_F(CenteredSliderTest, DraggingTheThumbCarriesTheBoundsAlongAfterTheirOwnHandlerRan)
{
    SliderSpec spec;
    spec.className = QSW("Test.ProbeCenteredSlider");
    ASSERT_TRUE(Make(spec));
    std::vector<double> thumbAtPlacing;
    gThumbAtPlacing = &thumbAtPlacing;
    // The thumb at value 0 sits at (0, 6); grab its middle and drag it 40 pixels right.
    mScene.Play({Input::Move(6, 12), Input::Press(1, 6, 12), Input::Move(10, 12)});
    ASSERT_TRUE(mSliderRCPtr->IsDragging());
    // Drops the placements caused by the press and the first short move, which started the drag
    // and left the thumb at x 4. What follows belongs to the next move alone.
    thumbAtPlacing.clear();
    mScene.Play({Input::Move(46, 12)});
    EXPECT_EQ(Thumb()->GetRect().x, 40);
    // The pointer is now 40 pixels from where it grabbed the thumb, and 40 of 200 pixels of travel
    // is 0.2.
    EXPECT_DOUBLE_EQ(mSliderRCPtr->GetValue(), 0.2);
    // The move is heard first where the thumb was, then the new value places the bounds.
    ASSERT_GE(thumbAtPlacing.size(), 2u);
    EXPECT_EQ(thumbAtPlacing.front(), 4);
    EXPECT_EQ(thumbAtPlacing.back(), 40);
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetLowRangeBounds()), (Offsets{46, 0}));
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetHighRangeBounds()), (Offsets{46, 0}));
    mScene.Play({Input::Release(1, 46, 12)});
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetHighRangeBounds()), (Offsets{46, 0}));
}

// The bounds lie in a layer above the thumb, yet must not catch the pointer: a hit on a fill has
// to resolve to whatever is beneath it.
TEST_F(CenteredSliderTest, PressesOnTheFillReachTheTrackOrTheThumb)
{
    ASSERT_TRUE(Make(SliderSpec()));
    mSliderRCPtr->SetValue(0.5); // the thumb at (100, 6), the bounds meeting at x 106
    const RCPtr<LControl> lowFillRCPtr = mSliderRCPtr->GetLowRangeBounds()->GetChild(QSW("fill"));
    const RCPtr<LControl> highFillRCPtr = mSliderRCPtr->GetHighRangeBounds()->GetChild(QSW("fill"));
    ASSERT_TRUE(lowFillRCPtr && highFillRCPtr);
    const RCPtr<LRootWindow> windowRCPtr = mScene.Window().rootRCPtr;
    struct Case {
        const char* name;
        IntPoint point;
        LControl* expected;
    };
    // With the bounds meeting at 106 and the thumb covering x 100 to 112, the points at 103 and
    // 109 lie on the thumb under the low and the high fill. The other two are clear of it.
    const Case cases[] = {
        {"the low fill over the track", {40, 3}, mSliderRCPtr.Get()},
        {"the high fill over the track", {180, 20}, mSliderRCPtr.Get()},
        {"the low fill over the thumb", {103, 12}, Thumb().Get()},
        {"the high fill over the thumb", {109, 12}, Thumb().Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntPoint local;
        EXPECT_EQ(windowRCPtr->HitTest(c.point, local, false).Get(), c.expected);
    }
    // A click on the fill steps the value toward it by the click step.
    mScene.Play({Input::Move(180, 20), Input::Press(1, 180, 20), Input::Release(1, 180, 20)});
    // The click step is 0.1, so the thumb goes to x 120 and the bounds to its centre at 126.
    EXPECT_DOUBLE_EQ(mSliderRCPtr->GetValue(), 0.6);
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetHighRangeBounds()).x, 126);
}

// Either bounds panel, or the fill inside one, may be absent. Setting a value and turning the
// wheel must still work, and a panel that does exist must still follow.
TEST_F(CenteredSliderTest, MissingBoundsOrFillsAreSkipped)
{
    struct Case {
        const char* name;
        bool low, high, lowFill;
    };
    const Case cases[] = {
        {"only the low bounds", true, false, true},
        {"only the high bounds", false, true, true},
        {"no bounds at all", false, false, true},
        {"a bounds child without a fill", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderSpec spec;
        spec.low = c.low;
        spec.high = c.high;
        spec.lowFill = c.lowFill;
        ASSERT_TRUE(Make(spec));
        EXPECT_EQ(bool(mSliderRCPtr->GetLowRangeBounds()), c.low);
        EXPECT_EQ(bool(mSliderRCPtr->GetHighRangeBounds()), c.high);
        mSliderRCPtr->SetValue(0.75);
        mScene.Play({Input::Wheel(1, 150, 12)});
        // One wheel notch adds 1/127 to the value. At 0.75 the thumb starts at x 150, so the wheel
        // event falls on its left edge.
        EXPECT_DOUBLE_EQ(mSliderRCPtr->GetValue(), 0.75 + 1.0 / 127.0);
        for (const RCPtr<LControl>& boundsRCPtr :
             {mSliderRCPtr->GetLowRangeBounds(), mSliderRCPtr->GetHighRangeBounds()}) {
            if (boundsRCPtr) {
                EXPECT_EQ(OffsetsOf(*boundsRCPtr).x, ThumbCentre().x);
            }
        }
    }
}

// Goes from a horizontal to a vertical skin on the same control, so both the thumb and the
// followed axis change.
TEST_F(CenteredSliderTest, ANewSkinKeepsTheBoundsFollowingTheRebuiltThumb)
{
    ASSERT_TRUE(Make(SliderSpec()));
    mSliderRCPtr->SetValue(0.5);
    SliderSpec vertical;
    vertical.track = Track::Vertical;
    mSliderRCPtr->ApplyDescriptor(BuildSlider(vertical));
    mScene.Settle();
    ASSERT_TRUE(Thumb());
    mSliderRCPtr->SetValue(0.25);
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetLowRangeBounds()).y, ThumbCentre().y);
    // A quarter of the 200 pixel travel is 50, plus half the thumb's height of 12.
    EXPECT_EQ(ThumbCentre().y, 56);
    // A drag of the thumb on the new track still carries them.
    const DoublePoint thumb = Thumb()->GetRootPosition();
    // The offsets 8 and 6 are half of the vertical thumb's 16 x 12, so the press lands on its
    // middle.
    const int32_t x = static_cast<int32_t>(thumb.x) + 8;
    const int32_t y = static_cast<int32_t>(thumb.y) + 6;
    mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Move(x, y + 1), Input::Move(x, y + 20)});
    EXPECT_EQ(OffsetsOf(*mSliderRCPtr->GetHighRangeBounds()).y, ThumbCentre().y);
    // The pointer ends 20 pixels below the press, which takes the centre from 56 to 76.
    EXPECT_EQ(ThumbCentre().y, 76);
    mScene.Play({Input::Release(1, x, y + 20)});
}

// Covers the failure twice: the exception reaches the caller when the slider is created directly,
// but not when it is created as part of a panel's skin.
TEST_F(CenteredSliderTest, WithoutAThumbInitialisationRaisesTheRuntimeError)
{
    SliderSpec spec;
    spec.thumbStart = false;
    RCPtr<LControl> controlRCPtr;
    try {
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildSlider(spec), mScene.Root());
        ADD_FAILURE() << "no failure raised";
    } catch (const RuntimeErrorException& failure) {
        // The whole text is compared, including the function and line it names, so a change to
        // either in the message has to be repeated here.
        EXPECT_EQ(std::string(failure.what()),
                  "Runtime Error : Null Pointer : Thumb Child was not created. : "
                  "QS::LCenteredSlider::SetBoundsPosFromThumbPos : QSFramework/Controls/CenteredSlider : Line 67");
    }
    // The unfinished control stays with its parent, after its other steps: the bounds
    // are bound and out of hit testing, and values still go in without a thumb.
    const RCPtr<LCenteredSlider> leftRCPtr = RCPtr<LCenteredSlider>::Downcast(mScene.Root()->GetChild(QSW("centered")));
    ASSERT_TRUE(leftRCPtr);
    EXPECT_FALSE(leftRCPtr->IsInitialized());
    EXPECT_TRUE(leftRCPtr->GetLowRangeBounds());
    EXPECT_EQ(leftRCPtr->SetValue(0.5), 0.5);
    leftRCPtr->Destroy();

    // Made as a child of a skin control, the failure costs only that child.
    RCPtr<LControlDescriptor> panelRCPtr = ControlSpec(QSW("Framework.Panel"), QSW("panel"))
                                               .Layout(FixedLayout(0, 0, 300, 100))
                                               .Child(ControlSpec(QSW("Framework.Button"), QSW("before")))
                                               .Child(SliderControl(spec))
                                               .Build();
    RCPtr<LControl> madeRCPtr;
    mScene.Factory()->CreateChildControl(madeRCPtr, panelRCPtr, mScene.Root());
    ASSERT_TRUE(madeRCPtr);
    // The panel finishes its own initialisation and keeps the button made before the slider. The
    // slider remains as a child but reports itself uninitialised.
    EXPECT_TRUE(madeRCPtr->IsInitialized());
    EXPECT_TRUE(madeRCPtr->GetChild(QSW("before")));
    ASSERT_TRUE(madeRCPtr->GetChild(QSW("centered")));
    EXPECT_FALSE(madeRCPtr->GetChild(QSW("centered"))->IsInitialized());
}

} // namespace CenteredSliderTests
} // namespace QS
