// The scroll bar on the standard-control skin's "vBar" (16 x 120) and "hBar" (120 x 16):
// "dec", a channel of 88 pixels with a 16 x 16 thumb, "inc". The thumb therefore travels
// 72 pixels and a value v puts it at round(72 v) in the channel. Input goes through the
// kit's injector as the OS window would deliver it, time through the kit's clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ScrollbarTests {

using namespace TestSupport::Input;
using TestSupport::InputEvent;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

constexpr double kTravel = 72.0;
constexpr double kEpsilon = 1e-9;

class ScrollbarTest : public testing::Test {
protected:
    RCPtr<LScrollbar> MakeBar(const WChar* name)
    {
        // A bar of another descriptor would stay beside the new one and hear its keys.
        if (mBarRCPtr)
            mBarRCPtr->Destroy();
        mBarRCPtr = RCPtr<LScrollbar>::Downcast(mScene.Create(name));
        return mBarRCPtr;
    }
    RCPtr<LControl> Part(const char* path) const { return mScene.Find(RCPtr<LControl>(mBarRCPtr), path); }
    RCPtr<LButton> Thumb() const { return RCPtr<LButton>::Downcast(Part("channel/thumb")); }
    bool Vertical() const { return mBarRCPtr->GetOrientation() == 1; }
    // The thumb's place and length along the bar, in the channel.
    double ThumbAt() const { return Vertical() ? Thumb()->GetRect().y : Thumb()->GetRect().x; }
    double ThumbLength() const { return Vertical() ? Thumb()->GetRect().height : Thumb()->GetRect().width; }
    // A point of a part, `along` the bar and `across` it, in window coordinates.
    IntPoint At(const RCPtr<LControl>& partRCPtr, int32_t along, int32_t across) const
    {
        const DoublePoint origin = partRCPtr->GetRootPosition();
        const int32_t x = static_cast<int32_t>(origin.x) + (Vertical() ? across : along);
        const int32_t y = static_cast<int32_t>(origin.y) + (Vertical() ? along : across);
        return {x, y};
    }
    IntPoint InChannel(int32_t along) const { return At(Part("channel"), along, 8); }
    // Time passes and the window runs an idle pass, as after a timer message. (A script's
    // idle step that follows another idle step runs no idle work, as the message loop's
    // later calls do not.)
    void Tick(uint32_t milliseconds)
    {
        mScene.App().Clocks().Advance(milliseconds);
        mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
        mScene.Settle();
    }

    StandardControlScene mScene;
    RCPtr<LScrollbar> mBarRCPtr;
};

// --- Creation and layout -----------------------------------------------------------------------

TEST_F(ScrollbarTest, DefaultsPartsAndOrientation)
{
    struct Row {
        const WChar* name;
        int32_t orientation;
    };
    for (const Row row : {Row{QSW("vBar"), 1}, Row{QSW("hBar"), 0}}) {
        SCOPED_TRACE(row.orientation);
        ASSERT_TRUE(MakeBar(row.name));
        EXPECT_EQ(mBarRCPtr->GetOrientation(), row.orientation);
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
        EXPECT_EQ(mBarRCPtr->GetMinValue(), 0.0);
        EXPECT_EQ(mBarRCPtr->GetMaxValue(), 100.0);
        EXPECT_EQ(mBarRCPtr->GetTaper(), 0);
        EXPECT_EQ(mBarRCPtr->mSmallStep, 0.02);
        EXPECT_EQ(mBarRCPtr->mLargeStep, 0.2);
        EXPECT_EQ(mBarRCPtr->mThumbFraction, 0.1);
        // 88 x 0.1 is below the thumb's thickness, which is the minimum.
        EXPECT_EQ(mBarRCPtr->GetMinThumbLength(), 16.0);
        EXPECT_EQ(ThumbLength(), 16.0);
        EXPECT_EQ(ThumbAt(), 0.0);

        // Neither the bar nor any of its parts takes the focus.
        EXPECT_FALSE(mBarRCPtr->IsFocusable());
        for (const char* path : {"dec", "inc", "channel", "channel/thumb"}) {
            ASSERT_TRUE(Part(path)) << path;
            EXPECT_FALSE(Part(path)->IsFocusable()) << path;
        }
        const RCPtr<LButton> decRCPtr = RCPtr<LButton>::Downcast(Part("dec"));
        const RCPtr<LButton> incRCPtr = RCPtr<LButton>::Downcast(Part("inc"));
        EXPECT_TRUE(decRCPtr->mAutoRepeat);
        EXPECT_TRUE(incRCPtr->mAutoRepeat);
        EXPECT_TRUE(Thumb()->mKeepPressedWhileCaptured);
        EXPECT_FALSE(Thumb()->mAutoRepeat);
    }
}

