// The control path end to end, through the client library alone: the driver host runs
// a simulated mixer, the instance record is written as the service writes it, and the
// library finds the mixer, starts its server, reads and sets values and hears the
// changes, with a second host program connected at the same time.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Lissek/ClientTestSupport.h"
#include "Obrelle/Common/Obrelle.h"
#include "Pardune/E2E/DriverHostProcess.h"
#include "Pardune/ServerApp/Driver.h"
#include "Pardune/ServerApp/DriverCodes.h"
#include "Platform/DeviceInterfaces.h"
#include "Platform/NamedMutex.h"
#include "Platform/Process.h"
#include "Platform/TempRoots.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace LissekE2ETests {

using namespace ClientTest;

constexpr int32_t kBufferSize = 2;
constexpr const char* kReportPipe = "\\\\.\\pipe\\Te2e-second-client";

AADI_Guid MixerGuid()
{
    const QS::GuidBytes bytes = QS::MakeProductGuid(0x2F6B, 0x0025);
    AADI_Guid guid;
    std::copy(bytes.begin(), bytes.end(), guid.bytes);
    return guid;
}

// The second host program, and the line protocol the test speaks with it.
class SecondClient {
public:
    explicit SecondClient(const std::string& reportPipe = kReportPipe)
    {
        EXPECT_EQ(mListener.Create(reportPipe, Platform::PipeMode::Byte), Platform::PipeStatus::Ok);
        mStarted = mProcess.Start(std::string("\"") + SECOND_CLIENT_PROGRAM + "\" " + reportPipe);
        EXPECT_TRUE(mStarted);
        EXPECT_EQ(mListener.Accept(mPipe, kWaitMs * 2), Platform::PipeStatus::Ok);
    }
    ~SecondClient()
    {
        Send("quit");
        int code = 0;
        if (mStarted && !mProcess.Wait(kWaitMs, code))
            ::kill(static_cast<pid_t>(mProcess.GetId()), SIGKILL);
    }

    // Waits for the line, skipping others; false when it does not come in time.
    bool WaitFor(const std::string& wanted, uint32_t timeoutMs = kWaitMs * 2)
    {
        const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
        for (;;) {
            for (size_t end = mHeld.find('\n'); end != std::string::npos; end = mHeld.find('\n')) {
                const std::string line = mHeld.substr(0, end);
                mHeld.erase(0, end + 1);
                if (line == wanted)
                    return true;
            }
            const uint64_t now = Platform::MonotonicMilliseconds();
            if (now >= deadline)
                return false;
            uint8_t bytes[256];
            size_t got = 0;
            const Platform::PipeStatus status = mPipe.Read(bytes, got, static_cast<uint32_t>(deadline - now));
            if (status != Platform::PipeStatus::Ok && status != Platform::PipeStatus::MoreData)
                return false;
            mHeld.append(reinterpret_cast<const char*>(bytes), got);
        }
    }
    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        mPipe.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // The program's exit code once it has ended.
    int Quit()
    {
        Send("quit");
        int code = -1;
        if (!mProcess.Wait(kWaitMs * 2, code))
            return -1000;
        mStarted = false;
        return code;
    }

private:
    Platform::PipeListener mListener;
    Platform::PipeConnection mPipe;
    Platform::Process mProcess;
    bool mStarted = false;
    std::string mHeld;
};

class LissekE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AADI_ReleaseAll(), 0);
        mHost = std::make_unique<TestSupport::DriverHostProcess>();
        ASSERT_TRUE(mHost->IsReady());
        for (const std::string& path : Platform::ListDeviceInterfaces(Obrelle::kTopologyClass))
            if (path.ends_with(std::string("#") + Obrelle::kDriversGuid))
                mControlFilter = QS::WString(path.c_str());
        ASSERT_FALSE(mControlFilter.IsEmpty());
        // What the service writes at the mixer's arrival, and where the suite is installed.
        const QS::RegistryKeyRCPtr productRCPtr =
            Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
        mInstanceRCPtr = Obrelle::AttachInstance(*productRCPtr, mControlFilter);
        ASSERT_TRUE(mInstanceRCPtr);
        const std::filesystem::path server(PARDUNE_PROGRAM);
        WriteInstallPath(server.parent_path().string(), server.filename().string());
    }

    void TearDown() override
    {
        AADI_ReleaseAll();
        // The mixer goes as the service reports a removal: the server closes the
        // driver and ends, its clients being gone.
        if (mInstanceRCPtr)
            Obrelle::DetachInstance(*mInstanceRCPtr);
        EXPECT_TRUE(WaitForServer(false)) << "the server ended";
    }

    // Whether a server listens on the mixer's command pipe.
    static bool ServerListening()
    {
        const QS::WString id = MixerIdentifier(1).GetDeviceIdString();
        return std::filesystem::exists(Platform::RuntimeRoot() + "/pipe/S" + QS::NString(QS::SanitizeDeviceId(id)).GetString());
    }
    static bool WaitForServer(bool listening)
    {
        const uint64_t deadline = Platform::MonotonicMilliseconds() + kWaitMs * 2;
        while (ServerListening() != listening) {
            if (Platform::MonotonicMilliseconds() >= deadline)
                return false;
            Platform::SleepMilliseconds(20);
        }
        return true;
    }

    // The buffer size as the driver holds it, read on the control filter itself.
    int32_t DriverBufferSize()
    {
        struct NoReceiver : IDriverNotificationReceiver {
            int32_t OnDriverNotification(int32_t, const uint8_t*, uint32_t) override { return 0; }
        } receiver;
        QS::RCPtr<LDriver> driverRCPtr(new LDriver(mControlFilter, &receiver));
        uint8_t bytes[LDriver::kValueRoom];
        uint32_t length = sizeof bytes;
        const bool read = driverRCPtr->GetValue(DriverCodes::kBufferSize, nullptr, 0, bytes, length) == QS::QS_S_OK;
        driverRCPtr->Stop();
        driverRCPtr->SetReceiver(nullptr);
        return read && length == 4 ? static_cast<int32_t>(QS::LoadLE32(bytes)) : -1;
    }

    // The one listed mixer.
    QS::Variant FindMixer()
    {
        const AADI_Guid mixer = MixerGuid();
        QS::Variant devices;
        EXPECT_EQ(AADI_FindDevices(&mixer, 1, &devices), 0);
        EXPECT_EQ(devices.GetArrayCount(), 1u);
        QS::Variant identifier;
        devices.GetArrayItem(0, identifier);
        return identifier;
    }

    TestSupport::TempRoots mRoots;
    std::unique_ptr<TestSupport::DriverHostProcess> mHost;
    QS::WString mControlFilter;
    QS::RegistryKeyRCPtr mInstanceRCPtr;
};

