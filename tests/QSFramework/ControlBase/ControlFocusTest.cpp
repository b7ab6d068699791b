// Keyboard focus along a tree of controls: who may take it, the walk along the tab
// stops, SetFocus and the chain of containsFocus, the focus moving out of hidden,
// disabled and unfocusable controls, Tab, Shift+Tab and Ctrl+Tab. After every step
// the invariants hold: at most one control has the focus, exactly its ancestors contain
// it, and the root window's focus control is that control.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace ControlFocusTests {

using TestSupport::NotificationRecorder;
using TestSupport::TestApplication;

// A control that the focus tests can build without a layout pass: Make gives it a layout and a
// rectangle directly, and the answer to whether it may take the focus depends on both. Otherwise
// it is the plain test control with a setter added for the scope flag.
class LFocusControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    // Shown at a size, focusable, at the tab stop given.
    static RCPtr<LFocusControl> Make(const RCPtr<LControl>& parentRCPtr, const WChar* name, int32_t tabStop = 0)
    {
        // The layout has to be in place first, since the tab stop is stored in it and SetFocusable
        // at the end works on that tab stop's sign.
        RCPtr<LFocusControl> controlRCPtr(new LFocusControl(WString(name)));
        controlRCPtr->mLayoutRCPtr = new LLayoutDescriptor;
        controlRCPtr->mLayoutRCPtr->tabStop = tabStop;
        // The size must not be zero: a control 0 wide and 10 high is refused the focus in
        // WhoMayTakeTheFocus.
        controlRCPtr->mRect = {0, 0, 20, 10};
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        // The argument of SetFocusable reads the other way round: true makes the control
        // unfocusable, false focusable. A tab stop of 0 or more therefore passes false here, and
        // -1 passes true. The tests below rely on this wherever SetFocusable(true) takes a
        // candidate away.
        controlRCPtr->SetFocusable(tabStop < 0);
        return controlRCPtr;
    }
    // With the flag set, an unfocusable ancestor no longer keeps this control from taking the
    // focus.
    void SetFocusScope(bool scope) { mFocusScope = scope; }
};

// Null gives the empty string, so expectations can write "" for no control, and a failure prints
// names instead of pointers.
std::string NameOf(const RCPtr<LControl>& controlRCPtr)
{
    return controlRCPtr ? std::string(controlRCPtr->GetName().ToUtf8().GetString()) : std::string();
}

// Every control of the tree below and including `control`, parents first.
void CollectTree(const RCPtr<LControl>& controlRCPtr, std::vector<RCPtr<LControl>>& out)
{
    // The parent is stored before the recursion, so the order is depth first. The list holds
    // counted references, which keep the controls alive while the checks run.
    out.push_back(controlRCPtr);
    for (uint32_t i = 0; i < controlRCPtr->GetChildCount(); ++i)
        CollectTree(controlRCPtr->GetChildAt(i), out);
}

// The name of the control with the focus ("" for none), after checking the invariants.
std::string CheckedFocus(const RCPtr<LControl>& topRCPtr, const RCPtr<LRootWindow>& windowRCPtr)
{
    // The checks use EXPECT because a fatal assertion cannot stand in a function that returns a
    // value. A broken invariant is reported and the name is still returned.
    std::vector<RCPtr<LControl>> all;
    CollectTree(topRCPtr, all);
    RCPtr<LControl> focusedRCPtr;
    for (const RCPtr<LControl>& controlRCPtr : all) {
        const LControl::Conditions& flags = controlRCPtr->GetConditionFlags();
        EXPECT_FALSE(flags.hasFocus && flags.containsFocus) << NameOf(controlRCPtr);
        if (flags.hasFocus) {
            EXPECT_FALSE(focusedRCPtr) << "both " << NameOf(focusedRCPtr) << " and " << NameOf(controlRCPtr);
            // If two controls claim the focus, the later one in tree order is kept and the checks
            // below run against it.
            focusedRCPtr = controlRCPtr;
        }
    }
    // This pass needs the holder found by the first one. For each control it climbs from the
    // holder's parent to the top and looks for that control on the way. With a1 focused, panelA
    // and top must contain the focus, while a2, panelB, b1 and b2 must not. Without a holder the
    // climb is empty, so a containsFocus flag left behind anywhere fails.
    for (const RCPtr<LControl>& controlRCPtr : all) {
        bool isAncestor = false;
        for (RCPtr<LControl> upRCPtr = focusedRCPtr ? focusedRCPtr->GetParent() : nullptr; upRCPtr;
             upRCPtr = upRCPtr->GetParent())
            isAncestor = isAncestor || upRCPtr.Get() == controlRCPtr.Get();
        EXPECT_EQ(controlRCPtr->GetConditionFlags().containsFocus, isAncestor) << NameOf(controlRCPtr);
    }
    // The window keeps its own record of the focus, which must agree with the flags in the tree.
    // The comparison is by name, so the controls of one tree need different names.
    EXPECT_EQ(NameOf(windowRCPtr->GetFocusControl()), NameOf(focusedRCPtr));
    return NameOf(focusedRCPtr);
}

