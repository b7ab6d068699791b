// The knob, made in code (KnobFixture.h) on the standard-control scene: 40 x 40 at
// (200, 200) of the window, so that drags have room on every side; its looks fill it,
// so its centre is (20, 20) and window point (220, 220).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Knob.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Platform/TempRoots.h"
#include "tests/QSFramework/Controls/KnobFixture.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace KnobTests {

using namespace KnobFixture;
using TestSupport::InputEvent;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

// The left and top place the 40 x 40 knob, so its centre is 200 + 40 / 2 = 220 on both axes.
// DragSteps presses there; a test that changes the knob's size cannot rely on these centre values.
constexpr int32_t kLeft = 200;
constexpr int32_t kTop = 200;
constexpr int32_t kCentreX = 220;
constexpr int32_t kCentreY = 220;

// What the knob tells its listeners, in order: "CAPTURE true", "VALUE 0.500000",
// "KEY_DOWN key", "KEY_UP" (without the key event) and so on.
class KnobLog : public LNotificationClient {
public:
    // Makes the log and registers it for the four value notifications of one knob. The constructor
    // is private, so the log is held by an RCPtr from the start. A registration that yields null
    // is reported as a test failure, and the log is still returned.
    static RCPtr<KnobLog> Listen(const RCPtr<LKnob>& knobRCPtr)
    {
        RCPtr<KnobLog> logRCPtr(new KnobLog);
        for (const WChar* id : {QSW("NID_VALUE_CHANGE"), QSW("NID_VALUE_CHANGE_CAPTURE"),
                                QSW("NID_VALUE_CHANGE_KEY_DOWN"), QSW("NID_VALUE_CHANGE_KEY_UP")})
            EXPECT_NE(logRCPtr->RegisterForNotification(NotificationDistributorRCPtr(knobRCPtr.Get()), id, 0), nullptr);
        return logRCPtr;
    }
    // The registrations end while the object is still a whole KnobLog, so its override of
    // ReceiveNotification is in place up to that point.
    ~KnobLog() override { UnregisterAll(); }

    // Turns one notification into one line of text: a shortened id, then whatever the payload's
    // dynamic type adds. A test can thus compare order and content with a plain vector of strings.
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        std::string id = WString(notificationRCPtr->GetId()).ToUtf8().GetString();
        // The text after "CHANGE_" is kept, so "NID_VALUE_CHANGE_KEY_DOWN" becomes "KEY_DOWN". The
        // plain id needs its own case: it has no "CHANGE_" in it, rfind would return npos, and
        // npos + 7 wraps to 6, which would leave "LUE_CHANGE".
        id = id == "NID_VALUE_CHANGE" ? "VALUE" : id.substr(id.rfind("CHANGE_") + 7);
        const RCPtr<LRefCountedObject>& payloadRCPtr = notificationRCPtr->GetPayload();
        // The casts are tried in turn on the payload's real type. A null payload, or one of
        // another type, fails all three and leaves the bare id, which is how a "KEY_UP" without a
        // key event differs from "KEY_UP key".
        if (auto* holder = dynamic_cast<LHolder<bool>*>(payloadRCPtr.Get())) {
            id += holder->GetValue() ? " true" : " false";
        } else if (auto* value = dynamic_cast<LValueParam*>(payloadRCPtr.Get())) {
            char text[32];
            std::snprintf(text, sizeof text, " %.6f", value->GetValue());
            id += text;
        } else if (dynamic_cast<LKeyParam*>(payloadRCPtr.Get()) != nullptr) {
            id += " key";
        }
        entries.push_back(id);
    }

    // Grows until a test clears it. Tests clear it just before the action they examine, so that
    // indices and whole-vector comparisons cover that action alone.
    std::vector<std::string> entries;

private:
    KnobLog() = default;
};

// Gives the entry KnobLog writes for a value change. Both use six decimals and must keep the same
// format; differences smaller than that do not show in a log comparison.
std::string ValueText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "VALUE %.6f", value);
    return text;
}

