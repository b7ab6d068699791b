// The popup menu, the tooltip and the dialog's end, as the control base uses them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/ToolTip.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"

namespace QS {
namespace {

std::string Utf8(const WString& text) { return text.ToUtf8().GetString(); }

// Keeps what reaches it: the id and the payload.
class Target : public LNotificationClient {
public:
    struct Received {
        std::string id;
        RCPtr<LRefCountedObject> payloadRCPtr;
    };
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        received.push_back({Utf8(WString(notificationRCPtr->GetId())), notificationRCPtr->GetPayload()});
        if (cancelClosing) {
            if (auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get()))
                args->SetCancel(true);
        }
    }
    std::vector<Received> received;
    bool cancelClosing = false;
};

class StandInControlsTest : public SkinModelTesting::TestSkinWindowTest {
protected:
    void ReleaseTestObjects() override
    {
        mMenuRCPtr = nullptr;
        mKnobRCPtr = nullptr;
        mMainRCPtr = nullptr;
        if (mWindow)
            mWindow->rootRCPtr->SetRootControl(nullptr);
    }

    // The skin's control of that name as a child of the main window's knob.
    RCPtr<LControl> OpenChildOfKnob(const WChar* name)
    {
        mMainRCPtr = OpenRoot(QSW("main"), 96);
        if (!mMainRCPtr)
            return nullptr;
        mKnobRCPtr = mMainRCPtr->GetChild(QSW("knob"));
        RCPtr<LControl> childRCPtr;
        mFactoryRCPtr->CreateChildControl(childRCPtr, mFactoryRCPtr->FindControlDescriptor(WString(name), nullptr),
                                          mKnobRCPtr);
        return childRCPtr;
    }

    RCPtr<LPopupMenu> OpenPopup()
    {
        mMenuRCPtr = new LMenuDescriptor;
        mMenuRCPtr->AddItem(0, WString(QSW("Reset")), WString(QSW("NID_RESET")), true, false);
        mMenuRCPtr->AddSeparator(1);
        mMenuRCPtr->AddItem(2, WString(QSW("Save")), WString(QSW("NID_SAVE")), true, false);
        mMenuRCPtr->AddItem(3, WString(QSW("Load")), WString(QSW("NID_LOAD")), false, false);
        RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(OpenChildOfKnob(QSW("contextMenu")));
        if (popupRCPtr)
            popupRCPtr->SetMenuDescriptor(mMenuRCPtr);
        return popupRCPtr;
    }

    RCPtr<LControl> mMainRCPtr;
    RCPtr<LControl> mKnobRCPtr;
    RCPtr<LMenuDescriptor> mMenuRCPtr;
};

