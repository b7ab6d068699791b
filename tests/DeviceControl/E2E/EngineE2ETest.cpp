// The panel's parameter engine in a whole system: the driver host with a simulated
// mixer, the monitor service following it and starting the mixer's server, and the
// client library loaded from the installation, all in a private state and runtime
// root. The engine connects, its writes reach the driver, another host program's
// change reaches it as a notification, and it carries on across an unplug and a plug.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "tests/Support/EngineTestSupport.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/Obrelle.h"
#include "Obrelle/E2E/SystemProcesses.h"
#include "Pardune/ServerApp/Driver.h"
#include "Pardune/ServerApp/DriverCodes.h"
#include "Platform/DeviceInterfaces.h"
#include "Platform/Process.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"
#include "tests/Support/Deadlines.h"

namespace EngineE2ETests {

namespace fs = std::filesystem;
using EngineTest::Collector;
using QS::ParamDescriptor;
using QS::RCPtr;
using QS::Variant;

constexpr int32_t kBufferSize = 2;
constexpr uint32_t kWaitMs = TestSupport::DeadlineMs(15000);

class EngineSystem : public ::testing::Test {
protected:
    EngineSystem()
    {
        // The installation: the server and the client library in a folder of their own.
        mInstall = mRoots.Folder() / "install";
        fs::create_directories(mInstall);
        ::chmod(mInstall.c_str(), 0755);
        mServer = mInstall / "Pardune";
        fs::copy_file(PARDUNE_PROGRAM, mServer);
        fs::copy_file(LISSEK_LIBRARY, mInstall / "libLissek.so");
        EngineTest::SetInstallValue(QSW("SoftwarePath"), mInstall.string());
        EngineTest::SetInstallValue(QSW("DriverInterface"), "Pardune");
        EngineTest::SetInstallValue(QSW("LissekLib"), "libLissek.so");
        QS::GetApplicationNotificationCenter()->ClearQueue();
        mCollectorRCPtr->Listen({kNidParamModuleStateChange, kNidDeviceConnectionStateChange});
    }
    ~EngineSystem() override
    {
        mEngineRCPtr = nullptr;
        mCollectorRCPtr->UnregisterAll();
        for (pid_t server : TestSupport::ProcessesOf(mServer))
            ::kill(server, SIGKILL);
    }

    void StartSystem()
    {
        mHost = std::make_unique<TestSupport::ChildProgram>(std::vector<std::string>{DRIVER_HOST_PROGRAM});
        ASSERT_TRUE(mHost->WaitForLine("ready")) << mHost->Output();
        mService = std::make_unique<TestSupport::ChildProgram>(std::vector<std::string>{OBRELLE_PROGRAM});
        ASSERT_TRUE(mService->WaitForLine("Service started")) << mService->Output();
    }

    // Plugs the mixer and waits until the service has started its server.
    void PlugMixer()
    {
        const std::string reply = TestSupport::HostCommand("plug mixer");
        ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        mPort = reply.substr(3);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return ControlFilter().has_value(); }, kWaitMs));
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return TestSupport::ProcessesOf(mServer).size() == 1; }, kWaitMs))
            << mService->Output();
    }

    static std::optional<std::string> ControlFilter()
    {
        for (const std::string& path : Platform::ListDeviceInterfaces(Obrelle::kTopologyClass))
            if (path.find("pid_0025") != std::string::npos)
                return path;
        return std::nullopt;
    }

    // The buffer size as the driver holds it, read on the control filter; -1 when the
    // mixer is not there to ask.
    static int32_t DriverBufferSize()
    {
        const std::optional<std::string> path = ControlFilter();
        if (!path)
            return -1;
        struct NoReceiver : IDriverNotificationReceiver {
            int32_t OnDriverNotification(int32_t, const uint8_t*, uint32_t) override { return 0; }
        } receiver;
        RCPtr<LDriver> driverRCPtr(new LDriver(QS::WString(path->c_str()), &receiver));
        uint8_t bytes[LDriver::kValueRoom];
        uint32_t length = sizeof bytes;
        const bool read = driverRCPtr->GetValue(DriverCodes::kBufferSize, nullptr, 0, bytes, length) == QS::QS_S_OK;
        driverRCPtr->Stop();
        driverRCPtr->SetReceiver(nullptr);
        return read && length == 4 ? static_cast<int32_t>(QS::LoadLE32(bytes)) : -1;
    }

    // The last change posted of the id (empty when none was), taking what came since the
    // last look.
    Variant LastPosted(int32_t id)
    {
        for (const Collector::Entry& entry : mCollectorRCPtr->Take(L"NID_PARAM_MODULE_STATE_CHANGE"))
            if (auto changeRCPtr = RCPtr<LRootModuleEngine::ParamChange>::Downcast(entry.payloadRCPtr))
                mLast[changeRCPtr->first.mID] = changeRCPtr->second;
        const auto found = mLast.find(id);
        return found != mLast.end() ? found->second : Variant();
    }
    bool PostedAvailable(bool available)
    {
        const Variant last = LastPosted(kParamDeviceAvailable);
        return !last.IsEmpty() && last.ToBool() == available;
    }

    bool Connected()
    {
        for (const Collector::Entry& entry : mCollectorRCPtr->Take(L"NID_DEVICE_CONNECTION_STATE_CHANGE"))
            mState = RCPtr<LRootModuleEngine::ConnectionStateHolder>::Downcast(entry.payloadRCPtr)->GetValue();
        return mState == LRootModuleEngine::kConnected;
    }

    TestSupport::TempRoots mRoots;
    fs::path mInstall;
    fs::path mServer;
    std::unique_ptr<TestSupport::ChildProgram> mHost;
    std::unique_ptr<TestSupport::ChildProgram> mService;
    std::string mPort;
    RCPtr<Collector> mCollectorRCPtr{new Collector};
    RCPtr<LRootModuleEngine> mEngineRCPtr{new LRootModuleEngine};
    LRootModuleEngine::DeviceConnectionState mState = LRootModuleEngine::kNotConnected;
    std::map<int32_t, Variant> mLast;
};

