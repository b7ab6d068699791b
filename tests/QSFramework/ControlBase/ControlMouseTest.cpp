// A control's mouse input: which press and release make a click, the move at the press
// point that starts a drag, the condition notifications of a press, refused arguments
// and inactive controls, focus and capture on press, the wheel past a floating popup,
// the cursor and the descendant list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/QSFramework/ControlBase/MouseTesting.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS {
namespace ControlMouseTests {

using MouseTesting::MouseControl;
using MouseTesting::MouseRCPtr;
using MouseTesting::MouseWindow;
using TestSupport::NotificationRecorder;

// Runs a script of steps on one control: "enter", "leave", "down L|M|R x y",
// "up L|M|R x y", "move x y", "disable", "lost" (the capture goes).
void RunSteps(MouseWindow& w, MouseControl& control, const std::vector<std::string>& steps)
{
    // The steps share no state here. What links a press to its later release is kept by the
    // control and the window, so a script has to list its steps in the order a user would make
    // them.
    for (const std::string& step : steps) {
        std::istringstream in(step);
        std::string op;
        in >> op;
        std::string buttonName;
        // Steps without coordinates, such as "enter" or "lost", leave the stream with nothing to
        // read, so the point stays at 0, 0. Those steps don't use it.
        IntPoint point{0, 0};
        // Only presses and releases carry a button letter. Reading one for "move 9 5" would
        // swallow the 9 and leave 5 as the x coordinate.
        if (op == "down" || op == "up")
            in >> buttonName;
        in >> point.x >> point.y;
        // Buttons are single bits: 1 for left, 2 for middle, 4 for right. A letter other than M or
        // R, or none, counts as left.
        const int32_t button = buttonName == "M" ? 2 : (buttonName == "R" ? 4 : 1);
        // Hover and capture loss are called on the control itself, while presses, releases and
        // moves go through the window helper. An unknown word records a failure and the script
        // carries on, so a typo can't pass as a step that did nothing.
        if (op == "enter")
            control.OnMouseEnter();
        else if (op == "leave")
            control.OnMouseLeave();
        else if (op == "down")
            w.Press(control, point, button);
        else if (op == "up")
            w.Release(control, point, button);
        else if (op == "move")
            w.Move(control, point);
        else if (op == "disable")
            control.Layout().enabled = false;
        else if (op == "lost")
            control.OnCaptureLost();
        else
            ADD_FAILURE() << "unknown step " << step;
    }
}

// Builds the expected text of a mouse notification. Payload("3, 4") gives "point(3, 4)  modifiers:
// 0x00000000", with two spaces before "modifiers"; the comparison is exact, so spacing and the
// eight digits matter.
std::string Payload(const char* point) { return std::string("point(") + point + ")  modifiers: 0x00000000"; }

// A click needs the pointer over the control, a press that is still in force at the release, and
// no drag made under a drag mode. The cases take these away one at a time. A move alone doesn't
// spoil the click: with mode 0, pressing at 5, 5 and releasing at 9, 5 still clicks.
TEST(ControlMouse, APressAndReleaseOverTheControlWithoutADragModeClick)
{
    struct Case {
        const char* name;
        int32_t modeOnPress;
        std::vector<std::string> steps;
        std::vector<std::string> clicks;
        bool capturedAfter;
    };
    // The two-button cases belong together. After left down, right down and left up, the left
    // click has gone out but the capture stays, because the right button is still held. The right
    // release then frees the capture without a right click, since its press started nothing.
    const Case kCases[] = {
        {"in place", 0, {"enter", "down L 5 5", "up L 5 5"}, {"NID_LEFT_CLICK"}, false},
        {"moved off before the release", 0, {"enter", "down L 5 5", "leave", "up L 5 5"}, {}, false},
        {"never hovered", 0, {"down L 5 5", "up L 5 5"}, {}, false},
        {"dragged without a drag mode", 0, {"enter", "down L 5 5", "move 9 5", "up L 9 5"}, {"NID_LEFT_CLICK"}, false},
        {"dragged with a drag mode", 2, {"enter", "down L 5 5", "move 9 5", "up L 9 5"}, {}, false},
        {"pressed with a drag mode, not dragged", 2, {"enter", "down L 5 5", "up L 5 5"}, {"NID_LEFT_CLICK"}, false},
        {"middle button", 0, {"enter", "down M 5 5", "up M 5 5"}, {"NID_MIDDLE_CLICK"}, false},
        {"right button", 0, {"enter", "down R 5 5", "up R 5 5"}, {"NID_RIGHT_CLICK"}, false},
        {"disabled while held", 0, {"enter", "down L 5 5", "disable", "up L 5 5"}, {}, false},
        {"capture lost while held", 0, {"enter", "down L 5 5", "lost", "up L 5 5"}, {}, false},
        // The second press finds the capture taken and starts nothing of its own.
        {"released while another button is held",
         0,
         {"enter", "down L 5 5", "down R 5 5", "up L 5 5"},
         {"NID_LEFT_CLICK"},
         true},
        {"second button released last", 0, {"enter", "down L 5 5", "down R 5 5", "up L 5 5", "up R 5 5"},
         {"NID_LEFT_CLICK"}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window. One case ends with the capture still held, and sharing
        // the window would carry that into the next.
        MouseWindow w;
        MouseRCPtr buttonRCPtr = MouseControl::Make(w.topRCPtr, "button", {20, 20, 40, 20});
        // The mode has to be set before the steps run, because the press inside them is what it
        // applies to.
        buttonRCPtr->modeOnPress = c.modeOnPress;
        auto recorderRCPtr = NotificationRecorder::Create();
        // All three click notifications are listened for in every case, so a click reported for
        // the wrong button shows up as a mismatch instead of going unnoticed. Presses and releases
        // are left out to keep the list to clicks alone.
        recorderRCPtr->Listen(buttonRCPtr, {QSW("NID_LEFT_CLICK"), QSW("NID_MIDDLE_CLICK"), QSW("NID_RIGHT_CLICK")});
        RunSteps(w, *buttonRCPtr, c.steps);
        EXPECT_EQ(recorderRCPtr->Ids(), c.clicks);
        // The capture is recorded twice, as a flag in the control and as the capture control of
        // the root window. Both are checked because they have to change together.
        EXPECT_EQ(buttonRCPtr->GetConditionFlags().captured, c.capturedAfter);
        EXPECT_EQ(w.root().GetCaptureControl().Get(), c.capturedAfter ? buttonRCPtr.Get() : nullptr);
    }
}

// Checks one click through two channels: the control's own hooks, written to its log, and the
// notifications its listeners receive. Both have to run down, up, click, with the click after the
// release.
TEST(ControlMouse, HooksAndNotificationsOfAClickComeInOrder)
{
    MouseWindow w;
    MouseRCPtr buttonRCPtr = MouseControl::Make(w.topRCPtr, "button", {20, 20, 40, 20});
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(buttonRCPtr, {QSW("NID_MOUSE_DOWN"), QSW("NID_MOUSE_UP"), QSW("NID_LEFT_CLICK")});
    RunSteps(w, *buttonRCPtr, {"enter", "down L 3 4", "up L 3 4"});
    EXPECT_EQ(buttonRCPtr->log, (std::vector<std::string>{"left down", "left up", "left click"}));
    // Held as a pointer to the distributor base class so that it can be compared with the sender
    // stored in each entry.
    const LNotificationDistributor* sender = buttonRCPtr.Get();
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_MOUSE_DOWN", sender, Payload("3, 4")},
                                            {"NID_MOUSE_UP", sender, Payload("3, 4")},
                                            {"NID_LEFT_CLICK", sender, Payload("3, 4")},
                                        }));
    // The press point includes the control's position: the control sits at 20, 20, so a press at
    // 3, 4 inside it is kept as 23, 24.
    EXPECT_EQ(buttonRCPtr->PressPoint(), (DoublePoint{23.0, 24.0}));
}