TEST_F(ScrollbarTest, ValuesAreClampedAndPlaceTheThumb)
{
    struct Row {
        double value;
        double stored;
        double thumbAt; // round(72 x stored), halves away from zero
    };
    const Row rows[] = {
        {1.7, 1.0, 72.0},   {-0.3, 0.0, 0.0},    {0.5, 0.5, 36.0},
        {0.25, 0.25, 18.0}, {0.1, 0.1, 7.0},     {0.0625, 0.0625, 5.0}, // 4.5 rounds up
        {0.99, 0.99, 71.0}, {0.0069, 0.0069, 0.0}, // 0.4968
    };
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        ASSERT_TRUE(MakeBar(name));
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << mBarRCPtr->GetOrientation() << " " << row.value);
            EXPECT_EQ(mBarRCPtr->SetValue(row.value), row.stored);
            EXPECT_EQ(mBarRCPtr->GetValue(), row.stored);
            EXPECT_EQ(ThumbAt(), row.thumbAt);
        }
    }
}

TEST_F(ScrollbarTest, ValueChangeIsToldOnceInRangeUnits)
{
    ASSERT_TRUE(MakeBar(QSW("vBar")));
    auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(mBarRCPtr, {QSW("NID_VALUE_CHANGE")}));
    mBarRCPtr->SetValue(0.25);
    mBarRCPtr->SetValue(0.25);
    mBarRCPtr->SetValue(1.7);
    mBarRCPtr->SetValue(3.0);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_VALUE_CHANGE", "NID_VALUE_CHANGE"}));
}

TEST_F(ScrollbarTest, RangeChangeKeepsTheValueInRangeUnits)
{
    struct Row {
        const char* name;
        double min, max;
        int32_t taper;
        Result result;
        double value;            // after the change, from 0.5 of [0, 100]
        double keptMin, keptMax; // the range afterwards
        double thumbAt;
    };
    const Row rows[] = {
        {"wider", 0, 200, 0, QS_S_OK, 0.25, 0, 200, 18},
        {"narrower, clamped", 0, 40, 0, QS_S_OK, 1.0, 0, 40, 72},
        {"shifted", 50, 150, 0, QS_S_OK, 0.0, 50, 150, 0},
        {"reversed", 100, 0, 0, QS_S_OK, 0.5, 100, 0, 36},
        // log(50 / 10) / log(100 / 10)
        {"logarithmic", 10, 100, 1, QS_S_OK, std::log(5.0) / std::log(10.0), 10, 100, 50},
        {"bad taper", 0, 200, 2, QS_E_INVALIDARG, 0.5, 0, 100, 36},
        {"logarithmic from 0", 0, 100, 1, QS_E_INVALIDARG, 0.5, 0, 100, 36},
        {"logarithmic below 0", -10, 100, 1, QS_E_INVALIDARG, 0.5, 0, 100, 36},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(MakeBar(QSW("vBar")));
        mBarRCPtr->SetValue(0.5);
        EXPECT_EQ(mBarRCPtr->SetValueRange(row.min, row.max, row.taper), row.result);
        EXPECT_NEAR(mBarRCPtr->GetValue(), row.value, kEpsilon);
        EXPECT_EQ(mBarRCPtr->GetMinValue(), row.keptMin);
        EXPECT_EQ(mBarRCPtr->GetMaxValue(), row.keptMax);
        EXPECT_EQ(ThumbAt(), row.thumbAt);
    }
}