TEST_F(EngineSystem, ConnectsWritesHearsOthersAndCarriesOnAcrossAReplug)
{
    StartSystem();
    PlugMixer();

    // The engine finds the mixer and connects within its period.
    ASSERT_EQ(mEngineRCPtr->Initialize(0), 0);
    ASSERT_EQ(mEngineRCPtr->Enable(true), 0);
    ASSERT_TRUE(EngineTest::WaitUntil([&] { return Connected(); }, LRootModuleEngine::kWorkerPassIntervalMs + 500));
    // The device's values reach the screens: the driver's version replaces the empty default.
    ASSERT_TRUE(EngineTest::WaitUntil([&] { return !LastPosted(0).IsEmpty(); }, kWaitMs));
    Variant read;
    EXPECT_EQ(mEngineRCPtr->GetParamValue(ParamDescriptor(kBufferSize), read), 0);
    EXPECT_EQ(read.ToInt32(), DriverBufferSize());

    // A write reaches the driver.
    const int32_t first = DriverBufferSize() == 256 ? 512 : 256;
    ASSERT_EQ(mEngineRCPtr->SetParamValue(ParamDescriptor(kBufferSize), EngineTest::Int32(first)), 0);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return DriverBufferSize() == first; }, kWaitMs));

    // Another host program's change reaches the engine as a state change.
    const int32_t second = first == 256 ? 128 : 256;
    Platform::Process other;
    ASSERT_TRUE(other.Start(std::string("\"") + OTHER_CLIENT_PROGRAM + "\" " + std::to_string(second)));
    int exitCode = -1;
    ASSERT_TRUE(other.Wait(kWaitMs, exitCode));
    EXPECT_EQ(exitCode, 0);
    const Variant secondValue = EngineTest::Int32(second);
    EXPECT_TRUE(EngineTest::WaitUntil([&] { return LastPosted(kBufferSize).Equals(secondValue); }, kWaitMs));
    EXPECT_EQ(mEngineRCPtr->GetParamValue(ParamDescriptor(kBufferSize), read), 0);
    EXPECT_TRUE(read.Equals(EngineTest::Int32(second)));

    // Unplugged, the mixer is reported gone; plugged again, it is reported back and takes
    // the engine's writes again, the engine's connection to its server never lost.
    ASSERT_EQ(TestSupport::HostCommand("unplug " + mPort), "ok");
    EXPECT_TRUE(EngineTest::WaitUntil([&] { return PostedAvailable(false); }, kWaitMs));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !ControlFilter().has_value(); }, kWaitMs));
    PlugMixer();
    EXPECT_TRUE(EngineTest::WaitUntil([&] { return PostedAvailable(true); }, kWaitMs))
        << mService->Output();
    const int32_t third = second == 256 ? 512 : 256;
    ASSERT_EQ(mEngineRCPtr->SetParamValue(ParamDescriptor(kBufferSize), EngineTest::Int32(third)), 0);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return DriverBufferSize() == third; }, kWaitMs));
    EXPECT_EQ(mEngineRCPtr->GetConnectionState(), LRootModuleEngine::kConnected);
}

} // namespace EngineE2ETests
