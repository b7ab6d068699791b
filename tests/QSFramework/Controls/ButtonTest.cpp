// The button on the standard-control skin's "buttons" panel, made at the top left of a
// fake window at 96 DPI: its create parameters, its looks as its value
// and conditions change, clicks, auto-repeat and simulated clicks on the kit's clocks,
// the passive flag and the tooltip. Input goes through the kit's injector as the OS
// window would deliver it; only what input cannot reach is set directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ButtonTests {

using namespace TestSupport::Input;
using TestSupport::InputEvent;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

constexpr uint32_t kEnter = 0x0D;
// Inside the panel, on none of its buttons.
const IntPoint kOffButtons{300, 110};

using TestSupport::Utf8;

// GoogleTest builds a new fixture for each TEST_F, so tests share no scene, clock or button state.
// Rows looped inside one test do share them, which is why such loops put the pointer and held
// button back or read only their own button.
class ButtonTest : public testing::Test {
protected:
    // The path is looked up from the panel, with a slash stepping into a child, as in
    // "group/radioC". Most callers use the result unchecked, so a name absent from the skin shows
    // up as a null pointer there.
    RCPtr<LButton> Button(const char* path) { return mScene.Find<LButton>(mPanelRCPtr, path); }
    // The middle of a control, in window coordinates.
    static IntPoint Centre(const RCPtr<LButton>& buttonRCPtr)
    {
        // The position comes from the root and only the size from the rectangle, so the
        // rectangle's own offset plays no part. The halves are truncated to whole pixels.
        const DoublePoint origin = buttonRCPtr->GetRootPosition();
        const DoubleRect& rect = buttonRCPtr->GetRect();
        return {static_cast<int32_t>(origin.x + rect.width / 2), static_cast<int32_t>(origin.y + rect.height / 2)};
    }
    // Plays the script; each idle step is the pass that follows a tick of the window's
    // timer, so it delivers "NID_IDLE" however many idle steps come in a row.
    void Run(const std::vector<InputEvent>& script)
    {
        // Events go in one at a time, so an idle step takes effect between the inputs around it.
        // Input events go to the scene's own player, while idle steps are spelled out here.
        for (const InputEvent& event : script) {
            if (event.kind != TestSupport::InputKind::Idle) {
                mScene.Play({event});
                continue;
            }
            // The clock moves before the pass, so whatever the pass triggers already sees the new
            // time. With the two swapped, a repeat due at 0.3 s would come one idle step late.
            mScene.App().Clocks().Advance(event.stepMs);
            mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
            mScene.Settle();
        }
    }
    // Moves the pointer on first, as the press goes to what lies under it. The pointer stays on
    // the button afterwards, and the script holds no idle step, so timed behaviour is not driven
    // by a click.
    void Click(const RCPtr<LButton>& buttonRCPtr)
    {
        const IntPoint at = Centre(buttonRCPtr);
        Run({Move(at.x, at.y), Press(1, at.x, at.y), Release(1, at.x, at.y)});
    }
    // Seconds on the kit's clock, which idle steps push forward. Tests use differences between two
    // readings, so the starting value does not matter.
    double Now() { return mScene.App().Clocks().Seconds(); }

    // Must stay declared before the panel: members are initialised in declaration order, and the
    // panel's initialiser calls into the scene.
    StandardControlScene mScene;
    RCPtr<LControl> mPanelRCPtr = mScene.Create(QSW("buttons"));
};

// --- Creation ----------------------------------------------------------------------------------

