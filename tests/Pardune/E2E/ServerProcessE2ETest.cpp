// The server program as the service and the client library start it: its command
// line, its exit codes, one process per device, when it ends (by itself or asked to),
// and how it keeps the device's settings when the disk refuses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>

#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/ServerApp/PersistedValueWriter.h"
#include "Pardune/ServerApp/ServerProcess.h"
#include "Pardune/Unit/PeerProcess.h"
#include "tests/Platform/ForkedProbe.h"
#include "Pardune/Unit/PipeTestSupport.h"
#include "Pardune/Unit/ServerTestSupport.h"
#include "Platform/Process.h"
#include "Platform/TempRoots.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/TestText.h"

#ifdef DRIVER_HOST_PROGRAM
#include "Pardune/E2E/DriverHostProcess.h"
#endif

namespace ServerProcessE2ETests {

using namespace TestSupport;

// What a program returning -1, -2 or -3 leaves as its exit status.
constexpr int kExitBadDeviceId = 255;
constexpr int kExitAlreadyRunning = 254;
constexpr int kExitStartFailed = 253;

using TestSupport::Utf8;

// A server process, killed if the test leaves it running.
class Server {
public:
    explicit Server(const std::string& arguments)
    {
        mStarted = mProcess.Start("\"" PARDUNE_PROGRAM "\" " + arguments);
    }
    ~Server()
    {
        if (mProcess.IsStarted()) {
            ::kill(static_cast<pid_t>(mProcess.GetId()), SIGKILL);
            int ignored = 0;
            mProcess.Wait(kWaitMs, ignored);
        }
    }
    bool Started() const { return mStarted; }
    uint32_t Pid() const { return mProcess.GetId(); }
    // The exit code, or -1000 when it did not end in time.
    int ExitCode(uint32_t timeoutMs = kWaitMs)
    {
        int code = 0;
        return mProcess.Wait(timeoutMs, code) ? code : -1000;
    }

private:
    Platform::Process mProcess;
    bool mStarted = false;
};

std::string IdArgument(const QS::WString& id) { return "DeviceID=\"" + Utf8(id) + "\""; }

class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(MakeInstanceRecord().IsNull()); }

    TempRoots mRoots;
};

TEST_F(ServerProcess, RefusesACommandLineThatNamesNoDevice)
{
    const std::string id = Utf8(kDeviceId);
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"no argument", "", kExitBadDeviceId},
        {"an empty id", "DeviceID=\"\"", kExitBadDeviceId},
        {"a short id", "DeviceID=\"DeviceID0102\"", kExitBadDeviceId},
        {"a stray character", "DeviceID=\"" + id.substr(0, 40) + "G" + id.substr(41) + "\"", kExitBadDeviceId},
        {"another prefix", "DeviceID=\"DeviceXX" + id.substr(8) + "\"", kExitBadDeviceId},
        {"a device without a record", IdArgument(MixerIdentifier(7).GetDeviceIdString()), kExitStartFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server(c.arguments);
        ASSERT_TRUE(server.Started());
        EXPECT_EQ(server.ExitCode(), c.exitCode);
    }
    EXPECT_FALSE(std::filesystem::exists(Platform::RuntimeRoot() + "/pipe/S" + id)) << "no pipes were made";
}