TEST_F(StandInControlsTest, APopupMakesOneRowPerMenuItemAndReplacesThemWithTheMenu)
{
    RCPtr<LPopupMenu> popupRCPtr = OpenPopup();
    ASSERT_TRUE(popupRCPtr);
    ASSERT_EQ(popupRCPtr->GetItemControlCount(), 4u);
    const char* const kLabels[] = {"Reset", "", "Save", "Load"};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        RCPtr<LPopupMenu::ItemControl> itemRCPtr = popupRCPtr->GetItemControl(i);
        EXPECT_EQ(Utf8(itemRCPtr->GetLabelText()), kLabels[i]);
        EXPECT_EQ(itemRCPtr->GetRect().y, i * LPopupMenu::kItemHeight);
    }
    EXPECT_EQ(popupRCPtr->GetRect().height, 4 * LPopupMenu::kItemHeight);
    EXPECT_TRUE(popupRCPtr->GetItemControl(1)->IsEnabled(false)) << "a separator";
    EXPECT_FALSE(popupRCPtr->GetItemControl(3)->IsEnabled(false));

    EXPECT_EQ(popupRCPtr->SetMenuDescriptor(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(popupRCPtr->GetItemControlCount(), 4u);
    EXPECT_EQ(popupRCPtr->GetMenuDescriptor().Get(), mMenuRCPtr.Get());

    RCPtr<LPopupMenu::ItemControl> oldRowRCPtr = popupRCPtr->GetItemControl(0);
    RCPtr<LMenuDescriptor> shortRCPtr(new LMenuDescriptor);
    shortRCPtr->AddItem(0, WString(QSW("Undo")), WString(QSW("NID_UNDO")), true, false);
    EXPECT_EQ(popupRCPtr->SetMenuDescriptor(shortRCPtr), QS_S_OK);
    EXPECT_EQ(popupRCPtr->GetItemControlCount(), 1u);
    EXPECT_EQ(Utf8(popupRCPtr->GetItemControl(0)->GetLabelText()), "Undo");
    EXPECT_FALSE(oldRowRCPtr->GetParent());
    EXPECT_EQ(popupRCPtr->GetRect().height, LPopupMenu::kItemHeight);
}

// Separators and disabled items cannot be chosen; neither can what lies past the menu.
TEST_F(StandInControlsTest, APopupItemIsSelectableWhenEnabledAndNoSeparator)
{
    RCPtr<LPopupMenu> popupRCPtr = OpenPopup();
    ASSERT_TRUE(popupRCPtr);
    const bool kSelectable[] = {true, false, true, false, false};
    for (uint32_t i = 0; i < std::size(kSelectable); ++i)
        EXPECT_EQ(popupRCPtr->IsItemSelectable(i), kSelectable[i]) << i;
}

// The popup (120 x 80) opens at the mouse and moves back inside the window per axis.
TEST_F(StandInControlsTest, APopupOpensAtTheMouseInsideTheWindowAndTakesTheFocus)
{
    struct Case {
        const char* name;
        IntPoint window;
        IntPoint cursor;
        IntPoint expected;
    };
    const Case kCases[] = {
        {"at the mouse", {640, 480}, {100, 90}, {100, 90}},
        {"at the bottom-right corner", {640, 480}, {630, 470}, {520, 400}},
        {"past the right edge only", {640, 480}, {600, 10}, {520, 10}},
        {"larger than the window", {100, 50}, {60, 40}, {0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LPopupMenu> popupRCPtr = OpenPopup();
        ASSERT_TRUE(popupRCPtr);
        mWindow->services.clientSize = c.window;
        mWindow->services.cursorPosition = c.cursor;

        popupRCPtr->ShowAtMousePosition();

        const DoublePoint at = popupRCPtr->GetRootPosition();
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        EXPECT_TRUE(popupRCPtr->IsVisible(true));
        EXPECT_EQ(mWindow->rootRCPtr->GetFocusControl().Get(), popupRCPtr.Get());
        ReleaseTestObjects();
    }
}

TEST_F(StandInControlsTest, ChoosingAnItemSendsItsIdWithTheActivationToTheTargetAndCloses)
{
    RCPtr<LPopupMenu> popupRCPtr = OpenPopup();
    ASSERT_TRUE(popupRCPtr);
    RCPtr<Target> targetRCPtr(new Target);
    popupRCPtr->SetNotificationTarget(targetRCPtr);
    popupRCPtr->ShowAtMousePosition();

    for (uint32_t refused : {1u, 3u, 4u}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(popupRCPtr->ActivateMenuItem(refused), QS_E_INVALIDARG) << "separator, disabled, past the end";
    }
    EXPECT_TRUE(targetRCPtr->received.empty());
    EXPECT_FALSE(popupRCPtr->IsClosing());

    EXPECT_EQ(popupRCPtr->ActivateMenuItem(2), QS_S_OK);

    ASSERT_EQ(targetRCPtr->received.size(), 1u);
    EXPECT_EQ(targetRCPtr->received[0].id, "NID_SAVE");
    auto* activation = dynamic_cast<LMenuActivationParam*>(targetRCPtr->received[0].payloadRCPtr.Get());
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->GetMenu().Get(), mMenuRCPtr.Get());
    EXPECT_EQ(activation->GetValue(), 2);
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_FALSE(popupRCPtr->IsVisible(false));
    EXPECT_EQ(mKnobRCPtr->GetPendingDestroyCount(), 1u);
    popupRCPtr->CloseMenu();
    EXPECT_EQ(mKnobRCPtr->GetPendingDestroyCount(), 1u) << "closed once";
    mKnobRCPtr->DestroyPendingChildren();
    EXPECT_FALSE(popupRCPtr->GetParent());
}

// Through the window's entry points, as the OS window delivers a left click on a row.
TEST_F(StandInControlsTest, ALeftClickOnARowChoosesItsItem)
{
    RCPtr<LPopupMenu> popupRCPtr = OpenPopup();
    ASSERT_TRUE(popupRCPtr);
    RCPtr<Target> targetRCPtr(new Target);
    popupRCPtr->SetNotificationTarget(targetRCPtr);
    mWindow->services.cursorPosition = {200, 150};
    popupRCPtr->ShowAtMousePosition();
    const DoublePoint rowAt = popupRCPtr->GetItemControl(2)->GetRootPosition();
    const IntPoint point{static_cast<int32_t>(rowAt.x) + 5, static_cast<int32_t>(rowAt.y) + 5};

    mWindow->rootRCPtr->OnMouseMove(point, 0, 0);
    mWindow->services.mouseButtons = LRootWindow::kLeftButton;
    mWindow->rootRCPtr->OnMouseButton(LRootWindow::kPress, LRootWindow::kLeftButton, 0, point, 1);
    mWindow->services.mouseButtons = 0;
    mWindow->rootRCPtr->OnMouseButton(LRootWindow::kRelease, LRootWindow::kLeftButton, 0, point, 1);

    ASSERT_EQ(targetRCPtr->received.size(), 1u);
    EXPECT_EQ(targetRCPtr->received[0].id, "NID_SAVE");
    EXPECT_TRUE(popupRCPtr->IsClosing());
}

TEST_F(StandInControlsTest, APopupClosesWhenItLosesTheFocus)
{
    RCPtr<LPopupMenu> popupRCPtr = OpenPopup();
    ASSERT_TRUE(popupRCPtr);
    popupRCPtr->ShowAtMousePosition();
    RCPtr<LConditionsParam> changeRCPtr(new LConditionsParam);

    changeRCPtr->Set(LControl::kConditionVisible, LControl::kConditionVisible | LControl::kConditionHover, {});
    popupRCPtr->OnConditionsChanged(changeRCPtr);
    EXPECT_FALSE(popupRCPtr->IsClosing()) << "no focus to lose";

    changeRCPtr->Set(LControl::kConditionVisible | LControl::kConditionHasFocus, LControl::kConditionVisible, {});
    popupRCPtr->OnConditionsChanged(changeRCPtr);
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_EQ(mKnobRCPtr->GetPendingDestroyCount(), 1u);
}

// The tooltip (160 x 24) waits more than 500 ms, shows 20 pixels below the mouse inside
// the window, and goes after more than 5 s; the clock wraps on the way.
TEST_F(StandInControlsTest, ATooltipAppearsAfterItsDelayBelowTheMouseAndGoesAway)
{
    struct Case {
        const char* name;
        IntPoint cursor;
        IntPoint expected;
    };
    const Case kCases[] = {
        {"below the mouse", {100, 100}, {100, 120}},
        {"moved back at the bottom-right corner", {600, 470}, {480, 456}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mAppRCPtr->StartClocksAt(0xFFFFFF00u);
        RCPtr<LToolTip> toolTipRCPtr = RCPtr<LToolTip>::Downcast(OpenChildOfKnob(QSW("toolTip")));
        ASSERT_TRUE(toolTipRCPtr);
        EXPECT_FALSE(toolTipRCPtr->IsVisible(false)) << "made hidden";
        EXPECT_TRUE(toolTipRCPtr->IsNotFocusable(false));
        mWindow->services.cursorPosition = c.cursor;
        toolTipRCPtr->SetText(WString(QSW("Level in dB")));

        EXPECT_EQ(toolTipRCPtr->Show(), QS_S_OK);
        EXPECT_EQ(toolTipRCPtr->GetIdleClientCount(), 1);
        mAppRCPtr->Clocks().Advance(500);
        toolTipRCPtr->OnIdle();
        EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kWaiting);
        EXPECT_FALSE(toolTipRCPtr->IsVisible(false));

        mAppRCPtr->Clocks().Advance(1);
        toolTipRCPtr->OnIdle();
        EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kShown);
        EXPECT_TRUE(toolTipRCPtr->IsVisible(true));
        const DoublePoint at = toolTipRCPtr->GetRootPosition();
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);

        mAppRCPtr->Clocks().Advance(5000);
        toolTipRCPtr->OnIdle();
        EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kShown);
        mAppRCPtr->Clocks().Advance(1);
        toolTipRCPtr->OnIdle();
        EXPECT_EQ(toolTipRCPtr->GetState(), LToolTip::kHidden);
        EXPECT_FALSE(toolTipRCPtr->IsVisible(false));
        EXPECT_EQ(toolTipRCPtr->GetIdleClientCount(), 0);
        EXPECT_EQ(mKnobRCPtr->GetPendingDestroyCount(), 1u);
        ReleaseTestObjects();
    }
}