TEST_F(ButtonTest, DefaultsAndCreateParameters)
{
    // The parameters are lower-cased and compared whole, blanks included; a present
    // parameter of any other text sets the flag false.
    struct Row {
        // Path of the button on the panel, also used as the trace text when a row fails.
        const char* name;
        bool autoValueSet;
        bool radio;
    };
    // Each radio row also has the automatic value on, while "toggle" and "plain" have it without
    // being radio buttons. The last three rows hold the parameter texts that leave both flags
    // false.
    const Row rows[] = {
        {"push", false, false},       {"toggle", true, false},     {"radioA", true, true},
        {"plain", true, false},       {"group/radioC", true, true}, {"paramUpper", true, true},
        {"paramBlank", false, false}, {"paramFalse", false, false}, {"paramYes", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LButton> buttonRCPtr = Button(row.name);
        // Fatal on purpose: the next lines dereference the pointer, so a missing button has to end
        // the test here.
        ASSERT_TRUE(buttonRCPtr);
        EXPECT_EQ(buttonRCPtr->mAutoValueSet, row.autoValueSet);
        EXPECT_EQ(buttonRCPtr->mIsRadio, row.radio);
    }
    const RCPtr<LButton> pushRCPtr = Button("push");
    EXPECT_FALSE(pushRCPtr->mAutoRepeat);
    EXPECT_FALSE(pushRCPtr->mPassive);
    EXPECT_FALSE(pushRCPtr->mKeepPressedWhileCaptured);
    // Compared exactly. This holds only while the default is the same double as the literal; 0.1
    // kept as a float would widen to a slightly different number and fail.
    EXPECT_EQ(pushRCPtr->mRepeatInterval, 0.1);
    EXPECT_EQ(pushRCPtr->mRepeatDelay, 0.3);
    EXPECT_EQ(pushRCPtr->mSimulatedClickDuration, 0.15);
    EXPECT_EQ(pushRCPtr->GetValue(), 0.0);
    EXPECT_EQ(Button("paramYes")->GetCurrentLookIndex(), 0);
}

TEST_F(ButtonTest, LookNames)
{
    // The position in this list is the look index that the other tests use as a bare number.
    // Indices 0 to 6 are the off looks and 7 to 13 the on looks in the same order, so an on look
    // is its off look plus 7: focused pressed is 5 when off and 12 when on.
    const char* const names[] = {"BUTTON_OFF",
                                 "BUTTON_OFF_HOVER",
                                 "BUTTON_OFF_PRESSED",
                                 "BUTTON_OFF_FOCUSED",
                                 "BUTTON_OFF_FOCUSED_HOVER",
                                 "BUTTON_OFF_FOCUSED_PRESSED",
                                 "BUTTON_OFF_DISABLED",
                                 "BUTTON_ON",
                                 "BUTTON_ON_HOVER",
                                 "BUTTON_ON_PRESSED",
                                 "BUTTON_ON_FOCUSED",
                                 "BUTTON_ON_FOCUSED_HOVER",
                                 "BUTTON_ON_FOCUSED_PRESSED",
                                 "BUTTON_ON_DISABLED"};
    const RCPtr<LButton> pushRCPtr = Button("push");
    // The bound is written out apart from the array, so the two must change together; a larger
    // bound would read past the end of the names.
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(Utf8(pushRCPtr->GetLookName(i)), names[i]) << i;
    // Past the fourteen, the base's text; the skin gives this button exactly fourteen.
    EXPECT_EQ(Utf8(pushRCPtr->GetLookName(14)), "Undefined Look Index 14:");
    // A far index gets the same kind of text with its own number in it, so asking for a name needs
    // no look to exist at that index.
    EXPECT_EQ(Utf8(pushRCPtr->GetLookName(99)), "Undefined Look Index 99:");
}

// --- Looks -------------------------------------------------------------------------------------

// One state of the button and the look it shows. What the row says of the pointer and
// the buttons is played as input; on, passive, the keep flag, a pending simulated click,
// disabling and refusing the focus are set directly.
struct LookRow {
    const char* name;
    bool on;
    bool passive;
    // A simulated click has begun and its time has not run out. It shows the plain pressed look, 2
    // or 9, even though the button has the focus, and it wins over the disabled look.
    bool pending;
    // False disables the button as the last step of the setup, after any press or simulated click,
    // so a row can show what disabling does to a state already reached.
    bool enabled;
    // A mouse button went down on the control and is still held. Without leftDown or leftDrag it
    // is the other button, which captures too but gives no pressed look.
    bool captured;
    // The left button is held and no drag has begun. A row sets this or leftDrag, not both, and
    // either one goes with captured.
    bool leftDown;
    bool leftDrag;
    // Where the pointer ends up, on the button or off it. For a passive row this is the position
    // only, as the hover condition is expected to stay false.
    bool hover;
    // Keeps the pressed look while the pointer is outside during a capture. Without it, a button
    // pressed and left shows its hover look: 1 instead of 2 in the "pressed outside" rows.
    bool keepPressed;
    // Serves both as setup and as the expected focus condition, the latter only in enabled rows.
    bool focused;
    uint32_t look;
};

// clang-format off
const LookRow kLookRows[] = {
    // name                               on     passive pending enabled capt   down   drag   hover  keep   focus  look
    {"off",                               false, false,  false,  true,   false, false, false, false, false, false, 0},
    {"off focused",                       false, false,  false,  true,   false, false, false, false, false, true,  3},
    {"off hover",                         false, false,  false,  true,   false, false, false, true,  false, false, 1},
    {"off hover focused",                 false, false,  false,  true,   false, false, false, true,  false, true,  4},
    {"pressed",                           false, false,  false,  true,   true,  true,  false, true,  false, false, 2},
    {"pressed focused",                   false, false,  false,  true,   true,  true,  false, true,  false, true,  5},
    {"dragged inside focused",            false, false,  false,  true,   true,  false, true,  true,  false, true,  5},
    {"pressed outside",                   false, false,  false,  true,   true,  true,  false, false, false, false, 1},
    {"dragged outside focused",           false, false,  false,  true,   true,  false, true,  false, false, true,  4},
    {"pressed outside, keep",             false, false,  false,  true,   true,  true,  false, false, true,  false, 2},
    {"dragged outside, keep, focused",    false, false,  false,  true,   true,  false, true,  false, true,  true,  5},
    {"right button held over it",         false, false,  false,  true,   true,  false, false, true,  false, true,  3},
    {"disabled under the pointer",        false, false,  false,  false,  false, false, false, true,  false, false, 6},
    {"disabled while pressed",            false, false,  false,  false,  true,  true,  false, true,  false, false, 6},
    {"simulated click under the pointer", false, false,  true,   true,   false, false, false, true,  false, true,  2},
    {"simulated click, disabled after",   false, false,  true,   false,  false, false, false, false, false, true,  2},
    {"passive, pointer on it",            false, true,   false,  true,   false, false, false, true,  false, false, 0},
    {"passive, focused",                  false, true,   false,  true,   false, false, false, false, false, true,  0},
    {"passive, disabled",                 false, true,   false,  false,  false, false, false, false, false, false, 0},
    {"on",                                true,  false,  false,  true,   false, false, false, false, false, false, 7},
    {"on hover",                          true,  false,  false,  true,   false, false, false, true,  false, false, 8},
    {"on pressed",                        true,  false,  false,  true,   true,  true,  false, true,  false, false, 9},
    {"on focused",                        true,  false,  false,  true,   false, false, false, false, false, true,  10},
    {"on hover focused",                  true,  false,  false,  true,   false, false, false, true,  false, true,  11},
    {"on pressed focused",                true,  false,  false,  true,   true,  true,  false, true,  false, true,  12},
    {"on pressed outside focused",        true,  false,  false,  true,   true,  true,  false, false, false, true,  11},
    {"on disabled",                       true,  false,  false,  false,  false, false, false, false, false, false, 13},
    {"on simulated click",                true,  false,  true,   true,   false, false, false, false, false, true,  9},
    {"on passive, pointer on it",         true,  true,   false,  true,   false, false, false, true,  false, false, 7},
};
// clang-format on

TEST(ButtonLooks, TruthTable)
{
    // A new scene for each row, so no capture, focus, hover or pending click from one row can
    // colour the next.
    for (const LookRow& row : kLookRows) {
        SCOPED_TRACE(row.name);
        StandardControlScene scene;
        const RCPtr<LControl> panelRCPtr = scene.Create(QSW("buttons"));
        const RCPtr<LButton> buttonRCPtr = scene.Find<LButton>(panelRCPtr, "push");
        ASSERT_TRUE(buttonRCPtr);
        const DoublePoint origin = buttonRCPtr->GetRootPosition();
        // A point inside the button, with room for the two-pixel move to the right that starts a
        // drag.
        const IntPoint at{static_cast<int32_t>(origin.x) + 24, static_cast<int32_t>(origin.y) + 12};

        // "push" does not change its own value on clicks, so the on rows have to be given it
        // directly.
        buttonRCPtr->SetChecked(row.on);
        buttonRCPtr->mPassive = row.passive;
        buttonRCPtr->mKeepPressedWhileCaptured = row.keepPressed;
        // As a control that sets the flags does, so a look taken before counts no more.
        buttonRCPtr->UpdateLook();
        // A press gives a focusable button the focus; rows without it refuse it.
        if (!row.focused)
            buttonRCPtr->SetFocusable(true);
        else if (!row.pending)
            buttonRCPtr->SetFocus(true);
        // Held without a drag however far the pointer goes.
        if (row.leftDown)
            buttonRCPtr->SetDragThreshold(100000);

        // Starts from a known place off the buttons, so a row without hover or capture has the
        // pointer truly elsewhere and the others reach the button by a real move.
        std::vector<InputEvent> script = {Move(kOffButtons.x, kOffButtons.y)};
        if (row.captured) {
            script.push_back(Move(at.x, at.y));
            // Button 1 is the left one; 4 stands in for the row "right button held over it". That
            // row has the pointer on it and the focus, yet expects 3, the focused look, and
            // neither hover nor pressed.
            script.push_back(Press(row.leftDown || row.leftDrag ? 1 : 4, at.x, at.y));
            // Two pixels are enough to turn the press into a drag here. The leftDown rows raised
            // the threshold to 100000, so even their long move off the button leaves them merely
            // held.
            if (row.leftDrag)
                script.push_back(Move(at.x + 2, at.y));
            // Leaves the button while the mouse button is still down, so the capture stays and
            // only the hover goes.
            if (!row.hover)
                script.push_back(Move(kOffButtons.x, kOffButtons.y));
        } else if (row.hover) {
            script.push_back(Move(at.x, at.y));
        }
        scene.Play(script);
        // Comes after the script and is followed by no idle step, so the clock stands still and
        // the click is still pending when the look is read.
        if (row.pending)
            buttonRCPtr->SimulateClick();
        // Has to follow the simulated click: a disabled button ignores the request, and the row
        // "simulated click, disabled after" could not be reached the other way round.
        if (!row.enabled)
            buttonRCPtr->SetEnabled(false);

        // The state the row names is the one reached (a passive button is never hovered).
        const LControl::Conditions& conditions = buttonRCPtr->GetConditionFlags();
        EXPECT_EQ(conditions.captured, row.captured);
        EXPECT_EQ(conditions.leftPressed, row.leftDown);
        EXPECT_EQ(conditions.leftDrag, row.leftDrag);
        EXPECT_EQ(conditions.hover, row.hover && !row.passive);
        // Rows that end up disabled name the focus they were set up with; what disabling does to
        // the focus is left open here.
        if (row.enabled) {
            EXPECT_EQ(conditions.hasFocus, row.focused);
        }
        EXPECT_EQ(buttonRCPtr->IsSimulatedClickPending(), row.pending);

        EXPECT_EQ(buttonRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.look));
        // Compares the names as well as the indices, so a failing row prints two readable look
        // names beside the two numbers.
        EXPECT_EQ(Utf8(buttonRCPtr->GetLookName(static_cast<uint32_t>(buttonRCPtr->GetCurrentLookIndex()))),
                  Utf8(buttonRCPtr->GetLookName(row.look)));
        // Shown exclusively: no other look keeps a weight.
        for (uint32_t i = 0; i < buttonRCPtr->GetLooks().GetCount(); ++i)
            EXPECT_EQ(buttonRCPtr->GetLookWeight(i), i == row.look ? 1.0f : 0.0f) << i;
    }
}