TEST_F(LissekE2E, FindConnectReadSetAndHearTheChange)
{
    const QS::Variant identifier = FindMixer();
    EXPECT_TRUE(identifier.Equals(MixerIdentifier(1)));
    AADI_DeviceInfo info{};
    EXPECT_EQ(AADI_GetDeviceInfo(&identifier, &info, false), AADI_OK);
    EXPECT_EQ(info.vendorId, 0x2F6B);
    EXPECT_EQ(info.productId, 0x0025);
    EXPECT_EQ(info.instanceIndex, 1);

    // No server runs: connecting starts it.
    ASSERT_FALSE(ServerListening());
    CallbackLog log;
    ASSERT_EQ(AADI_ConnectDevice(&identifier, &CallbackLog::OnChanges, &log), AADI_OK);
    EXPECT_TRUE(ServerListening());
    EXPECT_EQ(AADI_ConnectDevice(&identifier, &CallbackLog::OnChanges, &log), AADI_ALREADY_CONNECTED);
    const std::optional<QS::Variant> available = log.WaitForId(-2);
    ASSERT_TRUE(available.has_value());
    EXPECT_EQ(available->ToInt32(), 1);
    EXPECT_EQ(AADI_GetDeviceInfo(&identifier, &info, false), AADI_OK);
    EXPECT_GT(std::string(info.productText).size(), 0u) << "the server names the product";

    // Ranges and values.
    const QS::ParamRange all{0, 12};
    QS::ParamRanges ranges;
    ranges.Set(&all, 1);
    QS::Variant values;
    EXPECT_GT(AADI_GetParamRanges(&identifier, &ranges, &values), 0);
    EXPECT_EQ(RecordsOf(values).size(), 12u);
    const QS::ParamDescriptor sizeParam(kBufferSize);
    QS::Variant current;
    ASSERT_GT(AADI_GetParamValue(&identifier, &sizeParam, &current), 0);
    ASSERT_EQ(current.ToInt32(), DriverBufferSize());
    const int32_t newSize = current.ToInt32() == 256 ? 128 : 256;

    // A set reaches the driver and comes back to both hosts.
    SecondClient second;
    ASSERT_TRUE(second.WaitFor("ready"));
    const QS::Variant sizeValue = Int32(newSize);
    EXPECT_EQ(AADI_SetParamValue(&identifier, &sizeParam, &sizeValue), AADI_OK);
    EXPECT_TRUE(log.WaitForValue(kBufferSize, newSize));
    EXPECT_TRUE(second.WaitFor("heard " + std::to_string(newSize)));
    EXPECT_EQ(DriverBufferSize(), newSize);

    // After disconnecting, the second host's change reaches it but not this one.
    EXPECT_EQ(AADI_DisconnectDevice(&identifier), AADI_OK);
    const size_t calls = log.Count();
    const int32_t otherSize = newSize == 256 ? 128 : 256;
    second.Send("set " + std::to_string(otherSize));
    EXPECT_TRUE(second.WaitFor("heard " + std::to_string(otherSize)));
    EXPECT_EQ(log.Count(), calls);
    EXPECT_EQ(AADI_IsDeviceConnected(&identifier, true, 500), AADI_NOT_CONNECTED);
    EXPECT_EQ(second.Quit(), 0);

    EXPECT_EQ(AADI_ReleaseAll(), AADI_OK);
    EXPECT_EQ(AADI_IsDeviceConnected(&identifier, true, 500), AADI_NOT_LISTED);
}

