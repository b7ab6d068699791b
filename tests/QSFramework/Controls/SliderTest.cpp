// The slider's parts, its value-to-thumb and thumb-to-value rules on the three tracks of
// the standard-control skin, the projection onto a track, re-placing after layout and
// skin changes, and skins that lack what a slider needs. Input lives in
// SliderInputTest.cpp; the skin's geometry is in SliderFixture.h.
#include <cmath>
#include <limits>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "tests/QSFramework/Controls/SliderFixture.h"

namespace QS {
namespace SliderTests {

using namespace TestSupport::Input;
using SliderTesting::SliderFixture;

constexpr double kEpsilon = 1e-9;

class SliderTest : public SliderFixture {};

struct Track {
    const WChar* name;
    IntPoint start;
    IntPoint end;
    IntPoint thumbSize;
    IntPoint hotSpot;
};
const Track kTracks[] = {
    {QSW("slider"), {0, 6}, {200, 6}, {12, 12}, {6, 6}},
    {QSW("sliderVertical"), {4, 0}, {4, 200}, {16, 12}, {8, 6}},
    {QSW("sliderOblique"), {10, 10}, {70, 90}, {12, 12}, {3, 6}},
};

std::string Name(const WChar* name) { return WString(name).ToUtf8().GetString(); }

// --- Parts -------------------------------------------------------------------------------------

TEST_F(SliderTest, MakesTheThumbFromTheStartMarkerAndHidesTheMarkers)
{
    for (const Track& track : kTracks) {
        SCOPED_TRACE(Name(track.name));
        ASSERT_TRUE(Make(track.name));
        const RCPtr<LButton> thumbRCPtr = Thumb();
        ASSERT_TRUE(thumbRCPtr);
        EXPECT_EQ(mSliderRCPtr->GetChild(QSW("thumb")).Get(), thumbRCPtr.Get());
        EXPECT_TRUE(thumbRCPtr->mKeepPressedWhileCaptured);
        EXPECT_TRUE(thumbRCPtr->IsVisible(true));
        EXPECT_EQ(thumbRCPtr->GetRect().GetSize(), track.thumbSize);
        // The marker's looks, with the layout's place-giving fields reset.
        const RCPtr<LControl>& startRCPtr = mSliderRCPtr->GetChild(QSW("thumbStart"));
        ASSERT_TRUE(startRCPtr);
        EXPECT_EQ(thumbRCPtr->GetLooks().GetCount(), startRCPtr->GetLooks().GetCount());
        const RCPtr<LLayoutDescriptor>& layoutRCPtr = thumbRCPtr->GetLayout();
        ASSERT_TRUE(layoutRCPtr);
        EXPECT_EQ(layoutRCPtr->tabStop, 0);
        for (uint32_t axis = 0; axis < 2; ++axis) {
            EXPECT_FALSE(layoutRCPtr->docked[axis]);
            EXPECT_EQ(layoutRCPtr->position[axis].anchor, 0.0f);
            EXPECT_EQ(layoutRCPtr->position[axis].relOffset, 0.0f);
        }
        // The markers stay, hidden, where the skin put them.
        for (const WChar* marker : {QSW("thumbStart"), QSW("thumbEnd")}) {
            const RCPtr<LControl>& markerRCPtr = mSliderRCPtr->GetChild(marker);
            ASSERT_TRUE(markerRCPtr);
            EXPECT_FALSE(markerRCPtr->IsVisible(false));
        }
        EXPECT_EQ(DoublePointToIntPoint({startRCPtr->GetRect().x, startRCPtr->GetRect().y}), track.start);
        const RCPtr<LControl>& endRCPtr = mSliderRCPtr->GetChild(QSW("thumbEnd"));
        EXPECT_EQ(DoublePointToIntPoint({endRCPtr->GetRect().x, endRCPtr->GetRect().y}), track.end);

        EXPECT_EQ(mSliderRCPtr->GetHotSpot(), track.hotSpot);
        EXPECT_EQ(ThumbAt(), track.start);
        EXPECT_EQ(mSliderRCPtr->GetValue(), 0.0);
        EXPECT_EQ(mSliderRCPtr->GetMinValue(), 0.0);
        EXPECT_EQ(mSliderRCPtr->GetMaxValue(), 127.0);
        EXPECT_EQ(mSliderRCPtr->GetTaper(), 0);
        EXPECT_EQ(mSliderRCPtr->mClickStep, 0.1);
        EXPECT_TRUE(mSliderRCPtr->mApplyPendingOnRelease);
        EXPECT_FALSE(mSliderRCPtr->mNotifyOnRelease);
        EXPECT_FALSE(mSliderRCPtr->mSquareLaw);
        EXPECT_FALSE(mSliderRCPtr->IsDragging());
        EXPECT_EQ(mSliderRCPtr->GetPendingValue(), -1.0);
        EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 0);
    }
}

// --- Value and thumb -----------------------------------------------------------------------------

TEST_F(SliderTest, ValuesPlaceTheThumb)
{
    // Each product (end - start) x p rounded half away from zero, p the value or, under
    // the square law, its root.
    struct Row {
        const WChar* name;
        bool squareLaw;
        double value;
        double stored;
        IntPoint thumb;
    };
    const Row rows[] = {
        {QSW("slider"), false, 0.25, 0.25, {50, 6}},
        {QSW("slider"), false, 0.5, 0.5, {100, 6}},
        {QSW("slider"), false, 0.0025, 0.0025, {1, 6}}, // 0.5 rounds up
        {QSW("slider"), false, 0.3333, 0.3333, {67, 6}},
        {QSW("slider"), false, 1.7, 1.0, {200, 6}},
        {QSW("slider"), false, -0.3, 0.0, {0, 6}},
        {QSW("slider"), true, 0.25, 0.25, {100, 6}},
        {QSW("slider"), true, 0.01, 0.01, {20, 6}},
        {QSW("slider"), true, 0.0625, 0.0625, {50, 6}},
        {QSW("sliderVertical"), false, 0.25, 0.25, {4, 50}},
        {QSW("sliderVertical"), false, 1.0, 1.0, {4, 200}},
        {QSW("sliderVertical"), true, 0.25, 0.25, {4, 100}},
        {QSW("sliderOblique"), false, 0.5, 0.5, {40, 50}},
        {QSW("sliderOblique"), false, 0.25, 0.25, {25, 30}},
        {QSW("sliderOblique"), false, 0.125, 0.125, {18, 20}}, // 7.5 rounds up
        {QSW("sliderOblique"), false, 1.0, 1.0, {70, 90}},
        {QSW("sliderOblique"), true, 0.25, 0.25, {40, 50}},
        {QSW("sliderOblique"), true, 0.0625, 0.0625, {25, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << Name(row.name) << " " << row.value << (row.squareLaw ? " squared" : ""));
        ASSERT_TRUE(Make(row.name));
        mSliderRCPtr->mSquareLaw = row.squareLaw;
        EXPECT_EQ(mSliderRCPtr->SetValue(row.value), row.stored);
        EXPECT_EQ(mSliderRCPtr->GetValue(), row.stored);
        EXPECT_EQ(ThumbAt(), row.thumb);
    }
}

TEST_F(SliderTest, SquareLawTakesEffectWhenTheThumbIsPlacedAgain)
{
    ASSERT_TRUE(Make(QSW("slider")));
    mSliderRCPtr->SetValue(0.25);
    EXPECT_EQ(ThumbAt(), (IntPoint{50, 6}));
    mSliderRCPtr->mSquareLaw = true;
    mSliderRCPtr->UpdateThumbFromValue();
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
}

TEST_F(SliderTest, TheSameValueAgainIsNotToldButPlacesTheThumb)
{
    ASSERT_TRUE(Make(QSW("slider")));
    mSliderRCPtr->SetValue(0.5);
    auto logRCPtr = SliderTesting::SliderLog::Create(mSliderRCPtr);
    // Moved behind the slider's back: the same value puts it back.
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_EQ(Thumb()->GetPlacement(0, position, size), QS_S_OK);
    position.absOffset = 30;
    Thumb()->SetPlacement(0, position, size);
    ASSERT_EQ(ThumbAt(), (IntPoint{30, 6}));
    EXPECT_EQ(mSliderRCPtr->SetValue(0.5), 0.5);
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
    EXPECT_TRUE(logRCPtr->entries.empty());
}

TEST_F(SliderTest, PositionsGiveValues)
{
    // The distance from the start marker over the track's length, not clamped.
    struct Row {
        const WChar* name;
        bool squareLaw;
        IntPoint at;
        double value;
    };
    const Row rows[] = {
        {QSW("slider"), false, {100, 6}, 0.5},
        {QSW("slider"), false, {50, 6}, 0.25},
        {QSW("slider"), false, {0, 6}, 0.0},
        {QSW("slider"), false, {300, 6}, 1.5},
        {QSW("slider"), false, {100, 81}, 0.625}, // 125 away
        {QSW("slider"), true, {100, 6}, 0.25},
        {QSW("sliderVertical"), false, {4, 150}, 0.75},
        {QSW("sliderOblique"), false, {40, 50}, 0.5},
        {QSW("sliderOblique"), false, {70, 90}, 1.0},
        {QSW("sliderOblique"), false, {10, 10}, 0.0},
        {QSW("sliderOblique"), false, {130, 170}, 2.0},
        {QSW("sliderOblique"), true, {40, 50}, 0.25},
        {QSW("sliderOblique"), true, {25, 30}, 0.0625},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << Name(row.name) << " " << row.at.x << "," << row.at.y);
        ASSERT_TRUE(Make(row.name));
        mSliderRCPtr->mSquareLaw = row.squareLaw;
        EXPECT_NEAR(mSliderRCPtr->PositionToValue(row.at.x, row.at.y), row.value, kEpsilon);
    }
}

TEST_F(SliderTest, RequestedPointsProjectOntoTheTrack)
{
    // Horizontal: the thumb keeps its y; vertical: its x; oblique: the foot of the
    // perpendicular, x rounded and y taken from the line at that x; all inside the
    // markers' box. No drag has run, so the grab offset is (0, 0).
    struct Row {
        const WChar* name;
        IntPoint request;
        IntPoint result;
    };
    const Row rows[] = {
        {QSW("slider"), {50, 100}, {50, 6}},
        {QSW("slider"), {-40, 6}, {0, 6}},
        {QSW("slider"), {500, -3}, {200, 6}},
        {QSW("slider"), {INT32_MAX, INT32_MIN}, {200, 6}},
        {QSW("sliderVertical"), {50, 120}, {4, 120}},
        {QSW("sliderVertical"), {4, 300}, {4, 200}},
        {QSW("sliderVertical"), {-10, -10}, {4, 0}},
        {QSW("sliderOblique"), {40, 50}, {40, 50}},  // on the line
        {QSW("sliderOblique"), {70, 10}, {32, 39}},  // foot (31.6, 38.8)
        {QSW("sliderOblique"), {0, 100}, {50, 63}},  // foot (49.6, 62.8)
        {QSW("sliderOblique"), {1000, 1000}, {70, 90}},
        {QSW("sliderOblique"), {-500, 0}, {10, 10}},
        {QSW("sliderOblique"), {60, 40}, {42, 53}},  // foot (42.4, 53.2); the line at 42 is 52.67
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << Name(row.name) << " " << row.request.x << "," << row.request.y);
        ASSERT_TRUE(Make(row.name));
        EXPECT_EQ(mSliderRCPtr->ConstrainToTrack(row.request.x, row.request.y), row.result);
    }
}

