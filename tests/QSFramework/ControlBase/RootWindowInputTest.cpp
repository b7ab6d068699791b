// The root window's input side: which control each OS event reaches (capture, hover,
// focus), hover and tooltips, the wheel's fallback, the double-click bits, focus between
// windows, file drops, window sizing, the modal end and the idle step. Scripts go in
// through the input injector and the root-window sink, as the OS window delivers them;
// the controls write what reached them into one log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Dialog.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace RootWindowInputTests {

using namespace QS;
using namespace TestSupport;
using namespace TestSupport::Input;

using Log = std::vector<std::string>;

// Writes a point as "x,y", the form in which the log entries and the expected logs give it.
std::string Text(const IntPoint& point)
{
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

// A control that writes every input call it gets into a shared log, "name:Call(args)",
// and answers as the test sets it. It is opaque everywhere, so hit tests find it over
// its whole rectangle; its focus and capture answers are the plain ones, so that what
// the log shows is the root window's doing.
class LInputLogControl : public LTestControl {
public:
    // The log is borrowed: it has to outlive the control, which writes to it even while it is
    // destroyed.
    LInputLogControl(const char* name, Log* log) : LTestControl(WString(name)), mLog(log) {}

    // The rectangle counts from the parent's corner. Without a parent the control stays
    // unattached, ready to be handed to SetRootControl.
    static RCPtr<LInputLogControl> Make(const RCPtr<LControl>& parentRCPtr, const char* name, const DoubleRect& rect,
                                        Log* log)
    {
        RCPtr<LInputLogControl> controlRCPtr(new LInputLogControl(name, log));
        controlRCPtr->Place(RCPtr<LLayoutDescriptor>(new LLayoutDescriptor), rect);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        RCPtr<LLook> lookRCPtr = LLook::Create(nullptr, false);
        lookRCPtr->SetSize(RoundHalfAway<int32_t>(rect.width), RoundHalfAway<int32_t>(rect.height));
        // AddLook answers with the index of the look it added, and SetLookWeight needs that index
        // to give the look its full weight.
        controlRCPtr->SetLookWeight(static_cast<uint32_t>(controlRCPtr->AddLook(lookRCPtr)), 1.0f, false);
        return controlRCPtr;
    }

    // Sets the two values the search for a tooltip provider goes by. An empty text together with
    // useParent sends the search on to the parent.
    void SetToolTip(const char* text, bool useParent)
    {
        mToolTipText = WString(text);
        mUseParentToolTip = useParent;
    }
    // Changes the control's own condition only; the window's focus control stays what it was.
    void SetHasFocus(bool hasFocus) { mConditions.hasFocus = hasFocus; }
    // Has to come before SetRootControl, which takes the window's hot keys from the table at that
    // moment.
    void SetTestStringTable(const RCPtr<LStringTable>& tableRCPtr) { mStringTableRCPtr = tableRCPtr; }

    // 1 leaves the wheel turn unhandled, so the window offers it to the focus control; 0 ends it
    // here.
    Result wheelAnswer = 1;
    bool acceptsFiles = false;

    uint32_t GetColorAtPoint(const IntPoint&, int32_t) override { return 0xFF000000u; }
    Result OnMouseEnter() override { return Write("Enter"); }
    Result OnMouseLeave() override { return Write("Leave"); }
    Result OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override
    {
        return Write("Move(" + Text(moveRCPtr->GetPoint()) + ")");
    }
    Result OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) override { return Write("Down" + Button(buttonRCPtr)); }
    Result OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override { return Write("Up" + Button(buttonRCPtr)); }
    Result OnCaptureLost() override
    {
        // The control gives the capture back itself, if it still hangs in a window. SetCapture
        // therefore has to tell the old holder before it stores the new one, or this release would
        // drop the newcomer.
        Write("CaptureLost");
        if (RCPtr<LRootWindow> windowRCPtr = GetRootWindow())
            windowRCPtr->ReleaseCapture();
        return 0;
    }
    Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) override
    {
        return Write("Key(" + std::string(keyRCPtr->ToString().ToUtf8().GetString()) + ")");
    }
    Result OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) override
    {
        Write("Wheel(" + std::to_string(wheelRCPtr->GetDirection()) + " at " + Text(wheelRCPtr->GetPoint()) + ")");
        return wheelAnswer;
    }
    // Only logs the request; no tooltip is really shown, so the tests judge the calls and their
    // order.
    Result ShowToolTip(bool show) override { return Write(show ? "ShowToolTip(1)" : "ShowToolTip(0)"); }
    Result SetFocus(bool forward) override { return Write(forward ? "SetFocus(1)" : "SetFocus(0)"); }
    bool KillFocus() override
    {
        // The answer true agrees to give the focus up.
        Write("KillFocus");
        return true;
    }
    void OnParentSizeChanged(const IntPoint& size) override { Write("ParentSize(" + Text(size) + ")"); }
    bool CanAcceptFiles(const RCPtr<DroppedFiles>& filesRCPtr) override
    {
        // A missing list is logged as 0 files, so the log can tell it from a list that was passed
        // on.
        Write("CanAcceptFiles(" + std::to_string(filesRCPtr ? filesRCPtr->GetCount() : 0) + ")");
        return acceptsFiles;
    }
    Result OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint& point) override
    {
        return Write("Dropped(" + std::to_string(filesRCPtr ? filesRCPtr->GetCount() : 0) + " at " +
                     Text({static_cast<int32_t>(point.x), static_cast<int32_t>(point.y)}) + ")");
    }
    Result Destroy() override
    {
        // Logged before the base class takes the control apart, while its name can still be read.
        Write("Destroy");
        return LTestControl::Destroy();
    }

private:
    // Gives for instance "(1 at 20,20 dbl 0 held 1)": the button, the point in the control's
    // coordinates, the double-click flag, and the buttons still held after the event.
    static std::string Button(const RCPtr<LMouseButtonParam>& buttonRCPtr)
    {
        return "(" + std::to_string(buttonRCPtr->GetButton()) + " at " + Text(buttonRCPtr->GetPoint()) + " dbl " +
               std::to_string(buttonRCPtr->IsDoubleClick()) + " held " + std::to_string(buttonRCPtr->GetButtonState()) +
               ")";
    }
    // Puts the control's name in front, as in "b:Enter". Its 0 is also the answer of the hooks
    // that have no answer to set.
    Result Write(const std::string& call)
    {
        mLog->push_back(std::string(GetName().ToUtf8().GetString()) + ":" + call);
        return 0;
    }

    Log* mLog;
};

using LogControlRCPtr = RCPtr<LInputLogControl>;