TEST_F(ScrollbarTest, ThumbLengthFollowsTheFractionAboveTheMinimum)
{
    struct Row {
        double fraction;
        double length; // max(16, 88 x fraction) + 0.5, truncated
    };
    const Row rows[] = {
        {0.1, 16},  {0.18, 16}, // 15.84
        {0.2, 18},              // 17.6
        {0.25, 22}, {0.3, 26},  // 26.4
        {0.5, 44},  {1.0, 88},  {0.0, 16},
    };
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        ASSERT_TRUE(MakeBar(name));
        mBarRCPtr->SetValue(1.0);
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << mBarRCPtr->GetOrientation() << " " << row.fraction);
            mBarRCPtr->mThumbFraction = row.fraction;
            mBarRCPtr->UpdateThumbSize();
            EXPECT_EQ(mBarRCPtr->GetThumbLength(), row.length);
            EXPECT_EQ(ThumbLength(), row.length);
            // The thumb stays at the far end of its shorter or longer travel; its
            // thickness stays.
            EXPECT_EQ(ThumbAt(), 88 - row.length);
            EXPECT_EQ(Vertical() ? Thumb()->GetRect().width : Thumb()->GetRect().height, 16.0);
        }
    }
}

// --- Dragging the thumb ------------------------------------------------------------------------

class ScrollbarDragTest : public ScrollbarTest {
protected:
    // Presses the thumb at its middle and moves one pixel along, which starts the drag.
    void Grab()
    {
        mGrip = At(Thumb(), 8, 8);
        const IntPoint moved = Along(mGrip, 1);
        mScene.Play({Move(mGrip.x, mGrip.y), Press(1, mGrip.x, mGrip.y), Move(moved.x, moved.y)});
        ASSERT_TRUE(mBarRCPtr->IsDragging());
    }
    void DragTo(int32_t along)
    {
        const IntPoint to = Along(mGrip, along);
        mScene.Play({Move(to.x, to.y)});
    }
    void Drop(int32_t along)
    {
        const IntPoint to = Along(mGrip, along);
        mScene.Play({Release(1, to.x, to.y)});
    }
    IntPoint Along(const IntPoint& point, int32_t distance) const
    {
        return Vertical() ? IntPoint{point.x, point.y + distance} : IntPoint{point.x + distance, point.y};
    }

    IntPoint mGrip;
};

TEST_F(ScrollbarDragTest, PointerPositionsToValues)
{
    // The thumb follows the pointer by the distance moved, kept inside the channel; the
    // value is its place over the travel. The drag starts from value 0 (thumb at 0).
    struct Row {
        int32_t moved;
        double value;
        double thumbAt;
    };
    const Row rows[] = {
        {1, 1 / kTravel, 1},     {18, 0.25, 18}, {36, 0.5, 36}, {72, 1.0, 72},
        {200, 1.0, 72},          {-5, 0.0, 0},   {-8, 0.0, 0},  {45, 45 / kTravel, 45},
    };
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        for (const Row& row : rows) {
            ASSERT_TRUE(MakeBar(name));
            SCOPED_TRACE(testing::Message() << mBarRCPtr->GetOrientation() << " " << row.moved);
            Grab();
            DragTo(row.moved);
            EXPECT_NEAR(mBarRCPtr->GetValue(), row.value, kEpsilon);
            EXPECT_EQ(ThumbAt(), row.thumbAt);
            Drop(row.moved);
            EXPECT_FALSE(mBarRCPtr->IsDragging());
            EXPECT_NEAR(mBarRCPtr->GetValue(), row.value, kEpsilon);
            EXPECT_EQ(ThumbAt(), row.thumbAt);
        }
    }
}

TEST_F(ScrollbarDragTest, EveryThumbStepTellsTheValue)
{
    ASSERT_TRUE(MakeBar(QSW("vBar")));
    Grab();
    auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(mBarRCPtr, {QSW("NID_VALUE_CHANGE")}));
    DragTo(10);
    DragTo(10);
    DragTo(20);
    Drop(20);
    EXPECT_EQ(recorderRCPtr->Ids().size(), 2u);
    EXPECT_NEAR(mBarRCPtr->GetValue(), 20 / kTravel, kEpsilon);
}