TEST_F(StandInControlsTest, EndDialogEndsTheModalRunUnlessAClosingListenerCancels)
{
    OpenWindowAt(96);
    RCPtr<LDialog> dialogRCPtr(new LDialog(nullptr, WString(QSW("dialog"))));
    ASSERT_EQ(dialogRCPtr->SetRootWindow(mWindow->rootRCPtr), QS_S_OK);
    RCPtr<Target> listenerRCPtr(new Target);
    listenerRCPtr->RegisterForNotification(dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);

    listenerRCPtr->cancelClosing = true;
    EXPECT_FALSE(dialogRCPtr->EndDialog(2));
    mWindow->rootRCPtr->ProcessQueuedEvents(false);
    EXPECT_TRUE(mWindow->services.modalEnds.empty());
    EXPECT_EQ(dialogRCPtr->GetResult(), 2);

    listenerRCPtr->cancelClosing = false;
    EXPECT_TRUE(dialogRCPtr->EndDialog(7));
    mWindow->rootRCPtr->ProcessQueuedEvents(false);
    EXPECT_EQ(mWindow->services.modalEnds, std::vector<int32_t>{7});
    ASSERT_EQ(listenerRCPtr->received.size(), 2u);
    EXPECT_EQ(listenerRCPtr->received[1].id, "NID_DIALOG_CLOSING");

    listenerRCPtr->UnregisterAll();
    dialogRCPtr->SetRootWindow(nullptr);
}

} // namespace
} // namespace QS
