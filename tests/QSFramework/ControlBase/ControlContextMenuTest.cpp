// Context menus of a control: menus from the string table, the hot-key handlers of
// their items, the popup a right click opens, and the menu-item updater's link.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ControlContextMenuTests {

using TestSupport::Utf8;

// A control with a string table of the test's choosing, made ready for notifications;
// it counts its destructions.
class MenuControl : public LControl {
public:
    // The base gets no parent, so the control starts outside any tree and its life depends only on
    // the pointers a test holds.
    MenuControl(const WString& name, int* destructions) : LControl(nullptr, name), mDestructions(destructions) {}
    ~MenuControl() override
    {
        // The counter belongs to the test and must outlive the control. It is null where a test
        // does not count.
        if (mDestructions != nullptr)
            ++*mDestructions;
    }

    // Does by hand what creation from a descriptor would do: it fills the members first, then runs
    // Initialize, then marks the control ready. Keep this order, so that Initialize finds the
    // layout, window and strings in place.
    static RCPtr<MenuControl> Make(const std::vector<std::pair<const WChar*, const WChar*>>& strings,
                                   const RCPtr<LRootWindow>& rootWindowRCPtr = nullptr, int* destructions = nullptr)
    {
        RCPtr<MenuControl> controlRCPtr(new MenuControl(WString(QSW("control")), destructions));
        controlRCPtr->mLayoutRCPtr = new LLayoutDescriptor;
        controlRCPtr->mRect = {0, 0, 50, 20};
        controlRCPtr->mRootWindowRCPtr = rootWindowRCPtr;
        // An empty list leaves the table pointer unset, so the control has no table at all rather
        // than one without entries.
        if (!strings.empty()) {
            LStringTable::EntryMap entries;
            for (const auto& [key, text] : strings)
                entries[WString(key)].texts[LStringTable::kEnglishLocale] = WString(text);
            controlRCPtr->mStringTableRCPtr = new LStringTable(entries);
        }
        controlRCPtr->Initialize();
        controlRCPtr->mInitialized = true;
        return controlRCPtr;
    }

    // Tells only whether a handler is registered under the id with a null first argument. The
    // handler found is thrown away.
    bool HasDirectHandler(const WChar* id) const
    {
        LNotificationHandler<LControl>::Handler handler = nullptr;
        return GetNotificationHandler()->FindHandler(nullptr, id, handler);
    }
    // Lets the updater test read the internal count while the updater exists.
    int32_t InternalReferences() const { return GetInternalRefCount(); }

private:
    // Borrowed from the test, may be null.
    int* mDestructions;
};

// "command=label" per item, items joined by ", ", menus by " | ".
std::string Describe(const RCPtrArray<LMenuDescriptor>& menus)
{
    // Two menus of one item each give "NID_B=Beta | NID_A=Alpha", and an empty list of menus gives
    // an empty text.
    std::string text;
    for (uint32_t m = 0; m < menus.GetCount(); ++m) {
        text += m > 0 ? " | " : "";
        for (uint32_t i = 0; i < menus[m]->GetItemCount(); ++i) {
            const RCPtr<LMenuItemDescriptor> itemRCPtr = menus[m]->GetItem(i);
            // The parentheses matter: + binds tighter than ?:, so without them every item after
            // the first would add just the comma.
            text += (i > 0 ? ", " : "") + Utf8(itemRCPtr->GetCommandId()) + "=" + Utf8(itemRCPtr->GetText());
        }
    }
    return text;
}

// Holds one application with one window. Locals of a test body are gone before TearDown runs, so
// controls held there are released ahead of the application.
class ControlContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mAppRCPtr = new TestSupport::TestApplication;
        mWindow = &mAppRCPtr->OpenWindow();
    }
    void TearDown() override { mAppRCPtr = nullptr; }

    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    // Points at the window that OpenWindow handed out by reference. It owns nothing and must not
    // be used once the application has been released.
    TestSupport::TestWindow* mWindow = nullptr;
};

