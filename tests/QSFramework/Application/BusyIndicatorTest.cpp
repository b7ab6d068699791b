// The busy indicator: the wait cursor on the active (else the first) root window and
// the status text at once, one idle pass before the work, and both put back at the end,
// also when indicators nest, when there is no status bar and when there is no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/StatusBar.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace BusyIndicatorTests {

using TestSupport::ControlSpec;
using TestSupport::NotificationRecorder;
using TestSupport::TestApplication;
using TestSupport::TestWindow;

constexpr const WChar* kProbeId = QSW("NID_BUSY_PROBE");

// An application whose main status bar is the main window's root control, with the
// text "Ready" of its own from its label's skin.
class StatusBarApplication : public TestApplication {
public:
    void GetStatusBar(RCPtr<LStatusBar>& out) override { out = withStatusBar ? statusBarRCPtr : nullptr; }

    TestWindow& OpenMainWindowWithStatusBar()
    {
        TestWindow& main = OpenWindow();
        RegisterFrameworkControlClasses(*GetControlFactory(), nullptr);
        RCPtr<LControl> madeRCPtr;
        // Made as the factory makes controls: idle passes reach only initialised ones.
        LControl::Create<LStatusBar>(
            madeRCPtr, nullptr,
            ControlSpec(QSW("Framework.StatusBar"), QSW("statusBar"))
                .Child(ControlSpec(QSW("Framework.Label"), QSW("label1")).Text(QSW("LABEL"), QSW("Ready")))
                .Build(),
            nullptr);
        statusBarRCPtr = RCPtr<LStatusBar>(dynamic_cast<LStatusBar*>(madeRCPtr.Get()));
        labelRCPtr = statusBarRCPtr->GetChild(QSW("label1"));
        main.rootRCPtr->SetRootControl(statusBarRCPtr);
        return main;
    }

    std::string ShownText() const { return labelRCPtr ? labelRCPtr->GetLabelText().ToUtf8().GetString() : ""; }
    std::string OwnText() const
    {
        WString text;
        statusBarRCPtr->GetText(text);
        return text.ToUtf8().GetString();
    }

    bool withStatusBar = true;
    RCPtr<LStatusBar> statusBarRCPtr;
    RCPtr<LControl> labelRCPtr;
};

class BusyIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mAppRCPtr = new StatusBarApplication;
        mRecorderRCPtr = NotificationRecorder::Create();
        mCenterRCPtr = LNotificationCenterManager::GetInstance()->GetNotificationCenter(QSW("busy"));
        ASSERT_TRUE(mRecorderRCPtr->Listen(NotificationDistributorRCPtr(mCenterRCPtr), {kProbeId}));
    }
    void TearDown() override
    {
        mRecorderRCPtr->StopListening();
        if (mAppRCPtr->statusBarRCPtr) {
            mAppRCPtr->GetFirstRootWindow()->SetRootControl(nullptr);
            mAppRCPtr->statusBarRCPtr = nullptr;
            mAppRCPtr->labelRCPtr = nullptr;
        }
        mCenterRCPtr = nullptr;
        mAppRCPtr = nullptr;
    }

    // Something queued that only an idle pass delivers.
    void QueueProbe() { mCenterRCPtr->Post(LNotification::Create(kProbeId)); }
    size_t ProbesDelivered() const { return mRecorderRCPtr->Ids().size(); }

    CursorHandle Cursor(const WChar* name) { return mAppRCPtr->GetCursor(name); }

    RCPtr<StatusBarApplication> mAppRCPtr;
    RCPtr<NotificationRecorder> mRecorderRCPtr;
    NotificationCenterRCPtr mCenterRCPtr;
};

TEST_F(BusyIndicatorTest, ShowsTheWaitCursorAndTextBeforeTheWorkAndPutsBothBack)
{
    TestWindow& main = mAppRCPtr->OpenMainWindowWithStatusBar();
    main.rootRCPtr->SetCursor(Cursor(QSW("UI_CURSOR_HAND")));
    mAppRCPtr->OnIdle(true);
    main.services.redrawCount = 0;
    QueueProbe();
    {
        LAppBusyIndicator busy(QSW("Saving..."));
        EXPECT_EQ(main.services.cursor, Cursor(QSW("UI_CURSOR_WAIT")));
        // Shown and painted at once, and the idle pass ran before the work.
        EXPECT_EQ(mAppRCPtr->ShownText(), "Saving...");
        EXPECT_EQ(main.services.redrawCount, 1);
        EXPECT_EQ(ProbesDelivered(), 1u);
    }
    EXPECT_EQ(main.services.cursor, Cursor(QSW("UI_CURSOR_HAND")));
    // The old text comes back queued, at the status bar's next idle pass.
    EXPECT_EQ(mAppRCPtr->ShownText(), "Saving...");
    mAppRCPtr->OnIdle(true);
    EXPECT_EQ(mAppRCPtr->ShownText(), "Ready");
    EXPECT_EQ(mAppRCPtr->OwnText(), "Ready");
}

