// Where a popup's hot-key texts come from: a context menu of a control without a target
// looks at the control's own keys, then its window's, then the application's; a menu
// bar's popup (its target the window's queue) at the window's, then the application's;
// any other target at the application's only. A text the menu carries stays. The
// control is the standard skin's "panels/nestedB/b2", whose own table binds F7 to
// NID_SIMULATE_CLICK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace PopupMenuHotKeyTests {

using namespace QS;
using TestSupport::StandardControlScene;

using TestSupport::Utf8;

class Elsewhere : public LNotificationClient {};

class PopupMenuHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RCPtr<LControl> panelsRCPtr = mScene.Create(QSW("panels"));
        ASSERT_TRUE(panelsRCPtr);
        mHostRCPtr = mScene.FindControl(panelsRCPtr, "nestedB/b2");
        ASSERT_TRUE(mHostRCPtr);
        ASSERT_TRUE(mHostRCPtr->HasLocalHotKey(QSW("NID_SIMULATE_CLICK")));
        const RCPtr<LGlobalHotKeyManager>& windowRCPtr = mScene.Window().rootRCPtr->GetHotKeyManager();
        const RCPtr<LGlobalHotKeyManager>& appRCPtr = mScene.App().GetHotKeyManager();
        ASSERT_TRUE(windowRCPtr);
        ASSERT_TRUE(appRCPtr);
        // Every id a key of its own at each level it is bound at.
        windowRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F2"))), QSW("NID_SIMULATE_CLICK"));
        appRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F3"))), QSW("NID_SIMULATE_CLICK"));
        windowRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("CTRL+VKEY_F4"))), QSW("NID_WINDOW"));
        appRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F5"))), QSW("NID_WINDOW"));
        appRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("ALT+VKEY_F6"))), QSW("NID_APP"));
        appRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F11"))), QSW("NID_KEPT"));
    }

    RCPtr<LPopupMenu> MakePopup()
    {
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(
            controlRCPtr, mScene.Factory()->FindControlDescriptor(WString(QSW("contextMenu")), nullptr), mHostRCPtr);
        return RCPtr<LPopupMenu>::Downcast(controlRCPtr);
    }

    // The menu: the ids in the order of the rows' expectations, the last inside a
    // submenu, and one that carries its own text.
    static RCPtr<LMenuDescriptor> Menu()
    {
        RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
        for (const WChar* id : {QSW("NID_SIMULATE_CLICK"), QSW("NID_WINDOW"), QSW("NID_APP"), QSW("NID_NONE"),
                                QSW("NID_KEPT")})
            menuRCPtr->AddItem(menuRCPtr->GetItemCount(), WString(id), WString(id), true, false);
        menuRCPtr->GetItem(4)->SetHotKeyText(WString(QSW("Keep")));
        menuRCPtr->AddItem(5, WString(QSW("More")), WString(), true, false);
        menuRCPtr->GetItem(5)->AddItem(0, WString(QSW("Inner")), WString(QSW("NID_APP")), true, false);
        return menuRCPtr;
    }

    static std::vector<std::string> Texts(const LMenuDescriptor& menu)
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i + 1 < menu.GetItemCount(); ++i)
            texts.push_back(Utf8(menu.GetItem(i)->GetHotKeyText()));
        texts.push_back(Utf8(menu.GetItem(menu.GetItemCount() - 1)->GetItem(0)->GetHotKeyText()));
        return texts;
    }

    StandardControlScene mScene;
    RCPtr<LControl> mHostRCPtr;
};

TEST_F(PopupMenuHotKeyTest, TheTargetDecidesWhichBindingsCount)
{
    enum class Target { kNone, kWindowQueue, kOther };
    struct Case {
        const char* name;
        Target target;
        std::vector<std::string> texts;
    };
    const Case kCases[] = {
        {"a context menu", Target::kNone, {"F7", "Ctrl+F4", "Alt+F6", "", "Keep", "Alt+F6"}},
        {"a menu bar's popup", Target::kWindowQueue, {"F2", "Ctrl+F4", "Alt+F6", "", "Keep", "Alt+F6"}},
        {"any other target", Target::kOther, {"F3", "F5", "Alt+F6", "", "Keep", "Alt+F6"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LPopupMenu> popupRCPtr = MakePopup();
        ASSERT_TRUE(popupRCPtr);
        if (c.target == Target::kWindowQueue)
            ASSERT_EQ(popupRCPtr->SetNotificationTargetFrom(mScene.Window().rootRCPtr), QS_S_OK);
        else if (c.target == Target::kOther)
            popupRCPtr->SetNotificationTarget(RCPtr<Elsewhere>(new Elsewhere));
        const RCPtr<LMenuDescriptor> menuRCPtr = Menu();

        ASSERT_EQ(popupRCPtr->SetMenuDescriptor(menuRCPtr), QS_S_OK);

        EXPECT_EQ(Texts(*popupRCPtr->GetMenuDescriptor()), c.texts);
        EXPECT_EQ(Utf8(menuRCPtr->GetItem(0)->GetHotKeyText()), "") << "the caller's menu keeps its texts";
        // The rows show the texts; the row of "NID_WINDOW" the second.
        EXPECT_EQ(Utf8(popupRCPtr->GetItemControl(1)->GetChild(QSW("hotKeyLabel"))->GetLabelText()), c.texts[1]);
        popupRCPtr->Destroy();
    }
}

// The menu bar's case arrives after the menu: the texts are found again for the new
// target. A second target is refused; so is filling without a menu.
TEST_F(PopupMenuHotKeyTest, AQueueTargetSetLaterFindsTheTextsAgain)
{
    RCPtr<LPopupMenu> popupRCPtr = MakePopup();
    ASSERT_TRUE(popupRCPtr);
    EXPECT_EQ(popupRCPtr->SetNotificationTargetFrom(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(popupRCPtr->FillHotKeyTexts(nullptr), QS_E_FAIL);
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(Menu()), QS_S_OK);
    // The texts already found stay: only empty ones are filled.
    popupRCPtr->GetMenuDescriptor()->GetItem(0)->SetHotKeyText(WString());

    ASSERT_EQ(popupRCPtr->SetNotificationTargetFrom(mScene.Window().rootRCPtr), QS_S_OK);

    EXPECT_EQ(Utf8(popupRCPtr->GetMenuDescriptor()->GetItem(0)->GetHotKeyText()), "F2");
    EXPECT_EQ(popupRCPtr->GetNotificationTarget().Get(), mScene.Window().rootRCPtr->GetPostingReceiver().Get());
    EXPECT_EQ(popupRCPtr->SetNotificationTargetFrom(mScene.Window().rootRCPtr), QS_E_FAIL);
    popupRCPtr->Destroy();

    // Without a root window an explicit target leaves the texts alone.
    RCPtr<LPopupMenu> looseRCPtr(new LPopupMenu(nullptr, WString(QSW("loose"))));
    looseRCPtr->SetNotificationTarget(RCPtr<Elsewhere>(new Elsewhere));
    RCPtr<LMenuDescriptor> menuRCPtr = Menu();
    EXPECT_EQ(looseRCPtr->FillHotKeyTexts(menuRCPtr), QS_E_FAIL);
    EXPECT_EQ(Utf8(menuRCPtr->GetItem(2)->GetHotKeyText()), "");
}

} // namespace PopupMenuHotKeyTests
