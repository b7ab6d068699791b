/*
 * Runs the device monitor with no hardware behind it: interfaces are empty files in a folder,
 * install values and records are registry keys kept under temporary roots, and a subclass captures
 * launches and log entries. A case puts install values and interfaces in place, calls the monitor
 * directly or through control requests, then reads the records back and compares them with what
 * was captured. The state shared between these steps lies on disk, so a second monitor sees what
 * the first one wrote. A case that puts up further roots or a disk of its own must write the
 * install values again before its attaches.
 */
#include "Obrelle/Common/Obrelle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Platform/TempRoots.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "Platform/Time.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"
#include "tests/Support/TestText.h"

namespace DeviceMonitorTests {

namespace fs = std::filesystem;
using QS::WString;

constexpr const char* kDriversGuid = "{6e9aac96-aeda-4f9a-b222-13ea83facee8}";
// Vendor 0x2F6B stands here as 6B2F0000 and product 0x0025 as 25000000, low byte first, and the
// last digits are the instance ordinal. The text expected for product 0x0099 further down differs
// only in its 99, the one for ordinal 2 only in its final digit.
constexpr const char* kMixerId1 = "DeviceID010203046B2F000025000000DECAFBAD00000000000000000000000000000001";

using TestSupport::Utf8;

// The check runs before the clock is read, so it runs at least once and a condition that already
// holds costs no sleep. The monotonic clock keeps a change of the wall clock from shortening or
// stretching the wait.
bool WaitUntil(const std::function<bool()>& check)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + TestSupport::DeadlineMs(10000);
    while (!check()) {
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(5);
    }
    return true;
}

struct Launch {
    // Tells the two launch routes apart: true for the elevated launch in the active console
    // session, false for plain LaunchApp.
    bool console;
    std::vector<std::string> arguments; // the program first
};

// The monitor with its launches recorded instead of made (unless asked to make them),
// its log kept, and the bound driver services of devices made up. The retries of
// refused writes record from their own thread: Launches() and Logs() read under the lock.
class TestMonitor : public Obrelle::Obrelle {
public:
    // Both threads have to end here and not in the base destructor: the retries and the server
    // watch report through overrides that use mLock, launches and logs, and these members are gone
    // by the time the base is destroyed.
    ~TestMonitor() override
    {
        StopRetries();
        StopServerWatch();
    }

    void LaunchApp(const WString& application, const std::vector<WString>& arguments) override
    {
        // The qualified call goes past the override, so it does not recurse. A real launch is not
        // recorded: launches stays empty and only the log tells how it went.
        if (realLaunches)
            return Obrelle::LaunchApp(application, arguments);
        Record(false, arguments);
    }
    // Recorded even when realLaunches is set. The application is dropped because the argument list
    // already begins with the program.
    void LaunchAppInActiveConsoleSessionElevated(const WString&, const std::vector<WString>& arguments) override
    {
        Record(true, arguments);
    }

    bool realLaunches = false;
    // Left empty, it makes the driver service lookup fail; otherwise each device asked about
    // reports this one service.
    std::string serviceName;
    // Points nowhere by default, so a server lookup beside the service finds nothing unless a case
    // sets a folder.
    std::string ownFolder = "/nonexistent";
    // Cases read this and logs directly only where the monitor does its work on the calling thread
    // or the other threads are joined; otherwise they use the locked copies.
    std::vector<Launch> launches;
    std::vector<std::string> logs;

    // Returns a copy, so the caller can walk it while another thread appends.
    std::vector<Launch> Launches()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return launches;
    }
    std::vector<std::string> Logs()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return logs;
    }

protected:
    QS::Result GetDeviceServiceName(const Platform::InterfaceClass&, const WString&, WString& name) override
    {
        if (serviceName.empty())
            return QS::QS_E_FAIL;
        name = WString(serviceName.c_str());
        return QS::QS_S_OK;
    }
    WString OwnProgramFolder() const override { return WString(ownFolder.c_str()); }
    // Only errors get a prefix, so an expected text also pins the entry's type: one without
    // "error: " must have been logged as something else.
    void WriteLogEntry(Platform::EventLogType type, const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        logs.push_back((type == Platform::EventLogType::Error ? "error: " : "") + text);
    }