// When the pointer has gone far enough from the press, the control first reports a move at the
// press point and then the real one. With threshold 1, pressing at 5, 5 and moving to 6, 5 reports
// "5, 5" and "6, 5". Listeners thus see the drag begin where the button went down. No script
// enters the control first, so a drag doesn't depend on hovering.
TEST(ControlMouse, ADragStartsWithAMoveAtThePressPoint)
{
    struct Case {
        const char* name;
        int32_t threshold;
        std::vector<std::string> steps;
        std::vector<std::string> moves; // payloads of NID_MOUSE_MOVE
        bool leftDrag;
    };
    // With threshold 3, the move from 5, 5 to 7, 4 is 2 across and 1 up and starts nothing, so the
    // two distances are not added together. The move to 5, 8 is 3 down and does start the drag,
    // which shows that reaching the threshold is enough. With threshold 0 the press itself sets
    // the drag condition, so no extra move at the press point follows.
    const Case kCases[] = {
        {"one pixel at the default threshold", 1, {"down L 5 5", "move 6 5"}, {"5, 5", "6, 5"}, true},
        {"below the threshold", 3, {"down L 5 5", "move 7 4"}, {"7, 4"}, false},
        {"then at it", 3, {"down L 5 5", "move 7 4", "move 5 8"}, {"7, 4", "5, 5", "5, 8"}, true},
        {"only once per drag", 1, {"down L 5 5", "move 6 5", "move 7 5"}, {"5, 5", "6, 5", "7, 5"}, true},
        {"threshold 0 drags at the press", 0, {"down L 5 5", "move 6 5"}, {"6, 5"}, true},
        {"no button held", 1, {"move 6 5"}, {"6, 5"}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        MouseRCPtr knobRCPtr = MouseControl::Make(w.topRCPtr, "knob", {20, 20, 40, 20});
        knobRCPtr->SetDragThreshold(c.threshold);
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(knobRCPtr, {QSW("NID_MOUSE_MOVE")});
        RunSteps(w, *knobRCPtr, c.steps);
        std::vector<std::string> expected;
        for (const std::string& point : c.moves)
            expected.push_back(Payload(point.c_str()));
        std::vector<std::string> payloads;
        for (const NotificationRecorder::Entry& entry : recorderRCPtr->Entries())
            payloads.push_back(entry.payload);
        EXPECT_EQ(payloads, expected);
        EXPECT_EQ(knobRCPtr->GetConditionFlags().leftDrag, c.leftDrag);
        // Pressed and dragging exclude each other: the drag flag replaces the pressed flag and
        // doesn't join it.
        EXPECT_FALSE(knobRCPtr->GetConditionFlags().leftDrag && knobRCPtr->GetConditionFlags().leftPressed);
    }
}

// The notification goes out when the left button's state changes, not just when a drag starts. A
// plain click therefore gives two, at press and release, and a drag adds one in between. Entering
// the control gives none.
TEST(ControlMouse, TheLeftDragConditionIsAnnouncedAtPressDragAndRelease)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        size_t announcements;
    };
    const Case kCases[] = {
        {"drag", {"enter", "down L 5 5", "move 9 5", "up L 9 5"}, 3},
        {"click", {"enter", "down L 5 5", "up L 5 5"}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        MouseRCPtr knobRCPtr = MouseControl::Make(w.topRCPtr, "knob", {20, 20, 40, 20});
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(knobRCPtr, {QSW("NID_LEFT_DRAG_CONDITION_CHANGE")});
        RunSteps(w, *knobRCPtr, c.steps);
        EXPECT_EQ(recorderRCPtr->Entries().size(), c.announcements);
    }
}