// Each case builds a fresh control and a fresh list, so no menu carries over from the case before.
TEST_F(ControlContextMenuTest, MenusComeFromTheContextMenuKeysOfTheStringTable)
{
    using Strings = std::vector<std::pair<const WChar*, const WChar*>>;
    struct Case {
        const char* name;
        Strings strings;
        std::string menus;
    };
    // The order of the pairs plays no part: CONTEXT_MENU2 is listed before CONTEXT_MENU1 and still
    // comes second. In the case about letter case, X (0x58) sorts before x (0x78), so
    // CONTEXT_MENUX supplies the menu and the item under the lower-case key is left out.
    const Case kCases[] = {
        {"one menu from CONTEXT_MENU.<path>",
         {{QSW("CONTEXT_MENU.0.NID_A"), QSW("Alpha")}, {QSW("CONTEXT_MENU.1.NID_B"), QSW("Beta")}},
         "NID_A=Alpha, NID_B=Beta"},
        {"one menu per group, groups by code value",
         {{QSW("CONTEXT_MENU2.0.NID_A"), QSW("Alpha")}, {QSW("CONTEXT_MENU1.0.NID_B"), QSW("Beta")}},
         "NID_B=Beta | NID_A=Alpha"},
        {"the first form wins over groups",
         {{QSW("CONTEXT_MENU.0.NID_A"), QSW("Alpha")}, {QSW("CONTEXT_MENU1.0.NID_B"), QSW("Beta")}},
         "NID_A=Alpha"},
        {"groups that differ only in case count once; the first in key order names it",
         {{QSW("CONTEXT_MENUx.0.NID_A"), QSW("Alpha")}, {QSW("CONTEXT_MENUX.0.NID_B"), QSW("Beta")}},
         "NID_B=Beta"},
        {"keys without a dot and other keys are no menus",
         {{QSW("CONTEXT_MENU"), QSW("Alpha")}, {QSW("LABEL"), QSW("Knob")}},
         ""},
        {"no string table", {}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<MenuControl> controlRCPtr = MenuControl::Make(c.strings);
        RCPtrArray<LMenuDescriptor> menus;
        // The result is 1 even where no menu is found, so callers have to look at the list to
        // learn whether there are any.
        EXPECT_EQ(controlRCPtr->CreateMenuDescriptorsFromStrings(menus), 1);
        EXPECT_EQ(Describe(menus), c.menus);
    }
}

// Menu items bound to a hot key of the window or of the application reach the control
// as direct notifications and go on to the manager that binds them.
TEST_F(ControlContextMenuTest, ReplacingTheMenuReplacesTheHotKeyHandlersOfItsItems)
{
    // The keys are bound before any menu is set, because the handlers are expected right after
    // SetContextMenuDescriptor. NID_SAVE is bound in the window only and NID_QUIT in the
    // application only, which lets the test tell the two destinations apart.
    ASSERT_EQ(mWindow->rootRCPtr->GetHotKeyManager()->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("Ctrl+VKEY_S"))),
                                                                             QSW("NID_SAVE")),
              QS_S_OK);
    ASSERT_EQ(mAppRCPtr->GetHotKeyManager()->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("Ctrl+VKEY_Q"))),
                                                                     QSW("NID_QUIT")),
              QS_S_OK);
    RCPtr<MenuControl> controlRCPtr = MenuControl::Make({}, mWindow->rootRCPtr);
    RCPtr<LMenuDescriptor> fileRCPtr(new LMenuDescriptor);
    fileRCPtr->AddItem(0, WString(QSW("Save")), WString(QSW("NID_SAVE")), true, false);
    fileRCPtr->AddItem(1, WString(QSW("Rename")), WString(QSW("NID_RENAME")), true, false);
    LMenuDescriptor::PathEntries paths;
    // The path "0.More." ends in a dot and opens a sub-menu; the next path begins with the
    // sub-menu's name and puts NID_QUIT at position 0 inside it.
    paths.Add({WString(QSW("0.More.")), WString(QSW("More"))});
    paths.Add({WString(QSW("More.0.NID_QUIT")), WString(QSW("Quit"))});
    RCPtr<LMenuDescriptor> appRCPtr;
    LMenuDescriptor::CreateFromPaths(appRCPtr, paths);
    ASSERT_TRUE(appRCPtr);

    EXPECT_EQ(controlRCPtr->SetContextMenuDescriptor(fileRCPtr), QS_S_OK);
    EXPECT_TRUE(controlRCPtr->HasDirectHandler(QSW("NID_SAVE")));
    // NID_RENAME is bound in neither manager, so its item gets no handler.
    EXPECT_FALSE(controlRCPtr->HasDirectHandler(QSW("NID_RENAME")));
    // The count is taken just before sending, so the check below measures this one notification
    // whatever was queued earlier.
    const int32_t windowQueued = mWindow->rootRCPtr->GetQueuedCount();
    controlRCPtr->SendNotificationTo(controlRCPtr, QSW("NID_SAVE"), nullptr);
    EXPECT_EQ(mWindow->rootRCPtr->GetQueuedCount(), windowQueued + 1);

    EXPECT_EQ(controlRCPtr->SetContextMenuDescriptor(appRCPtr), QS_S_OK);
    // Setting the new menu also takes away the handlers of the old one; otherwise NID_SAVE would
    // still be answered by a control whose menu no longer offers it.
    EXPECT_FALSE(controlRCPtr->HasDirectHandler(QSW("NID_SAVE")));
    EXPECT_TRUE(controlRCPtr->HasDirectHandler(QSW("NID_QUIT"))) << "an item of a sub-menu";
    const int32_t appQueued = GetApplicationNotificationCenter()->GetQueuedCount();
    controlRCPtr->SendNotificationTo(controlRCPtr, QSW("NID_QUIT"), nullptr);
    // The application holds this binding, so the notification lands in the application's center
    // and not in the window's queue.
    EXPECT_EQ(GetApplicationNotificationCenter()->GetQueuedCount(), appQueued + 1);

    // Null is a valid argument here and clears the menu with its handlers, whereas
    // RegisterMenuItemHandlers refuses null.
    EXPECT_EQ(controlRCPtr->SetContextMenuDescriptor(nullptr), QS_S_OK);
    EXPECT_FALSE(controlRCPtr->HasDirectHandler(QSW("NID_QUIT")));
    EXPECT_EQ(controlRCPtr->RegisterMenuItemHandlers(nullptr, true), QS_E_INVALIDARG);
}

