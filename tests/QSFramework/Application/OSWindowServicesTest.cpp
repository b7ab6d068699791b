// The OS window's services to its root window, its drop target, and the lifetime of the
// window object on every path that ends it, on the in-memory window system.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace OSWindowServicesTests {

using Paths = std::vector<std::u16string>;

// A control that takes dragged files or refuses them, and keeps every list dropped on
// it. Opaque everywhere, so the root window's hit test finds it over its rectangle.
class LDropControl : public TestSupport::LTestControl {
public:
    using LTestControl::LTestControl;

    // Gives the control the same rectangle twice, as a fixed layout and as its current place. A
    // null parent is allowed and yields a control that can serve as the root of a tree.
    static RCPtr<LDropControl> Make(const RCPtr<LControl>& parentRCPtr, const WChar* name, const DoubleRect& rect)
    {
        RCPtr<LDropControl> controlRCPtr(new LDropControl(WString(name)));
        controlRCPtr->Place(TestSupport::FixedLayout(rect.x, rect.y, rect.width, rect.height), rect);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        // The look gets the control's size in whole pixels, since a look is sized in integers
        // while the layout uses doubles. AddLook's answer is the index that SetLookWeight needs,
        // so the look has to be added before it is given its weight of 1.
        RCPtr<LLook> lookRCPtr = LLook::Create(nullptr, false);
        lookRCPtr->SetSize(RoundHalfAway<int32_t>(rect.width), RoundHalfAway<int32_t>(rect.height));
        controlRCPtr->SetLookWeight(static_cast<uint32_t>(controlRCPtr->AddLook(lookRCPtr)), 1.0f, false);
        return controlRCPtr;
    }

    uint32_t GetColorAtPoint(const IntPoint&, int32_t) override { return 0xFF000000u; }
    bool CanAcceptFiles(const RCPtr<DroppedFiles>&) override { return accepts; }
    // Copies the paths out of the list, so a test can compare them after the list itself has gone.
    // A null list is recorded as an empty entry, which keeps the size of dropped equal to the
    // number of calls.
    Result OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint&) override
    {
        Paths paths;
        for (uint32_t i = 0; filesRCPtr && i < filesRCPtr->GetCount(); ++i) {
            const WString& path = (*filesRCPtr)[i];
            // The length is passed along with the characters, so a path is kept whole and not cut
            // at the first null character.
            paths.emplace_back(path.GetString(), static_cast<size_t>(path.GetLength()));
        }
        // Recorded before the answer is given: a drop that the control answers with a failure
        // still shows up in dropped.
        dropped.push_back(paths);
        return dropAnswer;
    }

    // Refusing is the default, so a test has to set this on the one control that should take
    // files.
    bool accepts = false;
    Result dropAnswer = 0;
    // One entry per call of OnFilesDropped, each holding the paths of that call in their order. An
    // empty vector therefore means the control was never called, not that it received an empty
    // list.
    std::vector<Paths> dropped;
};

// Short cuts to the main window seen from its different sides: the handle the window system knows,
// the services its root window uses, and the OSWindow object itself. They look the window up
// through mAppRCPtr on each call, so they need a started application and must not be called once
// mAppRCPtr is null.
class OSWindowServicesTest : public ApplicationBaseFixture {
protected:
    LProbeApplication& Start() { return StartWithMainWindow(FixedSizeLayout(100, 50, 324, 200)); }
    Platform::WindowHandle MainHandle() { return HandleOf(mAppRCPtr->GetFirstRootWindow()); }
    IWindowOSServices& MainServices() { return *mAppRCPtr->GetFirstRootWindow()->GetWindowServices(); }
    OSWindow& MainWindow() { return *mAppRCPtr->GetMainWindow(); }

    // A dialog window over the main one; its handle.
    Platform::WindowHandle OpenDialog()
    {
        // Index 0 belongs to the main window, so a dialog that was created has a higher one. In a
        // test with a single dialog that index is 1, which the tests below use directly in
        // GetRootWindow(1).
        const int32_t index =
            mAppRCPtr->CreateRootWindow(DialogControl(QSW("dialog"), {0, 0, 80, 40}), false, true, false, false);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_GT(index, 0);
        return HandleOf(mAppRCPtr->GetRootWindow(index));
    }

    // The main window's tree: a control taking files at (10, 10), one refusing them at
    // (100, 100), both 50 x 50.
    void PlaceDropControls()
    {
        // The root control spans both children and keeps accepts at false. A point outside the two
        // small controls, such as (250, 20), therefore still hits a control, but one that refuses
        // files.
        RCPtr<LDropControl> rootRCPtr = LDropControl::Make(nullptr, QSW("root"), {0, 0, 300, 180});
        mTakerRCPtr = LDropControl::Make(rootRCPtr, QSW("taker"), {10, 10, 50, 50});
        mTakerRCPtr->accepts = true;
        mRefuserRCPtr = LDropControl::Make(rootRCPtr, QSW("refuser"), {100, 100, 50, 50});
        mAppRCPtr->GetFirstRootWindow()->SetRootControl(rootRCPtr);
    }