private:
    void Record(bool console, const std::vector<WString>& arguments)
    {
        // The texts are converted before the lock is taken, which is then held only for the
        // append.
        Launch launch{console, {}};
        for (const WString& argument : arguments)
            launch.arguments.push_back(Utf8(argument));
        std::lock_guard<std::mutex> guard(mLock);
        launches.push_back(launch);
    }

    std::mutex mLock;
};

class DeviceMonitorTest : public ::testing::Test {
protected:
    // The two install values together name the program copied here: folder "opt" and file
    // "Pardune-test" give the path in mServer, which the expected launches start with.
    DeviceMonitorTest()
    {
        fs::create_directories(InterfaceFolder());
        fs::create_directories(mRoots.Folder() / "opt");
        mServer = Program("opt/Pardune-test");
        SetInstallValue("SoftwarePath", (mRoots.Folder() / "opt").string());
        SetInstallValue("DriverInterface", "Pardune-test");
    }

    // Asked for on each call and not kept, because a case may put up roots of its own and needs
    // the folder that is in force then.
    fs::path InterfaceFolder() const { return Platform::InterfaceClassFolder(Obrelle::kTopologyClass); }

    // Only builds the text; nothing exists on disk until Present makes the entry. Product 0x0025
    // on port 1 gives "usb#vid_2f6b&pid_0025#1#" followed by the guid, 62 characters. Even the
    // widest numbers come to 76, so the buffer of 96 never cuts the name.
    std::string PathOf(uint32_t productId, int port) const
    {
        char name[96];
        std::snprintf(name, sizeof(name), "usb#vid_2f6b&pid_%04x#%d#%s", productId, port, kDriversGuid);
        return (InterfaceFolder() / name).string();
    }
    // Plugs or unplugs as the driver host shows it: the interface's entry.
    std::string Present(uint32_t productId, int port)
    {
        const std::string path = PathOf(productId, port);
        // Opening the stream already creates the file. Its existence is the whole signal, so it
        // stays empty.
        std::ofstream(path).close();
        return path;
    }

    fs::path Program(const char* relative)
    {
        const fs::path path = mRoots.Folder() / relative;
        fs::create_directories(path.parent_path());
        // A program an earlier case really launched may still be running: writing over it
        // in place fails with "Text file busy", so a new copy is renamed over it instead.
        const fs::path fresh = path.string() + ".new";
        // The copied program exits with code 0 at once, which the real launches further down wait
        // to see logged. Overwriting also copes with a ".new" file left by a broken run.
        fs::copy_file("/usr/bin/true", fresh, fs::copy_options::overwrite_existing);
        fs::rename(fresh, path);
        return path;
    }

    // Returns void because ASSERT_TRUE needs that. A failure leaves only this helper: the test is
    // marked failed, but the caller goes on.
    static void SetInstallValue(const char* name, const std::string& text)
    {
        QS::Variant value;
        value.SetString(text.c_str());
        ASSERT_TRUE(QS::Succeeded(Obrelle::RecordKey(Obrelle::DriversGuidKeyPath())->SetValue(WString(name), value)));
    }

    // A record is addressed by two guids, one made from the vendor and product, the other from the
    // ordinal. Ordinal 1 appears in InstanceNames as a row of zeros ending in 1.
    static QS::RegistryKeyRCPtr Instance(uint32_t productId, uint8_t ordinal)
    {
        return Obrelle::RecordKey(Obrelle::InstanceKeyPath(QS::MakeProductGuid(0x2F6B, productId), QS::MakeInstanceGuid(ordinal)));
    }