TEST(ControlMouse, BadButtonsAndNullParametersAreRefused)
{
    MouseWindow w;
    MouseRCPtr knobRCPtr = MouseControl::Make(w.topRCPtr, "knob", {20, 20, 40, 20});
    // Also used for the release and click cases, which take the same kind of parameter.
    auto press = [](int32_t button) { return LMouseButtonParam::Create(button, {1, 1}, 0, false, button, 1); };
    struct Case {
        const char* name;
        std::function<Result()> call;
        Result expected;
    };
    // There are two sorts of refusal. Null parameters, unknown buttons and a negative threshold
    // give an error code, with -1 for the wheel. BeginMouseDrag answers 1 instead, meaning that
    // nothing was started. Button 3 would be left and middle at once, and 8 is beyond the three
    // known bits; neither names a single button.
    const Case kCases[] = {
        {"press null", [&] { return knobRCPtr->OnMouseDown(nullptr); }, QS_E_INVALIDARG},
        {"press button 0", [&] { return knobRCPtr->OnMouseDown(press(0)); }, QS_E_INVALIDARG},
        {"press button 3", [&] { return knobRCPtr->OnMouseDown(press(3)); }, QS_E_INVALIDARG},
        {"press button 8", [&] { return knobRCPtr->OnMouseDown(press(8)); }, QS_E_INVALIDARG},
        {"release null", [&] { return knobRCPtr->OnMouseUp(nullptr); }, QS_E_INVALIDARG},
        {"release button 3", [&] { return knobRCPtr->OnMouseUp(press(3)); }, QS_E_INVALIDARG},
        {"move null", [&] { return knobRCPtr->OnMouseMove(nullptr); }, QS_E_INVALIDARG},
        {"click null", [&] { return knobRCPtr->DispatchClick(nullptr); }, QS_E_INVALIDARG},
        {"click button 8", [&] { return knobRCPtr->DispatchClick(press(8)); }, QS_E_INVALIDARG},
        {"left click null", [&] { return knobRCPtr->OnLeftClick(nullptr); }, QS_E_INVALIDARG},
        {"middle click null", [&] { return knobRCPtr->OnMiddleClick(nullptr); }, QS_E_INVALIDARG},
        {"right click null", [&] { return knobRCPtr->OnRightClick(nullptr); }, QS_E_INVALIDARG},
        {"drag step null", [&] { return knobRCPtr->DragMove(nullptr); }, QS_E_INVALIDARG},
        {"wheel null", [&] { return knobRCPtr->OnMouseWheel(nullptr); }, -1},
        {"negative threshold", [&] { return knobRCPtr->SetDragThreshold(-1); }, QS_E_INVALIDARG},
        {"start with button 3", [&] { return knobRCPtr->BeginMouseDrag(3, 1, 1); }, 1},
        // The window reports no button held.
        {"start with a button that is up", [&] { return knobRCPtr->BeginMouseDrag(1, 1, 1); }, 1},
    };
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(knobRCPtr, {QSW("NID_MOUSE_DOWN"), QSW("NID_MOUSE_UP"), QSW("NID_LEFT_CLICK")});
    // The cases share one control on purpose. The checks after the loop then cover every call
    // together: no notification, no hook, no capture, and a threshold still at its default of 1
    // after the refused -1.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    EXPECT_TRUE(recorderRCPtr->Ids().empty());
    EXPECT_TRUE(knobRCPtr->log.empty());
    EXPECT_EQ(knobRCPtr->GetDragThreshold(), 1);
    EXPECT_FALSE(knobRCPtr->GetConditionFlags().captured);
}