TEST_F(ServerProcess, OneServerPerDeviceUntilItsLastClientGoes)
{
    Server first(IdArgument(kDeviceId));
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    const int64_t handle = client.Handle();
    EXPECT_GT(handle, 0);

    // The same device again, also with its digits in lower case: the second server
    // finds the first one's mutex and leaves at once.
    std::string lower = Utf8(kDeviceId);
    for (size_t i = 8; i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    for (const std::string& id : {Utf8(kDeviceId), lower}) {
        SCOPED_TRACE(id);
        Server second("DeviceID=\"" + id + "\"");
        EXPECT_EQ(second.ExitCode(), kExitAlreadyRunning);
    }
    EXPECT_EQ(client.Handle(), handle) << "the first server serves on";

    // Not attached, so its driver is closed: it ends as soon as its client is gone.
    client.Close();
    EXPECT_EQ(first.ExitCode(), 0);
}

TEST_F(ServerProcess, EndsFiveSecondsAfterStartWhenNoClientComes)
{
    const uint64_t start = Platform::MonotonicMilliseconds();
    Server server(IdArgument(kDeviceId));
    EXPECT_EQ(server.ExitCode(10000), 0);
    const uint64_t elapsed = Platform::MonotonicMilliseconds() - start;
    EXPECT_GE(elapsed, QS::LConnectionManager::kIdleStopMs);
    EXPECT_LT(elapsed, QS::LConnectionManager::kIdleStopMs + 3000);
}

// The server on a state root that fills up: sets still take effect and reach every
// client, the event log says once which folder refused and why, nothing in the record
// is corrupted, and once there is room the value reaches its file without a new set.
TEST(ServerOnAFullDisk, ServesOnLogsOnceAndSavesWhenThereIsRoom)
{
    TempRoots roots;
    SmallDisk disk(roots.StateRoot());
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    const QS::RegistryKeyRCPtr record = MakeInstanceRecord();
    ASSERT_FALSE(record.IsNull());
    ::unsetenv("JOURNAL_STREAM"); // so the server's event-log entries reach its standard error too
    SpawnedProgram server({PARDUNE_PROGRAM, "DeviceID=" + Utf8(kDeviceId)}, SpawnedProgram::Errors::WithOutput);
    ASSERT_TRUE(server.Started());
    PipeClient setter, listener;
    ASSERT_TRUE(setter.Connect(kDeviceId));
    ASSERT_TRUE(listener.Connect(kDeviceId));
    listener.TakeConnectionState(); // its set-up is complete: it hears every change from here on
    auto stored = [&] { return StoredInt32(*record, "Param00002"); };
    auto set = [&](int32_t size) {
        ASSERT_TRUE(setter.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                                Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(size))})));
        bool heard = false;
        Bytes notice;
        while (!heard && listener.NextNotification(notice))
            for (const Record& change : RecordsOf(notice))
                heard |= change.id == 2 && change.value.ToInt32() == size;
        EXPECT_TRUE(heard) << size;
        EXPECT_EQ(RecordsOf(setter.Ask(2))[0].value.ToInt32(), size);
    };
    std::string output, line;
    // Reads the server's output (bounded) until a line holds `part`, or to its end.
    auto readUntil = [&](const std::string& part) {
        while (server.ReadLine(line, kWaitMs) == SpawnedProgram::LineEnd::Newline) {
            output += line + "\n";
            if (!part.empty() && line.find(part) != std::string::npos)
                return true;
        }
        output += line;
        line.clear();
        return false;
    };
    set(512);
    EXPECT_TRUE(WaitForStoredInt32(*record, "Param00002", 512, kWaitMs)) << "written behind the set";

    ASSERT_TRUE(disk.Fill());
    for (int32_t size : {1024, 2048, 4096})
        set(size);
    // Written behind the sets: the disk refuses them once they are tried.
    EXPECT_TRUE(readUntil("could not be saved")) << output;
    EXPECT_EQ(stored(), 512) << "the record keeps its last whole value";
    const std::filesystem::path folder = std::filesystem::canonical(roots.RegistryFolder());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    disk.Free();
    EXPECT_TRUE(WaitForStoredInt32(*record, "Param00002", 4096, 5 * PersistedValueWriter::kRetryIntervalMs + kWaitMs))
        << "saved without a new set";

    setter.Close();
    listener.Close();
    EXPECT_EQ(server.WaitExit(kWaitMs), 0);
    (void)readUntil("");
    size_t refusals = 0;
    for (size_t at = output.find("could not be saved"); at != std::string::npos;
         at = output.find("could not be saved", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 1u) << output;
    EXPECT_NE(output.find("could not be saved in " + folder.string()), std::string::npos) << output;
    EXPECT_NE(output.find("no space left on the disk"), std::string::npos) << output;
    EXPECT_EQ(output.find("Stopped without saving"), std::string::npos) << output;
}

