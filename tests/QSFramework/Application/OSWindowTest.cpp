// The OS window on the in-memory window system: the two kinds of creation with the idle
// timer, closing (the close command, the close message, the placement save) with the
// object's single owner, the second instance's hand-over, and the services the spine
// uses.
#include "QSFramework/Application/OSWindow.h"

#include <gtest/gtest.h>

#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS {
namespace OSWindowTests {

using Message = std::pair<Platform::WindowHandle, uint32_t>;
using TestSupport::NotificationRecorder;

// Copies the text by its stored length, so a NUL inside the string survives into the payload. The
// closing NUL is a byte of its own: "abc" gives four bytes with it and three without, which is how
// a case sends text that ends with the buffer.
std::vector<uint8_t> Utf8Payload(const std::string& text, bool terminated = true)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
    return bytes;
}

class OSWindowTest : public ApplicationBaseFixture {
protected:
    // The numbers are shared with later expectations. The saved placement's right edge of 424 is
    // 100 + 324, and the size-limit test expects a client area of 324 x 200, so a change here has
    // to be made there too.
    LProbeApplication& Start() { return StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200)); }
    Platform::WindowHandle MainHandle() { return HandleOf(mAppRCPtr->GetFirstRootWindow()); }

    // A dialog window over the main one; its handle.
    Platform::WindowHandle OpenDialog(const RCPtr<LControl>& controlRCPtr)
    {
        // Needs Start() to have run: index 0 belongs to the main window, so a dialog's index has
        // to be above it.
        const int32_t index = mAppRCPtr->CreateRootWindow(controlRCPtr, false, true, false, false);
        EXPECT_GT(index, 0);
        return HandleOf(mAppRCPtr->GetRootWindow(index));
    }

    // Runs one idle pass and returns the exit requests delivered in it. Listening may begin after
    // the command was sent, because the request is posted and reaches its listeners at the idle
    // step. The pass also carries out other waiting work, such as the end of a cancelled dialog,
    // so callers use it for that as well.
    std::vector<NotificationRecorder::Entry> ExitRequestsAfterIdle()
    {
        auto recorderRCPtr = NotificationRecorder::Create();
        EXPECT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(GetApplicationNotificationCenter()),
                                          {QSW("NID_APP_EXIT_REQ")}));
        // The application refuses, so the request is only seen, not acted on.
        mAppRCPtr->closeAllowed = false;
        mAppRCPtr->OnIdle(true);
        // Put back so that a later step of the same test meets an application that accepts closing
        // again.
        mAppRCPtr->closeAllowed = true;
        recorderRCPtr->StopListening();
        return recorderRCPtr->Entries();
    }
};

TEST_F(OSWindowTest, OnlyTheMainWindowHasTheIdleTimer)
{
    Start();
    const Platform::WindowHandle main = MainHandle();
    const Platform::WindowHandle dialog = OpenDialog(DialogControl(QSW("dialog"), {0, 0, 80, 40}));
    EXPECT_EQ(mSystem.Find(main)->kind, Platform::WindowKind::Main);
    EXPECT_EQ(mSystem.Find(dialog)->kind, Platform::WindowKind::Dialog);
    EXPECT_EQ(mSystem.Find(dialog)->style & kStyleClipSiblingsAndChildren, kStyleClipSiblingsAndChildren);
    // Clears out whatever creating the two windows queued, so the later drains show timer messages
    // alone.
    DrainQueue();
    // The timer is due at 33 ticks: after 32 the queue is still empty, and one more brings a
    // single message. It is addressed to the main window, so the dialog has no timer of its own.
    mSystem.AdvanceTick(32);
    EXPECT_TRUE(DrainQueue().empty());
    mSystem.AdvanceTick(1);
    EXPECT_EQ(DrainQueue(), (std::vector<Message>{{main, Platform::kMessageTimer}}));
    // A timer message changes nothing but waking the loop.
    EXPECT_EQ(Send(main, Platform::kMessageTimer, kIdleTimerId), 0);
}