// One window of 640 x 480 with a root control filling it and two children:
//   a at (10, 10) 50 x 50, with a tooltip; inner at (25, 25) 20 x 20 inside a (35 to 55
//   in the window), which uses a's tooltip; b at (100, 100) 50 x 50, without one.
class RootWindowInputTest : public testing::Test {
protected:
    // Runs once before each test and again from the case loops. The application and its window
    // stay the same throughout, so the service values are set back here by hand and a new tree of
    // controls replaces the old one.
    void SetUp() override
    {
        FakeWindowServices& services = mWindow.services;
        // Mouse input is dropped while the window is inactive, so most tests need it active from
        // the start.
        services.active = true;
        services.focused = true;
        services.cursorPosition = {0, 0};
        services.mouseButtons = 0;
        // The buttons are kept in two places: the window's services count while it is active, the
        // application's key state otherwise. Both start with none held.
        mAppRCPtr->KeyState().SetMouseButtons(0);
        mRootRCPtr = LInputLogControl::Make(nullptr, "root", {0, 0, 640, 480}, &mLog);
        mARCPtr = LInputLogControl::Make(mRootRCPtr, "a", {10, 10, 50, 50}, &mLog);
        mARCPtr->SetToolTip("tip of a", false);
        mInnerRCPtr = LInputLogControl::Make(mARCPtr, "inner", {25, 25, 20, 20}, &mLog);
        mInnerRCPtr->SetToolTip("", true);
        mBRCPtr = LInputLogControl::Make(mRootRCPtr, "b", {100, 100, 50, 50}, &mLog);
        Window().rootRCPtr->SetRootControl(mRootRCPtr);
        // Installing the root control writes to the log as well, for example SetFocus in a focused
        // window, so the log is emptied last.
        mLog.clear();
    }
    // Taking the root control out destroys it while the log it writes to still exists.
    void TearDown() override { Window().rootRCPtr->SetRootControl(nullptr); }

    TestWindow& Window() { return mWindow; }
    LRootWindow& Root() { return *mWindow.rootRCPtr; }
    // Injector and sink last for one script only. What has to carry over to the next one, such as
    // the cursor, held buttons and time, lives in the services, the key state and the clocks they
    // are given.
    void Play(const std::vector<InputEvent>& script)
    {
        InputInjector injector(mWindow.services, mAppRCPtr->KeyState(), mAppRCPtr->Clocks());
        RootWindowSink sink(mWindow.rootRCPtr);
        injector.Play(script, sink);
    }
    // Finds a control by the name used in the case tables; an unknown or empty name gives null.
    LogControlRCPtr Control(const std::string& name)
    {
        for (const LogControlRCPtr& controlRCPtr : {mRootRCPtr, mARCPtr, mInnerRCPtr, mBRCPtr}) {
            if (name == controlRCPtr->GetName().ToUtf8().GetString())
                return controlRCPtr;
        }
        return nullptr;
    }
    // Turns null into "none", so that a missing control can be compared and printed like any
    // other.
    static std::string Name(const RCPtr<LControl>& controlRCPtr)
    {
        return controlRCPtr ? std::string(controlRCPtr->GetName().ToUtf8().GetString()) : "none";
    }

    // The order of these members matters: the window is opened from the application, and the log
    // stands before the controls so that it is destroyed after them.
    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
    TestWindow& mWindow = mAppRCPtr->OpenWindow();
    Log mLog;
    LogControlRCPtr mRootRCPtr;
    LogControlRCPtr mARCPtr;
    LogControlRCPtr mInnerRCPtr;
    LogControlRCPtr mBRCPtr;
};