TEST_F(SliderTest, ValuesInRangeUnitsGoThroughTheSlidersValue)
{
    struct Row {
        double min, max;
        int32_t taper;
        double set;
        double answered; // in range units
        double value;
    };
    const Row rows[] = {
        {0, 127, 0, 63.5, 63.5, 0.5},
        {0, 127, 0, 200, 127, 1.0},
        {0, 127, 0, -5, 0, 0.0},
        {10, 1000, 1, 100, 100, 0.5},
        {100, 0, 0, 25, 25, 0.75},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.min << ".." << row.max << " " << row.set);
        ASSERT_TRUE(Make(QSW("slider")));
        ASSERT_EQ(mSliderRCPtr->SetValueRange(row.min, row.max, row.taper), QS_S_OK);
        EXPECT_NEAR(mSliderRCPtr->SetValueInRange(row.set), row.answered, 1e-9);
        EXPECT_NEAR(mSliderRCPtr->GetValue(), row.value, kEpsilon);
        EXPECT_EQ(ThumbAt(), (IntPoint{static_cast<int32_t>(std::lround(200 * row.value)), 6}));
    }
}

// --- Layout and skin changes ---------------------------------------------------------------------

TEST_F(SliderTest, ARectangleChangePlacesTheThumbAgain)
{
    ASSERT_TRUE(Make(QSW("slider")));
    mSliderRCPtr->SetValue(0.5);
    // Wider by 100: the end marker follows the right edge to 300.
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_EQ(mSliderRCPtr->GetPlacement(0, position, size), QS_S_OK);
    size.absOffset = 312;
    mSliderRCPtr->SetPlacement(0, position, size);
    mScene.Settle();
    EXPECT_EQ(mSliderRCPtr->GetChild(QSW("thumbEnd"))->GetRect().x, 300.0);
    EXPECT_EQ(ThumbAt(), (IntPoint{150, 6}));
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.5);
}

