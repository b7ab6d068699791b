/*
 * Checks the application object that tests run under: how long it stays registered as the
 * framework's single instance, the cursor handles it gives out, and its simulated keyboard. Each
 * test creates its own application in an RCPtr, and the first one requires that no instance is
 * registered before it starts. Windows opened through the application are released with it, while
 * a reference held outside keeps the root window alive.
 */
#include <gtest/gtest.h>

#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/TestApplication.h"

namespace TestSupport {
namespace TestApplicationTests {

using namespace QS;

TEST(TestApplication, IsTheApplicationForItsLifetimeAndLetsItsWindowsGoFirst)
{
    EXPECT_EQ(LFrameworkApp::GetInstance(), nullptr);
    RCPtr<LRootWindow> keptRCPtr;
    {
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        EXPECT_EQ(LFrameworkApp::GetInstance(), appRCPtr.Get());
        EXPECT_TRUE(appRCPtr->GetControlFactory());
        EXPECT_TRUE(appRCPtr->GetHotKeyManager());
        TestWindow& window = appRCPtr->OpenWindow();
        EXPECT_EQ(appRCPtr->GetFirstRootWindow(), window.rootRCPtr);
        EXPECT_EQ(appRCPtr->GetMeasurementRenderer(), window.rendererRCPtr);
        // Held outside the inner scope, so the window outlives the application and its count can
        // still be read afterwards.
        keptRCPtr = window.rootRCPtr;
        // Ours, the window's and the list's, and two of the window's own queue.
        EXPECT_EQ(keptRCPtr->GetRefCount(), 3 + 2);
    }
    EXPECT_EQ(LFrameworkApp::GetInstance(), nullptr);
    // The window's and the list's references went with the application, so 5 drops to 3: ours and
    // the two of the queue.
    EXPECT_EQ(keptRCPtr->GetRefCount(), 1 + 2);
}

TEST(TestApplication, CursorsAreStablePerNameAndDistinctAcrossNames)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    const CursorHandle arrow = appRCPtr->GetCursor(QSW("UI_CURSOR_ARROW"));
    const CursorHandle noDrop = appRCPtr->GetCursor(QSW("UI_CURSOR_NO_DROP"));
    EXPECT_NE(arrow, nullptr);
    EXPECT_NE(noDrop, nullptr);
    EXPECT_NE(arrow, noDrop);
    EXPECT_EQ(appRCPtr->GetCursor(QSW("UI_CURSOR_ARROW")), arrow);
    EXPECT_EQ(appRCPtr->GetCursor(QSW("ui_cursor_arrow")) == arrow, false); // names are case-sensitive
    EXPECT_EQ(appRCPtr->GetCursor(QSW("")), nullptr);
}

TEST(TestApplication, KeyStatesToggleOnEachPressAndAnswerThroughTheApplication)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    KeyStateFake& keys = appRCPtr->KeyState();
    struct Case {
        const char* name;
        bool press;
        bool down;
        bool toggled;
    };
    const Case kCases[] = {
        {"first press toggles on", true, true, true},
        {"held: a repeat does not toggle", true, true, true},
        {"release keeps the toggle", false, false, true},
        {"second press toggles off", true, true, false},
    };
    // The rows run in order on one key, each starting from the state the row before left, so they
    // can't be reordered.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        keys.SetDown(0x14, c.press);
        // Starting from the opposite of the expected answers makes a call that leaves its outputs
        // unwritten fail.
        bool down = !c.down;
        bool toggled = !c.toggled;
        EXPECT_EQ(appRCPtr->GetKeyState(0x14, down, toggled), QS_S_OK);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(toggled, c.toggled);
    }
    bool down = true;
    bool toggled = true;
    // A refused key code still writes down, turning the true set above into false.
    EXPECT_EQ(appRCPtr->GetKeyState(256, down, toggled), QS_E_INVALIDARG);
    EXPECT_FALSE(down);
}

} // namespace TestApplicationTests
} // namespace TestSupport