// A close request on a full disk, a set just before it and not yet written behind: the
// server ends as ever, and says which settings it could not save, where and why.
TEST(ServerOnAFullDisk, ACloseRequestLogsWhatCouldNotBeSaved)
{
    TempRoots roots;
    SmallDisk disk(roots.StateRoot());
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    const QS::RegistryKeyRCPtr record = MakeInstanceRecord();
    ASSERT_FALSE(record.IsNull());
    ::unsetenv("JOURNAL_STREAM"); // so the server's event-log entries reach its standard error too
    SpawnedProgram server({PARDUNE_PROGRAM, "DeviceID=" + Utf8(kDeviceId)}, SpawnedProgram::Errors::WithOutput);
    ASSERT_TRUE(server.Started());
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    ASSERT_TRUE(disk.Fill());
    ASSERT_TRUE(client.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                            Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(1024))})));
    ASSERT_EQ(RecordsOf(client.Ask(2))[0].value.ToInt32(), 1024);
    server.Signal(SIGTERM);

    EXPECT_EQ(server.WaitExit(kWaitMs), 0);
    std::string output, line;
    while (server.ReadLine(line, kWaitMs) == SpawnedProgram::LineEnd::Newline)
        output += line + "\n";
    output += line;
    const std::filesystem::path folder = std::filesystem::canonical(roots.RegistryFolder());
    EXPECT_NE(output.find("could not be saved in " + folder.string()), std::string::npos) << output;
    EXPECT_NE(output.find("Stopped without saving the device's settings Param00002"), std::string::npos) << output;
    EXPECT_NE(StoredInt32(*record, "Param00002"), 1024);
}

// A server killed in the middle of a stream of sets (its values written behind them)
// leaves every value of the record whole, each holding one of the values sent: a crash
// may lose the last changes, never a value.
TEST_F(ServerProcess, AKilledServerLeavesEveryValueWholeAndOneOfThoseSent)
{
    const QS::RegistryKeyRCPtr record = MakeInstanceRecord();
    ASSERT_FALSE(record.IsNull());
    std::set<int32_t> sent;
    int32_t next = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const int32_t first = next + 1;
        Server server(IdArgument(kDeviceId));
        ASSERT_TRUE(server.Started());
        PipeClient client;
        ASSERT_TRUE(client.Connect(kDeviceId));
        // Each set answered by a read of it, so the stream runs at the server's pace.
        auto send = [&] {
            ++next;
            sent.insert(next);
            ASSERT_TRUE(client.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                                    Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(next)),
                                            QS::ParamValue(QS::ParamDescriptor(11), Int32(next))})));
            ASSERT_EQ(RecordsOf(client.Ask(11))[0].value.ToInt32(), next);
        };
        // Until this server has written some of them: its writes are under way.
        auto written = [&] {
            return StoredInt32(*record, "Param00002") >= first && StoredInt32(*record, "Param00011") >= first;
        };
        const uint64_t deadline = Platform::MonotonicMilliseconds() + kWaitMs;
        while (!written() && Platform::MonotonicMilliseconds() < deadline)
            ASSERT_NO_FATAL_FAILURE(send());
        ASSERT_TRUE(written());
        // Then on for a while, a different while each round.
        for (int i = 0; i < 40 + 37 * round; ++i)
            ASSERT_NO_FATAL_FAILURE(send());
        ASSERT_EQ(::kill(static_cast<pid_t>(server.Pid()), SIGKILL), 0);
        EXPECT_EQ(server.ExitCode(), 128 + SIGKILL);
        client.Close();

        QS::StringArrayT<QS::WChar, char> names;
        ASSERT_EQ(record->GetValueNames(names), QS::QS_S_OK);
        for (uint32_t i = 0; i < names.GetCount(); ++i) {
            QS::Variant value;
            EXPECT_EQ(record->GetValue(names[i], value), QS::QS_S_OK) << "whole: " << QS::NString(names[i]).GetString();
        }
        for (const char* name : {"Param00002", "Param00011"})
            EXPECT_TRUE(sent.count(StoredInt32(*record, name)) == 1) << name << " " << StoredInt32(*record, name);
        EXPECT_EQ(StoredInt32(*record, "Version"), 1);
    }
}