TEST_F(BusyIndicatorTest, NestedIndicatorsRestoreInReverseOrder)
{
    TestWindow& main = mAppRCPtr->OpenMainWindowWithStatusBar();
    main.rootRCPtr->SetCursor(Cursor(QSW("UI_CURSOR_HAND")));
    mAppRCPtr->OnIdle(true);
    {
        LAppBusyIndicator outer(QSW("Outer"));
        {
            LAppBusyIndicator inner(QSW("Inner"));
            EXPECT_EQ(mAppRCPtr->ShownText(), "Inner");
        }
        // The inner one gives back the cursor it found, the outer one's, and the status
        // bar's own text: the bar keeps no history of what it showed.
        EXPECT_EQ(main.services.cursor, Cursor(QSW("UI_CURSOR_WAIT")));
        mAppRCPtr->OnIdle(true);
        EXPECT_EQ(mAppRCPtr->ShownText(), "Ready");
    }
    EXPECT_EQ(main.services.cursor, Cursor(QSW("UI_CURSOR_HAND")));
    mAppRCPtr->OnIdle(true);
    EXPECT_EQ(mAppRCPtr->ShownText(), "Ready");
}

TEST_F(BusyIndicatorTest, TheCursorGoesToTheActiveWindowElseTheFirst)
{
    struct Case {
        const char* name;
        bool firstActive, secondActive;
        int expectedWindow;
    };
    const Case kCases[] = {
        {"none active: the first", false, false, 0},
        {"only the second active", false, true, 1},
        {"both active: the later one", true, true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        TestWindow* windows[] = {&mAppRCPtr->OpenWindow(), &mAppRCPtr->OpenWindow()};
        windows[0]->services.active = c.firstActive;
        windows[1]->services.active = c.secondActive;
        {
            LAppBusyIndicator busy(QSW("Working"));
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(windows[i]->services.cursor == Cursor(QSW("UI_CURSOR_WAIT")), i == c.expectedWindow) << i;
        }
        // The root window's "no cursor" is the arrow.
        EXPECT_EQ(windows[c.expectedWindow]->services.cursor, Cursor(QSW("UI_CURSOR_ARROW")));
        EXPECT_TRUE(windows[1 - c.expectedWindow]->services.cursorChanges.empty());
    }
}

TEST_F(BusyIndicatorTest, WithoutAStatusBarTheCursorStillChangesAndComesBack)
{
    TestWindow& main = mAppRCPtr->OpenMainWindowWithStatusBar();
    mAppRCPtr->withStatusBar = false;
    main.rootRCPtr->SetCursor(Cursor(QSW("UI_CURSOR_IBEAM")));
    {
        LAppBusyIndicator busy(QSW("Working"));
        EXPECT_EQ(main.services.cursor, Cursor(QSW("UI_CURSOR_WAIT")));
        EXPECT_EQ(mAppRCPtr->ShownText(), "Ready");
    }
    EXPECT_EQ(main.services.cursor, Cursor(QSW("UI_CURSOR_IBEAM")));
    mAppRCPtr->OnIdle(true);
    EXPECT_EQ(mAppRCPtr->ShownText(), "Ready");
}

TEST_F(BusyIndicatorTest, WithoutAnyRootWindowTheCursorIsLeftAloneAndTheIdlePassRuns)
{
    QueueProbe();
    {
        LAppBusyIndicator busy(QSW("Working"));
        EXPECT_EQ(ProbesDelivered(), 1u);
    }
    // A window opened during the work is not touched by the indicator's end.
    QueueProbe();
    TestWindow* late = nullptr;
    {
        LAppBusyIndicator busy(QSW("Working"));
        late = &mAppRCPtr->OpenWindow();
    }
    EXPECT_EQ(ProbesDelivered(), 2u);
    EXPECT_TRUE(late->services.cursorChanges.empty());
}

TEST_F(BusyIndicatorTest, AWindowClosedDuringTheWorkIsNotReachedAtTheEnd)
{
    TestWindow& main = mAppRCPtr->OpenWindow();
    {
        LAppBusyIndicator busy(QSW("Working"));
        // As the OS window does when it is destroyed.
        mAppRCPtr->RemoveRootWindow(main.rootRCPtr);
        main.rootRCPtr->ReleaseInternalReferences();
        main.services.cursorChanges.clear();
    }
    EXPECT_TRUE(main.services.cursorChanges.empty());
}

} // namespace BusyIndicatorTests
} // namespace QS
