/*
 * Drives a service host the way a service manager would: units go into a temporary folder, the
 * host runs on a second thread, and requests are sent to it by service name. The host's callbacks
 * and the test thread share mRunning, mStopped and mRequests under mLock, and mChanged announces
 * each change. Tests that send requests call Start first, then look at what the handler recorded
 * through WaitForRequests and Requests. The ServiceWire tests at the end need no host and check
 * the request bytes and the parsing of a seat record directly.
 */
#include "Platform/ServiceHost.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Posix/ServiceWire.h"
#include "Platform/Process.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/LoginManagerStandIn.h"

namespace ServiceHostTests {

namespace fs = std::filesystem;
using namespace Platform;

constexpr const char* kName = "Test Service";
constexpr InterfaceClass kClass{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

class ServiceHostTest : public ::testing::Test {
protected:
    ServiceHostTest()
    {
        // The folder has to exist before a test installs anything, because a missing unit folder
        // makes InstallService answer NoManager.
        fs::create_directories(mRoots.Folder() / "units");
        ::setenv(kUnitDirVariable, (mRoots.Folder() / "units").c_str(), 1);
    }
    ~ServiceHostTest() override
    {
        // The thread must be joined before the members go: destroying a joinable std::thread ends
        // the program, and the callbacks still use mLock and mChanged.
        Stop();
        ::unsetenv(kUnitDirVariable);
    }

    // Runs the host on a thread of its own; the service-main function waits for the stop.
    void Start()
    {
        // Run holds this thread until the service has ended, so mResult may be read only after
        // mRunner is joined.
        mRunner = std::thread([this] {
            mResult = mHost.Run(
                [this] {
                    std::unique_lock<std::mutex> lock(mLock);
                    mRunning = true;
                    mChanged.notify_all();
                    // Waiting gives up mLock, so the handler can record requests meanwhile. The
                    // predicate also covers a stop that was set before the wait began.
                    mChanged.wait(lock, [this] { return mStopped; });
                },
                [this](const ServiceControlRequest& request) {
                    std::lock_guard<std::mutex> guard(mLock);
                    mRequests.push_back(request);
                    // Shutdown is recorded like other requests but does not end the service, so a
                    // test can send it and carry on.
                    if (request.control == ServiceControlCode::Stop)
                        mStopped = true;
                    mChanged.notify_all();
                });
        });
        std::unique_lock<std::mutex> lock(mLock);
        // Without this wait a test could send its first request before the service-main function
        // runs.
        ASSERT_TRUE(mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mRunning; }));
    }

    // Ends the service without sending a control request. It does nothing when the thread was
    // never started or is already joined, so a test may call it and the destructor may call it
    // again.
    void Stop()
    {
        if (!mRunner.joinable())
            return;
        {
            // Changing the flag under the mutex keeps the change from falling between the waiter's
            // check and its sleep, where the wake-up would be lost.
            std::lock_guard<std::mutex> guard(mLock);
            mStopped = true;
            mChanged.notify_all();
        }
        // The guard above must be released by now: the service-main function needs mLock to leave
        // its wait, so joining with the lock held would never finish.
        mRunner.join();
    }

    // Waits until the handler has seen `count` requests.
    bool WaitForRequests(size_t count)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // `count` is the total since the fixture was made, not the number of new requests, so a
        // second event is awaited with 2.
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mRequests.size() >= count; });
    }

    std::vector<ServiceControlRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(mLock);
        // A copy lets the caller inspect the requests without the lock while the handler goes on
        // appending.
        return mRequests;
    }

    TestSupport::TempRoots mRoots;
    ServiceHost mHost{kName};
    // Starts as Failed so that a Run that never returned cannot pass for a clean Stopped.
    ServiceHost::RunStatus mResult = ServiceHost::RunStatus::Failed;
    std::thread mRunner;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mRunning = false;
    bool mStopped = false;
    std::vector<ServiceControlRequest> mRequests;
};