    // The result of the read is ignored on purpose of the callers' checks: a product without
    // records gives an empty list, not a failed helper.
    static std::vector<std::string> InstanceNames(uint32_t productId)
    {
        QS::StringArrayT<QS::WChar, char> names;
        (void)Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(0x2F6B, productId)))->GetSubKeyNames(names);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            out.push_back(Utf8(names[i]));
        return out;
    }

    // A missing value and one that is not a string both give nullopt, so comparing with an
    // expected text fails cleanly instead of reading a string that is not there.
    static std::optional<std::string> Text(QS::LRegistryKey& key, const char* name)
    {
        QS::Variant value;
        if (QS::Failed(key.GetValue(WString(name), value)) || value.GetType() != QS::VariantType::String)
            return std::nullopt;
        return std::string(value.GetString());
    }

    // Accepts a value of any type, unlike Text, which suits the attach and detach times and the
    // flags.
    static bool HasValue(QS::LRegistryKey& key, const char* name)
    {
        QS::Variant value;
        return QS::Succeeded(key.GetValue(WString(name), value));
    }

    static Platform::ServiceControlRequest Request(uint32_t control, uint32_t eventType = 0)
    {
        Platform::ServiceControlRequest request;
        request.control = control;
        request.eventType = eventType;
        return request;
    }

    // The class defaults to the one the monitor keeps records for; passing another tests that the
    // event is ignored even though its path matches a record.
    static Platform::ServiceControlRequest DeviceEvent(bool arrival, const std::string& path,
                                                       const Platform::InterfaceClass& interfaceClass = Obrelle::kTopologyClass)
    {
        Platform::ServiceControlRequest request =
            Request(Platform::ServiceControlCode::DeviceEvent,
                    arrival ? Platform::DeviceEventType::Arrival : Platform::DeviceEventType::RemoveComplete);
        request.interfaceClass = interfaceClass;
        request.interfacePath = path;
        return request;
    }

    // Declared before mServer and built before the constructor's body, which already creates files
    // below it.
    TestSupport::TempRoots mRoots;
    fs::path mServer;
};

TEST_F(DeviceMonitorTest, StartUpResetsTheRecordsAndTreatsWhatIsPresentAsArrivals)
{
    const std::string mixer = Present(0x0025, 1);
    const std::string right = Present(0x2025, 1);
    {
        // The last run left the mixer attached and served.
        TestMonitor previous;
        previous.AttachDevice(WString(mixer.c_str()));
        // Set to true so that the later check for false proves a reset. Without this line a flag
        // that was never written could pass as well.
        ASSERT_TRUE(QS::Succeeded(Obrelle::WriteFlag(*Instance(0x0025, 1), Obrelle::kInitializedValue, true)));
    }
    // A second monitor over the same records stands for the next run. It begins with no launches,
    // so the count below leaves out the server started for the previous one.
    TestMonitor monitor;
    monitor.OnStart();

    QS::RegistryKeyRCPtr drivers = Obrelle::RecordKey(Obrelle::DriversGuidKeyPath());
    EXPECT_EQ(Text(*drivers, "DriverName"), "KOLDIVANT");
    // The mixer's record is found again by its path, its flags reset before it is marked.
    EXPECT_EQ(InstanceNames(0x0025), std::vector<std::string>{"00000000000000000000000000000001"});
    EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 1)));
    EXPECT_FALSE(Obrelle::ReadFlag(*Instance(0x0025, 1), Obrelle::kInitializedValue));
    EXPECT_EQ(Text(*Instance(0x0025, 1), "LastPath"), mixer);
    // A display unit that was never plugged in still gets its first record.
    EXPECT_EQ(InstanceNames(0x1025), std::vector<std::string>{"00000000000000000000000000000001"});
    EXPECT_FALSE(Obrelle::ReadAttached(*Instance(0x1025, 1)));
    // Checks that the flag was actually written, which reading it as false would not show.
    EXPECT_TRUE(HasValue(*Instance(0x1025, 1), Obrelle::kInitializedValue));
    // The right display unit is attached, named, and gets no server.
    EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x2025, 1)));
    EXPECT_EQ(Text(*Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x2025))), "HardwareName"),
              "KOLDIVANT LCD Right");
    // Two devices are present, but only the mixer gets a server, through the plain launch route.
    ASSERT_EQ(monitor.launches.size(), 1u);
    EXPECT_FALSE(monitor.launches[0].console);
    EXPECT_EQ(monitor.launches[0].arguments, (std::vector<std::string>{mServer.string(), std::string("DeviceID=") + kMixerId1}));
}

