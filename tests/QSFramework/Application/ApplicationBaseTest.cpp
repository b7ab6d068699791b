// The application base on the in-memory window system: start-up bindings, the main
// window's style and rectangle, its placement kept between two runs, the exit protocol
// with both vetoes, the message box's owner, the seconds clock across the tick's wrap,
// cursors, and the windows made for descriptors, controls and modal runs.
#include <gtest/gtest.h>

#include "Platform/Registry.h"
#include "QSFramework/Application/KeyBindingMap.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS {
namespace ApplicationBaseTests {

using Message = std::pair<Platform::WindowHandle, uint32_t>;

// Looks the key up in the application's live binding map. An unbound key gives an empty string, so
// a missing binding shows up as a plain mismatch and no string is built from null.
std::string BoundId(LFrameworkApp& app, const WChar* keyText)
{
    const WChar* id = app.GetHotKeyManager()->GetKeyBindingMap().FindIdForKey(KeyCode::Parse(WString(keyText)));
    return id != nullptr ? WString(id).ToUtf8().GetString() : std::string();
}

// Adds two helpers to the shared fixture. The tests keep the application in mAppRCPtr and clear it
// at the end of each table row, while mSystem and the stored settings carry on into the next row.
class ApplicationBaseTest : public ApplicationBaseFixture {
protected:
    // The main window is the first root window. This needs a live application that still has it,
    // so the handle is fetched before the window is closed.
    Platform::WindowHandle MainHandle() { return HandleOf(mAppRCPtr->GetFirstRootWindow()); }

    // Writes the stored placement value as another run (or another program) left it.
    void StorePlacementBytes(const std::vector<uint8_t>& bytes)
    {
        Platform::RegistryKey key;
        // The section is named after the application and the main window's class, and has to match
        // what the application reads, or the stored value would go unseen.
        const WString path = GetProfileSectionPath(WString(QSW("Vosk")), WString(kMainWindowClassName));
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // with the value missing.
        ASSERT_EQ(Platform::RegistryKey::Open(Platform::RegistryRoot::CurrentUser,
                                              std::u16string(path.GetString(), path.GetLength()),
                                              Platform::RegistryAccess::Write, key),
                  Platform::RegistryStatus::Ok);
        ASSERT_EQ(key.SetValue(u"WP", Platform::RegistryValue::Binary(bytes)), Platform::RegistryStatus::Ok);
    }
};

// Start-up may add the exit shortcut but must not replace a binding that is already there.
TEST_F(ApplicationBaseTest, StartupBindsAltF4UnlessBoundAlready)
{
    struct Case {
        const char* name;
        const WChar* existing;
        const char* expected;
    };
    const Case cases[] = {
        {"unbound: the exit request", nullptr, "NID_APP_EXIT_REQ"},
        {"bound by the skin to another id: kept", QSW("NID_SHOW_HELP"), "NID_SHOW_HELP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application is made but not started, which leaves room to add a skin's binding
        // before start-up looks at the map.
        LProbeApplication& app = MakeApplication(FixedSizeLayout(0, 0, 324, 200));
        if (c.existing != nullptr)
            app.GetHotKeyManager()->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("Alt+VKEY_F4"))), c.existing);
        // The class name is held outside the application object, so it outlives a row. Clearing it
        // makes the later check prove that this start-up set it.
        SetMainWindowClassName(WString());
        EXPECT_EQ(app.RunApplicationStartup(), QS_S_OK);
        EXPECT_EQ(BoundId(app, QSW("Alt+VKEY_F4")), c.expected);
        EXPECT_TRUE(GetMainWindowClassName() == WString(QSW("VoskKoldivantMainWindowClass")));
        mAppRCPtr = nullptr;
    }
}