TEST_F(ButtonTest, LookFollowsTheValueAndTheReleasedPointer)
{
    const RCPtr<LButton> toggleRCPtr = Button("toggle");
    toggleRCPtr->SetFocusable(true);
    const IntPoint at = Centre(toggleRCPtr);
    Run({Move(at.x, at.y), Press(1, at.x, at.y)});
    // Look 2 is off and pressed: the value does not change until the release.
    EXPECT_EQ(toggleRCPtr->GetCurrentLookIndex(), 2);
    // The click turns it on under the pointer: the on hover look.
    Run({Release(1, at.x, at.y)});
    EXPECT_EQ(toggleRCPtr->GetCurrentLookIndex(), 8);
    Run({Move(kOffButtons.x, kOffButtons.y)});
    EXPECT_EQ(toggleRCPtr->GetCurrentLookIndex(), 7);
    // Set from code with no input or idle step after it; the look must follow at once, from 7 back
    // to 0.
    toggleRCPtr->SetChecked(false);
    EXPECT_EQ(toggleRCPtr->GetCurrentLookIndex(), 0);
}

// --- Clicks ------------------------------------------------------------------------------------

TEST_F(ButtonTest, ClicksChangeTheValueBeforeTheClickIsTold)
{
    struct Row {
        const char* name;
        // Its length is also the number of clicks made, one for each value expected.
        std::vector<double> valuesAfterEachClick;
    };
    // A toggle flips on each click, while a radio button that is on stays on when clicked again.
    // "paramUpper" shares its parent with "radioA" and switches it off, which does no harm because
    // each row reads only its own button.
    const Row rows[] = {
        {"push", {0.0, 0.0}},          {"toggle", {1.0, 0.0, 1.0}}, {"radioA", {1.0, 1.0}},
        {"plain", {1.0, 0.0}},         {"paramUpper", {1.0, 1.0}},  {"paramBlank", {0.0, 0.0}},
        {"paramFalse", {0.0, 0.0}},    {"paramYes", {0.0, 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LButton> buttonRCPtr = Button(row.name);
        std::vector<double> values;
        for (size_t i = 0; i < row.valuesAfterEachClick.size(); ++i) {
            Click(buttonRCPtr);
            values.push_back(buttonRCPtr->GetValue());
        }
        EXPECT_EQ(values, row.valuesAfterEachClick);
    }

    // The toggle's new value goes out before the click.
    const RCPtr<LButton> toggleRCPtr = Button("toggle");
    // Created after the loop, so the earlier clicks are not in it. Three clicks left the toggle at
    // 1.0, and the fourth takes it to 0.0, still a change to be sent.
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(toggleRCPtr, {QSW("NID_VALUE_CHANGE"), QSW("NID_LEFT_CLICK")});
    Click(toggleRCPtr);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_VALUE_CHANGE", "NID_LEFT_CLICK"}));
}

TEST_F(ButtonTest, RadioButtonsOfOneParentExcludeEachOtherLastFirst)
{
    const RCPtr<LButton> radioARCPtr = Button("radioA");
    const RCPtr<LButton> radioBRCPtr = Button("radioB");
    const RCPtr<LButton> upperRCPtr = Button("paramUpper"); // a radio button too, inserted last
    const RCPtr<LButton> plainRCPtr = Button("plain");
    const RCPtr<LButton> radioCRCPtr = Button("group/radioC");
    radioBRCPtr->SetChecked(true);
    // Two radio siblings on at once, to see the order they go off in: the flag is
    // set aside while the second goes on.
    upperRCPtr->mIsRadio = false;
    // With the flag off this leaves "radioB" on; as a radio button it would have switched its
    // sibling off and left only one to watch.
    upperRCPtr->SetChecked(true);
    upperRCPtr->mIsRadio = true;
    // Switched on so that the later checks mean something: both must still be on after "radioA" is
    // clicked.
    plainRCPtr->SetChecked(true);
    radioCRCPtr->SetChecked(true);
    // Checks the setup itself. If "radioB" were already off, only one sibling would change and the
    // order could not be seen.
    ASSERT_EQ(radioBRCPtr->GetValue(), 1.0);

    // Listening starts only now, so the value changes made by the setup stay out of the expected
    // list.
    auto recorderRCPtr = NotificationRecorder::Create();
    for (const RCPtr<LButton>& buttonRCPtr : {radioARCPtr, radioBRCPtr, upperRCPtr, plainRCPtr, radioCRCPtr})
        recorderRCPtr->Listen(buttonRCPtr, {QSW("NID_VALUE_CHANGE"), QSW("NID_LEFT_CLICK")});
    Click(radioARCPtr);

    EXPECT_EQ(radioARCPtr->GetValue(), 1.0);
    EXPECT_EQ(radioBRCPtr->GetValue(), 0.0);
    EXPECT_EQ(upperRCPtr->GetValue(), 0.0);
    // Not a radio button, and a radio button of another parent.
    EXPECT_EQ(plainRCPtr->GetValue(), 1.0);
    EXPECT_EQ(radioCRCPtr->GetValue(), 1.0);
    // Siblings go off first, the last inserted one leading, then the clicked button goes on, and
    // only then is the click sent. A listener to the click therefore finds the whole group already
    // settled.
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_VALUE_CHANGE", upperRCPtr.Get(), "ValueParam = 0.000000"},
                                            {"NID_VALUE_CHANGE", radioBRCPtr.Get(), "ValueParam = 0.000000"},
                                            {"NID_VALUE_CHANGE", radioARCPtr.Get(), "ValueParam = 1.000000"},
                                            {"NID_LEFT_CLICK", radioARCPtr.Get(), "point(24, 12)  modifiers: 0x00000000"},
                                        }));
}