TEST_F(ServiceHostTest, InstallWritesAUnitThatStartsThisProgramAndUninstallRemovesIt)
{
    EXPECT_FALSE(IsServiceInstalled(kName));
    ASSERT_EQ(InstallService({kName, "Test Display", "Does tests."}), ServiceManagerStatus::Ok);
    EXPECT_TRUE(IsServiceInstalled(kName));
    // The file name comes from the service name in lower case with a hyphen for the space: "Test
    // Service" becomes test-service.service.
    std::ifstream file(mRoots.Folder() / "units/test-service.service");
    std::stringstream unit;
    unit << file.rdbuf();
    EXPECT_NE(unit.str().find("Description=Test Display\n"), std::string::npos);
    EXPECT_NE(unit.str().find("ExecStart=\"" + CurrentProgramPath() + "\"\n"), std::string::npos) << unit.str();
    EXPECT_NE(unit.str().find("WantedBy=multi-user.target"), std::string::npos);
    // The manager's stop request reaches the service only; the service stops the
    // programs it started.
    EXPECT_NE(unit.str().find("\nKillMode=mixed\n"), std::string::npos) << unit.str();

    EXPECT_EQ(UninstallService(kName), ServiceManagerStatus::Ok);
    EXPECT_FALSE(IsServiceInstalled(kName));
    // A second removal tells "nothing installed" (NoService) apart from "no unit folder"
    // (NoManager), which is checked next.
    EXPECT_EQ(UninstallService(kName), ServiceManagerStatus::NoService);

    ::setenv(kUnitDirVariable, (mRoots.Folder() / "no-such-folder").c_str(), 1);
    EXPECT_EQ(InstallService({kName, "Test Display", "Does tests."}), ServiceManagerStatus::NoManager);
    EXPECT_EQ(UninstallService(kName), ServiceManagerStatus::NoManager);
    // A line break in a text would add a directive of its own.
    ::setenv(kUnitDirVariable, (mRoots.Folder() / "units").c_str(), 1);
    EXPECT_EQ(InstallService({kName, "Test\nExecStartPre=/bin/evil", "x"}), ServiceManagerStatus::Failed);
    EXPECT_FALSE(IsServiceInstalled(kName));
}

TEST_F(ServiceHostTest, RequestsReachTheHandlerOnlyWhenAccepted)
{
    ASSERT_EQ(SendServiceControl(kName, ServiceControlCode::Interrogate, 0), ServiceManagerStatus::NoService);
    Start();
    struct Case {
        const char* name;
        uint32_t control;
        uint32_t eventType;
        ServiceManagerStatus beforeAccepting;
        ServiceManagerStatus afterAccepting;
    };
    // The first pass runs before any SetStatus call, so only code 128 gets through. The second
    // pass accepts four kinds of control, pause not among them. Code 256 and a device event sent
    // from outside are refused in both passes.
    const Case cases[] = {
        {"power", ServiceControlCode::PowerEvent, PowerEventType::Suspend, ServiceManagerStatus::Refused, ServiceManagerStatus::Ok},
        {"shutdown", ServiceControlCode::Shutdown, 0, ServiceManagerStatus::Refused, ServiceManagerStatus::Ok},
        {"session", ServiceControlCode::SessionChange, SessionEventType::Logon, ServiceManagerStatus::Refused, ServiceManagerStatus::Ok},
        {"pause", ServiceControlCode::Pause, 0, ServiceManagerStatus::Refused, ServiceManagerStatus::Refused},
        {"own code", 128, 7, ServiceManagerStatus::Ok, ServiceManagerStatus::Ok},
        {"code past the own ones", 256, 0, ServiceManagerStatus::Refused, ServiceManagerStatus::Refused},
        {"forged device event", ServiceControlCode::DeviceEvent, DeviceEventType::Arrival, ServiceManagerStatus::Refused,
         ServiceManagerStatus::Refused},
    };
    for (const bool accepting : {false, true}) {
        if (accepting)
            mHost.SetStatus(ServiceState::Running, ServiceAccept::Stop | ServiceAccept::Shutdown | ServiceAccept::PowerEvent |
                                                       ServiceAccept::SessionChange);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (accepting ? " accepted" : " before"));
            // Requests pile up over both passes, so each case compares with the count just before
            // it. The first pass adds one request and the second four, which makes five before the
            // final Stop.
            const size_t seen = Requests().size();
            const ServiceManagerStatus expected = accepting ? c.afterAccepting : c.beforeAccepting;
            ASSERT_EQ(SendServiceControl(kName, c.control, c.eventType, 42), expected);
            // The answer comes after the handler ran.
            const std::vector<ServiceControlRequest> requests = Requests();
            ASSERT_EQ(requests.size(), seen + (expected == ServiceManagerStatus::Ok ? 1 : 0));
            if (expected == ServiceManagerStatus::Ok) {
                EXPECT_EQ(requests.back().control, c.control);
                EXPECT_EQ(requests.back().eventType, c.eventType);
                EXPECT_EQ(requests.back().sessionId, 42u);
            }
        }
    }
    ASSERT_EQ(SendServiceControl(kName, ServiceControlCode::Stop, 0), ServiceManagerStatus::Ok);
    // Joins directly instead of calling Stop(), which would set mStopped itself and hide a Stop
    // request that never reached the handler.
    mRunner.join();
    EXPECT_EQ(mResult, ServiceHost::RunStatus::Stopped);
    EXPECT_EQ(SendServiceControl(kName, ServiceControlCode::Interrogate, 0), ServiceManagerStatus::NoService);
}

