// Scripts of window input played through the injector into the test skin's main control
// under a fake window, as the OS window would deliver them, with what each control heard
// and was asked written out by hand. Every script starts on a fresh 320 x 200 window at
// 96 DPI with the meter focused (the first focus candidate in tab order). Where the
// controls lie (window coordinates): the knob at (4, 36) 48 x 48; the panel, which does
// not clip, at (8, 100) 36 x 26 with its LED at (10, 102), whose look is opaque only at
// (24, 111) 2 x 2; the main control's look is transparent in its lower right quarter,
// so a point there hits nothing. Labels and the meter have no looks and are never hit.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/TestSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ScriptedInputTests {

using namespace TestSupport::Input;
using TestSupport::InputEvent;

using TestSupport::Utf8;

// What the probes were asked, in order, as "name: call".
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The test skin's classes, telling what reaches the hooks no notification reports: the
// wheel (taken when asked to), the control's own key handling, the left button's release
// with its double-click flag, the tooltip, and notifications of the tests' own ids.
class LProbeControl : public TestSupport::LTestSkinControl {
public:
    LProbeControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LTestSkinControl(parentRCPtr, name) {}

    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr) override
    {
        Log("wheel " + std::to_string(wheelRCPtr->GetDirection()));
        return takesWheel ? QS_S_OK : 1;
    }
    Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr) override
    {
        Log("horizontal wheel " + std::to_string(wheelRCPtr->GetDirection()));
        return takesWheel ? QS_S_OK : 1;
    }
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override
    {
        Log("key " + Utf8(KeyCode::ToString(keyRCPtr->GetKeyCode().code)));
        return LTestSkinControl::HandleKey(keyRCPtr);
    }
    void OnLeftButtonUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override
    {
        Log(buttonRCPtr->IsDoubleClick() ? "left up, double" : "left up");
    }
    Result ShowToolTip(bool show) override
    {
        Log(show ? "tooltip on" : "tooltip off");
        return LTestSkinControl::ShowToolTip(show);
    }
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const std::string id = Utf8(WString(notificationRCPtr->GetId()));
        if (id.rfind("NID_TEST_", 0) == 0)
            Log(id);
        LTestSkinControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
    }

    bool takesWheel = false;

private:
    void Log(const std::string& call) { Calls().push_back(Utf8(GetName()) + ": " + call); }
};

// The skin's controls as probes; the popup and the tooltip keep their own classes.
void RegisterProbeClasses(LControlFactory& factory)
{
    for (const WChar* className : {QSW("TestSkin.Main"), QSW("TestSkin.Label"), QSW("TestSkin.Knob"),
                                   QSW("TestSkin.Meter"), QSW("TestSkin.Panel"), QSW("TestSkin.Led")})
        factory.RegisterControlClass(WString(className), &LControl::Create<LProbeControl>);
}

// The controls whose notifications a script is checked against, by name.
const char* const kControls[] = {"main", "knob", "meter", "footer", "panel", "led"};

// Every id a row may watch; a row names those it checks.
const WChar* const kWatchable[] = {
    QSW("NID_MOUSE_DOWN"),
    QSW("NID_MOUSE_MOVE"),
    QSW("NID_MOUSE_UP"),
    QSW("NID_LEFT_CLICK"),
    QSW("NID_RIGHT_CLICK"),
    QSW("NID_LEFT_DRAG_CONDITION_CHANGE"),
    QSW("NID_HAS_FOCUS_CONDITION_CHANGE"),
    QSW("NID_HOVER_CONDITION_CHANGE"),
    QSW("NID_CAPTURE_CONDITION_CHANGE"),
};

class ScriptedInputFixture : public SkinModelTesting::TestSkinWindowTest {
protected:
    void SetUp() override
    {
        SkinModelTesting::TestSkinWindowTest::SetUp();
        Calls().clear();
    }
    void RegisterClassesFirst(LControlFactory& factory) override { RegisterProbeClasses(factory); }
    void ReleaseTestObjects() override
    {
        for (auto& [name, recorderRCPtr] : mRecorders)
            recorderRCPtr->StopListening();
        mRecorders.clear();
        mMainRCPtr = nullptr;
    }