TEST_F(RootWindowInputTest, MouseEventsReachTheCaptureHolderOrTheControlUnderTheMouse)
{
    struct Case {
        const char* name;
        std::vector<InputEvent> before; // played before the capture is set, not logged
        const char* captureHolder;      // empty: no capture
        std::vector<InputEvent> script;
        Log expected;
        const char* hoverAfter;
    };
    // Expected points are the window's point less the corner of the receiving control: (120, 120)
    // is 110,110 for a at (10, 10), and (5, 5) is -95,-95 for b at (100, 100). A capture holder
    // gets such points outside its rectangle too. While a capture is held only the holder can be
    // hovered, so the hover is "none" as soon as the mouse is elsewhere.
    const Case kCases[] = {
        {"a move hovers and reaches the control under the mouse in its coordinates",
         {},
         "",
         {Move(120, 130)},
         {"b:Enter", "b:Move(20,30)"},
         "b"},
        {"a release with no capture reaches no control", {Move(120, 120)}, "", {Release(1, 120, 120)}, {}, "b"},
        {"a press elsewhere goes to the capture holder in its own coordinates",
         {},
         "a",
         {Press(1, 120, 120)},
         {"a:Down(1 at 110,110 dbl 0 held 1)"},
         "none"},
        {"the release goes to the capture holder wherever it happens",
         {},
         "b",
         {Release(4, 5, 5)},
         {"b:Up(4 at -95,-95 dbl 0 held 0)"},
         "none"},
        {"hovering another control while one holds the capture clears the hover",
         {Move(120, 120)},
         "a",
         {Move(125, 125)},
         {"b:Leave", "a:Move(115,115)"},
         "none"},
        {"the capture holder is hovered but shows no tooltip",
         {},
         "a",
         {Move(20, 20), Move(300, 300)},
         {"a:Enter", "a:Move(10,10)", "a:Leave", "a:Move(290,290)"},
         "none"},
        {"nothing under the mouse: no move reaches anyone", {}, "", {Move(700, 20)}, {}, "none"},
        {"an inactive window drops mouse input",
         {Move(20, 20), Deactivate()},
         "",
         {Move(120, 120), Press(1, 120, 120), Release(1, 120, 120), DoubleClick(1, 120, 120), Wheel(0, 120, 120)},
         {},
         "none"},
        {"a button other than 1, 2 or 4 reaches no control", {Move(120, 120)}, "", {Press(8, 120, 120)}, {}, "b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case: replacing the root control also drops the hover and the
        // capture that the previous case left.
        SetUp();
        Play(c.before);
        if (*c.captureHolder != 0)
            Root().SetCapture(Control(c.captureHolder));
        // Throws away what the preparation logged, so that only the script itself is compared.
        mLog.clear();
        Play(c.script);
        EXPECT_EQ(mLog, c.expected);
        EXPECT_EQ(Name(Root().GetHoverControl()), c.hoverAfter);
        TearDown();
    }
}

TEST_F(RootWindowInputTest, HitTestMeasuresFromTheRootControlsCornerRoundedHalfAwayFromZero)
{
    // Both coordinates sit on a half, so the way of rounding shows. At (3, -3) the corner of a
    // lies at (13, 7) and the point (20, 20) is (7, 13) in it; rounding toward zero would give (8,
    // 12).
    mRootRCPtr->SetTestRect({2.5, -2.5, 640, 480});
    // A start value no hit could produce, so an unwritten result is noticed.
    IntPoint local{-99, -99};
    EXPECT_EQ(Name(Root().HitTest({20, 20}, local, false)), "a");
    EXPECT_EQ(local, (IntPoint{7, 13})) << "the corner counts as (3, -3)";
    EXPECT_EQ(Name(Root().GetHoverControl()), "none") << "no hover update asked";
    // The last argument asks for the hover to follow the hit, which the first call left alone.
    EXPECT_EQ(Name(Root().HitTest({20, 20}, local, true)), "a");
    EXPECT_EQ(Name(Root().GetHoverControl()), "a");

    Root().SetRootControl(nullptr);
    // Without a root control there is nothing to search, and the answer is null even when a hover
    // update is asked.
    EXPECT_EQ(Name(Root().HitTest({20, 20}, local, true)), "none");
}

TEST_F(RootWindowInputTest, APressWhereTheCursorIsNotMovesThereFirst)
{
    mWindow.services.cursorPosition = {0, 0};
    // Called directly rather than through the injector, so the cursor still stands at (0, 0) and
    // no button counts as held, hence "held 0". The window first acts as if the mouse had moved to
    // the point, with tooltip, Enter and Move, and only then hides the tooltip and passes the
    // press.
    Root().OnMouseButton(LRootWindow::kPress, 1, 0, {20, 20}, 0);
    EXPECT_EQ(mLog, (Log{"a:ShowToolTip(1)", "a:Enter", "a:Move(10,10)", "a:ShowToolTip(0)",
                         "a:Down(1 at 10,10 dbl 0 held 0)"}));
}

TEST_F(RootWindowInputTest, TheDoubleClickFlagReachesTheNextReleaseOfThatButtonAndAPressClearsIt)
{
    struct Case {
        const char* name;
        std::vector<InputEvent> script;
        Log expected;
        int32_t bitsAfter;
    };
    // The bits are the button numbers 1, 2 and 4 themselves. In the third case button 1 is
    // released while bit 4 is set: it reports dbl 0 and leaves the bit alone, so the later release
    // of 4 still reports dbl 1.
    const Case kCases[] = {
        {"double-click then release",
         {DoubleClick(1, 120, 120), Release(1, 120, 120)},
         {"b:Down(1 at 20,20 dbl 1 held 1)", "b:Up(1 at 20,20 dbl 1 held 0)"},
         0},
        {"a press after the double-click clears it before the release",
         {DoubleClick(1, 120, 120), Press(1, 120, 120), Release(1, 120, 120)},
         {"b:Down(1 at 20,20 dbl 1 held 1)", "b:Down(1 at 20,20 dbl 0 held 1)", "b:Up(1 at 20,20 dbl 0 held 0)"},
         0},
        {"the bit is per button",
         {DoubleClick(4, 120, 120), Release(1, 120, 120), Release(4, 120, 120)},
         {"b:Down(4 at 20,20 dbl 1 held 4)", "b:Up(1 at 20,20 dbl 0 held 4)", "b:Up(4 at 20,20 dbl 1 held 0)"},
         0},
        {"a double-click left without its release keeps the bit",
         {DoubleClick(2, 120, 120)},
         {"b:Down(2 at 20,20 dbl 1 held 2)"},
         2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Play({Move(120, 120)});
        // A release reaches a control only through the capture, so without this line none of the
        // Up entries would appear.
        Root().SetCapture(mBRCPtr);
        mLog.clear();
        Play(c.script);
        EXPECT_EQ(mLog, c.expected);
        EXPECT_EQ(Root().GetDoubleClickBits(), c.bitsAfter);
        TearDown();
    }
}

TEST_F(RootWindowInputTest, TooltipsFollowTheHoverAndItsProvider)
{
    Play({Move(20, 20)});
    // The tooltip comes before Enter, and the move itself last.
    EXPECT_EQ(mLog, (Log{"a:ShowToolTip(1)", "a:Enter", "a:Move(10,10)"}));
    EXPECT_EQ(Name(Root().GetToolTipControl()), "a");

    // inner takes its parent's tooltip: the one shown stays.
    mLog.clear();
    Play({Move(40, 40)});
    EXPECT_EQ(mLog, (Log{"a:Leave", "inner:Enter", "inner:Move(5,5)"}));

    // b has none: a's goes.
    mLog.clear();
    Play({Move(120, 120)});
    // The call to hide goes to a, whose tooltip it was, although inner was the control under the
    // mouse.
    EXPECT_EQ(mLog, (Log{"a:ShowToolTip(0)", "inner:Leave", "b:Enter", "b:Move(20,20)"}));
    EXPECT_EQ(Name(Root().GetToolTipControl()), "none");

    // A press, a key and a wheel each hide the tooltip shown.
    Play({Move(20, 20)});
    // The mouse does not move between the three events. The window therefore still has a as its
    // tooltip control after the press, and the key and the wheel send it the call to hide once
    // more.
    for (const InputEvent& event : {Press(1, 20, 20), Character('x'), Wheel(0, 20, 20)}) {
        mLog.clear();
        Play({event});
        // Stops the test here, since front() of an empty vector is undefined.
        ASSERT_FALSE(mLog.empty());
        EXPECT_EQ(mLog.front(), "a:ShowToolTip(0)");
    }
}

TEST_F(RootWindowInputTest, TheTooltipProviderIsTheFirstControlUpTheParentsWithText)
{
    struct Case {
        const char* name;
        const char* parentText;
        const char* childText;
        bool childUsesParent;
        const char* provider;
    };
    // The third case returns inner although it has no text: the search ends at a control that does
    // not use its parent's tooltip. The last one ends at a for the same reason, since a is set
    // here not to use the root control's.
    const Case kCases[] = {
        {"own text", "parent", "child", true, "inner"},
        {"no text, uses the parent's", "parent", "", true, "a"},
        {"no text, does not use the parent's", "parent", "", false, "inner"},
        {"no text up the chain: the top of the chain", "", "", true, "a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mARCPtr->SetToolTip(c.parentText, false);
        mInnerRCPtr->SetToolTip(c.childText, c.childUsesParent);
        EXPECT_EQ(Name(LRootWindow::FindToolTipProvider(mInnerRCPtr)), c.provider);
    }
    // Nothing hovered means no provider, so null has to be accepted.
    EXPECT_EQ(Name(LRootWindow::FindToolTipProvider(nullptr)), "none");

    // A provider without text shows nothing.
    mLog.clear();
    // The settings of the last case still stand, with both texts empty: a is the provider, yet no
    // ShowToolTip is logged.
    Play({Move(40, 40)});
    EXPECT_EQ(mLog, (Log{"inner:Enter", "inner:Move(5,5)"}));
}

TEST_F(RootWindowInputTest, AWheelTurnTheControlLeavesReachesTheFocusControlOnTheSameAxis)
{
    struct Case {
        const char* name;
        int32_t direction;
        Result answerUnderMouse;
        bool withFocus;
        Log expected;
    };
    // The point stays in the window's coordinates for both receivers: a lies at (10, 10) and b at
    // (100, 100), yet each logs 20,20. The direction is handed on unchanged, which keeps the turn
    // on its axis.
    const Case kCases[] = {
        {"vertical, unhandled", 0, 1, true, {"a:Wheel(0 at 20,20)", "b:Wheel(0 at 20,20)"}},
        {"horizontal, unhandled", 3, 1, true, {"a:Wheel(3 at 20,20)", "b:Wheel(3 at 20,20)"}},
        {"handled under the mouse", 1, 0, true, {"a:Wheel(1 at 20,20)"}},
        {"unhandled without a focus control", 2, 1, false, {"a:Wheel(2 at 20,20)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Without this the wheel would also hide a's tooltip and put another entry into the log.
        mARCPtr->SetToolTip("", false);
        Play({Move(20, 20)});
        mARCPtr->wheelAnswer = c.answerUnderMouse;
        if (c.withFocus)
            Root().SetFocusControl(mBRCPtr);
        mLog.clear();
        Play({Wheel(c.direction, 20, 20)});
        EXPECT_EQ(mLog, c.expected);
        TearDown();
    }
}

TEST_F(RootWindowInputTest, KeysGoToTheFocusControlNowOrAtTheNextIdleStep)
{
    Play({Character('a')});
    EXPECT_EQ(mLog, Log{}) << "no focus control: the key is dropped";

    Root().SetFocusControl(mBRCPtr);
    Play({Character('b')});
    // Keys are logged by character code: 98 is 'b'.
    EXPECT_EQ(mLog, (Log{"b:Key([98])"}));

    mLog.clear();
    // PostKey answers with the number of keys now waiting, 1 and then 2.
    EXPECT_EQ(Root().PostKey(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage('c', 0), true))), 1);
    EXPECT_EQ(Root().PostKey(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage('d', 0), true))), 2);
    EXPECT_EQ(mLog, Log{}) << "queued keys wait for the idle step";
    // One idle step delivers the whole queue, in the order in which the keys were posted.
    Root().ProcessQueuedEvents(true);
    EXPECT_EQ(mLog, (Log{"b:Key([99])", "b:Key([100])"}));
}

TEST_F(RootWindowInputTest, SetCaptureTellsTheOldHolderFirstAlsoWhenItAsksAgain)
{
    // A null control is refused and is no way to end a capture; ReleaseCapture is there for that.
    EXPECT_EQ(Root().SetCapture(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(Name(Root().GetCaptureControl()), "none");

    EXPECT_EQ(Root().SetCapture(mARCPtr), QS_S_OK);
    EXPECT_EQ(Root().SetCapture(mARCPtr), QS_S_OK);
    EXPECT_EQ(Root().SetCapture(mBRCPtr), QS_S_OK);
    // One entry is from a asking again, the other from b taking over. Gaining the capture is not
    // announced, so b logs nothing.
    EXPECT_EQ(mLog, (Log{"a:CaptureLost", "a:CaptureLost"}));
    EXPECT_EQ(Name(Root().GetCaptureControl()), "b");

    mLog.clear();
    // The loss can also come from the system; the holder is told in the same way and the window is
    // left without one.
    Play({CaptureLost()});
    EXPECT_EQ(mLog, (Log{"b:CaptureLost"}));
    EXPECT_EQ(Name(Root().GetCaptureControl()), "none");
}

TEST_F(RootWindowInputTest, ACaptureHeldInsideASubtreeThatLeavesTheWindowEndsThere)
{
    struct Case {
        const char* name;
        std::function<void(LControl&)> remove;
    };
    // The last case only queues a for destruction, and still the capture has to end at once rather
    // than when a is destroyed.
    const Case kCases[] = {
        {"taken out of the tree", [](LControl& control) { control.SetParent(nullptr); }},
        {"destroyed", [](LControl& control) { control.Destroy(); }},
        {"queued for destruction",
         [](LControl& control) { control.GetParent()->ScheduleDestroyChild(RCPtr<LControl>(&control)); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The inner control of a holds the capture when a goes.
        Root().SetCapture(mInnerRCPtr);
        // The removal acts on a while inner holds the capture, so the window has to notice a
        // holder anywhere below the control that goes.
        c.remove(*mARCPtr);
        EXPECT_EQ(Name(Root().GetCaptureControl()), "none");
        mLog.clear();
        // With the capture gone the hit test decides again: b gets the press at 120 - 100 = 20,
        // after being hovered on the way.
        Play({Press(1, 120, 120)});
        EXPECT_EQ(mLog, (Log{"b:Enter", "b:Down(1 at 20,20 dbl 0 held 1)"}));
        TearDown();
    }
}

// The window keeps no reference to a control that leaves its tree, as the focus or the
// last focus control, from the moment it leaves: not until the next idle pass.
TEST_F(RootWindowInputTest, TheFocusWithinASubtreeThatLeavesTheWindowGoesWithItAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(LControl&)> remove;
    };
    const Case kCases[] = {
        {"taken out of the tree", [](LControl& control) { control.SetParent(nullptr); }},
        {"destroyed", [](LControl& control) { control.Destroy(); }},
        {"queued for destruction and destroyed by its parent",
         [](LControl& control) {
             // Fetched before anything happens to the control, so that the second call does not
             // depend on the control's link to its parent.
             const RCPtr<LControl> parentRCPtr = control.GetParent();
             parentRCPtr->ScheduleDestroyChild(RCPtr<LControl>(&control));
             parentRCPtr->DestroyPendingChildren();
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const bool hasFocus : {true, false}) {
            SCOPED_TRACE(hasFocus ? "the focus control" : "the last focus control");
            SetUp();
            // The inner control of a has the focus, or had it last while b has it now.
            Root().SetFocusControl(mInnerRCPtr);
            // Clearing the focus makes inner the last focus control, and b then takes the focus.
            // The window now refers to inner only through the last focus.
            if (!hasFocus) {
                Root().ClearFocusControl();
                Root().SetFocusControl(mBRCPtr);
            }
            // Again a is removed, not inner, so the window must look through the whole subtree.
            c.remove(*mARCPtr);
            EXPECT_EQ(Name(Root().GetFocusControl()), hasFocus ? "none" : "b");
            // Holds in both rounds: a focus control that leaves the tree does not become the last
            // focus control on its way out.
            EXPECT_EQ(Name(Root().GetLastFocusControl()), "none");
            // Taken away through the control, so the chain above it lets go too.
            EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "inner:KillFocus"), hasFocus ? 1 : 0);
            // The test's own and a's link are all that hold the inner control.
            EXPECT_EQ(mInnerRCPtr->GetRefCount(), 2);
            TearDown();
        }
    }
}

TEST_F(RootWindowInputTest, AHoverControlTakenOutOfTheTreeIsOnlyForgotten)
{
    Play({Move(120, 120)});
    RCPtr<LControl> removedRCPtr = mBRCPtr;
    mBRCPtr->SetParent(nullptr);
    mLog.clear();
    // The next move would normally send Leave to the control hovered before. As b is no longer in
    // the tree it gets no call, and the log starts with a.
    Play({Move(20, 20)});
    EXPECT_EQ(mLog, (Log{"a:ShowToolTip(1)", "a:Enter", "a:Move(10,10)"}));
}

TEST_F(RootWindowInputTest, DeactivationTakesTheHoverAndTheFocusAndActivationRestoresIt)
{
    Play({Move(120, 120)});
    // Sets the condition on the root control alone; the window has no focus control at this point.
    mRootRCPtr->SetHasFocus(true);
    mLog.clear();
    Play({Deactivate()});
    // The hover goes first. Then the root control, which counts as having the focus, is given
    // SetFocus before KillFocus.
    EXPECT_EQ(mLog, (Log{"b:Leave", "root:SetFocus(1)", "root:KillFocus"}));

    struct Case {
        const char* name;
        const char* focus;
        const char* lastFocus;
        bool lastFocusDetached;
        Log expected;
    };
    const Case kCases[] = {
        {"the last focus control comes back", "", "b", false, {"b:SetFocus(1)"}},
        {"a control with the focus: the root control", "a", "b", false, {"root:SetFocus(1)"}},
        {"a last focus control out of the tree: the root control", "", "b", true, {"root:SetFocus(1)"}},
        {"no last focus control: the root control", "", "", false, {"root:SetFocus(1)"}},
    };
    // These cases share one tree without a new SetUp, so each pass has to undo its changes at the
    // end: the detached control is attached again and the focus is cleared.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (*c.lastFocus != 0)
            Root().SetFocusControl(Control(c.lastFocus));
        // This is the step that turns the control focused above into the last focus control; the
        // case's own focus control, if there is one, is set only afterwards.
        Root().ClearFocusControl();
        if (*c.focus != 0)
            Root().SetFocusControl(Control(c.focus));
        if (c.lastFocusDetached)
            Control(c.lastFocus)->SetParent(nullptr);
        mLog.clear();
        Play({Activate()});
        EXPECT_EQ(mLog, c.expected);
        if (c.lastFocusDetached)
            Control(c.lastFocus)->SetParent(mRootRCPtr);
        Root().SetFocusControl(nullptr);
    }
}

TEST_F(RootWindowInputTest, SetRootControlClearsTheWindowsControlsDestroysTheOldRootAndTakesTheNewOnesHotKeys)
{
    // From here on each kind of state the window keeps about its controls is filled: hover,
    // capture, last focus (a), focus (b), a waiting layout and a key binding. The checks after
    // SetRootControl are worth something only because of this.
    Play({Move(120, 120)});
    Root().SetCapture(mBRCPtr);
    Root().SetFocusControl(mARCPtr);
    Root().ClearFocusControl();
    Root().SetFocusControl(mBRCPtr);
    Root().RequestLayout(mARCPtr);
    ASSERT_EQ(Root().GetHotKeyManager()->GetKeyBindingMap().Bind(KeyCode::Parse(QSW("Ctrl+Q")), QSW("NID_QUIT")),
              QS_S_OK);

    mLog.clear();
    EXPECT_EQ(Root().SetRootControl(nullptr), QS_S_OK);
    // The old controls are simply let go: the log shows no Leave, CaptureLost or KillFocus, only
    // the root's Destroy.
    EXPECT_EQ(mLog, (Log{"root:Destroy"}));
    EXPECT_FALSE(Root().GetRootControl());
    for (const RCPtr<LControl>* held : {&Root().GetFocusControl(), &Root().GetLastFocusControl(),
                                        &Root().GetHoverControl(), &Root().GetCaptureControl(),
                                        &Root().GetDropTargetControl()})
        EXPECT_FALSE(*held);
    EXPECT_EQ(Root().GetPendingLayoutCount(), 0u);
    // The binding was made by hand, not read from a string table, and goes all the same.
    EXPECT_TRUE(Root().GetHotKeyManager()->GetKeyBindingMap().IsEmpty());

    // A window that has the keyboard gives it to the new root; one that has not asks for it.
    struct Case {
        bool windowFocused;
        Log expected;
        int32_t focusRequests;
    };
    const Case kCases[] = {{true, {"new:SetFocus(1)"}, 0}, {false, {}, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.windowFocused);
        mWindow.services.focused = c.windowFocused;
        mWindow.services.focusRequests = 0;
        mLog.clear();
        LogControlRCPtr newRCPtr = LInputLogControl::Make(nullptr, "new", {0, 0, 640, 480}, &mLog);
        LStringTable::EntryMap entries;
        // An entry named GHK. plus a command binds that command for the window. The LHK. entry
        // beside it must not end up in the window's map.
        entries[WString(QSW("GHK.NID_SAVE"))].texts[9] = QSW("Ctrl+S");
        entries[WString(QSW("LHK.NID_OPEN"))].texts[9] = QSW("Ctrl+O");
        newRCPtr->SetTestStringTable(LStringTable::Create(entries));
        EXPECT_EQ(Root().SetRootControl(newRCPtr), QS_S_OK);
        EXPECT_TRUE(Root().GetHotKeyManager()->GetKeyBindingMap().IsBound(QSW("NID_SAVE")));
        EXPECT_FALSE(Root().GetHotKeyManager()->GetKeyBindingMap().IsBound(QSW("NID_OPEN")));
        // A focused window passes the focus straight to the new root. Otherwise nothing reaches
        // the control yet, and the window asks its services for the keyboard once.
        EXPECT_EQ(mLog, c.expected);
        EXPECT_EQ(mWindow.services.focusRequests, c.focusRequests);
        EXPECT_EQ(Root().GetRootControl().Get(), newRCPtr.Get());
        EXPECT_EQ(newRCPtr->GetRootWindow().Get(), &Root());
        // Leaves the window empty again, so that the next case also starts without a root control.
        Root().SetRootControl(nullptr);
    }
}

TEST_F(RootWindowInputTest, RequestLayoutQueuesAControlOnceInARow)
{
    EXPECT_EQ(Root().RequestLayout(nullptr), QS_E_INVALIDARG);
    struct Case {
        const char* order;
        uint32_t queued;
    };
    // Only the request queued last is compared with the new one. "abb" queues 2 since the second b
    // follows a b, but "aba" queues 3 because b stands between the two requests for a.
    const Case kCases[] = {{"aa", 1}, {"aba", 3}, {"abb", 2}, {"a", 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.order);
        for (const char* name = c.order; *name != 0; ++name)
            Root().RequestLayout(Control(std::string(1, *name)));
        EXPECT_EQ(Root().GetPendingLayoutCount(), c.queued);
        // Empties the queue, or the next case would count these requests as well.
        Root().ProcessPendingLayouts(INT32_MAX);
    }
}

TEST_F(RootWindowInputTest, FilesDraggedOverTheWindowAreOfferedToTheControlUnderTheMouse)
{
    RCPtr<DroppedFiles> filesRCPtr(new DroppedFiles);
    filesRCPtr->Add(QSW("/tmp/a.wav"));
    mBRCPtr->acceptsFiles = true;
    Root().SetDroppedFiles(filesRCPtr);

    EXPECT_FALSE(Root().OnDragOver({20, 20}));
    EXPECT_TRUE(Root().OnDragOver({120, 120}));
    EXPECT_TRUE(Root().OnDragOver({130, 125})) << "the same control is not asked again";
    // Though the answer stays, the target is dropped here, which is why coming back to b on the
    // next line asks it a second time.
    EXPECT_TRUE(Root().OnDragOver({700, 10})) << "nothing under the mouse keeps the answer";
    EXPECT_TRUE(Root().OnDragOver({130, 125}));
    EXPECT_EQ(Root().OnDrop(), 0);
    // Five moves, three questions: a, b, and b again after the gap. The drop lands at the last
    // point dragged over, (130, 125) less b's corner (100, 100).
    EXPECT_EQ(mLog,
              (Log{"a:CanAcceptFiles(1)", "b:CanAcceptFiles(1)", "b:CanAcceptFiles(1)", "b:Dropped(1 at 30,25)"}));
    EXPECT_FALSE(Root().GetHoverControl()) << "a drag does not move the hover";

    // A drop, like a leave, ends the drag: its files and target are let go, and a drop
    // that follows without a new drag reaches nobody.
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "after a drop" : "after a leave");
        // The drop before has let go of the list, so each new drag has to be given its files
        // again.
        Root().SetDroppedFiles(filesRCPtr);
        EXPECT_TRUE(Root().OnDragOver({120, 120}));
        if (drop)
            EXPECT_EQ(Root().OnDrop(), 0);
        else
            Root().OnDragLeave();
        EXPECT_FALSE(Root().GetDropTargetControl());
        EXPECT_EQ(filesRCPtr->GetRefCount(), 1) << "only the test holds the list";
        mLog.clear();
        // Still 0 without a drag; the empty log shows that no control was reached.
        EXPECT_EQ(Root().OnDrop(), 0);
        EXPECT_EQ(mLog, Log{});
    }
}