TEST_F(ApplicationBaseTest, MainWindowStyleAndRectangleFromTheRootControl)
{
    // Only the size limits vary between the rows; the window's own rectangle stays the same, so
    // style and position are tested apart.
    auto limited = [](double minW, double minH, double maxW, double maxH) {
        // The fractions are chosen to tell truncation from rounding: 40.7 and 324.9 must become 40
        // and 324, where rounding would give 41 and 325.
        RCPtr<LLayoutDescriptor> layoutRCPtr = TestSupport::FixedLayout(40.7, 30.2, 324.9, 200.5);
        layoutRCPtr->minSize[0].absOffset = minW;
        layoutRCPtr->minSize[1].absOffset = minH;
        layoutRCPtr->maxSize[0].absOffset = maxW;
        layoutRCPtr->maxSize[1].absOffset = maxH;
        return layoutRCPtr;
    };
    struct Case {
        const char* name;
        RCPtr<LLayoutDescriptor> layout;
        uint32_t style;
    };
    // The last row has a maximum height of 600 and no maximum width, and that one axis is enough
    // to lose the maximize box.
    const Case cases[] = {
        {"equal limits: fixed size", limited(324, 200, 324, 200), 0x00CA0000},
        {"no limits: resizable and maximizable", limited(0, 0, 0, 0), 0x00CF0000},
        {"a maximum in one axis: resizable only", limited(100, 100, 0, 600), 0x00CE0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LProbeApplication& app = StartWithMainWindow(c.layout);
        const Platform::WindowHandle main = MainHandle();
        const TestSupport::MemoryWindowSystem::WindowInfo* info = mSystem.Find(main);
        // Later lines read through info, so a missing window has to end the test here.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, Platform::WindowKind::Main);
        // The window carries the clipping bits on top of the style worked out from the limits; the
        // table leaves them out so it can be compared with the rules test.
        EXPECT_EQ(info->style, c.style | kStyleClipSiblingsAndChildren);
        EXPECT_EQ(info->title, u"Vosk");
        EXPECT_EQ(info->iconId, 128u);
        // The skin's pixels truncated, no display scaling; the work area holds it.
        EXPECT_EQ(mSystem.GetWindowRect(main), (Platform::WindowRect{40, 30, 324, 200}));
        EXPECT_EQ(app.GetRootWindowCount(), 1);
        ASSERT_NE(app.GetMainWindow(), nullptr);
        EXPECT_EQ(app.GetMainWindow()->GetRenderer()->GetType(), 2);
        // Releasing the application has to destroy its windows. The window system outlives it and
        // can still be asked afterwards.
        mAppRCPtr = nullptr;
        EXPECT_TRUE(mSystem.Windows().empty()) << "the application's windows go with it";
    }
}

TEST_F(ApplicationBaseTest, MainWindowWithoutItsRootControlDescriptorRaises)
{
    RCPtr<LControlFactory> factoryRCPtr = MakeFactory(FixedSizeLayout(0, 0, 324, 200));
    // The skin is chosen on the factory before the application is built on it, so CreateMainWindow
    // meets index 5 on its first lookup.
    factoryRCPtr->SetCurrentSkinIndex(5);
    mAppRCPtr = RCPtr<LProbeApplication>(new LProbeApplication(factoryRCPtr));
    // The message has to be inspected, which EXPECT_THROW would not allow. If nothing is thrown,
    // FAIL ends the test.
    try {
        mAppRCPtr->CreateMainWindow(2);
        FAIL() << "no exception";
    } catch (const RuntimeErrorException& failure) {
        const std::string text = failure.what();
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the text begins with this prefix. What stands between the angle brackets is left
        // open, and the part after it is searched for separately.
        EXPECT_EQ(text.rfind("Runtime Error : Null Pointer : Invalid Control Name : QS::LApplicationBase<", 0), 0u)
            << text;
        EXPECT_NE(text.find(">::CreateMainWindow : "), std::string::npos) << text;
    }
    // A failed creation must leave neither a main window in the application nor a stray window in
    // the system.
    EXPECT_EQ(mAppRCPtr->GetMainWindow(), nullptr);
    EXPECT_TRUE(mSystem.Windows().empty());
}

// Each row runs the application twice: the first run moves the window, sets its state and closes
// it, and the second must come up from what the close stored.
TEST_F(ApplicationBaseTest, PlacementSavedByClosingTheMainWindowIsRestoredByTheNextRun)
{
    struct Case {
        const char* name;
        // What the user leaves the window as before closing it.
        bool maximise;
        bool minimise;
        Platform::WindowRect normalRect;
        bool comesBackMaximised;
    };
    // Maximised is remembered but minimised is not, so the user never gets a start with the window
    // hidden away as an icon.
    const Case cases[] = {
        {"moved in its normal state", false, false, {700, 300, 324, 200}, false},
        {"maximised: the normal position kept", true, false, {640, 120, 324, 200}, true},
        {"minimised: comes back restored", false, true, {500, 500, 324, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            StartWithMainWindow(FixedSizeLayout(10, 10, 324, 200));
            const Platform::WindowHandle main = MainHandle();
            // The previous case's state came back with the placement.
            mSystem.ShowWindow(main, Platform::kShowRestore);
            // The move comes before the state change because the rectangle belongs to the normal
            // state; maximising first would mix the two.
            mSystem.MoveWindow(main, c.normalRect, false);
            if (c.maximise)
                mSystem.ShowWindow(main, Platform::kShowMaximized);
            if (c.minimise)
                mSystem.ShowWindow(main, Platform::kShowMinimize);
            // Closing is the step that stores the placement, so the window is closed by message
            // before the application is released.
            Send(main, Platform::kMessageClose);
            EXPECT_FALSE(mSystem.IsWindow(main));
            EXPECT_EQ(mAppRCPtr->GetRootWindowCount(), 0) << "the main root window left the application";
            EXPECT_EQ(mAppRCPtr->GetMainWindow(), nullptr);
            mAppRCPtr = nullptr;
        }
        // The layout asks for 10, 10 again, which none of the rows uses as its saved position. A
        // placement that was not restored would therefore show.
        StartWithMainWindow(FixedSizeLayout(10, 10, 324, 200));
        const Platform::WindowHandle main = MainHandle();
        EXPECT_FALSE(mSystem.IsMinimized(main));
        EXPECT_EQ(mSystem.IsMaximized(main), c.comesBackMaximised);
        Platform::WindowPlacement placement;
        // A maximised window's current rectangle is not its normal one, so the comparison goes
        // through the placement: for the second row left is 640 and right 964, a width of 324.
        ASSERT_TRUE(mSystem.GetPlacement(main, placement));
        EXPECT_EQ(placement.left, c.normalRect.x);
        EXPECT_EQ(placement.top, c.normalRect.y);
        EXPECT_EQ(placement.right - placement.left, c.normalRect.width);
        mAppRCPtr = nullptr;
    }
}

// A value that cannot be used must neither stop the start nor move the window; the layout's
// rectangle applies as if nothing had been stored.
TEST_F(ApplicationBaseTest, BadStoredPlacementIsTreatedAsNone)
{
    // The length field and the real size are separate parameters, so either can be wrong while the
    // other is right.
    auto record = [](uint32_t length, uint32_t show, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     size_t size = 44) {
        std::vector<uint8_t> bytes;
        // Flags are 0 and the minimised and maximised positions are all -1, written as 0xFFFFFFFF;
        // the rows change just the length, the show command and the window's edges.
        for (uint32_t value : {length, 0u, show, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                               static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right),
                               static_cast<uint32_t>(bottom)})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        // A size of 40 drops the last field, the bottom edge, and 48 appends four zero bytes.
        bytes.resize(size);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Platform::WindowRect expected;
    };
    // Has to match the layout passed to StartWithMainWindow in the loop, since it is what a
    // refused value falls back to. The good value lies at 600, 400, so the two outcomes cannot be
    // confused.
    const Platform::WindowRect descriptorRect{10, 20, 324, 200};
    const Case cases[] = {
        {"good value", record(44, 1, 600, 400, 924, 600), {600, 400, 324, 200}},
        {"short value", record(44, 1, 600, 400, 924, 600, 40), descriptorRect},
        {"long value", record(44, 1, 600, 400, 924, 600, 48), descriptorRect},
        {"length field not 44", record(48, 1, 600, 400, 924, 600), descriptorRect},
        {"unknown show command", record(44, 77, 600, 400, 924, 600), descriptorRect},
        {"empty rectangle", record(44, 1, 600, 400, 600, 600), descriptorRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value has to be in place before the start, because the main window takes its
        // placement while it is being created. It also replaces the previous row's value.
        StorePlacementBytes(c.bytes);
        StartWithMainWindow(FixedSizeLayout(10, 20, 324, 200));
        EXPECT_EQ(mSystem.GetWindowRect(MainHandle()), c.expected);
        mAppRCPtr = nullptr;
    }
}

// The same cut and move as in the rules test, here applied on the way from the stored value to the
// real window.
TEST_F(ApplicationBaseTest, RestoredPlacementIsFittedIntoTheVirtualScreen)
{
    struct Case {
        const char* name;
        Platform::WindowRect saved;
        Platform::WindowRect expected;
    };
    // One 1920 x 1080 screen: the virtual screen is its bounds.
    const Case cases[] = {
        {"beyond the right edge moves left", {1800, 100, 324, 200}, {1596, 100, 324, 200}},
        {"above the screen moves down", {100, -150, 324, 200}, {100, 0, 324, 200}},
        {"left of the screen and wider: cut at the right edge, then starts at the left edge", {-100, 100, 2400, 200},
         {0, 100, 2020, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The placement stores edges, not sizes, so x 1800 and width 324 become a right edge of
        // 2124. In the wide row the width 2400 is cut to 1920 + 100 = 2020 and the window then
        // moves to 0, still 100 pixels past the right edge.
        StorePlacementBytes([&] {
            Platform::WindowPlacement placement;
            placement.left = c.saved.x;
            placement.top = c.saved.y;
            placement.right = c.saved.x + c.saved.width;
            placement.bottom = c.saved.y + c.saved.height;
            const WindowPlacementBytes bytes = EncodeWindowPlacement(placement);
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        }());
        StartWithMainWindow(FixedSizeLayout(10, 20, 324, 200));
        EXPECT_EQ(mSystem.GetWindowRect(MainHandle()), c.expected);
        mAppRCPtr = nullptr;
    }
}

// Two parties can refuse an exit. Either refusal must leave all windows open and the message queue
// empty; only with both agreeing does the shutdown begin.
TEST_F(ApplicationBaseTest, ExitProtocol)
{
    struct Case {
        const char* name;
        bool exitAllowed;
        bool closeAllowed;
        bool exits;
    };
    const Case cases[] = {
        {"the skin editor refuses: nothing changes", false, true, false},
        {"the application refuses: nothing changes", true, false, false},
        {"accepted", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LProbeApplication& app = StartWithMainWindow(FixedSizeLayout(10, 20, 324, 200));
        const Platform::WindowHandle main = MainHandle();
        const RCPtr<LControl> firstRCPtr = DialogControl(QSW("first"), {10, 10, 100, 60});
        const RCPtr<LControl> secondRCPtr = DialogControl(QSW("second"), {20, 20, 100, 60});
        // The return value is the new window's index. The main window holds 0, so the dialogs get
        // 1 and 2.
        ASSERT_EQ(app.CreateRootWindow(firstRCPtr, false, true, false, false), 1);
        ASSERT_EQ(app.CreateRootWindow(secondRCPtr, false, true, false, false), 2);
        auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
        ASSERT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(firstRCPtr.Get()), {QSW("NID_DIALOG_CLOSING")}));
        ASSERT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(secondRCPtr.Get()), {QSW("NID_DIALOG_CLOSING")}));
        // Creating the windows may have queued messages. They are removed so that the later drain
        // shows just what the exit request caused.
        DrainQueue();
        app.exitAllowed = c.exitAllowed;
        app.closeAllowed = c.closeAllowed;

        // Posting does not run the request on the spot; the idle pass on the next line is where
        // the application acts on it.
        GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
        app.OnIdle(true);

        EXPECT_EQ(app.IsExiting(), c.exits);
        const std::vector<Message> queued = DrainQueue();
        if (c.exits) {
            // The secondary windows are asked to close, the latest first.
            ASSERT_EQ(recorderRCPtr->Entries().size(), 2u);
            // The recorder keeps senders as distributor pointers. The cast converts the control to
            // that base, whose address may differ from the control's own.
            EXPECT_EQ(recorderRCPtr->Entries()[0].sender, static_cast<LNotificationDistributor*>(secondRCPtr.Get()));
            EXPECT_EQ(recorderRCPtr->Entries()[1].sender, static_cast<LNotificationDistributor*>(firstRCPtr.Get()));
            // Order matters: the main window must get its close message, which stores its
            // placement, before the quit message ends the loop.
            EXPECT_EQ(queued, (std::vector<Message>{{main, Platform::kMessageClose}, {nullptr, Platform::kMessageQuit}}));
        } else {
            EXPECT_TRUE(recorderRCPtr->Entries().empty());
            EXPECT_TRUE(queued.empty());
            // The main window and both dialogs are still there.
            EXPECT_EQ(app.GetRootWindowCount(), 3);
        }
        recorderRCPtr->StopListening();
        mAppRCPtr = nullptr;
    }
}

TEST_F(ApplicationBaseTest, MessageBoxOwner)
{
    LProbeApplication& app = MakeApplication(FixedSizeLayout(10, 20, 324, 200));
    // The answer is queued first because the in-memory box returns at once instead of waiting for
    // a user.
    mSystem.QueueBoxAnswer(Platform::kBoxAnswerNo);
    EXPECT_EQ(app.ShowMessageBox(WString(QSW("text")), WString(QSW("caption")), Platform::kBoxYesNo),
              Platform::kBoxAnswerNo);
    // Start-up and main window are done by hand, since the first box had to be shown by this same
    // application before any window existed.
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    ASSERT_EQ(app.CreateMainWindow(2), QS_S_OK);
    const Platform::WindowHandle main = MainHandle();
    ASSERT_EQ(app.CreateRootWindow(DialogControl(QSW("dialog"), {0, 0, 80, 40}), false, true, false, false), 1);
    const Platform::WindowHandle dialog = HandleOf(app.GetRootWindow(1));

    // Bringing a window to the top is what changes the active root window between the two boxes.
    mSystem.BringToTop(main);
    app.ShowMessageBox(WString(QSW("over main")), WString(QSW("c")), Platform::kBoxOk);
    mSystem.BringToTop(dialog);
    app.ShowMessageBox(WString(QSW("over dialog")), WString(QSW("c")), Platform::kBoxOk);

    const auto& boxes = mSystem.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, nullptr) << "no owner before the main window exists";
    EXPECT_EQ(boxes[0].text, u"text");
    EXPECT_EQ(boxes[0].caption, u"caption");
    EXPECT_EQ(boxes[0].style, Platform::kBoxYesNo);
    EXPECT_EQ(boxes[1].owner, main);
    EXPECT_EQ(boxes[2].owner, dialog) << "the active root window's window";
}

