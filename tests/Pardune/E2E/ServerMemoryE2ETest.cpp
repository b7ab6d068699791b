// The server program against clients that stop reading: a client that falls behind is
// dropped before the messages waiting for it hold more than its bound, a user's clients
// together hold no more than the user's bound, the memory comes back after a drop, and
// every other client is served throughout. The figures are the server process's
// resident memory, as the system counts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/ServerApp/ClientConnection.h"
#include "Pardune/Unit/PeerProcess.h"
#include "Pardune/Unit/PipeTestSupport.h"
#include "Platform/TempRoots.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/TestText.h"

#if defined(DRIVER_HOST_PROGRAM) && defined(PARDUNE_PROGRAM)
#include "Pardune/E2E/DriverHostProcess.h"

namespace ServerMemoryE2ETests {

using namespace TestSupport;

constexpr size_t kMiB = 1u << 20;
constexpr size_t kClientBound = QS::LClientConnection::kMaxQueuedNotificationBytes;
constexpr size_t kUserBound = QS::LClientConnection::kMaxQueuedNotificationBytesPerUser;
// What the server may hold besides the waiting messages: its threads' stacks as they
// are touched, the heap's own slack.
constexpr size_t kSlack = 8 * kMiB;
// The hardware configuration: a value the server keeps itself, so every new one is a
// change that needs no driver.
constexpr int32_t kHardwareConfig = 11;
// A sanitizer's allocator keeps freed memory in quarantine and the shadow of every byte
// beside it: the process's resident memory says nothing of the server's own there.
constexpr bool kFiguresHold = !kSanitizerBuild;

// A line of /proc/<pid>/status in bytes ("VmRSS" now, "VmHWM" the peak since the last
// ResetPeak); 0 when it cannot be read.
size_t StatusBytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoul(line.substr(field.size() + 1)) * 1024;
    return 0;
}
size_t Resident(pid_t pid) { return StatusBytes(pid, "VmRSS"); }
size_t Peak(pid_t pid) { return StatusBytes(pid, "VmHWM"); }
// Starts the peak afresh from the resident memory now.
bool ResetPeak(pid_t pid)
{
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

std::string MiB(size_t bytes) { return std::to_string(static_cast<double>(bytes) / kMiB) + " MiB"; }

// The driver host with the mixer attached and the server program serving it.
class ServedMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHost.IsReady());
        const std::string filter = PublishedControlFilterPath();
        ASSERT_FALSE(filter.empty());
        const QS::RegistryKeyRCPtr product = Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
        mRecord = Obrelle::AttachInstance(*product, QS::WString(filter.c_str()));
        ASSERT_FALSE(mRecord.IsNull());
        mServer = std::make_unique<SpawnedProgram>(std::vector<std::string>{PARDUNE_PROGRAM, "DeviceID=" + Utf8(kDeviceId)});
        ASSERT_TRUE(mServer->Started());
    }
    void TearDown() override
    {
        if (!mRecord.IsNull())
            Obrelle::DetachInstance(*mRecord);
    }
    pid_t ServerPid() const { return mServer->Pid(); }

    TempRoots mRoots;
    DriverHostProcess mHost;
    QS::RegistryKeyRCPtr mRecord;
    std::unique_ptr<SpawnedProgram> mServer;
};

TEST_F(ServedMixer, AClientThatReadsNothingIsDroppedWithinItsBoundAndTheMemoryComesBack)
{
    // One read, and from then on nothing.
    PipeClient stuck;
    ASSERT_TRUE(stuck.Connect(kDeviceId));
    ASSERT_GT(stuck.Handle(), 0);
    // Sets as fast as the server takes them, its own changes read as they come.
    PipeClient setter;
    ASSERT_TRUE(setter.Connect(kDeviceId));
    ASSERT_GT(setter.Handle(), 0);
    const size_t start = Resident(ServerPid());
    ASSERT_GT(start, 0u);
    ASSERT_TRUE(ResetPeak(ServerPid()));
    std::atomic<bool> done{false};
    std::thread drain([&] {
        Bytes notice;
        while (!done.load())
            (void)setter.NextNotification(notice, 50);
    });
    // At the server's pace: the command pipe takes a set once the server has room for it.
    const uint64_t deadline = Platform::MonotonicMilliseconds() + DeadlineMs(60000);
    bool sent = true;
    for (int32_t value = 1; sent && !stuck.Notifications().HasPeerHungUp() && Platform::MonotonicMilliseconds() < deadline;
         ++value)
        sent = setter.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                           Values({QS::ParamValue(QS::ParamDescriptor(kHardwareConfig), Int32(value))}));
    const bool dropped = stuck.Notifications().HasPeerHungUp();
    const size_t peak = Peak(ServerPid());
    done.store(true);
    drain.join();
    ASSERT_TRUE(sent) << "the setter lost the server";
    ASSERT_TRUE(dropped) << "the client that reads nothing was never dropped";
    EXPECT_TRUE(stuck.WaitUntilDropped());
    // The setter is served on.
    EXPECT_EQ(IdsOf(setter.Ask(kHardwareConfig)), std::vector<int32_t>{kHardwareConfig});
    if (!kFiguresHold)
        return;
    EXPECT_LE(peak, start + 2 * kClientBound + kSlack) << "from " << MiB(start) << " to " << MiB(peak);
    size_t now = 0;
    EXPECT_TRUE(WaitUntil([&] { return (now = Resident(ServerPid())) <= start + kSlack; }, 2000))
        << "from " << MiB(start) << ", " << MiB(now) << " 2 s after the drop";
}

