// Keys at a control: local hot keys of the control and of its siblings, HandleKey, Tab,
// and the window's and the application's hot-key managers; tooltips.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ToolTip.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ControlKeysTests {

using Log = std::vector<std::string>;

using TestSupport::Utf8;
using TestSupport::Wide;

// A control made in the test: its own local hot keys ("LHK.<id>" entries), its place
// in the tab order and its focusability. It logs "<name>:HandleKey", the hot-key ids
// it receives ("<name>:<id>"), each time its parent offers it a sibling key
// ("<name>?"), and the Tab keys it is asked to move the focus for ("<name>:Tab").
struct KeyOptions {
    std::vector<std::pair<const WChar*, const WChar*>> hotKeys; // id, key text
    int32_t tabStop = 0;
    bool focusable = true;
    bool wantsTab = false;
};

class KeyControl : public LControl {
public:
    KeyControl(const WString& name, Log& log) : LControl(nullptr, name), mLog(log) {}

    static RCPtr<KeyControl> Make(const RCPtr<LControl>& parentRCPtr, const char* name, Log& log,
                                  const KeyOptions& options = {})
    {
        RCPtr<KeyControl> controlRCPtr(new KeyControl(Wide(name), log));
        RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
        layoutRCPtr->tabStop = options.tabStop;
        controlRCPtr->mLayoutRCPtr = layoutRCPtr;
        controlRCPtr->mRect = {0, 0, 50, 20};
        controlRCPtr->mNotFocusable = !options.focusable;
        controlRCPtr->mWantsTab = options.wantsTab;
        LStringTable::EntryMap entries;
        for (const auto& [id, key] : options.hotKeys)
            entries[WString(QSW("LHK.")) + WString(id)].texts[LStringTable::kEnglishLocale] = WString(key);
        controlRCPtr->mStringTableRCPtr = new LStringTable(entries);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        controlRCPtr->Initialize();
        controlRCPtr->mInitialized = true;
        return controlRCPtr;
    }

    void AttachTo(const RCPtr<LRootWindow>& rootWindowRCPtr) { mRootWindowRCPtr = rootWindowRCPtr; }
    void SetTestRect(const DoubleRect& rect) { mRect = rect; }
    void SetLayoutEnabled(bool enabled) { mLayoutRCPtr->enabled = enabled; }
    void SetToolTip(const WChar* text) { mToolTipText = WString(text); }

    Result handleKeyAnswer = 1;

    Result HandleKey(const RCPtr<LKeyParam>&) override
    {
        mLog.push_back(Name() + ":HandleKey");
        return handleKeyAnswer;
    }
    Result HandleFocusNavigationKey(const RCPtr<LKeyParam>&) override
    {
        mLog.push_back(Name() + ":Tab");
        return QS_S_OK;
    }
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const std::string id = Utf8(WString(notificationRCPtr->GetId()));
        if (id == "NID_SIBLING_KEY") {
            if (distributorRCPtr)
                mLog.push_back(Name() + "?");
        } else {
            mLog.push_back(Name() + ":" + id);
        }
        LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
    }

private:
    std::string Name() const { return Utf8(GetName()); }
    Log& mLog;
};

KeyCode Key(const WChar* text) { return KeyCode::Parse(WString(text)); }
RCPtr<LKeyParam> KeyParam(const KeyCode& key) { return RCPtr<LKeyParam>(new LKeyParam(key, true)); }

class ControlKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mAppRCPtr = new TestSupport::TestApplication;
        mWindow = &mAppRCPtr->OpenWindow();
    }
    void TearDown() override
    {
        mControls.clear();
        mAppRCPtr = nullptr;
    }

    // The top control of the window's tree.
    RCPtr<KeyControl> Top(const char* name, const KeyOptions& options = {})
    {
        RCPtr<KeyControl> controlRCPtr = KeyControl::Make(nullptr, name, mLog, options);
        controlRCPtr->AttachTo(mWindow->rootRCPtr);
        mControls.push_back(controlRCPtr);
        return controlRCPtr;
    }
    RCPtr<KeyControl> Child(const RCPtr<LControl>& parentRCPtr, const char* name,
                            const KeyOptions& options = {})
    {
        RCPtr<KeyControl> controlRCPtr = KeyControl::Make(parentRCPtr, name, mLog, options);
        mControls.push_back(controlRCPtr);
        return controlRCPtr;
    }

    void BindInWindow(const WChar* key, const WChar* id)
    {
        ASSERT_EQ(mWindow->rootRCPtr->GetHotKeyManager()->GetKeyBindingMap().Bind(Key(key), id), QS_S_OK);
    }
    void BindInApplication(const WChar* key, const WChar* id)
    {
        ASSERT_EQ(mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Bind(Key(key), id), QS_S_OK);
    }
    // What the two hot-key managers have posted: the window's into the window's queue,
    // the application's into the application centre.
    int32_t WindowQueued() const { return mWindow->rootRCPtr->GetQueuedCount(); }
    int32_t ApplicationQueued() const { return GetApplicationNotificationCenter()->GetQueuedCount(); }

    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    TestSupport::TestWindow* mWindow = nullptr;
    std::vector<RCPtr<KeyControl>> mControls;
    Log mLog;
};

TEST_F(ControlKeysTest, ALocalHotKeyOfTheFocusControlFiresInsteadOfHandleKey)
{
    RCPtr<KeyControl> topRCPtr = Top("top");
    RCPtr<KeyControl> knobRCPtr = Child(topRCPtr, "knob", {{{QSW("NID_MUTE"), QSW("Ctrl+VKEY_M")}}});
    BindInApplication(QSW("Ctrl+VKEY_M"), QSW("NID_APP_MUTE"));
    const int32_t appQueued = ApplicationQueued();

    EXPECT_EQ(knobRCPtr->OnKeyEvent(KeyParam(Key(QSW("Ctrl+VKEY_M")))), QS_S_OK);

    EXPECT_EQ(mLog, (Log{"knob:NID_MUTE"}));
    EXPECT_EQ(ApplicationQueued(), appQueued);
}

// A top control has no siblings to share its local hot keys with: it never registers
// them, so its own keys go the ordinary way.
TEST_F(ControlKeysTest, AControlWithoutAParentNeverRegistersItsLocalHotKeys)
{
    RCPtr<KeyControl> topRCPtr = Top("top", {{{QSW("NID_MUTE"), QSW("Ctrl+VKEY_M")}}});
    LNotificationHandler<LControl>::Handler handler = nullptr;
    EXPECT_FALSE(topRCPtr->GetNotificationHandler()->FindHandler(nullptr, QSW("NID_SIBLING_KEY"), handler));

    topRCPtr->OnKeyEvent(KeyParam(Key(QSW("Ctrl+VKEY_M"))));

    EXPECT_EQ(mLog, (Log{"top:HandleKey"}));
    EXPECT_TRUE(topRCPtr->HasLocalHotKey(QSW("NID_MUTE")));
}

