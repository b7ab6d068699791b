// Dialog windows on the application base over the in-memory window system: what
// CreateDialogWindow makes for a dialog, for a control of another class and for a name
// without descriptor, and a dialog run modally over the main window that the close box
// ends, sent as the window system sends it, after a listener vetoed the first one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/QSFramework/Application/ScriptedStepsFixture.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS {
namespace DialogWindowTests {

using TestSupport::NotificationRecorder;

class DialogWindowTest : public ScriptedStepsFixture {
protected:
    // The close box of the window, as the window system sends it.
    void PostCloseBox(Platform::WindowHandle window)
    {
        Platform::WindowMessage message;
        message.window = window;
        message.message = Platform::kMessageSysCommand;
        message.wParam = Platform::kSysCommandClose;
        mSystem.PostWindowMessage(std::move(message));
    }
};

TEST_F(DialogWindowTest, CreateDialogWindow)
{
    LProbeApplication& app = StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200));
    const Platform::WindowHandle main = HandleOf(app.GetFirstRootWindow());

    // A dialog descriptor: a popup with a caption and a close box, nothing to size,
    // minimise or maximise it, owned by the main window.
    const RCPtr<LDialog> dialogRCPtr = CreateDialogWindow(WString(QSW("dialog")));
    ASSERT_TRUE(dialogRCPtr);
    ASSERT_EQ(app.GetRootWindowCount(), 2);
    const RCPtr<LRootWindow> windowRCPtr = app.GetRootWindow(1);
    EXPECT_EQ(windowRCPtr->GetRootControl().Get(), dialogRCPtr.Get());
    const Platform::WindowHandle dialog = HandleOf(windowRCPtr);
    const uint32_t style = mSystem.GetStyle(dialog);
    const uint32_t asked = Platform::kStylePopup | Platform::kStyleCaption | Platform::kStyleSystemMenu;
    EXPECT_EQ(style & asked, asked);
    EXPECT_EQ(style & (Platform::kStyleSizingBorder | Platform::kStyleMinimizeBox | Platform::kStyleMaximizeBox), 0u);
    EXPECT_EQ(mSystem.GetOwner(dialog), main);
    EXPECT_EQ(mSystem.GetTitle(dialog), u"Settings");

    // Another class: no dialog, and its window goes at the next idle pass.
    EXPECT_FALSE(CreateDialogWindow(WString(QSW("mainControl"))));
    ASSERT_EQ(app.GetRootWindowCount(), 3);
    const Platform::WindowHandle other = HandleOf(app.GetRootWindow(2));
    app.OnIdle(true);
    EXPECT_FALSE(mSystem.IsWindow(other));
    EXPECT_EQ(app.GetRootWindowCount(), 2);

    // No descriptor of that name: the application's error reaches the caller.
    EXPECT_THROW(CreateDialogWindow(WString(QSW("noSuchDialog"))), RuntimeErrorException);
    EXPECT_EQ(app.GetRootWindowCount(), 2);
}

TEST_F(DialogWindowTest, RunsOverTheMainWindowUntilTheCloseBoxEndsIt)
{
    LProbeApplication& app = StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200));
    mSystem.ShowWindow(HandleOf(app.GetFirstRootWindow()), Platform::kShowNormal);
    const RCPtr<LDialog> dialogRCPtr = CreateDialogWindow(WString(QSW("dialog")));
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<LRootWindow> windowRCPtr = app.GetRootWindow(1);
    const Platform::WindowHandle dialog = HandleOf(windowRCPtr);

    const auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(dialogRCPtr, {QSW("NID_DIALOG_CLOSING"), QSW("NID_DIALOG_CLOSED")}));
    // The first closing is vetoed.
    struct Vetoer : LNotificationClient {
        int32_t vetoes = 1;
        void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
        {
            if (auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get()); args && vetoes > 0) {
                args->SetCancel(true);
                --vetoes;
            }
        }
    };
    const RCPtr<Vetoer> vetoerRCPtr(new Vetoer);
    vetoerRCPtr->RegisterForNotification(dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);

    Steps({
        [&] {
            EXPECT_TRUE(mSystem.IsVisible(dialog));
            EXPECT_EQ(app.GetFirstRootWindow()->GetModalChild().Get(), windowRCPtr.Get());
            PostCloseBox(dialog);
        },
        [&] {
            EXPECT_TRUE(mSystem.IsWindow(dialog)) << "vetoed: still running";
            EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_DIALOG_CLOSING"});
            PostCloseBox(dialog);
        },
    });
    EXPECT_EQ(dialogRCPtr->RunModal(), LDialog::kResultCancel);
    EXPECT_EQ(recorderRCPtr->Ids(),
              (std::vector<std::string>{"NID_DIALOG_CLOSING", "NID_DIALOG_CLOSING", "NID_DIALOG_CLOSED"}));
    EXPECT_FALSE(mSystem.IsWindow(dialog));
    EXPECT_FALSE(app.GetFirstRootWindow()->GetModalChild());
    vetoerRCPtr->UnregisterAll();
    recorderRCPtr->StopListening();
}

} // namespace DialogWindowTests
} // namespace QS