#ifdef DRIVER_HOST_PROGRAM

// The record of the mixer the host serves, as the service writes it at the arrival.
QS::RegistryKeyRCPtr AttachHostsMixer()
{
    const std::string path = PublishedControlFilterPath();
    if (path.empty())
        return nullptr;
    QS::RegistryKeyRCPtr product = Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
    return Obrelle::AttachInstance(*product, QS::WString(path.c_str()));
}

TEST_F(ServerProcess, ServesTheMixerToEveryClient)
{
    DriverHostProcess host;
    ASSERT_TRUE(host.IsReady());
    QS::RegistryKeyRCPtr record = AttachHostsMixer();
    ASSERT_FALSE(record.IsNull());

    Server server(IdArgument(kDeviceId));
    PipeClient setter, listener;
    ASSERT_TRUE(setter.Connect(kDeviceId));
    ASSERT_TRUE(listener.Connect(kDeviceId));
    // A connect returns before the server has taken the connection in: once the
    // listener is answered, it hears what the setter causes.
    ASSERT_GT(listener.Handle(), 0);
    // The driver is open: the connection state says so.
    const std::vector<Record> state = RecordsOf(setter.Ask(QS::kPipeCommandConnectionState));
    ASSERT_EQ(state.size(), 1u);
    EXPECT_TRUE(state[0].value.ToBool());
    // Every client is told the new state; the driver's own changes as it opens may come
    // before it.
    for (PipeClient* client : {&setter, &listener}) {
        bool told = false;
        for (int notices = 0; notices < 8 && !told; ++notices) {
            Bytes notice;
            ASSERT_TRUE(client->NextNotification(notice));
            told = IdsOf(notice) == std::vector<int32_t>{QS::kPipeCommandConnectionState};
        }
        EXPECT_TRUE(told);
    }

    // A buffer size set by one client reaches the driver and every client hears it.
    const int32_t size = RecordsOf(setter.Ask(2))[0].value.ToInt32() == 128 ? 256 : 128;
    ASSERT_TRUE(setter.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                            Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(size))})));
    for (PipeClient* client : {&setter, &listener}) {
        bool heard = false;
        Bytes notice;
        while (!heard && client->NextNotification(notice))
            for (const Record& record : RecordsOf(notice))
                heard |= record.id == 2 && record.value.ToInt32() == size;
        EXPECT_TRUE(heard);
    }
    EXPECT_EQ(RecordsOf(listener.Ask(2))[0].value.ToInt32(), size);

    // While the driver is open the server stays, with or without clients; once the
    // mixer is gone and so are its clients, it ends.
    setter.Close();
    listener.Close();
    EXPECT_EQ(server.ExitCode(300), -1000);
    PipeClient late;
    ASSERT_TRUE(late.Connect(kDeviceId));
    EXPECT_GT(late.Handle(), 0);
    Obrelle::DetachInstance(*record);
    late.Close();
    EXPECT_EQ(server.ExitCode(), 0);
}

// A close request (the service manager's SIGTERM, Ctrl+C) ends a server whose driver is
// open and whose client is connected as the going of its last client would: the value
// set just before, not yet written behind the set, is on disk when the server has ended.
TEST_F(ServerProcess, ACloseRequestEndsTheServerWithWhatWasSetSaved)
{
    DriverHostProcess host;
    ASSERT_TRUE(host.IsReady());
    QS::RegistryKeyRCPtr record = AttachHostsMixer();
    ASSERT_FALSE(record.IsNull());
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server(IdArgument(kDeviceId));
        ASSERT_TRUE(server.Started());
        PipeClient client;
        ASSERT_TRUE(client.Connect(kDeviceId));
        ASSERT_TRUE(RecordsOf(client.Ask(QS::kPipeCommandConnectionState))[0].value.ToBool()) << "the driver is open";
        const int32_t size = RecordsOf(client.Ask(2))[0].value.ToInt32() == 128 ? 256 : 128;
        ASSERT_TRUE(client.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                                Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(size))})));
        ASSERT_EQ(RecordsOf(client.Ask(2))[0].value.ToInt32(), size);
        ASSERT_EQ(::kill(static_cast<pid_t>(server.Pid()), c.signal), 0);

        EXPECT_EQ(server.ExitCode(), 0);
        EXPECT_EQ(StoredInt32(*record, "Param00002"), size);
        EXPECT_TRUE(client.WaitUntilDropped());
    }
}

