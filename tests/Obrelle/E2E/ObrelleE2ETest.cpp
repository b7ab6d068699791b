// The monitor service in a whole system: the driver host with simulated products, the
// service following them, and the servers it starts, in a private state and runtime
// root.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Obrelle/Common/Obrelle.h"
#include "Lissek/ClientTestSupport.h"
#include "Obrelle/E2E/MixerServer.h"
#include "Obrelle/E2E/SystemProcesses.h"
#include "Platform/DeviceInterfaces.h"
#include "Platform/ServiceHost.h"
#include "Platform/TempRoots.h"
#include "Support/LoginManagerStandIn.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"

namespace ObrelleE2ETests {

namespace fs = std::filesystem;
using QS::WString;
using namespace TestSupport;

constexpr const char* kServiceName = "KOLDIVANT Obrelle";

// What the records say of the device behind one published control filter.
struct Record {
    std::string deviceId;
    bool attached = false;
    bool initialized = false;
    std::string hardwareName;
};

class ObrelleSystem : public ::testing::Test {
protected:
    ObrelleSystem()
    {
        // The server as an installation would have it: in a folder of its own.
        mInstall = mRoots.Folder() / "install";
        fs::create_directories(mInstall);
        ::chmod(mInstall.c_str(), 0755);
        mServer = mInstall / "Pardune";
        fs::copy_file(PARDUNE_PROGRAM, mServer);
        SetInstallValue("SoftwarePath", mInstall.string());
        SetInstallValue("DriverInterface", "Pardune");
    }
    ~ObrelleSystem() override
    {
        AADI_ReleaseAll();
        // Servers write to the service's output; they go first.
        for (pid_t server : ProcessesOf(mServer))
            ::kill(server, SIGKILL);
        // A test may have pointed the service at a bus of its own.
        ::unsetenv(kSystemBusVariable);
    }

    static void SetInstallValue(const char* name, const std::string& text)
    {
        QS::Variant value;
        value.SetString(text.c_str());
        ASSERT_TRUE(QS::Succeeded(Obrelle::RecordKey(Obrelle::DriversGuidKeyPath())->SetValue(WString(name), value)));
    }

    void StartHost(std::vector<std::string> products = {})
    {
        std::vector<std::string> arguments{DRIVER_HOST_PROGRAM};
        for (const std::string& product : products) {
            arguments.push_back("--plug");
            arguments.push_back(product);
        }
        mHost = std::make_unique<ChildProgram>(arguments);
        ASSERT_TRUE(mHost->WaitForLine("ready")) << mHost->Output();
    }
    void StartService()
    {
        mService = std::make_unique<ChildProgram>(std::vector<std::string>{OBRELLE_PROGRAM});
        ASSERT_TRUE(mService->WaitForLine("Service started")) << mService->Output();
    }
    // Once the service answers a request, the device events before it are handled.
    static void SettleService()
    {
        ASSERT_EQ(Platform::SendServiceControl(kServiceName, Platform::ServiceControlCode::Interrogate, 0),
                  Platform::ServiceManagerStatus::Ok);
    }

    static std::string Plug(const std::string& product)
    {
        const std::string reply = HostCommand("plug " + product);
        EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        return reply.size() > 3 ? reply.substr(3) : "";
    }

    // The published control filter of the product number, if any.
    static std::optional<std::string> ControlFilter(uint32_t productId)
    {
        char tag[16];
        std::snprintf(tag, sizeof(tag), "pid_%04x", productId);
        for (const std::string& path : Platform::ListDeviceInterfaces(Obrelle::kTopologyClass))
            if (path.find(tag) != std::string::npos)
                return path;
        return std::nullopt;
    }