TEST_F(ApplicationBaseTest, ElapsedSecondsAcrossTheTickWrap)
{
    // The clock starts 0x100 ticks before the 32-bit wrap. It is set before the application is
    // made, which takes the current tick as its zero.
    mSystem.SetTick(0xFFFFFF00u);
    LProbeApplication& app = MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    mSystem.AdvanceTick(0x80);
    const double before = app.GetElapsedSeconds();
    EXPECT_DOUBLE_EQ(before, 0.128);
    mSystem.AdvanceTick(0x100); // wraps
    // The tick now reads 0x80, less than at the start. Unsigned subtraction still gives 0x80 -
    // 0xFFFFFF00 = 0x180, or 384 milliseconds; a signed or wider difference would jump backwards.
    const double after = app.GetElapsedSeconds();
    EXPECT_DOUBLE_EQ(after, 0.384);
    EXPECT_GE(app.GetElapsedSeconds(), after) << "called twice in a row";
    // This is the raw tick after the wrap, not the time since the start.
    EXPECT_EQ(app.GetMilliseconds(), 0x80u);
}

TEST_F(ApplicationBaseTest, CursorsByName)
{
    LProbeApplication& app = MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    // Handles are compared with those the window system gives for the same ids, so the test covers
    // the path from name through id to loaded cursor.
    EXPECT_EQ(app.GetCursor(QSW("UI_CURSOR_HAND")), mSystem.LoadSystemCursor(32649));
    EXPECT_EQ(app.GetCursor(QSW("UI_CURSOR_SIZE_WE")), mSystem.LoadSystemCursor(32644));
    EXPECT_EQ(app.GetCursor(QSW("ui_cursor_hand")), mSystem.LoadSystemCursor(32512));
    EXPECT_EQ(app.GetCursor(QSW("")), mSystem.LoadSystemCursor(32512));
}

