// The multi-state button, made in code on the standard-control scene: a panel holding
// the button "multi" (the looks of three states: look0 … look13, then look0 … look6)
// and a radio button "radio". Its states from "NUMBER_OF_STATES", clicks that advance
// and wrap, the looks of a state as conditions change, the simulated click, and the
// radio behaviour it refuses. Input goes through the kit's injector.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/MultiStateButton.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace MultiStateButtonTests {

using namespace TestSupport::Input;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::InputEvent;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

constexpr uint32_t kEnter = 0x0D;
// Inside the panel, on neither button.
const IntPoint kOffButtons{280, 90};

using Params = std::vector<std::pair<const WChar*, const WChar*>>;

// A scene holding one panel at a time with "multi" and "radio".
class MultiStateHost {
public:
    // The panel with "multi" under these create parameters (a table in any case, so that
    // the button takes the focus) and "radio", laid out, in place of any earlier one;
    // the button.
    RCPtr<LMultiStateButton> Make(const Params& params)
    {
        // The name passed in selects the look, so two slots built from the same number share one.
        // The tests therefore compare look indexes: slot 14 of "multi" holds "look0" just as slot
        // 0 does.
        const auto look = [](int i) { return LLookDescriptorBase::Find(WString::Format(QSW("look%d"), i), false); };
        // Twenty-one looks, seven for each of three states. State s owns the slots from 7 * s to 7
        // * s + 6, so state 2 starts at slot 14.
        ControlSpec multi = ControlSpec(QSW("Framework.MultiStateButton"), QSW("multi"))
                                .Layout(FixedLayout(10, 10, 60, 24))
                                .Param(QSW("USE_PARENT_TOOLTIP"), QSW("false"))
                                .Looks({look(0), look(1), look(2), look(3), look(4), look(5), look(6),
                                        look(7), look(8), look(9), look(10), look(11), look(12), look(13),
                                        look(0), look(1), look(2), look(3), look(4), look(5), look(6)});
        // Appended after the fixed parameters, so a test states no more than what it varies: the
        // number of states, automatic value setting or the radio request.
        for (const auto& [id, value] : params)
            multi.Param(id, value);
        // A radio that sets its own value on a click, so that clicking it really turns it on and
        // gives "multi" a sibling that could interfere.
        ControlSpec radio = ControlSpec(QSW("Framework.Button"), QSW("radio"))
                                .Layout(FixedLayout(100, 10, 60, 24))
                                .Param(QSW("IS_RADIO"), QSW("true"))
                                .Param(QSW("AUTO_VALUE_SET"), QSW("true"))
                                .Looks({look(0), look(1), look(2), look(3), look(4), look(5), look(6), look(7),
                                        look(8), look(9), look(10), look(11), look(12), look(13)});
        // The earlier panel is destroyed before the new one is made, so one "multi" at most lies
        // at these coordinates and injected input can't reach a button left over from the previous
        // row.
        if (mPanelRCPtr)
            mPanelRCPtr->Destroy();
        mPanelRCPtr = nullptr;
        mScene.Factory()->CreateChildControl(mPanelRCPtr,
                                             ControlSpec(QSW("Framework.Panel"), QSW("host"))
                                                 .Layout(FixedLayout(0, 0, 300, 100))
                                                 .Param(QSW("USE_PARENT_TOOLTIP"), QSW("false"))
                                                 .Looks({look(6)})
                                                 .Child(multi)
                                                 .Child(radio)
                                                 .Build(),
                                             mScene.Root());
        // Positions are read and input is aimed right after this returns, so the layout must have
        // been carried out by then.
        mScene.Settle();
        return mScene.Find<LMultiStateButton>(mPanelRCPtr, "multi");
    }
    // Valid for the panel of the latest Make; a button fetched before another Make belongs to a
    // destroyed panel.
    RCPtr<LButton> Radio() { return mScene.Find<LButton>(mPanelRCPtr, "radio"); }
    static IntPoint Centre(const RCPtr<LButton>& buttonRCPtr)
    {
        // The injected pointer works in root coordinates, so half the size is added to the root
        // position. For "multi" at 10, 10 with size 60 by 24 that gives 40, 22.
        const DoublePoint origin = buttonRCPtr->GetRootPosition();
        const DoubleRect& rect = buttonRCPtr->GetRect();
        return {static_cast<int32_t>(origin.x + rect.width / 2), static_cast<int32_t>(origin.y + rect.height / 2)};
    }
    // Each idle step is a pass after a tick of the window's timer, so it sends "NID_IDLE".
    void Play(const std::vector<InputEvent>& script)
    {
        // Events go in one at a time, so input and idle steps keep the order of the script.
        for (const InputEvent& event : script) {
            if (event.kind != TestSupport::InputKind::Idle) {
                mScene.Play({event});
                continue;
            }
            // The clock moves first, so that the pass below already sees the new time. Steps add
            // up: Idle(100) followed by Idle(50) puts the button 150 ms on.
            mScene.App().Clocks().Advance(event.stepMs);
            mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
            mScene.Settle();
        }
    }
    // A complete click: enter, press, release, leave. The last move takes the pointer off the
    // button, so no hover is carried into the next click or look check.
    void Click(const RCPtr<LButton>& buttonRCPtr)
    {
        const IntPoint at = Centre(buttonRCPtr);
        Play({Move(at.x, at.y), Press(1, at.x, at.y), Release(1, at.x, at.y), Move(kOffButtons.x, kOffButtons.y)});
    }

