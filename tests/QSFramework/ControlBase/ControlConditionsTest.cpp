// The condition mask of a control and its announcement: the bits each condition sets,
// the notifications a change sends and their order, the hook and drag steps around
// them, the cursor, the hover refresh and the children that follow an enabled or
// visible change.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace ControlConditionsTests {

using TestSupport::NotificationRecorder;
using TestSupport::TestApplication;

// The general notification and the nine specific ones, so a recorder listening to all of them also
// catches any that should not have been sent. The strings must match the sent ids letter for
// letter, including the spelling of the visibility id.
const std::initializer_list<const WChar*> kConditionIds = {
    QSW("NID_CONDITION_CHANGE"),          QSW("NID_HAS_FOCUS_CONDITION_CHANGE"),
    QSW("NID_CONTAINS_FOCUS_CONDITION_CHANGE"), QSW("NID_HOVER_CONDITION_CHANGE"),
    QSW("NID_CAPTURE_CONDITION_CHANGE"),  QSW("NID_LEFT_DRAG_CONDITION_CHANGE"),
    QSW("NID_MIDDLE_DRAG_CONDITION_CHANGE"), QSW("NID_RIGHT_DRAG_CONDITION_CHANGE"),
    QSW("NID_ENABLED_CONDITION_CHANGE"),  QSW("NID_VISIBLITY_CONDITION_CHANGE"),
};

// A control whose condition fields the test sets directly, and which writes its hook and
// drag steps into a log the test may share with a listener.
class LProbeControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    // The layout is in place before the control joins the parent, so the parent counts a
    // control that does not clip from the start.
    static RCPtr<LProbeControl> Make(const RCPtr<LControl>& parentRCPtr, const WChar* name,
                                     const DoubleRect& rect = {0, 0, 20, 10}, bool clip = true)
    {
        RCPtr<LProbeControl> controlRCPtr(new LProbeControl(WString(name)));
        controlRCPtr->mLayoutRCPtr = new LLayoutDescriptor;
        controlRCPtr->mLayoutRCPtr->clip = clip;
        controlRCPtr->mRect = rect;
        // A null parent leaves the control as the top of its own tree. Joining comes last, once
        // the name, layout and rectangle are set.
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        return controlRCPtr;
    }

    // Gives direct write access to the flags. Setting one changes what GetConditions returns at
    // once, but nothing is announced until NotifyConditionChanges runs or a setter such as
    // SetHighlighted triggers it. This lets a test change several flags and have them announced
    // together.
    Conditions& Flags() { return mConditions; }
    void SetPressPoint(const DoublePoint& point) { mPressPoint = point; }
    void SetTestCursor(CursorHandle cursor) { mCursor = cursor; }
    void SetTestDragMode(int32_t mode) { mDragMode = mode; }
    void SetFocusScope(bool scope) { mFocusScope = scope; }

    // Logs both masks in decimal, so 0xC00 appears as 3072 and 0xC80 as 3200 in the expected logs.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override
    {
        if (log != nullptr)
            log->push_back("hook " + std::to_string(conditionsRCPtr->GetPreviousMask()) + "->" +
                           std::to_string(conditionsRCPtr->GetCurrentMask()));
    }
    // Only logs and reports success. The base version is not called, so no real drag move starts
    // and the tests see just the moment of the call. EndDragMove does the same.
    Result BeginDragMove() override
    {
        if (log != nullptr)
            log->push_back("begin drag");
        return QS_S_OK;
    }
    Result EndDragMove() override
    {
        if (log != nullptr)
            log->push_back("end drag");
        return QS_S_OK;
    }

    // Not owned. While it is null, the hooks and drag steps leave no trace.
    std::vector<std::string>* log = nullptr;
};

// Writes the ids it hears into a log shared with the control's hooks.
class LLogListener : public LNotificationClient {
public:
    // Keeps a reference to the caller's log, which must outlive the listener. Sharing one vector
    // with the control is what makes the order between hooks and notifications visible.
    explicit LLogListener(std::vector<std::string>& log) : mLog(log) {}
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        mLog.push_back(WString(notificationRCPtr->GetId()).ToUtf8().GetString());
    }

private:
    std::vector<std::string>& mLog;
};