TEST_F(ButtonTest, PassiveButtonIsNeverHit)
{
    const RCPtr<LButton> passiveRCPtr = Button("passive");
    passiveRCPtr->mPassive = true;
    // Automatic value and auto-repeat are turned on so that a press which did get through would
    // leave a trace: a value of 1.0 or an entry in the recorder.
    passiveRCPtr->mAutoValueSet = true;
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(passiveRCPtr, {QSW("NID_MOUSE_DOWN"), QSW("NID_LEFT_CLICK"), QSW("NID_BUTTON_AUTOREPEAT")});
    passiveRCPtr->mAutoRepeat = true;

    const IntPoint at = Centre(passiveRCPtr);
    Run({Move(at.x, at.y)});
    // The pointer is over the panel beneath.
    EXPECT_EQ(mScene.Window().rootRCPtr->GetHoverControl().Get(), mPanelRCPtr.Get());
    // 400 ms is longer than the 0.3 s repeat delay, so a repeat would have had time to come.
    Run({Press(1, at.x, at.y), Idle(400), Release(1, at.x, at.y)});
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    EXPECT_EQ(passiveRCPtr->GetValue(), 0.0);
    EXPECT_FALSE(passiveRCPtr->GetConditionFlags().hover);
    EXPECT_EQ(passiveRCPtr->GetCurrentLookIndex(), 0);
}