    // Turns a client point of the window into a screen point, the form the drop target calls and
    // SetCursorPos take. The parameters are copies, so converting them in place leaves the
    // caller's values alone.
    IntPoint Screen(Platform::WindowHandle window, int32_t x, int32_t y)
    {
        mSystem.ClientToScreen(window, x, y);
        return {x, y};
    }

    // Hands every queued message to its window, as the loop would.
    void Pump()
    {
        // The second argument takes the message out of the queue; without that the loop would see
        // the same message again and never end.
        Platform::WindowMessage message;
        while (mSystem.PeekMessage(message, true))
            Platform::DispatchWindowMessage(message);
    }

    // The test holds its own references, so what a control recorded can be read whatever becomes
    // of the tree it was placed in.
    RCPtr<LDropControl> mTakerRCPtr;
    RCPtr<LDropControl> mRefuserRCPtr;
};

// An OSWindow whose OS window was never created must answer every call in the table without
// reaching for a handle. Calls that need the window fail, invalidating and placing succeed without
// effect, and the queries answer no.
TEST_F(OSWindowServicesTest, WithoutAWindow)
{
    MakeApplication(FixedSizeLayout(0, 0, 324, 200));
    // A separate owner and not the application's, so the bare object belongs to this test alone
    // and goes with the owner at its end.
    OSWindowOwner owner;
    OSWindow& bare = owner.Create();
    struct Case {
        const char* name;
        std::function<Result(OSWindow&)> call;
        Result expected;
    };
    // Booleans and integers are turned into a Result, true becoming 1, so that one table can hold
    // calls of different return types. For those rows the expected value is the plain answer and
    // not a status code.
    const Case cases[] = {
        {"SetTitle", [](OSWindow& w) { return w.SetTitle(QSW("x")); }, QS_E_FAIL},
        {"BringToTop", [](OSWindow& w) { return w.BringToTop(); }, QS_E_FAIL},
        {"SetTopMost", [](OSWindow& w) { return w.SetTopMost(true); }, QS_E_FAIL},
        {"SetFocus", [](OSWindow& w) { return w.SetFocus(); }, QS_E_FAIL},
        {"RedrawNow", [](OSWindow& w) { return w.RedrawNow(); }, QS_E_FAIL},
        {"InvalidateAll", [](OSWindow& w) { return w.InvalidateAll(); }, QS_S_OK},
        {"InvalidateRect", [](OSWindow& w) { return w.InvalidateRect({1, 2, 3, 4}); }, QS_S_OK},
        {"SetWindowRect", [](OSWindow& w) { return w.SetWindowRect({1, 2, 3, 4}); }, QS_S_OK},
        {"ShowWindow", [](OSWindow& w) { return Result(w.ShowWindow(Platform::kShow) ? 1 : 0); }, 0},
        {"IsActive", [](OSWindow& w) { return Result(w.IsActive() ? 1 : 0); }, 0},
        {"HasFocus", [](OSWindow& w) { return Result(w.HasFocus() ? 1 : 0); }, 0},
        {"IsModal", [](OSWindow& w) { return Result(w.IsModal() ? 1 : 0); }, 0},
        {"EndModal", [](OSWindow& w) { return Result(w.EndModal(3)); }, 0},
        {"RunModalLoop", [](OSWindow& w) { return Result(w.RunModalLoop()); }, -1},
        {"GetWindowHandle", [](OSWindow& w) { return Result(w.GetWindowHandle() != nullptr ? 1 : 0); }, 0},
        {"GetParentWindowHandle", [](OSWindow& w) { return Result(w.GetParentWindowHandle() != nullptr ? 1 : 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(bare), c.expected);
    }

    // Filled with a value no real client rectangle here would have, so an output that was cleared
    // to zero can be told from one that was not touched.
    IntRect client{7, 7, 7, 7};
    EXPECT_EQ(bare.GetClientRect(client), QS_S_OK);
    EXPECT_EQ(client, (IntRect{7, 7, 7, 7})) << "the output is left alone";
    // The primary screen's DPI, 96 when it reports none.
    Platform::ScreenInfo screen;
    screen.bounds = {0, 0, 1920, 1080};
    screen.workArea = screen.bounds;
    // Two rounds: a screen reporting 144 must give 144 on both axes, and one reporting 0 must give
    // the fallback of 96.
    for (const int32_t reported : {144, 0}) {
        screen.dotsPerInch = reported;
        mSystem.SetScreens({screen});
        uint32_t dpiX = 0, dpiY = 0;
        EXPECT_EQ(bare.GetDpi(dpiX, dpiY), QS_S_OK);
        EXPECT_EQ(dpiX, reported != 0 ? 144u : 96u);
        EXPECT_EQ(dpiY, dpiX);
    }
}

// The rectangle passed to SetWindowRect is the client area in screen coordinates, so the window
// has to add its own frame around it. The test checks this first with the rectangle the window
// already has, then with a new one.
TEST_F(OSWindowServicesTest, SetWindowRectPlacesTheClientArea)
{
    Start();
    const Platform::WindowHandle main = MainHandle();
    // A window with a sizing border has a thicker frame than the main window: the frame
    // is measured, not assumed. (No tree limits its size.)
    OSWindow& sizable = mAppRCPtr->GetOSWindows().Create();
    ASSERT_TRUE(sizable.CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(), Platform::kStyleOverlappedWindow,
                                 {40, 30, 200, 150}, nullptr));
    // Both windows run through the same steps, and the frame is worked out from each window's own
    // numbers, so neither thickness is written into the test.
    for (const Platform::WindowHandle window : {main, sizable.GetWindowHandle()}) {
        SCOPED_TRACE(window == main ? "main window" : "window with a sizing border");
        // The cast relies on both handles having been created by an OSWindow, which makes the
        // handler registered with the system that object.
        IWindowOSServices& services = *static_cast<OSWindow*>(mSystem.GetHandler(window));
        const Platform::WindowRect before = mSystem.GetWindowRect(window);
        const Platform::WindowRect client = mSystem.GetClientRect(window);
        const IntPoint origin = Screen(window, 0, 0);

        // Adding the frame to the current client rectangle must give back exactly the current
        // outer rectangle. An error in the frame's offset or size would show here as a window that
        // creeps with every call.
        EXPECT_EQ(services.SetWindowRect({origin.x, origin.y, client.width, client.height}), QS_S_OK);
        EXPECT_EQ(mSystem.GetWindowRect(window), before) << "the current client rectangle moves nothing";

        EXPECT_EQ(services.SetWindowRect({300, 220, 150, 90}), QS_S_OK);
        EXPECT_EQ(Screen(window, 0, 0), (IntPoint{300, 220}));
        EXPECT_EQ(mSystem.GetClientRect(window), (Platform::WindowRect{0, 0, 150, 90}));
        const Platform::WindowRect after = mSystem.GetWindowRect(window);
        // Outer width minus client width is the frame's share. It must be the same before and
        // after, whatever the client size: a frame 6 wide, for example, would make the outer width
        // 156 for a client width of 150.
        EXPECT_EQ(after.width - 150, before.width - client.width) << "the frame stays around it";
        EXPECT_EQ(after.height - 90, before.height - client.height);
    }
}

// Uses a main window and a dialog side by side, because activation and focus can only be checked
// properly when there is another window to lose them to.
TEST_F(OSWindowServicesTest, InvalidationTitleShowingActivationFocusAndParent)
{
    Start();
    const Platform::WindowHandle main = MainHandle();
    const Platform::WindowHandle dialog = OpenDialog();
    IWindowOSServices& mainServices = MainServices();
    IWindowOSServices& dialogServices = *mAppRCPtr->GetRootWindow(1)->GetWindowServices();

    // Only the rectangle asked for becomes invalid; InvalidateAll takes the client area.
    mSystem.ValidateWindow(main);
    EXPECT_EQ(mainServices.InvalidateRect({5, 6, 20, 10}), QS_S_OK);
    EXPECT_EQ(mSystem.GetUpdateRect(main), (Platform::WindowRect{5, 6, 20, 10}));
    EXPECT_EQ(mainServices.InvalidateAll(), QS_S_OK);
    EXPECT_EQ(mSystem.GetUpdateRect(main), mSystem.GetClientRect(main));

    EXPECT_EQ(mainServices.SetTitle(QSW("Mixer")), QS_S_OK);
    EXPECT_EQ(mSystem.GetTitle(main), u"Mixer");
    // A null title is accepted and empties the title; it does not leave "Mixer" standing.
    EXPECT_EQ(mainServices.SetTitle(nullptr), QS_S_OK);
    EXPECT_EQ(mSystem.GetTitle(main), u"");

    // The answer is whether the window was visible before the call, not whether the call worked.
    // That is why the same call gives false the first time and true the second.
    EXPECT_FALSE(mainServices.ShowWindow(Platform::kShowNormal)) << "hidden before";
    EXPECT_TRUE(mainServices.ShowWindow(Platform::kShowNormal));
    EXPECT_TRUE(mSystem.IsVisible(main));
    dialogServices.ShowWindow(Platform::kShowNormal);

    // The active state is passed to and fro: each BringToTop must win it for its own window and
    // take it from the other one.
    EXPECT_EQ(mainServices.BringToTop(), QS_S_OK);
    EXPECT_TRUE(mainServices.IsActive());
    EXPECT_FALSE(dialogServices.IsActive());
    EXPECT_EQ(dialogServices.BringToTop(), QS_S_OK);
    EXPECT_TRUE(dialogServices.IsActive());
    EXPECT_FALSE(mainServices.IsActive()) << "the main window has no parent to count through";

    // The dialog was the active window until here, so the focus really has to move for these
    // checks to hold.
    EXPECT_EQ(mainServices.SetFocus(), QS_S_OK);
    EXPECT_TRUE(mainServices.HasFocus());
    EXPECT_FALSE(dialogServices.HasFocus());
    EXPECT_EQ(mSystem.GetFocus(), main);

    EXPECT_EQ(dialogServices.GetParentWindowHandle(), main);
    EXPECT_EQ(mainServices.GetParentWindowHandle(), nullptr);
    EXPECT_EQ(dialogServices.GetWindowHandle(), dialog);
    EXPECT_EQ(mainServices.SetTopMost(true), QS_S_OK);
    // Read from the window system's own record, since the services interface is only used here to
    // set the state.
    EXPECT_TRUE(mSystem.Find(main)->topMost);
    EXPECT_EQ(mainServices.SetTopMost(false), QS_S_OK);
    EXPECT_FALSE(mSystem.Find(main)->topMost);
    mainServices.ShowCaret(true, nullptr); // reserved: nothing happens
    EXPECT_EQ(mainServices.RedrawNow(), QS_S_OK);
}

// The window remembers the cursor last set through it and compares with that memory, not with what
// the system shows. SetCursor answers the remembered cursor, which is null before the first call.
TEST_F(OSWindowServicesTest, CursorIsSetOnlyWhenItChanges)
{
    Start();
    IWindowOSServices& services = MainServices();
    const CursorHandle arrow = mSystem.LoadSystemCursor(Platform::kCursorArrow);
    const CursorHandle hand = mSystem.LoadSystemCursor(Platform::kCursorHand);

    EXPECT_EQ(services.SetCursor(hand), nullptr) << "none was set through the window before";
    EXPECT_EQ(mSystem.CurrentCursorId(), Platform::kCursorHand);
    // Someone else showed another cursor: the same one again through the window changes
    // nothing, and the window answers what it set last.
    mSystem.SetCursor(arrow);
    EXPECT_EQ(services.SetCursor(hand), hand);
    EXPECT_EQ(mSystem.CurrentCursorId(), Platform::kCursorArrow);
    // The arrow differs from the remembered hand, so this counts as a change although the system
    // shows the arrow already. The returned hand proves that the previous call kept the memory as
    // it was.
    EXPECT_EQ(services.SetCursor(arrow), hand);
    EXPECT_EQ(mSystem.CurrentCursorId(), Platform::kCursorArrow);
}

// The mouse state has two sources. Without the capture it is asked of the system; while the window
// holds the capture it comes from the last mouse message. The second half sets the two against
// each other to show which one is used.
TEST_F(OSWindowServicesTest, MouseStateFromTheSystemOnlyWithoutCapture)
{
    Start();
    const Platform::WindowHandle main = MainHandle();
    OSWindow& window = MainWindow();
    mSystem.ShowWindow(main, Platform::kShowNormal);

    // Without the capture: the system's state, buttons as left 1, middle 2, right 4.
    struct Case {
        const char* name;
        std::vector<uint32_t> held; // virtual keys
        uint32_t buttons;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"left", {Platform::kVirtualKeyLeftButton}, 1},
        {"middle", {Platform::kVirtualKeyMiddleButton}, 2},
        {"right", {Platform::kVirtualKeyRightButton}, 4},
        {"all three", {Platform::kVirtualKeyLeftButton, Platform::kVirtualKeyMiddleButton, Platform::kVirtualKeyRightButton}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three buttons are released first, so that a button held in an earlier case does not
        // add its bit to this one.
        for (const uint32_t key : {Platform::kVirtualKeyLeftButton, Platform::kVirtualKeyMiddleButton,
                                   Platform::kVirtualKeyRightButton})
            mSystem.SetKeyState(key, false);
        for (const uint32_t key : c.held)
            mSystem.SetKeyState(key, true);
        EXPECT_EQ(window.GetMouseButtons(), c.buttons);
    }
    // The last case leaves all three buttons held, a mask of 1 + 2 + 4 = 7. They are released here
    // so that the press below starts from nothing.
    mSystem.SetKeyState(Platform::kVirtualKeyLeftButton, false);
    mSystem.SetKeyState(Platform::kVirtualKeyMiddleButton, false);
    mSystem.SetKeyState(Platform::kVirtualKeyRightButton, false);
    EXPECT_EQ(window.GetMouseButtons(), 0u);
    // The system keeps the pointer in screen coordinates and the window answers in client ones, so
    // the client point (7, 9) has to survive the way there and back.
    const IntPoint at = Screen(main, 7, 9);
    mSystem.SetCursorPos(at.x, at.y);
    IntPoint point;
    EXPECT_EQ(window.GetCursorPos(point), (IntPoint{7, 9}));

    // A press takes the capture: from then on the messages' position and buttons count,
    // whatever the system says.
    mSystem.InjectButton(main, 1, true, 20, 30);
    // The injected press only waits in the queue; the window takes the capture when the message is
    // dispatched.
    Pump();
    ASSERT_TRUE(window.HoldsCapture());
    // The system now claims the opposite of the message: right button only, which would read as 4,
    // and the pointer at (7, 9). The expected 1 and (20, 30) can only come from the press.
    mSystem.SetKeyState(Platform::kVirtualKeyLeftButton, false);
    mSystem.SetKeyState(Platform::kVirtualKeyRightButton, true);
    mSystem.SetCursorPos(at.x, at.y);
    EXPECT_EQ(window.GetMouseButtons(), 1u);
    EXPECT_EQ(window.GetCursorPos(point), (IntPoint{20, 30}));
}

// --- The drop target ----------------------------------------------------------------------

TEST_F(OSWindowServicesTest, DragOfTwoFilesOverATakingAndARefusingControl)
{
    Start();
    PlaceDropControls();
    const Platform::WindowHandle main = MainHandle();
    OSWindow& window = MainWindow();
    const Paths files = {u"/home/dj/Set A.wav", u"/home/dj/Set B.wav"};
    const uint32_t offered = kDropEffectCopy | 2; // copy and move, as a file manager offers

    // The effect goes in as what the source offers and comes out as the answer. Each call
    // overwrites it, so it is set to the offer again before the next one.
    uint32_t effect = offered;
    EXPECT_EQ(window.DragEnter(&files, 0, Screen(main, 20, 20), &effect), QS_S_OK);
    EXPECT_EQ(effect, kDropEffectNone) << "DragEnter only collects";
    effect = offered;
    // Hit points used throughout the drag tests: (120, 120) is inside the refusing control, which
    // spans 100 to 150 on both axes, and (20, 20) is inside the taking one, which spans 10 to 60.
    EXPECT_EQ(window.DragOver(0, Screen(main, 120, 120), &effect), QS_S_OK);
    EXPECT_EQ(effect, kDropEffectNone) << "over the refusing control";
    effect = offered;
    EXPECT_EQ(window.DragOver(0, Screen(main, 20, 20), &effect), QS_S_OK);
    EXPECT_EQ(effect, kDropEffectCopy) << "over the taking control: copy only";
    effect = offered;
    EXPECT_EQ(window.Drop(&files, 0, Screen(main, 20, 20), &effect), QS_S_OK);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(mTakerRCPtr->dropped, std::vector<Paths>{files}) << "both paths, in their order";
    EXPECT_TRUE(mRefuserRCPtr->dropped.empty());

    // A control that answers the drop with a failure: nothing was copied.
    mTakerRCPtr->dropAnswer = QS_E_FAIL;
    effect = offered;
    // A new drag goes through the full order again, entering, moving and dropping, because the
    // move is what makes the control under the pointer the target.
    window.DragEnter(&files, 0, Screen(main, 20, 20), &effect);
    effect = offered;
    window.DragOver(0, Screen(main, 20, 20), &effect);
    effect = offered;
    EXPECT_EQ(window.Drop(&files, 0, Screen(main, 20, 20), &effect), QS_S_OK);
    EXPECT_EQ(effect, kDropEffectNone);

    // Leaving forgets the drag.
    EXPECT_EQ(window.DragLeave(), QS_S_OK);
    EXPECT_FALSE(mAppRCPtr->GetFirstRootWindow()->GetDropTargetControl());
}

// A drag the system reports while it hovers: every move is answered by the control under
// the pointer, and the drop hands the files that come with it to the control that took
// the last move.
TEST_F(OSWindowServicesTest, DragReportedWhileItHoversIsAnsweredAtEveryMove)
{
    Start();
    PlaceDropControls();
    const Platform::WindowHandle main = MainHandle();
    const Paths files = {u"/home/dj/Set A.wav", u"/home/dj/Set B.wav"};
    // Sends one drag message straight to the window procedure and returns its result, which is the
    // effect the window answers. The point is given in client coordinates and packed as a screen
    // point. Only a drop passes paths; the other messages go out with an empty list, so the window
    // has to answer moves without knowing the files.
    const auto send = [&](uint32_t number, IntPoint at, const Paths& paths = {}) {
        Platform::WindowMessage message;
        message.window = main;
        message.message = number;
        const IntPoint screen = Screen(main, at.x, at.y);
        message.lParam = Platform::MakePointParam(screen.x, screen.y);
        message.payload = Platform::EncodeDroppedFiles(paths);
        return Platform::DispatchWindowMessage(message);
    };
    const IntPoint taker{20, 20};
    const IntPoint refuser{120, 120};

    EXPECT_EQ(send(Platform::kMessageDragEnter, refuser), kDropEffectNone);
    EXPECT_EQ(send(Platform::kMessageDragOver, refuser), kDropEffectNone);
    EXPECT_EQ(send(Platform::kMessageDragOver, taker), kDropEffectCopy);
    EXPECT_EQ(send(Platform::kMessageDragDrop, taker, files), kDropEffectCopy);
    EXPECT_EQ(mTakerRCPtr->dropped, std::vector<Paths>{files}) << "both paths, in their order";

    // A drag that leaves, and one let go over the refusing control, drop nothing and are
    // forgotten.
    send(Platform::kMessageDragEnter, taker);
    send(Platform::kMessageDragOver, taker);
    send(Platform::kMessageDragLeave, {0, 0});
    EXPECT_FALSE(mAppRCPtr->GetFirstRootWindow()->GetDropTargetControl());
    // The taking control is the target first and the refusing one on the last move, so the drop
    // must follow the last move and not the first control that agreed.
    send(Platform::kMessageDragEnter, taker);
    send(Platform::kMessageDragOver, refuser);
    EXPECT_EQ(send(Platform::kMessageDragDrop, refuser, files), kDropEffectNone);
    EXPECT_FALSE(mAppRCPtr->GetFirstRootWindow()->GetDropTargetControl());

    // A window a modal dialog disabled refuses every move and the drop.
    mSystem.EnableWindow(main, false);
    EXPECT_EQ(send(Platform::kMessageDragEnter, taker), kDropEffectNone);
    EXPECT_EQ(send(Platform::kMessageDragOver, taker), kDropEffectNone);
    EXPECT_EQ(send(Platform::kMessageDragDrop, taker, files), kDropEffectNone);
    // Still the single list from the first drop: neither the drags that were given up nor those
    // over the disabled window added one.
    EXPECT_EQ(mTakerRCPtr->dropped.size(), 1u);
    EXPECT_TRUE(mRefuserRCPtr->dropped.empty());
}

// DragEnter replaces the collected files only when the new drag brings at least one usable path.
// Anything else succeeds with no effect and leaves the earlier list in place.
TEST_F(OSWindowServicesTest, DragWithoutFilesLeavesTheFileList)
{
    Start();
    PlaceDropControls();
    const Platform::WindowHandle main = MainHandle();
    OSWindow& window = MainWindow();
    const Paths files = {u"/tmp/kept.wav"};
    uint32_t effect = kDropEffectCopy;
    // Collects the list that the cases below must not disturb.
    window.DragEnter(&files, 0, Screen(main, 20, 20), &effect);

    struct Case {
        const char* name;
        Paths dragged;
        bool withList;
    };
    // The third case has one path of length 0 and one of length 1 that holds just a null
    // character. A test of the length alone would let the second one through as a real path.
    const Case cases[] = {
        {"text: no file list", {}, false},
        {"an empty file list", {}, true},
        {"a list of empty paths", {u"", std::u16string(1, u'\0')}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect = kDropEffectCopy;
        EXPECT_EQ(window.DragEnter(c.withList ? &c.dragged : nullptr, 0, Screen(main, 20, 20), &effect), QS_S_OK);
        EXPECT_EQ(effect, kDropEffectNone);
    }
    // The list from before is the one dropped.
    effect = kDropEffectCopy;
    // The move over the taking control makes it the target. The drop then comes with no files of
    // its own, so what arrives can only be the list collected at the very beginning.
    window.DragOver(0, Screen(main, 20, 20), &effect);
    window.Drop(nullptr, 0, Screen(main, 20, 20), &effect);
    EXPECT_EQ(mTakerRCPtr->dropped, std::vector<Paths>{files});
}

// Two rules are checked: a null effect pointer is an invalid argument whether or not the window
// has a root window, and without a root window a valid call succeeds but answers that nothing may
// be dropped.
TEST_F(OSWindowServicesTest, DropTargetRefusesANullEffectAndAnswersNoneWithoutARootWindow)
{
    Start();
    PlaceDropControls();
    const Paths files = {u"/tmp/a.wav"};
    OSWindow& bare = mAppRCPtr->GetOSWindows().Create();
    // Created directly through the owner, so this window exists in the system but no root window
    // is attached to it.
    ASSERT_TRUE(bare.CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(), 0x00CA0000, {0, 0, 50, 50}, nullptr));
    struct Case {
        const char* name;
        OSWindow* window;
    };
    const Case cases[] = {{"with a root window", &MainWindow()}, {"without one", &bare}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OSWindow& window = *c.window;
        EXPECT_EQ(window.DragEnter(&files, 0, {0, 0}, nullptr), QS_E_INVALIDARG);
        EXPECT_EQ(window.DragOver(0, {0, 0}, nullptr), QS_E_INVALIDARG);
        EXPECT_EQ(window.Drop(&files, 0, {0, 0}, nullptr), QS_E_INVALIDARG);
        // The answers of a window with a root window are covered by the drag tests above; the rest
        // of the loop is for the bare one.
        if (c.window != &bare)
            continue;
        for (const auto& call : std::vector<std::function<Result(uint32_t*)>>{
                 [&](uint32_t* e) { return window.DragEnter(&files, 0, {0, 0}, e); },
                 [&](uint32_t* e) { return window.DragOver(0, {0, 0}, e); },
                 [&](uint32_t* e) { return window.Drop(&files, 0, {0, 0}, e); },
             }) {
            // Starts as copy, so finding none afterwards proves that the call wrote its answer.
            uint32_t effect = kDropEffectCopy;
            EXPECT_EQ(call(&effect), QS_S_OK);
            EXPECT_EQ(effect, kDropEffectNone);
        }
        EXPECT_EQ(window.DragLeave(), QS_S_OK);
    }
    EXPECT_TRUE(mTakerRCPtr->dropped.empty());
}

// Runs the whole way from the system's queue to the control, where the tests above call the drop
// target or send its messages one by one.
TEST_F(OSWindowServicesTest, FilesDroppedThroughTheSystemArriveWhole)
{
    // 13 characters in front, 980 in the middle and 8 at the end make 1001, far more than a buffer
    // of the usual 260 characters for a Windows path would hold.
    const std::u16string longPath = u"/srv/samples/" + std::u16string(980, u'x') + u"/end.wav";
    ASSERT_GE(longPath.size(), 1000u);
    struct Case {
        const char* name;
        Paths dropped;
        IntPoint at;
        std::vector<Paths> taken;
        std::vector<Paths> refused;
        // Has a default, so only the case with the disabled window needs to name it.
        bool disabled = false;
    };
    // The second file name mixes a character of one UTF-16 unit with one that takes two, so a
    // conversion that splits or drops half of a pair would be noticed. An empty expectation means
    // that the control must not be called at all.
    const Case cases[] = {
        {"two paths onto the taking control, in order", {u"/a/1.wav", u"/a/\u00e9\U0001F39B.wav"}, {20, 20},
         {{u"/a/1.wav", u"/a/\u00e9\U0001F39B.wav"}}, {}},
        {"a path of 1000 characters", {longPath}, {30, 30}, {{longPath}}, {}},
        {"onto the refusing control: no drop at all", {u"/a/1.wav"}, {120, 120}, {}, {}},
        {"onto no control", {u"/a/1.wav"}, {250, 20}, {}, {}},
        {"onto a window a modal dialog disabled", {u"/a/1.wav"}, {20, 20}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new application and new controls, so the dropped lists start empty and
        // a target left by the case before cannot help.
        Start();
        PlaceDropControls();
        const Platform::WindowHandle main = MainHandle();
        mSystem.EnableWindow(main, !c.disabled);
        ASSERT_TRUE(mSystem.InjectDrop(main, c.dropped, c.at.x, c.at.y));
        Pump();
        EXPECT_EQ(mTakerRCPtr->dropped, c.taken);
        EXPECT_EQ(mRefuserRCPtr->dropped, c.refused);
        if (c.taken.empty()) {
            EXPECT_FALSE(mAppRCPtr->GetFirstRootWindow()->GetDropTargetControl()) << "a refused drag left";
        }
        mAppRCPtr = nullptr;
    }
}

// --- Lifetime -----------------------------------------------------------------------------

// Every path that ends a window ends it once: the OS window goes, its drops are revoked
// and the main window's idle timer stops, and its owner deletes the object at the next
// idle pass (asan sees any second deletion or later use).
TEST_F(OSWindowServicesTest, WindowsEndedByEveryPathAreDeletedOnce)
{
    struct Case {
        const char* name;
        std::function<void(Platform::WindowHandle main, Platform::WindowHandle dialog)> end;
        bool mainEnds;
        bool dialogEnds;
    };
    // The table is built before any application exists. The lambdas capture this and not the
    // application, so each reads mAppRCPtr when it is called and finds the one started for its own
    // case.
    const Case cases[] = {
        {"close message to the dialog",
         [](Platform::WindowHandle, Platform::WindowHandle dialog) {
             ApplicationBaseFixture::Send(dialog, Platform::kMessageClose);
         },
         false, true},
        {"close message to the main window, its dialog with it",
         [](Platform::WindowHandle main, Platform::WindowHandle) {
             ApplicationBaseFixture::Send(main, Platform::kMessageClose);
         },
         true, true},
        {"EndModal on the modeless dialog",
         [this](Platform::WindowHandle, Platform::WindowHandle) {
             // The answer 0 says that no modal loop was ended, yet the window must close all the
             // same.
             EXPECT_EQ(mAppRCPtr->GetRootWindow(1)->GetWindowServices()->EndModal(4), 0);
         },
         false, true},
        {"the dialog's root window asks for its end at the idle step",
         [this](Platform::WindowHandle, Platform::WindowHandle) {
             // The root window only notes the request; the idle step that follows carries it out.
             // Without the OnIdle call the dialog would still be open at the checks below.
             EXPECT_EQ(mAppRCPtr->GetRootWindow(1)->EndModal(4), QS_S_OK);
             mAppRCPtr->OnIdle(true);
         },
         false, true},
        {"the system ends the dialog",
         [this](Platform::WindowHandle, Platform::WindowHandle dialog) {
             mSystem.DestroyTopLevelWindow(dialog);
         },
         false, true},
        {"program exit: the exit request through the loop",
         [this](Platform::WindowHandle, Platform::WindowHandle) {
             GetApplicationNotificationCenter()->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
             LProbeApplication& app = *mAppRCPtr;
             // The posted request is acted on inside the loop, through the idle calls. A count of
             // 0 marks the first idle call of a round, and the loop's own answer of 0 is the exit
             // code.
             EXPECT_EQ(Platform::RunMessageLoop([&](int32_t count) { return app.OnIdle(count == 0); }), 0);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LProbeApplication& app = Start();
        const Platform::WindowHandle main = MainHandle();
        const Platform::WindowHandle dialog = OpenDialog();
        // Confirms that the timer and both drop registrations exist beforehand. Otherwise the
        // checks after the end would pass for things that had never been there.
        ASSERT_TRUE(mSystem.HasTimer(main, kIdleTimerId));
        ASSERT_TRUE(mSystem.AcceptsDrops(main));
        ASSERT_TRUE(mSystem.AcceptsDrops(dialog));
        EXPECT_FALSE(mSystem.HasTimer(dialog, kIdleTimerId)) << "only the main window has the timer";

        c.end(main, dialog);
        // These must hold as soon as the path has run, before a further idle pass. For the paths
        // that end only the dialog, the main window must keep its window, timer and drops, and the
        // root window count goes from 2 to 1.
        EXPECT_EQ(mSystem.IsWindow(main), !c.mainEnds);
        EXPECT_EQ(mSystem.HasTimer(main, kIdleTimerId), !c.mainEnds);
        EXPECT_EQ(mSystem.AcceptsDrops(main), !c.mainEnds);
        EXPECT_EQ(mSystem.IsWindow(dialog), !c.dialogEnds);
        EXPECT_EQ(mSystem.AcceptsDrops(dialog), !c.dialogEnds);
        EXPECT_EQ(app.GetRootWindowCount(), (c.mainEnds ? 0 : 1) + (c.dialogEnds ? 0 : 1));

        // The OSWindow objects are counted only after this pass, because their owner deletes ended
        // ones at idle and not at the moment the window goes.
        app.OnIdle(true);
        EXPECT_EQ(app.GetOSWindows().GetCount(), (c.mainEnds ? 0u : 1u) + (c.dialogEnds ? 0u : 1u));
        // The reference app belongs to the object released here and must not be used after this
        // line.
        mAppRCPtr = nullptr;
        EXPECT_TRUE(mSystem.Windows().empty());
    }
}

// No window is closed beforehand: releasing the application alone has to end both windows, the
// dialog included, along with the timer and the drop registrations.
TEST_F(OSWindowServicesTest, TheOwnerGoingEndsWindowsStillOpen)
{
    Start();
    const Platform::WindowHandle main = MainHandle();
    const Platform::WindowHandle dialog = OpenDialog();
    // Keeps the dialog's root window alive on purpose, so that it outlasts the OSWindow it was
    // attached to.
    const RCPtr<LRootWindow> dialogRootRCPtr = mAppRCPtr->GetRootWindow(1);
    mAppRCPtr = nullptr;
    EXPECT_TRUE(mSystem.Windows().empty());
    // The handles serve only as keys for asking the system from here on; the windows behind them
    // are gone.
    EXPECT_FALSE(mSystem.HasTimer(main, kIdleTimerId));
    EXPECT_FALSE(mSystem.AcceptsDrops(main));
    EXPECT_FALSE(mSystem.AcceptsDrops(dialog));
    // A root window held past its OS window no longer reaches the deleted object.
    EXPECT_EQ(dialogRootRCPtr->GetWindowServices(), nullptr);
    // The control tree is let go as well, although the root window object itself is still held.
    EXPECT_FALSE(dialogRootRCPtr->GetRootControl());
}

} // namespace OSWindowServicesTests
} // namespace QS