TEST_F(ApplicationBaseTest, WindowForAControlSitsOverItsOwner)
{
    LProbeApplication& app = StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200));
    const Platform::WindowHandle main = MainHandle();
    // No window is active (none was shown): the owner is the first root window, whose
    // renderer the new window shares.
    ASSERT_FALSE(app.GetActiveRootWindow());
    // Each value rounds on its own: 10.5 to 11, 20.4 to 20, 120.5 to 121 and 60.2 to 60. Rounding
    // the right edge 131 and subtracting 11 would give a width of 120 instead.
    const RCPtr<LControl> controlRCPtr = DialogControl(QSW("about"), {10.5, 20.4, 120.5, 60.2});
    // The label is set before the window is made, because the title is taken from it.
    controlRCPtr->SetLabelText(WString(QSW("About")), false);
    const int32_t index = app.CreateRootWindow(controlRCPtr, false, true, false, false);
    ASSERT_EQ(index, 1);
    const RCPtr<LRootWindow> rootRCPtr = app.GetRootWindow(1);
    EXPECT_EQ(rootRCPtr->GetRootControl().Get(), controlRCPtr.Get());
    EXPECT_EQ(rootRCPtr->GetRenderer().Get(), app.GetFirstRootWindow()->GetRenderer().Get());
    const Platform::WindowHandle dialog = HandleOf(rootRCPtr);
    const TestSupport::MemoryWindowSystem::WindowInfo* info = mSystem.Find(dialog);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, Platform::WindowKind::Dialog);
    EXPECT_EQ(info->owner, main);
    EXPECT_EQ(info->style, 0x80C80000u | kStyleClipSiblingsAndChildren);
    EXPECT_EQ(info->exStyle, 1u);
    EXPECT_EQ(info->title, u"About");
    // The client area is the control's rectangle, rounded, in the owner's client
    // coordinates.
    int32_t x = 11, y = 20;
    // ClientToScreen converts in place. The expected point starts in the main window's client area
    // and the actual one at the dialog's client origin, so frames and captions do not enter the
    // comparison.
    mSystem.ClientToScreen(main, x, y);
    int32_t cx = 0, cy = 0;
    mSystem.ClientToScreen(dialog, cx, cy);
    EXPECT_EQ(cx, x);
    EXPECT_EQ(cy, y);
    const Platform::WindowRect client = mSystem.GetClientRect(dialog);
    EXPECT_EQ(client.width, 121);
    EXPECT_EQ(client.height, 60);
}