// --- Auto-repeat -------------------------------------------------------------------------------

// The seconds after the script's first event at which the "repeat" button sent
// "NID_BUTTON_AUTOREPEAT", read from the recorder after each event.
struct RepeatRow {
    const char* name;
    std::vector<InputEvent> script;
    // One entry for each notification, so two sent within one event would appear as two equal
    // times and give away a burst.
    std::vector<double> times;
};

TEST_F(ButtonTest, AutoRepeatOnTheSecondsClock)
{
    const RCPtr<LButton> repeatRCPtr = Button("repeat");
    repeatRCPtr->mAutoRepeat = true;
    const IntPoint on = Centre(repeatRCPtr);
    const IntPoint off = kOffButtons;

    // In the second row 0.2 s pass on the button before the pointer leaves; it returns at 0.5 s
    // with 0.1 s of the delay left and fires at 0.6 s. In the third a pass 1.0 s late fires once,
    // and the next interval counts from there: 1.1 s fires, 1.15 s does not. The last two rows end
    // the repeat by a release, on the button and off it.
    const RepeatRow rows[] = {
        {"held: at once, after 0.3 s, then every 0.1 s",
         {Press(1, on.x, on.y), Idle(100), Idle(100), Idle(100), Idle(100), Idle(100), Idle(100)},
         {0.0, 0.3, 0.4, 0.5, 0.6}},
        {"off the button the clock stands; back on, no burst",
         {Press(1, on.x, on.y), Idle(100), Idle(100), Move(off.x, off.y), Idle(100), Idle(100), Idle(100),
          Move(on.x, on.y), Idle(50), Idle(50), Idle(100)},
         {0.0, 0.6, 0.7}},
        {"a late idle pass fires once",
         {Press(1, on.x, on.y), Idle(1000), Idle(100), Idle(50)},
         {0.0, 1.0, 1.1}},
        {"none after the release",
         {Press(1, on.x, on.y), Idle(100), Idle(100), Idle(100), Idle(50), Release(1, on.x, on.y), Idle(100),
          Idle(100), Idle(100)},
         {0.0, 0.3}},
        {"released off the button",
         {Press(1, on.x, on.y), Idle(100), Move(off.x, off.y), Release(1, off.x, off.y), Move(on.x, on.y),
          Idle(300), Idle(300)},
         {0.0}},
    };
    for (const RepeatRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Done before the start time is read and before the recorder exists, so each script begins
        // with the pointer already on the button and its press falls at 0.0.
        Run({Move(on.x, on.y)});
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(repeatRCPtr, {QSW("NID_BUTTON_AUTOREPEAT")});
        const double start = Now();
        std::vector<double> times;
        // Played singly so that the clock can be read right after each event; playing the whole
        // script at once would stamp each entry with the final time.
        for (const InputEvent& event : row.script) {
            Run({event});
            // Begins at the number of times already noted, so only entries added by this event get
            // the current time.
            for (size_t i = times.size(); i < recorderRCPtr->Entries().size(); ++i)
                times.push_back(Now() - start);
        }
        // Fatal, since the loop below indexes the expected times by the measured count.
        ASSERT_EQ(times.size(), row.times.size());
        // The tolerance absorbs rounding: steps of 0.1 s have no exact binary form, so their sums
        // can differ from the literals in the last digits.
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], row.times[i], 1e-9) << i;
        // Ends the hold for the rows whose script leaves the button down and takes the pointer
        // away, so the next row starts from rest.
        Run({Release(1, on.x, on.y), Move(off.x, off.y)});
        // Nothing keeps idle passes once the repeat is over.
        EXPECT_FALSE(repeatRCPtr->IsRepeating());
        EXPECT_EQ(repeatRCPtr->GetIdleClientCount(), 0);
    }
}

