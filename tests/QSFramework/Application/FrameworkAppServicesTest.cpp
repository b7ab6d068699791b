/*
 * Checks what an application object answers from the windows registered with it: the window list,
 * the active window, the measuring renderer, the cursor and the buttons, besides its clock,
 * factory and hot keys. Tests build either a bare LFrameworkApp, whose answers are neutral where
 * it has no window system, or a TestApplication, whose windows carry fake services. A test sets
 * fields of those services and asks again, without registering the window anew. Hot keys leave
 * through the application-wide notification centre, which holds them until an idle pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace FrameworkAppServicesTests {

using TestSupport::FakeWindowServices;
using TestSupport::LRecordingRenderer;
using TestSupport::TestApplication;
using TestSupport::TestWindow;

// The window gets a renderer of its own on each call, so the renderer test can tell two windows
// apart by pointer. The services are passed on as a plain pointer and may be null.
RCPtr<LRootWindow> MakeRootWindow(FakeWindowServices* services)
{
    return RCPtr<LRootWindow>(new LRootWindow(RCPtr<LRenderer>(new LRecordingRenderer), services));
}

TEST(FrameworkAppServices, RootWindowListKeepsOneEntryPerWindowInRegistrationOrder)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    RCPtr<LRootWindow> mainRCPtr = MakeRootWindow(nullptr);
    RCPtr<LRootWindow> dialogRCPtr = MakeRootWindow(nullptr);
    RCPtr<LRootWindow> strangerRCPtr = MakeRootWindow(nullptr);

    EXPECT_TRUE(appRCPtr->GetFirstRootWindow().IsNull());
    EXPECT_EQ(appRCPtr->AddRootWindow(mainRCPtr), 0);
    EXPECT_EQ(appRCPtr->AddRootWindow(dialogRCPtr), 1);
    EXPECT_EQ(appRCPtr->AddRootWindow(mainRCPtr), 0); // already there: same index
    EXPECT_EQ(appRCPtr->GetRootWindowCount(), 2);
    // The list holds one reference; the window's own queue two (its distributor and its
    // posting receiver are the window).
    EXPECT_EQ(mainRCPtr->GetRefCount(), 2 + 2);

    EXPECT_EQ(appRCPtr->GetFirstRootWindow(), mainRCPtr);
    EXPECT_EQ(appRCPtr->GetRootWindow(1), dialogRCPtr);
    EXPECT_TRUE(appRCPtr->GetRootWindow(2).IsNull());
    EXPECT_TRUE(appRCPtr->GetRootWindow(-1).IsNull());
    // Beyond the end every answer is the one shared null pointer.
    EXPECT_EQ(&appRCPtr->GetRootWindow(2), &appRCPtr->GetRootWindow(7));

    // The answer is -1 for a window that is not in the list; otherwise it matches the number of
    // windows left, not the index removed: the first removal gives 1, the last one 0.
    EXPECT_EQ(appRCPtr->RemoveRootWindow(strangerRCPtr), -1);
    EXPECT_EQ(appRCPtr->GetRootWindowCount(), 2);
    EXPECT_EQ(appRCPtr->RemoveRootWindow(mainRCPtr), 1);
    // Removal gives back just the list's reference, so the count drops from 4 to 3 and the window
    // itself lives on.
    EXPECT_EQ(mainRCPtr->GetRefCount(), 1 + 2);
    EXPECT_EQ(appRCPtr->GetFirstRootWindow(), dialogRCPtr);
    EXPECT_EQ(appRCPtr->RemoveRootWindow(mainRCPtr), -1);
    EXPECT_EQ(appRCPtr->RemoveRootWindow(dialogRCPtr), 0);
    EXPECT_TRUE(appRCPtr->GetFirstRootWindow().IsNull());
}

TEST(FrameworkAppServices, ActiveRootWindowIsTheLatestActiveOne)
{
    struct Case {
        const char* name;
        bool firstActive;
        bool secondActive;
        int32_t expected; // index, -1 for none
    };
    // Later means later in registration order: with both flags set, index 1 wins over index 0.
    const Case kCases[] = {
        {"both active: the later one", true, true, 1},
        {"only the first", true, false, 0},
        {"only the second", false, true, 1},
        {"none active: null though windows exist", false, false, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        TestWindow& first = appRCPtr->OpenWindow();
        TestWindow& second = appRCPtr->OpenWindow();
        first.services.active = c.firstActive;
        second.services.active = c.secondActive;
        // An expected index of -1 makes GetRootWindow answer its null pointer, so one comparison
        // also covers the case without an active window.
        EXPECT_EQ(appRCPtr->GetActiveRootWindow(), appRCPtr->GetRootWindow(c.expected));
    }

    // A window without services is never active.
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    appRCPtr->AddRootWindow(MakeRootWindow(nullptr));
    EXPECT_TRUE(appRCPtr->GetActiveRootWindow().IsNull());
}

TEST(FrameworkAppServices, MeasurementRendererIsTheMainWindowsElseTheFallback)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    RCPtr<LRecordingRenderer> fallbackRCPtr(new LRecordingRenderer);
    appRCPtr->SetMeasurementRenderer(fallbackRCPtr);
    // With no window in the list the fallback is all there is to measure with.
    EXPECT_EQ(appRCPtr->GetMeasurementRenderer(), fallbackRCPtr);

    RCPtr<LRootWindow> mainRCPtr = MakeRootWindow(nullptr);
    RCPtr<LRootWindow> secondRCPtr = MakeRootWindow(nullptr);
    appRCPtr->AddRootWindow(mainRCPtr);
    appRCPtr->AddRootWindow(secondRCPtr);
    EXPECT_EQ(appRCPtr->GetMeasurementRenderer(), mainRCPtr->GetRenderer());

    appRCPtr->RemoveRootWindow(mainRCPtr);
    // Once the first window is gone the second moves to the front of the list and its renderer
    // takes over; the fallback returns only when the list is empty.
    EXPECT_EQ(appRCPtr->GetMeasurementRenderer(), secondRCPtr->GetRenderer());
    appRCPtr->RemoveRootWindow(secondRCPtr);
    EXPECT_EQ(appRCPtr->GetMeasurementRenderer(), fallbackRCPtr);
}

TEST(FrameworkAppServices, SecondsClockAccumulatesAcrossTheMillisecondWrap)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    uint32_t now = 0xFFFFFC18u; // 1000 ms before the wrap
    // The source captures the counter by reference, so changing the variable moves the
    // application's clock.
    appRCPtr->SetMillisecondSource([&] { return now; });
    // The clock's starting value is not assumed to be 0; the checks below compare differences from
    // this reading.
    const double start = appRCPtr->GetElapsedSeconds();

    now += 1500; // past the wrap: the count now reads 500
    EXPECT_EQ(appRCPtr->GetMilliseconds(), 500u);
    // In 32-bit unsigned arithmetic 500 - 0xFFFFFC18 is 1500, so the step across the wrap still
    // counts as 1.5 s.
    EXPECT_DOUBLE_EQ(appRCPtr->GetElapsedSeconds() - start, 1.5);
    // Reading again without time passing adds nothing.
    EXPECT_DOUBLE_EQ(appRCPtr->GetElapsedSeconds() - start, 1.5);

    // A new source does not make the seconds jump by the difference of the two counts.
    uint32_t other = 7;
    appRCPtr->SetMillisecondSource([&] { return other; });
    other += 250;
    // Only the 250 ms that passed on the new source are added: 1.5 + 0.25 = 1.75. The step from
    // 500 down to 7 does not count.
    EXPECT_DOUBLE_EQ(appRCPtr->GetElapsedSeconds() - start, 1.75);
    // The application is declared before both counters and so outlives them; the empty source
    // drops the lambda that refers to a local variable.
    appRCPtr->SetMillisecondSource({});
}

TEST(FrameworkAppServices, CursorAndButtonsComeFromTheActiveWindowElseTheSystem)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    appRCPtr->SetSystemCursorPos({-300, 40});
    appRCPtr->KeyState().SetMouseButtons(4 | 1);
    IntPoint point;

    // No window: the system's position and the buttons from the button keys' states.
    EXPECT_EQ(appRCPtr->GetCursorPos(point), (IntPoint{-300, 40}));
    EXPECT_EQ(appRCPtr->GetMouseButtons(), 5u);
    appRCPtr->KeyState().SetMouseButtons(2);
    EXPECT_EQ(appRCPtr->GetMouseButtons(), 2u); // middle is virtual key 4, bit 2

    TestWindow& window = appRCPtr->OpenWindow();
    window.services.screenOrigin = {100, 200};
    window.services.cursorPosition = {5, 7};
    window.services.mouseButtons = 1;

    // An open window that is not active changes nothing: its cursor position and buttons are
    // already set, yet the system's answers stand.
    window.services.active = false;
    EXPECT_EQ(appRCPtr->GetCursorPos(point), (IntPoint{-300, 40}));
    EXPECT_EQ(appRCPtr->GetMouseButtons(), 2u);

    // Active: the window's client position on the screen, and the window's buttons.
    window.services.active = true;
    // The client position is shifted by the window's screen origin: 100 + 5 = 105 and 200 + 7 =
    // 207. The same point comes back as the result and through the argument.
    EXPECT_EQ(appRCPtr->GetCursorPos(point), (IntPoint{105, 207}));
    EXPECT_EQ(point, (IntPoint{105, 207}));
    EXPECT_EQ(appRCPtr->GetMouseButtons(), 1u);
}

TEST(FrameworkAppServices, WithoutAWindowSystemTheAnswersAreNeutral)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    // The output variables start with values other than the expected ones, so the checks prove
    // that the calls overwrite them instead of leaving them untouched.
    bool down = true;
    bool toggled = true;
    EXPECT_EQ(appRCPtr->GetKeyState(0x11, down, toggled), QS_S_OK);
    EXPECT_FALSE(down);
    EXPECT_FALSE(toggled);
    IntRect screen{1, 2, 3, 4};
    appRCPtr->GetVirtualScreenRect(screen);
    EXPECT_EQ(screen, (IntRect{0, 0, 0, 0}));
    EXPECT_EQ(appRCPtr->GetCursor(QSW("UI_CURSOR_ARROW")), nullptr);
    IntPoint point{9, 9};
    EXPECT_EQ(appRCPtr->GetCursorPos(point), (IntPoint{0, 0}));
    EXPECT_EQ(appRCPtr->GetMouseButtons(), 0u);
    EXPECT_TRUE(appRCPtr->GetControlFactory().IsNull());
}

TEST(FrameworkAppServices, HoldsTheFactoryAndAHotKeyManagerPostingToTheApplicationCentre)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(factoryRCPtr));
    EXPECT_EQ(appRCPtr->GetControlFactory(), factoryRCPtr);
    ASSERT_TRUE(appRCPtr->GetHotKeyManager());

    NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();
    auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
    // The recorder has to listen before the idle pass below, which delivers what is queued.
    ASSERT_TRUE(recorderRCPtr->Listen(centerRCPtr, {QSW("NID_APP_EXIT_REQ")}));
    appRCPtr->GetHotKeyManager()->GetKeyBindingMap().Bind(KeyCode::Parse(QSW("Alt+VKEY_F4")),
                                                          QSW("NID_APP_EXIT_REQ"));
    EXPECT_EQ(appRCPtr->GetHotKeyManager()->Dispatch(KeyCode::Parse(QSW("Alt+VKEY_F4"))), QS_S_OK);
    // Queued on the centre: nothing arrives before the idle pass drains it.
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    // The queue is drained although this is not marked as the first pass.
    appRCPtr->OnIdle(false);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_APP_EXIT_REQ"}));
    // The centre comes from a free function and not from appRCPtr, so the recorder leaves it here
    // instead of relying on the application's end.
    recorderRCPtr->StopListening();
}

} // namespace FrameworkAppServicesTests
} // namespace QS