class KnobTest : public testing::Test {
protected:
    // Replaces the current knob by one built from the spec, at the fixed position whatever x and y
    // the spec holds. The log is attached after the scene has settled, so what the knob announces
    // while it is being created is not in it.
    RCPtr<LKnob> Make(KnobSpec spec)
    {
        // The previous knob goes before the next is made, since both would have the spec's name
        // under the same root.
        if (mKnobRCPtr)
            mKnobRCPtr->Destroy();
        spec.x = kLeft;
        spec.y = kTop;
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildKnob(spec), mScene.Root());
        mScene.Settle();
        mKnobRCPtr = RCPtr<LKnob>::Downcast(controlRCPtr);
        if (mKnobRCPtr)
            mLogRCPtr = KnobLog::Listen(mKnobRCPtr);
        return mKnobRCPtr;
    }
    // With the default 64 frames and no range parameter the linear travel is 128 pixels, that is
    // 127 steps, so one pixel is worth 1/127. Many expected values below rest on this default.
    RCPtr<LKnob> MakeWithParams(std::vector<std::pair<const WChar*, const WChar*>> params, uint32_t frames = 64)
    {
        KnobSpec spec;
        spec.frames = frames;
        spec.params = std::move(params);
        return Make(spec);
    }
    // Presses at the knob's centre and moves one pixel at a time by (dx, dy), `count`
    // times, with the modifiers held; the value after each step.
    std::vector<double> DragSteps(int32_t dx, int32_t dy, int32_t count, uint32_t modifiers = 0)
    {
        // The button is still down on return, so a caller can go on with the drag. One that starts
        // another drag on the same scene has to play the release first.
        std::vector<double> values;
        mScene.Play({Input::Move(kCentreX, kCentreY), Input::Press(1, kCentreX, kCentreY, modifiers)});
        // Positions are counted from the press point, not from the last one: step i is at the
        // centre plus i times (dx, dy). Each move is played by itself so that the value can be
        // read between moves; values[i] is the value after i + 1 pixels.
        for (int32_t i = 1; i <= count; ++i) {
            mScene.Play({Input::Move(kCentreX + dx * i, kCentreY + dy * i, modifiers)});
            values.push_back(mKnobRCPtr->GetValue());
        }
        return values;
    }
    void Play(const std::vector<InputEvent>& script) { mScene.Play(script); }

    // Members are destroyed in reverse order, so the log and then the knob pointer are let go
    // before the scene they depend on.
    StandardControlScene mScene;
    RCPtr<LKnob> mKnobRCPtr;
    RCPtr<KnobLog> mLogRCPtr;
};

// --- Create parameters and looks -----------------------------------------------------------