TEST_F(ButtonTest, NoAutoRepeatWhileDisabled)
{
    const RCPtr<LButton> repeatRCPtr = Button("repeat");
    repeatRCPtr->mAutoRepeat = true;
    const IntPoint on = Centre(repeatRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(repeatRCPtr, {QSW("NID_BUTTON_AUTOREPEAT")});

    // Held, then disabled: the press's repeat and no more.
    Run({Move(on.x, on.y), Press(1, on.x, on.y), Idle(100)});
    repeatRCPtr->SetEnabled(false);
    // Together with the 100 ms before disabling, 0.4 s have passed after the first of these steps,
    // beyond the 0.3 s at which a second repeat was due.
    Run({Idle(300), Idle(100), Idle(100)});
    EXPECT_EQ(recorderRCPtr->Entries().size(), 1u);
    // Released while still disabled, so the next press is a new one and not the rest of this hold.
    Run({Release(1, on.x, on.y)});

    // Pressed while disabled: nothing at all.
    recorderRCPtr->Clear();
    Run({Press(1, on.x, on.y), Idle(300), Idle(100), Release(1, on.x, on.y)});
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    // Disabled with its parent: the same.
    repeatRCPtr->SetEnabled(true);
    // The button's own flag is on again here; only the panel is disabled, and that alone has to
    // silence the button.
    mPanelRCPtr->SetEnabled(false);
    Run({Press(1, on.x, on.y), Idle(300), Idle(100), Release(1, on.x, on.y)});
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

// --- Simulated clicks --------------------------------------------------------------------------

TEST_F(ButtonTest, EnterShowsThePressedLookThenClicks)
{
    struct Row {
        const char* name;
        bool on;
        // The look during the simulated click: 2 for off and 9 for on, without the focused variant
        // although the button has the focus.
        uint32_t pressedLook;
        uint32_t lookAfter;
        double valueAfter;
    };
    // "push" keeps its value and falls back to 3, off and focused. "toggle" goes on, giving 10,
    // which is 7 plus 3. "plain" starts on, shows 9, and ends off at 3.
    const Row rows[] = {
        {"push", false, 2, 3, 0.0},
        {"toggle", false, 2, 10, 1.0},
        {"plain", true, 9, 3, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LButton> buttonRCPtr = Button(row.name);
        buttonRCPtr->SetChecked(row.on);
        // Keys go to the focused control, so the button needs the focus before Enter is played.
        buttonRCPtr->SetFocus(true);
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(buttonRCPtr, {QSW("NID_LEFT_CLICK")});

        // Both key events are over before any idle step, yet no click has been sent; it waits for
        // the simulated click's duration of 0.15 s.
        Run({KeyDown(kEnter), KeyUp(kEnter)});
        EXPECT_EQ(buttonRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.pressedLook));
        Run({Idle(100)});
        EXPECT_EQ(buttonRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.pressedLook));
        EXPECT_TRUE(recorderRCPtr->Entries().empty());
        // The click carries the window's modifiers at that moment.
        mScene.App().KeyState().SetModifierFlags(KeyCode::kFlagCtrl);
        // 100 ms plus 50 ms reaches the 0.15 s. Enter was played without modifiers, so the flag in
        // the click can only come from the state set just now.
        Run({Idle(50)});
        mScene.App().KeyState().SetModifierFlags(0);
        // No pointer took part, so the click reports the point (0, 0).
        EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                                {"NID_LEFT_CLICK", buttonRCPtr.Get(), "point(0, 0)  modifiers: 0x00000001"}}));
        EXPECT_EQ(buttonRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.lookAfter));
        EXPECT_EQ(buttonRCPtr->GetValue(), row.valueAfter);
        EXPECT_EQ(buttonRCPtr->GetIdleClientCount(), 0);
        // Long enough for several more durations; the count must stay at one.
        Run({Idle(500)});
        EXPECT_EQ(recorderRCPtr->Entries().size(), 1u);
    }
}