// Works out the mask from the fields alone, without any announcement. A shown and enabled control
// starts at 0xC00, made of 0x400 for enabled and 0x800 for visible, and each row adds or removes
// bits from there. Enabled and visible also depend on the parent, and a control or parent without
// width or height counts as not visible.
TEST(ControlConditions, MaskHasOneBitPerCondition)
{
    using C = LControl::Conditions;
    struct Case {
        const char* name;
        std::function<void(LProbeControl& child, LProbeControl& parent)> setUp;
        uint32_t mask;
    };
    const Case cases[] = {
        {"shown and enabled", [](LProbeControl&, LProbeControl&) {}, 0xC00},
        {"has focus", [](LProbeControl& c, LProbeControl&) { c.Flags().hasFocus = true; }, 0xC01},
        {"contains focus", [](LProbeControl& c, LProbeControl&) { c.Flags().containsFocus = true; }, 0xC02},
        {"hover sets its bit and hover-or-highlighted",
         [](LProbeControl& c, LProbeControl&) { c.Flags().hover = true; }, 0x1C04},
        {"highlighted only hover-or-highlighted", [](LProbeControl& c, LProbeControl&) { c.Flags().highlighted = true; },
         0x1C00},
        {"captured", [](LProbeControl& c, LProbeControl&) { c.Flags().captured = true; }, 0xC08},
        {"pressed buttons",
         [](LProbeControl& c, LProbeControl&) {
             C& f = c.Flags();
             // The three pressed bits are 0x10, 0x20 and 0x40, which add up to 0x70 on top of
             // 0xC00.
             f.leftPressed = f.middlePressed = f.rightPressed = true;
         },
         0xC70},
        {"dragging buttons",
         [](LProbeControl& c, LProbeControl&) {
             C& f = c.Flags();
             // The three drag bits are 0x80, 0x100 and 0x200, together 0x380. They are separate
             // from the pressed bits, so a dragging button need not count as pressed.
             f.leftDrag = f.middleDrag = f.rightDrag = true;
         },
         0xF80},
        {"hit-test exclusion is no condition", [](LProbeControl& c, LProbeControl&) { c.Flags().hitTestExcluded = true; },
         0xC00},
        {"own layout disabled", [](LProbeControl& c, LProbeControl&) { c.Layout().enabled = false; }, 0x800},
        {"parent disabled", [](LProbeControl&, LProbeControl& p) { p.Layout().enabled = false; }, 0x800},
        {"own layout hidden", [](LProbeControl& c, LProbeControl&) { c.Layout().visible = false; }, 0x400},
        {"no width", [](LProbeControl& c, LProbeControl&) { c.SetTestRect({0, 0, 0, 10}); }, 0x400},
        {"parent hidden", [](LProbeControl&, LProbeControl& p) { p.Layout().visible = false; }, 0x400},
        {"parent with no height", [](LProbeControl&, LProbeControl& p) { p.SetTestRect({0, 0, 50, 0}); }, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new pair of controls, so no flag carries over from the row before. The
        // parent has an area of its own, since an empty one would hide the child.
        auto parentRCPtr = LProbeControl::Make(nullptr, QSW("parent"), {0, 0, 50, 50});
        auto childRCPtr = LProbeControl::Make(parentRCPtr, QSW("child"));
        c.setUp(*childRCPtr, *parentRCPtr);
        EXPECT_EQ(childRCPtr->GetConditions(), c.mask);
    }
}

TEST(ControlConditions, ConditionQueriesWalkTheAncestors)
{
    auto topRCPtr = LProbeControl::Make(nullptr, QSW("top"), {0, 0, 50, 50});
    auto middleRCPtr = LProbeControl::Make(topRCPtr, QSW("middle"));
    auto leafRCPtr = LProbeControl::Make(middleRCPtr, QSW("leaf"));

    topRCPtr->Layout().visible = false;
    topRCPtr->Layout().enabled = false;
    // With false the query looks at the control alone, with true it also asks every ancestor. The
    // leaf's own layout is shown and enabled, so only the walk up to top can turn the answer
    // around.
    EXPECT_TRUE(leafRCPtr->IsVisible(false));
    EXPECT_FALSE(leafRCPtr->IsVisible(true));
    EXPECT_TRUE(leafRCPtr->IsEnabled(false));
    EXPECT_FALSE(leafRCPtr->IsEnabled(true));

    // The focus-scope walk: an ancestor's flag counts up to the first scope, whose own
    // flag still counts.
    struct Case {
        const char* name;
        // The middle control is the only one that can be a scope here. With top flagged, a scope
        // at middle makes the leaf's recursive answer false; with middle flagged as well as being
        // the scope, the answer is true.
        bool topNotFocusable, middleNotFocusable, middleScope, leafNotFocusable;
        bool recursive;
    };
    const Case cases[] = {
        {"all focusable", false, false, false, false, false},
        {"own flag", false, false, false, true, true},
        {"top's flag reaches down", true, false, false, false, true},
        {"a scope shields from above", true, false, true, false, false},
        {"the scope's own flag counts", false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value passed to SetFocusable is the one IsNotFocusable(false) returns, so true here
        // means that the control cannot take the focus. Top is still hidden and disabled from the
        // checks above, which has no effect on these answers.
        topRCPtr->SetFocusable(c.topNotFocusable);
        middleRCPtr->SetFocusable(c.middleNotFocusable);
        middleRCPtr->SetFocusScope(c.middleScope);
        leafRCPtr->SetFocusable(c.leafNotFocusable);
        EXPECT_EQ(leafRCPtr->IsNotFocusable(false), c.leafNotFocusable);
        EXPECT_EQ(leafRCPtr->IsNotFocusable(true), c.recursive);
    }
}

// One control, its announcements recorded; the fixture primes the mask so that a row
// sees only what its own step changes.
class AnnouncedControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        parentRCPtr = LProbeControl::Make(nullptr, QSW("parent"), {0, 0, 100, 100});
        controlRCPtr = LProbeControl::Make(parentRCPtr, QSW("control"));
        // Announcing on the parent is enough to prime the child as well, because a change of
        // enabled or visible is passed down. The recorder starts listening only afterwards, so it
        // does not hear the priming.
        parentRCPtr->NotifyConditionChanges();
        ASSERT_TRUE(recorderRCPtr->Listen(controlRCPtr, kConditionIds));
    }

    RCPtr<LProbeControl> parentRCPtr;
    RCPtr<LProbeControl> controlRCPtr;
    RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
};