TEST_F(DeviceMonitorTest, ArrivalsAndRemovals)
{
    TestMonitor monitor;
    const std::string mixer = PathOf(0x0025, 1);
    // Has the mixer's product number and lies in the same folder, but its vendor is 1234, so a
    // check of the product alone would wrongly accept it.
    const std::string other = (InterfaceFolder() / "usb#vid_1234&pid_0025#1#{00000000-0000-0000-0000-000000000000}").string();

    monitor.OnControl(DeviceEvent(true, other));
    EXPECT_TRUE(InstanceNames(0x0025).empty()) << "another device's topology filter wrote a record";

    monitor.OnControl(DeviceEvent(true, mixer));
    // This one key is read again after each later event, so it has to show the current state of
    // the record and not a copy from the arrival.
    QS::RegistryKeyRCPtr first = Instance(0x0025, 1);
    EXPECT_TRUE(Obrelle::ReadAttached(*first));
    EXPECT_TRUE(HasValue(*first, "LastAttachTime"));
    EXPECT_EQ(monitor.launches.size(), 1u);

    // Removals of other classes, and of paths no record has, change nothing.
    monitor.OnControl(DeviceEvent(false, mixer, Obrelle::kAudioClass));
    monitor.OnControl(DeviceEvent(false, PathOf(0x0025, 9)));
    EXPECT_TRUE(Obrelle::ReadAttached(*first));
    EXPECT_FALSE(HasValue(*first, "LastDetachTime"));

    // The removal matches its record without regard to case.
    std::string upper = mixer;
    // Only the name after the last slash is changed; the folder part stays as it is. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    for (size_t i = upper.rfind('/'); i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    monitor.OnControl(DeviceEvent(false, upper));
    EXPECT_FALSE(Obrelle::ReadAttached(*first));
    EXPECT_TRUE(HasValue(*first, "LastDetachTime"));

    // A product number the table does not know is taken for a mixer.
    monitor.OnControl(DeviceEvent(true, PathOf(0x0099, 1)));
    EXPECT_EQ(Text(*Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0099))), "HardwareName"), "KOLDIVANT");
    ASSERT_EQ(monitor.launches.size(), 2u);
    EXPECT_EQ(monitor.launches[1].arguments[1],
              "DeviceID=DeviceID010203046B2F000099000000DECAFBAD00000000000000000000000000000001");
    // The left display unit: a record, no server.
    monitor.OnControl(DeviceEvent(true, PathOf(0x1025, 1)));
    EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x1025, 1)));
    // Still the two launches from the mixer and the unknown product; the display unit added none.
    EXPECT_EQ(monitor.launches.size(), 2u);
}

TEST_F(DeviceMonitorTest, PowerShutdownStopAndOwnCodes)
{
    struct Case {
        const char* name;
        uint32_t control;
        uint32_t eventType;
        bool presentAttached; // the mixer still plugged in
        bool goneAttached;    // a mixer whose record says attached but whose interface is gone
        size_t launches;      // servers started by the request
    };
    // The second flag separates the requests. Shutdown and suspend detach only what is still
    // present, so the vanished mixer stays marked attached. Detach everything and stop clear both.
    // Resuming starts one server for the present mixer, and only after a critical suspend is the
    // vanished one's stale mark cleared.
    const Case cases[] = {
        {"shutdown", Platform::ServiceControlCode::Shutdown, 0, false, true, 0},
        {"suspend", Platform::ServiceControlCode::PowerEvent, Platform::PowerEventType::Suspend, false, true, 0},
        {"resume after a critical suspend", Platform::ServiceControlCode::PowerEvent, Platform::PowerEventType::ResumeCritical, true, false, 1},
        {"resume", Platform::ServiceControlCode::PowerEvent, Platform::PowerEventType::ResumeSuspend, true, true, 1},
        {"other power event", Platform::ServiceControlCode::PowerEvent, 10, true, true, 0},
        {"detach everything", Obrelle::kDetachAllControl, 0, false, false, 0},
        {"stop", Platform::ServiceControlCode::Stop, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New roots for each case keep its records from the next one. They also hide the fixture's
        // install values, which are therefore written again, while the server program itself stays
        // under mRoots.
        TestSupport::TempRoots roots;
        fs::create_directories(InterfaceFolder());
        SetInstallValue("SoftwarePath", (mRoots.Folder() / "opt").string());
        SetInstallValue("DriverInterface", "Pardune-test");
        const std::string present = Present(0x0025, 1);
        TestMonitor monitor;
        monitor.AttachDevice(WString(present.c_str()));
        // Attached without Present, so its record says attached while no interface entry exists.
        monitor.AttachDevice(WString(PathOf(0x0025, 2).c_str()));
        ASSERT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 2)));
        // The attaches above launch servers too; clearing leaves only those the request itself
        // starts.
        monitor.launches.clear();

        monitor.OnControl(Request(c.control, c.eventType));
        EXPECT_EQ(Obrelle::ReadAttached(*Instance(0x0025, 1)), c.presentAttached);
        EXPECT_EQ(Obrelle::ReadAttached(*Instance(0x0025, 2)), c.goneAttached);
        EXPECT_EQ(monitor.launches.size(), c.launches);
        EXPECT_TRUE(monitor.logs.empty());
    }
}

