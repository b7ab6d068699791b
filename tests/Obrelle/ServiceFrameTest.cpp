/*
 * Tests the frame around a service program: one service object per process, command line handling,
 * log text, the run from start to stop, and installation. FrameService records states, log entries
 * and messages instead of sending the texts anywhere, and CommandLineService also replaces the
 * actions themselves. A command line goes through RunServiceProgram, which calls the service's
 * methods and turns their results into the exit code. For the start and stop test, ServiceMain has
 * a thread of its own and the test waits for the running state before it sends requests. A service
 * must be destroyed before the next one is made, which shapes the scopes used here.
 */
#include "Obrelle/Common/Service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/TempRoots.h"

namespace ServiceFrameTests {

using Platform::ServiceState;

class FrameService : public Obrelle::Service {
public:
    std::string GetName() const override { return "Frame Test"; }
    std::string GetDisplayName() const override { return "Frame Test Display"; }
    std::string GetDescription() const override { return "Tests the frame."; }

    void OnStart() override { ++starts; }
    void OnStop() override { ++stops; }
    void SetStatus(ServiceState state) override
    {
        // The base goes first, so a waiter woken by the running state finds the base's own
        // handling of that state already done.
        Service::SetStatus(state);
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(state);
        changed.notify_all();
    }

    std::vector<std::string> logs;
    std::vector<std::string> messages;
    // Plain counters without a lock: the test with a second thread reads them only after joining
    // it.
    int starts = 0;
    int stops = 0;
    // Guards the recorded states and log entries. It is public so that a test can wait on the
    // condition variable with it.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ServiceState> states;

protected:
    void WriteLogEntry(Platform::EventLogType type, const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only errors get a prefix, so an expected entry without one also shows that it was not
        // logged as an error.
        logs.push_back((type == Platform::EventLogType::Error ? "error: " : "") + text);
    }
    void ShowMessage(const std::string& text, const std::string& caption) override { messages.push_back(caption + ": " + text); }
};

// Records what the command line asked for instead of doing it.
class CommandLineService : public FrameService {
public:
    uint32_t Install() override
    {
        calls.push_back("install");
        return 0;
    }
    uint32_t Uninstall() override
    {
        calls.push_back("uninstall");
        // Differs from the 0 of Install, so the exit code reveals which action ran last.
        return 6;
    }
    void Run() override { calls.push_back("run"); }

    std::vector<std::string> calls;
};

TEST(ServiceFrame, OneServicePerProcess)
{
    {
        FrameService first;
        EXPECT_EQ(Obrelle::Service::GetSingleton(), &first);
        try {
            // The constructor must throw here. The failed attempt must also leave the first
            // service registered, which is checked after the catch.
            FrameService second;
            FAIL() << "a second service was made";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "singleton already created?!?");
        }
        EXPECT_EQ(Obrelle::Service::GetSingleton(), &first);
    }
    EXPECT_EQ(Obrelle::Service::GetSingleton(), nullptr);
    // Would throw and fail the test if the destructor had not given up the single place.
    FrameService again;
}