    // Declared before the panel pointer, so it is destroyed after it: the reference to the panel
    // is dropped while the scene still exists.
    StandardControlScene mScene;
    RCPtr<LControl> mPanelRCPtr;
};

// The host is a class of its own because the look test below needs a new scene for each row, while
// the other tests share one per test through this fixture.
class MultiStateButtonTest : public testing::Test, public MultiStateHost {};

// --- States ------------------------------------------------------------------------------------

TEST_F(MultiStateButtonTest, TheNumberOfStatesSetsTheRangeAndClicksWalkIt)
{
    // maxValue is in range units, one less than the parsed number, and may be negative. lastState
    // is the same figure held at 0 or above, and the value itself runs from 0 to 1.
    struct Row {
        const char* name;
        Params params;
        double maxValue;
        uint32_t lastState;
        std::vector<double> valuesAfterEachClick;
    };
    // With n states a click adds 1 / (n - 1) and the last state wraps to 0, so three states give
    // 0.5, 1, 0. The number is read from the front of the text: "  4 states" counts as 4, while
    // "three" counts as 0 and gives a maximum of -1. With a last state of 0, clicks leave the
    // value alone.
    const Row rows[] = {
        {"three states", {{QSW("NUMBER_OF_STATES"), QSW("3")}, {QSW("AUTO_VALUE_SET"), QSW("true")}},
         2.0, 2, {0.5, 1.0, 0.0, 0.5}},
        {"leading blanks and a tail", {{QSW("NUMBER_OF_STATES"), QSW("  4 states")}, {QSW("AUTO_VALUE_SET"), QSW("true")}},
         3.0, 3, {1.0 / 3.0, 2.0 / 3.0, 1.0, 0.0}},
        {"two states toggle", {{QSW("NUMBER_OF_STATES"), QSW("2")}, {QSW("AUTO_VALUE_SET"), QSW("true")}},
         1.0, 1, {1.0, 0.0}},
        {"without automatic value setting", {{QSW("NUMBER_OF_STATES"), QSW("3")}}, 2.0, 2, {0.0, 0.0}},
        {"no number gives no state to move to", {{QSW("NUMBER_OF_STATES"), QSW("three")}, {QSW("AUTO_VALUE_SET"), QSW("true")}},
         -1.0, 0, {0.0, 0.0}},
        {"negative", {{QSW("NUMBER_OF_STATES"), QSW("-2")}, {QSW("AUTO_VALUE_SET"), QSW("true")}},
         -3.0, 0, {0.0, 0.0}},
        {"one state", {{QSW("NUMBER_OF_STATES"), QSW("1")}, {QSW("AUTO_VALUE_SET"), QSW("true")}},
         0.0, 0, {0.0, 0.0}},
        {"absent: the base's empty range", {{QSW("AUTO_VALUE_SET"), QSW("true")}}, 0.0, 0, {0.0, 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LMultiStateButton> multiRCPtr = Make(row.params);
        ASSERT_TRUE(multiRCPtr);
        EXPECT_EQ(multiRCPtr->GetMinValue(), 0.0);
        EXPECT_EQ(multiRCPtr->GetMaxValue(), row.maxValue);
        EXPECT_EQ(multiRCPtr->GetTaper(), 0);
        EXPECT_EQ(multiRCPtr->GetLastState(), row.lastState);
        // Made after the button, so what creation may send isn't counted. Each row has its own
        // recorder and starts from no entries.
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(multiRCPtr, {QSW("NID_VALUE_CHANGE")});
        std::vector<double> values;
        size_t changes = 0;
        for (size_t i = 0; i < row.valuesAfterEachClick.size(); ++i) {
            // Changes are counted from the values seen, not from the table, so the notification
            // check holds for rows that move and rows that stay. The three-state row changes four
            // times, the one-state row never.
            const double before = multiRCPtr->GetValue();
            Click(multiRCPtr);
            values.push_back(multiRCPtr->GetValue());
            changes += values.back() != before ? 1 : 0;
        }
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_DOUBLE_EQ(values[i], row.valuesAfterEachClick[i]) << "click " << i;
        // One "NID_VALUE_CHANGE" per change, none for a click that changed nothing.
        EXPECT_EQ(recorderRCPtr->Entries().size(), changes);
    }
}

// A click moves to the state after the rounded one and doesn't add a step to the raw value. From
// 0.3 the range value is 0.6, which rounds to state 1, so the click lands on state 2 with value
// 1.0, not on 0.8.
TEST_F(MultiStateButtonTest, TheStateIsTheValueRoundedAndAClickGoesOnFromIt)
{
    struct Row {
        double value;
        uint32_t state;
        double valueAfterClick;
    };
    // Three states: the value in range units is value * 2.
    const Row rows[] = {
        {0.0, 0, 0.5}, {0.2, 0, 0.5}, {0.25, 1, 1.0}, {0.3, 1, 1.0}, {0.74, 1, 1.0}, {0.75, 2, 0.0}, {1.0, 2, 0.0},
    };
    // One button serves all rows, since SetValue overwrites whatever the previous click left.
    const RCPtr<LMultiStateButton> multiRCPtr =
        Make({{QSW("NUMBER_OF_STATES"), QSW("3")}, {QSW("AUTO_VALUE_SET"), QSW("true")}});
    ASSERT_TRUE(multiRCPtr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        multiRCPtr->SetValue(row.value);
        // Halves round up: 0.25 * 2 is 0.5 and gives state 1, 0.75 * 2 is 1.5 and gives state 2,
        // while 0.74 * 2 is 1.48 and stays at state 1.
        EXPECT_EQ(multiRCPtr->GetState(), row.state);
        Click(multiRCPtr);
        EXPECT_DOUBLE_EQ(multiRCPtr->GetValue(), row.valueAfterClick);
    }
}

// --- Looks -------------------------------------------------------------------------------------

// One state and conditions of the button, and the look it shows. Pointer and buttons are
// played as input; the value, the keep flag, passive, a pending simulated click,
// disabling and refusing the focus are set directly.
struct LookRow {
    const char* name;
    // With three states, 0.0, 0.5 and 1.0 stand for states 0, 1 and 2.
    double value;
    bool passive;
    // A simulated click has begun and its time hasn't run out, so the pressed look shows with no
    // pointer involved.
    bool pending;
    bool enabled;
    // The left button is down at the time of the check. Capture alone doesn't show the pressed
    // look: held without a drag, the button keeps its plain or focused look even under the
    // pointer.
    bool captured;
    // The pressed look for pointer input needs this as well as capture. With the pointer dragged
    // outside, the hover look replaces it unless keepPressed is set.
    bool leftDrag;
    bool hover;
    // Matters just for a drag that has left the button: it keeps the pressed look there. Held
    // outside without a drag, the row still expects the plain look, 14.
    bool keepPressed;
    bool focused;
    // Seven times the state plus an offset: 0 plain, 1 hover, 2 pressed, 3 focused, 4 focused
    // hover, 5 focused pressed, 6 disabled. State 1 dragged inside is 7 + 2 = 9.
    uint32_t look;
};

// clang-format off
const LookRow kLookRows[] = {
    // name                                  value passive pending enabled capt   drag   hover  keep   focus  look
    {"state 2",                              1.0,  false,  false,  true,   false, false, false, false, false, 14},
    {"state 2 hover",                        1.0,  false,  false,  true,   false, false, true,  false, false, 15},
    {"state 2 focused",                      1.0,  false,  false,  true,   false, false, false, false, true,  17},
    {"state 2 focused hover",                1.0,  false,  false,  true,   false, false, true,  false, true,  18},
    {"state 2 held, not moved",              1.0,  false,  false,  true,   true,  false, true,  false, false, 14},
    {"state 2 held, not moved, focused",     1.0,  false,  false,  true,   true,  false, true,  false, true,  17},
    {"state 2 dragged inside",               1.0,  false,  false,  true,   true,  true,  true,  false, false, 16},
    {"state 2 dragged inside, focused",      1.0,  false,  false,  true,   true,  true,  true,  false, true,  19},
    {"state 2 dragged outside",              1.0,  false,  false,  true,   true,  true,  false, false, false, 15},
    {"state 2 dragged outside, focused",     1.0,  false,  false,  true,   true,  true,  false, false, true,  18},
    {"state 2 dragged outside, keep",        1.0,  false,  false,  true,   true,  true,  false, true,  false, 16},
    {"state 2 held outside, not moved, keep",1.0,  false,  false,  true,   true,  false, false, true,  false, 14},
    {"state 2 disabled",                     1.0,  false,  false,  false,  false, false, true,  false, false, 20},
    {"state 2 simulated click",              1.0,  false,  true,   true,   false, false, false, false, true,  19},
    {"state 1 dragged inside",               0.5,  false,  false,  true,   true,  true,  true,  false, false, 9},
    {"state 1 hover",                        0.5,  false,  false,  true,   false, false, true,  false, false, 8},
    {"state 0",                              0.0,  false,  false,  true,   false, false, false, false, false, 0},
    {"state 0 disabled",                     0.0,  false,  false,  false,  false, false, false, false, false, 6},
    {"state 0 simulated click",              0.0,  false,  true,   true,   false, false, false, false, true,  5},
    // A passive button keeps the look it had when it became passive.
    {"passive state 2 under the pointer",    1.0,  true,   false,  true,   false, false, true,  false, false, 14},
    {"passive state 2 disabled",             1.0,  true,   false,  false,  false, false, false, false, false, 14},
};
// clang-format on

TEST(MultiStateButtonLooks, EachStateHasItsOwnSevenLooks)
{
    for (const LookRow& row : kLookRows) {
        SCOPED_TRACE(row.name);
        // Rows end with the mouse button held, a click pending or the button disabled, so each
        // gets a new scene and nothing leaks into the next.
        MultiStateHost host;
        const RCPtr<LMultiStateButton> multiRCPtr =
            host.Make({{QSW("NUMBER_OF_STATES"), QSW("3")}, {QSW("AUTO_VALUE_SET"), QSW("true")}});
        ASSERT_TRUE(multiRCPtr);
        const DoublePoint origin = multiRCPtr->GetRootPosition();
        const IntPoint at{static_cast<int32_t>(origin.x) + 30, static_cast<int32_t>(origin.y) + 12};

        multiRCPtr->SetValue(row.value);
        multiRCPtr->mKeepPressedWhileCaptured = row.keepPressed;
        // The look has to reach the row's state before mPassive is set below, because a passive
        // button stays on the look it has. The passive rows expect 14, the plain look of state 2.
        multiRCPtr->UpdateLook();
        multiRCPtr->mPassive = row.passive;
        if (!row.focused)
            multiRCPtr->SetFocusable(true);
        else if (!row.pending)
            multiRCPtr->SetFocus(true);

        // Starts off the button, so hover is present only if a later step of the script brings the
        // pointer there.
        std::vector<InputEvent> script = {Move(kOffButtons.x, kOffButtons.y)};
        // No release follows the press, so the button is still captured when the conditions are
        // checked.
        if (row.captured) {
            script.push_back(Move(at.x, at.y));
            script.push_back(Press(1, at.x, at.y));
            // Two units are enough to begin a drag and stay well inside the button, which reaches
            // 30 to the right of this point.
            if (row.leftDrag)
                script.push_back(Move(at.x + 2, at.y));
            if (!row.hover)
                script.push_back(Move(kOffButtons.x, kOffButtons.y));
        } else if (row.hover) {
            script.push_back(Move(at.x, at.y));
        }
        // Held without a drag however far the pointer goes.
        if (row.captured && !row.leftDrag)
            multiRCPtr->SetDragThreshold(100000);
        // Played after the drag threshold is raised, so that the rows held without a drag can move
        // all the way off the button and still not start one.
        host.mScene.Play(script);
        // Comes after the pointer input, and the checks follow without an idle step, so the click
        // is still pending when the look is read.
        if (row.pending)
            multiRCPtr->SimulateClick();
        if (!row.enabled)
            multiRCPtr->SetEnabled(false);

        const LControl::Conditions& conditions = multiRCPtr->GetConditionFlags();
        EXPECT_EQ(conditions.captured, row.captured);
        EXPECT_EQ(conditions.leftDrag, row.leftDrag);
        // A passive button doesn't report hover even with the pointer over it. A disabled one
        // still does, though its look is the disabled one.
        EXPECT_EQ(conditions.hover, row.hover && !row.passive);
        if (row.enabled) {
            EXPECT_EQ(conditions.hasFocus, row.focused);
        }
        EXPECT_EQ(multiRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.look));
        // The shown look has the full weight and the others none, so the change of look is
        // complete and not a blend of two.
        for (uint32_t i = 0; i < multiRCPtr->GetLooks().GetCount(); ++i)
            EXPECT_EQ(multiRCPtr->GetLookWeight(i), i == row.look ? 1.0f : 0.0f) << i;
    }
}

// Enter goes through the simulated click: the focused pressed look of the current state first,
// then, once the time is up, the new value and the click notification together.
TEST_F(MultiStateButtonTest, EnterShowsThePressedLookOfTheStateThenAdvances)
{
    struct Row {
        const char* name;
        const WChar* autoValueSet;
        double value;
        uint32_t pressedLook;
        double valueAfter;
        uint32_t lookAfter;
    };
    // The looks follow from the state: 7 + 5 = 12 while pressed in state 1, then 14 + 3 = 17,
    // focused in state 2. Wrapping from state 2 goes from 19 to 3, and without automatic value
    // setting state 1 returns to 7 + 3 = 10.
    const Row rows[] = {
        {"state 1 advances to 2", QSW("true"), 0.5, 12, 1.0, 17},
        {"state 2 wraps to 0", QSW("true"), 1.0, 19, 0.0, 3},
        {"without automatic value setting", QSW("false"), 0.5, 12, 0.5, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LMultiStateButton> multiRCPtr =
            Make({{QSW("NUMBER_OF_STATES"), QSW("3")}, {QSW("AUTO_VALUE_SET"), row.autoValueSet}});
        ASSERT_TRUE(multiRCPtr);
        multiRCPtr->SetValue(row.value);
        // Key events go to the control with the focus, so this must come before the key is played.
        multiRCPtr->SetFocus(true);
        // Listening starts after the value is set, so the change made by the set-up isn't among
        // the entries.
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(multiRCPtr, {QSW("NID_VALUE_CHANGE"), QSW("NID_LEFT_CLICK")});

        // The key is already up again when the look is checked: the pressed look lasts for the
        // time of the simulated click, not for as long as the key is held.
        Play({KeyDown(kEnter), KeyUp(kEnter)});
        EXPECT_EQ(multiRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.pressedLook));
        Play({Idle(100)});
        EXPECT_EQ(multiRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.pressedLook));
        // After 100 ms the click is still pending, so neither the value change nor the click has
        // been announced.
        EXPECT_TRUE(recorderRCPtr->Entries().empty());
        // Brings the total to 150 ms, by which time the click has been completed.
        Play({Idle(50)});
        EXPECT_DOUBLE_EQ(multiRCPtr->GetValue(), row.valueAfter);
        EXPECT_EQ(multiRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(row.lookAfter));
        std::vector<std::string> expected;
        // Order counts in the comparison below: the value change is announced before the click,
        // and a row whose value stays the same expects the click alone.
        if (row.valueAfter != row.value)
            expected.push_back("NID_VALUE_CHANGE");
        expected.push_back("NID_LEFT_CLICK");
        EXPECT_EQ(recorderRCPtr->Ids(), expected);
    }
}

