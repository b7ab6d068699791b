// Dialogs on the standard-control skin, each in a window of its own on fake services
// owned by the scene's window, run modally while the kit's injector plays the rest of
// the script into the dialog's window: the standard buttons and their codes, OK and
// Close held back by a field that keeps the focus, closing listeners that veto, the
// closed notification and the end hook before the run returns, the close box as Cancel,
// the window moved inside its owner, the owner's modal child, nested runs, and a dialog
// that is not its window's root control.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace DialogTests {

using TestSupport::InputEvent;
using TestSupport::NotificationRecorder;
using TestSupport::RootWindowSink;
using TestSupport::StandardControlScene;
using TestSupport::TestWindow;
using namespace TestSupport::Input;

constexpr const char* kClosing = "NID_DIALOG_CLOSING";
constexpr const char* kClosed = "NID_DIALOG_CLOSED";

// A dialog whose end hook reports to the test.
class LHookedDialog : public LDialog {
public:
    using LDialog::LDialog;
    void OnDialogEnded() override
    {
        if (onEnded)
            onEnded();
    }
    std::function<void()> onEnded;
};

// The skin's field made of this class instead: it keeps the focus while told to.
class LFocusKeeper : public LButton {
public:
    using LButton::LButton;
    bool CanLoseFocus() override { return !keep; }
    bool keep = true;
};

// Runs an action on each notification of one id from the controls it listens to; a
// closing listener vetoes through it.
class LActionClient : public LNotificationClient {
public:
    explicit LActionClient(std::function<void(const ConstNotificationRCPtr&)> action) : mAction(std::move(action)) {}
    ~LActionClient() override { UnregisterAll(); }
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        mAction(notificationRCPtr);
    }

private:
    std::function<void(const ConstNotificationRCPtr&)> mAction;
};

// Vetoes the next `count` closings.
RCPtr<LActionClient> Vetoer(int32_t& count)
{
    return RCPtr<LActionClient>(new LActionClient([&count](const ConstNotificationRCPtr& notificationRCPtr) {
        auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get());
        if (args != nullptr && count > 0) {
            args->SetCancel(true);
            --count;
        }
    }));
}

class DialogTest : public ::testing::Test {
protected:
    // A dialog window: its fake window, its sink and the dialog at its root.
    struct DialogWindow {
        TestWindow* window = nullptr;
        std::unique_ptr<RootWindowSink> sink;
        RCPtr<LHookedDialog> dialogRCPtr;
    };

    void SetUp() override
    {
        mScene.Window().services.windowHandle = Handle(0);
        // The owner's client area on the screen.
        mScene.Window().services.screenOrigin = {100, 50};
    }

    void TearDown() override { CloseDialogs(); }

    // The dialog windows' trees go while the scene still stands.
    void CloseDialogs()
    {
        for (const std::unique_ptr<DialogWindow>& dialog : mDialogs) {
            dialog->window->services.modalLoopBody = {};
            dialog->dialogRCPtr = nullptr;
            dialog->window->rootRCPtr->SetRootControl(nullptr);
        }
        mDialogs.clear();
    }

    Platform::WindowHandle Handle(size_t index) { return reinterpret_cast<Platform::WindowHandle>(&mHandles[index]); }

    // A window owned by `owner` whose client area lies at `rect` on the screen, with a
    // dialog of the skin's "dialog" as its root control; its modal loop plays the
    // running script.
    DialogWindow& OpenDialog(TestWindow& owner, const IntRect& rect)
    {
        auto dialog = std::make_unique<DialogWindow>();
        TestWindow& window = mScene.App().OpenWindow();
        window.services.windowHandle = Handle(mDialogs.size() + 1);
        window.services.parentWindowHandle = owner.services.windowHandle;
        window.services.screenOrigin = {rect.x, rect.y};
        window.services.clientSize = {rect.width, rect.height};
        RCPtr<LControl> controlRCPtr;
        LControl::Create<LHookedDialog>(controlRCPtr, RCPtr<LControl>(),
                                        mScene.Factory()->FindControlDescriptor(WString(QSW("dialog")), nullptr),
                                        window.rootRCPtr);
        controlRCPtr->SetRootWindow(window.rootRCPtr);
        window.rootRCPtr->SetRootControl(controlRCPtr);
        Settle(window);
        dialog->window = &window;
        dialog->sink = std::make_unique<RootWindowSink>(window.rootRCPtr);
        dialog->dialogRCPtr = RCPtr<LHookedDialog>::Downcast(controlRCPtr);
        mScene.Injector().ServeModalLoop(window.services, *dialog->sink, [&window] { Settle(window); });
        mDialogs.push_back(std::move(dialog));
        return *mDialogs.back();
    }
    DialogWindow& OpenDialog() { return OpenDialog(mScene.Window(), {200, 100, 232, 104}); }

