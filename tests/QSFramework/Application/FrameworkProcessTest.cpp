/*
 * Runs the whole life of an application process through RunFrameworkProcess, from the
 * single-instance check to the exit code, on an in-memory window system. A test fills the global
 * gScript and starts a ProcessApp, which makes a ProcessApplication; that object logs its calls
 * into gScript and fails where the script says so. The script's loop function takes the place of
 * the message loop and lets a test act while the application exists. Afterwards the test compares
 * the recorded steps, the exit code and what the window system holds. Signals and hand-overs
 * between starts use the real platform classes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <csignal>
#include <unistd.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Process.h"
#include "Platform/SingleInstance.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/MFCFrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/FrameworkStrings.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/TestSkin.h"
#include "tests/Support/TestText.h"

namespace FrameworkProcessTests {

using QS::RCPtr;
using QS::WString;

// What one start does, as the test scripts it; the application object reads it, since the
// platform application makes that object itself.
struct Script {
    // Each value but None breaks the start at another place. InitializeThrows raises, Startup and
    // MainWindow answer a failure code, and RootControlClass leaves out a registration so that a
    // later step fails by itself.
    enum class Failure { None, InitializeThrows, Startup, MainWindow, RootControlClass };
    Failure failure = Failure::None;
    // Runs as the message loop, with the application object.
    std::function<void()> loop;
    // What the application's idle passes answer.
    bool wantMore = false;
    // A close command from the system ends the loop.
    bool quitOnSysCommand = false;

    // From here on the application writes and the test reads. Assigning a fresh Script clears
    // these records together with the settings above.
    std::vector<std::string> steps;
    std::vector<bool> idlePasses;
    std::vector<std::string> handedOver;
    std::vector<uint64_t> sysCommands;
};
// The fixture resets this for each test, and tests that start several times reset it for each
// case, since the steps of one start would otherwise run on into the next.
Script gScript;

using TestSupport::Utf8;

// The application object of the panel reduced to what the start and shut-down call, with
// a main window on the window system and a root window on fake services.
class ProcessApplication : public QS::LFrameworkApp, private Platform::IWindowMessageHandler {
public:
    ProcessApplication(const RCPtr<QS::LControlFactory>& factoryRCPtr, const RCPtr<QS::LStringTable>& tableRCPtr,
                       const WString& commandLine)
        : LFrameworkApp(factoryRCPtr, tableRCPtr, commandLine.ToUtf8())
    {
        // An empty step list therefore means that no application object was made at all.
        gScript.steps.push_back("construct");
    }
    // Undoes CreateMainWindow; both parts are guarded because a start that failed early has
    // neither window. The root window must leave the base class's list here: that list outlives
    // the members of this class, so it would keep the root window alive after mServices is gone.
    ~ProcessApplication() override
    {
        // The root window goes while its services still exist.
        if (mRootRCPtr)
            RemoveRootWindow(mRootRCPtr);
        mRootRCPtr = nullptr;
        if (mWindow != nullptr)
            Platform::GetWindowSystem().DestroyTopLevelWindow(mWindow);
        gScript.steps.push_back("destroy");
    }

    QS::Result Initialize(const WString& commandLine) override
    {
        // Logged before the scripted throw, so a start that fails here still shows the step.
        gScript.steps.push_back("Initialize " + Utf8(commandLine));
        if (gScript.failure == Script::Failure::InitializeThrows)
            QS_THROW(RuntimeError, "scripted");
        return LFrameworkApp::Initialize(commandLine);
    }
    QS::Result RunApplicationStartup() override
    {
        gScript.steps.push_back("RunApplicationStartup");
        const QS::Result result = LFrameworkApp::RunApplicationStartup();
        // Without its class the root control cannot be made: the factory raises.
        if (gScript.failure != Script::Failure::RootControlClass)
            TestSupport::RegisterTestSkinClasses(*GetControlFactory());
        // The base's start-up runs in full even for the scripted failure and only its answer is
        // replaced, so the shut-down that follows meets an application that has really started.
        return gScript.failure == Script::Failure::Startup ? QS::QS_E_FAIL : result;
    }
    QS::Result ProcessCommandLine(const WString& commandLine) override
    {
        gScript.steps.push_back("ProcessCommandLine");
        return LFrameworkApp::ProcessCommandLine(commandLine);
    }
    QS::Result CreateMainWindow(int32_t rendererType) override
    {
        gScript.steps.push_back("CreateMainWindow " + std::to_string(rendererType));
        // Answers before anything is created, so mWindow and mRootRCPtr stay null and the
        // destructor has nothing to undo.
        if (gScript.failure == Script::Failure::MainWindow)
            return QS::QS_E_FAIL;
        Platform::WindowCreation creation;
        creation.style = Platform::kStyleOverlappedWindow;
        creation.rect = {0, 0, 324, 200};
        // The window system gets this object as the message handler, so the window has to be
        // destroyed before the object is.
        mWindow = Platform::GetWindowSystem().CreateTopLevelWindow(creation, this);
        // Filled in before the root window receives the services, so it never sees them without a
        // handle.
        mServices.windowHandle = mWindow;
        mRootRCPtr = RCPtr<QS::LRootWindow>(
            new QS::LRootWindow(RCPtr<TestSupport::LRecordingRenderer>(new TestSupport::LRecordingRenderer), &mServices));
        AddRootWindow(mRootRCPtr);
        return QS::QS_S_OK;
    }
    void GetRootControlName(WString& text) override
    {
        text = WString(QSW("mainControl"));
    }
    void RunMessageLoop() override
    {
        gScript.steps.push_back("RunMessageLoop");
        // Without a loop function this returns at once and the start goes straight on to its
        // shut-down.
        if (gScript.loop)
            gScript.loop();
    }
    QS::Result Shutdown() override
    {
        gScript.steps.push_back("Shutdown");
        return LFrameworkApp::Shutdown();
    }
    bool OnIdle(bool firstPass) override
    {
        gScript.idlePasses.push_back(firstPass);
        // The base does its idle work, but its answer is dropped: the script alone decides whether
        // more passes are wanted.
        LFrameworkApp::OnIdle(firstPass);
        return gScript.wantMore;
    }

    Platform::WindowHandle MainWindow() const { return mWindow; }

private:
    // Receives what is sent to the main window. A handed-over text counts only with the expected
    // code and a payload that ends in a zero byte; that byte is cut off, so the three bytes 'a',
    // 'b', 0 are stored as "ab". Every message is answered with 1, whether recorded or not.
    int64_t OnWindowMessage(const Platform::WindowMessage& message) override
    {
        if (message.message == Platform::kMessageCopyData && message.wParam == QS::kSecondInstanceCopyDataCode &&
            !message.payload.empty() && message.payload.back() == 0)
            gScript.handedOver.emplace_back(message.payload.begin(), message.payload.end() - 1);
        if (message.message == Platform::kMessageSysCommand) {
            gScript.sysCommands.push_back(message.wParam);
            // The exit protocol's end, without the application base.
            if (gScript.quitOnSysCommand)
                Platform::GetWindowSystem().PostQuit(0);
        }
        return 1;
    }

    Platform::WindowHandle mWindow = nullptr;
    TestSupport::FakeWindowServices mServices;
    RCPtr<QS::LRootWindow> mRootRCPtr;
};

using ProcessApp = QS::MFCFrameworkApp<ProcessApplication>;

class FrameworkProcess : public ::testing::Test {
protected:
    FrameworkProcess()
    {
        gScript = Script{};
        Platform::InstallWindowSystem(&mWindows);
    }
    // The window system is a member and the pointer to it is global, so the pointer is cleared
    // here, before the members are destroyed.
    ~FrameworkProcess() override { Platform::InstallWindowSystem(nullptr); }

    // The expected steps use the command line of the running test program, which changes with the
    // arguments it is given, so it is read and not written out.
    static std::string CommandLine() { return Platform::CurrentCommandLine(); }
    // The framework table's text of the start-up box.
    static std::u16string FrameworkText(const QS::WChar* key)
    {
        WString text;
        QS::GetFrameworkStringTable()->GetString(key, text);
        return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
    }

    TestSupport::TempRoots mRoots;
    TestSupport::MemoryWindowSystem mWindows;
    // Every start reads the spine's own application document; the factory takes the
    // folder when it is made.
    TestSupport::ScopedSkinSourceFolder mSkins{WString(SPINE_SKINS_DIR)};
};

TEST_F(FrameworkProcess, AStartRunsInOrderShowsTheMainWindowAndEndsWithExitCode0)
{
    ProcessApp app;
    bool shownInLoop = false;
    gScript.loop = [&] {
        // A failed ASSERT leaves only this lambda; shownInLoop then stays false and the check
        // after the run fails as well.
        ASSERT_TRUE(ProcessApp::GetApplication());
        const Platform::WindowHandle window = ProcessApp::GetApplication()->MainWindow();
        // Visibility has to be read inside the loop, because the window is destroyed with the
        // application before RunFrameworkProcess returns.
        shownInLoop = mWindows.Find(window) != nullptr && mWindows.Find(window)->visible;
        EXPECT_TRUE(ProcessApp::GetApplication()->GetFirstRootWindow()->GetRootControl());
    };

    EXPECT_EQ(QS::RunFrameworkProcess(app), 0);

    // The whole list is compared, so an extra, missing or swapped call fails the test. "destroy"
    // at the end shows that the application object goes while app itself still exists.
    EXPECT_EQ(gScript.steps, (std::vector<std::string>{"construct", "Initialize " + CommandLine(),
                                                       "RunApplicationStartup", "ProcessCommandLine",
                                                       "CreateMainWindow 2", "RunMessageLoop", "Shutdown", "destroy"}));
    EXPECT_TRUE(shownInLoop);
    EXPECT_TRUE(mWindows.Boxes().empty());
    EXPECT_TRUE(app.IsFirstInstance());
    EXPECT_FALSE(ProcessApp::GetApplication());
    EXPECT_EQ(QS::LFrameworkApp::GetInstance(), nullptr);
    EXPECT_FALSE(app.GetControlFactory()) << "released at the end";
    EXPECT_EQ(Utf8(QS::GetMainWindowClassName()), "VoskKoldivantMainWindowClass");
}

TEST_F(FrameworkProcess, EveryFailedStartShowsTheBoxShutsDownAndEndsWithTheFailureStatus)
{
    const std::u16string builtInText = u"The application encountered problems during startup and will now close.";
    struct Case {
        const char* name;
        bool descriptor;
        Script::Failure failure;
        bool frameworkTexts; // the framework table was taken before the failure
        std::vector<std::string> steps;
    };
    const std::string initialize = "Initialize " + CommandLine();
    // Once the object is constructed, "Shutdown" and "destroy" follow even if Initialize threw.
    // The last two cases list the same steps: CreateMainWindow logs itself before it fails, and
    // the root control is made only after it has returned.
    const Case kCases[] = {
        {"descriptor fails to load", false, Script::Failure::None, false, {}},
        {"initialize throws", true, Script::Failure::InitializeThrows, true,
         {"construct", initialize, "Shutdown", "destroy"}},
        {"start-up fails", true, Script::Failure::Startup, true,
         {"construct", initialize, "RunApplicationStartup", "Shutdown", "destroy"}},
        {"main window fails", true, Script::Failure::MainWindow, true,
         {"construct", initialize, "RunApplicationStartup", "ProcessCommandLine", "CreateMainWindow 2", "Shutdown",
          "destroy"}},
        {"root control of an unknown class", true, Script::Failure::RootControlClass, true,
         {"construct", initialize, "RunApplicationStartup", "ProcessCommandLine", "CreateMainWindow 2", "Shutdown",
          "destroy"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        gScript = Script{};
        gScript.failure = c.failure;
        // A skin folder without an application document.
        const std::filesystem::path noSkins = mRoots.Folder() / "no-skins";
        std::filesystem::create_directories(noSkins);
        // Overrides the fixture's skin folder for the descriptor case alone and lasts for one pass
        // of the loop. It has to be in place before app is constructed below.
        std::optional<TestSupport::ScopedSkinSourceFolder> skins;
        if (!c.descriptor)
            skins.emplace(WString(noSkins.c_str()));
        // A window system for each case starts without boxes, so the check for exactly one box is
        // not disturbed by earlier cases.
        TestSupport::MemoryWindowSystem windows;
        Platform::InstallWindowSystem(&windows);
        ProcessApp app;

        EXPECT_EQ(QS::RunFrameworkProcess(app), QS::kFailureExitCode);

        EXPECT_EQ(gScript.steps, c.steps);
        ASSERT_EQ(windows.Boxes().size(), 1u);
        const auto& box = windows.Boxes()[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, Platform::kBoxIconError);
        EXPECT_EQ(box.text, c.frameworkTexts ? FrameworkText(QSW("STARTUP_ERROR")) : builtInText);
        EXPECT_EQ(box.caption, c.frameworkTexts ? FrameworkText(QSW("STARTUP_ERROR_CAPTION")) : u"Error");
        // Also holds for the root control case, where a main window had been created before the
        // failure.
        EXPECT_TRUE(windows.Windows().empty()) << "the main window went with the application";
        EXPECT_EQ(QS::LFrameworkApp::GetInstance(), nullptr);
        EXPECT_FALSE(ProcessApp::GetApplication());
        // The local window system ends with this pass of the loop, so the fixture's is put back
        // first.
        Platform::InstallWindowSystem(&mWindows);
    }
}

TEST_F(FrameworkProcess, AnApplicationThatEndsOnAnErrorEndsWithTheFailureStatus)
{
    struct Case {
        const char* name;
        std::function<void()> loop;
    };
    // The first loop returns in the ordinary way and the exit status still becomes the failure
    // one; the second leaves by an exception, which does not get past RunFrameworkProcess.
    const Case kCases[] = {
        // It told the user itself that it must end.
        {"marked by the application", [] { ProcessApp::GetApplication()->MarkEndingOnError(); }},
        // The loop's guard tells the user.
        {"thrown out of the loop", [] { QS_THROW(RuntimeError, "scripted"); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        gScript = Script{};
        gScript.loop = c.loop;
        ProcessApp app;

        EXPECT_EQ(QS::RunFrameworkProcess(app), QS::kFailureExitCode);

        EXPECT_EQ(gScript.steps.back(), "destroy") << "shut down in the usual order";
    }
}

TEST_F(FrameworkProcess, IdleCallsRunAtMostTwoPassesAPeriodAndNoneOnceExiting)
{
    struct Case {
        const char* name;
        int32_t count;
        bool wantMore;
        bool exiting;
        bool answer;
        std::vector<bool> passes; // the first-pass flag of each pass made
    };
    // The answer is true only if a pass was made and that pass wants more. Count 2 with more
    // wanted is false, because no pass ran.
    const Case kCases[] = {
        {"count 0 is the first pass", 0, true, false, true, {true}},
        {"count 1 is a further pass", 1, true, false, true, {false}},
        {"count 0 with nothing more to do", 0, false, false, false, {true}},
        {"count 1 with nothing more to do", 1, false, false, false, {false}},
        {"count 2 makes no pass", 2, true, false, false, {}},
        {"count 7 makes no pass", 7, true, false, false, {}},
        {"exiting, count 0", 0, true, true, false, {}},
        {"exiting, count 1", 1, true, true, false, {}},
    };
    ProcessApp app;
    // Idle calls may arrive before the application is made and after it is gone; both are answered
    // with false.
    EXPECT_FALSE(app.OnIdle(0)) << "no application yet";
    gScript.loop = [&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            // Nothing here takes an exit request back, so the exiting cases have to stay last in
            // the table. The IsExiting check keeps the second of them from sending the request
            // again.
            if (c.exiting && !ProcessApp::GetApplication()->IsExiting())
                ProcessApp::GetApplication()->OnNotification(nullptr, QS::LNotification::Create(QSW("NID_APP_EXIT_REQ")));
            gScript.wantMore = c.wantMore;
            gScript.idlePasses.clear();
            EXPECT_EQ(app.OnIdle(c.count), c.answer);
            EXPECT_EQ(gScript.idlePasses, c.passes);
        }
    };
    EXPECT_EQ(QS::RunFrameworkProcess(app), 0);
    EXPECT_FALSE(app.OnIdle(0)) << "the application is gone";
}

TEST_F(FrameworkProcess, TheMessageLoopWaitsAfterTwoPassesThatWantMore)
{
    ProcessApp app;
    gScript.wantMore = true;
    std::vector<bool> firstPeriod;
    gScript.loop = [&] {
        gScript.idlePasses.clear();
        // A period that asks for more would go on for ever; the rule ends it after two
        // passes. The quit comes later than any third pass would.
        std::thread quitter([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            mWindows.PostQuit(0);
        });
        QS::RunPlatformMessageLoop();
        // The thread uses mWindows and has to be joined before its object goes out of scope, since
        // destroying a joinable std::thread ends the program.
        quitter.join();
        // Copied right after the platform loop, so passes made later in the run cannot get into
        // the comparison.
        firstPeriod = gScript.idlePasses;
    };
    EXPECT_EQ(QS::RunFrameworkProcess(app), 0);
    EXPECT_EQ(firstPeriod, (std::vector<bool>{true, false}));
}

TEST_F(FrameworkProcess, ALaterStartHandsItsCommandLineToTheRunningOneAndLeaves)
{
    // Plays the start that is already running. It takes the name first, which is the main window's
    // class name followed by "Prevent", so the start under test finds itself second.
    Platform::SingleInstance running;
    ASSERT_EQ(running.Start("VoskKoldivantMainWindowClassPrevent"), Platform::InstanceRole::First);
    std::mutex mutex;
    std::vector<std::string> received;
    // The receiver may be called on another thread than the test's, so the list is guarded. The
    // lock is released before handled() is called, which reports the text as taken.
    running.SetReceiver([&](std::string text, std::function<void()> handled) {
        {
            std::lock_guard lock(mutex);
            received.push_back(std::move(text));
        }
        handled();
    });
    ProcessApp app;

    // Handing the command line over counts as success, so the exit code is 0 although nothing was
    // started.
    EXPECT_EQ(QS::RunFrameworkProcess(app), 0);

    EXPECT_FALSE(app.IsFirstInstance());
    EXPECT_TRUE(gScript.steps.empty()) << "no application object was made";
    EXPECT_TRUE(mWindows.Boxes().empty());
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, (std::vector<std::string>{CommandLine()}));
}

TEST_F(FrameworkProcess, ALaterStartWhoseCommandLineTheRunningOneDoesNotTakeEndsWithTheFailureStatus)
{
    Platform::SingleInstance running;
    ASSERT_EQ(running.Start("VoskKoldivantMainWindowClassPrevent"), Platform::InstanceRole::First);
    // A running start that cannot take the text gives the hand-over up.
    running.SetReceiver([](std::string, std::function<void()>) { throw std::runtime_error("not now"); });
    ProcessApp app;

    // Here the command line reached no one, so the result is the failure status and not the 0 of a
    // delivered hand-over.
    EXPECT_EQ(QS::RunFrameworkProcess(app), QS::kFailureExitCode);

    EXPECT_FALSE(app.IsFirstInstance()) << "no second full start beside the running one";
    EXPECT_TRUE(gScript.steps.empty()) << "no application object was made";
}

TEST_F(FrameworkProcess, TheRunningStartReceivesHandOversAtItsMainWindow)
{
    ProcessApp app;
    // Starts as Failed, so the test also fails if the second start is not given the role Second
    // and never hands anything over.
    Platform::SingleInstance::HandOverResult result = Platform::SingleInstance::HandOverResult::Failed;
    gScript.loop = [&] {
        // A later start of the same session, on a thread of its own: it blocks until the
        // main window handled its text.
        std::thread later([&] {
            Platform::SingleInstance second;
            // The text holds quotes, a space, backslashes and a two-byte UTF-8 character, and the
            // check after the run expects the same bytes at the main window.
            if (second.Start("VoskKoldivantMainWindowClassPrevent") == Platform::InstanceRole::Second)
                result = second.HandOver("Koldivant \"C:\\My Files\\set.xml\" -\xC3\xBC", 10'000);
            // Posted whether or not the hand-over worked; otherwise the loop below would not end.
            mWindows.PostQuit(0);
        });
        // The loop has to run while the other thread waits. Joining first would leave no one to
        // handle the text that thread is waiting on.
        QS::RunPlatformMessageLoop();
        later.join();
    };

    EXPECT_EQ(QS::RunFrameworkProcess(app), 0);

    EXPECT_EQ(result, Platform::SingleInstance::HandOverResult::Delivered);
    EXPECT_EQ(gScript.handedOver, (std::vector<std::string>{"Koldivant \"C:\\My Files\\set.xml\" -\xC3\xBC"}));
}

// SIGTERM goes to the test program itself, and its default action would end that program. The
// start must therefore have taken the signal over by the time the loop function runs.
TEST_F(FrameworkProcess, ATerminationSignalClosesTheMainWindowAsItsCloseBoxWould)
{
    ProcessApp app;
    gScript.quitOnSysCommand = true;
    gScript.loop = [&] {
        // Ends the loop should the command never come.
        std::mutex mutex;
        std::condition_variable done;
        bool loopEnded = false;
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            // wait_for answers with the condition's value: true once the loop has ended, false
            // after 10 seconds without that, and only then is the quit posted.
            if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return loopEnded; }))
                mWindows.PostQuit(0);
        });
        ::kill(::getpid(), SIGTERM);
        QS::RunPlatformMessageLoop();
        {
            // Set under the mutex so that the guard cannot miss the change between testing the
            // condition and going to sleep.
            std::lock_guard lock(mutex);
            loopEnded = true;
        }
        done.notify_one();
        guard.join();
    };

    EXPECT_EQ(QS::RunFrameworkProcess(app), 0);

    // Exactly one close command is expected; if the guard had ended the loop instead, the list
    // would be empty.
    EXPECT_EQ(gScript.sysCommands, (std::vector<uint64_t>{Platform::kSysCommandClose}));
}

} // namespace FrameworkProcessTests