// The driver host ends while the record still says "Attached": the clients hear that
// the device is not connected, and the server ends with its last client.
TEST_F(ServerProcess, AServerWhoseDriverHostEndsEndsWithItsClients)
{
    DriverHostProcess host;
    ASSERT_TRUE(host.IsReady());
    ASSERT_FALSE(AttachHostsMixer().IsNull());
    Server server(IdArgument(kDeviceId));
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    ASSERT_TRUE(RecordsOf(client.Ask(QS::kPipeCommandConnectionState))[0].value.ToBool());

    host.Kill();
    bool heard = false;
    Bytes notice;
    while (!heard && client.NextNotification(notice, kDriverWaitMs))
        for (const Record& record : RecordsOf(notice))
            heard |= record.id == kParamDeviceAvailable && !record.value.ToBool();
    EXPECT_TRUE(heard);
    EXPECT_FALSE(RecordsOf(client.Ask(QS::kPipeCommandConnectionState))[0].value.ToBool());
    client.Close();
    EXPECT_EQ(server.ExitCode(kDriverWaitMs), 0);
}

// A process's threads and open descriptors, as the system counts them.
struct Usage {
    size_t threads = 0;
    size_t descriptors = 0;
};

Usage UsageOf(uint32_t pid)
{
    Usage usage;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:"))
            usage.threads = std::stoul(line.substr(8));
    std::error_code ignored;
    for (std::filesystem::directory_iterator entry(folder + "/fd", ignored), end; entry != end; entry.increment(ignored))
        ++usage.descriptors;
    return usage;
}

// Whether the client hears parameter `id` take `value` before its notifications stop.
bool Hears(PipeClient& client, int32_t id, int32_t value)
{
    Bytes notice;
    while (client.NextNotification(notice))
        for (const Record& record : RecordsOf(notice))
            if (record.id == id && record.value.ToInt32() == value)
                return true;
    return false;
}

constexpr size_t kFloodBound = QS::LConnectionManager::kDefaultClientsPerUser;
constexpr size_t kFloodShare = QS::LConnectionManager::kMaxHalfMadePerUser;
constexpr size_t kFloodComplete = 100;
constexpr size_t kFloodHalfMade = 500;

// Connects more clients than one user may have, telling 'b' at the bound and then how
// many were served; then keeps five hundred half-made connections open, making them
// again as the server drops them, telling 'h' once it has, until told 'q'.
TEST_PEER(ClientFlood, test)
{
    std::vector<std::unique_ptr<PipeClient>> clients;
    size_t served = 0;
    for (size_t i = 0; i < kFloodComplete; ++i) {
        clients.push_back(std::make_unique<PipeClient>());
        PipeClient& client = *clients.back();
        Bytes reply;
        if (!client.Connect(kDeviceId))
            return 1;
        // A refused client's pipes close: no reply comes.
        served += client.Send(QS::PipeMessageKind::SyncRequest, QS::kPipeCommandClientHandle, QS::Variant()) &&
                          client.NextReply(reply)
                      ? 1
                      : 0;
        if (served == kFloodBound && i + 1 == kFloodBound && (!test.Tell('b') || test.Hear() != 'n'))
            return 2;
    }
    test.Tell(static_cast<char>(served));
    // Half-made connections, made again whenever the server drops them.
    std::vector<Platform::PipeConnection> halves(kFloodHalfMade);
    const auto reopen = [&] {
        for (Platform::PipeConnection& half : halves)
            if (!half.IsOpen() || half.HasPeerHungUp())
                (void)Platform::ConnectPipe(QS::CommandPipeName(QS::SanitizeDeviceId(kDeviceId)).GetString(),
                                            Platform::PipeMode::Message, half);
    };
    reopen();
    if (!WaitUntil([&] { return CountHungUp(halves) >= kFloodHalfMade - kFloodShare; }))
        return 3;
    test.Tell('h');
    for (;;) {
        const char word = test.Hear(1000);
        if (word == 'q')
            return 0;
        if (word != 0)
            return 4;
        reopen();
    }
}