TEST_F(SliderTest, ANewSkinRebuildsTheThumbFromItsStartMarker)
{
    ASSERT_TRUE(Make(QSW("slider")));
    mSliderRCPtr->SetValue(0.25);
    const RCPtr<LControl> thumbRCPtr = mSliderRCPtr->GetThumb();
    const auto descriptor = [&](const WChar* name) {
        return mScene.Factory()->FindControlDescriptor(WString(name), nullptr);
    };

    // Onto the vertical track: the same thumb, now the vertical marker's size.
    ASSERT_EQ(mSliderRCPtr->ApplyDescriptor(descriptor(QSW("sliderVertical"))), QS_S_OK);
    mScene.Settle();
    EXPECT_EQ(mSliderRCPtr->GetThumb().Get(), thumbRCPtr.Get());
    EXPECT_EQ(mSliderRCPtr->GetChild(QSW("thumb")).Get(), thumbRCPtr.Get());
    EXPECT_EQ(thumbRCPtr->GetRect().GetSize(), (IntPoint{16, 12}));
    EXPECT_TRUE(thumbRCPtr->IsVisible(false));
    EXPECT_FALSE(mSliderRCPtr->GetChild(QSW("thumbStart"))->IsVisible(false));
    EXPECT_FALSE(mSliderRCPtr->GetChild(QSW("thumbEnd"))->IsVisible(false));
    EXPECT_EQ(mSliderRCPtr->GetHotSpot(), (IntPoint{8, 6}));
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.25);
    EXPECT_EQ(ThumbAt(), (IntPoint{4, 50}));

    // A skin without a start marker: no thumb at all.
    ASSERT_EQ(mSliderRCPtr->ApplyDescriptor(descriptor(QSW("sliderNoStart"))), QS_S_OK);
    mScene.Settle();
    EXPECT_FALSE(mSliderRCPtr->GetThumb());
    EXPECT_FALSE(mSliderRCPtr->GetChild(QSW("thumb")));
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.25);

    // And back: a new thumb.
    ASSERT_EQ(mSliderRCPtr->ApplyDescriptor(descriptor(QSW("slider"))), QS_S_OK);
    mScene.Settle();
    ASSERT_TRUE(mSliderRCPtr->GetThumb());
    EXPECT_EQ(mSliderRCPtr->GetChild(QSW("thumb")).Get(), mSliderRCPtr->GetThumb().Get());
    EXPECT_TRUE(Thumb()->mKeepPressedWhileCaptured);
    EXPECT_EQ(ThumbAt(), (IntPoint{50, 6}));
}