    // The main control in a new 320 x 200 window, the probes' journal empty.
    void OpenMain()
    {
        OpenWindowAt(96).services.clientSize = {320, 200};
        mMainRCPtr = CreateRoot(QSW("main"));
        ASSERT_TRUE(mMainRCPtr);
        Calls().clear();
    }

    RCPtr<LControl> Find(const std::string& name) const { return FindInMain(mMainRCPtr, name); }
    // The one menu the control's string table describes, as its context menu.
    static void GiveContextMenuFromStrings(const RCPtr<LControl>& controlRCPtr)
    {
        RCPtrArray<LMenuDescriptor> menus;
        controlRCPtr->CreateMenuDescriptorsFromStrings(menus);
        ASSERT_EQ(menus.GetCount(), 1u);
        ASSERT_EQ(controlRCPtr->SetContextMenuDescriptor(menus[0]), QS_S_OK);
    }
    LProbeControl& Probe(const std::string& name) const { return dynamic_cast<LProbeControl&>(*Find(name)); }

    // Records the ids named (without "NID_", blank-separated) on every control, and the
    // window's hot key on the window.
    void Listen(const std::string& watched)
    {
        for (const char* name : kControls) {
            auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
            for (const WChar* id : kWatchable) {
                const std::string text = Utf8(WString(id)).substr(4);
                if ((" " + watched + " ").find(" " + text + " ") != std::string::npos) {
                    ASSERT_TRUE(recorderRCPtr->Listen(Find(name), {id})) << text;
                }
            }
            mRecorders[name] = recorderRCPtr;
        }
        auto windowRecorderRCPtr = TestSupport::NotificationRecorder::Create();
        ASSERT_TRUE(windowRecorderRCPtr->Listen(mWindow->rootRCPtr, {QSW("NID_TEST_SAVE")}));
        mRecorders["window"] = windowRecorderRCPtr;
    }

    void Play(const std::vector<InputEvent>& script)
    {
        TestSupport::InputInjector injector(mWindow->services, mAppRCPtr->KeyState(), mAppRCPtr->Clocks());
        TestSupport::RootWindowSink sink(mWindow->rootRCPtr);
        injector.Play(script, sink);
    }

    std::string Heard(const std::string& name) const { return HeardText(*mRecorders.at(name)); }

    static std::string NameOf(const RCPtr<LControl>& controlRCPtr)
    {
        return controlRCPtr ? Utf8(controlRCPtr->GetName()) : "none";
    }

    // "focus meter, hover knob, capture none, tooltip knob": the window's controls. (The
    // probes' journal tells whether the tooltip was shown or hidden.)
    std::string WindowState() const
    {
        const LRootWindow& root = *mWindow->rootRCPtr;
        std::string state = "focus " + NameOf(root.GetFocusControl()) + ", hover " + NameOf(root.GetHoverControl()) +
                            ", capture " + NameOf(root.GetCaptureControl()) + ", tooltip " +
                            NameOf(root.GetToolTipControl());
        return state;
    }

    static std::string JoinedCalls()
    {
        std::string text;
        for (const std::string& call : Calls())
            text += (text.empty() ? "" : "; ") + call;
        return text;
    }

    RCPtr<LControl> mMainRCPtr;
    std::map<std::string, TestSupport::NotificationRecorderRCPtr> mRecorders;
};

// Where things lie, in window coordinates.
constexpr int32_t kKnobX = 28, kKnobY = 60;   // the knob's centre, (24, 24) in the knob
constexpr int32_t kMainX = 100, kMainY = 20;  // the main control only, (96, -16) in the knob
constexpr int32_t kPanelX = 12, kPanelY = 104; // the panel, where its LED is transparent
constexpr int32_t kLedX = 24, kLedY = 111;    // the LED's opaque pixel
constexpr uint32_t kTab = 9;
constexpr uint32_t kVirtualKeyP = 0x50, kVirtualKeyR = 0x52, kVirtualKeyS = 0x53;

struct Row {
    const char* name;
    std::vector<InputEvent> script;
    // The ids watched, without "NID_", and what each control heard of them (controls not
    // named heard nothing; "window" is the root window).
    const char* watched;
    std::map<std::string, std::string> heard;
    // What the probes were asked, in order.
    const char* calls;
    const char* windowState;
    // Controls that take the wheel.
    std::vector<std::string> wheelTakers = {};
};