TEST_F(ScrollbarDragTest, ProgramValuesWaitForTheDragToEnd)
{
    struct Row {
        const char* name;
        std::vector<double> values; // set during the drag
        double afterDrop;
        double thumbAt;
    };
    const double dragged = 36 / kTravel;
    const Row rows[] = {
        {"none", {}, dragged, 36},
        {"one", {0.25}, 0.25, 18},
        {"the last wins", {0.25, 0.75}, 0.75, 54},
        {"the last is out of range", {0.25, 1.7}, dragged, 36},
        {"below 0", {-0.3}, dragged, 36},
        {"an earlier one out of range", {1.7, 0.125}, 0.125, 9},
        {"the edges", {0.5, 1.0}, 1.0, 72},
        {"not a number", {0.25, std::nan("")}, dragged, 36},
    };
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        for (const Row& row : rows) {
            ASSERT_TRUE(MakeBar(name));
            SCOPED_TRACE(testing::Message() << mBarRCPtr->GetOrientation() << " " << row.name);
            Grab();
            DragTo(36);
            for (double value : row.values) {
                // Held back: the pointer keeps the thumb.
                EXPECT_NEAR(mBarRCPtr->SetValue(value), dragged, kEpsilon);
                EXPECT_NEAR(mBarRCPtr->GetValue(), dragged, kEpsilon);
                EXPECT_EQ(ThumbAt(), 36.0);
            }
            Drop(36);
            EXPECT_NEAR(mBarRCPtr->GetValue(), row.afterDrop, kEpsilon);
            EXPECT_EQ(ThumbAt(), row.thumbAt);
            // The held value is used once: a later drag starts clean.
            Grab();
            Drop(1);
            EXPECT_NEAR(mBarRCPtr->GetValue(), std::min(1.0, (row.thumbAt + 1) / kTravel), kEpsilon);
        }
    }
}

TEST_F(ScrollbarDragTest, AThumbAsLongAsTheChannelDragsToZero)
{
    // The content shrinks to fit while the thumb is held: the thumb grows to the whole
    // channel and has no travel left, so the next step of the drag gives 0, not 0/0.
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        ASSERT_TRUE(MakeBar(name));
        SCOPED_TRACE(mBarRCPtr->GetOrientation());
        Grab();
        DragTo(36);
        ASSERT_NEAR(mBarRCPtr->GetValue(), 0.5, kEpsilon);
        mBarRCPtr->mThumbFraction = 1.0;
        mBarRCPtr->UpdateThumbSize();
        EXPECT_EQ(ThumbLength(), 88.0);
        EXPECT_EQ(ThumbAt(), 36.0); // not placed while held
        DragTo(40);
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
        EXPECT_EQ(ThumbAt(), 0.0);
        Drop(40);
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
    }
}

// --- Paging in the channel ---------------------------------------------------------------------