TEST_F(ServiceHostTest, AnotherUserCannotSendRequests)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe runs as another user, which only root can become";
    Start();
    // Stop is accepted here, so a refusal cannot be put down to the accept flags.
    mHost.SetStatus(ServiceState::Running, ServiceAccept::Stop);
    const int result = TestSupport::RunForked(
        [] { return static_cast<int>(SendServiceControl(kName, ServiceControlCode::Stop, 0)); }, TestSupport::kNobody);
    EXPECT_NE(result, static_cast<int>(ServiceManagerStatus::Ok));
    // A probe that could not do its work also returns something other than Ok, and must not count
    // as a refusal.
    EXPECT_NE(result, TestSupport::kProbeBroken);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ServiceHostTest, OneProcessRunsAServiceAtATime)
{
    Start();
    ServiceHost second(kName);
    // The empty service-main function would return at once if this host did run, so a failure
    // shows up as a wrong status and not as a hang.
    EXPECT_EQ(second.Run([] {}, [](const ServiceControlRequest&) {}), ServiceHost::RunStatus::AlreadyRunning);
}

TEST_F(ServiceHostTest, PublishedInterfacesArriveAndGoAsDeviceEvents)
{
    const fs::path folder = InterfaceClassFolder(kClass);
    fs::create_directories(folder);
    Start();
    // No accept flag is set for device events: registering for the class is enough for them to
    // reach the handler.
    const ServiceHost::NotificationId id = mHost.RegisterDeviceNotification(kClass);
    ASSERT_NE(id, 0u);
    const fs::path entry = folder / "usb#vid_2f6b&pid_0025#1#{6e9aac96-aeda-4f9a-b222-13ea83facee8}";
    std::ofstream(entry).close();
    // The arrival must be handled before the file is removed, so that creation and removal show up
    // as two events in this order.
    ASSERT_TRUE(WaitForRequests(1));
    fs::remove(entry);
    ASSERT_TRUE(WaitForRequests(2));
    const std::vector<ServiceControlRequest> requests = Requests();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].control, ServiceControlCode::DeviceEvent);
        EXPECT_EQ(requests[i].eventType, i == 0 ? DeviceEventType::Arrival : DeviceEventType::RemoveComplete);
        EXPECT_EQ(requests[i].interfaceClass, kClass);
        EXPECT_EQ(requests[i].interfacePath, entry.string());
    }
    mHost.UnregisterDeviceNotification(id);
}

