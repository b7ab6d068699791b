// The slider under input played through the kit's injector as the OS window delivers it:
// thumb drags with their capture notifications and pending values, presses and holds on
// the track on the seconds clock, arrow keys on the focused thumb, the wheel, and the
// looks that follow focus and enabling. Geometry: SliderFixture.h.
#include <cmath>
#include <utility>

#include "tests/QSFramework/Controls/SliderFixture.h"

namespace QS {
namespace SliderInputTests {

using namespace TestSupport::Input;
using SliderTesting::Capture;
using SliderTesting::LogEntry;
using SliderTesting::SliderFixture;
using SliderTesting::SliderLog;
using SliderTesting::Value;
using TestSupport::InputEvent;

constexpr double kEpsilon = 1e-9;
constexpr uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;

class SliderInputTest : public SliderFixture {
protected:
    std::vector<LogEntry> Take()
    {
        std::vector<LogEntry> entries = std::move(mLogRCPtr->entries);
        mLogRCPtr->entries.clear();
        return entries;
    }
    void Listen() { mLogRCPtr = SliderLog::Create(mSliderRCPtr); }

    RCPtr<SliderLog> mLogRCPtr;
};

std::string Name(const WChar* name) { return WString(name).ToUtf8().GetString(); }

// --- Dragging the thumb ------------------------------------------------------------------------

TEST_F(SliderInputTest, TheThumbFollowsThePointerAlongTheTrack)
{
    // Pressed at `grab` (the thumb's middle), then moved: the thumb goes to the pointer
    // less the grab offset, projected onto the track; the value is its distance from the
    // start over the track's length.
    struct Step {
        IntPoint pointer;
        IntPoint thumb;
        double value;
    };
    struct Row {
        const WChar* name;
        IntPoint grab;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {QSW("slider"),
         {6, 12},
         {{{7, 12}, {1, 6}, 0.005},
          {{106, 40}, {100, 6}, 0.5},
          {{500, 12}, {200, 6}, 1.0},
          {{-50, 0}, {0, 6}, 0.0},
          {{56, 12}, {50, 6}, 0.25}}},
        {QSW("sliderVertical"),
         {12, 6},
         {{{12, 7}, {4, 1}, 0.005},
          {{50, 106}, {4, 100}, 0.5},
          {{0, 400}, {4, 200}, 1.0},
          {{12, 56}, {4, 50}, 0.25}}},
        {QSW("sliderOblique"),
         {16, 16},
         {{{16, 18}, {11, 11}, std::hypot(1.0, 1.0) / 100}, // the line at 11 is 11.33
          {{46, 56}, {40, 50}, 0.5},
          {{6, 116}, {54, 69}, std::hypot(44.0, 59.0) / 100}, // foot (54.4, 68.8)
          {{500, 500}, {70, 90}, 1.0},
          {{-100, 0}, {10, 10}, 0.0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Name(row.name));
        ASSERT_TRUE(Make(row.name));
        mScene.Play({Move(row.grab.x, row.grab.y), Press(1, row.grab.x, row.grab.y)});
        EXPECT_FALSE(mSliderRCPtr->IsDragging());
        IntPoint last = row.grab;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(testing::Message() << step.pointer.x << "," << step.pointer.y);
            mScene.Play({Move(step.pointer.x, step.pointer.y)});
            EXPECT_TRUE(mSliderRCPtr->IsDragging());
            EXPECT_EQ(ThumbAt(), step.thumb);
            EXPECT_NEAR(mSliderRCPtr->GetValue(), step.value, kEpsilon);
            last = step.pointer;
        }
        mScene.Play({Release(1, last.x, last.y)});
        EXPECT_FALSE(mSliderRCPtr->IsDragging());
        EXPECT_EQ(ThumbAt(), row.steps.back().thumb);
        EXPECT_NEAR(mSliderRCPtr->GetValue(), row.steps.back().value, kEpsilon);
    }
}

TEST_F(SliderInputTest, ADragIsToldFromCaptureToRelease)
{
    struct Row {
        const char* name;
        bool notifyOnRelease;
        std::vector<IntPoint> moves;
        std::vector<LogEntry> log;
    };
    const Row rows[] = {
        {"moved",
         false,
         {{7, 12}, {106, 40}},
         {Capture(true), Value("0.005000"), Value("0.500000"), Capture(false)}},
        {"moved, told at release",
         true,
         {{7, 12}, {106, 40}},
         {Capture(true), Value("0.005000"), Value("0.500000"), Capture(false), Value("0.500000")}},
        // Across the track only: the thumb never moves, the release still tells.
        {"no change, told at release", true, {{6, 13}, {6, 20}}, {Capture(true), Capture(false), Value("0.000000")}},
        {"no change", false, {{6, 13}}, {Capture(true), Capture(false)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Make(QSW("slider")));
        mSliderRCPtr->mNotifyOnRelease = row.notifyOnRelease;
        Listen();
        mScene.Play({Move(6, 12), Press(1, 6, 12)});
        for (const IntPoint& move : row.moves)
            mScene.Play({Move(move.x, move.y)});
        mScene.Play({Release(1, row.moves.back().x, row.moves.back().y)});
        EXPECT_EQ(Take(), row.log);
    }
}

TEST_F(SliderInputTest, ValueChangesCarryTheRangeValue)
{
    ASSERT_TRUE(Make(QSW("slider")));
    Listen();
    mScene.Play({Move(6, 12), Press(1, 6, 12), Move(7, 12), Move(106, 12), Release(1, 106, 12)});
    ASSERT_EQ(mLogRCPtr->ranges.size(), 2u);
    EXPECT_NEAR(mLogRCPtr->ranges[0], 0.635, kEpsilon);
    EXPECT_NEAR(mLogRCPtr->ranges[1], 63.5, kEpsilon);
}

TEST_F(SliderInputTest, ProgramValuesWaitForTheDragToEnd)
{
    // Dragged to 0.5 (thumb at 100); the program sets values meanwhile.
    struct Row {
        const char* name;
        std::vector<double> values;
        bool applyOnRelease;
        double afterDrop;
        int32_t thumbX;
        std::vector<LogEntry> atDrop;
    };
    const Row rows[] = {
        {"none", {}, true, 0.5, 100, {Capture(false)}},
        {"one", {0.25}, true, 0.25, 50, {Value("0.250000"), Capture(false)}},
        {"the last wins", {0.25, 0.75}, true, 0.75, 150, {Value("0.750000"), Capture(false)}},
        {"the dragged value again", {0.5}, true, 0.5, 100, {Capture(false)}},
        {"above 1", {1.7}, true, 0.5, 100, {Capture(false)}},
        {"below 0", {-0.3}, true, 0.5, 100, {Capture(false)}},
        {"not a number", {std::nan("")}, true, 0.5, 100, {Capture(false)}},
        {"kept out", {0.25}, false, 0.5, 100, {Capture(false)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Make(QSW("slider")));
        mSliderRCPtr->mApplyPendingOnRelease = row.applyOnRelease;
        mScene.Play({Move(6, 12), Press(1, 6, 12), Move(7, 12), Move(106, 12)});
        ASSERT_NEAR(mSliderRCPtr->GetValue(), 0.5, kEpsilon);
        Listen();
        for (const double value : row.values) {
            EXPECT_EQ(mSliderRCPtr->SetValue(value), 0.5);
            EXPECT_EQ(mSliderRCPtr->GetValue(), 0.5);
            EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
        }
        if (!row.values.empty() && !std::isnan(row.values.back())) {
            EXPECT_EQ(mSliderRCPtr->GetPendingValue(), row.values.back());
        }
        // Nothing is told while the value waits.
        EXPECT_TRUE(Take().empty());
        mScene.Play({Release(1, 106, 12)});
        EXPECT_EQ(Take(), row.atDrop);
        EXPECT_NEAR(mSliderRCPtr->GetValue(), row.afterDrop, kEpsilon);
        EXPECT_EQ(ThumbAt(), (IntPoint{row.thumbX, 6}));
        EXPECT_EQ(mSliderRCPtr->GetPendingValue(), -1.0);
    }
}

TEST_F(SliderInputTest, RangeStepsDuringADragWaitToo)
{
    ASSERT_TRUE(Make(QSW("slider")));
    mScene.Play({Move(6, 12), Press(1, 6, 12), Move(7, 12), Move(106, 12)});
    EXPECT_NEAR(mSliderRCPtr->SetValueInRange(127.0), 63.5, kEpsilon);
    mScene.Play({Wheel(0, 106, 12)});
    EXPECT_NEAR(mSliderRCPtr->GetPendingValue(), 62.5 / 127, kEpsilon);
    mScene.Play({Release(1, 106, 12)});
    EXPECT_NEAR(mSliderRCPtr->GetValue(), 62.5 / 127, kEpsilon);
    EXPECT_EQ(ThumbAt(), (IntPoint{98, 6})); // 98.43
}

TEST_F(SliderInputTest, MarkersThatMoveDuringADragKeepTheThumbOnTheTrack)
{
    // Dragged to the end (200), then the slider narrows to 112: the end marker goes to
    // 100 and takes the thumb along; the value waits for the next move.
    ASSERT_TRUE(Make(QSW("slider")));
    mScene.Play({Move(6, 12), Press(1, 6, 12), Move(7, 12), Move(206, 12)});
    ASSERT_EQ(ThumbAt(), (IntPoint{200, 6}));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_EQ(mSliderRCPtr->GetPlacement(0, position, size), QS_S_OK);
    size.absOffset = 112;
    mSliderRCPtr->SetPlacement(0, position, size);
    mScene.Settle();
    EXPECT_TRUE(mSliderRCPtr->IsDragging());
    EXPECT_EQ(ThumbAt(), (IntPoint{100, 6}));
    EXPECT_EQ(mSliderRCPtr->GetValue(), 1.0);
    mScene.Play({Move(56, 12)});
    EXPECT_EQ(ThumbAt(), (IntPoint{50, 6}));
    EXPECT_NEAR(mSliderRCPtr->GetValue(), 0.5, kEpsilon);
    mScene.Play({Release(1, 56, 12)});
}

// --- Presses on the track ----------------------------------------------------------------------

TEST_F(SliderInputTest, APressOnTheTrackStepsTowardIt)
{
    // Released where it went down: one step of at most 0.1 that takes the hot spot
    // toward the pointer, never past it.
    struct Row {
        const WChar* name;
        double from;
        IntPoint press;
        double value;
        IntPoint thumb;
    };
    const Row rows[] = {
        {QSW("slider"), 0.0, {150, 12}, 0.1, {20, 6}},
        {QSW("slider"), 0.5, {120, 12}, 0.57, {114, 6}}, // the hot spot under the pointer
        {QSW("slider"), 0.5, {96, 12}, 0.45, {90, 6}},   // likewise, backward
        {QSW("slider"), 0.5, {20, 12}, 0.4, {80, 6}},
        {QSW("slider"), 0.5, {6, 12}, 0.4, {80, 6}},
        {QSW("slider"), 1.0, {206, 12}, 1.0, {200, 6}},   // on the thumb: its own press
        {QSW("sliderVertical"), 0.0, {12, 150}, 0.1, {4, 20}},
        {QSW("sliderVertical"), 0.5, {12, 118}, 0.56, {4, 112}},
        {QSW("sliderOblique"), 0.0, {43, 56}, 0.1, {16, 18}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << Name(row.name) << " " << row.from << " " << row.press.x << ","
                                        << row.press.y);
        ASSERT_TRUE(Make(row.name));
        mSliderRCPtr->SetValue(row.from);
        mScene.Play({Move(row.press.x, row.press.y), Press(1, row.press.x, row.press.y),
                     Release(1, row.press.x, row.press.y)});
        EXPECT_NEAR(mSliderRCPtr->GetValue(), row.value, kEpsilon);
        EXPECT_EQ(ThumbAt(), row.thumb);
        EXPECT_EQ(mSliderRCPtr->GetIdleClientCount(), 0);
    }
}

TEST_F(SliderInputTest, HoldingTheTrackStepsOnTheClockTowardThePointer)
{
    // A press that moves becomes a hold: a step 0.3 s after the movement, then every
    // 0.1 s, each toward where the pointer is then. The release steps no more.
    struct Step {
        const char* what;
        InputEvent event;
        double value;
    };
    const Step steps[] = {
        {"press", Press(1, 150, 12), 0.0},
        {"moved: held", Move(151, 12), 0.0},
        {"0.299", Idle(299), 0.0},
        {"0.3", Idle(1), 0.1},
        {"0.35", Idle(50), 0.1},
        {"0.4", Idle(50), 0.2},
        {"pointer back to 30", Move(30, 12), 0.2},
        {"0.5: not past the pointer", Idle(100), 0.12}, // the hot spot is there, on the thumb
        {"pointer to 14", Move(14, 12), 0.12},
        {"0.6", Idle(100), 0.04},
        // The pointer is on the thumb, which takes the hover from the slider.
        {"0.7", Idle(100), 0.04},
        {"release", Release(1, 14, 12), 0.04},
        {"1.0", Idle(300), 0.04},
    };
    ASSERT_TRUE(Make(QSW("slider")));
    mScene.Play({Move(150, 12)});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.event.kind == TestSupport::InputKind::Idle)
            Tick(step.event.stepMs);
        else
            mScene.Play({step.event});
        EXPECT_NEAR(mSliderRCPtr->GetValue(), step.value, kEpsilon);
    }
    EXPECT_FALSE(mSliderRCPtr->IsTrackHeld());
    EXPECT_EQ(mSliderRCPtr->GetIdleClientCount(), 0);
}

TEST_F(SliderInputTest, AHoldReleasedEarlyOrOffTheSliderDoesNotStep)
{
    struct Row {
        const char* name;
        std::vector<InputEvent> during; // after the press and a one-pixel move
        double value;
    };
    const Row rows[] = {
        {"released before 0.3 s", {Idle(200)}, 0.0},
        {"the pointer off the slider", {Move(150, 60), Idle(300), Idle(100)}, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Make(QSW("slider")));
        Listen();
        mScene.Play({Move(150, 12), Press(1, 150, 12), Move(151, 12)});
        EXPECT_TRUE(mSliderRCPtr->IsTrackHeld());
        EXPECT_EQ(mSliderRCPtr->GetIdleClientCount(), 1);
        for (const InputEvent& event : row.during) {
            if (event.kind == TestSupport::InputKind::Idle)
                Tick(event.stepMs);
            else
                mScene.Play({event});
        }
        mScene.Play({Release(1, 151, 12)});
        Tick(500);
        EXPECT_EQ(mSliderRCPtr->GetValue(), row.value);
        EXPECT_EQ(mSliderRCPtr->GetIdleClientCount(), 0);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(SliderInputTest, ADisabledSliderIgnoresTheTrack)
{
    ASSERT_TRUE(Make(QSW("slider")));
    mSliderRCPtr->SetEnabled(false);
    mScene.Play({Move(150, 12), Press(1, 150, 12), Move(151, 12)});
    Tick(400);
    mScene.Play({Release(1, 151, 12), Press(1, 151, 12), Release(1, 151, 12)});
    EXPECT_EQ(mSliderRCPtr->GetValue(), 0.0);
    EXPECT_EQ(mSliderRCPtr->GetIdleClientCount(), 0);
}

// --- Keys and the wheel ------------------------------------------------------------------------

TEST_F(SliderInputTest, ArrowKeysOnTheThumbStepOneRangeUnit)
{
    // From 0.5 on the range 0 to 127, one unit is 1/127: 0.507874 up, 0.492126 down.
    struct Row {
        const char* what;
        InputEvent event;
        std::vector<LogEntry> log;
        double value;
    };
    const double up = 64.5 / 127, up2 = 65.5 / 127;
    const Row rows[] = {
        {"Right down", KeyDown(kRight), {SliderTesting::KeyDown(), Value("0.507874")}, up},
        {"Right repeats", KeyDown(kRight), {Value("0.515748")}, up2},
        {"Right up", KeyUp(kRight), {SliderTesting::KeyUp()}, up2},
        {"Left down", KeyDown(kLeft), {SliderTesting::KeyDown(), Value("0.507874")}, up},
        {"Left up", KeyUp(kLeft), {SliderTesting::KeyUp()}, up},
        {"Down down", KeyDown(kDown), {SliderTesting::KeyDown(), Value("0.500000")}, 0.5},
        {"Down repeats", KeyDown(kDown), {Value("0.492126")}, 62.5 / 127},
        {"Down up", KeyUp(kDown), {SliderTesting::KeyUp()}, 62.5 / 127},
        {"Up down", KeyDown(kUp), {SliderTesting::KeyDown(), Value("0.500000")}, 0.5},
        {"Up up", KeyUp(kUp), {SliderTesting::KeyUp()}, 0.5},
        // With a modifier the key goes on to the panel; its release still ends a hold.
        {"Shift+Right down", KeyDown(kRight, kShift), {}, 0.5},
        {"Shift+Right up", KeyUp(kRight, kShift), {SliderTesting::KeyUp()}, 0.5},
        {"Ctrl+Left down", KeyDown(kLeft, kCtrl), {}, 0.5},
        {"Alt+Up down", KeyDown(kUp, kAlt), {}, 0.5},
        {"A down", KeyDown(0x41), {}, 0.5},
        {"A up", KeyUp(0x41), {}, 0.5},
    };
    ASSERT_TRUE(Make(QSW("slider")));
    mSliderRCPtr->SetValue(0.5);
    ASSERT_GE(Thumb()->SetFocus(true), 0);
    ASSERT_TRUE(Thumb()->GetConditionFlags().hasFocus);
    Listen();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mScene.Play({row.event});
        EXPECT_EQ(Take(), row.log);
        EXPECT_NEAR(mSliderRCPtr->GetValue(), row.value, kEpsilon);
    }
}

TEST_F(SliderInputTest, LosingTheFocusWithAnArrowHeldEndsTheHold)
{
    ASSERT_TRUE(Make(QSW("slider")));
    const RCPtr<LControl> buttonsRCPtr = mScene.Create(QSW("buttons"));
    ASSERT_TRUE(buttonsRCPtr);
    ASSERT_GE(Thumb()->SetFocus(true), 0);
    Listen();
    mScene.Play({KeyDown(kRight)});
    EXPECT_TRUE(mSliderRCPtr->IsKeyHeld());
    ASSERT_GE(mScene.Find(buttonsRCPtr, "push")->SetFocus(true), 0);
    EXPECT_FALSE(mSliderRCPtr->IsKeyHeld());
    mScene.Play({KeyUp(kRight)}); // reaches the button, not the slider
    EXPECT_EQ(Take(), (std::vector<LogEntry>{SliderTesting::KeyDown(), Value("0.007874"),
                                             SliderTesting::KeyUp(false)}));
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 0);
}

TEST_F(SliderInputTest, TheWheelStepsOneRangeUnitPerNotch)
{
    struct Row {
        int32_t direction;
        IntPoint at;
        double value; // from 0.5
    };
    const Row rows[] = {
        {1, {150, 12}, 64.5 / 127}, {0, {150, 12}, 62.5 / 127}, {3, {150, 12}, 64.5 / 127},
        {2, {150, 12}, 62.5 / 127}, {1, {106, 12}, 64.5 / 127}, // over the thumb
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.direction << " at " << row.at.x);
        ASSERT_TRUE(Make(QSW("slider")));
        mSliderRCPtr->SetValue(0.5);
        mScene.Play({Move(row.at.x, row.at.y), Wheel(row.direction, row.at.x, row.at.y)});
        EXPECT_NEAR(mSliderRCPtr->GetValue(), row.value, kEpsilon);
    }
}

TEST_F(SliderInputTest, LooksFollowFocusAndEnabling)
{
    ASSERT_TRUE(Make(QSW("slider")));
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 0);
    // A press on the thumb gives it the focus.
    mScene.Play({Move(6, 12), Press(1, 6, 12), Release(1, 6, 12)});
    EXPECT_TRUE(Thumb()->GetConditionFlags().hasFocus);
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 1);
    mSliderRCPtr->SetEnabled(false);
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 2);
    // The window's top control took the focus and hands it back.
    mSliderRCPtr->SetEnabled(true);
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 1);
    // Made over the slider only now, so that the press above reached the thumb.
    const RCPtr<LControl> buttonsRCPtr = mScene.Create(QSW("buttons"));
    ASSERT_GE(mScene.Find(buttonsRCPtr, "push")->SetFocus(true), 0);
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 0);
    mSliderRCPtr->SetEnabled(false);
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 2);
    mSliderRCPtr->SetEnabled(true);
    EXPECT_EQ(mSliderRCPtr->GetCurrentLookIndex(), 0);
}

} // namespace SliderInputTests
} // namespace QS