TEST_F(DeviceMonitorTest, UnknownRequestsAreLogged)
{
    TestMonitor monitor;
    monitor.OnControl(Request(6));
    monitor.OnControl(Request(129));
    // Four session events are sent, but only two log entries are expected: the other two must pass
    // without a word.
    for (const uint32_t session : {0u, 3u, 9u, 10u})
        monitor.OnControl(Request(Platform::ServiceControlCode::SessionChange, session));
    EXPECT_EQ(monitor.logs, (std::vector<std::string>{"error: Bad service request", "error: Bad service request",
                                                      "error: OnSessionChange: ERROR unrecognized session change event",
                                                      "error: OnSessionChange: ERROR unrecognized session change event"}));
}

TEST_F(DeviceMonitorTest, ArrivalsOnTwoThreadsGetARecordEach)
{
    TestMonitor monitor;
    constexpr int kPerThread = 8;
    // The threads get separate ports, 1 to 8 and 9 to 16, so each of the 16 arrivals needs a
    // record of its own. Two threads picking the same free ordinal would leave fewer.
    auto plug = [&](int first) {
        for (int port = first; port < first + kPerThread; ++port)
            monitor.AttachDevice(WString(PathOf(0x0025, port).c_str()));
    };
    std::thread a(plug, 1);
    std::thread b(plug, 1 + kPerThread);
    a.join();
    b.join();
    const std::vector<std::string> names = InstanceNames(0x0025);
    ASSERT_EQ(names.size(), 2u * kPerThread);
    // Which port gets which ordinal depends on timing, so the paths are only checked for being
    // different: a path recorded twice would make the set smaller than 16.
    std::set<std::string> paths;
    for (uint8_t ordinal = 1; ordinal <= 2 * kPerThread; ++ordinal) {
        EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, ordinal)));
        paths.insert(Text(*Instance(0x0025, ordinal), "LastPath").value_or(""));
    }
    EXPECT_EQ(paths.size(), 2u * kPerThread);
    EXPECT_EQ(monitor.launches.size(), 2u * kPerThread);
}

TEST_F(DeviceMonitorTest, NoRecordPastTheLastOrdinal)
{
    QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
    // The counter is an int because a uint8_t is never greater than 255 and the loop would not
    // end. Afterwards each ordinal from 1 to 255 is taken and marked attached, so a further device
    // finds none free.
    for (int ordinal = 1; ordinal <= 255; ++ordinal) {
        QS::RegistryKeyRCPtr instance = Obrelle::CreateInstanceKey(*instances, QS::MakeInstanceGuid(static_cast<uint8_t>(ordinal)));
        ASSERT_FALSE(instance.IsNull());
        ASSERT_TRUE(QS::Succeeded(Obrelle::WriteAttached(*instance, true)));
    }
    TestMonitor monitor;
    monitor.AttachDevice(WString(PathOf(0x0025, 1).c_str()));
    EXPECT_EQ(InstanceNames(0x0025).size(), 255u);
    // Without a record there must be no server either.
    EXPECT_TRUE(monitor.launches.empty());
}

