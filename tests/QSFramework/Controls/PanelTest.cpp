// The panel's key roads over the standard skin's "panels" tree: "first", the panel
// "nestedA" ("a1", "a2"), the panel "nestedB" ("b1", a hidden and a disabled button,
// "b2"; "b2" has the local hot key F7 for NID_SIMULATE_CLICK) and "last".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace PanelTests {

using namespace TestSupport::Input;

constexpr uint32_t kVirtualKeyF5 = 0x74;
constexpr uint32_t kVirtualKeyF7 = 0x76;
constexpr uint32_t kTab = 9;

using TestSupport::Utf8;

class PanelTest : public ::testing::Test {
protected:
    // The "panels" tree under the scene's plain root control, or as the window's top
    // control itself.
    RCPtr<LControl> MakePanels(bool topLevel)
    {
        if (!topLevel) {
            // Back under the scene's own plain root when an earlier row replaced it.
            if (mScene.Root()->GetName() != WString(QSW("root"))) {
                EXPECT_EQ(mScene.Window().rootRCPtr->CreateRootControl(WString(QSW("root"))), QS_S_OK);
                mScene.Settle();
            }
            return mScene.Create(QSW("panels"));
        }
        EXPECT_EQ(mScene.Window().rootRCPtr->CreateRootControl(WString(QSW("panels"))), QS_S_OK);
        mScene.Settle();
        return mScene.Root();
    }
    RCPtr<LControl> At(const RCPtr<LControl>& panelsRCPtr, const char* path)
    {
        RCPtr<LControl> controlRCPtr = mScene.Find<LControl>(panelsRCPtr, path);
        EXPECT_TRUE(controlRCPtr) << path;
        return controlRCPtr;
    }
    std::string FocusName()
    {
        RCPtr<LControl> focusRCPtr = mScene.Window().rootRCPtr->GetFocusControl();
        return focusRCPtr ? Utf8(focusRCPtr->GetName()) : std::string("(none)");
    }
    // The clocks move on, then one idle pass of the window.
    void IdlePass(uint32_t milliseconds)
    {
        mScene.App().Clocks().Advance(milliseconds);
        mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
        mScene.Settle();
    }
    // What the two hot-key managers have posted: the window's into the window's queue,
    // the application's into the application centre.
    int32_t WindowQueued() { return mScene.Window().rootRCPtr->GetQueuedCount(); }
    int32_t ApplicationQueued() { return GetApplicationNotificationCenter()->GetQueuedCount(); }

    TestSupport::StandardControlScene mScene;
};

// Rows of (focus, Tab with modifiers) to the next focus. Hidden and disabled children
// are passed over, a nested panel hands on past its last (first) child to the next
// (previous) tab stop of its parent, and only the top panel wraps round.
TEST_F(PanelTest, TabWalksThroughNestedPanelsAndWrapsOnlyAtTheTop)
{
    struct Row {
        const char* from;
        uint32_t modifiers;
        const char* to;
    };
    const Row kRows[] = {
        {"first", 0, "nestedA/a1"},
        {"nestedA/a1", 0, "nestedA/a2"},
        {"nestedA/a2", 0, "nestedB/b1"},
        {"nestedB/b1", 0, "nestedB/b2"},
        {"nestedB/b2", 0, "last"},
        {"last", 0, "first"},
        {"first", kShift, "last"},
        {"last", kShift, "nestedB/b2"},
        {"nestedB/b2", kShift, "nestedB/b1"},
        {"nestedB/b1", kShift, "nestedA/a2"},
        {"nestedA/a2", kShift, "nestedA/a1"},
        {"nestedA/a1", kShift, "first"},
    };
    RCPtr<LControl> panelsRCPtr = MakePanels(true);
    At(panelsRCPtr, "nestedB/disabled")->SetEnabled(false);
    mScene.Play({Activate()});
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.from) + (row.modifiers != 0 ? " Shift+Tab" : " Tab"));
        ASSERT_EQ(At(panelsRCPtr, row.from)->SetFocus(true), QS_S_OK);
        ASSERT_EQ(FocusName(), Utf8(At(panelsRCPtr, row.from)->GetName()));
        mScene.Play({Character(kTab, row.modifiers)});
        EXPECT_EQ(FocusName(), Utf8(At(panelsRCPtr, row.to)->GetName()));
    }
}

// Ctrl+Tab skips the search in the nested panel and in "panels": it climbs to the plain
// root, which moves on to the next window; the only window starts again at its first
// (last) control. A panel that searched its own children would land on a2 or b2.
TEST_F(PanelTest, CtrlTabLeavesTheNestedPanelsAtOnce)
{
    struct Row {
        const char* from;
        uint32_t modifiers;
        const char* to;
    };
    const Row kRows[] = {
        {"nestedA/a1", kCtrl, "first"},
        {"nestedB/b1", kCtrl, "first"},
        {"nestedB/b1", kCtrl | kShift, "last"},
    };
    RCPtr<LControl> panelsRCPtr = MakePanels(false);
    mScene.Play({Activate()});
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.from);
        ASSERT_EQ(At(panelsRCPtr, row.from)->SetFocus(true), QS_S_OK);
        mScene.Play({Character(kTab, row.modifiers)});
        EXPECT_EQ(FocusName(), Utf8(At(panelsRCPtr, row.to)->GetName()));
    }
}