TEST_F(ServiceHostTest, LoginManagerChangesReachTheHandlerOnlyWhenAccepted)
{
    TestSupport::PrivateSystemBus bus(mRoots.Folder());
    ASSERT_TRUE(bus.Running()) << "no dbus-daemon (tools/run setup installs it)";
    TestSupport::LoginManagerStandIn login(bus.Address(), "2");
    ASSERT_TRUE(login.Ready());
    Start();
    // A bus signal is not kept for later listeners, so the host has to be reading before the first
    // one is sent.
    ASSERT_TRUE(login.WaitForReaders(1));

    // One source, one queue: once the session change is handled, the suspend before
    // it was dropped.
    mHost.SetStatus(ServiceState::Running, ServiceAccept::SessionChange);
    ASSERT_TRUE(login.PrepareForSleep(true));
    ASSERT_TRUE(login.SessionNew("5"));
    ASSERT_TRUE(WaitForRequests(1));
    // Power events are accepted only after the session change was handled, so the earlier suspend
    // was judged by the old flags.
    mHost.SetStatus(ServiceState::Running, ServiceAccept::SessionChange | ServiceAccept::PowerEvent);
    // False means the machine has woken up, hence ResumeSuspend below.
    ASSERT_TRUE(login.PrepareForSleep(false));
    ASSERT_TRUE(WaitForRequests(2));
    const std::vector<ServiceControlRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].control, ServiceControlCode::SessionChange);
    EXPECT_EQ(requests[0].eventType, SessionEventType::Logon);
    EXPECT_EQ(requests[0].sessionId, 5u);
    EXPECT_EQ(requests[1].control, ServiceControlCode::PowerEvent);
    EXPECT_EQ(requests[1].eventType, PowerEventType::ResumeSuspend);
    Stop();
}

TEST(ServiceWire, RequestsAreExactlyTwelveBytes)
{
    const auto bytes = EncodeServiceRequest({13, 4, 0x01020304});
    // Three 32-bit fields, lowest byte first: 0x01020304 becomes 4, 3, 2, 1. Fixed bytes catch an
    // encoder and decoder that are wrong in the same way, which a round trip would miss.
    const std::array<uint8_t, 12> golden{13, 0, 0, 0, 4, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(bytes, golden);
    ServiceWireRequest request;
    ASSERT_TRUE(DecodeServiceRequest(golden, request));
    EXPECT_EQ(request.control, 13u);
    EXPECT_EQ(request.eventType, 4u);
    EXPECT_EQ(request.sessionId, 0x01020304u);
    // Nothing at all, one field, one byte short and one byte too long: a request of another size
    // is rejected, not padded or cut.
    for (const size_t size : {0, 4, 11, 13}) {
        std::vector<uint8_t> other(size, 1);
        EXPECT_FALSE(DecodeServiceRequest(other, request)) << size;
    }
}

TEST(ServiceWire, ActiveSessionOfASeatRecord)
{
    struct Case {
        const char* record;
        bool active;
        uint32_t id;
    };
    // Session 0 counts as a valid id. 4294967295 is the largest 32-bit value, and one more must
    // fail instead of wrapping to 0. ACTIVE_UID must not be taken for ACTIVE.
    const Case cases[] = {
        {"# seat\nIS_SEAT0=1\nACTIVE=3\nACTIVE_UID=1000\n", true, 3},
        {"ACTIVE=0", true, 0},
        {"ACTIVE=4294967295", true, 4294967295u},
        {"ACTIVE=4294967296", false, 0},
        {"ACTIVE=c1\n", false, 0},
        {"ACTIVE=\n", false, 0},
        {"ACTIVE_UID=1000\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        uint32_t id = 0;
        EXPECT_EQ(ParseActiveSession(c.record, id), c.active);
        if (c.active) {
            EXPECT_EQ(id, c.id);
        }
    }
}

} // namespace ServiceHostTests