TEST_F(SliderTest, TheThumbIsPlacedInClientCoordinatesWhateverTheMarkerRefersTo)
{
    // "thumbStart" is placed 200 left of "thumbEnd"; a thumb that kept that reference
    // would land 200 right of where the slider puts it.
    ASSERT_TRUE(Make(QSW("sliderStartFromEnd")));
    EXPECT_EQ(mSliderRCPtr->GetChild(QSW("thumbStart"))->GetRect().x, 0.0);
    ASSERT_TRUE(mSliderRCPtr->GetThumb());
    EXPECT_EQ(mSliderRCPtr->GetThumb()->GetLayout()->position[0].reference, PositionReference::Client);
    EXPECT_EQ(ThumbAt(), (IntPoint{0, 6}));
    mSliderRCPtr->SetValue(0.5);
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
}

TEST_F(SliderTest, AtANewScaleTheThumbFollowsAMarkerThatSettlesAfterTheSlider)
{
    // "thumbStart", laid out before "thumbEnd", is placed 200 left of it: a change of
    // scale settles the slider's rectangle while "thumbStart" still stands where the old
    // "thumbEnd" put it, and the thumb must follow when it moves on. At 1.5 times the
    // scale "thumbEnd" is at (300, 9) and "thumbStart" 300 left of it.
    ASSERT_TRUE(Make(QSW("slider")));
    const RCPtr<LControl> startRCPtr = mSliderRCPtr->GetChild(QSW("thumbStart"));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_EQ(startRCPtr->GetPlacement(0, position, size), QS_S_OK);
    position.reference = PositionReference::Sibling;
    position.name = WString(QSW("thumbEnd"));
    position.absOffset = -200;
    startRCPtr->SetPlacement(0, position, size);
    mSliderRCPtr->SetValue(0.5);
    mScene.Settle();
    ASSERT_EQ(startRCPtr->GetRect().x, 0.0);
    ASSERT_EQ(ThumbAt(), (IntPoint{100, 6}));

    mScene.Play({Dpi(144, 144)});
    const DoubleRect& start = startRCPtr->GetRect();
    const DoubleRect& end = mSliderRCPtr->GetChild(QSW("thumbEnd"))->GetRect();
    EXPECT_EQ((DoublePoint{start.x, start.y}), (DoublePoint{0, 9}));
    EXPECT_EQ((DoublePoint{end.x, end.y}), (DoublePoint{300, 9}));
    EXPECT_EQ(ThumbAt(), (IntPoint{150, 9}));
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.5);
}