// A Tab as the keyboard gives it, handed to the parent of the control it reached, as
// that control does with a Tab it does not use.
Result PressTab(const RCPtr<LControl>& fromRCPtr, uint32_t modifierFlags)
{
    // 9 is the character code of Tab. Shift and Ctrl change only the modifier flags, not the
    // character.
    RCPtr<LKeyParam> keyRCPtr(new LKeyParam(KeyCode::FromCharMessage(9, modifierFlags), true));
    // The parent receives nothing but the key, so the route is what carries the control the key
    // came from.
    keyRCPtr->GetRoute().Add(fromRCPtr);
    // The control must have a parent, which is not checked here. The result is QS_S_OK when the
    // Tab moved the focus and 1 when no other control could take it.
    return fromRCPtr->GetParent()->HandleFocusNavigationKey(keyRCPtr);
}

//   top
//     panelA (tab 0): a1 (tab 0), a2 (tab 1)
//     panelB (tab 1): b1 (tab 0), b2 (tab 1)
class FocusTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::TestWindow& window = appRCPtr->OpenWindow();
        // Without the OS window's focus the new root control is not given the focus.
        window.services.focused = false;
        windowRCPtr = window.rootRCPtr;
        // The top is attached to the window before it gets children, so each later Make adds to a
        // tree that already belongs to a window.
        topRCPtr = LFocusControl::Make(nullptr, QSW("top"));
        windowRCPtr->SetRootControl(topRCPtr);
        panelARCPtr = LFocusControl::Make(topRCPtr, QSW("panelA"), 0);
        a1RCPtr = LFocusControl::Make(panelARCPtr, QSW("a1"), 0);
        a2RCPtr = LFocusControl::Make(panelARCPtr, QSW("a2"), 1);
        panelBRCPtr = LFocusControl::Make(topRCPtr, QSW("panelB"), 1);
        // Inserted last first: the tab order, not the insertion order, decides.
        b2RCPtr = LFocusControl::Make(panelBRCPtr, QSW("b2"), 1);
        b1RCPtr = LFocusControl::Make(panelBRCPtr, QSW("b1"), 0);
        topRCPtr->NotifyConditionChanges();
    }
    void TearDown() override { windowRCPtr->SetRootControl(nullptr); }

    // Reading the focus also checks the whole tree, so a test that only compares the name covers
    // the invariants too.
    std::string Focus() { return CheckedFocus(topRCPtr, windowRCPtr); }

    // Members are released in reverse order of declaration: first the controls, then the window,
    // and the application last.
    RCPtr<TestApplication> appRCPtr{new TestApplication};
    RCPtr<LRootWindow> windowRCPtr;
    RCPtr<LFocusControl> topRCPtr, panelARCPtr, a1RCPtr, a2RCPtr, panelBRCPtr, b1RCPtr, b2RCPtr;
};