TEST_F(RootWindowInputTest, SizeAndDpiChangesReachTheRootControl)
{
    Play({Resize(800, 600), Dpi(144, 144)});
    // Only the new size is passed to the root control; the change of DPI shows in the scale, 144 /
    // 96 = 1.5.
    EXPECT_EQ(mLog, (Log{"root:ParentSize(800,600)"}));
    EXPECT_FLOAT_EQ(Root().GetScale(), 1.5f);
}

TEST_F(RootWindowInputTest, TheModalEndIsPassedOnAtTheNextIdleStep)
{
    // EndModal only notes the result; the services hear of it when the queued events are
    // processed.
    EXPECT_EQ(Root().EndModal(7), QS_S_OK);
    EXPECT_TRUE(mWindow.services.modalEnds.empty());
    Root().ProcessQueuedEvents(true);
    EXPECT_EQ(mWindow.services.modalEnds, std::vector<int32_t>{7});
    Root().ProcessQueuedEvents(false);
    EXPECT_EQ(mWindow.services.modalEnds, std::vector<int32_t>{7}) << "passed on once";

    // Closing a window whose root control is not a dialog ends it with 0.
    Root().OnCloseRequested();
    Root().ProcessQueuedEvents(false);
    EXPECT_EQ(mWindow.services.modalEnds, (std::vector<int32_t>{7, 0}));

    // A window made without its two constructor arguments has no one to tell, so EndModal fails,
    // and an idle step has nothing to do and must cope with that.
    RCPtr<LRootWindow> bareRCPtr(new LRootWindow(nullptr, nullptr));
    EXPECT_EQ(bareRCPtr->EndModal(3), QS_E_FAIL);
    EXPECT_FALSE(bareRCPtr->ProcessQueuedEvents(true));
}