TEST_F(MultiStateButtonTest, ASecondSimulatedClickShowsThePressedLookOfTheStateTheFirstReached)
{
    const RCPtr<LMultiStateButton> multiRCPtr =
        Make({{QSW("NUMBER_OF_STATES"), QSW("3")}, {QSW("AUTO_VALUE_SET"), QSW("true")}});
    ASSERT_TRUE(multiRCPtr);
    multiRCPtr->SimulateClick();
    EXPECT_EQ(multiRCPtr->GetCurrentLookIndex(), 5);
    // Starting another click completes the pending one at once, with no idle step: the value goes
    // from 0 to 0.5, and the new click shows 7 + 5 = 12, the pressed look of state 1.
    multiRCPtr->SimulateClick();
    EXPECT_EQ(multiRCPtr->GetValue(), 0.5);
    EXPECT_EQ(multiRCPtr->GetCurrentLookIndex(), 12);
    // Ends the second click, which advances from 0.5 to 1.0. No idle client may remain afterwards,
    // or the button would go on being called with nothing pending.
    Play({Idle(150)});
    EXPECT_EQ(multiRCPtr->GetValue(), 1.0);
    EXPECT_EQ(multiRCPtr->GetIdleClientCount(), 0);
}

// --- Radio behaviour ---------------------------------------------------------------------------