TEST_F(ScrollbarTest, HoldingTheChannelPagesOnTheClock)
{
    // Held below the thumb at 80: a page at once, again after 0.4 s, then every 0.2 s,
    // while the pointer stays below the thumb. Above the thumb, and off the channel, the
    // clock stands; coming back takes it up without a page. At 1.0 the thumb (72..88)
    // lies under the pointer and paging ends.
    struct Step {
        const char* what;
        InputEvent event;
        double value;
    };
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        ASSERT_TRUE(MakeBar(name));
        SCOPED_TRACE(mBarRCPtr->GetOrientation());
        const IntPoint below = InChannel(80);
        const IntPoint above = InChannel(4);
        const IntPoint outside = At(mBarRCPtr, 200, 200);
        const Step steps[] = {
            {"press at 0", Press(1, below.x, below.y), 0.2},
            {"0.1", Idle(100), 0.2},
            {"0.3", Idle(200), 0.2},
            {"0.399", Idle(99), 0.2},
            {"0.4", Idle(1), 0.4},
            {"0.5", Idle(100), 0.4},
            {"0.6", Idle(100), 0.6},
            {"0.7", Idle(100), 0.6},
            {"0.8", Idle(100), 0.8},
            {"above the thumb", Move(above.x, above.y), 0.8},
            {"1.0 above", Idle(200), 0.8},
            {"1.5 above", Idle(500), 0.8},
            {"back below", Move(below.x, below.y), 0.8},
            {"1.6", Idle(100), 0.8},
            {"off the channel", Move(outside.x, outside.y), 0.8},
            {"2.6 off", Idle(1000), 0.8},
            {"back in", Move(below.x, below.y), 0.8},
            {"2.65", Idle(50), 0.8},
            {"2.7", Idle(50), 1.0},
            {"3.0, on the thumb", Idle(300), 1.0},
            {"release", Release(1, below.x, below.y), 1.0},
        };
        mScene.Play({Move(below.x, below.y)});
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.event.kind == TestSupport::InputKind::Idle)
                Tick(step.event.stepMs);
            else
                mScene.Play({step.event});
            EXPECT_NEAR(mBarRCPtr->GetValue(), step.value, kEpsilon);
        }
        EXPECT_EQ(mBarRCPtr->GetPagingSide(), 0);
        EXPECT_EQ(mBarRCPtr->GetIdleClientCount(), 0);
    }
}

TEST_F(ScrollbarTest, PressedChannelLookCoversThePressedSide)
{
    // In channel coordinates: from the channel's start to the thumb for a press before
    // it, from the thumb's far edge to the channel's end after it, across the whole
    // channel; the first look draws the rest.
    struct Row {
        const char* name;
        int32_t pressAt;
        double value;         // after the page, from 0.5 (thumb 36..52)
        int32_t from, to;     // look 1 along the channel
        int32_t restFrom, restTo;
    };
    const Row rows[] = {
        {"before", 10, 0.3, 0, 22, 22, 88},  // thumb at 21.6 -> 22
        {"after", 70, 0.7, 66, 88, 0, 66},   // thumb at 50.4 -> 50, far edge 66
    };
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        for (const Row& row : rows) {
            ASSERT_TRUE(MakeBar(name));
            SCOPED_TRACE(testing::Message() << mBarRCPtr->GetOrientation() << " " << row.name);
            const RCPtr<LControl> channelRCPtr = Part("channel");
            mBarRCPtr->SetValue(0.5);
            const IntPoint at = InChannel(row.pressAt);
            mScene.Play({Move(at.x, at.y), Press(1, at.x, at.y)});
            EXPECT_NEAR(mBarRCPtr->GetValue(), row.value, kEpsilon);
            EXPECT_EQ(channelRCPtr->GetLookWeight(0), 1.0f);
            EXPECT_EQ(channelRCPtr->GetLookWeight(1), 1.0f);

            const auto span = [&](int32_t from, int32_t to) {
                return Vertical() ? RegionRect{0, from, 16, to} : RegionRect{from, 0, to, 16};
            };
            RegionRect bounds;
            const LRegion& pressed = channelRCPtr->GetLooks()[1]->GetRegion();
            ASSERT_TRUE(pressed.GetBounds(bounds));
            EXPECT_EQ(pressed.GetCount(), 1u);
            EXPECT_EQ(bounds, span(row.from, row.to));
            const LRegion& rest = channelRCPtr->GetLooks()[0]->GetRegion();
            ASSERT_TRUE(rest.GetBounds(bounds));
            EXPECT_EQ(rest.GetCount(), 1u);
            EXPECT_EQ(bounds, span(row.restFrom, row.restTo));

            // The capture ends: the first look alone, everywhere.
            mScene.Play({Release(1, at.x, at.y)});
            EXPECT_EQ(channelRCPtr->GetLookWeight(0), 1.0f);
            EXPECT_EQ(channelRCPtr->GetLookWeight(1), 0.0f);
            EXPECT_TRUE(channelRCPtr->GetLooks()[0]->GetRegion().IsEmpty());
            EXPECT_TRUE(channelRCPtr->GetLooks()[1]->GetRegion().IsEmpty());
        }
    }
}