TEST_F(ServerProcess, AHostileUserHoldsUpNoOtherClient)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the flood runs as another user, which only root can become";
    DriverHostProcess host;
    ASSERT_TRUE(host.IsReady());
    QS::RegistryKeyRCPtr record = AttachHostsMixer();
    ASSERT_FALSE(record.IsNull());
    // Started as a service is, with 1024 open descriptors of a larger allowance: the
    // clients the flood may have would use up the 1024.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlimit own = files;
    files.rlim_cur = 1024;
    files.rlim_max = std::max<rlim_t>(own.rlim_max, 16384);
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
        files.rlim_max = own.rlim_max; // an administrator without the right to raise it
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    Server server(IdArgument(kDeviceId));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    // A client of the administrator's, there before the flood.
    PipeClient resident;
    ASSERT_TRUE(resident.Connect(kDeviceId));
    resident.TakeConnectionState();
    const Usage quiet = UsageOf(server.Pid());

    PeerProcess flood(ClientFlood, kNobody);

    // What the flood's clients cost, measured when they reach the bound; whatever the
    // flood does past it must cost nothing more than the half-made share. Each step
    // sets up dozens of clients, so it has a few waits' time.
    constexpr uint32_t kStepMs = 4 * kWaitMs;
    ASSERT_EQ(flood.Hear(kStepMs), 'b') << "the flood ended with " << flood.WaitExit();
    const Usage atBound = UsageOf(server.Pid());
    flood.Tell('n');
    EXPECT_EQ(static_cast<size_t>(flood.Hear(kStepMs)), kFloodBound) << "clients of the flood served";
    ASSERT_EQ(flood.Hear(kStepMs), 'h') << "the flood ended with " << flood.WaitExit();
    const Usage flooded = UsageOf(server.Pid());
    constexpr size_t kSlack = 8;
    EXPECT_LE(flooded.threads, atBound.threads + kSlack);
    EXPECT_LE(flooded.descriptors, atBound.descriptors + kFloodShare + kSlack);

    // A client of the administrator's is served at once, its set is heard by every
    // client of its own, while the flood goes on.
    const uint64_t start = Platform::MonotonicMilliseconds();
    PipeClient newcomer;
    ASSERT_TRUE(newcomer.Connect(kDeviceId));
    EXPECT_GT(newcomer.Handle(), 0);
    EXPECT_LT(Platform::MonotonicMilliseconds() - start, 1000u * kSlowdown) << "the newcomer waited behind the flood";
    const int32_t size = RecordsOf(newcomer.Ask(2))[0].value.ToInt32() == 128 ? 256 : 128;
    ASSERT_TRUE(newcomer.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                              Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(size))})));
    EXPECT_TRUE(Hears(newcomer, 2, size));
    EXPECT_TRUE(Hears(resident, 2, size));

    // Once the flood and the newcomer are gone, so is all they cost.
    flood.Tell('q');
    EXPECT_EQ(flood.WaitExit(), 0);
    newcomer.Close();
    Usage after;
    EXPECT_TRUE(WaitUntil([&] {
        after = UsageOf(server.Pid());
        return after.threads <= quiet.threads && after.descriptors <= quiet.descriptors;
    })) << after.threads << " threads and " << after.descriptors << " descriptors, against " << quiet.threads << " and "
        << quiet.descriptors << " before the flood";

    Obrelle::DetachInstance(*record);
    resident.Close();
    EXPECT_EQ(server.ExitCode(), 0);
}

#endif

} // namespace ServerProcessE2ETests