// SetFocus(true) enters a container at its first candidate and SetFocus(false) at its last. A
// container that runs out of candidates holds the focus itself: with a2 hidden and a1 disabled it
// stays on panelA, and showing a2 hands it down again. The last rows repeat this one level higher,
// where disabling panelA and hiding panelB leave only the top.
TEST_F(FocusTree, FocusMovesAndTheInvariantsHoldAfterEveryStep)
{
    struct Step {
        const char* name;
        // The actions capture by reference and run only in the loop below, so the modifier
        // constants and the fixture's controls must still exist then.
        std::function<void()> action;
        const char* focus;
    };
    const uint32_t kShift = KeyCode::kFlagShift;
    const uint32_t kCtrl = KeyCode::kFlagCtrl;
    // Rows run in order on one tree.
    const Step steps[] = {
        {"a panel gives the focus to its first child in tab order", [&] { panelARCPtr->SetFocus(true); }, "a1"},
        {"another branch, backwards: that panel's last child", [&] { panelBRCPtr->SetFocus(false); }, "b2"},
        {"back to the first panel, backwards", [&] { panelARCPtr->SetFocus(false); }, "a2"},
        {"a panel that contains the focus keeps it where it is", [&] { panelARCPtr->SetFocus(true); }, "a2"},
        {"the top forwards to the child holding the focus", [&] { topRCPtr->SetFocus(true); }, "a2"},
        {"Tab on the last child wraps to the first", [&] { PressTab(a2RCPtr, 0); }, "a1"},
        {"Tab", [&] { PressTab(a1RCPtr, 0); }, "a2"},
        {"Shift+Tab", [&] { PressTab(a2RCPtr, kShift); }, "a1"},
        {"Shift+Tab on the first child wraps to the last", [&] { PressTab(a1RCPtr, kShift); }, "a2"},
        {"Ctrl+Tab leaves the panel for the next sibling container", [&] { PressTab(a2RCPtr, kCtrl); }, "b1"},
        {"Ctrl+Shift+Tab goes back into the previous one, at its last child",
         [&] { PressTab(b1RCPtr, kCtrl | kShift); }, "a2"},
        {"hiding the focused control: the parent gives the focus to its first candidate",
         [&] { a2RCPtr->SetVisible(false); }, "a1"},
        {"disabling the last candidate: the panel takes the focus itself", [&] { a1RCPtr->SetEnabled(false); },
         "panelA"},
        {"showing a child of the focused panel hands the focus down", [&] { a2RCPtr->SetVisible(true); }, "a2"},
        {"enabling a child of a panel that only contains the focus moves nothing",
         [&] { a1RCPtr->SetEnabled(true); }, "a2"},
        {"the focused control turns unfocusable: the parent finds the next", [&] { a2RCPtr->SetFocusable(true); },
         "a1"},
        {"and the last one: the panel holds the focus", [&] { a1RCPtr->SetFocusable(true); }, "panelA"},
        {"a child of the focused panel turns focusable and takes the focus", [&] { a1RCPtr->SetFocusable(false); },
         "a1"},
        {"a control that already has the focus", [&] { a1RCPtr->SetFocus(false); }, "a1"},
        {"disabling a panel that contains the focus: the top finds the other panel",
         [&] { panelARCPtr->SetEnabled(false); }, "b1"},
        {"hiding the last panel with candidates: the top takes the focus", [&] { panelBRCPtr->SetVisible(false); },
         "top"},
        {"a disabled control asks for it: nothing can take it below, the top keeps it",
         [&] { a1RCPtr->SetFocus(true); }, "top"},
    };
    // The tree starts without a focus because SetUp marks the OS window as not focused. The first
    // row therefore shows a focus newly given, not one moved.
    EXPECT_EQ(Focus(), "");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        // The trace is still in scope here, so a broken invariant inside Focus() is reported with
        // the name of the row too.
        EXPECT_EQ(Focus(), step.focus);
    }
}