void PrintTo(const Row& row, std::ostream* stream)
{
    *stream << row.name;
}

const Row kRows[] = {
    {"PressAndReleaseInPlaceIsOneClick",
     {Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Release(1, kKnobX, kKnobY)},
     "MOUSE_DOWN MOUSE_UP LEFT_CLICK LEFT_DRAG_CONDITION_CHANGE",
     {{"knob", "MOUSE_DOWN point(24, 24), LEFT_DRAG_CONDITION_CHANGE, MOUSE_UP point(24, 24), "
               "LEFT_DRAG_CONDITION_CHANGE, LEFT_CLICK point(24, 24)"}},
     "knob: tooltip on; knob: tooltip off; knob: tooltip off; knob: left up",
     "focus meter, hover knob, capture none, tooltip knob"},
    {"MovingOffBeforeTheReleaseIsNoClick",
     {Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Move(kMainX, kMainY), Release(1, kMainX, kMainY)},
     "LEFT_CLICK HOVER_CONDITION_CHANGE CAPTURE_CONDITION_CHANGE",
     {{"knob", "HOVER_CONDITION_CHANGE, CAPTURE_CONDITION_CHANGE, HOVER_CONDITION_CHANGE, CAPTURE_CONDITION_CHANGE"},
      {"main", "HOVER_CONDITION_CHANGE"}},
     "knob: tooltip on; knob: tooltip off; knob: tooltip off; knob: left up; main: tooltip on",
     "focus meter, hover main, capture none, tooltip main"},
    {"AOnePixelMoveAtThresholdOneFirstMovesAtThePressPoint",
     {Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Move(kKnobX + 1, kKnobY).After(10),
      Release(1, kKnobX + 1, kKnobY)},
     "MOUSE_MOVE LEFT_DRAG_CONDITION_CHANGE LEFT_CLICK",
     {{"knob", "MOUSE_MOVE point(24, 24), LEFT_DRAG_CONDITION_CHANGE, MOUSE_MOVE point(24, 24), "
               "LEFT_DRAG_CONDITION_CHANGE, MOUSE_MOVE point(25, 24), LEFT_DRAG_CONDITION_CHANGE, "
               "LEFT_CLICK point(25, 24)"}},
     "knob: tooltip on; knob: tooltip off; knob: tooltip off; knob: left up",
     "focus meter, hover knob, capture none, tooltip knob"},
    {"APressElsewhereDuringACaptureGoesToTheHolderInItsCoordinates",
     {Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Move(kMainX, kMainY), Press(4, kMainX, kMainY),
      Release(4, kMainX, kMainY), Release(1, kMainX, kMainY)},
     "MOUSE_DOWN MOUSE_UP RIGHT_CLICK LEFT_CLICK",
     {{"knob", "MOUSE_DOWN point(24, 24), MOUSE_DOWN point(96, -16), MOUSE_UP point(96, -16), "
               "MOUSE_UP point(96, -16)"}},
     "knob: tooltip on; knob: tooltip off; knob: tooltip off; knob: left up; main: tooltip on",
     "focus meter, hover main, capture none, tooltip main"},
    {"AReleaseWithoutACaptureReachesNobody",
     {Move(kKnobX, kKnobY), Release(1, kKnobX, kKnobY)},
     "MOUSE_UP LEFT_CLICK LEFT_DRAG_CONDITION_CHANGE",
     {},
     "knob: tooltip on; knob: tooltip off",
     "focus meter, hover knob, capture none, tooltip knob"},
    {"AnUnhandledWheelReachesTheFocusControl",
     {Move(kKnobX, kKnobY), Wheel(0, kKnobX, kKnobY), Wheel(3, kKnobX, kKnobY)},
     "",
     {},
     // The focus control is offered the wheel as the control under the mouse is: up its
     // parents.
     "knob: tooltip on; knob: tooltip off; knob: wheel 0; main: wheel 0; meter: wheel 0; main: wheel 0; "
     "knob: tooltip off; knob: horizontal wheel 3; main: horizontal wheel 3; meter: horizontal wheel 3; "
     "main: horizontal wheel 3",
     "focus meter, hover knob, capture none, tooltip knob"},
    {"AWheelTakenOnTheWayUpGoesNoFurther",
     {Move(kKnobX, kKnobY), Wheel(1, kKnobX, kKnobY)},
     "",
     {},
     "knob: tooltip on; knob: tooltip off; knob: wheel 1; main: wheel 1",
     "focus meter, hover knob, capture none, tooltip knob",
     {"main"}},
    {"AWheelOverTheFloatingPanelReachesTheControlUnderIt",
     {Move(kLedX, kLedY), Wheel(0, kLedX, kLedY)},
     "",
     {},
     // Each hit test past a floating control moves the hover, and the tooltip with it.
     "panel: tooltip on; panel: tooltip off; led: wheel 0; panel: wheel 0; panel: tooltip off; main: tooltip on; "
     "main: wheel 0",
     "focus meter, hover main, capture none, tooltip main",
     {"main"}},
    {"ADoubleClicksReleaseCarriesTheFlagAndTheNextPressClearsIt",
     {Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Release(1, kKnobX, kKnobY).After(50),
      DoubleClick(1, kKnobX, kKnobY).After(50), Release(1, kKnobX, kKnobY).After(50),
      Press(1, kKnobX, kKnobY).After(600), Release(1, kKnobX, kKnobY).After(50)},
     "LEFT_CLICK",
     {{"knob", "LEFT_CLICK point(24, 24), LEFT_CLICK point(24, 24), LEFT_CLICK point(24, 24)"}},
     "knob: tooltip on; knob: tooltip off; knob: tooltip off; knob: left up; knob: tooltip off; "
     "knob: tooltip off; knob: left up, double; knob: tooltip off; knob: tooltip off; knob: left up",
     "focus meter, hover knob, capture none, tooltip knob"},
    {"AnInactiveWindowDropsMouseInput",
     {Deactivate(), Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Release(1, kKnobX, kKnobY),
      Wheel(0, kKnobX, kKnobY), Activate()},
     "MOUSE_DOWN MOUSE_MOVE MOUSE_UP LEFT_CLICK HOVER_CONDITION_CHANGE HAS_FOCUS_CONDITION_CHANGE",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"}},
     "",
     "focus meter, hover none, capture none, tooltip none"},
    {"TooltipsFollowTheHoverThroughParentTooltips",
     {Move(kKnobX, kKnobY), Move(kPanelX, kPanelY), Move(kLedX, kLedY), Move(kMainX, kMainY)},
     "HOVER_CONDITION_CHANGE",
     {{"knob", "HOVER_CONDITION_CHANGE, HOVER_CONDITION_CHANGE"},
      {"panel", "HOVER_CONDITION_CHANGE, HOVER_CONDITION_CHANGE"},
      {"led", "HOVER_CONDITION_CHANGE, HOVER_CONDITION_CHANGE"},
      {"main", "HOVER_CONDITION_CHANGE"}},
     "knob: tooltip on; knob: tooltip off; panel: tooltip on; panel: tooltip off; main: tooltip on",
     "focus meter, hover main, capture none, tooltip main"},
    {"NoTooltipShowsForTheCaptureHolder",
     {Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Move(kMainX, kMainY), Move(kKnobX, kKnobY),
      Release(1, kKnobX, kKnobY)},
     "HOVER_CONDITION_CHANGE",
     {{"knob", "HOVER_CONDITION_CHANGE, HOVER_CONDITION_CHANGE, HOVER_CONDITION_CHANGE"}},
     "knob: tooltip on; knob: tooltip off; knob: tooltip off; knob: left up",
     "focus meter, hover knob, capture none, tooltip none"},
    {"TabMovesIntoThePanelAndStaysInside",
     {Character(kTab), Character(kTab)},
     "HAS_FOCUS_CONDITION_CHANGE",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE"}, {"led", "HAS_FOCUS_CONDITION_CHANGE"}},
     "meter: key [9]; led: key [9]",
     "focus led, hover none, capture none, tooltip none"},
    {"CtrlTabLeavesThePanelForTheNextSibling",
     {Character(kTab), Character(kTab, kCtrl)},
     "HAS_FOCUS_CONDITION_CHANGE",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE"},
      {"led", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"},
      {"footer", "HAS_FOCUS_CONDITION_CHANGE"}},
     "meter: key [9]; led: key Ctrl+[9]",
     "focus footer, hover none, capture none, tooltip none"},
    {"CtrlShiftTabLeavesThePanelBackwards",
     {Character(kTab), Character(kTab, kCtrl | kShift)},
     "HAS_FOCUS_CONDITION_CHANGE",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"},
      {"led", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"}},
     "meter: key [9]; led: key Ctrl+Shift+[9]",
     "focus meter, hover none, capture none, tooltip none"},
    {"ShiftTabOnTheFirstWrapsToTheLastAndWantsTabKeepsIt",
     {Character(kTab, kShift), Character(kTab), Character(kTab, kShift)},
     "HAS_FOCUS_CONDITION_CHANGE",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE"}, {"footer", "HAS_FOCUS_CONDITION_CHANGE"}},
     "meter: key Shift+[9]; footer: key [9]; footer: key Shift+[9]",
     "focus footer, hover none, capture none, tooltip none"},
    {"CtrlTabAtTheTopStartsTheOnlyWindowAgain",
     {Character(kTab, kCtrl)},
     "HAS_FOCUS_CONDITION_CHANGE",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"}},
     "meter: key Ctrl+[9]",
     "focus meter, hover none, capture none, tooltip none"},
    {"AClickOnThePanelFocusesItsLed",
     {Move(kPanelX, kPanelY), Press(1, kPanelX, kPanelY), Release(1, kPanelX, kPanelY)},
     "HAS_FOCUS_CONDITION_CHANGE LEFT_CLICK",
     {{"meter", "HAS_FOCUS_CONDITION_CHANGE"},
      {"led", "HAS_FOCUS_CONDITION_CHANGE"},
      {"panel", "LEFT_CLICK point(4, 4)"}},
     "panel: tooltip on; panel: tooltip off; panel: tooltip off; panel: left up",
     "focus led, hover panel, capture none, tooltip panel"},
    {"TheFocusedControlsLocalHotKeyComesBeforeItsOwnKeys",
     {KeyDown(kVirtualKeyP, kCtrl)},
     "",
     {},
     "meter: NID_TEST_PEAK",
     "focus meter, hover none, capture none, tooltip none"},
    {"ASiblingsLocalHotKeyTakesAKeyTheFocusLeaves",
     {KeyDown(kVirtualKeyR, kCtrl)},
     "",
     {},
     "meter: key Ctrl+VKEY_R; knob: NID_TEST_RESET",
     "focus meter, hover none, capture none, tooltip none"},
    {"AWindowHotKeyPostsToTheWindowForTheIdleStep",
     {KeyDown(kVirtualKeyS, kCtrl), Idle(16)},
     "",
     {{"window", "TEST_SAVE"}},
     "meter: key Ctrl+VKEY_S",
     "focus meter, hover none, capture none, tooltip none"},
};

class ScriptedInput : public ScriptedInputFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(ScriptedInput, ReachesTheControlsTheScriptNames)
{
    const Row& row = GetParam();
    OpenMain();
    ASSERT_EQ(NameOf(mWindow->rootRCPtr->GetFocusControl()), "meter");
    for (const std::string& name : row.wheelTakers)
        Probe(name).takesWheel = true;
    Listen(row.watched);

    Play(row.script);

    for (const auto& [name, recorderRCPtr] : mRecorders) {
        const auto expected = row.heard.find(name);
        EXPECT_EQ(Heard(name), expected == row.heard.end() ? "" : expected->second) << name;
    }
    EXPECT_EQ(JoinedCalls(), row.calls);
    EXPECT_EQ(WindowState(), row.windowState);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedInput, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A right click on the panel opens its context menu from its string table as the panel's
// child at the mouse, and the menu's "Save" command, bound to the window's hot key,
// reaches the window as that hot key would.
TEST_F(ScriptedInputFixture, ARightClickOpensTheContextMenuWhoseHotKeyCommandReachesTheWindow)
{
    OpenMain();
    const RCPtr<LControl> panelRCPtr = Find("panel");
    ASSERT_NO_FATAL_FAILURE(GiveContextMenuFromStrings(panelRCPtr));
    Listen("RIGHT_CLICK");

    Play({Move(kPanelX, kPanelY), Press(4, kPanelX, kPanelY), Release(4, kPanelX, kPanelY)});

    EXPECT_EQ(Heard("panel"), "RIGHT_CLICK point(4, 4)");
    const RCPtr<LControl>& popupRCPtr = panelRCPtr->GetChild(QSW("contextMenu"));
    ASSERT_TRUE(popupRCPtr);
    EXPECT_TRUE(popupRCPtr->IsVisible(true));

    // The command as the popup hands it on, straight to the panel.
    panelRCPtr->SendNotificationTo(panelRCPtr, QSW("NID_TEST_SAVE"), nullptr);
    Play({Idle(16)});
    EXPECT_EQ(Heard("window"), "TEST_SAVE");
    // "Reset" is no hot key: it gets no handler and goes nowhere.
    panelRCPtr->SendNotificationTo(panelRCPtr, QSW("NID_TEST_RESET"), nullptr);
    Play({Idle(16)});
    EXPECT_EQ(Heard("window"), "TEST_SAVE");
}

// A control that holds the capture and leaves the tree with its popup gives the window's
// mouse back: the popup's item is pressed, the window loses the focus and the popup
// closes, and after the OS takes the capture away a click on the knob reaches the knob.
TEST_F(ScriptedInputFixture, ACaptureHolderThatLeavesTheTreeGivesTheMouseBack)
{
    OpenMain();
    const RCPtr<LControl> panelRCPtr = Find("panel");
    ASSERT_NO_FATAL_FAILURE(GiveContextMenuFromStrings(panelRCPtr));
    Listen("LEFT_CLICK");

    // The popup opens at (11, 104); its first row lies under (23, 106).
    Play({Move(11, 104), Press(4, 11, 104), Release(4, 11, 104), Press(1, 23, 106)});
    ASSERT_TRUE(mWindow->rootRCPtr->GetCaptureControl());
    ASSERT_NE(NameOf(mWindow->rootRCPtr->GetCaptureControl()), "panel");
    Play({Deactivate(), Idle(16), CaptureLost(), Activate()});
    EXPECT_EQ(NameOf(mWindow->rootRCPtr->GetCaptureControl()), "none");

    Play({Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY), Release(1, kKnobX, kKnobY)});
    EXPECT_EQ(Heard("knob"), "LEFT_CLICK point(24, 24)");
    EXPECT_EQ(NameOf(mWindow->rootRCPtr->GetCaptureControl()), "none");
}

// Timing across the wrap of the millisecond clock: a drag-scroll released while the
// pointer still moves fast keeps scrolling on idle, also when the clock wraps during the
// last move.
TEST_F(ScriptedInputFixture, AKineticReleaseAcrossTheClockWrapStillScrolls)
{
    mAppRCPtr->StartClocksAt(0xFFFFFF00u);
    OpenMain();
    const RCPtr<LControl> knobRCPtr = Find("knob");
    // The knob drag-scrolls its own content vertically once its left button goes down.
    Play({Move(kKnobX, kKnobY), Press(1, kKnobX, kKnobY)});
    knobRCPtr->SetDragMode(6, 2);
    // Moves upwards scroll the content down; the last move, 30 pixels in 10 ms, ends past
    // the wrap, and the release follows it 5 ms later.
    Play({Move(kKnobX, kKnobY - 10).After(100), Move(kKnobX, kKnobY - 20).After(150),
          Move(kKnobX, kKnobY - 50).After(10), Release(1, kKnobX, kKnobY - 50).After(5)});
    ASSERT_LT(mAppRCPtr->Clocks().Milliseconds(), 0x100u);
    EXPECT_TRUE(knobRCPtr->IsKineticScrolling(1));
    const double before = knobRCPtr->GetScrollOffset().y;
    Play({Idle(16), Idle(16)});
    EXPECT_NE(knobRCPtr->GetScrollOffset().y, before);
}

} // namespace ScriptedInputTests
} // namespace QS