    // The instance key whose "LastPath" is the path; null when none is.
    static QS::RegistryKeyRCPtr InstanceOf(const std::string& path)
    {
        uint32_t vendorId = 0;
        uint32_t productId = 0;
        QS::ParseVidPid(WString(path.c_str()), vendorId, productId);
        QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(vendorId, productId)));
        QS::RCPtrArray<QS::LRegistryKey> keys;
        (void)instances->GetSubKeys(keys, true);
        for (uint32_t i = 0; i < keys.GetCount(); ++i)
            if (Obrelle::LastPathMatches(*keys.GetAt(i), WString(path.c_str())))
                return keys.GetAt(i);
        return nullptr;
    }

    // What the record whose "LastPath" is the path says.
    static std::optional<Record> RecordOf(const std::string& path)
    {
        uint32_t vendorId = 0;
        uint32_t productId = 0;
        QS::ParseVidPid(WString(path.c_str()), vendorId, productId);
        const QS::GuidBytes product = QS::MakeProductGuid(vendorId, productId);
        const QS::RegistryKeyRCPtr instanceRCPtr = InstanceOf(path);
        if (instanceRCPtr.IsNull())
            return std::nullopt;
        QS::LRegistryKey& instance = *instanceRCPtr;
        Record record;
        record.deviceId = QS::NString(QS::MakeDeviceIdString(product, QS::ParseHex16(instance.GetName()))).GetString();
        record.attached = Obrelle::ReadAttached(instance);
        record.initialized = Obrelle::ReadFlag(instance, Obrelle::kInitializedValue);
        QS::Variant name;
        if (QS::Succeeded(Obrelle::RecordKey(Obrelle::ProductKeyPath(product))->GetValue(WString("HardwareName"), name)))
            record.hardwareName = name.GetString();
        return record;
    }

    // Waits until the record of the path reads as asked.
    static std::optional<Record> WaitForRecord(const std::string& path, bool attached, bool initialized)
    {
        std::optional<Record> record;
        WaitUntil([&] {
            record = RecordOf(path);
            return record && record->attached == attached && record->initialized == initialized;
        });
        return record;
    }

    // Connects a host program to the mixer through the client library: AADI_OK once
    // its server has answered, with the device open. The callbacks go to mClientLog,
    // which outlives the connection.
    int ConnectToTheMixer()
    {
        const QS::GuidBytes mixerProduct = QS::MakeProductGuid(0x2F6B, 0x0025);
        AADI_Guid filter;
        std::copy(mixerProduct.begin(), mixerProduct.end(), filter.bytes);
        QS::Variant devices;
        if (AADI_FindDevices(&filter, 1, &devices) != AADI_OK || devices.GetArrayCount() != 1)
            return -1;
        QS::Variant identifier;
        devices.GetArrayItem(0, identifier);
        if (!WaitUntil(MixerServerListens))
            return -1;
        const int result = AADI_ConnectDevice(&identifier, &ClientTest::CallbackLog::OnChanges, &mClientLog);
        const std::optional<QS::Variant> open = mClientLog.WaitForId(-2);
        return open && open->ToInt32() == 1 ? result : -1;
    }

    // A disk of the test's own under the state root, made before the programs start so
    // that they write to it; what the fixture wrote there is written again.
    std::unique_ptr<SmallDisk> MakeSmallDisk()
    {
        auto disk = std::make_unique<SmallDisk>(mRoots.StateRoot());
        if (disk->Ready()) {
            SetInstallValue("SoftwarePath", mInstall.string());
            SetInstallValue("DriverInterface", "Pardune");
        }
        return disk;
    }

    TempRoots mRoots;
    ClientTest::CallbackLog mClientLog;
    fs::path mInstall;
    fs::path mServer;
    std::unique_ptr<ChildProgram> mHost;
    std::unique_ptr<ChildProgram> mService;
};