// A cancelling listener of a dialog's closing notification.
class LClosingVeto : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        // Payloads of another type are passed over. For a closing payload the flag is written in
        // both cases, so veto == false clears it expressly.
        if (auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get()))
            args->SetCancel(veto);
    }
    bool veto = false;
};

TEST_F(RootWindowInputTest, ClosingADialogWindowEndsTheDialogAsCancelledUnlessAListenerKeepsItOpen)
{
    RCPtr<LDialog> dialogRCPtr(new LDialog(nullptr, WString(QSW("dialog"))));
    // Replaces the fixture's root control, which is destroyed by this; TearDown later takes the
    // dialog out in the same way.
    Root().SetRootControl(dialogRCPtr);
    RCPtr<LClosingVeto> listenerRCPtr(new LClosingVeto);
    listenerRCPtr->RegisterForNotification(dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);
    // The order counts, since modalEnds is not emptied between the rounds: the vetoed round must
    // leave it empty for the second to find exactly one entry.
    for (const bool veto : {true, false}) {
        SCOPED_TRACE(veto);
        listenerRCPtr->veto = veto;
        Root().OnCloseRequested();
        Root().ProcessQueuedEvents(false);
        // The result is 2 in both rounds: a veto keeps the window open but does not take the
        // result back.
        EXPECT_EQ(dialogRCPtr->GetResult(), 2);
        EXPECT_EQ(mWindow.services.modalEnds, veto ? std::vector<int32_t>{} : std::vector<int32_t>{2});
    }
    // Ends the registration while both the listener and the dialog still exist.
    listenerRCPtr->UnregisterAll();
}