TEST_F(DeviceMonitorTest, RecordsTheDiskRefusedAreWrittenOnceThereIsRoom)
{
    TestSupport::SmallDisk disk(mRoots.StateRoot());
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    // A disk of its own hides what the fixture wrote there.
    SetInstallValue("SoftwarePath", (mRoots.Folder() / "opt").string());
    SetInstallValue("DriverInterface", "Pardune-test");
    const std::string served = Present(0x0025, 1);
    TestMonitor monitor;
    monitor.OnStart();
    // The case needs this record in place before the disk fills, since the first refused write is
    // its removal.
    ASSERT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 1)));

    // On a full disk: the served mixer goes, another arrives, and a third comes and goes
    // before its record could be written.
    ASSERT_TRUE(disk.Fill());
    const std::string arriving = PathOf(0x0025, 2);
    const std::string passing = PathOf(0x0025, 3);
    monitor.OnControl(DeviceEvent(false, served));
    monitor.OnControl(DeviceEvent(true, arriving));
    monitor.OnControl(DeviceEvent(true, passing));
    monitor.OnControl(DeviceEvent(false, passing));
    // The refused write must leave the old mark as it was, even though the mixer has gone.
    EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 1)));
    // A retry is refused too, and not logged again.
    std::this_thread::sleep_for(std::chrono::milliseconds(Obrelle::Obrelle::kRetryIntervalMs * 3 / 2));
    const std::string tail = ": no space left on the disk; it is tried again until it is";
    const std::string instances =
        Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)))->GetLocation().GetString();
    std::vector<std::string> logs = monitor.Logs();
    // Four events give three entries: the served mixer's removal and the two arrivals. The removal
    // of the passing device has no record to mark, so it adds none.
    ASSERT_EQ(logs.size(), 3u) << ::testing::PrintToString(logs);
    EXPECT_EQ(logs[0], "error: Device Detach Error - the record in " +
                           std::string(Obrelle::ChildKey(*Instance(0x0025, 1), "Attached")->GetLocation().GetString()) +
                           " could not be marked detached" + tail);
    for (const std::string& attach : {logs[1], logs[2]}) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The record's name after the slash is left open.
        EXPECT_EQ(attach.rfind("error: Device Attach Error - no instance record could be written in " + instances + "/", 0), 0u)
            << attach;
        EXPECT_TRUE(attach.ends_with(tail)) << attach;
    }

    // Room again. The served mixer is back before the retry: its older removal must not
    // follow. The arrival gets its record and its server; the one that passed, nothing.
    disk.Free();
    monitor.OnControl(DeviceEvent(true, served));
    // One launch came from the start, one comes from the served mixer's return and one from the
    // retried arrival. The last is made on the retry thread, hence the locked copy and the wait.
    ASSERT_TRUE(WaitUntil([&] { return monitor.Launches().size() == 3; })) << ::testing::PrintToString(monitor.Logs());
    // The order of the last two launches depends on when the retry runs, so they are compared
    // without order; the first id is expected twice.
    std::multiset<std::string> launched;
    for (const Launch& launch : monitor.Launches())
        launched.insert(launch.arguments[1]);
    const std::string first = std::string("DeviceID=") + kMixerId1;
    const std::string second = "DeviceID=DeviceID010203046B2F000025000000DECAFBAD00000000000000000000000000000002";
    EXPECT_EQ(launched, (std::multiset<std::string>{first, first, second}));
    EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 1)));
    EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 2)));
    EXPECT_EQ(Text(*Instance(0x0025, 2), "LastPath"), arriving);
    // Three ports were announced, but the device that passed must not get a record late.
    EXPECT_EQ(InstanceNames(0x0025).size(), 2u);
    // Writes that succeed on a retry are not logged.
    EXPECT_EQ(monitor.Logs().size(), 3u);

    // Stopped on a full disk: each refusal is logged and tried again while the stop
    // waits, so the records are right as soon as there is room.
    ASSERT_TRUE(disk.Fill());
    const uint64_t start = Platform::MonotonicMilliseconds();
    // OnStop waits for the refused writes, so it needs its own thread while this one frees the
    // disk.
    std::thread stop([&] { monitor.OnStop(); });
    // The three earlier entries plus one refused detach for each of the two attached records make
    // five.
    const bool refused = WaitUntil([&] { return monitor.Logs().size() == 5; });
    const bool stillAttached = Obrelle::ReadAttached(*Instance(0x0025, 1));
    // The disk is freed and the thread joined before anything is asserted. A failed assertion
    // returns at once, and destroying a thread that is still joinable ends the whole process.
    disk.Free();
    stop.join();
    logs = monitor.Logs();
    ASSERT_TRUE(refused) << ::testing::PrintToString(logs);
    EXPECT_TRUE(stillAttached);
    EXPECT_EQ(logs[4], "error: Device Detach Error - the record in " +
                           std::string(Obrelle::ChildKey(*Instance(0x0025, 2), "Attached")->GetLocation().GetString()) +
                           " could not be marked detached" + tail);
    // The stop must end when the records are written, not run through its full waiting time.
    EXPECT_LT(Platform::MonotonicMilliseconds() - start, Obrelle::Obrelle::kStopWaitMs);
    EXPECT_FALSE(Obrelle::ReadAttached(*Instance(0x0025, 1)));
    EXPECT_FALSE(Obrelle::ReadAttached(*Instance(0x0025, 2)));
    EXPECT_EQ(monitor.Logs().size(), 5u) << "nothing was left unwritten";
}