// A key nobody along the way knows climbs panel by panel and is dispatched once, by the
// first hot-key manager that binds it: the window's before the application's.
TEST_F(PanelTest, AnUnknownKeyReachesOneHotKeyManagerOnce)
{
    struct Row {
        const char* name;
        bool topLevel;
        bool boundInWindow;
        bool boundInApplication;
        int32_t windowQueued;
        int32_t applicationQueued;
    };
    const Row kRows[] = {
        {"under a plain root, bound in the application", false, false, true, 0, 1},
        {"under a plain root, bound in both", false, true, true, 1, 0},
        {"top panel, bound in the application", true, false, true, 0, 1},
        {"top panel, bound in both: the window's hot keys stay", true, true, true, 1, 0},
        {"top panel, bound nowhere", true, false, false, 0, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LControl> panelsRCPtr = MakePanels(row.topLevel);
        RCPtr<LGlobalHotKeyManager> windowManagerRCPtr = mScene.Window().rootRCPtr->GetHotKeyManager();
        RCPtr<LGlobalHotKeyManager> applicationManagerRCPtr = mScene.App().GetHotKeyManager();
        windowManagerRCPtr->GetKeyBindingMap().Clear();
        applicationManagerRCPtr->GetKeyBindingMap().Clear();
        if (row.boundInWindow)
            windowManagerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F5"))), QSW("NID_WINDOW_F5"));
        if (row.boundInApplication)
            applicationManagerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F5"))),
                                                             QSW("NID_APP_F5"));
        mScene.Play({Activate()});
        ASSERT_EQ(At(panelsRCPtr, "nestedA/a1")->SetFocus(true), QS_S_OK);
        const int32_t windowQueued = WindowQueued();
        const int32_t applicationQueued = ApplicationQueued();

        mScene.Play({KeyDown(kVirtualKeyF5)});

        EXPECT_EQ(WindowQueued() - windowQueued, row.windowQueued);
        EXPECT_EQ(ApplicationQueued() - applicationQueued, row.applicationQueued);
    }
}

// F7 is b2's local hot key. From a control outside nestedB the key climbs to the panel
// that holds nestedB, which pushes it down as NID_SIBLING_KEY; nestedB offers it to its
// own children, b2 clicks itself, and the application's binding of F7 is never reached.
TEST_F(PanelTest, ALocalHotKeyInsideANestedPanelIsFoundFromAbove)
{
    struct Row {
        const char* name;
        const char* focus;
        bool b2Enabled;
        int32_t applicationQueued;
        std::vector<std::string> b2Heard;
    };
    const Row kRows[] = {
        {"from the other nested panel", "nestedA/a1", true, 0, {"NID_LEFT_CLICK"}},
        {"from the outer panel's own child", "first", true, 0, {"NID_LEFT_CLICK"}},
        {"from b2's sibling", "nestedB/b1", true, 0, {"NID_LEFT_CLICK"}},
        {"b2 disabled: the application's binding", "nestedA/a1", false, 1, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LControl> panelsRCPtr = MakePanels(false);
        mScene.App().GetHotKeyManager()->GetKeyBindingMap().Clear();
        mScene.App().GetHotKeyManager()->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F7"))),
                                                                 QSW("NID_APP_F7"));
        RCPtr<LControl> b2RCPtr = At(panelsRCPtr, "nestedB/b2");
        b2RCPtr->SetEnabled(row.b2Enabled);
        RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = TestSupport::NotificationRecorder::Create();
        ASSERT_TRUE(recorderRCPtr->Listen(b2RCPtr, {QSW("NID_LEFT_CLICK")}));
        mScene.Play({Activate()});
        ASSERT_EQ(At(panelsRCPtr, row.focus)->SetFocus(true), QS_S_OK);
        const int32_t applicationQueued = ApplicationQueued();

        mScene.Play({KeyDown(kVirtualKeyF7)});
        IdlePass(200);

        EXPECT_EQ(ApplicationQueued() - applicationQueued, row.applicationQueued);
        EXPECT_EQ(recorderRCPtr->Ids(), row.b2Heard);
        recorderRCPtr->StopListening();
    }
}

// A panel with a parent listens for NID_SIBLING_KEY there, once; a top panel has no one
// to listen to and registers nothing.
TEST_F(PanelTest, OnlyAPanelWithAParentListensForSiblingKeys)
{
    uint32_t flags = 0;
    {
        RCPtr<LControl> panelsRCPtr = MakePanels(true);
        EXPECT_EQ(panelsRCPtr->GetRegistrationCount(), 0);
        RCPtr<LControl> nestedRCPtr = At(panelsRCPtr, "nestedA");
        EXPECT_EQ(panelsRCPtr->GetClientFlags(nestedRCPtr.Get(), QSW("NID_SIBLING_KEY"), flags), QS_S_OK);
        EXPECT_EQ(nestedRCPtr->GetRegistrationCount(), 1);
    }
    RCPtr<LControl> panelsRCPtr = MakePanels(false);
    EXPECT_EQ(mScene.Root()->GetClientFlags(panelsRCPtr.Get(), QSW("NID_SIBLING_KEY"), flags), QS_S_OK);
    EXPECT_EQ(panelsRCPtr->GetRegistrationCount(), 1);
}

} // namespace PanelTests
} // namespace QS