// The top contains the focus before and after the move, so its flag does not change. Only the part
// of each branch below it is updated.
TEST_F(FocusTree, FocusAcrossBranchesChangesOnlyTheChainsBelowTheCommonAncestor)
{
    a1RCPtr->SetFocus(true);
    // Listening starts after a1 has the focus, which keeps the notifications of that first move
    // out of the record.
    auto recorderRCPtr = NotificationRecorder::Create();
    for (const RCPtr<LFocusControl>& controlRCPtr : {topRCPtr, panelARCPtr, a1RCPtr, panelBRCPtr, b1RCPtr})
        recorderRCPtr->Listen(controlRCPtr,
                              {QSW("NID_HAS_FOCUS_CONDITION_CHANGE"), QSW("NID_CONTAINS_FOCUS_CONDITION_CHANGE")});

    EXPECT_EQ(b1RCPtr->SetFocus(true), QS_S_OK);
    // The old branch lets go first, innermost first; the top sends nothing.
    const std::vector<NotificationRecorder::Entry> expected = {
        {"NID_HAS_FOCUS_CONDITION_CHANGE", a1RCPtr.Get(), "(0, 0)"},
        {"NID_CONTAINS_FOCUS_CONDITION_CHANGE", panelARCPtr.Get(), "(0, 0)"},
        {"NID_CONTAINS_FOCUS_CONDITION_CHANGE", panelBRCPtr.Get(), "(0, 0)"},
        {"NID_HAS_FOCUS_CONDITION_CHANGE", b1RCPtr.Get(), "(0, 0)"},
    };
    // The whole list is compared, so an extra entry, such as one from the top, fails just as a
    // wrong order does.
    EXPECT_EQ(recorderRCPtr->Entries(), expected);
    EXPECT_EQ(Focus(), "b1");
    // The window remembers the previous holder as well as the current one.
    EXPECT_EQ(NameOf(windowRCPtr->GetLastFocusControl()), "a1");
}

TEST_F(FocusTree, RefusalToLoseTheFocusStopsEveryMove)
{
    class LClingingControl : public LFocusControl {
    public:
        using LFocusControl::LFocusControl;
        // SetFocus has to respect this answer of the present holder, whichever control asks for
        // the focus.
        bool CanLoseFocus() override { return false; }
    };
    // Make would create a plain LFocusControl, so this control is put together by hand: Place
    // supplies the layout and the size, and SetFocusable(false) makes it a candidate.
    RCPtr<LClingingControl> clingingRCPtr(new LClingingControl(WString(QSW("clinging"))));
    clingingRCPtr->Place(new LLayoutDescriptor, {0, 0, 20, 10});
    clingingRCPtr->SetParent(panelBRCPtr);
    clingingRCPtr->SetFocusable(false);

    EXPECT_EQ(clingingRCPtr->SetFocus(true), QS_S_OK);
    // A refusal is QS_E_FAIL. It differs from the 1 that SetFocus returns when there is no control
    // that could take the focus.
    EXPECT_EQ(a1RCPtr->SetFocus(true), QS_E_FAIL);
    // Asking through a container is refused in the same way, and neither failed request may leave
    // a flag changed on either branch.
    EXPECT_EQ(panelARCPtr->SetFocus(true), QS_E_FAIL);
    EXPECT_EQ(Focus(), "clinging");
    // Asking the holder itself is no move.
    EXPECT_EQ(clingingRCPtr->SetFocus(true), QS_S_OK);
}

TEST_F(FocusTree, DeactivatingTheWindowClearsTheFocusAndRestoringBringsItBack)
{
    // b2 is not the first candidate in tab order. If it comes back after the restore, the window
    // has used its memory and not searched the tree afresh.
    b2RCPtr->SetFocus(true);
    windowRCPtr->OnWindowDeactivated();
    EXPECT_EQ(Focus(), "");
    // Deactivation clears the present focus but keeps the last holder, which RestoreFocus needs.
    EXPECT_EQ(NameOf(windowRCPtr->GetLastFocusControl()), "b2");
    windowRCPtr->RestoreFocus();
    EXPECT_EQ(Focus(), "b2");
}