TEST_F(ObrelleSystem, FollowsTheMixerAndTheDisplayUnitsThroughPlugUnplugAndRestart)
{
    StartHost();
    StartService();

    // Plugging the mixer writes its record and starts its server, which opens the device.
    const std::string port = Plug("mixer");
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    std::optional<Record> record = WaitForRecord(*mixer, true, true);
    ASSERT_TRUE(record && record->attached && record->initialized) << mService->Output();
    EXPECT_EQ(record->hardwareName, "KOLDIVANT");
    ASSERT_EQ(ProcessesOf(mServer).size(), 1u);

    // A host program finds the mixer and connects through the client library, to the
    // server the service started: it hears that the device is open.
    const QS::GuidBytes mixerProduct = QS::MakeProductGuid(0x2F6B, 0x0025);
    AADI_Guid filter;
    std::copy(mixerProduct.begin(), mixerProduct.end(), filter.bytes);
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(&filter, 1, &devices), AADI_OK);
    ASSERT_EQ(devices.GetArrayCount(), 1u);
    QS::Variant identifier;
    devices.GetArrayItem(0, identifier);
    ClientTest::CallbackLog log;
    ASSERT_TRUE(WaitUntil(MixerServerListens)) << mService->Output();
    ASSERT_EQ(AADI_ConnectDevice(&identifier, &ClientTest::CallbackLog::OnChanges, &log), AADI_OK);
    const std::optional<QS::Variant> open = log.WaitForId(-2);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->ToInt32(), 1);
    EXPECT_EQ(ProcessesOf(mServer).size(), 1u) << "the library found the service's server";

    // Unplugging clears the flags; the server ends once its client has gone.
    EXPECT_EQ(HostCommand("unplug " + port), "ok");
    record = WaitForRecord(*mixer, false, false);
    ASSERT_TRUE(record && !record->attached && !record->initialized);
    EXPECT_EQ(ProcessesOf(mServer).size(), 1u) << "the server ended with a client connected";
    EXPECT_EQ(AADI_DisconnectDevice(&identifier), AADI_OK);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(mServer).empty(); })) << "the server did not end";

    // The display units get their records and no server.
    Plug("lcd-left");
    Plug("lcd-right");
    std::optional<std::string> left;
    std::optional<std::string> right;
    ASSERT_TRUE(WaitUntil([&] { return (left = ControlFilter(0x1025)) && (right = ControlFilter(0x2025)); }));
    std::optional<Record> leftRecord = WaitForRecord(*left, true, false);
    std::optional<Record> rightRecord = WaitForRecord(*right, true, false);
    ASSERT_TRUE(leftRecord && leftRecord->attached);
    ASSERT_TRUE(rightRecord && rightRecord->attached);
    EXPECT_EQ(leftRecord->hardwareName, "KOLDIVANT LCD Left");
    EXPECT_EQ(rightRecord->hardwareName, "KOLDIVANT LCD Right");
    SettleService();
    EXPECT_TRUE(ProcessesOf(mServer).empty());

    // A clean stop detaches every record of the products in the service's table, which
    // the simulated units match only when they carry the table's vendor id.
    EXPECT_EQ(mService->Stop(), 0);
    EXPECT_TRUE(mService->WaitForLine("Service stopped"));
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    QS::ParseVidPid(WString(left->c_str()), vendorId, productId);
    if (vendorId == Obrelle::kProducts[1].vendorId) {
        EXPECT_FALSE(RecordOf(*left)->attached);
    }

    // A mixer present when the service starts is an arrival.
    Plug("mixer");
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    StartService();
    record = WaitForRecord(*mixer, true, true);
    ASSERT_TRUE(record && record->attached && record->initialized) << mService->Output();
    EXPECT_TRUE(RecordOf(*left)->attached);
    EXPECT_EQ(ProcessesOf(mServer).size(), 1u);
}

TEST_F(ObrelleSystem, TheStopEndsTheServersItStartedBeforeTheServiceEnds)
{
    StartHost({"mixer"});
    StartService();
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    ASSERT_TRUE(WaitForRecord(*mixer, true, true).has_value()) << mService->Output();
    // A connected client would keep the server running past the detach alone.
    ASSERT_EQ(ConnectToTheMixer(), AADI_OK);
    ASSERT_EQ(ProcessesOf(mServer).size(), 1u);

    EXPECT_EQ(mService->Stop(), 0);
    EXPECT_TRUE(ProcessesOf(mServer).empty()) << "the service ended before its server";
    const std::optional<Record> record = RecordOf(*mixer);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->attached);
    EXPECT_EQ(mService->Output().find("did not end"), std::string::npos) << mService->Output();
}