TEST(ServiceFrame, CommandLinePieces)
{
    // One command line with the actions it must cause, the program's exit code and the pieces it
    // must complain about.
    struct Case {
        const char* arguments;
        std::vector<std::string> calls;
        int exitCode;
        std::vector<std::string> refused; // the pieces a message names, as given
    };
    // Pieces are split at spaces, matched with exact letter case, and the last one decides the
    // exit code. In " /install" the empty first piece is refused but the install after it gives 0,
    // while in "/install " the empty piece comes last and gives 160. Tabs and line ends around a
    // piece are dropped and do not make an empty one.
    const Case cases[] = {
        {"/install", {"install"}, 0, {}},
        {"-install", {"install"}, 0, {}},
        {"\t/install\r\n", {"install"}, 0, {}},
        {"/INSTALL", {}, 160, {"\"/INSTALL\""}},
        {"install", {}, 160, {"\"install\""}},
        {"/in-stall", {}, 160, {"\"/in-stall\""}},
        {"/install /uninstall", {"install", "uninstall"}, 6, {}},
        {"/uninstall -install", {"uninstall", "install"}, 0, {}},
        {"/install ", {"install"}, 160, {"an empty argument"}},
        {" /install", {"install"}, 0, {"an empty argument"}},
        {"", {}, 160, {"an empty argument"}},
        {"--help /install", {"install"}, 0, {"\"--help\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Made anew for each case, so records do not carry over, and destroyed at the end of the
        // turn, since two services cannot exist together.
        CommandLineService service;
        EXPECT_EQ(Obrelle::RunServiceProgram(service, true, c.arguments), c.exitCode);
        EXPECT_EQ(service.calls, c.calls);
        // One line for each piece refused: which it was, and the forms the program takes.
        ASSERT_EQ(service.messages.size(), c.refused.size());
        for (size_t i = 0; i < c.refused.size(); ++i) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // the beginning of the message.
            EXPECT_EQ(service.messages[i].rfind("Frame Test: " + c.refused[i], 0), 0u) << service.messages[i];
            EXPECT_NE(service.messages[i].find("it takes /install or /uninstall"), std::string::npos) << service.messages[i];
        }
    }
    CommandLineService service;
    // With false the service is run. The same empty text with true was refused with 160 in the
    // table, so the flag decides and not the text.
    EXPECT_EQ(Obrelle::RunServiceProgram(service, false, ""), 0);
    EXPECT_EQ(service.calls, std::vector<std::string>{"run"});
}

TEST(ServiceFrame, EntriesCarryOutsideTextAsItIs)
{
    FrameService service;
    // The %s and %n inside the argument must come out unchanged: only the format string is
    // interpreted, not what is put into it.
    service.Log(Platform::EventLogType::Information, "DriverInterface does not exist (%s)", "/opt/100%s/%n");
    // The text is taken literally, so its %d stays as it is. The error number follows in hex:
    // ENOENT is 2, written 0x00000002.
    service.LogLastError("CreateProcess failed: /x/%d", ENOENT);
    service.Log(Platform::EventLogType::Error, "Bad service request");
    EXPECT_EQ(service.logs, (std::vector<std::string>{"DriverInterface does not exist (/opt/100%s/%n)",
                                                      "CreateProcess failed: /x/%d, Error: 0x00000002 - No such file or directory",
                                                      "error: Bad service request"}));
}

TEST(ServiceFrame, StartsRunsAndStopsOnTheStopRequest)
{
    FrameService service;
    // ServiceMain does not return until the stop request, so it needs a thread of its own while
    // the test sends requests.
    std::thread main([&] { service.ServiceMain(); });
    {
        std::unique_lock<std::mutex> lock(service.lock);
        ASSERT_TRUE(service.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            // Checks the newest state under the service's lock. The list may still be empty when
            // the wait begins, so that is tested before back().
            return !service.states.empty() && service.states.back() == ServiceState::Running;
        }));
    }
    Platform::ServiceControlRequest request;
    request.control = 128; // the base ignores everything but the stop
    service.HandlerEx(request);
    request.control = Platform::ServiceControlCode::Stop;
    service.HandlerEx(request);
    main.join();
    EXPECT_EQ(service.starts, 1);
    EXPECT_EQ(service.stops, 1);
    // The full list is compared, which also shows that control 128 caused no change of state.
    EXPECT_EQ(service.states, (std::vector<ServiceState>{ServiceState::StartPending, ServiceState::Running,
                                                         ServiceState::StopPending, ServiceState::Stopped}));
    EXPECT_EQ(service.logs, (std::vector<std::string>{"Service started", "Service stopped"}));
    const Obrelle::ServiceStatus status = service.GetStatus();
    EXPECT_EQ(status.currentState, ServiceState::Stopped);
    EXPECT_EQ(status.serviceType, 0x10u);
    // Power and shutdown reach the handler as well as stop and session changes.
    EXPECT_EQ(status.controlsAccepted, 0xC5u);
    EXPECT_EQ(status.win32ExitCode, 0u);
}

TEST(ServiceFrame, ASecondRunOfARunningServiceFailsWithACode)
{
    TestSupport::TempRoots roots;
    // Another instance of the same service, running until told to stop.
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool stop = false;
    // Carries the same name that FrameService gives, which is what makes the two count as one
    // service.
    Platform::ServiceHost other("Frame Test");
    std::thread first([&] {
        other.Run(
            [&] {
                std::unique_lock<std::mutex> guard(lock);
                running = true;
                changed.notify_all();
                // Waiting releases the lock, so the test can set the flag. The condition is
                // checked before sleeping, so a stop that comes early is not missed.
                changed.wait(guard, [&] { return stop; });
            },
            [](const Platform::ServiceControlRequest&) {});
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return running; }));
    }
    FrameService service;
    // The exit code and the message carry the same number: 0x420 is 4 * 256 + 32 = 1056.
    EXPECT_EQ(Obrelle::RunServiceProgram(service, false, ""), 1056);
    EXPECT_EQ(service.messages,
              std::vector<std::string>{"Frame Test: Error: 0x00000420 - the service runs already in another process"});
    // The refusal comes before OnStart, so the second service never begins its work.
    EXPECT_EQ(service.starts, 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    // Joined before the lock, the flags and the host leave scope, since the thread uses them by
    // reference.
    first.join();
}

TEST(ServiceFrame, InstallAndUninstallThroughTheServiceManager)
{
    TestSupport::TempRoots roots;
    const std::filesystem::path units = roots.Folder() / "units";
    // The folder must exist before the first Install. The environment variable set next points the
    // service manager at it, so the unit is written inside the test's roots.
    std::filesystem::create_directories(units);
    ::setenv(Platform::kUnitDirVariable, units.c_str(), 1);
    FrameService service;
    EXPECT_EQ(service.Install(), 0u);
    EXPECT_EQ(service.Install(), 0u); // installed already: nothing to do
    EXPECT_TRUE(service.IsInstalled());
    EXPECT_EQ(service.Uninstall(), 0u);
    EXPECT_FALSE(service.IsInstalled());
    EXPECT_EQ(service.Uninstall(), 0u); // not installed: nothing to do
    EXPECT_TRUE(service.messages.empty());

    ::setenv(Platform::kUnitDirVariable, (units / "missing").c_str(), 1);
    // The variable now names a folder that was never created, so the install fails with 1063, and
    // the message names both the path and the variable.
    EXPECT_EQ(service.Install(), 1063u);
    EXPECT_EQ(service.messages, std::vector<std::string>{"Frame Test: Couldn't open service manager: the unit folder " +
                                                         (units / "missing").string() +
                                                         " (KOLDIVANT_UNIT_DIR) cannot be used: No such file or directory"});
    ::unsetenv(Platform::kUnitDirVariable);
}

} // namespace ServiceFrameTests