TEST_F(SliderTest, OnlyTheThumbIsRebuiltWithoutADescriptor)
{
    ASSERT_TRUE(Make(QSW("slider")));
    const RCPtr<LControl> startRCPtr = mSliderRCPtr->GetChild(QSW("thumbStart"));
    EXPECT_EQ(mSliderRCPtr->CreateOrApplyChild(startRCPtr, nullptr), QS_E_FAIL);
    EXPECT_EQ(mSliderRCPtr->GetChild(QSW("thumbStart")).Get(), startRCPtr.Get());
    EXPECT_FALSE(startRCPtr->IsVisible(false));
}

// --- Skins that break the rules ------------------------------------------------------------------

TEST_F(SliderTest, SkinsWithoutUsableMarkersGiveASliderWithoutThumb)
{
    // Value and range work; the mouse on the track changes nothing and starts no
    // idle work.
    for (const WChar* name : {QSW("sliderNoStart"), QSW("sliderNoEnd"), QSW("sliderStartNotButton")}) {
        SCOPED_TRACE(Name(name));
        ASSERT_TRUE(Make(name));
        EXPECT_FALSE(mSliderRCPtr->GetThumb());
        EXPECT_FALSE(mSliderRCPtr->GetChild(QSW("thumb")));
        EXPECT_EQ(mSliderRCPtr->GetMaxValue(), 127.0);
        EXPECT_EQ(mSliderRCPtr->SetValue(0.5), 0.5);
        EXPECT_EQ(mSliderRCPtr->SetValueRange(0, 10, 0), QS_S_OK);
        EXPECT_EQ(mSliderRCPtr->SetValueInRange(2.5), 2.5);
        EXPECT_EQ(mSliderRCPtr->GetValue(), 0.25);
        EXPECT_EQ(mSliderRCPtr->PositionToValue(100, 6), 0.0);
        mSliderRCPtr->UpdateThumbFromValue();
        mSliderRCPtr->UpdateValueFromThumb();
        mSliderRCPtr->StepTowardPoint({150, 12});
        EXPECT_EQ(mSliderRCPtr->GetValue(), 0.25);

        auto logRCPtr = SliderTesting::SliderLog::Create(mSliderRCPtr);
        mScene.Play({Move(6, 12), Press(1, 6, 12), Move(100, 12), Move(150, 12)});
        Tick(300);
        Tick(100);
        EXPECT_EQ(mSliderRCPtr->GetIdleClientCount(), 0);
        mScene.Play({Release(1, 150, 12), Press(1, 150, 12), Release(1, 150, 12)});
        EXPECT_EQ(mSliderRCPtr->GetValue(), 0.25);
        EXPECT_FALSE(mSliderRCPtr->IsDragging());
        EXPECT_TRUE(logRCPtr->entries.empty());
    }
}

TEST_F(SliderTest, ATrackOfNoLengthGivesZero)
{
    ASSERT_TRUE(Make(QSW("sliderSamePoint")));
    ASSERT_TRUE(mSliderRCPtr->GetThumb());
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
    for (const IntPoint at : {IntPoint{100, 6}, IntPoint{150, 6}, IntPoint{0, 0}}) {
        mSliderRCPtr->mSquareLaw = false;
        EXPECT_EQ(mSliderRCPtr->PositionToValue(at.x, at.y), 0.0);
        mSliderRCPtr->mSquareLaw = true;
        EXPECT_EQ(mSliderRCPtr->PositionToValue(at.x, at.y), 0.0);
    }
    mSliderRCPtr->mSquareLaw = false;
    EXPECT_EQ(mSliderRCPtr->ConstrainToTrack(180, 40), (IntPoint{100, 6}));
    mSliderRCPtr->SetValue(0.5);
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
    // A press on the track steps to the only value there is.
    mScene.Play({Move(160, 12), Press(1, 160, 12), Release(1, 160, 12)});
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.0);
    // Dragging the thumb goes nowhere.
    mScene.Play({Move(106, 12), Press(1, 106, 12), Move(107, 12), Move(180, 40), Release(1, 180, 40)});
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.0);
    EXPECT_FALSE(std::isnan(mSliderRCPtr->GetValue()));
}

} // namespace SliderTests
} // namespace QS