TEST_F(FocusTree, KillFocusClearsTheChainAndTheSameControlTakesTheFocusAgain)
{
    // Taken from the focused control itself and from a container above it.
    struct Row {
        const char* name;
        RCPtr<LFocusControl> from;
    };
    const Row rows[] = {
        {"the focused control", b2RCPtr},
        {"its panel", panelBRCPtr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both checks are fatal because a row proves nothing unless b2 really holds the focus
        // before KillFocus.
        ASSERT_EQ(b2RCPtr->SetFocus(true), QS_S_OK);
        ASSERT_EQ(Focus(), "b2");
        row.from->KillFocus();
        EXPECT_EQ(Focus(), "");
        // Flags left over from the killed focus could make this look like a request from the
        // present holder, and b2 would then not get the focus back.
        EXPECT_EQ(b2RCPtr->SetFocus(true), QS_S_OK);
        EXPECT_EQ(Focus(), "b2");
        // The focus is cleared again so that the next row starts with none, as the first row does.
        topRCPtr->KillFocus();
    }
}

TEST(ControlFocus, WhoMayTakeTheFocus)
{
    struct Case {
        const char* name;
        std::function<void(LFocusControl& panel, LFocusControl& first, LFocusControl& second)> setUp;
        // The three answers hang together: a panel takes the focus itself only while it is shown,
        // enabled and focusable and has no focusable descendant. That is why panelTakes and
        // panelHasFocusable are never both true in the table.
        bool panelTakes, panelHasFocusable, firstTakes;
    };
    const Case cases[] = {
        {"a panel of two buttons passes the focus on", [](LFocusControl&, LFocusControl&, LFocusControl&) {}, false,
         true, true},
        {"an unfocusable panel hides its buttons",
         [](LFocusControl& p, LFocusControl&, LFocusControl&) { p.SetFocusable(true); }, false, false, false},
        {"a focus scope lifts the panel's flag for what lies below",
         [](LFocusControl& p, LFocusControl& f, LFocusControl&) {
             p.SetFocusable(true);
             // The scope works only for the control that carries it. The first button may take the
             // focus although its panel is unfocusable, but the panel still reports no focusable
             // descendant.
             f.SetFocusScope(true);
         },
         false, false, true},
        {"a panel whose buttons are hidden takes the focus itself",
         [](LFocusControl&, LFocusControl& f, LFocusControl& s) {
             f.SetVisible(false);
             s.SetVisible(false);
         },
         true, false, false},
        {"a button of no size cannot take it, its sibling can",
         [](LFocusControl&, LFocusControl& f, LFocusControl&) { f.SetTestRect({0, 0, 0, 10}); }, false, true, false},
        {"a disabled panel: nothing in it", [](LFocusControl& p, LFocusControl&, LFocusControl&) { p.SetEnabled(false); },
         false, false, false},
        {"unfocusable buttons leave the panel to take it",
         [](LFocusControl&, LFocusControl& f, LFocusControl& s) {
             f.SetFocusable(true);
             s.SetFocusable(true);
         },
         true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree has no window, so these answers come from the controls alone.
        auto topRCPtr = LFocusControl::Make(nullptr, QSW("top"));
        auto panelRCPtr = LFocusControl::Make(topRCPtr, QSW("panel"));
        auto firstRCPtr = LFocusControl::Make(panelRCPtr, QSW("first"), 0);
        auto secondRCPtr = LFocusControl::Make(panelRCPtr, QSW("second"), 1);
        c.setUp(*panelRCPtr, *firstRCPtr, *secondRCPtr);
        EXPECT_EQ(panelRCPtr->CanTakeFocus(), c.panelTakes);
        EXPECT_EQ(panelRCPtr->HasFocusableDescendant(), c.panelHasFocusable);
        EXPECT_EQ(firstRCPtr->CanTakeFocus(), c.firstTakes);
        // Seen from the top, the panel counts if it takes the focus itself or has a candidate
        // below it. The scoped button is in neither group, so that row expects false here although
        // the button itself can take the focus.
        EXPECT_EQ(topRCPtr->HasFocusableDescendant(), c.panelTakes || c.panelHasFocusable);
    }
}

TEST(ControlFocus, TabStopsAreWalkedInTabOrderPastHiddenAndDisabledChildren)
{
    auto parentRCPtr = LFocusControl::Make(nullptr, QSW("parent"));
    // Insertion order differs from tab order.
    auto c2RCPtr = LFocusControl::Make(parentRCPtr, QSW("c2"), 2);
    auto c0RCPtr = LFocusControl::Make(parentRCPtr, QSW("c0"), 0);
    auto c3RCPtr = LFocusControl::Make(parentRCPtr, QSW("c3"), 3);
    auto c1RCPtr = LFocusControl::Make(parentRCPtr, QSW("c1"), 1);
    // The flags are written straight into the layout, not through SetVisible and SetEnabled, as
    // only the walk is tested here. In tab order the children are c0, c1, c2, c3, and with c1
    // hidden and c3 disabled the stops left are c0 and c2.
    c1RCPtr->Layout().visible = false;
    c3RCPtr->Layout().enabled = false;
    auto strangerRCPtr = LFocusControl::Make(nullptr, QSW("stranger"));

    struct Case {
        const char* name;
        // The start need not be a stop, but it must be a child. From the hidden c1 the walk goes
        // on from its place in the order and finds c2, while null and a stranger have no place and
        // give no result.
        RCPtr<LControl> from;
        bool backward;
        const char* next;
    };
    const Case cases[] = {
        {"forwards past a hidden child", c0RCPtr, false, "c2"},
        {"forwards past a disabled child, wrapping", c2RCPtr, false, "c0"},
        {"backwards, wrapping past a disabled child", c0RCPtr, true, "c2"},
        {"from a child that is no stop itself", c1RCPtr, false, "c2"},
        {"from nothing", nullptr, false, ""},
        {"from a control that is not a child", strangerRCPtr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameOf(parentRCPtr->GetNextTabStop(c.from, c.backward)), c.next);
    }

    // A disabled parent has no stop; an only child is its own next stop while it is one.
    parentRCPtr->Layout().enabled = false;
    EXPECT_EQ(NameOf(parentRCPtr->GetNextTabStop(c0RCPtr, false)), "");
    auto loneParentRCPtr = LFocusControl::Make(nullptr, QSW("loneParent"));
    auto onlyRCPtr = LFocusControl::Make(loneParentRCPtr, QSW("only"));
    // Walking backwards from the only child wraps round to that child itself.
    EXPECT_EQ(NameOf(loneParentRCPtr->GetNextTabStop(onlyRCPtr, true)), "only");
    onlyRCPtr->Layout().visible = false;
    EXPECT_EQ(NameOf(loneParentRCPtr->GetNextTabStop(onlyRCPtr, true)), "");
}

TEST(ControlFocus, FirstAndLastFocusableChildFollowTheTabStops)
{
    struct Case {
        const char* name;
        // Per child in tab order: 'f' focusable, 'u' shown but unfocusable, 'h' hidden.
        const char* children;
        // An empty name means that no candidate may be found. In "ufu" both ends are unfocusable,
        // so the walks from either side meet at x1.
        const char* first;
        const char* last;
    };
    // A walk along the tab stops skips hidden children and so never comes back to a hidden start.
    // In "huu" neither x1 nor x2 is a candidate, and the search must still end and return null.
    const Case cases[] = {
        {"all focusable", "fff", "x0", "x2"},
        {"the ends are not candidates", "ufu", "x1", "x1"},
        {"a hidden start with no candidate after it ends the walk", "huu", "", ""},
        {"a hidden end with no candidate before it ends the walk", "uuh", "", ""},
        {"only a hidden candidate", "uhu", "", ""},
        {"no children", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parentRCPtr = LFocusControl::Make(nullptr, QSW("parent"));
        const std::string kinds = c.children;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const std::string name = "x" + std::to_string(i);
            // The temporary WString lives until the end of this statement, so its buffer is valid
            // for the whole call to Make but not after it.
            auto childRCPtr = LFocusControl::Make(parentRCPtr, WString(name.c_str()).GetString(),
                                                  static_cast<int32_t>(i));
            if (kinds[i] == 'u')
                childRCPtr->SetFocusable(true);
            if (kinds[i] == 'h')
                childRCPtr->Layout().visible = false;
        }
        EXPECT_EQ(NameOf(parentRCPtr->GetFirstFocusableChild()), c.first);
        EXPECT_EQ(NameOf(parentRCPtr->GetLastFocusableChild()), c.last);
    }
}

// The sign of the tab stop holds the focusable state and its magnitude the position. Zero has no
// negative, so it becomes -1, and making such a control focusable again gives 1 and not 0.
TEST(ControlFocus, SetFocusableKeepsTheTabStopSignInStep)
{
    struct Case {
        const char* name;
        int32_t tabStop;
        bool argument;
        int32_t tabStopAfter;
        bool resorts;
    };
    const Case cases[] = {
        {"unfocusable from tab stop 0", 0, true, -1, true},
        {"unfocusable from a positive stop", 3, true, -3, true},
        {"focusable from -1", -1, false, 1, true},
        {"focusable from a negative stop", -4, false, 4, true},
        {"no change", 2, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parentRCPtr = LFocusControl::Make(nullptr, QSW("parent"));
        auto childRCPtr = LFocusControl::Make(parentRCPtr, QSW("child"), c.tabStop);
        // Sorting first gives a known start: if the list is unsorted afterwards, SetFocusable
        // caused it.
        parentRCPtr->GetChildren().SortOrders();
        childRCPtr->SetFocusable(c.argument);
        EXPECT_EQ(childRCPtr->Layout().tabStop, c.tabStopAfter);
        EXPECT_EQ(childRCPtr->IsFocusable(), !c.argument);
        // A changed tab stop can move the child among its siblings, so the parent's order is
        // marked for sorting. A call that changes nothing must leave it sorted.
        EXPECT_EQ(parentRCPtr->GetChildren().IsSorted(), !c.resorts);
    }
}

// Ctrl+Tab climbs as long as a level wraps.
//   top
//     outer (tab 0): o1 (tab 0), inner (tab 1): i1, i2
//     side (tab 1): s1
TEST(ControlFocus, CtrlTabClimbsWhileALevelWraps)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestSupport::TestWindow& window = appRCPtr->OpenWindow();
    // As in the fixture, an unfocused OS window keeps the focus out of the tree until a case sets
    // it.
    window.services.focused = false;
    RCPtr<LRootWindow> windowRCPtr = window.rootRCPtr;
    auto topRCPtr = LFocusControl::Make(nullptr, QSW("top"));
    windowRCPtr->SetRootControl(topRCPtr);
    auto outerRCPtr = LFocusControl::Make(topRCPtr, QSW("outer"), 0);
    auto o1RCPtr = LFocusControl::Make(outerRCPtr, QSW("o1"), 0);
    auto innerRCPtr = LFocusControl::Make(outerRCPtr, QSW("inner"), 1);
    auto i1RCPtr = LFocusControl::Make(innerRCPtr, QSW("i1"), 0);
    auto i2RCPtr = LFocusControl::Make(innerRCPtr, QSW("i2"), 1);
    auto sideRCPtr = LFocusControl::Make(topRCPtr, QSW("side"), 1);
    auto s1RCPtr = LFocusControl::Make(sideRCPtr, QSW("s1"), 0);

    const uint32_t kCtrl = KeyCode::kFlagCtrl;
    const uint32_t kShift = KeyCode::kFlagShift;
    struct Case {
        const char* name;
        RCPtr<LFocusControl> start;
        uint32_t modifiers;
        const char* focus;
    };
    // From i1 the key reaches inner. Forwards, inner is the last stop in outer, so that level
    // wraps and the search climbs to the top, where side follows outer and gives s1. Backwards, o1
    // comes before inner, so there is no climb.
    const Case cases[] = {
        {"backwards inside a nested panel: the panel's previous sibling", i1RCPtr, kCtrl | kShift, "o1"},
        {"where the level above wraps, on to the next container there", i1RCPtr, kCtrl, "s1"},
        {"from a direct child of a container", o1RCPtr, kCtrl, "s1"},
        {"backwards into a container: its last candidate, however deep", s1RCPtr, kCtrl | kShift, "i2"},
        {"wrapping at the top: the window's first candidate", s1RCPtr, kCtrl, "o1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own start, so the rows do not depend on one another.
        c.start->SetFocus(true);
        EXPECT_EQ(PressTab(c.start, c.modifiers), QS_S_OK);
        EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), c.focus);
    }
    // The tree is detached from the window before the local references go out of scope.
    windowRCPtr->SetRootControl(nullptr);
}

TEST(ControlFocus, TabPassesOverControlsThatCannotTakeTheFocus)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    RCPtr<LRootWindow> windowRCPtr = appRCPtr->OpenWindow().rootRCPtr;
    auto topRCPtr = LFocusControl::Make(nullptr, QSW("top"));
    // The tree is given its window directly here and is not made the window's root control. The
    // link is taken back at the end of the test.
    topRCPtr->SetTestRootWindow(windowRCPtr);
    auto firstRCPtr = LFocusControl::Make(topRCPtr, QSW("first"), 0);
    auto labelRCPtr = LFocusControl::Make(topRCPtr, QSW("label"), 1);
    auto emptyPanelRCPtr = LFocusControl::Make(topRCPtr, QSW("emptyPanel"), 2);
    auto lastRCPtr = LFocusControl::Make(topRCPtr, QSW("last"), 3);
    // This turns the tab stops 1 and 2 into -1 and -2. Only first and last remain candidates, so
    // Tab has to pass over both controls in between.
    labelRCPtr->SetFocusable(true);
    emptyPanelRCPtr->SetFocusable(true);

    firstRCPtr->SetFocus(true);
    EXPECT_EQ(PressTab(firstRCPtr, 0), QS_S_OK);
    EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), "last");
    EXPECT_EQ(PressTab(lastRCPtr, KeyCode::kFlagShift), QS_S_OK);
    EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), "first");

    // With no other candidate the Tab is not used and the focus stays.
    lastRCPtr->SetVisible(false);
    // Walking on from first leads only back to first. That counts as no move, so the result is 1
    // and the key stays free for other use.
    EXPECT_EQ(PressTab(firstRCPtr, 0), 1);
    EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), "first");
    topRCPtr->SetTestRootWindow(nullptr);
}