// --- Step buttons and keys ---------------------------------------------------------------------

TEST_F(ScrollbarTest, StepButtonsStepAndRepeat)
{
    // The button repeats at the press and after 0.3 s while held, not after the
    // release; each repeat is a small step.
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        ASSERT_TRUE(MakeBar(name));
        SCOPED_TRACE(mBarRCPtr->GetOrientation());
        mBarRCPtr->SetValue(0.5);
        const IntPoint inc = At(Part("inc"), 8, 8);
        mScene.Play({Move(inc.x, inc.y), Press(1, inc.x, inc.y)});
        EXPECT_NEAR(mBarRCPtr->GetValue(), 0.52, kEpsilon);
        mScene.Play({Idle(300)});
        EXPECT_NEAR(mBarRCPtr->GetValue(), 0.54, kEpsilon);
        mScene.Play({Release(1, inc.x, inc.y), Idle(500)});
        EXPECT_NEAR(mBarRCPtr->GetValue(), 0.54, kEpsilon);

        const IntPoint dec = At(Part("dec"), 8, 8);
        mScene.Play({Move(dec.x, dec.y), Press(1, dec.x, dec.y), Release(1, dec.x, dec.y)});
        EXPECT_NEAR(mBarRCPtr->GetValue(), 0.52, kEpsilon);
        mBarRCPtr->SetValue(0.01);
        mScene.Play({Press(1, dec.x, dec.y), Release(1, dec.x, dec.y)});
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
    }
}

TEST_F(ScrollbarTest, StepButtonHandlerCanBeDetached)
{
    ASSERT_TRUE(MakeBar(QSW("vBar")));
    const RCPtr<LControl> incRCPtr = Part("inc");
    EXPECT_EQ(mBarRCPtr->Detach(incRCPtr, QSW("NID_BUTTON_AUTOREPEAT")), QS_S_OK);
    const IntPoint inc = At(incRCPtr, 8, 8);
    mScene.Play({Move(inc.x, inc.y), Press(1, inc.x, inc.y), Idle(400), Release(1, inc.x, inc.y)});
    EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
}

TEST_F(ScrollbarTest, KeysWithoutModifiers)
{
    // From 0.5: arrows of the bar's own direction take a small step, the page keys
    // (vertical bars only) a large one, Home and End go to the ends. With Shift, Ctrl or
    // Alt held no key acts. Each key reaches the bar from its parent (a sibling's key)
    // and straight (its own).
    constexpr uint32_t kPageUp = 0x21, kPageDown = 0x22, kEnd = 0x23, kHome = 0x24;
    constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
    struct Row {
        uint32_t key;
        double vertical;   // value on "vBar", or -1 when the key does nothing there
        double horizontal; // on "hBar"
    };
    const Row rows[] = {
        {kUp, 0.48, -1},    {kDown, 0.52, -1},   {kLeft, -1, 0.48},  {kRight, -1, 0.52},
        {kPageUp, 0.3, -1}, {kPageDown, 0.7, -1}, {kHome, 0.0, 0.0}, {kEnd, 1.0, 1.0},
        {0x41, -1, -1}, // 'A'
    };
    const uint32_t modifierSets[] = {0, KeyCode::kFlagShift, KeyCode::kFlagCtrl, KeyCode::kFlagAlt,
                                     KeyCode::kFlagCtrl | KeyCode::kFlagShift};
    for (const WChar* name : {QSW("vBar"), QSW("hBar")}) {
        for (const Row& row : rows) {
            for (const uint32_t modifiers : modifierSets) {
                for (const bool straight : {false, true}) {
                    ASSERT_TRUE(MakeBar(name));
                    SCOPED_TRACE(testing::Message() << mBarRCPtr->GetOrientation() << " key " << row.key
                                                    << " modifiers " << modifiers << (straight ? " straight" : ""));
                    mBarRCPtr->SetValue(0.5);
                    const double expected = Vertical() ? row.vertical : row.horizontal;
                    const bool acts = expected >= 0 && modifiers == 0;
                    const KeyCode key(row.key, modifiers);
                    if (straight) {
                        const RCPtr<LSiblingKeyParam> paramRCPtr = LSiblingKeyParam::Create(key, nullptr);
                        mBarRCPtr->SendNotificationTo(NotificationReceiverRCPtr(mBarRCPtr.Get()),
                                                      QSW("NID_SIBLING_KEY"), paramRCPtr);
                        EXPECT_EQ(paramRCPtr->GetHandledIndex(), acts ? 0 : -1);
                    } else {
                        const RCPtr<LKeyParam> keyRCPtr(new LKeyParam(key, true));
                        EXPECT_EQ(RCPtr<LControl>(mBarRCPtr->GetParent())->OnSiblingKey(keyRCPtr), acts ? 0 : 1);
                    }
                    EXPECT_NEAR(mBarRCPtr->GetValue(), acts ? expected : 0.5, kEpsilon);
                }
            }
        }
    }
}