TEST_F(RootWindowInputTest, AnIdlePassWithNothingToDoAsksForNoRepaintAndWantsNoMore)
{
    // Uses up the work that setting up the tree left behind, so that the next pass really has
    // nothing to do.
    Root().ProcessQueuedEvents(true);
    mWindow.services.invalidations.clear();
    mWindow.services.invalidateAllCount = 0;
    EXPECT_FALSE(Root().ProcessQueuedEvents(true));
    // The application's own pass has to come to the same answer as the window's, otherwise it
    // would keep asking for idle time.
    EXPECT_FALSE(mAppRCPtr->OnIdle(true));
    EXPECT_TRUE(mWindow.services.invalidations.empty());
    EXPECT_EQ(mWindow.services.invalidateAllCount, 0);

    // A pending layout is work done: more may follow.
    Root().RequestLayout(mARCPtr);
    // True asks for another pass, although this one has already emptied the queue.
    EXPECT_TRUE(mAppRCPtr->OnIdle(false));
    EXPECT_EQ(Root().GetPendingLayoutCount(), 0u);
}

TEST_F(RootWindowInputTest, CursorCaretAndMoveReportsGoThroughTheWindowServices)
{
    const CursorHandle arrow = mAppRCPtr->GetCursor(QSW("UI_CURSOR_ARROW"));
    const CursorHandle drop = mAppRCPtr->GetCursor(QSW("UI_CURSOR_DROP_MOVE"));
    Root().SetCursor(drop);
    // SetCursor returns the cursor it replaces, and null stands for the arrow.
    EXPECT_EQ(Root().SetCursor(nullptr), drop);
    EXPECT_EQ(mWindow.services.cursor, arrow);

    int caret = 0;
    // The caret goes by the control's own focus condition. Showing it for a, which has none, is
    // ignored, while hiding it goes through even for a; two of the three calls reach the services.
    mBRCPtr->SetHasFocus(true);
    Root().UpdateCaret(true, mARCPtr, &caret);
    Root().UpdateCaret(true, mBRCPtr, &caret);
    Root().UpdateCaret(false, mARCPtr, &caret);
    EXPECT_EQ(mWindow.services.caretCalls,
              (std::vector<FakeWindowServices::CaretCall>{{true, &caret}, {false, &caret}}));

    Root().OnWindowMoved({10, 20, 300, 200});
    EXPECT_EQ(Root().GetLastMovedRect(), (IntRect{10, 20, 300, 200}));

    // Without services the window answers with neutral values: no cursor, no buttons and the point
    // (0, 0).
    RCPtr<LRootWindow> bareRCPtr(new LRootWindow(nullptr, nullptr));
    EXPECT_EQ(bareRCPtr->SetCursor(drop), nullptr);
    EXPECT_EQ(bareRCPtr->GetMouseButtons(), 0u);
    EXPECT_EQ(bareRCPtr->GetCursorPosition(), (IntPoint{0, 0}));
}