TEST_F(MultiStateButtonTest, RefusesTheRadioBehaviourAndSwitchesNoSiblingOff)
{
    // Asking for the radio behaviour at creation doesn't make creation fail; the button is made
    // and the request has no effect.
    const RCPtr<LMultiStateButton> multiRCPtr = Make(
        {{QSW("NUMBER_OF_STATES"), QSW("2")}, {QSW("AUTO_VALUE_SET"), QSW("true")}, {QSW("IS_RADIO"), QSW("true")}});
    ASSERT_TRUE(multiRCPtr);
    EXPECT_FALSE(multiRCPtr->mIsRadio);
    EXPECT_EQ(multiRCPtr->SetRadio(true), QS_E_FAIL);
    // Switching the behaviour off succeeds because that is the state the button is already in.
    EXPECT_EQ(multiRCPtr->SetRadio(false), QS_S_OK);
    EXPECT_FALSE(multiRCPtr->mIsRadio);

    const RCPtr<LButton> radioRCPtr = Radio();
    radioRCPtr->SetChecked(true);
    // With two states one click goes from 0 to 1. A radio button turning on would switch its
    // checked sibling off, so the sibling's value shows that this one doesn't act as a radio.
    Click(multiRCPtr);
    EXPECT_EQ(multiRCPtr->GetValue(), 1.0);
    EXPECT_EQ(radioRCPtr->GetValue(), 1.0);
    // Nor does a radio sibling switch it off.
    radioRCPtr->SetChecked(false);
    // The sibling was unchecked first, so this click really turns it on, which is the moment a
    // radio switches off the others of its group.
    Click(radioRCPtr);
    EXPECT_EQ(radioRCPtr->GetValue(), 1.0);
    EXPECT_EQ(multiRCPtr->GetValue(), 1.0);
}

} // namespace MultiStateButtonTests
} // namespace QS