TEST_F(ButtonTest, EnterWithModifiersIsLeftAlone)
{
    const RCPtr<LButton> pushRCPtr = Button("push");
    pushRCPtr->SetFocus(true);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(pushRCPtr, {QSW("NID_LEFT_CLICK")});
    for (const uint32_t modifiers : {kShift, kCtrl, kAlt}) {
        SCOPED_TRACE(modifiers);
        // The 200 ms outlast the 0.15 s of a simulated click. One wrongly begun would no longer be
        // pending by then, so the empty recorder checked after the loop is what shows that none
        // was sent.
        Run({KeyDown(kEnter, modifiers), KeyUp(kEnter, modifiers), Idle(200)});
        EXPECT_FALSE(pushRCPtr->IsSimulatedClickPending());
        EXPECT_EQ(pushRCPtr->GetCurrentLookIndex(), 3);
    }
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

TEST_F(ButtonTest, SimulateClickNotification)
{
    const RCPtr<LButton> toggleRCPtr = Button("toggle");
    // Turned on so that the repeat sent along with a simulated click can be seen; with it, each
    // click should give a pair of entries.
    toggleRCPtr->mAutoRepeat = true;
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(toggleRCPtr, {QSW("NID_BUTTON_AUTOREPEAT"), QSW("NID_LEFT_CLICK")});
    // Asks for the click by notification, from the panel to the toggle, rather than by calling the
    // button directly.
    const auto simulate = [&] {
        mPanelRCPtr->SendNotificationTo(NotificationReceiverRCPtr(toggleRCPtr.Get()), QSW("NID_SIMULATE_CLICK"),
                                        nullptr);
    };

    // A second one completes the first at once; each click repeats first.
    simulate();
    EXPECT_TRUE(toggleRCPtr->IsSimulatedClickPending());
    EXPECT_TRUE(toggleRCPtr->GetConditionFlags().hasFocus);
    simulate();
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_BUTTON_AUTOREPEAT", "NID_LEFT_CLICK"}));
    // The first click has turned the toggle on while the second is already pending, hence look 9,
    // on and pressed.
    EXPECT_EQ(toggleRCPtr->GetValue(), 1.0);
    EXPECT_EQ(toggleRCPtr->GetCurrentLookIndex(), 9);
    Run({Idle(150)});
    // The recorder was not cleared, so the list holds both pairs. The second click has turned the
    // toggle off again.
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_BUTTON_AUTOREPEAT", "NID_LEFT_CLICK",
                                                              "NID_BUTTON_AUTOREPEAT", "NID_LEFT_CLICK"}));
    EXPECT_EQ(toggleRCPtr->GetValue(), 0.0);
    EXPECT_EQ(toggleRCPtr->GetIdleClientCount(), 0);

    // Disabled: ignored.
    recorderRCPtr->Clear();
    toggleRCPtr->SetEnabled(false);
    simulate();
    Run({Idle(200)});
    EXPECT_FALSE(toggleRCPtr->IsSimulatedClickPending());
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    // Two clicks brought the value back to 0.0, so the look is 6, off and disabled.
    EXPECT_EQ(toggleRCPtr->GetCurrentLookIndex(), 6);

    // Detached, the button no longer hears it.
    toggleRCPtr->SetEnabled(true);
    // The button is enabled again first, so the silence that follows comes from the detaching and
    // not from the disabled state.
    toggleRCPtr->Detach(nullptr, QSW("NID_SIMULATE_CLICK"));
    simulate();
    Run({Idle(200)});
    EXPECT_FALSE(toggleRCPtr->IsSimulatedClickPending());
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