// Four siblings a, b, c, d in tab order 0..3, every one a client of the parent's sibling
// keys (bound to Ctrl+K or to Ctrl+Q). The parent asks from the sender backwards in tab
// order, wrapping, with the unfocusable ones that lead the order asked last; the sender
// itself is never asked.
TEST_F(ControlKeysTest, SiblingsAreAskedBackwardsFromTheSenderAndNeverTheSenderItself)
{
    struct Case {
        const char* name;
        const char* sender;
        std::string boundToK;   // names of the siblings bound to Ctrl+K
        std::string unfocusable; // names of the siblings that cannot take the focus
        Log expected;
    };
    const Case kCases[] = {
        {"the nearest one before the sender wins", "b", "ac", "", {"b:HandleKey", "a?", "a:NID_K"}},
        {"the order wraps past the first", "b", "c", "", {"b:HandleKey", "a?", "d?", "c?", "c:NID_K"}},
        {"from the last sender backwards", "d", "ac", "", {"d:HandleKey", "c?", "c:NID_K"}},
        {"an unfocusable leader is asked last", "b", "ac", "a", {"b:HandleKey", "d?", "c?", "c:NID_K"}},
        {"nobody bound: each asked once, then the managers", "b", "", "",
         {"b:HandleKey", "a?", "d?", "c?"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mControls.clear();
        RCPtr<KeyControl> parentRCPtr = Top("parent");
        RCPtr<KeyControl> senderRCPtr;
        int32_t tabStop = 0;
        for (const char* name : {"a", "b", "c", "d"}) {
            KeyOptions options;
            const bool boundToK = c.boundToK.find(name) != std::string::npos;
            options.hotKeys = {{boundToK ? QSW("NID_K") : QSW("NID_Q"), boundToK ? QSW("Ctrl+VKEY_K") : QSW("Ctrl+VKEY_Q")}};
            options.tabStop = tabStop++;
            options.focusable = c.unfocusable.find(name) == std::string::npos;
            RCPtr<KeyControl> childRCPtr = Child(parentRCPtr, name, options);
            if (std::string(name) == c.sender)
                senderRCPtr = childRCPtr;
        }
        senderRCPtr->OnKeyEvent(KeyParam(Key(QSW("Ctrl+VKEY_K"))));
        EXPECT_EQ(mLog, c.expected);
    }
}

TEST_F(ControlKeysTest, AParentNeverOffersAKeyBackToTheControlThatPassedItUp)
{
    RCPtr<KeyControl> parentRCPtr = Top("parent");
    RCPtr<KeyControl> knobRCPtr = Child(parentRCPtr, "knob", {{{QSW("NID_K"), QSW("Ctrl+VKEY_K")}}});
    const RCPtr<LKeyParam> keyRCPtr = KeyParam(Key(QSW("Ctrl+VKEY_K")));
    keyRCPtr->GetRoute().Add(RCPtr<LControl>(knobRCPtr));

    EXPECT_EQ(parentRCPtr->OnSiblingKey(keyRCPtr), 1);
    EXPECT_EQ(mLog, Log{});
}

// A Tab is the typed character 9 with any modifiers; the key-down message of the Tab key
// is not one. A control that wants Tab keeps every Tab it did not use: no focus move,
// no hot-key manager, even where both managers bind the Tab.
TEST_F(ControlKeysTest, TabMovesTheFocusUnlessTheControlWantsTab)
{
    struct Case {
        const char* name;
        KeyCode key;
        bool wantsTab;
        Log expected;
        int32_t reachesManagers;
    };
    const Case kCases[] = {
        {"Tab at a control that wants it", KeyCode::FromCharMessage(9, 0), true, {"field:HandleKey"}, 0},
        {"Shift+Tab at a control that wants it", KeyCode::FromCharMessage(9, KeyCode::kFlagShift), true,
         {"field:HandleKey"}, 0},
        {"Tab elsewhere goes to the parent's focus move", KeyCode::FromCharMessage(9, 0), false,
         {"field:HandleKey", "form:Tab"}, 0},
        {"Ctrl+Tab too", KeyCode::FromCharMessage(9, KeyCode::kFlagCtrl), false, {"field:HandleKey", "form:Tab"}, 0},
        {"the Tab key's key-down message is a hot key", KeyCode::FromKeyMessage(9, true, false, 0), true,
         {"field:HandleKey"}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mControls.clear();
        mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Clear();
        mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Bind(c.key, QSW("NID_APP_TAB"));
        RCPtr<KeyControl> formRCPtr = Top("form");
        KeyOptions options;
        options.wantsTab = c.wantsTab;
        RCPtr<KeyControl> fieldRCPtr = Child(formRCPtr, "field", options);
        const int32_t appQueued = ApplicationQueued();
        const RCPtr<LKeyParam> keyRCPtr = KeyParam(c.key);

        fieldRCPtr->OnKeyEvent(keyRCPtr);

        EXPECT_EQ(mLog, c.expected);
        EXPECT_EQ(ApplicationQueued() - appQueued, c.reachesManagers);
        ASSERT_EQ(keyRCPtr->GetRoute().GetCount(), 1u);
        EXPECT_EQ(keyRCPtr->GetRoute()[0].Get(), fieldRCPtr.Get());
    }
}

// The key climbs one level: the focus control's parent asks its children, then the
// window's manager and the application's. A binding of a sibling of that parent is
// never asked.
TEST_F(ControlKeysTest, AKeyNoControlUsesReachesOneHotKeyManagerOnce)
{
    struct Case {
        const char* name;
        bool boundInWindow;
        bool boundInApplication;
        int32_t windowQueued;
        int32_t applicationQueued;
    };
    const Case kCases[] = {
        {"bound only in the application", false, true, 0, 1},
        {"bound in the window: the application does not see it", true, true, 1, 0},
        {"bound nowhere", false, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mControls.clear();
        mWindow->rootRCPtr->GetHotKeyManager()->GetKeyBindingMap().Clear();
        mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Clear();
        if (c.boundInWindow)
            BindInWindow(QSW("VKEY_F5"), QSW("NID_WINDOW_F5"));
        if (c.boundInApplication)
            BindInApplication(QSW("VKEY_F5"), QSW("NID_APP_F5"));
        RCPtr<KeyControl> topRCPtr = Top("top");
        RCPtr<KeyControl> panelRCPtr = Child(topRCPtr, "panel");
        Child(topRCPtr, "aside", {{{QSW("NID_ASIDE"), QSW("VKEY_F5")}}});
        RCPtr<KeyControl> knobRCPtr = Child(panelRCPtr, "knob");
        const int32_t windowQueued = WindowQueued();
        const int32_t applicationQueued = ApplicationQueued();

        EXPECT_EQ(knobRCPtr->OnKeyEvent(KeyParam(Key(QSW("VKEY_F5")))), c.windowQueued + c.applicationQueued > 0 ? 0 : 1);

        EXPECT_EQ(mLog, Log{"knob:HandleKey"});
        EXPECT_EQ(WindowQueued() - windowQueued, c.windowQueued);
        EXPECT_EQ(ApplicationQueued() - applicationQueued, c.applicationQueued);
    }
}

// A window none of whose controls took the focus still has its hot keys and the
// application's, by the same rule: the window's first. Alt+F4 ends such a program.
TEST_F(ControlKeysTest, AKeyInAWindowWithoutAFocusControlReachesTheHotKeys)
{
    struct Case {
        const char* name;
        bool boundInWindow;
        bool boundInApplication;
        bool queued;
        int32_t windowQueued;
        int32_t applicationQueued;
    };
    const Case kCases[] = {
        {"bound only in the application", false, true, false, 0, 1},
        {"bound in the window: the application does not see it", true, true, false, 1, 0},
        {"bound nowhere", false, false, false, 0, 0},
        {"queued for the idle step", false, true, true, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mControls.clear();
        mWindow->rootRCPtr->GetHotKeyManager()->GetKeyBindingMap().Clear();
        mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Clear();
        if (c.boundInWindow)
            BindInWindow(QSW("Alt+VKEY_F4"), QSW("NID_WINDOW_CLOSE"));
        if (c.boundInApplication)
            BindInApplication(QSW("Alt+VKEY_F4"), QSW("NID_APP_EXIT_REQ"));
        Top("top");
        ASSERT_FALSE(mWindow->rootRCPtr->GetFocusControl());
        mWindow->rootRCPtr->ProcessQueuedEvents(false); // what earlier cases left
        const int32_t windowQueued = WindowQueued();
        const int32_t applicationQueued = ApplicationQueued();

        if (c.queued) {
            mWindow->rootRCPtr->PostKey(KeyParam(Key(QSW("Alt+VKEY_F4"))));
            mWindow->rootRCPtr->ProcessQueuedEvents(false);
        } else {
            mWindow->rootRCPtr->OnKey(KeyParam(Key(QSW("Alt+VKEY_F4"))));
        }

        EXPECT_EQ(mLog, Log{}) << "no control is asked";
        EXPECT_EQ(WindowQueued() - windowQueued, c.windowQueued);
        EXPECT_EQ(ApplicationQueued() - applicationQueued, c.applicationQueued);
    }
}

TEST_F(ControlKeysTest, KeysForInactiveControlsAreDropped)
{
    struct Case {
        const char* name;
        bool hidden;
        bool disabled;
        bool parentDisabled;
    };
    const Case kCases[] = {
        {"without area", true, false, false},
        {"disabled", false, true, false},
        {"under a disabled parent", false, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mControls.clear();
        RCPtr<KeyControl> topRCPtr = Top("top");
        RCPtr<KeyControl> knobRCPtr = Child(topRCPtr, "knob", {{{QSW("NID_MUTE"), QSW("Ctrl+VKEY_M")}}});
        if (c.hidden)
            knobRCPtr->SetTestRect({0, 0, 0, 20});
        knobRCPtr->SetLayoutEnabled(!c.disabled);
        topRCPtr->SetLayoutEnabled(!c.parentDisabled);
        BindInApplication(QSW("Ctrl+VKEY_M"), QSW("NID_APP_MUTE"));
        const int32_t applicationQueued = ApplicationQueued();

        EXPECT_EQ(knobRCPtr->OnKeyEvent(KeyParam(Key(QSW("Ctrl+VKEY_M")))), 1);
        EXPECT_EQ(topRCPtr->OnSiblingKey(KeyParam(Key(QSW("Ctrl+VKEY_M")))), 1);

        EXPECT_EQ(mLog, (Log{"knob?"})) << "asked, but an inactive control does not fire";
        EXPECT_EQ(ApplicationQueued(), applicationQueued);
        mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Clear();
    }
    EXPECT_EQ(Top("top")->OnKeyEvent(nullptr), 1);
}

TEST_F(ControlKeysTest, LocalHotKeyOfAnIdIsItsFirstKeyOrTheEmptyCode)
{
    RCPtr<KeyControl> topRCPtr = Top("top");
    RCPtr<KeyControl> knobRCPtr = Child(topRCPtr, "knob", {{{QSW("NID_MUTE"), QSW("Ctrl+VKEY_M")}}});

    EXPECT_EQ(knobRCPtr->GetLocalHotKey(QSW("NID_MUTE")).code, Key(QSW("Ctrl+VKEY_M")).code);
    const KeyCode unbound = knobRCPtr->GetLocalHotKey(QSW("NID_SOLO"));
    EXPECT_EQ(unbound.code, 0x80000000u);
    EXPECT_EQ(unbound.sideBits, 0u);
    EXPECT_FALSE(unbound.previousState);
}

// Tooltips come from the skin's "toolTip" descriptor as a child of the control.
class ControlToolTipTest : public SkinModelTesting::TestSkinWindowTest {};

TEST_F(ControlToolTipTest, ShowMakesTheSkinsToolTipAChildAndHideLetsItGo)
{
    RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), 96);
    ASSERT_TRUE(mainRCPtr);
    ASSERT_EQ(Utf8(mainRCPtr->GetToolTipText()), "Drag to change");

    EXPECT_EQ(mainRCPtr->ShowToolTip(true), QS_S_OK);
    RCPtr<LToolTip> toolTipRCPtr = RCPtr<LToolTip>::Downcast(mainRCPtr->GetChild(QSW("toolTip")));
    ASSERT_TRUE(toolTipRCPtr);
    EXPECT_EQ(Utf8(toolTipRCPtr->GetLabelText()), "Drag to change");
    EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kWaiting);

    // Shown again while the first is still there: still one tooltip, the new one.
    EXPECT_EQ(mainRCPtr->ShowToolTip(true), QS_S_OK);
    EXPECT_EQ(toolTipRCPtr->GetParent().Get(), nullptr);
    toolTipRCPtr = RCPtr<LToolTip>::Downcast(mainRCPtr->GetChild(QSW("toolTip")));
    ASSERT_TRUE(toolTipRCPtr);

    EXPECT_EQ(mainRCPtr->ShowToolTip(false), QS_S_OK);
    EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kHidden);
    EXPECT_FALSE(toolTipRCPtr->IsVisible(false));
    mainRCPtr->DestroyPendingChildren();
    EXPECT_FALSE(mainRCPtr->GetChild(QSW("toolTip")));
    mWindow->rootRCPtr->SetRootControl(nullptr);
}

TEST_F(ControlToolTipTest, NoTextOrNoDescriptorShowsNothing)
{
    RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), 96);
    ASSERT_TRUE(mainRCPtr);
    const RCPtr<LControl>& headerRCPtr = mainRCPtr->GetChild(QSW("header"));
    ASSERT_TRUE(headerRCPtr);
    ASSERT_TRUE(headerRCPtr->GetToolTipText().IsEmpty());
    headerRCPtr->ShowToolTip(true);
    EXPECT_EQ(headerRCPtr->GetChildCount(), 0u);

    // The compact skin has no "toolTip" descriptor.
    mFactoryRCPtr->SetCurrentSkinIndex(1);
    const uint32_t children = mainRCPtr->GetChildCount();
    mainRCPtr->ShowToolTip(true);
    EXPECT_EQ(mainRCPtr->GetChildCount(), children);
    mFactoryRCPtr->SetCurrentSkinIndex(0);
    mWindow->rootRCPtr->SetRootControl(nullptr);
}

} // namespace ControlKeysTests
} // namespace QS