TEST_F(DeviceMonitorTest, ServerPathFromTheInstallValues)
{
    struct Case {
        const char* folder;
        const char* file;
        const char* expected;
    };
    // Slashes and backslashes at the end of the folder are dropped, however many, before one slash
    // joins it to the file: "/opt/k" with two backslashes and "Pardune" gives "/opt/k/Pardune". An
    // empty folder still gets that slash.
    const Case cases[] = {
        {"/opt/k", "Pardune", "/opt/k/Pardune"},
        {"/opt/k/", "Pardune", "/opt/k/Pardune"},
        {"/opt/k\\\\", "Pardune", "/opt/k/Pardune"},
        {"", "Pardune", "/Pardune"},
    };
    TestMonitor monitor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        SetInstallValue("SoftwarePath", c.folder);
        SetInstallValue("DriverInterface", c.file);
        WString path;
        ASSERT_TRUE(QS::Succeeded(monitor.GetServerPath(false, path, "DriverInterface")));
        EXPECT_EQ(Utf8(path), c.expected);
    }
    // A failed lookup must leave the caller's path as it was.
    WString unchanged("kept");
    EXPECT_TRUE(QS::Failed(monitor.GetServerPath(false, unchanged, "NoSuchValue")));
    EXPECT_EQ(Utf8(unchanged), "kept");
}