TEST_F(ScrollbarTest, AHiddenBarIgnoresKeys)
{
    ASSERT_TRUE(MakeBar(QSW("vBar")));
    mBarRCPtr->SetVisible(false);
    const RCPtr<LSiblingKeyParam> paramRCPtr = LSiblingKeyParam::Create(KeyCode(0x23, 0), nullptr);
    mBarRCPtr->SendNotificationTo(NotificationReceiverRCPtr(mBarRCPtr.Get()), QSW("NID_SIBLING_KEY"), paramRCPtr);
    EXPECT_EQ(paramRCPtr->GetHandledIndex(), -1);
    EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
}

// --- Broken skins ------------------------------------------------------------------------------

TEST_F(ScrollbarTest, BarsWithoutChannelOrThumbStillWork)
{
    // A bar that lacks its channel, or its thumb, keeps value, range and keys, and
    // presses where the channel or thumb would be change nothing.
    for (const WChar* name : {QSW("barNoChannel"), QSW("barNoThumb")}) {
        ASSERT_TRUE(MakeBar(name));
        SCOPED_TRACE(WString(name).ToUtf8().GetString());
        EXPECT_FALSE(mBarRCPtr->IsFocusable());
        EXPECT_EQ(mBarRCPtr->GetOrientation(), 1);
        EXPECT_EQ(mBarRCPtr->SetValue(1.7), 1.0);
        EXPECT_EQ(mBarRCPtr->SetValueRange(0, 200, 0), QS_S_OK);
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.5);
        EXPECT_EQ(mBarRCPtr->SetValueRange(0, 200, 7), QS_E_INVALIDARG);
        EXPECT_EQ(mBarRCPtr->GetMaxValue(), 200.0);
        mBarRCPtr->mThumbFraction = 0.5;
        mBarRCPtr->UpdateThumbSize();
        mBarRCPtr->PositionThumb();

        const RCPtr<LSiblingKeyParam> paramRCPtr = LSiblingKeyParam::Create(KeyCode(0x24, 0), nullptr);
        mBarRCPtr->SendNotificationTo(NotificationReceiverRCPtr(mBarRCPtr.Get()), QSW("NID_SIBLING_KEY"), paramRCPtr);
        EXPECT_EQ(paramRCPtr->GetHandledIndex(), 0);
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);

        // Where the channel lies, or would lie: no page, no idle work.
        const IntPoint middle = At(mBarRCPtr, 60, 8);
        mScene.Play({Move(middle.x, middle.y), Press(1, middle.x, middle.y), Idle(500), Release(1, middle.x, middle.y)});
        EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
        EXPECT_EQ(mBarRCPtr->GetIdleClientCount(), 0);
        // The step buttons still step.
        const IntPoint inc = At(Part("inc"), 8, 8);
        mScene.Play({Move(inc.x, inc.y), Press(1, inc.x, inc.y), Release(1, inc.x, inc.y)});
        EXPECT_NEAR(mBarRCPtr->GetValue(), 0.02, kEpsilon);
    }
}

} // namespace ScrollbarTests
} // namespace QS