TEST_F(LissekE2E, AServerThatDiesLeavesTheDeviceDisconnectedAndTheNextConnectStartsAnother)
{
    const QS::Variant identifier = FindMixer();
    CallbackLog log;
    ASSERT_EQ(AADI_ConnectDevice(&identifier, &CallbackLog::OnChanges, &log), AADI_OK);
    ASSERT_TRUE(log.WaitForCalls(1));

    // The server's process, as the pipe's peer reports it.
    Platform::PipeConnection probe;
    const QS::WString sanitized = QS::SanitizeDeviceId(MixerIdentifier(1).GetDeviceIdString());
    ASSERT_EQ(Platform::ConnectPipe(QS::CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message, probe),
              Platform::PipeStatus::Ok);
    Platform::PeerCredentials server;
    ASSERT_TRUE(probe.GetPeerCredentials(server));
    probe.Close();
    ASSERT_EQ(::kill(static_cast<pid_t>(server.processId), SIGKILL), 0);

    const uint64_t deadline = Platform::MonotonicMilliseconds() + kWaitMs;
    while (AADI_IsDeviceConnected(&identifier, true, 500) == AADI_OK && Platform::MonotonicMilliseconds() < deadline)
        Platform::SleepMilliseconds(10);
    EXPECT_EQ(AADI_IsDeviceConnected(&identifier, true, 500), AADI_NOT_CONNECTED);
    const QS::ParamDescriptor sizeParam(kBufferSize);
    const QS::Variant size = Int32(256);
    EXPECT_EQ(AADI_SetParamValue(&identifier, &sizeParam, &size), AADI_E_FAIL);

    ASSERT_EQ(AADI_ConnectDevice(&identifier, &CallbackLog::OnChanges, &log), AADI_OK);
    EXPECT_TRUE(log.WaitForCalls(2)) << "the new server's connection state";
    QS::Variant current;
    EXPECT_GT(AADI_GetParamValue(&identifier, &sizeParam, &current), 0);
}

// The servers of this test's mixer: the server program's processes that run in this
// test's runtime root (tests beside this one run servers of their own).
std::vector<pid_t> ServersOfThisTest()
{
    const std::string ours = "KOLDIVANT_RUNTIME_DIR=" + Platform::RuntimeRoot();
    std::vector<pid_t> servers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::filesystem::read_symlink(entry.path() / "exe", ignored) != PARDUNE_PROGRAM)
            continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable == ours)
                servers.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return servers;
}

// Host programs that connect the mixer at the same moment, while a server of the mixer
// holds its single-instance mutex without pipes, as one does while it starts (the
// service's, say) and while it ends: none starts a rival that finds the mutex and
// leaves; all wait for the holder, and once it has gone one server serves them all,
// each connected well within the time a server is given to start.
TEST_F(LissekE2E, HostsConnectingAtOnceWaitForTheServerThatHoldsTheMixerAndFindOneServer)
{
    constexpr size_t kHosts = 4;
    constexpr uint32_t kHeldMs = 600;
    constexpr uint64_t kConnectedAfterReleaseMs = TestSupport::kSanitizerBuild ? 3500 : 2000;
    ASSERT_FALSE(ServerListening());
    const QS::WString sanitized = QS::SanitizeDeviceId(MixerIdentifier(1).GetDeviceIdString());
    auto holder = std::make_unique<Platform::NamedMutex>();
    ASSERT_EQ(holder->Create(QS::NString(QS::WString(QSW("Global\\")) + sanitized).GetString()),
              Platform::NamedMutexStatus::Created);

    std::vector<std::unique_ptr<SecondClient>> hosts;
    for (size_t i = 0; i < kHosts; ++i)
        hosts.push_back(std::make_unique<SecondClient>(std::string(kReportPipe) + "-" + std::to_string(i)));
    const uint64_t heldUntil = Platform::MonotonicMilliseconds() + kHeldMs;
    while (Platform::MonotonicMilliseconds() < heldUntil) {
        ASSERT_TRUE(ServersOfThisTest().empty()) << "a rival started while the mixer's mutex was held";
        Platform::SleepMilliseconds(20);
    }

    holder.reset();
    const uint64_t released = Platform::MonotonicMilliseconds();
    for (size_t i = 0; i < kHosts; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(hosts[i]->WaitFor("ready", static_cast<uint32_t>(kConnectedAfterReleaseMs)));
    }
    EXPECT_LT(Platform::MonotonicMilliseconds() - released, kConnectedAfterReleaseMs);
    // Hosts that found the mutex free at the same moment each started a server; all but
    // the one that took the mutex leave at once.
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kWaitMs;
    while (ServersOfThisTest().size() != 1 && Platform::MonotonicMilliseconds() < deadline)
        Platform::SleepMilliseconds(20);
    EXPECT_EQ(ServersOfThisTest().size(), 1u);
    for (auto& host : hosts)
        EXPECT_EQ(host->Quit(), 0);
}

} // namespace LissekE2ETests