TEST_F(KnobTest, CreateParametersAreReadWithTheirDefaults)
{
    // The expected state of a 64-frame knob for each parameter list. In the radial rows the full
    // range is 0, as pixels of travel have no meaning there.
    struct Case {
        const char* name;
        std::vector<std::pair<const WChar*, const WChar*>> params;
        bool radial;
        double start, end;
        int32_t fullRange;
        double multiplier;
    };
    // Angles are brought into 0 up to 360: -90 + 360 = 270 and -450 + 2 x 360 = 270. Since 360 is
    // stored as 0 but still gives a radial knob, the stored angles alone cannot tell whether the
    // gesture is radial.
    const Case cases[] = {
        {"no parameters: linear, 128 pixels for 64 frames", {}, false, 0, 0, 128, 0.25},
        {"a full range given", {{QSW("LINEAR_GESTURE_FULL_RANGE"), QSW("300")}}, false, 0, 0, 300, 0.25},
        {"a full range of 1 is taken as 2", {{QSW("LINEAR_GESTURE_FULL_RANGE"), QSW("1")}}, false, 0, 0, 2, 0.25},
        {"a negative full range is taken as 2", {{QSW("LINEAR_GESTURE_FULL_RANGE"), QSW("-40")}}, false, 0, 0, 2, 0.25},
        {"a full range that is no number takes the default", {{QSW("LINEAR_GESTURE_FULL_RANGE"), QSW("wide")}},
         false, 0, 0, 128, 0.25},
        {"a multiplier of 0 gives 0.25", {{QSW("FINE_ADJUST_MULTIPLIER"), QSW("0")}}, false, 0, 0, 128, 0.25},
        {"a multiplier that is no number gives 0.25", {{QSW("FINE_ADJUST_MULTIPLIER"), QSW("fine")}}, false, 0, 0, 128,
         0.25},
        {"a multiplier given", {{QSW("FINE_ADJUST_MULTIPLIER"), QSW(" 0.1")}}, false, 0, 0, 128, 0.1},
        {"a start angle makes the gesture radial",
         {{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("225")}, {QSW("RADIAL_GESTURE_END_ANGLE"), QSW("135")}}, true, 225,
         135, 0, 0.25},
        {"an end angle alone does too", {{QSW("RADIAL_GESTURE_END_ANGLE"), QSW("90")}}, true, 0, 90, 0, 0.25},
        {"360 is stored as 0, and still makes the gesture radial", {{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("360")}},
         true, 0, 0, 0, 0.25},
        {"-90 is stored as 270",
         {{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("-90")}, {QSW("RADIAL_GESTURE_END_ANGLE"), QSW("-450")}}, true, 270,
         270, 0, 0.25},
        {"angles of 0 leave the gesture linear",
         {{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("0")}, {QSW("RADIAL_GESTURE_END_ANGLE"), QSW("zero")}}, false, 0, 0,
         128, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LKnob> knobRCPtr = MakeWithParams(c.params);
        ASSERT_TRUE(knobRCPtr);
        EXPECT_EQ(knobRCPtr->IsRadial(), c.radial);
        EXPECT_EQ(knobRCPtr->GetStartAngle(), c.start);
        EXPECT_EQ(knobRCPtr->GetEndAngle(), c.end);
        EXPECT_EQ(knobRCPtr->GetLinearFullRange(), c.fullRange);
        EXPECT_EQ(knobRCPtr->GetFineAdjustMultiplier(), c.multiplier);
        // The value range is the same in every row. It does not follow the pixel travel: with a
        // full range of 300 the maximum is still 127.
        EXPECT_EQ(knobRCPtr->GetMinValue(), 0.0);
        EXPECT_EQ(knobRCPtr->GetMaxValue(), 127.0);
    }
}

TEST_F(KnobTest, CreateParametersReadAPointWhateverTheLocale)
{
    // The folder is declared before the locale made in it, so it outlives the locale at the end of
    // the test.
    TestSupport::TempRoots roots;
    TestSupport::CommaDecimalLocale locale(roots.Folder());
    if (!locale.Active())
        QS_SKIP_OR_FAIL_IN_CI("no locale compiler to make a comma-decimal locale with");
    // The knob is made while the comma locale is active. A parser that obeyed the locale would
    // stop at the point: "0.5" would read as 0, which gives the default 0.25, and "12.5" would
    // read as 12.
    const RCPtr<LKnob> knobRCPtr = MakeWithParams(
        {{QSW("FINE_ADJUST_MULTIPLIER"), QSW("0.5")}, {QSW("RADIAL_GESTURE_START_ANGLE"), QSW("12.5")}});
    ASSERT_TRUE(knobRCPtr);
    EXPECT_EQ(knobRCPtr->GetFineAdjustMultiplier(), 0.5);
    EXPECT_EQ(knobRCPtr->GetStartAngle(), 12.5);
}

TEST_F(KnobTest, FramesRunUpToTheFirstEmptyEntryThenTheFocusedAndDisabledLooks)
{
    // Two looks are enough, since only the place of the entries and the empty ones count here, not
    // the colours.
    const RCPtr<LLookDescriptorBase> frame = ImageLook(0xFF102030);
    const RCPtr<LLookDescriptorBase> extra = ImageLook(kFocusColor);
    struct Case {
        const char* name;
        std::vector<RCPtr<LLookDescriptorBase>> looks;
        // The focus and disabled values are indices into the whole list, -1 when there is none.
        // With n frames the gap is at n, the focused look at n + 1 and the disabled look at n + 2.
        int32_t frames, focus, disabled;
        int32_t fullRange;
    };
    // The full range in these rows is the smallest multiple of the frame count that reaches 128: 3
    // x 43 = 129, 4 x 32 = 128, 2 x 64 = 128. Without frames it is 128 as well. An empty entry in
    // the focused look's place gives -1 there but does not move the disabled look, which stays at
    // index 4 in the row with two frames.
    const Case cases[] = {
        {"frames, the gap, focused and disabled", {frame, frame, frame, nullptr, extra, extra}, 3, 4, 5, 129},
        {"frames only", {frame, frame, frame, frame}, 4, -1, -1, 128},
        {"the gap and a disabled look", {frame, frame, nullptr, nullptr, extra}, 2, -1, 4, 128},
        {"the gap and a focused look", {frame, frame, nullptr, extra}, 2, 3, -1, 128},
        {"a gap at the end only", {frame, frame, nullptr}, 2, -1, -1, 128},
        {"no frames before the gap", {nullptr, extra, extra}, 0, 1, 2, 128},
        {"an empty list", {}, 0, -1, -1, 128},
        {"one frame", {frame}, 1, -1, -1, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Make cannot be used, because it takes its looks from KnobLooks while these lists are
        // written out by hand. The old knob therefore has to be destroyed here, and no log is
        // attached.
        if (mKnobRCPtr)
            mKnobRCPtr->Destroy();
        KnobSpec spec;
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildKnobWithLooks(spec, &c.looks), mScene.Root());
        mKnobRCPtr = RCPtr<LKnob>::Downcast(controlRCPtr);
        ASSERT_TRUE(mKnobRCPtr);
        EXPECT_EQ(mKnobRCPtr->GetFrameCount(), c.frames);
        EXPECT_EQ(mKnobRCPtr->GetFocusLook(), c.focus);
        EXPECT_EQ(mKnobRCPtr->GetDisabledLook(), c.disabled);
        EXPECT_EQ(mKnobRCPtr->GetLinearFullRange(), c.fullRange);
    }
}

TEST_F(KnobTest, TheValueShowsItsFrame)
{
    KnobSpec spec;
    spec.frames = 5;
    ASSERT_TRUE(Make(spec));
    // Index (frames - 1) x value, rounded half away from zero.
    const std::pair<double, int32_t> rows[] = {{0.0, 0}, {0.124, 0}, {0.125, 1}, {0.5, 2}, {0.874, 3}, {0.875, 4},
                                               {1.0, 4}, {0.0, 0}};
    // With 5 frames the index is 4 x value: 0.124 gives 0.496 and frame 0, 0.125 gives 0.5 and
    // frame 1, 0.875 gives 3.5 and frame 4. The last row returns to 0, which checks a jump
    // downward and leaves the drag below starting from 0.
    for (const auto& [value, frame] : rows) {
        SCOPED_TRACE(value);
        mKnobRCPtr->SetValue(value);
        EXPECT_EQ(mKnobRCPtr->GetCurrentLookIndex(), frame);
    }
    // The frame follows a drag too: 64 of the 129 steps of a 5-frame knob's 130 pixels.
    Play({Input::Move(kCentreX, kCentreY), Input::Press(1, kCentreX, kCentreY), Input::Move(kCentreX + 64, kCentreY)});
    // 64 / 129 is about 0.496, and 4 x 0.496 = 1.98 rounds to frame 2.
    EXPECT_DOUBLE_EQ(mKnobRCPtr->GetValue(), 64.0 / 129.0);
    EXPECT_EQ(mKnobRCPtr->GetCurrentLookIndex(), 2);
}

TEST_F(KnobTest, AnInitialValueShowsItsFrameOnceTheFramesAreKnown)
{
    KnobSpec spec;
    spec.frames = 5;
    // The frame for 1 is (5 - 1) x 1 = 4, which can only be worked out once the frame count is
    // known. The index is checked as well as the value, since the value alone would be right even
    // if the first frame still showed.
    spec.params = {{QSW("INITIAL_VALUE"), QSW("1")}};
    ASSERT_TRUE(Make(spec));
    EXPECT_EQ(mKnobRCPtr->GetValue(), 1.0);
    EXPECT_EQ(mKnobRCPtr->GetCurrentLookIndex(), 4);
}

TEST_F(KnobTest, TheCentreIsThatOfTheCurrentLooksClientRectangle)
{
    struct Case {
        const char* name;
        double width, height;
        bool looks;
        IntPoint centre;
    };
    // The centre is in the knob's own coordinates, so the position (200, 200) plays no part. 41 /
    // 2 = 20.5 becomes 20 and 31 / 2 = 15.5 becomes 15.
    const Case cases[] = {
        {"even sides", 40, 40, true, {20, 20}},
        {"odd sides are truncated", 41, 31, true, {20, 15}},
        {"without looks, half the control", 41, 31, false, {20, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnobSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.lookList = c.looks;
        ASSERT_TRUE(Make(spec));
        EXPECT_EQ(mKnobRCPtr->GetCentre(), c.centre);
    }
}

// --- The linear gesture ------------------------------------------------------------------------

TEST_F(KnobTest, LinearTravelTakesTheValueAcrossTheRangeInWholeSteps)
{
    struct Case {
        const char* name;
        int32_t dx, dy;
        uint32_t modifiers;
        double startValue;
        // Without Ctrl the travel of 128 pixels has 127 steps. Ctrl divides the travel by the
        // multiplier, 128 / 0.25 = 512 pixels, which leaves 511 steps.
        double step; // signed change per pixel
    };
    const Case cases[] = {
        {"rightward", 1, 0, 0, 0.0, 1.0 / 127.0},
        {"upward", 0, -1, 0, 0.0, 1.0 / 127.0},
        {"leftward", -1, 0, 0, 1.0, -1.0 / 127.0},
        {"downward", 0, 1, 0, 1.0, -1.0 / 127.0},
        {"rightward with Ctrl", 1, 0, Input::kCtrl, 0.0, 1.0 / 511.0},
        {"upward with Ctrl", 0, -1, Input::kCtrl, 0.0, 1.0 / 511.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeWithParams({}));
        // The falling rows start from 1 so that the value has the whole range to cross before it
        // reaches an end.
        mKnobRCPtr->SetValue(c.startValue);
        // 127 pixels are the whole travel without Ctrl. With Ctrl 200 pixels reach only 200 / 511,
        // about 0.39, so no step in the row is cut off at an end.
        const int32_t pixels = c.modifiers != 0 ? 200 : 127;
        const std::vector<double> values = DragSteps(c.dx, c.dy, pixels, c.modifiers);
        for (int32_t i = 0; i < pixels; ++i)
            ASSERT_NEAR(values[static_cast<size_t>(i)], c.startValue + c.step * (i + 1), 1e-12) << "pixel " << i + 1;
        Play({Input::Release(1, kCentreX + c.dx * pixels, kCentreY + c.dy * pixels)});
    }
    // 127 pixels end exactly at the far end; more pixels stay there.
    ASSERT_TRUE(MakeWithParams({}));
    std::vector<double> values = DragSteps(1, 0, 130);
    // Compared exactly, unlike the steps above: the value at index 126, after the 127th pixel, has
    // to be 1 itself and not a sum of steps that falls just short of it.
    EXPECT_EQ(values[126], 1.0);
    EXPECT_EQ(values[129], 1.0);
}

TEST_F(KnobTest, DiagonalMovesKeepTheAxisThatLedOverTheLastTwoMoves)
{
    // Moves from the press point: two to set the lead, then the present one, whose
    // change of the value (in 1/127 steps) the row gives.
    struct Case {
        const char* name;
        IntPoint previous, last, present;
        // The signed sum expected of the last move alone, where right and up count as plus and
        // left and down as minus.
        int32_t steps;
    };
    // Right and down pull against each other, as do left and up. From (20, 0) to (22, 5) the
    // change is +2 and -5; the move is longer in y but the lead was x, so only +2 counts. From
    // (20, 0) to (25, 2) the longer axis agrees with the lead, and both count: 5 - 2 = 3. Where
    // both axes pull the same way the lead does not matter: (10, 0) to (13, -4) gives 3 + 4 = 7.
    const Case cases[] = {
        {"right-and-down after a rightward lead keeps x", {10, 0}, {20, 0}, {22, 5}, 2},
        {"right-and-down after a downward lead keeps y", {0, 10}, {0, 20}, {5, 22}, -2},
        {"right-and-down along a rightward lead uses both", {10, 0}, {20, 0}, {25, 2}, 3},
        {"left-and-up after a leftward lead keeps x", {-10, 0}, {-20, 0}, {-22, -5}, -2},
        {"left-and-up after an upward lead keeps y", {0, -10}, {0, -20}, {-5, -22}, 2},
        {"left-and-up along an upward lead uses both", {0, -10}, {0, -20}, {-2, -25}, 3},
        {"right-and-up uses both", {5, 0}, {10, 0}, {13, -4}, 7},
        {"left-and-down uses both", {5, 0}, {10, 0}, {7, 4}, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeWithParams({}));
        // The middle leaves 63.5 steps on either side, more than any row uses, so no change is cut
        // off at an end.
        mKnobRCPtr->SetValue(0.5);
        Play({Input::Move(kCentreX, kCentreY), Input::Press(1, kCentreX, kCentreY),
              Input::Move(kCentreX + c.previous.x, kCentreY + c.previous.y),
              Input::Move(kCentreX + c.last.x, kCentreY + c.last.y)});
        // Read after the two leading moves, so that the difference holds the present move only.
        const double before = mKnobRCPtr->GetValue();
        Play({Input::Move(kCentreX + c.present.x, kCentreY + c.present.y)});
        EXPECT_NEAR((mKnobRCPtr->GetValue() - before) * 127.0, c.steps, 1e-9);
        Play({Input::Release(1, kCentreX + c.present.x, kCentreY + c.present.y)});
    }
}

TEST_F(KnobTest, WithoutFramesOrWithATinyRangeTheKnobStillTurns)
{
    // No frame is chosen, the travel is 128 pixels, and nothing divides by zero.
    KnobSpec bare;
    // This leaves the descriptor without any look list, which is a different case from a list that
    // is empty.
    bare.lookList = false;
    ASSERT_TRUE(Make(bare));
    EXPECT_EQ(mKnobRCPtr->GetFrameCount(), 0);
    EXPECT_EQ(mKnobRCPtr->GetLinearFullRange(), 128);
    // Without a look the window sees nothing there to hit: the knob is handed the
    // pointer as the window would hand it to the control holding the capture.
    mScene.Window().services.mouseButtons = 1;
    // These calls take positions in the knob's own coordinates, so (20, 20) is its centre and the
    // 127 moves end at x = 147. The window's button state was set by hand just before, because no
    // press went through the scene.
    ASSERT_GE(mKnobRCPtr->OnMouseDown(LMouseButtonParam::Create(1, {20, 20}, 0, false, 1, 1)), 0);
    for (int32_t i = 1; i <= 127; ++i) {
        mKnobRCPtr->OnMouseMove(LPointWithModifiersParam::Create({20 + i, 20}, 0, 0));
        ASSERT_NEAR(mKnobRCPtr->GetValue(), i / 127.0, 1e-12) << "pixel " << i;
    }
    EXPECT_EQ(mKnobRCPtr->GetValue(), 1.0);
    // With no frames there is no look to choose, and the index stays at -1 while the value moves.
    EXPECT_EQ(mKnobRCPtr->GetCurrentLookIndex(), -1);
    mKnobRCPtr->OnMouseUp(LMouseButtonParam::Create(1, {147, 20}, 0, false, 0, 1));
    // Put back because the later drags in this test go through the same window with played
    // presses.
    mScene.Window().services.mouseButtons = 0;
    // The drag has to be over at this point: during one, the SetValue that follows would be held
    // back and would return the value shown instead of 0.25.
    EXPECT_FALSE(mKnobRCPtr->GetConditionFlags().leftDrag);
    EXPECT_EQ(mKnobRCPtr->SetValue(0.25), 0.25);
    ASSERT_GE(mKnobRCPtr->SetFocus(true), 0);
    Play({Input::KeyDown(VirtualKey::kUp), Input::KeyUp(VirtualKey::kUp)});
    // The key step is one unit of the 0 to 127 range and does not need frames.
    EXPECT_DOUBLE_EQ(mKnobRCPtr->GetValue(), 0.25 + 1.0 / 127.0);
    std::vector<double> values;

    // A full range of 1 pixel is taken as 2: one pixel crosses the whole range.
    ASSERT_TRUE(MakeWithParams({{QSW("LINEAR_GESTURE_FULL_RANGE"), QSW("1")}}));
    values = DragSteps(1, 0, 2);
    // A travel of 2 pixels has 2 - 1 = 1 step, so the first pixel takes the value from 0 to 1.
    EXPECT_EQ(values[0], 1.0);
    Play({Input::Release(1, kCentreX + 2, kCentreY)});
    values = DragSteps(-1, 0, 1, Input::kCtrl);
    // For the fine drag over this tiny travel only the bounds are checked: the value has to be a
    // finite number within 0 and 1.
    EXPECT_TRUE(std::isfinite(values[0]));
    EXPECT_GE(values[0], 0.0);
    EXPECT_LE(values[0], 1.0);
}

// --- The radial gesture ------------------------------------------------------------------------

TEST_F(KnobTest, RadialDragsFollowThePointersAngleOnTheArc)
{
    // A 270-degree arc from 225 through 12 o'clock to 135. Each row presses at the offset
    // from the centre and moves outward along the same ray, so the angle stays.
    struct Case {
        const char* name;
        IntPoint offset;
        double value;
    };
    // Angles run clockwise from 12 o'clock and the value is the way from 225 divided by 270. For
    // 12 o'clock that is (360 - 225) / 270 = 0.5, for 3 o'clock (360 + 90 - 225) / 270. The dead
    // zone from 135 to 225 is split at 180: (1, 15) lies at about 176 degrees and gives 1, (-1,
    // 15) at about 184 and gives 0.
    const Case cases[] = {
        {"12 o'clock is the middle", {0, -15}, 0.5},
        {"3 o'clock", {15, 0}, 225.0 / 270.0},
        {"9 o'clock", {-15, 0}, 45.0 / 270.0},
        {"the dead zone just past 135 gives 1", {7, 13}, 1.0},
        {"the dead zone just before 225 gives 0", {-7, 13}, 0.0},
        {"straight down, the dead zone's first half, gives 1", {0, 15}, 1.0},
        {"just right of straight down still gives 1", {1, 15}, 1.0},
        {"just left of straight down gives 0", {-1, 15}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeWithParams(
            {{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("225")}, {QSW("RADIAL_GESTURE_END_ANGLE"), QSW("135")}}));
        // Off both ends so that every row's value is a change.
        mKnobRCPtr->SetValue(c.value < 0.5 ? 0.75 : 0.25);
        // Removes the entry for the value just set, so that index 0 is the first thing the drag
        // itself tells.
        mLogRCPtr->entries.clear();
        const int32_t x = kCentreX + c.offset.x;
        const int32_t y = kCentreY + c.offset.y;
        // The move doubles the offset, for example from (0, -15) to (0, -30). The angle is the
        // same, but the pointer is then outside the 40 x 40 knob, so the drag must go on beyond
        // its edges.
        Play({Input::Move(x, y), Input::Press(1, x, y), Input::Move(x + c.offset.x, y + c.offset.y)});
        EXPECT_NEAR(mKnobRCPtr->GetValue(), c.value, 1e-12);
        // The value jumps to the pointer as the drag starts.
        ASSERT_GE(mLogRCPtr->entries.size(), 2u);
        // The order differs from a linear drag, whose first entry is "CAPTURE true": here the jump
        // to the pointer is told before the capture.
        EXPECT_EQ(mLogRCPtr->entries[0].substr(0, 6), "VALUE ");
        EXPECT_EQ(mLogRCPtr->entries[1], "CAPTURE true");
        Play({Input::Release(1, x + c.offset.x, y + c.offset.y)});
    }
}

TEST_F(KnobTest, ARadialPressWithoutAMoveChangesNothingAndTheCentreIsNoAngle)
{
    ASSERT_TRUE(MakeWithParams({{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("225")},
                                {QSW("RADIAL_GESTURE_END_ANGLE"), QSW("135")}}));
    mKnobRCPtr->SetValue(0.25);
    Play({Input::Move(kCentreX, kCentreY - 15), Input::Press(1, kCentreX, kCentreY - 15),
          Input::Release(1, kCentreX, kCentreY - 15)});
    // The press is at 12 o'clock, which would be 0.5 on this arc. The value staying at 0.25 shows
    // that the jump needs a move.
    EXPECT_EQ(mKnobRCPtr->GetValue(), 0.25);
    // A drag that starts at the centre and passes over it keeps the value there.
    Play({Input::Move(kCentreX, kCentreY), Input::Press(1, kCentreX, kCentreY), Input::Move(kCentreX, kCentreY + 1),
          Input::Move(kCentreX, kCentreY)});
    // One pixel straight down is at 180 degrees, which gives 1. Back at the centre the offset is
    // (0, 0) and has no direction, so the last value is kept.
    EXPECT_EQ(mKnobRCPtr->GetValue(), 1.0) << "straight down, then the centre";
    Play({Input::Release(1, kCentreX, kCentreY)});
}

// --- Drags and values the program sets ---------------------------------------------------------

TEST_F(KnobTest, AValueSetDuringADragWaitsForTheRelease)
{
    struct Case {
        const char* name;
        bool applyPending;
        bool notifyOnRelease;
        double final;
        std::vector<std::string> tail; // the log from the release on
    };
    // The rows differ in what the release does with the waiting value. If it is applied, its VALUE
    // entry comes before "CAPTURE false"; if it is dropped, the dragged 11 / 127 stays and no
    // value is told. With the notify flag the value is told once more after the capture has ended.
    const Case cases[] = {
        {"applied at release", true, false, 0.8, {ValueText(0.8), "CAPTURE false"}},
        {"kept out when the owner says so", false, false, 11.0 / 127.0, {"CAPTURE false"}},
        {"and told again when asked", true, true, 0.8, {ValueText(0.8), "CAPTURE false", ValueText(0.8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeWithParams({}));
        mKnobRCPtr->mApplyPendingOnRelease = c.applyPending;
        mKnobRCPtr->mNotifyOnRelease = c.notifyOnRelease;
        // Ten pixels take the value to 10 / 127 and leave the button down, so what follows happens
        // within the drag.
        DragSteps(1, 0, 10);
        EXPECT_EQ(mLogRCPtr->entries.front(), "CAPTURE true");
        EXPECT_DOUBLE_EQ(mKnobRCPtr->SetValue(0.8), 10.0 / 127.0) << "the value now shown";
        EXPECT_EQ(mKnobRCPtr->GetPendingValue(), 0.8);
        EXPECT_DOUBLE_EQ(mKnobRCPtr->SetValueInRange(100.0), 10.0) << "range units, pending too";
        // The call in range units has replaced the waiting value, so 0.8 is set again; otherwise
        // the release would apply about 100 / 127 = 0.787.
        mKnobRCPtr->SetValue(0.8);
        Play({Input::Move(kCentreX + 11, kCentreY)});
        EXPECT_DOUBLE_EQ(mKnobRCPtr->GetValue(), 11.0 / 127.0) << "the drag goes on";
        mLogRCPtr->entries.clear();
        Play({Input::Release(1, kCentreX + 11, kCentreY)});
        EXPECT_DOUBLE_EQ(mKnobRCPtr->GetValue(), c.final);
        EXPECT_EQ(mLogRCPtr->entries, c.tail);
        // -1 lies outside the range of values and stands for nothing waiting.
        EXPECT_EQ(mKnobRCPtr->GetPendingValue(), -1.0);
        // Outside a drag a value applies at once.
        EXPECT_EQ(mKnobRCPtr->SetValue(0.5), 0.5);
    }
}

// --- Keys and the wheel ------------------------------------------------------------------------

TEST_F(KnobTest, ArrowKeysAndTheWheelStepOneUnitOfTheRange)
{
    ASSERT_TRUE(MakeWithParams({}));
    // Played keys go to the control with the focus, so the knob has to hold it before the first
    // row.
    ASSERT_GE(mKnobRCPtr->SetFocus(true), 0);
    ASSERT_TRUE(mKnobRCPtr->GetConditionFlags().hasFocus);
    mKnobRCPtr->SetValue(0.5);
    mLogRCPtr->entries.clear();
    const double step = 1.0 / 127.0;
    struct Row {
        const char* name;
        InputEvent event;
        double change;
        std::vector<std::string> log;
    };
    // The rows run on one knob and build on each other, in the value and in the hold, so their
    // order matters. Down is not released: Shift+Left, pressed during that hold, tells nothing,
    // and its release ends the hold Down began. That is why Up tells "KEY_DOWN" again. The wheel
    // changes the value without key entries, even while Up is held.
    const Row rows[] = {
        {"Right steps up and tells the hold", Input::KeyDown(VirtualKey::kRight), step,
         {"KEY_DOWN key", ValueText(0.5 + step)}},
        {"a repeated Right steps without telling again", Input::KeyDown(VirtualKey::kRight), step,
         {ValueText(0.5 + 2 * step)}},
        {"releasing it ends the hold", Input::KeyUp(VirtualKey::kRight), 0, {"KEY_UP key"}},
        {"Down steps down", Input::KeyDown(VirtualKey::kDown), -step, {"KEY_DOWN key", ValueText(0.5 + step)}},
        {"Shift+Left turns nothing", Input::KeyDown(VirtualKey::kLeft, Input::kShift), 0, {}},
        {"Shift+Left released still ends the hold", Input::KeyUp(VirtualKey::kLeft, Input::kShift), 0,
         {"KEY_UP key"}},
        {"Up steps up", Input::KeyDown(VirtualKey::kUp), step, {"KEY_DOWN key", ValueText(0.5 + 2 * step)}},
        {"the wheel up", Input::Wheel(1, kCentreX, kCentreY), step, {ValueText(0.5 + 3 * step)}},
        {"the wheel down", Input::Wheel(0, kCentreX, kCentreY), -step, {ValueText(0.5 + 2 * step)}},
        {"the wheel right", Input::Wheel(3, kCentreX, kCentreY), step, {ValueText(0.5 + 3 * step)}},
        {"the wheel left", Input::Wheel(2, kCentreX, kCentreY), -step, {ValueText(0.5 + 2 * step)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double before = mKnobRCPtr->GetValue();
        mLogRCPtr->entries.clear();
        Play({row.event});
        EXPECT_NEAR(mKnobRCPtr->GetValue() - before, row.change, 1e-12);
        EXPECT_EQ(mLogRCPtr->entries, row.log);
    }
    // Up is still held: the focus leaving ends the hold, without a key event.
    mLogRCPtr->entries.clear();
    mKnobRCPtr->KillFocus();
    EXPECT_FALSE(mKnobRCPtr->IsKeyHeld());
    // The entry lacks " key" because this end of the hold carries no key event as its payload.
    EXPECT_EQ(mLogRCPtr->entries, std::vector<std::string>({"KEY_UP"}));
}

TEST_F(KnobTest, HandleKeyTakesTheArrowsOnly)
{
    ASSERT_TRUE(MakeWithParams({}));
    // Wraps a raw key code for a direct call to HandleKey, so the result can be checked apart from
    // the window's routing of keys.
    auto key = [](uint32_t code) {
        KeyCode keyCode;
        keyCode.code = code;
        return RCPtr<LKeyParam>(new LKeyParam(keyCode, true));
    };
    EXPECT_EQ(mKnobRCPtr->HandleKey(key(KeyCode::Pressed(VirtualKey::kRight))), QS_S_OK);
    // Ctrl does not stop an arrow from being taken. QS_S_OK means the key was taken, and 1, as for
    // Home below, that it was not.
    EXPECT_EQ(mKnobRCPtr->HandleKey(key(KeyCode::Pressed(VirtualKey::kLeft, KeyCode::kCtrl))), QS_S_OK);
    EXPECT_EQ(mKnobRCPtr->HandleKey(key(VirtualKey::kUp << KeyCode::kVirtualKeyShift)), QS_S_OK) << "a release";
    EXPECT_EQ(mKnobRCPtr->HandleKey(key(KeyCode::Pressed(VirtualKey::kHome))), 1);
    EXPECT_EQ(mKnobRCPtr->HandleKey(key('a')), 1);
    EXPECT_EQ(mKnobRCPtr->HandleKey(key(KeyCode::kNone)), 1);
}

// --- Focused and disabled images -----------------------------------------------------------------

TEST_F(KnobTest, FocusAndDisablingPutTheirImageIntoEveryFrame)
{
    KnobSpec spec;
    spec.frames = 5;
    ASSERT_TRUE(Make(spec));
    // Every frame's colour where it would be drawn, the look chosen or not.
    auto frameColors = [this] {
        // Asks for the colour by look index, so frames that are not showing are read as well. This
        // tells an image placed in every frame from one placed in the current frame only.
        std::vector<uint32_t> colors;
        for (int32_t frame = 0; frame < mKnobRCPtr->GetFrameCount(); ++frame)
            colors.push_back(mKnobRCPtr->GetColorAtPoint({20, 20}, frame));
        return colors;
    };
    std::vector<uint32_t> own;
    // For 5 frames red is 0, 63, 127, 191 and 255, so the five colours differ and a frame restored
    // to the wrong place would show.
    for (uint32_t frame = 0; frame < 5; ++frame)
        own.push_back(FrameColor(frame, 5));
    const std::vector<uint32_t> focused(5, kFocusColor);
    const std::vector<uint32_t> disabled(5, kDisabledColor);
    ASSERT_EQ(frameColors(), own);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<uint32_t> colors;
    };
    // Each step starts from the state the one before left. The focus is dropped before the knob is
    // disabled, so the disabled image is checked without the focus, and enabling again brings back
    // the knob's own frames rather than the focused image.
    const Step steps[] = {
        {"a click gives the focus", [this] { Play({Input::Move(kCentreX, kCentreY), Input::Press(1, kCentreX, kCentreY),
                                                    Input::Release(1, kCentreX, kCentreY)}); },
         focused},
        {"losing it restores the frames", [this] { mKnobRCPtr->KillFocus(); }, own},
        {"disabling", [this] { mKnobRCPtr->SetEnabled(false); }, disabled},
        {"enabling again", [this] { mKnobRCPtr->SetEnabled(true); }, own},
        {"a disabled parent disables it too", [this] { mScene.Root()->SetEnabled(false); }, disabled},
        {"and enabling the parent restores it", [this] { mScene.Root()->SetEnabled(true); }, own},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(frameColors(), step.colors);
    }
}

// A new knob's first announced mask gains the enabled bit with the focus: the focused
// image stays.
TEST_F(KnobTest, FocusGivenToANewKnobShowsTheFocusedImage)
{
    KnobSpec spec;
    spec.frames = 3;
    ASSERT_TRUE(Make(spec));
    // The focus is the first change after creation, with no click, value change or earlier loss of
    // focus before it.
    ASSERT_GE(mKnobRCPtr->SetFocus(true), 0);
    for (int32_t frame = 0; frame < 3; ++frame)
        EXPECT_EQ(mKnobRCPtr->GetColorAtPoint({20, 20}, frame), kFocusColor) << frame;
}

TEST_F(KnobTest, AKnobWithoutExtraLooksKeepsItsFramesWhenFocusedOrDisabled)
{
    KnobSpec spec;
    spec.frames = 3;
    // With both extras off, KnobLooks leaves out the gap too, so the list holds three frames and
    // nothing else.
    spec.focusLook = false;
    spec.disabledLook = false;
    ASSERT_TRUE(Make(spec));
    ASSERT_GE(mKnobRCPtr->SetFocus(true), 0);
    // The knob is disabled while it still has the focus, so both states are in force with no image
    // for either, and each frame has to keep its own colour.
    mKnobRCPtr->SetEnabled(false);
    for (int32_t frame = 0; frame < 3; ++frame)
        EXPECT_EQ(mKnobRCPtr->GetColorAtPoint({20, 20}, frame), FrameColor(static_cast<uint32_t>(frame), 3));
}

} // namespace KnobTests
} // namespace QS