// The updater may outlive its control, so its link must neither keep the control alive nor dangle
// after it.
TEST_F(ControlContextMenuTest, TheLastReleaseOfAControlLeavesItsUpdaterWithAnEmptyLink)
{
    int destructions = 0;
    RCPtr<MenuControl> controlRCPtr = MenuControl::Make({}, nullptr, &destructions);
    const RCPtr<LMenuItemUpdater> updaterRCPtr = controlRCPtr->GetMenuItemUpdater();
    ASSERT_TRUE(updaterRCPtr);
    EXPECT_EQ(updaterRCPtr->GetControl().Get(), controlRCPtr.Get());
    EXPECT_EQ(controlRCPtr->GetMenuItemUpdater().Get(), updaterRCPtr.Get()) << "made once";
    EXPECT_EQ(controlRCPtr->InternalReferences(), 1);

    // This was the last pointer to the control. A strong reference held by the updater would keep
    // the destructor from running and the counter at 0.
    controlRCPtr = nullptr;

    EXPECT_EQ(destructions, 1);
    EXPECT_FALSE(updaterRCPtr->GetControl());
}

// Where a popup's commands go in these tests: outside the tree, which it would keep
// alive were it an ancestor of the control.
class Target : public LNotificationClient {};

// The popup comes from the test skin's "contextMenu" descriptor.
class ContextMenuPopupTest : public SkinModelTesting::TestSkinWindowTest {
protected:
    // Lets go of the menu and takes the control tree off the window. The check covers a test that
    // never got a window.
    void ReleaseTestObjects() override
    {
        mMenuRCPtr = nullptr;
        if (mWindow)
            mWindow->rootRCPtr->SetRootControl(nullptr);
    }

    // The menu is not attached to a control here: each test either passes it to ShowContextMenu or
    // sets it on the knob. The returned control can be null, so callers assert it first.
    RCPtr<LControl> OpenMainWithMenu()
    {
        RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), 96);
        mMenuRCPtr = new LMenuDescriptor;
        mMenuRCPtr->AddItem(0, WString(QSW("Reset")), WString(QSW("NID_RESET")), true, false);
        mMenuRCPtr->AddItem(1, WString(QSW("Save")), WString(QSW("NID_SAVE")), true, false);
        return mainRCPtr;
    }

    RCPtr<LMenuDescriptor> mMenuRCPtr;
};

TEST_F(ContextMenuPopupTest, ShowContextMenuOpensAPopupChildWithTheControlsTarget)
{
    RCPtr<LControl> mainRCPtr = OpenMainWithMenu();
    ASSERT_TRUE(mainRCPtr);
    RCPtr<LControl> knobRCPtr = mainRCPtr->GetChild(QSW("knob"));
    RCPtr<Target> targetRCPtr(new Target);
    // The target is set before the popup opens, since the popup is expected to carry it from the
    // start.
    knobRCPtr->SetNotificationTarget(targetRCPtr);
    mWindow->services.cursorPosition = {100, 80};

    EXPECT_EQ(knobRCPtr->ShowContextMenu(mMenuRCPtr), QS_S_OK);

    RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(knobRCPtr->GetChild(QSW("contextMenu")));
    ASSERT_TRUE(popupRCPtr);
    // The cast brings the target to the receiver type, so that both sides compare as the same kind
    // of pointer.
    EXPECT_EQ(popupRCPtr->GetNotificationTarget().Get(), static_cast<LNotificationReceiver*>(targetRCPtr.Get()));
    // The popup shows a copy, whose hot-key texts it may fill in.
    ASSERT_TRUE(popupRCPtr->GetMenuDescriptor());
    EXPECT_NE(popupRCPtr->GetMenuDescriptor().Get(), mMenuRCPtr.Get());
    EXPECT_EQ(popupRCPtr->GetMenuDescriptor()->GetItemCount(), 2u);
    EXPECT_EQ(popupRCPtr->GetItemCount(), 2u);
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    // The popup opens at the cursor, so the {100, 80} set above comes back as its root position.
    const DoublePoint at = popupRCPtr->GetRootPosition();
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 80);
}