TEST_F(ObrelleSystem, AServerThatIsKilledIsCollectedAtOnceAndItsEndLogged)
{
    StartHost({"mixer"});
    StartService();
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    ASSERT_TRUE(WaitForRecord(*mixer, true, true).has_value()) << mService->Output();
    ASSERT_TRUE(WaitUntil(MixerServerListens)) << mService->Output();
    const std::vector<pid_t> servers = ProcessesOf(mServer);
    ASSERT_EQ(servers.size(), 1u);

    // Nothing else happens in the service meanwhile: no launch, no stop, that would
    // collect the server in passing. An ended process that nobody collected keeps its
    // entry in the process table.
    ASSERT_EQ(::kill(servers[0], SIGKILL), 0);
    const fs::path entry = "/proc/" + std::to_string(servers[0]);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(entry); })) << "the killed server was left unreaped";
    EXPECT_TRUE(mService->WaitForLine("The device control server (process " + std::to_string(servers[0]) +
                                      ") was ended by signal " + std::to_string(SIGKILL)))
        << mService->Output();
}

TEST_F(ObrelleSystem, StoppedOnAFullDiskItSaysWhereAndDetachesOnceThereIsRoom)
{
    const std::unique_ptr<SmallDisk> disk = MakeSmallDisk();
    if (!disk->Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk->Why());
    StartHost({"mixer"});
    StartService();
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    std::optional<Record> record = WaitForRecord(*mixer, true, true);
    ASSERT_TRUE(record.has_value()) << mService->Output();
    ASSERT_EQ(ProcessesOf(mServer).size(), 1u);
    const std::string attachedFolder = Obrelle::ChildKey(*InstanceOf(*mixer), Obrelle::kAttachedKey)->GetLocation().GetString();

    ASSERT_TRUE(disk->Fill());
    mService->Signal(SIGTERM);
    EXPECT_TRUE(mService->WaitForLine("Device Detach Error - the record in " + attachedFolder +
                                      " could not be marked detached: no space left on the disk"))
        << mService->Output();
    EXPECT_TRUE(RecordOf(*mixer)->attached);
    // Told to stop whatever the record says.
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(mServer).empty(); })) << mService->Output();

    disk->Free();
    EXPECT_EQ(mService->WaitExit(), 0);
    record = RecordOf(*mixer);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->attached);
    EXPECT_FALSE(record->initialized);
    EXPECT_EQ(mService->Output().find("still attached"), std::string::npos) << mService->Output();
}

TEST_F(ObrelleSystem, StartedOnAFullDiskTheMixerIsServedOnceThereIsRoom)
{
    const std::unique_ptr<SmallDisk> disk = MakeSmallDisk();
    if (!disk->Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk->Why());
    StartHost({"mixer"});
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    ASSERT_TRUE(disk->Fill());
    StartService();
    const std::string refusal = "Device Attach Error - no instance record could be written";
    EXPECT_TRUE(mService->WaitForLine(refusal)) << mService->Output();
    EXPECT_TRUE(ProcessesOf(mServer).empty());

    // No replug: the record is written, and the server started, once there is room.
    disk->Free();
    ASSERT_TRUE(WaitForRecord(*mixer, true, true).has_value()) << mService->Output();
    EXPECT_EQ(ConnectToTheMixer(), AADI_OK);
    EXPECT_EQ(ProcessesOf(mServer).size(), 1u);
    const std::string output = mService->Output();
    EXPECT_EQ(output.find(refusal), output.rfind(refusal)) << "logged once: " << output;
}