    static void Settle(TestWindow& window) { window.rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max()); }

    // Replaces the skin's field with one that keeps the focus, and gives it the focus.
    static RCPtr<LFocusKeeper> KeepFocusInField(DialogWindow& dialog)
    {
        const RCPtr<LControl> fieldRCPtr = dialog.dialogRCPtr->GetChild(QSW("field"));
        const RCPtr<LControlDescriptor> descriptorRCPtr = fieldRCPtr->GetDescriptor();
        fieldRCPtr->Destroy();
        RCPtr<LControl> keeperRCPtr;
        LControl::Create<LFocusKeeper>(keeperRCPtr, dialog.dialogRCPtr, descriptorRCPtr, dialog.window->rootRCPtr);
        Settle(*dialog.window);
        EXPECT_GE(keeperRCPtr->SetFocus(true), 0);
        EXPECT_TRUE(keeperRCPtr->GetConditionFlags().hasFocus);
        return RCPtr<LFocusKeeper>::Downcast(keeperRCPtr);
    }

    // A click at the middle of the dialog's child, then the idle step that passes an end
    // on to the window.
    static std::vector<InputEvent> Click(const DialogWindow& dialog, const char* childName)
    {
        const std::u16string wide(childName, childName + std::char_traits<char>::length(childName));
        const RCPtr<LControl>& childRCPtr = dialog.dialogRCPtr->GetChild(WString(wide.c_str()));
        EXPECT_TRUE(childRCPtr) << childName;
        const DoubleRect rect = childRCPtr ? childRCPtr->GetRect() : DoubleRect{};
        const int32_t x = static_cast<int32_t>(rect.x + rect.width / 2);
        const int32_t y = static_cast<int32_t>(rect.y + rect.height / 2);
        return {Move(x, y), Press(1, x, y), Release(1, x, y), Idle(16)};
    }

    static std::vector<InputEvent> Join(std::vector<std::vector<InputEvent>> parts)
    {
        std::vector<InputEvent> script;
        for (const std::vector<InputEvent>& part : parts)
            script.insert(script.end(), part.begin(), part.end());
        return script;
    }

    StandardControlScene mScene;
    char mHandles[8] = {};
    std::vector<std::unique_ptr<DialogWindow>> mDialogs;
};