TEST_F(RootWindowInputTest, ModifiersButtonsAndCursorComeFromTheWindowWhileActiveElseTheApplication)
{
    // The modifiers come from the application's key state even though the window is active; only
    // the cursor and the buttons depend on that.
    mAppRCPtr->KeyState().SetModifierFlags(KeyCode::kFlagCtrl | KeyCode::kFlagAlt);
    EXPECT_EQ(Root().GetModifierKeys(), LRootWindow::kModifierCtrl | LRootWindow::kModifierAlt);

    mWindow.services.screenOrigin = {100, 50};
    mWindow.services.cursorPosition = {7, 8};
    mWindow.services.mouseButtons = 4;
    EXPECT_EQ(Root().GetCursorPosition(), (IntPoint{7, 8}));
    EXPECT_EQ(Root().GetMouseButtons(), 4u);

    mWindow.services.active = false;
    // The system's cursor is in screen coordinates, so the window takes off its origin: (130, 90)
    // less (100, 50) is (30, 40).
    mAppRCPtr->SetSystemCursorPos({130, 90});
    mAppRCPtr->KeyState().SetMouseButtons(1);
    EXPECT_EQ(Root().GetCursorPosition(), (IntPoint{30, 40}));
    EXPECT_EQ(Root().GetMouseButtons(), 1u);
}

// Tab past the last control of a window moves to the next window of the application.
TEST(RootWindowFocusBetweenWindows, TabMovesToTheNextWindowAndShiftTabToThePreviousWrapping)
{
    struct Case {
        const char* name;
        int32_t from;
        bool shift;
        int32_t focused; // the window asked to take the focus; -1 none
    };
    const Case kCases[] = {
        {"Tab from the first", 0, false, 1},
        {"Shift+Tab from the first wraps to the last", 0, true, 2},
        {"Tab from the last wraps to the first", 2, false, 0},
        {"Shift+Tab from the middle", 1, true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        TestWindow* windows[] = {&appRCPtr->OpenWindow(), &appRCPtr->OpenWindow(), &appRCPtr->OpenWindow()};
        // Exactly one window is active, the one the key comes from; an active window would not be
        // asked to take the focus.
        for (TestWindow* window : windows)
            window->services.active = window == windows[c.from];
        // 9 is the character code of Tab; the Shift flag alone decides the direction.
        const RCPtr<LKeyParam> keyRCPtr(
            new LKeyParam(KeyCode::FromCharMessage(9, c.shift ? KeyCode::kFlagShift : 0), true));
        windows[c.from]->rootRCPtr->MoveFocusToNextWindow(keyRCPtr);
        // Checks each window, so a request sent to a second window fails the case too.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(windows[i]->services.focusRequests, i == c.focused ? 1 : 0) << "window " << i;
    }
}

TEST(RootWindowFocusBetweenWindows, TwoWindowsShiftTabFromTheFirstGoesToTheLast)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestWindow& first = appRCPtr->OpenWindow();
    TestWindow& last = appRCPtr->OpenWindow();
    // The target has to be inactive, or the window would not be asked.
    last.services.active = false;
    first.rootRCPtr->MoveFocusToNextWindow(
        RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage(9, KeyCode::kFlagShift), true)));
    EXPECT_EQ(last.services.focusRequests, 1);
    EXPECT_EQ(first.services.focusRequests, 0);

    // Nothing from an inactive or modal window, nor towards one that is active.
    struct Case {
        const char* name;
        bool fromActive;
        bool fromModal;
        bool toActive;
    };
    // Each case breaks one condition: the sender is inactive, the sender is modal, or the target
    // is already active. In all three the request must not be made.
    const Case kCases[] = {{"inactive", false, false, false}, {"modal", true, true, false}, {"to active", true, false, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        first.services.active = c.fromActive;
        first.services.modal = c.fromModal;
        last.services.active = c.toActive;
        last.services.focusRequests = 0;
        first.rootRCPtr->MoveFocusToNextWindow(
            RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage(9, 0), true)));
        EXPECT_EQ(last.services.focusRequests, 0);
    }
}

TEST(RootWindowFocusBetweenWindows, TheOnlyWindowGoesRoundToItsFirstOrLastCandidate)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestWindow& window = appRCPtr->OpenWindow();
    Log log;
    LogControlRCPtr rootRCPtr = LInputLogControl::Make(nullptr, "root", {0, 0, 640, 480}, &log);
    window.rootRCPtr->SetRootControl(rootRCPtr);
    for (const bool shift : {false, true}) {
        log.clear();
        window.rootRCPtr->MoveFocusToNextWindow(
            RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage(9, shift ? KeyCode::kFlagShift : 0), true)));
        // The only window keeps the focus to itself: the old holder gives it up first, then the
        // root control looks for a candidate from the front for Tab and from the back for
        // Shift+Tab.
        EXPECT_EQ(log, (Log{"root:KillFocus", shift ? "root:SetFocus(0)" : "root:SetFocus(1)"}));
    }
    // The log is destroyed before the application, and the root control writes Destroy into it, so
    // the control has to go first.
    window.rootRCPtr->SetRootControl(nullptr);
}

TEST(RootWindowOwner, TheOwnerIsTheWindowWhoseHandleIsTheParentHandle)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestWindow& main = appRCPtr->OpenWindow();
    TestWindow& dialog = appRCPtr->OpenWindow();
    // The addresses of two local values serve as two distinct handles that are not null; they are
    // only compared.
    int handles[2];
    main.services.windowHandle = reinterpret_cast<Platform::WindowHandle>(&handles[0]);
    dialog.services.windowHandle = reinterpret_cast<Platform::WindowHandle>(&handles[1]);
    EXPECT_FALSE(dialog.rootRCPtr->FindOwnerRootWindow()) << "no parent";
    dialog.services.parentWindowHandle = main.services.windowHandle;
    EXPECT_EQ(dialog.rootRCPtr->FindOwnerRootWindow().Get(), main.rootRCPtr.Get());
    // The relation runs one way: the main window has no parent handle and so no owner.
    EXPECT_FALSE(main.rootRCPtr->FindOwnerRootWindow());
}