TEST_F(ApplicationBaseTest, WindowForAControlNeedsAnOwner)
{
    LProbeApplication& app = MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    // The same return value carries either an index or a failure code, so callers must test it
    // before using it as an index. Nothing may be left behind on failure.
    EXPECT_EQ(app.CreateRootWindow(DialogControl(QSW("lonely"), {0, 0, 50, 50}), false, false, false, false), QS_E_FAIL);
    EXPECT_EQ(app.GetRootWindowCount(), 0);
    EXPECT_TRUE(mSystem.Windows().empty());
}

TEST_F(ApplicationBaseTest, WindowForADescriptor)
{
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t style;
        uint32_t exStyle;
        bool owned;
    };
    // Both rows use the same descriptor, so the differences come from the flags: top level brings
    // the sizing border and no owner, and leaving it out gives an owned dialog with extended style
    // 1.
    const Case cases[] = {
        {"top level, all boxes", kRootWindowTopLevel | kRootWindowSystemMenu | kRootWindowMinimizeBox |
                                     kRootWindowMaximizeBox,
         0x80CF0000, 0, false},
        {"owned dialog with system menu", kRootWindowSystemMenu, 0x80C80000, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LProbeApplication& app = StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200));
        const RCPtr<LControlDescriptor> descriptorRCPtr =
            app.GetControlFactory()->FindControlDescriptor(WString(QSW("dialog")), nullptr);
        RCPtr<LRootWindow> rootRCPtr;
        // This overload returns a status and hands the window back through its first argument,
        // unlike the control overload with its index.
        ASSERT_EQ(app.CreateRootWindow(rootRCPtr, descriptorRCPtr, c.flags), QS_S_OK);
        ASSERT_TRUE(rootRCPtr);
        EXPECT_EQ(app.GetRootWindowCount(), 2);
        ASSERT_TRUE(rootRCPtr->GetRootControl());
        EXPECT_TRUE(rootRCPtr->GetRootControl()->GetDescriptor().Get() == descriptorRCPtr.Get());
        const TestSupport::MemoryWindowSystem::WindowInfo* info = mSystem.Find(HandleOf(rootRCPtr));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->style, c.style | kStyleClipSiblingsAndChildren);
        EXPECT_EQ(info->exStyle, c.exStyle);
        EXPECT_EQ(info->title, u"Settings");
        EXPECT_EQ(info->owner, c.owned ? MainHandle() : nullptr);
        mAppRCPtr = nullptr;
    }
    // A null descriptor raises; without any root window there is no owner.
    LProbeApplication& app = MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    RCPtr<LRootWindow> rootRCPtr;
    EXPECT_THROW(app.CreateRootWindow(rootRCPtr, RCPtr<LControlDescriptor>(), 0), RuntimeErrorException);
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        app.GetControlFactory()->FindControlDescriptor(WString(QSW("dialog")), nullptr);
    // Even a top-level window, which takes no owner, is refused while the application has no root
    // window; the out argument then stays null.
    EXPECT_EQ(app.CreateRootWindow(rootRCPtr, descriptorRCPtr, kRootWindowTopLevel), QS_E_FAIL);
    EXPECT_FALSE(rootRCPtr);
}