TEST_F(OSWindowTest, KindFollowsTheVeryMainWindowClassName)
{
    struct Case {
        const WChar* className;
        Platform::WindowKind kind;
    };
    // The third name differs from the first in letter case alone and still gives a dialog window,
    // so the comparison is case-sensitive.
    const Case cases[] = {
        {QSW("VoskKoldivantMainWindowClass"), Platform::WindowKind::Main},
        {QSW("QSFrameworkWindow"), Platform::WindowKind::Dialog},
        {QSW("voskkoldivantmainwindowclass"), Platform::WindowKind::Dialog},
        {QSW(""), Platform::WindowKind::Dialog},
    };
    MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    SetMainWindowClassName(WString(kMainWindowClassName));
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.className).ToUtf8().GetString());
        // Made anew for each case and destroyed at the end of the loop body, taking its window
        // with it. That is why the system has no windows left after the loop.
        OSWindowOwner owner;
        OSWindow& window = owner.Create();
        ASSERT_TRUE(window.CreateEx(0, WString(c.className), WString(QSW("t")), 0x00CA0000, {0, 0, 100, 100}, nullptr));
        EXPECT_EQ(mSystem.Find(window.GetWindowHandle())->kind, c.kind);
        // The requested 0x00CA0000 comes back with 0x06000000 added, the clip bits for siblings
        // and children. Both kinds of window get them.
        EXPECT_EQ(mSystem.Find(window.GetWindowHandle())->style, 0x06CA0000u);
    }
    EXPECT_TRUE(mSystem.Windows().empty()) << "the owner ended its windows";
}

TEST_F(OSWindowTest, UnknownRendererTypeRaisesOutOfCreation)
{
    MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    OSWindowOwner owner;
    OSWindow& window = owner.Create();
    ASSERT_TRUE(window.CreateEx(0, WString(kMainWindowClassName), WString(), 0x00CA0000, {0, 0, 100, 100}, nullptr));
    // The OS window already exists when the renderer type is refused. The exception must leave
    // nothing half made: neither a root window on this object nor an entry in the application's
    // list.
    EXPECT_THROW(window.CreateRendererAndRootWindow(7), DomainErrorException);
    EXPECT_FALSE(window.GetRootWindow());
    EXPECT_EQ(mAppRCPtr->GetRootWindowCount(), 0);
}

TEST_F(OSWindowTest, CloseCommand)
{
    LProbeApplication& app = Start();
    const Platform::WindowHandle main = MainHandle();
    const RCPtr<LControl> dialogRCPtr = DialogControl(QSW("dialog"), {0, 0, 80, 40});
    const Platform::WindowHandle dialog = OpenDialog(dialogRCPtr);

    // Other system commands do nothing here.
    EXPECT_EQ(Send(main, Platform::kMessageSysCommand, 0xF020), 0);
    EXPECT_TRUE(ExitRequestsAfterIdle().empty());

    // The main window asks the application to exit instead of closing.
    EXPECT_EQ(Send(main, Platform::kMessageSysCommand, Platform::kSysCommandClose), 0);
    // The command was answered, yet the window stands. Closing is left to whoever handles the exit
    // request, which the next idle pass delivers.
    EXPECT_TRUE(mSystem.IsWindow(main));
    EXPECT_EQ(ExitRequestsAfterIdle().size(), 1u);

    // A dialog window asks its root window, which cancels the dialog.
    auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(dialogRCPtr.Get()), {QSW("NID_DIALOG_CLOSING")}));
    EXPECT_EQ(Send(dialog, Platform::kMessageSysCommand, Platform::kSysCommandClose), 0);
    // The closing notification has arrived by the time Send returns, with no idle pass between.
    // The dialog's window lasts longer: it goes during the idle pass that ExitRequestsAfterIdle
    // runs next, so the IsWindow check has to come after that call.
    EXPECT_EQ(recorderRCPtr->Entries().size(), 1u);
    EXPECT_TRUE(ExitRequestsAfterIdle().empty());
    recorderRCPtr->StopListening();
    EXPECT_FALSE(mSystem.IsWindow(dialog)) << "the dialog's end reached its window at the idle step";
    EXPECT_EQ(app.GetRootWindowCount(), 1);

    // Before its root window exists a window swallows the command.
    OSWindow& bare = app.GetOSWindows().Create();
    ASSERT_TRUE(bare.CreateEx(0, WString(kMainWindowClassName), WString(), 0x00CA0000, {0, 0, 50, 50}, nullptr));
    EXPECT_EQ(Send(bare.GetWindowHandle(), Platform::kMessageSysCommand, Platform::kSysCommandClose), 0);
    EXPECT_TRUE(ExitRequestsAfterIdle().empty());
}