TEST_F(DeviceMonitorTest, ServerLaunchesStartOnlyCheckedFilesWithSafeTexts)
{
    const std::string ownFolder = (mRoots.Folder() / "own").string();
    const std::string quoted = (mRoots.Folder() / "a\"b").string();
    struct Case {
        const char* name;
        std::string softwarePath; // empty: no install values
        const char* unsafeFolder; // made group-writable, below the test folder
        const char* ownProgram;   // made in the service's own folder
        std::string expectedLog;  // empty: started, and its end the only word
    };
    // None of the expected texts begins with "error: ", so a refused launch is not logged as an
    // error. With no install values the monitor looks for "Pardune" in its own folder, and the
    // last case names that path when nothing is there.
    const Case cases[] = {
        {"installed server", (mRoots.Folder() / "opt").string(), nullptr, nullptr, ""},
        {"group-writable folder", (mRoots.Folder() / "opt").string(), "opt", nullptr,
         "LaunchApp(): signature verification failed for file " + mServer.string() + " (the folder " +
             (mRoots.Folder() / "opt").string() + " is writable by its group)"},
        {"quote in the install folder", quoted, nullptr, nullptr,
         "LaunchApp(): refused to start " + quoted + "/Pardune-test: a quote or control character in its path or arguments"},
        {"no install values, server beside the service", "", nullptr, "own/Pardune", ""},
        {"no server anywhere", "", nullptr, nullptr, "DriverInterface does not exist (" + ownFolder + "/Pardune)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempRoots roots;
        // The cases share mRoots although their records are separate, so each first undoes its
        // predecessor's changes: the folder mode goes back to 0755 and the program in the
        // service's own folder is removed. Removing a missing file does nothing.
        fs::create_directories(mRoots.Folder() / "opt");
        ::chmod((mRoots.Folder() / "opt").c_str(), 0755);
        Program("opt/Pardune-test");
        Program("a\"b/Pardune-test");
        fs::remove(mRoots.Folder() / "own/Pardune");
        if (c.ownProgram != nullptr)
            Program(c.ownProgram);
        if (c.unsafeFolder != nullptr)
            ::chmod((mRoots.Folder() / c.unsafeFolder).c_str(), 0775);
        if (!c.softwarePath.empty()) {
            SetInstallValue("SoftwarePath", c.softwarePath);
            SetInstallValue("DriverInterface", "Pardune-test");
        }
        TestMonitor monitor;
        monitor.realLaunches = true;
        monitor.ownFolder = ownFolder;
        monitor.AttachDevice(WString(PathOf(0x0025, 1).c_str()));
        EXPECT_TRUE(Obrelle::ReadAttached(*Instance(0x0025, 1))) << "a failed launch undid the attach";
        // A server's end is reported later by the watch, so it has to be waited for. A refusal is
        // logged before AttachDevice returns and can be read at once.
        if (c.expectedLog.empty()) {
            // The stand-in server ends at once; its end is collected and told.
            ASSERT_TRUE(WaitUntil([&] { return !monitor.Logs().empty(); })) << "the server's end was never told";
            const std::vector<std::string> logs = monitor.Logs();
            ASSERT_EQ(logs.size(), 1u) << logs[1];
            // The process number differs from run to run, so only the text around it is compared.
            EXPECT_TRUE(logs[0].starts_with("The device control server (process ") &&
                        logs[0].ends_with(") ended with exit code 0"))
                << logs[0];
        } else {
            EXPECT_EQ(monitor.Logs(), std::vector<std::string>{c.expectedLog});
        }
    }
}

TEST_F(DeviceMonitorTest, DriverReplacementForListedDevicesOnTheClassDriver)
{
    QS::RegistryKeyRCPtr drivers = Obrelle::RecordKey(Obrelle::DriversGuidKeyPath());
    auto setValue = [](const QS::RegistryKeyRCPtr& key, const char* name, const char* text) {
        QS::Variant value;
        value.SetString(text);
        ASSERT_TRUE(QS::Succeeded(key->SetValue(WString(name), value)));
    };
    QS::RegistryKeyRCPtr replacer = Obrelle::ChildKey(*drivers, "DriverReplacerCandidates");
    setValue(replacer, "USB\\VID_2F6B&PID_0025", "C:\\drivers\\mixer.inf");
    setValue(replacer, "", "the default value is no candidate");
    QS::RegistryKeyRCPtr notBound = Obrelle::ChildKey(*drivers, "DriverNotBoundCandidates");
    setValue(notBound, "USB\\VID_2F6B&PID_0030&MI_00", "unbound.inf");
    const fs::path app = Program("opt/Replacer");
    SetInstallValue("DriverReplacerApp", "Replacer");

    TestMonitor monitor;
    // Must follow the writing of both lists. OnStart is never called here, so nothing else loads
    // them.
    monitor.ReadCandidateLists();
    // Replacer ids are lowered and their backslash becomes "#", the form used in interface paths.
    // The not-bound ids below are lowered too but keep the backslash. The value with the empty
    // name appears in neither list.
    EXPECT_EQ(monitor.GetReplacerIds(), std::vector<WString>{WString("usb#vid_2f6b&pid_0025")});
    EXPECT_EQ(monitor.GetNotBoundIds(), std::vector<WString>{WString("usb\\vid_2f6b&pid_0030&mi_00")});

    const std::string audio = "\\\\?\\usb#vid_2f6b&pid_0025&mi_01#1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global";
    struct Case {
        const char* name;
        std::string path;
        const char* boundService;
        bool launches;
    };
    // Each later row breaks one condition of the first. Cutting 7 characters removes the backslash
    // and "global" from the end of the path. The listed id has no function part, yet it matches a
    // path with "&mi_01".
    const Case cases[] = {
        {"listed device on the class driver", audio, "usbaudio", true},
        {"another driver", audio, "vendoraudio", false},
        {"no global interface", audio.substr(0, audio.size() - 7), "usbaudio", false},
        {"unlisted device", "\\\\?\\usb#vid_2f6b&pid_0077#1#x\\global", "usbaudio", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.launches.clear();
        monitor.serviceName = c.boundService;
        monitor.OnAudioInterfaceArrival(WString(c.path.c_str()));
        ASSERT_EQ(monitor.launches.size(), c.launches ? 1u : 0u);
        if (c.launches) {
            EXPECT_TRUE(monitor.launches[0].console);
            // The ids are passed in decimal: 0x2F6B is 12139 and 0x25 is 37. The inf path keeps
            // its original case, unlike the id it was listed under.
            EXPECT_EQ(monitor.launches[0].arguments,
                      (std::vector<std::string>{app.string(), "/vid:12139", "/pid:37", "/infpath:C:\\drivers\\mixer.inf"}));
        }
    }

    // A not-bound candidate matches every function of its device.
    monitor.launches.clear();
    monitor.serviceName = "usbccgp";
    // The path is in upper case and names no function, while the candidate ends in "&mi_00"; the
    // match has to bridge both. The launch then passes the candidate's stored id, not one taken
    // from the path.
    monitor.OnUsbDeviceArrival(WString("\\\\?\\USB#VID_2F6B&PID_0030#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    ASSERT_EQ(monitor.launches.size(), 1u);
    EXPECT_EQ(monitor.launches[0].arguments, (std::vector<std::string>{app.string(), "/hardwareid:usb\\vid_2f6b&pid_0030&mi_00",
                                                                       "/infpath:unbound.inf", "/drivernotbound"}));
}

} // namespace DeviceMonitorTests