// How long the user's clients ask and never read.
constexpr uint64_t kFloodMs = 20000;
constexpr size_t kFloodClients = 4;

// Connects kFloodClients clients, each with its connection state, so that the server
// answers their asynchronous requests; tells 'r', then asks each for one parameter
// asynchronously, a thousand times a second, reading nothing, until told 'q'. A client
// the server drops asks no more. Enough answers for a server that kept a page for each
// to hold hundreds of megabytes, without taking the whole machine from the other tests.
constexpr uint32_t kAskEveryMs = 1;
TEST_PEER(AsyncReadersThatNeverRead, test)
{
    std::vector<std::unique_ptr<PipeClient>> clients;
    for (size_t i = 0; i < kFloodClients; ++i) {
        clients.push_back(std::make_unique<PipeClient>());
        Bytes reply;
        if (!clients.back()->Connect(kDeviceId) ||
            !clients.back()->Send(QS::PipeMessageKind::SyncRequest, QS::kPipeCommandConnectionState, QS::Variant()) ||
            !clients.back()->NextReply(reply))
            return 1;
    }
    test.Tell('r');
    std::vector<bool> served(kFloodClients, true);
    for (size_t round = 0;; ++round) {
        for (size_t i = 0; i < kFloodClients; ++i)
            if (served[i])
                served[i] = clients[i]->Send(QS::PipeMessageKind::AsyncRequest, kHardwareConfig, QS::Variant());
        if (round % 64 == 0 && test.Hear(0) == 'q')
            return 0;
        Platform::SleepMilliseconds(kAskEveryMs);
    }
}

TEST_F(ServedMixer, AUsersClientsThatNeverReadTheirAnswersHoldNoMoreThanTheUsersBound)
{
    if (::geteuid() != 0)
        QS_SKIP_OR_FAIL_IN_CI("the clients run as another user, which only root can become");
    PipeClient reader;
    ASSERT_TRUE(reader.Connect(kDeviceId));
    ASSERT_GT(reader.Handle(), 0);
    const size_t start = Resident(ServerPid());
    ASSERT_GT(start, 0u);
    ASSERT_TRUE(ResetPeak(ServerPid()));

    PeerProcess flood(AsyncReadersThatNeverRead, kNobody);
    ASSERT_EQ(flood.Hear(), 'r') << "the clients ended with " << flood.WaitExit();
    // Another client's reads are answered throughout, each within PipeClient's bound.
    constexpr uint32_t kReadEveryMs = 10;
    const uint64_t floodStart = Platform::MonotonicMilliseconds();
    size_t answered = 0;
    while (Platform::MonotonicMilliseconds() - floodStart < kFloodMs) {
        const std::vector<Record> records = RecordsOf(reader.Ask(kHardwareConfig));
        ASSERT_EQ(records.size(), 1u) << "after " << answered << " reads";
        ++answered;
        Platform::SleepMilliseconds(kReadEveryMs);
    }
    const size_t peak = Peak(ServerPid());
    flood.Tell('q');
    EXPECT_EQ(flood.WaitExit(), 0);
    if (kFiguresHold) {
        EXPECT_LE(peak, start + kUserBound + kSlack) << "from " << MiB(start) << " to " << MiB(peak);
    }
}

} // namespace ServerMemoryE2ETests

#endif