// --- Tooltip -----------------------------------------------------------------------------------

TEST_F(ButtonTest, ClippedCaptionIsTheTooltip)
{
    const RCPtr<LButton> clippedRCPtr = Button("clipped");
    const RCPtr<LButton> pushRCPtr = Button("push");
    // A caption that does not fit takes the place of the button's own tooltip text; "push", whose
    // caption fits, has no text to give.
    EXPECT_EQ(Utf8(clippedRCPtr->GetToolTipText()), "A caption far wider than its button");
    EXPECT_EQ(Utf8(pushRCPtr->GetToolTipText()), "");
    // The window asks the same when the pointer arrives.
    const IntPoint at = Centre(clippedRCPtr);
    Run({Move(at.x, at.y)});
    EXPECT_EQ(mScene.Window().rootRCPtr->GetToolTipControl().Get(), clippedRCPtr.Get());
    const IntPoint pushAt = Centre(pushRCPtr);
    Run({Move(pushAt.x, pushAt.y)});
    // With an empty text there is no tooltip control at all, so moving from "clipped" to "push"
    // must also drop the earlier one.
    EXPECT_FALSE(mScene.Window().rootRCPtr->GetToolTipControl());
    // A caption that fits leaves the tooltip text.
    clippedRCPtr->SetText(WString(QSW("C")));
    // The answer is worked out from the present caption: once it fits, the button's own tooltip
    // text, hidden until now, is returned.
    EXPECT_EQ(Utf8(clippedRCPtr->GetToolTipText()), "Clipped button");
}

} // namespace ButtonTests
} // namespace QS