TEST_F(ObrelleSystem, AServerOthersCouldHaveWrittenIsNotStarted)
{
    struct Case {
        const char* name;
        fs::path changed;
        mode_t mode;
        std::string reason;
    };
    const Case cases[] = {
        {"group-writable folder", mInstall, 0775, "the folder " + mInstall.string() + " is writable by its group"},
        {"world-writable file", mServer, 0757, "the file " + mServer.string() + " is writable by others"},
    };
    StartHost();
    StartService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(mInstall.c_str(), 0755);
        ::chmod(mServer.c_str(), 0755);
        ::chmod(c.changed.c_str(), c.mode);
        const std::string port = Plug("mixer");
        std::optional<std::string> mixer;
        ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
        ASSERT_TRUE(WaitForRecord(*mixer, true, false).has_value());
        SettleService();
        EXPECT_TRUE(mService->WaitForLine("LaunchApp(): signature verification failed for file " + mServer.string() + " (" +
                                          c.reason + ")"))
            << mService->Output();
        EXPECT_TRUE(ProcessesOf(mServer).empty());
        EXPECT_EQ(HostCommand("unplug " + port), "ok");
        ASSERT_TRUE(WaitForRecord(*mixer, false, false).has_value());
    }
}

TEST_F(ObrelleSystem, TheLoginManagersSuspendAndResumeDetachAndAttachTheMixer)
{
    PrivateSystemBus bus(mRoots.Folder());
    ASSERT_TRUE(bus.Running()) << "no dbus-daemon (tools/run setup installs it)";
    LoginManagerStandIn login(bus.Address(), "2");
    ASSERT_TRUE(login.Ready());
    StartHost({"mixer"});
    StartService();
    ASSERT_TRUE(login.WaitForReaders(1)) << mService->Output();
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    ASSERT_TRUE(WaitForRecord(*mixer, true, true).has_value()) << mService->Output();
    ASSERT_EQ(ProcessesOf(mServer).size(), 1u);

    // About to sleep: the mixer's record is detached, and its server ends by itself.
    ASSERT_TRUE(login.PrepareForSleep(true));
    ASSERT_TRUE(WaitForRecord(*mixer, false, false).has_value()) << mService->Output();
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(mServer).empty(); })) << "the server did not end";

    // Session changes while asleep reach the service and leave the records alone.
    ASSERT_TRUE(login.SessionNew("3"));
    ASSERT_TRUE(login.ActiveSessionChanged("3", true));
    ASSERT_TRUE(login.Lock("3"));
    ASSERT_TRUE(login.Unlock("3"));
    ASSERT_TRUE(login.SessionRemoved("3"));

    // Awake: the present mixer is an arrival again, and gets a server again.
    ASSERT_TRUE(login.PrepareForSleep(false));
    ASSERT_TRUE(WaitForRecord(*mixer, true, true).has_value()) << mService->Output();
    EXPECT_EQ(ProcessesOf(mServer).size(), 1u);
    EXPECT_EQ(mService->Output().find("Power and session events will not reach"), std::string::npos)
        << mService->Output();
    EXPECT_EQ(mService->Output().find("unrecognized session change"), std::string::npos) << mService->Output();
}

TEST_F(ObrelleSystem, WithoutASystemBusTheServiceRunsAndSaysSoOnce)
{
    const std::string missing = "unix:path=" + (mRoots.Folder() / "no-bus").string();
    ::setenv(kSystemBusVariable, missing.c_str(), 1);
    StartHost();
    StartService();
    const std::string notice = "Power and session events will not reach the service: no system bus at " + missing;
    EXPECT_TRUE(mService->WaitForLine(notice)) << mService->Output();

    // It follows the devices as ever.
    const std::string port = Plug("mixer");
    std::optional<std::string> mixer;
    ASSERT_TRUE(WaitUntil([&] { return (mixer = ControlFilter(0x0025)).has_value(); }));
    ASSERT_TRUE(WaitForRecord(*mixer, true, true).has_value()) << mService->Output();
    EXPECT_EQ(HostCommand("unplug " + port), "ok");
    ASSERT_TRUE(WaitForRecord(*mixer, false, false).has_value());
    SettleService();
    EXPECT_EQ(mService->Stop(), 0);

    const std::string output = mService->Output();
    size_t notices = 0;
    for (size_t at = output.find("Power and session events"); at != std::string::npos;
         at = output.find("Power and session events", at + 1))
        ++notices;
    EXPECT_EQ(notices, 1u) << output;
}

} // namespace ObrelleE2ETests