TEST_F(OSWindowTest, CloseMessageEndsTheWindowAndItsOwnerDeletesIt)
{
    struct Case {
        const char* name;
        bool main;
        bool placementSaved;
    };
    // The dialog first: the value the main window's case saves stays in the store.
    const Case cases[] = {
        {"dialog window: nothing saved", false, false},
        {"main window: placement saved, its dialog gone with it", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own application and releases it at the end of the loop body, so
        // window counts begin at two each time.
        LProbeApplication& app = Start();
        const Platform::WindowHandle dialog = OpenDialog(DialogControl(QSW("dialog"), {0, 0, 80, 40}));
        const Platform::WindowHandle target = c.main ? MainHandle() : dialog;
        // Taken before the close and held through it, so the later pointer comparison is against
        // an object that still exists and whose address cannot have been reused.
        const RCPtr<LRootWindow> rootRCPtr = app.GetRootWindow(c.main ? 0 : 1);
        EXPECT_EQ(app.GetOSWindows().GetCount(), 2u);

        EXPECT_EQ(Send(target, Platform::kMessageClose), 0);
        EXPECT_FALSE(mSystem.IsWindow(target));
        // The system ends a window's owned windows with it.
        EXPECT_EQ(app.GetRootWindowCount(), c.main ? 0 : 1);
        // With the dialog closed, index 0 is still the main window's root. With the main window
        // closed, its root must no longer be found there.
        EXPECT_NE(app.GetRootWindow(0).Get(), rootRCPtr.Get());
        EXPECT_EQ(app.GetMainWindow() == nullptr, c.main);
        Platform::WindowPlacement placement;
        EXPECT_EQ(LoadWindowPlacement(WString(QSW("Vosk")), GetMainWindowClassName(), placement), c.placementSaved);
        if (c.placementSaved) {
            EXPECT_EQ(placement.showCommand, 1u);
            EXPECT_EQ(placement.left, 100);
            // The left edge of 100 plus the layout's width of 324.
            EXPECT_EQ(placement.right, 424);
        }

        // The ended objects stay with their owner until the next idle pass.
        EXPECT_EQ(app.GetOSWindows().GetCount(), 2u);
        // Deletion waits for the idle pass because the close message is handled by a method of the
        // very object to be deleted. Closing the main window takes the owner from two objects to
        // none, as the owned dialog ended too; closing the dialog leaves one.
        app.OnIdle(true);
        EXPECT_EQ(app.GetOSWindows().GetCount(), c.main ? 0u : 1u);
        EXPECT_EQ(app.GetMainWindow() == nullptr, c.main) << "asked after the object went";
        mAppRCPtr = nullptr;
        EXPECT_TRUE(mSystem.Windows().empty());
    }
}

TEST_F(OSWindowTest, SecondInstanceHandOver)
{
    struct Case {
        const char* name;
        uint64_t code;
        // Raw bytes, not a string, so that a case can leave out the closing NUL or place one in
        // the middle. The text built with an explicit length of 3 becomes a, NUL, b, NUL, and "a"
        // is expected from it.
        std::vector<uint8_t> payload;
        bool minimised;
        bool withDialog;
        // Disables the main window directly, as a modal dialog would. The message is still
        // answered with 1 and the windows are raised, but no command line is handed over.
        bool disabled;
        int64_t answer;
        // A list, so that no hand-over (an empty list) differs from one hand-over of empty text (a
        // list with one empty string).
        std::vector<std::string> handedOver;
    };
    const Case cases[] = {
        {"command line to the running one", 1125, Utf8Payload("koldivant.exe -x \xC3\xA9"), false, false, false, 1,
         {"koldivant.exe -x \xC3\xA9"}},
        {"text ends at the first NUL", 1125, Utf8Payload(std::string("a\0b", 3)), false, false, false, 1, {"a"}},
        {"unterminated text is read to its end", 1125, Utf8Payload("abc", false), false, false, false, 1, {"abc"}},
        {"empty text still raises", 1125, Utf8Payload(""), true, false, false, 1, {""}},
        {"minimised with a dialog: restored, the dialog comes forward", 1125, Utf8Payload("x"), true, true, false, 1,
         {"x"}},
        {"disabled by a modal dialog: raised but no command line", 1125, Utf8Payload("x"), false, true, true, 1, {}},
        {"another code: nothing", 1126, Utf8Payload("x"), true, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LProbeApplication& app = Start();
        const Platform::WindowHandle main = MainHandle();
        mSystem.ShowWindow(main, Platform::kShow);
        Platform::WindowHandle dialog = nullptr;
        if (c.withDialog) {
            dialog = OpenDialog(DialogControl(QSW("dialog"), {0, 0, 80, 40}));
            mSystem.ShowWindow(dialog, Platform::kShow);
            mSystem.BringToTop(dialog);
        }
        // Minimised after the dialog was shown and brought to the top, so the hand-over has to
        // restore the main window before the dialog can become active.
        if (c.minimised)
            mSystem.ShowWindow(main, Platform::kShowMinimize);
        mSystem.EnableWindow(main, !c.disabled);

        EXPECT_EQ(Send(main, Platform::kMessageCopyData, c.code, c.payload), c.answer);
        EXPECT_EQ(app.handedOver, c.handedOver);
        if (c.code == 1125) {
            EXPECT_FALSE(mSystem.IsMinimized(main));
            // An open dialog becomes the active window in place of the main one, also when the
            // main window is disabled.
            EXPECT_EQ(mSystem.GetActiveWindow(), c.withDialog ? dialog : main);
        } else {
            // A code that is not known must leave the window as it was, here still minimised.
            EXPECT_EQ(mSystem.IsMinimized(main), c.minimised);
        }
        mAppRCPtr = nullptr;
    }
}

TEST_F(OSWindowTest, ServicesTheSpineUses)
{
    LProbeApplication& app = Start();
    OSWindow* window = app.GetMainWindow();
    ASSERT_NE(window, nullptr);
    const Platform::WindowHandle main = window->GetWindowHandle();
    IWindowOSServices* services = app.GetFirstRootWindow()->GetWindowServices();
    EXPECT_EQ(services, static_cast<IWindowOSServices*>(window));
    EXPECT_EQ(services->GetWindowHandle(), main);

    // Starts at -1 everywhere so that the zeros for left and top must have been written by the
    // call.
    IntRect client{-1, -1, -1, -1};
    EXPECT_EQ(services->GetClientRect(client), QS_S_OK);
    const Platform::WindowRect expected = mSystem.GetClientRect(main);
    EXPECT_EQ(client, (IntRect{0, 0, expected.width, expected.height}));

    IntPoint screen;
    services->ClientToScreen(screen, {5, 7});
    int32_t x = 5, y = 7;
    mSystem.ClientToScreen(main, x, y);
    EXPECT_EQ(screen, (IntPoint{x, y}));
    IntPoint back;
    // Undoes the conversion above: client (5, 7) to screen and back gives (5, 7) again.
    EXPECT_EQ(services->ScreenToClient(back, screen), (IntPoint{5, 7}));

    EXPECT_FALSE(services->IsActive());
    mSystem.BringToTop(main);
    EXPECT_TRUE(services->IsActive());
    EXPECT_EQ(services->RedrawNow(), QS_S_OK);
    uint32_t dpiX = 0, dpiY = 0;
    EXPECT_EQ(services->GetDpi(dpiX, dpiY), QS_S_OK);
    EXPECT_EQ(dpiX, 96u);
    EXPECT_EQ(dpiY, 96u);

    // Without a root control nothing limits a dragged rectangle; with the panel's
    // (324 x 200 at least and at most) its client area is held to that, the frame
    // around it, the left and top edges kept.
    const Platform::WindowRect frame = mSystem.GetWindowRect(main);
    // What the frame adds to the client area in each direction. The limits apply to the client
    // area, while the dragged rectangle is that of the whole window.
    const int32_t frameWidth = frame.width - expected.width;
    const int32_t frameHeight = frame.height - expected.height;
    // 970 x 960, well over the panel's size, so a limit has to shrink it. The first call must
    // leave it alone, and the second works on the same values.
    int32_t left = 30, top = 40, right = 1000, bottom = 1000;
    window->ApplySizeLimits(left, top, right, bottom);
    EXPECT_EQ(right, 1000);
    EXPECT_EQ(bottom, 1000);
    ASSERT_EQ(app.GetFirstRootWindow()->CreateRootControl(WString(QSW("mainControl"))), QS_S_OK);
    window->ApplySizeLimits(left, top, right, bottom);
    EXPECT_EQ(left, 30);
    EXPECT_EQ(top, 40);
    // With the left edge kept at 30, the right edge becomes 30 + 324 + frameWidth; the bottom edge
    // becomes 40 + 200 + frameHeight.
    EXPECT_EQ(right - left - frameWidth, 324);
    EXPECT_EQ(bottom - top - frameHeight, 200);
}

} // namespace OSWindowTests
} // namespace QS
