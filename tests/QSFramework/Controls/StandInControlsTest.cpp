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
#include "tests/Support/TestText.h"

namespace QS {
namespace StandInControlsTests {

using TestSupport::Utf8;

// Keeps what reaches it: the id and the payload.
class Target : public LNotificationClient {
public:
    // The id is kept as UTF-8 text so that a test can compare it with a plain literal, and the
    // counted pointer holds the payload beyond the delivery.
    struct Received {
        std::string id;
        RCPtr<LRefCountedObject> payloadRCPtr;
    };
    // Records the notification before it acts on the payload, so an attempt that this listener
    // cancels still counts as received.
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        received.push_back({Utf8(WString(notificationRCPtr->GetId())), notificationRCPtr->GetPayload()});
        if (cancelClosing) {
            // The cast gives null for a missing payload or one of another type, so with
            // cancelClosing set such notifications are only recorded.
            if (auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get()))
                args->SetCancel(true);
        }
    }
    std::vector<Received> received;
    bool cancelClosing = false;
};

class StandInControlsTest : public SkinModelTesting::TestSkinWindowTest {
protected:
    // Drops the references to the controls before it takes the root control from the window. The
    // tooltip test also calls it at the end of each round, so it has to leave the members ready
    // for another OpenChildOfKnob; mWindow may still be null.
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
        // Kept as a member because the tooltip test asks the knob, as the parent, for its pending
        // destroys afterwards.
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

// The tooltip (160 x 24) waits more than 500 ms, shows 20 pixels below the mouse inside
// the window, and goes after more than 5 s; the clock wraps on the way.
TEST_F(StandInControlsTest, ATooltipAppearsAfterItsDelayBelowTheMouseAndGoesAway)
{
    struct Case {
        const char* name;
        IntPoint cursor;
        IntPoint expected;
    };
    // The first case adds only the 20 pixels: 100 + 20 = 120. In the second, 600 + 160 = 760 and
    // 470 + 20 + 24 = 514 would leave the window, so the tooltip moves back until it ends at 640 x
    // 480: 640 - 160 = 480 and 480 - 24 = 456.
    const Case kCases[] = {
        {"below the mouse", {100, 100}, {100, 120}},
        {"moved back at the bottom-right corner", {600, 470}, {480, 456}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only 0x100 = 256 ms are left before a 32-bit clock passes zero, so the first wait of 500
        // ms runs across the wrap, to 244. Elapsed time has to come from an unsigned difference;
        // comparing the two clock values directly would go wrong here.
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
        // The state moves on in OnIdle, which the test calls by hand after each step of the clock.
        // At exactly 500 ms the tooltip still waits; one more millisecond shows it.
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
        // The hidden tooltip no longer asks for idle calls and is queued at its parent for
        // destruction, so it is not destroyed inside its own OnIdle.
        EXPECT_EQ(mKnobRCPtr->GetPendingDestroyCount(), 1u);
        ReleaseTestObjects();
    }
}

// Runs the same dialog through a cancelled end and then an accepted one. The results 2 and 7
// differ so that modalEnds shows which attempt got through.
TEST_F(StandInControlsTest, EndDialogEndsTheModalRunUnlessAClosingListenerCancels)
{
    OpenWindowAt(96);
    RCPtr<LDialog> dialogRCPtr(new LDialog(nullptr, WString(QSW("dialog"))));
    ASSERT_EQ(dialogRCPtr->SetRootWindow(mWindow->rootRCPtr), QS_S_OK);
    RCPtr<Target> listenerRCPtr(new Target);
    listenerRCPtr->RegisterForNotification(dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);

    listenerRCPtr->cancelClosing = true;
    EXPECT_FALSE(dialogRCPtr->EndDialog(2));
    // The queue is run before looking at modalEnds, so an end that was merely queued in spite of
    // the cancel would show up here.
    mWindow->rootRCPtr->ProcessQueuedEvents(false);
    EXPECT_TRUE(mWindow->services.modalEnds.empty());
    // The result is stored even when the closing is cancelled; a result of 2 therefore does not
    // mean that the dialog ended.
    EXPECT_EQ(dialogRCPtr->GetResult(), 2);

    listenerRCPtr->cancelClosing = false;
    EXPECT_TRUE(dialogRCPtr->EndDialog(7));
    mWindow->rootRCPtr->ProcessQueuedEvents(false);
    EXPECT_EQ(mWindow->services.modalEnds, std::vector<int32_t>{7});
    // Both attempts were announced: a cancelled closing does not keep the listener from hearing
    // the next one.
    ASSERT_EQ(listenerRCPtr->received.size(), 2u);
    EXPECT_EQ(listenerRCPtr->received[1].id, "NID_DIALOG_CLOSING");

    listenerRCPtr->UnregisterAll();
    dialogRCPtr->SetRootWindow(nullptr);
}

} // namespace StandInControlsTests
} // namespace QS