// Were the first popup still a child under the name, the second would be refused by
// the child list and shown outside the tree.
TEST_F(ContextMenuPopupTest, ASecondMenuReplacesAPopupThatIsStillOpen)
{
    RCPtr<LControl> mainRCPtr = OpenMainWithMenu();
    ASSERT_TRUE(mainRCPtr);
    RCPtr<LControl> knobRCPtr = mainRCPtr->GetChild(QSW("knob"));

    knobRCPtr->ShowContextMenu(mMenuRCPtr);
    // Holding the first popup keeps it alive after its removal. Its parent can then still be asked
    // for, and the second popup cannot reuse its address, which gives the comparison of pointers
    // its meaning.
    RCPtr<LControl> firstRCPtr = knobRCPtr->GetChild(QSW("contextMenu"));
    ASSERT_TRUE(firstRCPtr);
    knobRCPtr->ShowContextMenu(mMenuRCPtr);

    RCPtr<LControl> secondRCPtr = knobRCPtr->GetChild(QSW("contextMenu"));
    ASSERT_TRUE(secondRCPtr);
    EXPECT_NE(secondRCPtr.Get(), firstRCPtr.Get());
    EXPECT_FALSE(firstRCPtr->GetParent());
    EXPECT_EQ(secondRCPtr->GetParent().Get(), knobRCPtr.Get());
    EXPECT_TRUE(secondRCPtr->IsVisible(true));
    EXPECT_EQ(knobRCPtr->GetChildCount(), 1u);
}

// Through the window's own entry points: press and release of the right button.
TEST_F(ContextMenuPopupTest, TwoRightClicksLeaveExactlyOnePopupAChildOfTheControl)
{
    RCPtr<LControl> mainRCPtr = OpenMainWithMenu();
    ASSERT_TRUE(mainRCPtr);
    RCPtr<LControl> knobRCPtr = mainRCPtr->GetChild(QSW("knob"));
    // The menu is set on the control this time, because a right click passes none along.
    knobRCPtr->SetContextMenuDescriptor(mMenuRCPtr);
    RCPtr<Target> targetRCPtr(new Target);
    knobRCPtr->SetNotificationTarget(targetRCPtr);
    const DoublePoint knobAt = knobRCPtr->GetRootPosition();

    // The second click lies above and left of the first popup, which opens at the mouse.
    for (int32_t offset : {30, 4}) {
        SCOPED_TRACE(offset);
        // The offsets 30 and 4 put the second click 26 units left of and above the first, still
        // measured from the knob's own corner.
        const IntPoint point{static_cast<int32_t>(knobAt.x) + offset, static_cast<int32_t>(knobAt.y) + offset};
        mWindow->services.cursorPosition = point;
        mWindow->rootRCPtr->OnMouseMove(point, 0, 0);
        // The button state held by the services is changed before each event is sent, so that code
        // asking for it sees the same state as the event reports.
        mWindow->services.mouseButtons = LRootWindow::kRightButton;
        mWindow->rootRCPtr->OnMouseButton(LRootWindow::kPress, LRootWindow::kRightButton, 0, point, 1);
        mWindow->services.mouseButtons = 0;
        mWindow->rootRCPtr->OnMouseButton(LRootWindow::kRelease, LRootWindow::kRightButton, 0, point, 1);
        // Runs what the click has queued before the popups are counted.
        mWindow->rootRCPtr->ProcessQueuedEvents(true);

        uint32_t popups = 0;
        // Counts by type and not by name, so a popup left behind under another name would show up
        // too.
        for (uint32_t i = 0; i < knobRCPtr->GetChildCount(); ++i)
            popups += RCPtr<LPopupMenu>::Downcast(knobRCPtr->GetChildAt(i)) ? 1 : 0;
        EXPECT_EQ(popups, 1u);
        RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(knobRCPtr->GetChild(QSW("contextMenu")));
        ASSERT_TRUE(popupRCPtr);
        EXPECT_TRUE(popupRCPtr->IsVisible(true));
        EXPECT_EQ(popupRCPtr->GetNotificationTarget().Get(), static_cast<LNotificationReceiver*>(targetRCPtr.Get()));
    }
}

} // namespace ControlContextMenuTests
} // namespace QS
