/*
 * Drives an application object through construction, idle passes, exit requests, the main loop,
 * status text, hot keys and its end, using test windows whose services record what was asked of
 * them. Notifications posted to the application's centre or to a window wait until OnIdle drains
 * them, so the tests post, run an idle pass and then compare a delivery log. Clients of one case
 * write to one shared log, which makes the order between windows visible. Every test makes its own
 * application, and the clients registered by hand are unregistered before it goes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/StatusBar.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace FrameworkAppLifecycleTests {

using Testing::DeliveryLog;
using Testing::RecordingClient;
using Testing::RecordingClientRCPtr;
using TestSupport::ControlSpec;
using TestSupport::NotificationRecorder;
using TestSupport::TestApplication;
using TestSupport::TestWindow;

// Fills in the English text alone for each id. If an id is repeated, the later text replaces the
// earlier one, and an empty list gives a table in which lookups find nothing.
RCPtr<LStringTable> MakeTable(std::initializer_list<std::pair<const WChar*, const WChar*>> texts)
{
    LStringTable::EntryMap entries;
    for (const auto& [id, text] : texts)
        entries[WString(id)].texts[LStringTable::kEnglishLocale] = WString(text);
    return LStringTable::Create(entries);
}

// An application whose message loop, boxes and hooks the test scripts and records.
class ScriptedApplication : public TestApplication {
public:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t style = 0;
        bool operator==(const Box&) const = default;
    };

    // The command line is fixed, and the construction test reads it back. Without a table argument
    // the application gets a null string table.
    explicit ScriptedApplication(const RCPtr<LStringTable>& tableRCPtr = nullptr)
        : TestApplication(LControlFactory::Create(QSW("TestApplication")), tableRCPtr, NString("panel.exe -x"))
    {
    }

    // Body of the scripted message loop. Left empty, the loop returns at once; a function that
    // throws plays a failure leaving the loop.
    std::function<void()> messageLoop;
    std::vector<Box> boxes;
    DeliveryLog steps;

    // The step is logged before the body runs, so a body that throws still leaves "loop" in the
    // log.
    void RunMessageLoop() override
    {
        steps.Add("loop");
        if (messageLoop)
            messageLoop();
    }
    void OnBeforeMainLoop() override { steps.Add("before"); }
    // Logs the pass and then runs the inherited one, so queued notifications are still delivered.
    // The tests for loop failures and hot keys depend on that.
    bool OnIdle(bool firstPass) override
    {
        steps.Add(firstPass ? "idle(first)" : "idle");
        return TestApplication::OnIdle(firstPass);
    }
    // Keeps the box for comparison and returns at once, so no test waits for a user to answer.
    int32_t ShowMessageBox(const WString& text, const WString& caption, uint32_t style) override
    {
        boxes.push_back({text.ToUtf8().GetString(), caption.ToUtf8().GetString(), style});
        return 1;
    }
};

// A dialog as a window's root control, whose closing is logged and, when asked,
// refused.
struct ClosingWatch {
    RCPtr<LControl> dialogRCPtr;
    // Kept so that the test can unregister the listener while the application still exists.
    RecordingClientRCPtr listenerRCPtr;
};

// The template argument chooses between a plain dialog and the application editor, which the exit
// code treats differently. Entries carry the given name, as in "window2:NID_DIALOG_CLOSING". The
// listener is handed a pointer to the log, so the log must live as long as the listener is
// registered.
template <class Dialog>
ClosingWatch WatchClosing(TestWindow& window, const std::string& name, DeliveryLog& log, bool refuse)
{
    ClosingWatch watch;
    watch.dialogRCPtr = RCPtr<LControl>(new Dialog(nullptr, WString(name.c_str())));
    window.rootRCPtr->SetRootControl(watch.dialogRCPtr);
    watch.listenerRCPtr = RecordingClientRCPtr(new RecordingClient(name, &log));
    // Without an action the listener only records, and the closing goes ahead.
    if (refuse) {
        // A closing is refused by setting the cancel flag in the notification's payload. The cast
        // leaves payloads of another type alone.
        watch.listenerRCPtr->SetAction([](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& n) {
            if (auto* args = dynamic_cast<LCancelArgs*>(n->GetPayload().Get()))
                args->SetCancel(true);
        });
    }
    // Registration is on the dialog itself, not on the centre, so each listener hears of its own
    // dialog's closing and the log tells which window was asked.
    watch.listenerRCPtr->RegisterForNotification(NotificationDistributorRCPtr(watch.dialogRCPtr.Get()),
                                                 QSW("NID_DIALOG_CLOSING"), 0);
    return watch;
}

TEST(FrameworkAppLifecycle, ConstructionKeepsWhatTheApplicationIsMadeWith)
{
    RCPtr<LStringTable> tableRCPtr = MakeTable({{QSW("STARTUP_ERROR"), QSW("Cannot start")}});
    RCPtr<ScriptedApplication> appRCPtr(new ScriptedApplication(tableRCPtr));
    EXPECT_EQ(LFrameworkApp::GetInstance(), appRCPtr.Get());
    EXPECT_EQ(appRCPtr->GetApplicationStringTable(), tableRCPtr);
    EXPECT_STREQ(appRCPtr->GetCommandLine().GetString(), "panel.exe -x");
    // The factory's current skin table: a factory without skins has none.
    EXPECT_EQ(appRCPtr->GetSkinStringTable(), appRCPtr->GetControlFactory()->GetCurrentSkinStringTable());
    EXPECT_EQ(appRCPtr->GetFrameworkClassNames().GetCount(), 0u);
    EXPECT_FALSE(appRCPtr->IsExiting());

    // Shutdown drops the factory, the hot key manager and the clipboard, while the application
    // object itself stays alive through appRCPtr and can still be asked for them.
    EXPECT_EQ(appRCPtr->Shutdown(), QS_S_OK);
    EXPECT_TRUE(appRCPtr->GetControlFactory().IsNull());
    EXPECT_TRUE(appRCPtr->GetHotKeyManager().IsNull());
    EXPECT_TRUE(appRCPtr->GetClipboard().IsNull());
}

TEST(FrameworkAppLifecycle, IdleDrainsTheCentresThenEveryWindowLatestFirst)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    // Indexes follow the order of opening, so index 0 is the main window. The addresses are kept
    // while more windows open, which needs OpenWindow to hand out windows that do not move.
    TestWindow* windows[] = {&appRCPtr->OpenWindow(), &appRCPtr->OpenWindow(), &appRCPtr->OpenWindow()};
    DeliveryLog log;
    RecordingClientRCPtr centreRCPtr(new RecordingClient("centre", &log));
    centreRCPtr->RegisterForNotification(GetApplicationNotificationCenter(), QSW("NID_IDLE"), 0);
    std::vector<RecordingClientRCPtr> windowClients;
    for (int32_t i = 0; i < 3; ++i) {
        windowClients.emplace_back(new RecordingClient("window" + std::to_string(i), &log));
        windowClients.back()->RegisterForNotification(windows[i]->rootRCPtr, QSW("NID_IDLE"), 0);
    }

    // Every queue is empty after this pass, so the application asks for no more idle time. The
    // windows' own NID_IDLE deliveries do not count as pending work.
    EXPECT_FALSE(appRCPtr->OnIdle(true));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"centre:NID_IDLE", "window2:NID_IDLE", "window1:NID_IDLE",
                                                        "window0:NID_IDLE"}));
    for (auto& clientRCPtr : windowClients)
        clientRCPtr->UnregisterAll();
    centreRCPtr->UnregisterAll();
}

TEST(FrameworkAppLifecycle, IdleWantsMoreTimeForAnyWindowOrQueueAndStillVisitsEveryWindow)
{
    struct Case {
        const char* name;
        bool latestWindowHasLayouts;
        bool centreRefills;
        bool expected;
    };
    const Case kCases[] = {
        {"nothing pending", false, false, false},
        {"the latest window wants more", true, false, true},
        {"only the queues hold entries", false, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        TestWindow& main = appRCPtr->OpenWindow();
        TestWindow& latest = appRCPtr->OpenWindow();
        DeliveryLog log;
        RecordingClientRCPtr mainClientRCPtr(new RecordingClient("main", &log));
        mainClientRCPtr->RegisterForNotification(main.rootRCPtr, QSW("NID_PING"), 0);
        // The latest window is processed first, so a pass that stopped there when it wanted more
        // time would leave this notification undelivered.
        main.rootRCPtr->Post(LNotification::Create(QSW("NID_PING")));
        RCPtr<LControl> laidOutRCPtr(new LControl(nullptr, QSW("laidOut")));
        // A pending layout request is what makes this window ask for more time.
        if (c.latestWindowHasLayouts)
            latest.rootRCPtr->RequestLayout(laidOutRCPtr);
        NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();
        RecordingClientRCPtr refillerRCPtr(new RecordingClient("centre", &log));
        if (c.centreRefills) {
            // What a handler posts during a drain waits for the next one.
            refillerRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
                centerRCPtr->Post(LNotification::Create(QSW("NID_LATER")));
            });
            refillerRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_NOW"), 0);
            // In this row the pass delivers NID_NOW, its handler posts NID_LATER, and that one
            // remaining entry turns the result of OnIdle to true although no window wants more.
            centerRCPtr->Post(LNotification::Create(QSW("NID_NOW")));
        }

        EXPECT_EQ(appRCPtr->OnIdle(false), c.expected);
        // The main window is processed even after the latest asked for more time.
        EXPECT_EQ(log.Entries().back(), "main:NID_PING");
        mainClientRCPtr->UnregisterAll();
        refillerRCPtr->UnregisterAll();
    }
}

TEST(FrameworkAppLifecycle, ExitRequestClosesEverySecondaryWindowLatestFirst)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    DeliveryLog log;
    std::vector<ClosingWatch> watches;
    // Window 0 is watched as well, so its absence from the log below shows that the main window is
    // not asked to close.
    for (int32_t i = 0; i < 3; ++i)
        watches.push_back(WatchClosing<LDialog>(appRCPtr->OpenWindow(), "window" + std::to_string(i), log, false));
    // The application base registers the application for the request on the centre.
    NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();
    appRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_APP_EXIT_REQ"), 0);

    centerRCPtr->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
    EXPECT_FALSE(appRCPtr->IsExiting()); // queued until the idle pass
    appRCPtr->OnIdle(true);
    EXPECT_TRUE(appRCPtr->IsExiting());
    // Three windows were opened, but only 2 and 1 appear, in that order.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"window2:NID_DIALOG_CLOSING", "window1:NID_DIALOG_CLOSING"}));
    for (auto& watch : watches)
        watch.listenerRCPtr->UnregisterAll();
    appRCPtr->UnregisterAll();
}

TEST(FrameworkAppLifecycle, OnlyTheTwoExactIdsAreHandled)
{
    struct Case {
        const WChar* id;
        bool exits;
        bool editorRaised;
    };
    // Each handled id is surrounded by near misses, one longer and others cut short, so a
    // comparison by prefix in either direction would fail a row.
    const Case kCases[] = {
        {QSW("NID_APP_EXIT_REQ"), true, false},
        {QSW("NID_APP_EXIT_REQS"), false, false},
        {QSW("NID_APP_EXIT_RE"), false, false},
        {QSW("NID_APP"), false, false},
        {QSW("NID_OPEN_APP_EDITOR_REQ"), false, true},
        {QSW("NID_OPEN_APP_EDITOR_REQ2"), false, false},
        {QSW("NID_OPEN_APP_EDITOR"), false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(WString(c.id).ToUtf8().GetString());
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        appRCPtr->OpenWindow();
        TestWindow& editorWindow = appRCPtr->OpenWindow();
        DeliveryLog log;
        // The editor sits in the second window, which makes it both the editor to bring forward
        // and a secondary window that an exit closes.
        ClosingWatch watch = WatchClosing<LAppEditDlg>(editorWindow, "editor", log, false);

        // The handler is called directly, with no centre or idle pass between, so its choice by id
        // is all that is tested.
        appRCPtr->ReceiveNotification(nullptr, LNotification::Create(c.id));
        EXPECT_EQ(appRCPtr->IsExiting(), c.exits);
        // The open editor comes to the front; an exit asks it to close.
        EXPECT_EQ(editorWindow.services.bringToTopCount, c.editorRaised ? 1 : 0);
        // The main window has no listener here, so the one entry on exit can come only from the
        // editor.
        EXPECT_EQ(log.Entries().size(), c.exits ? 1u : 0u);
        watch.listenerRCPtr->UnregisterAll();
    }
}

TEST(FrameworkAppLifecycle, AnOpenEditorCanVetoTheExit)
{
    struct Case {
        const char* name;
        int32_t editorWindow; // -1 for none
        bool refuses;
        bool expected;
        std::vector<std::string> asked;
    };
    // The last row puts a refusing editor in window 0 and still expects true with nobody asked:
    // the search for an editor passes over the main window.
    const std::vector<Case> kCases = {
        {"no editor", -1, false, true, {}},
        {"the editor agrees", 2, false, true, {"window2:NID_DIALOG_CLOSING"}},
        {"the editor refuses", 1, true, false, {"window1:NID_DIALOG_CLOSING"}},
        {"the main window is never taken for the editor", 0, true, true, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        DeliveryLog log;
        std::vector<ClosingWatch> watches;
        for (int32_t i = 0; i < 3; ++i) {
            TestWindow& window = appRCPtr->OpenWindow();
            const std::string name = "window" + std::to_string(i);
            // An editorWindow of -1 matches no index, so that row gets three plain dialogs. Plain
            // dialogs are watched too, which proves that CanExit does not ask them.
            watches.push_back(i == c.editorWindow ? WatchClosing<LAppEditDlg>(window, name, log, c.refuses)
                                                  : WatchClosing<LDialog>(window, name, log, false));
        }
        EXPECT_EQ(appRCPtr->CanExit(), c.expected);
        EXPECT_EQ(log.Entries(), c.asked);
        // A refused exit leaves the flag as it was.
        EXPECT_FALSE(appRCPtr->IsExiting());
        for (auto& watch : watches)
            watch.listenerRCPtr->UnregisterAll();
    }

    // Of two editors only the latest is asked.
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    DeliveryLog log;
    appRCPtr->OpenWindow();
    ClosingWatch older = WatchClosing<LAppEditDlg>(appRCPtr->OpenWindow(), "older", log, false);
    // The two editors would answer differently: the older agrees and the latest refuses. The false
    // result therefore comes from the latest, and the log shows that the older was not asked at
    // all.
    ClosingWatch latest = WatchClosing<LAppEditDlg>(appRCPtr->OpenWindow(), "latest", log, true);
    EXPECT_FALSE(appRCPtr->CanExit());
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"latest:NID_DIALOG_CLOSING"}));
    older.listenerRCPtr->UnregisterAll();
    latest.listenerRCPtr->UnregisterAll();
}

TEST(FrameworkAppLifecycle, MainLoopFitsTheMainWindowAndRunsItsStepsInOrder)
{
    RCPtr<ScriptedApplication> appRCPtr(new ScriptedApplication);
    TestWindow& main = appRCPtr->OpenWindow();
    main.services.clientSize = {800, 600};
    main.services.screenOrigin = {30, 40};
    // Forgets what opening the window invalidated, so that front() below is the first request made
    // by RunMainLoop.
    main.services.invalidations.clear();

    appRCPtr->RunMainLoop();
    // One idle pass comes before the loop and another after it, both flagged as first passes. The
    // one after the loop delivers what was queued while the loop ran or failed.
    EXPECT_EQ(appRCPtr->steps.Entries(), (std::vector<std::string>{"before", "idle(first)", "loop", "idle(first)"}));
    // The rectangle holds origin and size: the screen origin 30, 40 followed by the client size
    // 800, 600, not a right and bottom edge of 830, 640.
    EXPECT_EQ(main.rootRCPtr->GetWindowRect(), (IntRect{30, 40, 800, 600}));
    ASSERT_FALSE(main.services.invalidations.empty());
    // The repaint covers the whole client area in the window's own coordinates, so it starts at 0,
    // 0 and not at the screen origin.
    EXPECT_EQ(main.services.invalidations.front(), (IntRect{0, 0, 800, 600}));
    EXPECT_EQ(main.services.redrawCount, 1);
    EXPECT_TRUE(appRCPtr->boxes.empty());

}

TEST(FrameworkAppLifecycle, MainLoopRunsWithoutAWindow)
{
    RCPtr<ScriptedApplication> appRCPtr(new ScriptedApplication);
    // No window was opened, so there is nothing to fit or repaint, yet the steps must run in the
    // same order as with one.
    appRCPtr->RunMainLoop();
    EXPECT_EQ(appRCPtr->steps.Entries(), (std::vector<std::string>{"before", "idle(first)", "loop", "idle(first)"}));
}

TEST(FrameworkAppLifecycle, WhateverLeavesTheLoopShowsOneErrorBoxAndQueuesOneExitRequest)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool withTexts;
    };
    // The rows throw a framework exception, a standard exception and a plain int, so handlers for
    // exception classes alone would let the last one through.
    const Case kCases[] = {
        {"a framework failure", [] { QS_THROW(RuntimeError, "loop failed"); }, true},
        {"a standard exception", [] { throw std::runtime_error("loop failed"); }, true},
        {"anything at all, texts missing from the table", [] { throw 42; }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The table without entries checks that missing texts do not suppress the box: it still
        // appears, with empty text and caption.
        RCPtr<LStringTable> tableRCPtr =
            c.withTexts ? MakeTable({{QSW("STARTUP_ERROR"), QSW("Could not start.")},
                                     {QSW("STARTUP_ERROR_CAPTION"), QSW("Koldivant")}})
                        : MakeTable({});
        RCPtr<ScriptedApplication> appRCPtr(new ScriptedApplication(tableRCPtr));
        appRCPtr->messageLoop = c.fail;
        auto recorderRCPtr = NotificationRecorder::Create();
        // The centre belongs to the current application, so the recorder can start listening only
        // after the application is made, and must do so before the loop runs.
        ASSERT_TRUE(recorderRCPtr->Listen(GetApplicationNotificationCenter(), {QSW("NID_APP_EXIT_REQ")}));

        EXPECT_NO_THROW(appRCPtr->RunMainLoop());
        const ScriptedApplication::Box expected =
            c.withTexts ? ScriptedApplication::Box{"Could not start.", "Koldivant", 16} : ScriptedApplication::Box{"", "", 16};
        // Comparing with a vector of one element also fails if a second box was shown.
        EXPECT_EQ(appRCPtr->boxes, std::vector<ScriptedApplication::Box>{expected});
        // Delivered by the last idle pass, once.
        EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_APP_EXIT_REQ"});
        recorderRCPtr->StopListening();
    }
}

TEST(FrameworkAppLifecycle, StatusTextNeedsAMainWindowAndAStatusBar)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    // At this point there is no window at all, so both calls fail, whether the text would be shown
    // at once or posted.
    EXPECT_EQ(appRCPtr->SetStatusText(QSW("Ready"), true), QS_E_FAIL);
    EXPECT_EQ(appRCPtr->RefreshStatusText(false), QS_E_FAIL);
    // Nothing assigns the main status bar, so a main window alone does not help.
    appRCPtr->OpenWindow();
    RCPtr<LStatusBar> statusBarRCPtr;
    appRCPtr->GetStatusBar(statusBarRCPtr);
    EXPECT_TRUE(statusBarRCPtr.IsNull());
    EXPECT_EQ(appRCPtr->SetStatusText(QSW("Ready"), true), QS_E_FAIL);
    EXPECT_EQ(appRCPtr->SetStatusText(QSW("Ready"), false), QS_E_FAIL);
    EXPECT_EQ(appRCPtr->RefreshStatusText(true), QS_E_FAIL);
}

// An application whose main status bar is the main window's root control.
class StatusBarApplication : public TestApplication {
public:
    // Null until the test assigns it, and cleared again at the test's end.
    RCPtr<LStatusBar> statusBarRCPtr;
    // The base class leaves the result null, as the test above shows; this override is what gives
    // status text somewhere to go.
    void GetStatusBar(RCPtr<LStatusBar>& out) override { out = statusBarRCPtr; }
};

TEST(FrameworkAppLifecycle, StatusTextGoesToTheStatusBarAtOnceOrAtItsIdlePass)
{
    RCPtr<StatusBarApplication> appRCPtr(new StatusBarApplication);
    // The framework's classes must be registered before the status bar is made, because the
    // description below names its parts by class, such as "Framework.Label".
    RegisterFrameworkControlClasses(*appRCPtr->GetControlFactory(), nullptr);
    TestWindow& main = appRCPtr->OpenWindow();
    main.services.clientSize = {300, 200};
    // Made as the factory makes controls: idle passes reach only initialised ones.
    RCPtr<LControl> madeRCPtr;
    LControl::Create<LStatusBar>(
        madeRCPtr, nullptr,
        ControlSpec(QSW("Framework.StatusBar"), QSW("statusBar"))
            .Child(ControlSpec(QSW("Framework.Label"), QSW("label1")).Text(QSW("LABEL"), QSW("Idle")))
            .Build(),
        nullptr);
    appRCPtr->statusBarRCPtr = RCPtr<LStatusBar>(dynamic_cast<LStatusBar*>(madeRCPtr.Get()));
    const RCPtr<LControl> labelRCPtr = appRCPtr->statusBarRCPtr->GetChild(QSW("label1"));
    // Everything after this line reads the label, so the test stops here if the child was not
    // made.
    ASSERT_TRUE(labelRCPtr);
    main.rootRCPtr->SetRootControl(appRCPtr->statusBarRCPtr);
    // Lets the new root control settle. The records are cleared after this pass, so the redraw
    // counts below start from 0.
    appRCPtr->OnIdle(true);
    main.services.invalidations.clear();
    main.services.redrawCount = 0;

    // Now: the label at once, the whole window repainted at once.
    EXPECT_EQ(appRCPtr->SetStatusText(QSW("Saving"), true), QS_S_OK);
    EXPECT_EQ(labelRCPtr->GetLabelText(), WString(QSW("Saving")));
    ASSERT_FALSE(main.services.invalidations.empty());
    EXPECT_EQ(main.services.invalidations.back(), (IntRect{0, 0, 300, 200}));
    EXPECT_EQ(main.services.redrawCount, 1);

    // Posted: the old text until the status bar's idle pass.
    EXPECT_GT(appRCPtr->SetStatusText(QSW("Loading"), false), 0);
    EXPECT_EQ(labelRCPtr->GetLabelText(), WString(QSW("Saving")));
    appRCPtr->OnIdle(true);
    EXPECT_EQ(labelRCPtr->GetLabelText(), WString(QSW("Loading")));

    // A refresh shows the status bar's own text, its skin's, not the last one shown; at
    // once or at the next idle pass.
    EXPECT_EQ(appRCPtr->RefreshStatusText(true), QS_S_OK);
    EXPECT_EQ(labelRCPtr->GetLabelText(), WString(QSW("Idle")));
    // One redraw came from showing "Saving" at once and one from this refresh; the posted
    // "Loading" added none.
    EXPECT_EQ(main.services.redrawCount, 2);
    // Moves the label away from "Idle" again, otherwise the posted refresh below would have no
    // visible effect to check.
    appRCPtr->SetStatusText(QSW("Saving"), true);
    EXPECT_GT(appRCPtr->RefreshStatusText(false), 0);
    EXPECT_EQ(labelRCPtr->GetLabelText(), WString(QSW("Saving")));
    appRCPtr->OnIdle(true);
    EXPECT_EQ(labelRCPtr->GetLabelText(), WString(QSW("Idle")));
    // The window and the application each hold the status bar, so both references are dropped
    // while the application is still alive.
    main.rootRCPtr->SetRootControl(nullptr);
    appRCPtr->statusBarRCPtr = nullptr;
}

TEST(FrameworkAppLifecycle, EndingTheApplicationLeavesNoApplicationAndAFreshCentreManager)
{
    // Declared outside the block so that the old centre outlives its application. While it is
    // held, its address cannot be reused, which gives the comparison of pointers at the end its
    // meaning.
    NotificationCenterRCPtr oldCentreRCPtr;
    {
        RCPtr<TestApplication> appRCPtr(new TestApplication);
        appRCPtr->RunApplicationStartup();
        oldCentreRCPtr = GetApplicationNotificationCenter();
        // GetNotificationCenter makes the centre when there is none by that name, while
        // FindNotificationCenter only looks. The checks after the block therefore use the latter.
        LNotificationCenterManager::GetInstance()->GetNotificationCenter(QSW("engine"));
        ASSERT_TRUE(LNotificationCenterManager::GetInstance()->FindNotificationCenter(QSW("engine")));
    }
    EXPECT_EQ(LFrameworkApp::GetInstance(), nullptr);
    // Fetched after the application has ended, so this is the manager that the next application
    // will find.
    RCPtr<LNotificationCenterManager> managerRCPtr = LNotificationCenterManager::GetInstance();
    EXPECT_TRUE(managerRCPtr->FindNotificationCenter(QSW("application")).IsNull());
    EXPECT_TRUE(managerRCPtr->FindNotificationCenter(QSW("engine")).IsNull());

    // The next application has its own "application" centre.
    RCPtr<TestApplication> nextRCPtr(new TestApplication);
    EXPECT_NE(GetApplicationNotificationCenter().Get(), oldCentreRCPtr.Get());
}

TEST(FrameworkAppLifecycle, HotKeysFromTheApplicationTableReachTheApplicationOnIdle)
{
    // Both entries name Alt+F4: of matching keys the first in id order wins.
    RCPtr<LStringTable> tableRCPtr = MakeTable({{QSW("GHK.NID_APP_EXIT_REQ"), QSW("Alt+VKEY_F4")},
                                                {QSW("GHK.NID_SHOW_HELP"), QSW("alt+vkey_f4")},
                                                {QSW("GHK.NID_OPEN_APP_EDITOR_REQ"), QSW("Ctrl+Shift+VKEY_E")},
                                                {QSW("LHK.NID_LOCAL"), QSW("VKEY_F5")}});
    RCPtr<ScriptedApplication> appRCPtr(new ScriptedApplication(tableRCPtr));
    KeyBindingMap& map = appRCPtr->GetHotKeyManager()->GetKeyBindingMap();
    // The prefix selects the entries and is cut off to give the bound id: "GHK.NID_APP_EXIT_REQ"
    // binds NID_APP_EXIT_REQ, while the "LHK." entry is passed over.
    ASSERT_EQ(map.LoadFromProperties(appRCPtr->GetApplicationStringTable(), QSW("GHK")), QS_S_OK);
    EXPECT_TRUE(map.IsBound(QSW("NID_APP_EXIT_REQ")));
    // NID_APP_EXIT_REQ sorts before NID_SHOW_HELP and takes Alt+F4. The second entry is dropped
    // without failing the load, whereas binding a taken key directly returns QS_E_INVALIDARG.
    EXPECT_FALSE(map.IsBound(QSW("NID_SHOW_HELP")));
    EXPECT_FALSE(map.IsBound(QSW("NID_LOCAL")));
    EXPECT_EQ(map.Bind(KeyCode::Parse(QSW("Alt+VKEY_F4")), QSW("NID_SHOW_HELP")), QS_E_INVALIDARG);

    appRCPtr->RegisterForNotification(GetApplicationNotificationCenter(), QSW("NID_APP_EXIT_REQ"), 0);
    // Left Alt held: the side bits do not take part.
    EXPECT_EQ(appRCPtr->GetHotKeyManager()->Dispatch(KeyCode::FromKeyMessage(0x73, true, false, 0x0040 | 0x0080)),
              QS_S_OK);
    // F5 appears only under the "LHK" prefix, so it has no binding here and the call returns
    // QS_S_FALSE.
    EXPECT_EQ(appRCPtr->GetHotKeyManager()->Dispatch(KeyCode::Parse(QSW("VKEY_F5"))), QS_S_FALSE);
    EXPECT_FALSE(appRCPtr->IsExiting());
    // Dispatch only queues the bound notification on the centre; the application receives it, and
    // sets its exit flag, during this pass.
    appRCPtr->OnIdle(false);
    EXPECT_TRUE(appRCPtr->IsExiting());
    appRCPtr->UnregisterAll();
}

} // namespace FrameworkAppLifecycleTests
} // namespace QS