// GetNextFocusInChain is called on the parent with the child that asked. It looks for a candidate
// there first and climbs only when that level has none to offer.
TEST(ControlFocus, ARequestFromAnUnfocusableChildClimbsToAFocusableAncestor)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    RCPtr<LRootWindow> windowRCPtr = appRCPtr->OpenWindow().rootRCPtr;
    auto topRCPtr = LFocusControl::Make(nullptr, QSW("top"));
    topRCPtr->SetTestRootWindow(windowRCPtr);
    auto panelRCPtr = LFocusControl::Make(topRCPtr, QSW("panel"), 0);
    auto buttonRCPtr = LFocusControl::Make(panelRCPtr, QSW("button"), 0);
    auto labelRCPtr = LFocusControl::Make(panelRCPtr, QSW("label"), 1);
    labelRCPtr->SetFocusable(true);

    // The label is unfocusable and the panel has a candidate, so the request ends one level up, at
    // the button.
    EXPECT_EQ(panelRCPtr->GetNextFocusInChain(labelRCPtr), QS_S_OK);
    EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), "button");

    // Under an unfocusable panel the request passes it by.
    topRCPtr->KillFocus();
    // An unfocusable panel hides its buttons as well, so the button that took the focus before is
    // no candidate now and the search has to reach the top.
    panelRCPtr->SetFocusable(true);
    auto otherRCPtr = LFocusControl::Make(topRCPtr, QSW("other"), 1);
    EXPECT_EQ(panelRCPtr->GetNextFocusInChain(labelRCPtr), QS_S_OK);
    EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), "other");

    // With nothing focusable on the way up the request is dropped.
    topRCPtr->KillFocus();
    otherRCPtr->SetFocusable(true);
    // The top must be unfocusable too, because a focusable top without candidates would take the
    // focus itself.
    topRCPtr->SetFocusable(true);
    // A dropped request still returns QS_S_OK, so only the focus check below shows that nothing
    // was focused.
    EXPECT_EQ(panelRCPtr->GetNextFocusInChain(labelRCPtr), QS_S_OK);
    EXPECT_EQ(topRCPtr->SetFocus(true), 1);
    EXPECT_EQ(CheckedFocus(topRCPtr, windowRCPtr), "");
    topRCPtr->SetTestRootWindow(nullptr);
}

} // namespace ControlFocusTests
} // namespace QS