TEST_F(DialogTest, StandardButtonsFocusAndVetoes)
{
    struct Row {
        const char* name;
        const char* button;
        bool fieldKeepsFocus;
        int32_t vetoes;
        int32_t result;                 // of the run, which a Cancel click ends when the button did not
        bool endedByButton;             // false: the loop ran on to the Cancel click
        std::vector<std::string> ids;   // the dialog's notifications, in order
    };
    const Row rows[] = {
        {"OK", "buttonOK", false, 0, 1, true, {kClosing, kClosed}},
        {"Close ends as OK does, not as Cancel", "buttonClose", false, 0, 1, true, {kClosing, kClosed}},
        {"Cancel", "buttonCancel", false, 0, 2, true, {kClosing, kClosed}},
        {"Abort", "buttonAbort", false, 0, 3, true, {kClosing, kClosed}},
        {"Retry", "buttonRetry", false, 0, 4, true, {kClosing, kClosed}},
        {"Ignore", "buttonIgnore", false, 0, 5, true, {kClosing, kClosed}},
        {"Yes", "buttonYes", false, 0, 6, true, {kClosing, kClosed}},
        {"No", "buttonNo", false, 0, 7, true, {kClosing, kClosed}},
        {"OK while the field keeps the focus: not even a closing", "buttonOK", true, 0, 2, false, {kClosing, kClosed}},
        {"Close while the field keeps the focus", "buttonClose", true, 0, 2, false, {kClosing, kClosed}},
        {"No takes no focus, so the field cannot hold it back", "buttonNo", true, 0, 7, true, {kClosing, kClosed}},
        {"a vetoed OK keeps the loop running", "buttonOK", false, 1, 2, false, {kClosing, kClosing, kClosed}},
        {"a vetoed Yes", "buttonYes", false, 1, 2, false, {kClosing, kClosing, kClosed}},
        {"the field (not a standard button) ends nothing", "field", false, 0, 2, false, {kClosing, kClosed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogWindow& dialog = OpenDialog();
        LRootWindow& owner = *mScene.Window().rootRCPtr;
        RCPtr<LFocusKeeper> keeperRCPtr;
        if (row.fieldKeepsFocus)
            keeperRCPtr = KeepFocusInField(dialog);
        const auto recorderRCPtr = NotificationRecorder::Create();
        ASSERT_TRUE(recorderRCPtr->Listen(dialog.dialogRCPtr, {QSW("NID_DIALOG_CLOSING"), QSW("NID_DIALOG_CLOSED")}));
        int32_t vetoes = row.vetoes;
        const RCPtr<LActionClient> vetoerRCPtr = Vetoer(vetoes);
        vetoerRCPtr->RegisterForNotification(dialog.dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);
        // What the end hook sees: the notifications so far, the loop and the owner's
        // modal child.
        std::vector<size_t> hookSaw;
        bool loopRanAtHook = false;
        bool modalChildAtHook = false;
        dialog.dialogRCPtr->onEnded = [&] {
            hookSaw.push_back(recorderRCPtr->Ids().size());
            loopRanAtHook = dialog.window->services.modal;
            modalChildAtHook = owner.GetModalChild().Get() == dialog.window->rootRCPtr.Get();
        };

        const std::vector<InputEvent> cancel = Click(dialog, "buttonCancel");
        mScene.Injector().Start(Join({Click(dialog, row.button), cancel}));
        EXPECT_EQ(dialog.dialogRCPtr->RunModal(), row.result);

        EXPECT_EQ(recorderRCPtr->Ids(), row.ids);
        EXPECT_EQ(mScene.Injector().Remaining(), row.endedByButton ? cancel.size() : 0u);
        EXPECT_EQ(hookSaw, std::vector<size_t>{row.ids.size()}) << "once, after the closed notification";
        EXPECT_TRUE(loopRanAtHook) << "the hook runs before the loop returns";
        EXPECT_TRUE(modalChildAtHook);
        EXPECT_FALSE(owner.GetModalChild()) << "cleared after the run";
        EXPECT_EQ(dialog.window->services.modalEnds, std::vector<int32_t>{row.result});
        EXPECT_EQ(dialog.dialogRCPtr->GetResult(), row.result);
        if (keeperRCPtr)
            keeperRCPtr->keep = false;
        recorderRCPtr->StopListening();
        vetoerRCPtr->UnregisterAll();
        CloseDialogs();
    }
}

TEST_F(DialogTest, CloseBoxEndsAsCancelUnlessVetoed)
{
    struct Row {
        const char* name;
        int32_t vetoes;
        std::vector<InputEvent> script;
        size_t remaining;
        std::vector<std::string> ids;
    };
    const Row rows[] = {
        {"the close box gives 2", 0, {CloseRequest(), Idle(16), CloseRequest(), Idle(16)}, 2, {kClosing, kClosed}},
        {"a vetoed close keeps it open until the next", 1, {CloseRequest(), Idle(16), CloseRequest(), Idle(16)}, 0,
         {kClosing, kClosing, kClosed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogWindow& dialog = OpenDialog();
        const auto recorderRCPtr = NotificationRecorder::Create();
        ASSERT_TRUE(recorderRCPtr->Listen(dialog.dialogRCPtr, {QSW("NID_DIALOG_CLOSING"), QSW("NID_DIALOG_CLOSED")}));
        int32_t vetoes = row.vetoes;
        const RCPtr<LActionClient> vetoerRCPtr = Vetoer(vetoes);
        vetoerRCPtr->RegisterForNotification(dialog.dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);
        mScene.Injector().Start(row.script);
        EXPECT_EQ(dialog.dialogRCPtr->RunModal(), 2);
        EXPECT_EQ(mScene.Injector().Remaining(), row.remaining);
        EXPECT_EQ(recorderRCPtr->Ids(), row.ids);
        recorderRCPtr->StopListening();
        vetoerRCPtr->UnregisterAll();
        CloseDialogs();
    }
}

TEST_F(DialogTest, WindowIsMovedInsideItsOwner)
{
    // The owner's client area: x 100 to 740, y 50 to 530 (640 x 480 at (100, 50)).
    struct Row {
        const char* name;
        IntRect dialog;
        IntRect moved;
    };
    const Row rows[] = {
        {"inside stays", {200, 100, 232, 104}, {200, 100, 232, 104}},
        {"touching every edge stays", {100, 50, 640, 480}, {100, 50, 640, 480}},
        {"past the left edge", {60, 100, 232, 104}, {100, 100, 232, 104}},
        {"above the top edge", {200, -20, 232, 104}, {200, 50, 232, 104}},
        {"past the right edge", {600, 100, 232, 104}, {508, 100, 232, 104}},
        {"below the bottom edge", {200, 500, 232, 104}, {200, 426, 232, 104}},
        {"past the right and bottom corner", {700, 520, 232, 104}, {508, 426, 232, 104}},
        {"larger than the owner: right and bottom edges aligned", {50, 30, 800, 600}, {-60, -70, 800, 600}},
        {"wider only, starting inside", {300, 100, 700, 104}, {40, 100, 700, 104}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogWindow& dialog = OpenDialog(mScene.Window(), row.dialog);
        mScene.Injector().Start({CloseRequest(), Idle(16)});
        EXPECT_EQ(dialog.dialogRCPtr->RunModal(), 2);
        const TestSupport::FakeWindowServices& services = dialog.window->services;
        EXPECT_EQ((IntRect{services.screenOrigin.x, services.screenOrigin.y, services.clientSize.x,
                           services.clientSize.y}),
                  row.moved);
        // Only a window that had to move is asked to.
        EXPECT_EQ(services.windowRects.size(), row.moved == row.dialog ? 0u : 1u);
        CloseDialogs();
    }
}

TEST_F(DialogTest, WithoutAnOwnerItRunsWhereItIs)
{
    TestWindow orphan; // stands for a window whose owner is not among the application's
    orphan.services.windowHandle = Handle(7);
    DialogWindow& dialog = OpenDialog(orphan, {900, 700, 232, 104});
    mScene.Injector().Start(Click(dialog, "buttonYes"));
    EXPECT_EQ(dialog.dialogRCPtr->RunModal(), 6);
    EXPECT_TRUE(dialog.window->services.windowRects.empty());
    EXPECT_FALSE(mScene.Window().rootRCPtr->GetModalChild());
}

TEST_F(DialogTest, DialogRunFromARunningDialog)
{
    DialogWindow& outer = OpenDialog();
    DialogWindow& inner = OpenDialog(*outer.window, {250, 120, 232, 104});
    LRootWindow& main = *mScene.Window().rootRCPtr;
    int32_t innerResult = 0;
    bool childrenDuringInner = false;
    // The outer dialog's field opens the inner dialog.
    const RCPtr<LActionClient> openerRCPtr(new LActionClient([&](const ConstNotificationRCPtr&) {
        inner.dialogRCPtr->onEnded = [&] {
            childrenDuringInner = main.GetModalChild().Get() == outer.window->rootRCPtr.Get() &&
                                  outer.window->rootRCPtr->GetModalChild().Get() == inner.window->rootRCPtr.Get();
        };
        innerResult = inner.dialogRCPtr->RunModal();
    }));
    openerRCPtr->RegisterForNotification(outer.dialogRCPtr->GetChild(QSW("field")), QSW("NID_LEFT_CLICK"), 0);

    mScene.Injector().Start(Join({Click(outer, "field"), Click(inner, "buttonYes"), Click(outer, "buttonNo")}));
    EXPECT_EQ(outer.dialogRCPtr->RunModal(), 7);
    EXPECT_EQ(innerResult, 6);
    EXPECT_TRUE(childrenDuringInner);
    EXPECT_EQ(inner.window->services.modalEnds, std::vector<int32_t>{6});
    EXPECT_EQ(outer.window->services.modalEnds, std::vector<int32_t>{7});
    EXPECT_FALSE(main.GetModalChild());
    EXPECT_FALSE(outer.window->rootRCPtr->GetModalChild());
    EXPECT_EQ(mScene.Injector().Remaining(), 0u);
    openerRCPtr->UnregisterAll();
}

TEST_F(DialogTest, NotTheRootControlOfAWindowFails)
{
    // A dialog placed inside a panel of the scene's window.
    const RCPtr<LControl> panelRCPtr = mScene.Create(QSW("dialogInPanel"));
    const RCPtr<LDialog> placedRCPtr = mScene.Find<LDialog>(panelRCPtr, "dialog");
    ASSERT_TRUE(placedRCPtr);
    // A dialog in no window at all.
    const RCPtr<LDialog> looseRCPtr(new LDialog(nullptr, WString(QSW("loose"))));
    for (const RCPtr<LDialog>& dialogRCPtr : {placedRCPtr, looseRCPtr}) {
        EXPECT_EQ(dialogRCPtr->RunModal(), QS_E_FAIL);
        EXPECT_FALSE(mScene.Window().services.modal) << "no loop ran";
        EXPECT_TRUE(mScene.Window().services.windowRects.empty()) << "no window moved";
        EXPECT_FALSE(mScene.Window().rootRCPtr->GetModalChild());
    }
    // It still ends: the end goes to the window it is in.
    EXPECT_TRUE(placedRCPtr->EndDialog(3));
    mScene.Play({Idle(16)});
    EXPECT_EQ(mScene.Window().services.modalEnds, std::vector<int32_t>{3});
}

TEST_F(DialogTest, ScriptThatRunsOutEndsTheLoopAndIsCounted)
{
    DialogWindow& dialog = OpenDialog();
    // The scene fails the test when a script runs out; here that is the point.
    mScene.Injector().onScriptRanOut = {};
    mScene.Injector().Start(Click(dialog, "field"));
    EXPECT_EQ(dialog.dialogRCPtr->RunModal(), -1) << "as a loop that met the quit message";
    EXPECT_EQ(mScene.Injector().RanOutCount(), 1);
    EXPECT_FALSE(mScene.Window().rootRCPtr->GetModalChild());
}

} // namespace DialogTests
} // namespace QS