// While the user sizes the window, the size stays within the root control's limits,
// solved against the virtual screen where it lies, and never below 1 x 1.
TEST(RootWindowAdjustSize, StaysWithinTheLimitsAndNeverBelowOnePixel)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestWindow& window = appRCPtr->OpenWindow();
    LRootWindow& root = *window.rootRCPtr;

    struct Case {
        IntPoint proposed;
        IntPoint adjusted;
        int32_t changed;
    };
    // Each axis is raised by itself: (5, -3) keeps its width and becomes (5, 1). The number
    // returned is 1 when the size was changed and 0 when it was left alone.
    const Case kWithoutRoot[] = {{{0, 0}, {1, 1}, 1}, {{5, -3}, {5, 1}, 1}, {{300, 200}, {300, 200}, 0}};
    for (const Case& c : kWithoutRoot) {
        SCOPED_TRACE(Text(c.proposed));
        // A copy, because AdjustWindowSize writes its result into the argument and the case must
        // keep the proposed size.
        IntPoint size = c.proposed;
        EXPECT_EQ(root.AdjustWindowSize(size), c.changed);
        EXPECT_EQ(size, c.adjusted);
    }

    Log log;
    LogControlRCPtr controlRCPtr = LInputLogControl::Make(nullptr, "root", {0, 0, 640, 480}, &log);
    root.SetRootControl(controlRCPtr);
    for (uint32_t axis = 0; axis < 2; ++axis)
        controlRCPtr->SetSizeLimits(axis, {LimitReference::Self, WString(), 0.0f, 100.0},
                                    {LimitReference::Self, WString(), 0.0f, 900.0});
    // With 100 to 900 on both axes, (1000, 20) is cut in width and raised in height in one call,
    // giving (900, 100).
    const Case kLimited[] = {
        {{500, 400}, {500, 400}, 0}, {{50, 400}, {100, 400}, 1}, {{1000, 20}, {900, 100}, 1}};
    for (const Case& c : kLimited) {
        SCOPED_TRACE(Text(c.proposed));
        IntPoint size = c.proposed;
        EXPECT_EQ(root.AdjustWindowSize(size), c.changed);
        EXPECT_EQ(size, c.adjusted);
    }
    root.SetRootControl(nullptr);
}

// A root control sized to the far edge of the screen: with a monitor left of and above
// the primary one the virtual screen starts below 0, and that edge lies at its origin
// plus its size, not at its size.
TEST(RootWindowAdjustSize, SolvesAgainstTheVirtualScreenAtItsOwnOrigin)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    // The far edges are origin plus size: -1920 + 3840 = 1920 and -200 + 1280 = 1080. Taking the
    // size alone would put them at 3840 and 1280.
    appRCPtr->SetVirtualScreenRect({-1920, -200, 3840, 1280});
    TestWindow& window = appRCPtr->OpenWindow();
    window.services.screenOrigin = {100, 50};
    LRootWindow& root = *window.rootRCPtr;
    Log log;
    LogControlRCPtr controlRCPtr = LInputLogControl::Make(nullptr, "root", {0, 0, 640, 480}, &log);
    root.SetRootControl(controlRCPtr);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        // Both records are read first because SetPlacement takes them together; the position goes
        // back as it was and only the size is changed.
        ASSERT_EQ(controlRCPtr->GetPlacement(axis, position, size), QS_S_OK);
        size.reference = SizeReference::Parent;
        size.relOffset = 1.0f;
        size.absOffset = 0.0;
        controlRCPtr->SetPlacement(axis, position, size);
    }
    IntPoint size{500, 400};
    // The proposed size has no part in the result, since the control's size depends on the screen
    // alone.
    EXPECT_EQ(root.AdjustWindowSize(size), 1);
    // Right edge 1920 and bottom edge 1080 on the screen, seen from a client origin at
    // (100, 50).
    EXPECT_EQ(size, (IntPoint{1820, 1030}));
    root.SetRootControl(nullptr);
}

} // namespace RootWindowInputTests

namespace QS::SkinModelTesting {
namespace RootWindowInputTests {

// Adds nothing to its base; gtest takes the suite's name from the class, so these tests get a
// suite of their own.
class RootWindowSkinTest : public TestSkinWindowTest {};

TEST_F(RootWindowSkinTest, CreateRootControlInstallsTheSkinsControlOfThatNameWithItsWindowHotKeys)
{
    // Has to come first: mWindow is used from the next line on.
    OpenWindowAt(96);
    LRootWindow& root = *mWindow->rootRCPtr;
    EXPECT_EQ(root.CreateRootControl(WString(QSW("main"))), QS_S_OK);
    ASSERT_TRUE(root.GetRootControl());
    EXPECT_EQ(root.GetRootControl()->GetName(), WString(QSW("main")));
    EXPECT_EQ(root.GetRootControl()->GetRootWindow().Get(), &root);
    EXPECT_TRUE(root.GetHotKeyManager()->GetKeyBindingMap().IsBound(QSW("NID_TEST_SAVE")));

    // A name the skin does not have leaves the window without a root control.
    EXPECT_EQ(root.CreateRootControl(WString(QSW("no such control"))), QS_S_OK);
    // The call above still answers QS_S_OK, so success says nothing about a control being there;
    // callers have to look at GetRootControl.
    EXPECT_FALSE(root.GetRootControl());
    EXPECT_TRUE(root.GetHotKeyManager()->GetKeyBindingMap().IsEmpty());

    // Installs a control again, so that the empty name on the next line has something to remove.
    EXPECT_EQ(root.CreateRootControl(WString(QSW("main"))), QS_S_OK);
    EXPECT_EQ(root.CreateRootControl(WString()), QS_S_OK);
    EXPECT_FALSE(root.GetRootControl());
}

TEST_F(RootWindowSkinTest, AControlMadeForTheWindowRegistersItsIdlePassesOnceItIsTheRoot)
{
    OpenWindowAt(96);
    LRootWindow& root = *mWindow->rootRCPtr;
    RCPtr<LControl> mainRCPtr;
    // Made for this window but not yet its root control, which is the state the test is about.
    mFactoryRCPtr->CreateNamedControl(mainRCPtr, WString(QSW("main")), nullptr, mWindow->rootRCPtr);
    ASSERT_TRUE(mainRCPtr);
    // The wish is kept although the window does not take the client yet; SetRootControl makes up
    // for it below without a second call.
    mainRCPtr->AddIdleClient();
    EXPECT_FALSE(root.HasClient(mainRCPtr.Get())) << "the window has no root control yet";
    root.SetRootControl(mainRCPtr);
    EXPECT_TRUE(root.HasClient(mainRCPtr.Get()));
    // Signs off while the control is still the root control and can reach its window.
    mainRCPtr->RemoveIdleClient();
    root.SetRootControl(nullptr);
}

} // namespace RootWindowInputTests
} // namespace QS::SkinModelTesting