// A row lists the ids in the order sent, then the two masks kept in the control's parameter. The
// specific ids come from the bits that differ between these masks. If nothing differs, nothing is
// sent and the parameter keeps the masks of the last real change, as in the second row.
TEST_F(AnnouncedControl, EachChangeSendsTheGeneralThenOnePerCondition)
{
    using C = LControl::Conditions;
    struct Case {
        const char* name;
        std::function<void(LProbeControl&)> change;
        std::vector<std::string> ids;
        uint32_t previous, current;
    };
    const std::string kAny = "NID_CONDITION_CHANGE";
    // Rows run in order on the same control.
    const Case cases[] = {
        {"highlighting without hover does not set the hover bit",
         [](LProbeControl& c) { c.SetHighlighted(true); },
         {kAny, "NID_HOVER_CONDITION_CHANGE"}, 0xC00, 0x1C00},
        {"highlighting again changes nothing", [](LProbeControl& c) { c.SetHighlighted(true); }, {}, 0xC00, 0x1C00},
        {"hover while highlighted: the hover notification follows hover-or-highlighted",
         [](LProbeControl& c) {
             // Highlighting has already set 0x1000, so hover adds only its own bit 0x4. The hover
             // notification watches 0x1000, which stays as it was, and so only the general one
             // goes out.
             c.Flags().hover = true;
             c.NotifyConditionChanges();
         },
         {kAny}, 0x1C00, 0x1C04},
        {"the per-condition notifications go out in their fixed order",
         [](LProbeControl& c) {
             C& f = c.Flags();
             f.hover = false;
             // These flags are written silently and go out with the SetHighlighted call below. The
             // new mask is 0xC00 + 0x1 + 0x8 + 0x10 + 0x40 + 0x100 = 0xD59. The right button is
             // only pressed and the middle one only dragging, yet each sends its drag
             // notification, because press and drag of a button share one id.
             f.hasFocus = f.captured = f.leftPressed = f.middleDrag = f.rightPressed = true;
             c.SetHighlighted(false);
         },
         {kAny, "NID_HAS_FOCUS_CONDITION_CHANGE", "NID_HOVER_CONDITION_CHANGE", "NID_CAPTURE_CONDITION_CHANGE",
          "NID_LEFT_DRAG_CONDITION_CHANGE", "NID_MIDDLE_DRAG_CONDITION_CHANGE", "NID_RIGHT_DRAG_CONDITION_CHANGE"},
         0x1C04, 0xD59},
        {"a press turning into a drag is one left-drag notification",
         [](LProbeControl& c) {
             // Both bits of the left button change at once, 0x10 goes and 0x80 comes, so 0xD59
             // becomes 0xDC9. Announcing after each line instead would send the left-drag
             // notification twice.
             c.Flags().leftPressed = false;
             c.Flags().leftDrag = true;
             c.NotifyConditionChanges();
         },
         {kAny, "NID_LEFT_DRAG_CONDITION_CHANGE"}, 0xD59, 0xDC9},
        {"focus moving from the control to a descendant",
         [](LProbeControl& c) {
             // Bit 0x1 is exchanged for 0x2. Unlike the two bits of a button, these have an id
             // each, so one announcement sends two specific notifications.
             c.Flags().hasFocus = false;
             c.Flags().containsFocus = true;
             c.NotifyConditionChanges();
         },
         {kAny, "NID_HAS_FOCUS_CONDITION_CHANGE", "NID_CONTAINS_FOCUS_CONDITION_CHANGE"}, 0xDC9, 0xDCA},
        {"disabling", [](LProbeControl& c) { c.SetEnabled(false); }, {kAny, "NID_ENABLED_CONDITION_CHANGE"}, 0xDCA,
         0x9CA},
        {"hiding, spelled as listeners expect it", [](LProbeControl& c) { c.SetVisible(false); },
         {kAny, "NID_VISIBLITY_CONDITION_CHANGE"}, 0x9CA, 0x1CA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the record is cleared. The control keeps its flags and masks, which is why each
        // row's previous mask is the current mask of the last row that changed something.
        recorderRCPtr->Clear();
        c.change(*controlRCPtr);
        EXPECT_EQ(recorderRCPtr->Ids(), c.ids);
        EXPECT_EQ(controlRCPtr->GetConditionsParam()->GetPreviousMask(), c.previous);
        EXPECT_EQ(controlRCPtr->GetConditionsParam()->GetCurrentMask(), c.current);
    }
}

TEST_F(AnnouncedControl, PayloadIsTheControlsOwnParameterWithThePressPoint)
{
    // The press point is set before the change, since the notifications carry it. The general and
    // the specific notification show the same sender and the same point.
    controlRCPtr->SetPressPoint({3, 4.5});
    controlRCPtr->SetHighlighted(true);
    const std::vector<NotificationRecorder::Entry> expected = {
        {"NID_CONDITION_CHANGE", controlRCPtr.Get(), "(3, 4.5)"},
        {"NID_HOVER_CONDITION_CHANGE", controlRCPtr.Get(), "(3, 4.5)"},
    };
    EXPECT_EQ(recorderRCPtr->Entries(), expected);
    // The same parameter object is used for every announcement. A listener that keeps the pointer
    // will therefore see its masks change with the next announcement and must copy what it wants
    // to remember.
    const RCPtr<LConditionsParam> firstRCPtr = controlRCPtr->GetConditionsParam();
    controlRCPtr->SetHighlighted(false);
    EXPECT_EQ(controlRCPtr->GetConditionsParam().Get(), firstRCPtr.Get());
}

// Puts the control's hooks and the listener's notifications in one log to fix their order. When a
// drag is gained, the drag move begins last, after everyone has been told; when it is lost, the
// drag move ends first, before even the hook. With drag mode 0 neither step is called. The left
// drag bit 0x80 takes the mask from 3072 to 3200 and back.
TEST_F(AnnouncedControl, HookComesFirstAndTheDragModeFramesTheLeftDrag)
{
    std::vector<std::string> log;
    controlRCPtr->log = &log;
    RCPtr<LLogListener> listenerRCPtr(new LLogListener(log));
    listenerRCPtr->RegisterForNotification(controlRCPtr, QSW("NID_CONDITION_CHANGE"), 0);
    listenerRCPtr->RegisterForNotification(controlRCPtr, QSW("NID_LEFT_DRAG_CONDITION_CHANGE"), 0);

    struct Case {
        const char* name;
        int32_t dragMode;
        bool leftDrag;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"drag gained without a drag mode", 0, true,
         {"hook 3072->3200", "NID_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE"}},
        {"drag lost without a drag mode", 0, false,
         {"hook 3200->3072", "NID_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE"}},
        {"drag gained: the drag move begins after the notifications", 1, true,
         {"hook 3072->3200", "NID_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE", "begin drag"}},
        {"drag lost: the drag move ends before the hook", 1, false,
         {"end drag", "hook 3200->3072", "NID_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The mode has to be in place before the announcement, which is where the drag steps are
        // decided. Rows 2 and 4 rely on the drag gained in the row before them.
        controlRCPtr->SetTestDragMode(c.dragMode);
        controlRCPtr->Flags().leftDrag = c.leftDrag;
        controlRCPtr->NotifyConditionChanges();
        EXPECT_EQ(log, c.log);
    }
    // Stops the listener before the local log it writes into goes out of scope.
    listenerRCPtr->UnregisterAll();
}

TEST(ControlConditions, EnabledAndVisibleChangesReachEveryDescendantWhoseMaskChanged)
{
    auto topRCPtr = LProbeControl::Make(nullptr, QSW("top"), {0, 0, 100, 100});
    auto panelRCPtr = LProbeControl::Make(topRCPtr, QSW("panel"), {0, 0, 80, 80});
    auto firstRCPtr = LProbeControl::Make(panelRCPtr, QSW("first"));
    auto disabledRCPtr = LProbeControl::Make(panelRCPtr, QSW("disabled"));
    auto lastRCPtr = LProbeControl::Make(panelRCPtr, QSW("last"));
    auto innerRCPtr = LProbeControl::Make(lastRCPtr, QSW("inner"), {0, 0, 5, 5});
    // Disabled before the priming below, so its mask already lacks the enabled bit when the panel
    // is disabled later. That is why it is missing from the first list and present in the second.
    disabledRCPtr->Layout().enabled = false;
    topRCPtr->NotifyConditionChanges();

    const std::vector<std::pair<RCPtr<LProbeControl>, std::string>> controls = {
        {topRCPtr, "top"},           {panelRCPtr, "panel"}, {firstRCPtr, "first"},
        {disabledRCPtr, "disabled"}, {lastRCPtr, "last"},   {innerRCPtr, "inner"}};
    // Entries carry the sender as a pointer; the map turns it back into a name, so that the
    // expected lists can be read and a failure shows which control was out of place.
    std::map<const LNotificationDistributor*, std::string> names;
    auto recorderRCPtr = NotificationRecorder::Create();
    for (const auto& [controlRCPtr, name] : controls) {
        names[controlRCPtr.Get()] = name;
        recorderRCPtr->Listen(controlRCPtr, {QSW("NID_ENABLED_CONDITION_CHANGE"), QSW("NID_VISIBLITY_CONDITION_CHANGE")});
    }
    auto heard = [&] {
        std::vector<std::string> out;
        for (const NotificationRecorder::Entry& entry : recorderRCPtr->Entries())
            out.push_back(names[entry.sender] + " " + entry.id);
        // Each call takes what was heard since the last one, so every check sees only the steps
        // just before it.
        recorderRCPtr->Clear();
        return out;
    };

    // Children last first, each subtree before the next child; a child already
    // disabled has nothing to announce when its parent is disabled.
    panelRCPtr->SetEnabled(false);
    EXPECT_EQ(heard(), (std::vector<std::string>{"panel NID_ENABLED_CONDITION_CHANGE",
                                                 "last NID_ENABLED_CONDITION_CHANGE",
                                                 "inner NID_ENABLED_CONDITION_CHANGE",
                                                 "first NID_ENABLED_CONDITION_CHANGE"}));
    // The inner control's own layout was never touched. It loses the bit because the mask takes in
    // its ancestors, here the panel two levels up.
    EXPECT_EQ(innerRCPtr->GetConditions() & LControl::kConditionEnabled, 0u);

    // Hiding reaches every descendant, the disabled one too.
    panelRCPtr->SetVisible(false);
    EXPECT_EQ(heard(), (std::vector<std::string>{"panel NID_VISIBLITY_CONDITION_CHANGE",
                                                 "last NID_VISIBLITY_CONDITION_CHANGE",
                                                 "inner NID_VISIBLITY_CONDITION_CHANGE",
                                                 "disabled NID_VISIBLITY_CONDITION_CHANGE",
                                                 "first NID_VISIBLITY_CONDITION_CHANGE"}));
    // Unchanged values send nothing.
    panelRCPtr->SetVisible(false);
    panelRCPtr->SetEnabled(false);
    EXPECT_TRUE(heard().empty());
}

TEST(ControlConditions, EnablingAndShowingRepaintTheControlAndWhatFloatsAboveIt)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestSupport::TestWindow& window = appRCPtr->OpenWindow();
    auto topRCPtr = LProbeControl::Make(nullptr, QSW("top"), {0, 0, 200, 200});
    topRCPtr->SetTestRootWindow(window.rootRCPtr);
    auto controlRCPtr = LProbeControl::Make(topRCPtr, QSW("control"), {10, 20, 30, 40});
    // Outside its parent's area, so only the non-clipping pass repaints it.
    auto floatingRCPtr = LProbeControl::Make(controlRCPtr, QSW("floating"), {50, 0, 20, 20}, false);
    // The areas are in window coordinates. The floating child sits at 50, 0 inside a control at
    // 10, 20, which gives 60, 20. The control itself ends at x = 40, so repainting the control
    // alone cannot cover the child.
    const IntRect controlArea{10, 20, 30, 40};
    const IntRect floatingArea{60, 20, 20, 20};
    // True only if a single invalidated rectangle contains the whole area, edges included. Several
    // rectangles that cover it between them do not count.
    auto covered = [&](const IntRect& area) {
        for (const IntRect& rect : window.services.invalidations) {
            if (rect.x <= area.x && rect.y <= area.y && rect.x + rect.width >= area.x + area.width &&
                rect.y + rect.height >= area.y + area.height)
                return true;
        }
        return false;
    };

    struct Case {
        const char* name;
        std::function<void(LProbeControl&)> change;
        bool repaints;
    };
    // The rows run in order on one control, so each "again" row repeats the value just set and
    // must repaint nothing. The control and its floating child are expected to be repainted
    // together or not at all.
    const Case cases[] = {
        {"disabling", [](LProbeControl& c) { c.SetEnabled(false); }, true},
        {"disabling again", [](LProbeControl& c) { c.SetEnabled(false); }, false},
        {"enabling", [](LProbeControl& c) { c.SetEnabled(true); }, true},
        {"hiding: the area is taken while it is still shown", [](LProbeControl& c) { c.SetVisible(false); }, true},
        {"hiding again", [](LProbeControl& c) { c.SetVisible(false); }, false},
        {"showing", [](LProbeControl& c) { c.SetVisible(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.services.invalidations.clear();
        c.change(*controlRCPtr);
        EXPECT_EQ(covered(controlArea), c.repaints);
        EXPECT_EQ(covered(floatingArea), c.repaints);
    }
    // The setter returns the value now in force, not the one it replaced: the control was shown
    // before the first call, which still gives false.
    EXPECT_FALSE(controlRCPtr->SetVisible(false));
    EXPECT_TRUE(controlRCPtr->SetVisible(true));
    topRCPtr->SetTestRootWindow(nullptr);
}

// A root window that counts the hit tests that move the hover.
class LHitCountingRootWindow : public LRootWindow {
public:
    using LRootWindow::LRootWindow;
    // Records the point only when the hover is to be updated, so plain hit tests do not disturb
    // the counts. The base version still runs, and its result is passed on unchanged.
    RCPtr<LControl> HitTest(const IntPoint& windowPoint, IntPoint& localPoint, bool updateHover) override
    {
        if (updateHover)
            hoverHits.push_back(windowPoint);
        return LRootWindow::HitTest(windowPoint, localPoint, updateHover);
    }
    std::vector<IntPoint> hoverHits;
};

// The hover is worked out again in two situations: the hovered control is hidden while it holds no
// capture, or the capture ends with the mouse elsewhere. A control that holds the capture keeps
// the hover as it is, even when it is hidden. The rows share one control, so its flags and
// visibility carry over from row to row.
TEST(ControlConditions, HoverFollowsTheMouseWhenTheHoveredControlGoesOrLetsTheCaptureGo)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestSupport::FakeWindowServices services;
    services.cursorPosition = {7, 9};
    RCPtr<LHitCountingRootWindow> windowRCPtr(new LHitCountingRootWindow(nullptr, &services));
    auto topRCPtr = LProbeControl::Make(nullptr, QSW("top"), {0, 0, 100, 100});
    topRCPtr->SetTestRootWindow(windowRCPtr);
    auto controlRCPtr = LProbeControl::Make(topRCPtr, QSW("control"));
    topRCPtr->NotifyConditionChanges();

    struct Case {
        const char* name;
        std::function<void(LProbeControl&)> change;
        size_t hits;
    };
    const Case cases[] = {
        {"hiding a control the mouse is not over", [](LProbeControl& c) { c.SetVisible(false); }, 0},
        {"showing a hovered control", [](LProbeControl& c) {
             // The hover flag is set by hand, without moving the mouse, so the window has no hit
             // test of its own to add to the count.
             c.Flags().hover = true;
             c.SetVisible(true);
         }, 0},
        {"hiding the hovered control while it holds the capture", [](LProbeControl& c) {
             c.Flags().captured = true;
             c.SetVisible(false);
         }, 0},
        {"letting the capture go while hovered", [](LProbeControl& c) {
             // The control is still hidden from the row before, but its hover flag is set, so the
             // end of the capture asks for no new hit test.
             c.Flags().captured = false;
             c.NotifyConditionChanges();
         }, 0},
        {"showing again", [](LProbeControl& c) { c.SetVisible(true); }, 0},
        {"hiding the hovered control", [](LProbeControl& c) { c.SetVisible(false); }, 1},
        {"letting the capture go with the mouse elsewhere", [](LProbeControl& c) {
             // Two announcements in one row: first the capture is taken with the hover already
             // gone, then it is let go. Together they must cause exactly one hit test.
             c.Flags().hover = false;
             c.Flags().captured = true;
             c.NotifyConditionChanges();
             c.Flags().captured = false;
             c.NotifyConditionChanges();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windowRCPtr->hoverHits.clear();
        c.change(*controlRCPtr);
        // A fatal check, because the line below reads the first element and must not run on an
        // empty list.
        ASSERT_EQ(windowRCPtr->hoverHits.size(), c.hits);
        if (c.hits > 0) {
            // The expected point is asked from the window itself, so the check holds in whatever
            // coordinates the window reports the cursor.
            EXPECT_EQ(windowRCPtr->hoverHits[0], windowRCPtr->GetCursorPosition());
        }
    }
    topRCPtr->SetTestRootWindow(nullptr);
    // This window was built by the test and not opened through the application, so the test also
    // has to release its internal references.
    windowRCPtr->ReleaseInternalReferences();
}

// The control's cursor appears when the hover begins and stays for as long as the control is
// hovered or holds the capture. Only when both are gone does the cursor that was shown before
// return.
TEST(ControlConditions, OwnCursorShowsWhileHoveredAndTheOldOneComesBack)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestSupport::TestWindow& window = appRCPtr->OpenWindow();
    const CursorHandle before = appRCPtr->GetCursor(QSW("UI_CURSOR_NO_DROP"));
    const CursorHandle own = appRCPtr->GetCursor(QSW("UI_CURSOR_DROP_MOVE"));
    // Put in place before the first hover, because this is the cursor that has to be remembered
    // and brought back. The test can tell the two apart only if the handles differ.
    window.services.cursor = before;
    auto topRCPtr = LProbeControl::Make(nullptr, QSW("top"), {0, 0, 100, 100});
    topRCPtr->SetTestRootWindow(window.rootRCPtr);
    auto controlRCPtr = LProbeControl::Make(topRCPtr, QSW("control"));
    controlRCPtr->SetTestCursor(own);
    topRCPtr->NotifyConditionChanges();

    struct Case {
        const char* name;
        bool hover, captured;
        CursorHandle shown;
    };
    // The rows form one sequence. In the third the hover is lost but the capture still holds the
    // cursor, and the fourth restores it when the capture ends. The last two repeat the plain
    // enter and leave, to show that the old cursor is remembered anew after a restore.
    const Case cases[] = {
        {"mouse enters", true, false, own},
        {"captured while hovered keeps it", true, true, own},
        {"mouse leaves while captured keeps it", false, true, own},
        {"capture ends away from the control", false, false, before},
        {"mouse enters again", true, false, own},
        {"mouse leaves", false, false, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controlRCPtr->Flags().hover = c.hover;
        controlRCPtr->Flags().captured = c.captured;
        controlRCPtr->NotifyConditionChanges();
        EXPECT_EQ(window.services.cursor, c.shown);
    }
    topRCPtr->SetTestRootWindow(nullptr);
}

// Mouse input through the window, as the OS window delivers it, on the test skin's knob.
class SkinConditions : public SkinModelTesting::TestSkinWindowTest {};

TEST_F(SkinConditions, LeftDragConditionIsAnnouncedAtThePressTheDragAndTheRelease)
{
    RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), 96);
    ASSERT_TRUE(mainRCPtr);
    RCPtr<LControl> knobRCPtr = mainRCPtr->GetChild(QSW("knob"));
    ASSERT_TRUE(knobRCPtr);
    const DoublePoint origin = knobRCPtr->GetRootPosition();
    // The middle of the knob, from its position in the root plus half its size. The cast drops
    // fractions, which moves the point by less than one pixel.
    const IntPoint press{static_cast<int32_t>(origin.x + knobRCPtr->GetRect().width / 2),
                         static_cast<int32_t>(origin.y + knobRCPtr->GetRect().height / 2)};
    LRootWindow& window = *mWindow->rootRCPtr;
    mWindow->services.active = true;

    struct Case {
        const char* name;
        std::vector<IntPoint> moves;
        size_t notifications;
    };
    // The first row gives two notifications, for the press and for the release. In the second the
    // press turns into a drag, which adds one. Two moves are made but only three notifications are
    // expected, because a further move while dragging changes no condition bit.
    const Case cases[] = {
        {"pressed and released in place: pressed, then not", {}, 2},
        {"pressed, dragged, released: pressed, dragging instead, then neither",
         {{press.x + 20, press.y}, {press.x + 30, press.y + 5}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(knobRCPtr, {QSW("NID_LEFT_DRAG_CONDITION_CHANGE")});
        // Brings the mouse over the knob before the button goes down. The recorder listens only
        // for the left drag, so a hover change here is not counted.
        window.OnMouseMove(press, 0, 0);
        // The fake services hold the cursor position and the buttons that the window can ask for.
        // They are set before each matching event, so that the asked state and the delivered event
        // agree.
        mWindow->services.cursorPosition = press;
        mWindow->services.mouseButtons = LRootWindow::kLeftButton;
        window.OnMouseButton(LRootWindow::kPress, LRootWindow::kLeftButton, 0, press, 0);
        // Follows the moves so that the release happens where the mouse last was. Without moves it
        // stays at the press point.
        IntPoint last = press;
        for (const IntPoint& point : c.moves) {
            mWindow->services.cursorPosition = point;
            window.OnMouseMove(point, 0, 0);
            last = point;
        }
        mWindow->services.mouseButtons = 0;
        window.OnMouseButton(LRootWindow::kRelease, LRootWindow::kLeftButton, 0, last, 0);
        EXPECT_EQ(recorderRCPtr->Ids().size(), c.notifications);
        // Both bits together, because the release must clear whichever is set: the pressed bit in
        // the first row, the drag bit in the second. This also leaves the knob ready for the next
        // row.
        const uint32_t buttonBits = LControl::kConditionLeftPressed | LControl::kConditionLeftDrag;
        EXPECT_EQ(knobRCPtr->GetConditions() & buttonBits, 0u);
    }
}

} // namespace ControlConditionsTests
} // namespace QS