// A control that is hidden, disabled or without area, or whose parent is hidden or disabled,
// answers 1 to press, drag start and release, and none of them leaves a trace.
TEST(ControlMouse, InactiveControlsIgnoreTheMouse)
{
    struct Case {
        const char* name;
        std::function<void(MouseControl& knob, MouseControl& panel)> makeInactive;
    };
    // A width of 0 with a height of 20 is enough to count as having no area.
    const Case kCases[] = {
        {"hidden", [](MouseControl& knob, MouseControl&) { knob.Layout().visible = false; }},
        {"disabled", [](MouseControl& knob, MouseControl&) { knob.Layout().enabled = false; }},
        {"in a disabled parent", [](MouseControl&, MouseControl& panel) { panel.Layout().enabled = false; }},
        {"in a hidden parent", [](MouseControl&, MouseControl& panel) { panel.Layout().visible = false; }},
        {"without area", [](MouseControl& knob, MouseControl&) { knob.SetTestRect({20, 20, 0, 20}); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        MouseRCPtr panelRCPtr = MouseControl::Make(w.topRCPtr, "panel", {10, 10, 200, 100});
        MouseRCPtr knobRCPtr = MouseControl::Make(panelRCPtr, "knob", {20, 20, 40, 20});
        c.makeInactive(*knobRCPtr, *panelRCPtr);
        knobRCPtr->OnMouseEnter();
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(knobRCPtr, {QSW("NID_MOUSE_DOWN"), QSW("NID_MOUSE_UP"), QSW("NID_LEFT_CLICK")});
        EXPECT_EQ(w.Press(*knobRCPtr, {5, 5}), 1);
        // Reports the left button as held. Otherwise BeginMouseDrag could refuse because the
        // button is up, and the check would say nothing about the inactive control.
        w.services().mouseButtons = 1;
        EXPECT_EQ(knobRCPtr->BeginMouseDrag(1, 5, 5), 1);
        EXPECT_EQ(w.Release(*knobRCPtr, {5, 5}), 1);
        EXPECT_TRUE(recorderRCPtr->Ids().empty());
        EXPECT_TRUE(knobRCPtr->log.empty());
        EXPECT_FALSE(knobRCPtr->GetConditionFlags().captured);
        EXPECT_FALSE(w.root().GetCaptureControl());
    }
}

TEST(ControlMouse, ThePressStateStartsOnlyOnceAndWithoutAButtonTakesNoFlag)
{
    MouseWindow w;
    MouseRCPtr knobRCPtr = MouseControl::Make(w.topRCPtr, "knob", {20, 20, 40, 20});
    // Button 0 starts the press state for no button in particular. It takes the capture and the
    // press point, 20 + 7 and 20 + 8, but sets no pressed flag, and it works although no button is
    // reported as held.
    EXPECT_EQ(knobRCPtr->BeginMouseDrag(0, 7, 8), 0);
    const LControl::Conditions& flags = knobRCPtr->GetConditionFlags();
    EXPECT_TRUE(flags.captured);
    EXPECT_FALSE(flags.leftPressed || flags.middlePressed || flags.rightPressed);
    EXPECT_EQ(knobRCPtr->PressPoint(), (DoublePoint{27.0, 28.0}));
    EXPECT_EQ(w.root().GetCaptureControl().Get(), knobRCPtr.Get());
    // While the capture is held a second start answers 1. Losing the capture works the same way:
    // the first call ends the state and returns 0, the second finds nothing to end and returns 1.
    EXPECT_EQ(knobRCPtr->BeginMouseDrag(0, 1, 1), 1);
    EXPECT_EQ(knobRCPtr->OnCaptureLost(), 0);
    EXPECT_EQ(knobRCPtr->OnCaptureLost(), 1);
    EXPECT_FALSE(w.root().GetCaptureControl());
}

// Focus requests of a press, as the control sees them.
class FocusLogControl : public MouseControl {
public:
    using MouseControl::MouseControl;
    // Builds a control whose focus flags are set directly on its members. Note the inversion:
    // focusable is stored as mNotFocusable. The caller must point requests at a list before the
    // first press.
    static RCPtr<FocusLogControl> Make(const RCPtr<LControl>& parentRCPtr, const char* name, bool focusable,
                                       bool focusScope = false)
    {
        RCPtr<FocusLogControl> controlRCPtr(new FocusLogControl(WString(name)));
        controlRCPtr->Place(MouseTesting::AbsoluteLayout({10, 10, 100, 50}), {10, 10, 100, 50});
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        controlRCPtr->mNotFocusable = !focusable;
        controlRCPtr->mFocusScope = focusScope;
        return controlRCPtr;
    }
    // Records the request and moves no focus, so the test sees what the press asked for and not
    // what came of it.
    Result SetFocus(bool forward) override
    {
        requests->push_back(Name() + ".SetFocus(" + (forward ? "true" : "false") + ")");
        return 0;
    }
    // Called on the parent when the child can't take the focus itself. The child's name is logged
    // too, which shows on whose behalf the request came up.
    Result GetNextFocusInChain(const RCPtr<LControl>& childRCPtr) override
    {
        requests->push_back(Name() + ".GetNextFocusInChain(" + std::string(childRCPtr->GetName().ToUtf8().GetString()) +
                            ")");
        return 0;
    }
    // Borrowed from the test, not owned. Panel and child point to the same list, so their requests
    // appear in the order they were made.
    std::vector<std::string>* requests = nullptr;
};

// A pressed control asks for the focus itself if it is focusable and either its parent is
// focusable too or it is a focus scope. Otherwise it hands the request to its parent through
// GetNextFocusInChain.
TEST(ControlMouse, APressAsksForTheFocusOrHandsTheRequestUp)
{
    struct Case {
        const char* name;
        bool panelFocusable;
        bool childFocusable;
        bool childScope;
        std::vector<std::string> requests;
    };
    const Case kCases[] = {
        {"focusable child", true, true, false, {"child.SetFocus(true)"}},
        {"unfocusable child", true, false, false, {"panel.GetNextFocusInChain(child)"}},
        {"focusable child of an unfocusable parent", false, true, false, {"panel.GetNextFocusInChain(child)"}},
        {"the same with a focus scope", false, true, true, {"child.SetFocus(true)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        // The top control's own flag counts for every control below it.
        w.topRCPtr->SetFocusable(false);
        std::vector<std::string> requests;
        auto panelRCPtr = FocusLogControl::Make(w.topRCPtr, "panel", c.panelFocusable);
        auto childRCPtr = FocusLogControl::Make(panelRCPtr, "child", c.childFocusable, c.childScope);
        panelRCPtr->requests = &requests;
        childRCPtr->requests = &requests;
        w.Press(*childRCPtr, {1, 1});
        // A second button while the capture is held asks for nothing more.
        w.Press(*childRCPtr, {1, 1}, 4);
        EXPECT_EQ(requests, c.requests);
    }
}

// The wheel is offered from the item upward until a control answers something other than 1, and
// that answer is returned unchanged, as the 7 shows. From the floating popup it passes to the list
// lying beneath, not to the popup's parent, the holder.
TEST(ControlMouse, TheWheelGoesUpThroughParentsAndPastAFloatingPopupToWhatLiesUnderIt)
{
    // top
    //   list (20,20 200x200): takes the wheel when told to
    //   holder (300,20 100x100): takes the wheel when told to
    //     popup (non-clipping, at -280,+20 of holder: over the list)
    //       item
    struct Case {
        const char* name;
        int32_t direction;
        Result listAnswer;
        Result itemAnswer;
        Result expected;
        std::vector<std::string> asked; // "control: hook", in the order asked
    };
    // Directions 0 and 1 reach the vertical hook and 3 the horizontal one. When nobody takes the
    // wheel, it goes on from the list to the top control, and the answer stays 1.
    const Case kCases[] = {
        {"vertical to the control under the popup", 0, 0, 1, 0,
         {"item: wheel vertical", "popup: wheel vertical", "list: wheel vertical"}},
        {"horizontal the same way", 3, 0, 1, 0,
         {"item: wheel horizontal", "popup: wheel horizontal", "list: wheel horizontal"}},
        {"taken inside the popup", 1, 0, 7, 7, {"item: wheel vertical"}},
        {"taken by nobody", 0, 1, 1, 1,
         {"item: wheel vertical", "popup: wheel vertical", "list: wheel vertical", "top: wheel vertical"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        MouseRCPtr listRCPtr = MouseControl::Make(w.topRCPtr, "list", {20, 20, 200, 200});
        MouseRCPtr holderRCPtr = MouseControl::Make(w.topRCPtr, "holder", {300, 20, 100, 100});
        // In the top control's coordinates the popup starts at 300 - 280 = 20 and 20 + 20 = 40, so
        // it lies over the list and outside its holder. The item then starts at 30, 50.
        MouseRCPtr popupRCPtr = MouseControl::Make(holderRCPtr, "popup", {-280, 20, 150, 150}, false);
        MouseRCPtr itemRCPtr = MouseControl::Make(popupRCPtr, "item", {10, 10, 50, 20});
        listRCPtr->wheelAnswer = c.listAnswer;
        itemRCPtr->wheelAnswer = c.itemAnswer;
        std::vector<std::string> asked;
        // The holder writes to the journal as well, so its absence from the expected lists proves
        // that it was passed over.
        for (const MouseRCPtr& controlRCPtr : {itemRCPtr, popupRCPtr, holderRCPtr, listRCPtr, w.topRCPtr})
            controlRCPtr->journal = &asked;
        // In the top control's coordinates 35, 55 falls inside the item, which covers 30 to 80 by
        // 50 to 70, and also inside the list below.
        EXPECT_EQ(itemRCPtr->OnMouseWheel(LMouseWheelParam::Create({35, 55}, 0, c.direction)), c.expected);
        EXPECT_EQ(asked, c.asked);
        // None of the controls may keep this flag once the call has returned, whether the wheel
        // was taken or not.
        for (const MouseRCPtr& controlRCPtr : {itemRCPtr, popupRCPtr, holderRCPtr, listRCPtr, w.topRCPtr})
            EXPECT_FALSE(controlRCPtr->GetConditionFlags().hitTestExcluded);
    }
}

TEST(ControlMouse, TheCursorShowsWhileHoveredAndTheArrowStandsInForNone)
{
    MouseWindow w;
    MouseRCPtr knobRCPtr = MouseControl::Make(w.topRCPtr, "knob", {20, 20, 40, 20});
    const CursorHandle hand = w.Cursor(QSW("TEST_HAND"));
    const CursorHandle beam = w.Cursor(QSW("TEST_BEAM"));
    const CursorHandle arrow = w.Cursor(QSW("UI_CURSOR_ARROW"));
    const CursorHandle before = w.Cursor(QSW("TEST_BEFORE"));
    // A cursor that no control here owns, so a check can tell "left alone" from "set to the
    // arrow".
    w.services().cursor = before;

    knobRCPtr->SetCursor(hand); // not hovered: only kept
    EXPECT_EQ(knobRCPtr->GetCursor(), hand);
    EXPECT_EQ(w.services().cursor, before);
    // Applying shows the cursor even though the control isn't hovered; only SetCursor depends on
    // hovering.
    knobRCPtr->ApplyCursor();
    EXPECT_EQ(w.services().cursor, hand);

    MouseRCPtr otherRCPtr = MouseControl::Make(w.topRCPtr, "other", {100, 20, 40, 20});
    otherRCPtr->ApplyCursor();
    EXPECT_EQ(w.services().cursor, arrow);

    // The previous step left the arrow showing. Resetting it gives the saved cursor a distinct
    // value to be compared with.
    w.services().cursor = before;
    otherRCPtr->OnMouseEnter();
    otherRCPtr->SetCursor(hand);
    EXPECT_EQ(w.services().cursor, hand);
    // What is saved is the cursor that was showing before the hovered control put its own in
    // place.
    EXPECT_EQ(otherRCPtr->SavedCursor(), before);
    otherRCPtr->SetCursor(beam); // the first one's saved cursor stays
    EXPECT_EQ(w.services().cursor, beam);
    EXPECT_EQ(otherRCPtr->SavedCursor(), before);
}

// The tree is a with children b and c, and b with children d and e. Pre-order gives b, d, e, c,
// where going level by level would give b, c, d, e. The starting control isn't part of its own
// list.
TEST(ControlMouse, DescendantsComeInPreOrderIntoAnEmptiedList)
{
    MouseWindow w;
    MouseRCPtr aRCPtr = MouseControl::Make(w.topRCPtr, "a", {0, 0, 100, 100});
    MouseRCPtr bRCPtr = MouseControl::Make(aRCPtr, "b", {0, 0, 10, 10});
    MouseControl::Make(bRCPtr, "d", {0, 0, 5, 5});
    MouseControl::Make(bRCPtr, "e", {0, 0, 5, 5});
    MouseControl::Make(aRCPtr, "c", {0, 0, 10, 10});
    RCPtrArray<LControl> out;
    // A stale entry put in beforehand: if the list weren't emptied first, top would appear among
    // the names.
    out.Add(RCPtr<LControl>(w.topRCPtr));
    EXPECT_EQ(aRCPtr->CollectDescendants(out), 4u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < out.GetCount(); ++i)
        names.push_back(out[i]->GetName().ToUtf8().GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "e", "c"}));
    EXPECT_EQ(bRCPtr->CollectDescendants(out), 2u);
    // Added only now, because an earlier leaf under a would have made the first count 5.
    MouseRCPtr leafRCPtr = MouseControl::Make(aRCPtr, "leaf", {0, 0, 10, 10});
    // With no descendants the list still has to be emptied; it holds d and e from the call before.
    EXPECT_EQ(leafRCPtr->CollectDescendants(out), 0u);
    EXPECT_EQ(out.GetCount(), 0u);
}

} // namespace ControlMouseTests
} // namespace QS