TEST_F(ApplicationBaseTest, ModalRunWithoutAnActiveWindowUsesTheFirstAsOwner)
{
    LProbeApplication& app = StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200));
    ASSERT_FALSE(app.GetActiveRootWindow());
    const RCPtr<LControl> controlRCPtr = DialogControl(QSW("modal"), {0, 0, 80, 40});
    // Once the loop first waits, the dialog is seen over the first window and ended.
    Platform::WindowHandle owner = nullptr;
    // DoModal does not return until the dialog ends, so the checks and the ending have to run from
    // inside its loop. The hook is set beforehand and finds the dialog at index 1, after the main
    // window.
    mSystem.SetWaitHook([&] {
        const RCPtr<LRootWindow> modalRCPtr = app.GetRootWindow(1);
        owner = mSystem.GetOwner(HandleOf(modalRCPtr));
        EXPECT_EQ(app.GetFirstRootWindow()->GetModalChild().Get(), modalRCPtr.Get());
        modalRCPtr->GetWindowServices()->EndModal(3);
        mSystem.PostWindowMessage(Platform::WindowMessage{}); // wakes the loop
    });
    // The 3 given to EndModal in the hook comes back as the result.
    EXPECT_EQ(app.DoModal(controlRCPtr, true), 3);
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    mSystem.SetWaitHook({});
    EXPECT_EQ(owner, MainHandle());
    EXPECT_EQ(app.GetRootWindowCount(), 1);
    EXPECT_FALSE(app.GetFirstRootWindow()->GetModalChild()) << "cleared once the loop ended";
}

} // namespace ApplicationBaseTests
} // namespace QS
