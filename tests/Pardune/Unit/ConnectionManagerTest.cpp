// Clients of a running connection manager: set-up, fan-out, slow and vanishing
// clients, and the stop rules that do not need the five-second idle wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "Lissek/Device/DeviceLocal.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Pardune/Unit/PeerProcess.h"
#include "Pardune/Unit/PipeTestSupport.h"
#include "Pardune/Unit/ServerTestSupport.h"
#include "Platform/ResourceExhaustion.h"
#include "tests/Platform/ForkedProbe.h"

namespace ConnectionManagerTests {

using namespace TestSupport;
using QS::ParamDescriptor;
using QS::ParamValue;

QS::ParamValues Change(int32_t id, const QS::Variant& value) { return Values({ParamValue(ParamDescriptor(id), value)}); }

class ConnectionManager : public ::testing::Test {
protected:
    RunningServer mServer;
};

TEST_F(ConnectionManager, EveryClientGetsEveryChangeOnce)
{
    constexpr size_t kClients = 64;
    std::vector<std::unique_ptr<PipeClient>> clients;
    for (size_t i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<PipeClient>());
        ASSERT_TRUE(clients.back()->Connect(kDeviceId)) << i;
        // Its first request, as the client library makes at once: a user's clients that
        // send none are set-ups the server bounds.
        ASSERT_GT(clients.back()->Handle(), 0) << i;
    }
    ASSERT_TRUE(mServer.WaitForClients(kClients, true));

    ASSERT_TRUE(clients[17]->Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                                  Values({ParamValue(ParamDescriptor(2), Int32(512))})));
    // The set is handled before the answer to the next question, and a second change
    // after it marks the end: whatever comes before that is what the set sent.
    clients[17]->Ask(QS::kPipeCommandClientHandle);
    mServer.Device().Report(Change(9, Int32(1)));
    for (size_t i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        std::vector<Record> heard;
        Bytes notice;
        while ((heard.empty() || heard.back().id != 9) && clients[i]->NextNotification(notice))
            for (const Record& record : RecordsOf(notice))
                heard.push_back(record);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].id, 2);
        EXPECT_EQ(heard[0].value.ToInt32(), 512);
    }
}

// Whether the process may hold `count` descriptors, raising its own limit up to the
// system's where it has to.
bool RoomForDescriptors(rlim_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= count)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count)
        return false;
    limit.rlim_cur = count;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(ConnectionManagerFanOut, EveryOneOfManyClientsGetsASetOnceAndInOrder)
{
    constexpr size_t kClients = 256;
    // Both ends of both pipes of every client live in this process.
    if (!RoomForDescriptors(4 * kClients + 256))
        GTEST_SKIP() << "the process may not hold the descriptors of " << kClients << " clients";
    RunningServer server(kClients);
    std::vector<std::unique_ptr<PipeClient>> clients;
    for (size_t i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<PipeClient>());
        ASSERT_TRUE(clients.back()->Connect(kDeviceId)) << i;
        ASSERT_GT(clients.back()->Handle(), 0) << i; // its first request, as above
    }
    ASSERT_TRUE(server.WaitForClients(kClients, true));

    // A change before the set and one after it. Changes that wait may merge, but a
    // merged message lists its records by id, so the ids rise with the order of events
    // and whatever merges still reads in order.
    constexpr int32_t kBefore = 1, kSet = 2, kAfter = 3;
    server.Device().Report(Change(kBefore, Int32(10)));
    ASSERT_TRUE(clients[kClients / 3]->Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                                            Values({ParamValue(ParamDescriptor(kSet), Int32(512))})));
    // The set is handled before the answer to the next question.
    clients[kClients / 3]->Ask(QS::kPipeCommandClientHandle);
    server.Device().Report(Change(kAfter, Int32(30)));
    for (size_t i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        std::vector<Record> heard;
        Bytes notice;
        while ((heard.empty() || heard.back().id != kAfter) && clients[i]->NextNotification(notice))
            for (const Record& record : RecordsOf(notice))
                heard.push_back(record);
        ASSERT_EQ(heard.size(), 3u);
        EXPECT_EQ(heard[0].id, kBefore);
        EXPECT_EQ(heard[1].id, kSet);
        EXPECT_EQ(heard[1].value.ToInt32(), 512);
        EXPECT_EQ(heard[2].id, kAfter);
        EXPECT_FALSE(clients[i]->NextNotification(notice, 0)) << "more than was sent";
    }
}

TEST_F(ConnectionManager, ASlowReaderGetsEveryMessageWholeAndInOrder)
{
    PipeClient slow, reader;
    ASSERT_TRUE(slow.Connect(kDeviceId));
    ASSERT_TRUE(reader.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(2));
    // Far more than the slow client's pipe holds, yet within its bound: the pipe fills
    // in the middle of a message, whose rest must go out before anything newer. The
    // reader takes each change before the next is reported, so none merge.
    const std::string big(60 * 1024, 'x');
    const auto text = [&](int32_t round) { return std::to_string(round) + big + std::to_string(round); };
    constexpr int32_t kMessages = 40;
    static_assert(kMessages * 61 * 1024 < QS::LClientConnection::kMaxQueuedNotificationBytes);
    for (int32_t round = 0; round < kMessages; ++round) {
        mServer.Device().Report(Change(7, Text(text(round).c_str())));
        Bytes notice;
        ASSERT_TRUE(reader.NextNotification(notice)) << round;
    }
    for (int32_t round = 0; round < kMessages; ++round) {
        Bytes notice;
        ASSERT_TRUE(slow.NextNotification(notice)) << round;
        const std::vector<Record> records = RecordsOf(notice);
        ASSERT_EQ(records.size(), 1u) << round;
        EXPECT_EQ(std::string(records[0].value.GetString()), text(round)) << round;
    }
    EXPECT_TRUE(mServer.WaitForClients(2, true)) << "the slow client was dropped";
}

TEST_F(ConnectionManager, ChangesThatArriveWhileOthersWaitAreMerged)
{
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(1));
    {
        // While the fan-out is held, the changes queue up behind each other.
        QS::MutexGuard hold(mServer.Manager().GetLock());
        for (int32_t value : {1, 2, 3})
            mServer.Device().Report(Change(5, Int32(value)));
        mServer.Device().Report(Change(6, Int32(60)));
    }
    Bytes notice;
    ASSERT_TRUE(client.NextNotification(notice));
    const std::vector<Record> records = RecordsOf(notice);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 5);
    EXPECT_EQ(records[0].value.ToInt32(), 3) << "one record, the latest value";
    EXPECT_EQ(records[1].id, 6);
}

TEST_F(ConnectionManager, ChangesKeepTheirOrder)
{
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(1));
    // Two pool threads may take the jobs in either order, and values may merge; what a
    // client hears must still never go back to an older value.
    constexpr int32_t kLast = 299;
    for (int32_t value = 0; value <= kLast; ++value)
        mServer.Device().Report(Change(5, Int32(value)));
    std::vector<int32_t> heard;
    Bytes notice;
    while ((heard.empty() || heard.back() != kLast) && client.NextNotification(notice))
        for (const Record& record : RecordsOf(notice))
            heard.push_back(record.value.ToInt32());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), kLast);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << "an older value came after a newer one";
    EXPECT_EQ(std::adjacent_find(heard.begin(), heard.end()), heard.end()) << "a value came twice";
}

TEST_F(ConnectionManager, ConnectionStateGoesPastPendingChanges)
{
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(1));
    {
        QS::MutexGuard hold(mServer.Manager().GetLock());
        mServer.Device().Report(Change(5, Int32(1)));
        mServer.Device().Report(Change(6, Int32(1)));
        mServer.Device().Report(Change(QS::kPipeCommandConnectionState, Int32(1)));
    }
    // The two changes wait for the jobs behind them; the state, last in line, goes out
    // at once and the waiting changes follow it, none left behind.
    Bytes notice;
    ASSERT_TRUE(client.NextNotification(notice));
    EXPECT_EQ(IdsOf(notice), std::vector<int32_t>{QS::kPipeCommandConnectionState});
    ASSERT_TRUE(client.NextNotification(notice));
    EXPECT_EQ(IdsOf(notice), (std::vector<int32_t>{5, 6}));
}

TEST_F(ConnectionManager, AStuckClientIsDroppedAndHoldsUpNobody)
{
    PipeClient stuck, reader;
    ASSERT_TRUE(stuck.Connect(kDeviceId));
    ASSERT_TRUE(reader.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(2));
    // Large changes, one at a time: the reader takes each, the stuck client none, until
    // what waits for it passes its limit.
    const std::string big(64 * 1024, 'x');
    const size_t rounds = QS::LClientConnection::kMaxQueuedNotificationBytes / big.size() + 16;
    for (size_t round = 0; round < rounds; ++round) {
        mServer.Device().Report(Change(7, Text((big + std::to_string(round)).c_str())));
        Bytes notice;
        ASSERT_TRUE(reader.NextNotification(notice)) << round;
        ASSERT_EQ(RecordsOf(notice).size(), 1u);
    }
    EXPECT_TRUE(mServer.WaitForClients(1, true));
    // What the stuck client gets before its end is whole messages only.
    std::vector<Record> records;
    Bytes notice;
    size_t whole = 0;
    while (stuck.NextNotification(notice, 1000)) {
        ASSERT_EQ(RecordsOf(notice).size(), 1u);
        ++whole;
    }
    EXPECT_LT(whole, rounds);
    EXPECT_TRUE(stuck.WaitUntilDropped());
}

TEST_F(ConnectionManager, AUsersClientsTogetherHoldNoMoreThanTheUsersBound)
{
    // Five clients of this process's user read nothing; a sixth takes each change
    // before the next is reported, so none merge and every message waits for all five.
    constexpr size_t kStuck = 5;
    constexpr size_t kText = 32 * 1024;
    // What one such message costs a queue: about its text, and well within a KiB more.
    constexpr size_t kChargeLow = kText, kChargeHigh = kText + 1024;
    // Messages a stuck client's pipe may take before any waits for it.
    constexpr size_t kInPipe = 8;
    constexpr size_t kUserBound = QS::LClientConnection::kMaxQueuedNotificationBytesPerUser;
    // After this many the five together have passed the user's bound, while four of them
    // would not have, nor would any one pass its own.
    constexpr size_t kRounds = kUserBound / (kStuck * kChargeLow) + kInPipe + 1;
    static_assert((kStuck - 1) * kRounds * kChargeHigh < kUserBound);
    static_assert(kRounds * kChargeHigh < QS::LClientConnection::kMaxQueuedNotificationBytes);

    std::vector<std::unique_ptr<PipeClient>> stuck;
    for (size_t i = 0; i < kStuck; ++i) {
        stuck.push_back(std::make_unique<PipeClient>());
        ASSERT_TRUE(stuck.back()->Connect(kDeviceId)) << i;
    }
    PipeClient reader;
    ASSERT_TRUE(reader.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(kStuck + 1));
    const std::string text(kText, 'x');
    size_t heard = 0;
    ::testing::internal::CaptureStderr();
    for (size_t round = 0; round < kRounds; ++round) {
        mServer.Device().Report(Change(7, Text((text + std::to_string(round)).c_str())));
        Bytes notice;
        if (!reader.NextNotification(notice))
            break;
        ++heard;
    }
    const auto droppedCount = [&] {
        return std::count_if(stuck.begin(), stuck.end(),
                             [](const std::unique_ptr<PipeClient>& client) { return client->Notifications().HasPeerHungUp(); });
    };
    // The one that took the user past the bound is dropped, and no other client.
    EXPECT_TRUE(WaitUntil([&] { return droppedCount() == 1; }));
    EXPECT_TRUE(mServer.WaitForClients(kStuck, true));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(heard, kRounds) << "the reader was not served";
    EXPECT_EQ(droppedCount(), 1);

    // Told once, with the user and what its clients would have held.
    const std::string drop = "Pardune: dropping a client of user " + std::to_string(::getuid()) +
                             ": the messages waiting for its clients would hold ";
    const size_t at = told.find(drop);
    ASSERT_NE(at, std::string::npos) << told;
    EXPECT_EQ(told.find(drop, at + 1), std::string::npos) << told;
    EXPECT_GT(std::stoull(told.substr(at + drop.size())), kUserBound) << told;
}

TEST_F(ConnectionManager, TheRequestsWaitingForAnAnswerHoldOnlySoMuchOfTheirSubAddresses)
{
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    // Before its connection state a client's asynchronous requests wait. These name one
    // parameter with distinct sub-addresses of a KiB each: more in all than is kept.
    const std::string address(1024, 'a');
    constexpr int32_t kRequests = 200;
    for (int32_t i = 0; i < kRequests; ++i)
        ASSERT_TRUE(client.Send(QS::PipeMessageKind::AsyncRequest, 5, Text((address + std::to_string(i)).c_str())));
    client.TakeConnectionState();
    Bytes answer;
    ASSERT_TRUE(client.NextNotification(answer));
    const std::vector<Record> records = RecordsOf(answer);
    size_t bytes = 0;
    for (const Record& record : records)
        bytes += record.subAddress.GetSerializedSize();
    EXPECT_FALSE(records.empty());
    EXPECT_LT(records.size(), static_cast<size_t>(kRequests));
    EXPECT_LE(bytes, QS::LClientConnection::kMaxOutstandingSubAddressBytes);
}

TEST_F(ConnectionManager, AClientLeavingMidMessageTakesNothingDown)
{
    for (int round = 0; round < 3; ++round) {
        PipeClient leaving;
        ASSERT_TRUE(leaving.Connect(kDeviceId));
        ASSERT_TRUE(leaving.Send(Words({4000, 2, -7, 3988, 1, 16})));
        leaving.Close();
    }
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    EXPECT_EQ(IdsOf(client.Ask(QS::kPipeCommandClientHandle)), std::vector<int32_t>{-3});
    EXPECT_TRUE(mServer.WaitForClients(1, true));
}

std::string CommandPipe() { return QS::CommandPipeName(QS::SanitizeDeviceId(kDeviceId)).GetString(); }
std::string NotificationPipe() { return QS::NotificationPipeName(QS::SanitizeDeviceId(kDeviceId)).GetString(); }

// Opens only the command pipe and stays.
TEST_PEER(HalfConnected, test)
{
    PipeClient client;
    test.Tell(client.ConnectCommandPipe(kDeviceId) ? 'y' : 'n');
    return test.Hear() == 'q' ? 0 : 1;
}

TEST_F(ConnectionManager, AHalfConnectedClientHoldsUpOnlyItself)
{
    PeerProcess halfway(HalfConnected);
    ASSERT_EQ(halfway.Hear(), 'y');

    // Well within the other's time to connect its second pipe, this one is served.
    const uint64_t start = Platform::MonotonicMilliseconds();
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    EXPECT_EQ(IdsOf(client.Ask(QS::kPipeCommandClientHandle)), std::vector<int32_t>{-3});
    EXPECT_LT(Platform::MonotonicMilliseconds() - start, QS::LConnectionManager::kSetupTimeoutMs);
    halfway.Tell('q');
    EXPECT_EQ(halfway.WaitExit(), 0);
}

// Connects a notification pipe only, and stays.
TEST_PEER(NotificationsOnly, test)
{
    Platform::PipeConnection notifications;
    test.Tell(Platform::ConnectPipe(NotificationPipe(), Platform::PipeMode::Byte, notifications) == Platform::PipeStatus::Ok
                  ? 'y'
                  : 'n');
    return test.Hear() == 'q' ? 0 : 1;
}

TEST_F(ConnectionManager, NoProcessTakesOverAnothersHalfConnection)
{
    PipeClient client;
    ASSERT_TRUE(client.ConnectCommandPipe(kDeviceId));
    // Another process connects a notification pipe before ours: it is not paired with
    // our command pipe, so ours is, and the connection state reaches us.
    PeerProcess intruder(NotificationsOnly);
    ASSERT_EQ(intruder.Hear(), 'y');
    ASSERT_EQ(Platform::ConnectPipe(NotificationPipe(), Platform::PipeMode::Byte, client.Notifications()),
              Platform::PipeStatus::Ok);
    ASSERT_TRUE(mServer.WaitForClients(1));
    client.TakeConnectionState();
    EXPECT_TRUE(mServer.WaitForClients(1, true)) << "the intruder's half made no client";
    intruder.Tell('q');
    EXPECT_EQ(intruder.WaitExit(), 0);
}

constexpr size_t kHalfMadeShare = QS::LConnectionManager::kMaxHalfMadePerUser;
constexpr size_t kHalfMadeFlood = 10 * kHalfMadeShare;

// Opens ten times its share of command pipes and nothing else.
TEST_PEER(HalfMadeFlood, test)
{
    std::vector<Platform::PipeConnection> pipes(kHalfMadeFlood);
    for (Platform::PipeConnection& pipe : pipes)
        if (Platform::ConnectPipe(CommandPipe(), Platform::PipeMode::Message, pipe) != Platform::PipeStatus::Ok)
            return 1;
    // The server keeps the newest of them and drops the others as it takes them.
    if (!WaitUntil([&] { return CountHungUp(pipes) >= kHalfMadeFlood - kHalfMadeShare; }))
        return 2;
    for (size_t i = kHalfMadeFlood - kHalfMadeShare; i < kHalfMadeFlood; ++i)
        if (pipes[i].HasPeerHungUp())
            return 3;
    test.Tell('f');
    return test.Hear() == 'q' ? 0 : 4;
}

TEST_F(ConnectionManager, AUserFloodingHalfMadeConnectionsLosesOnlyItsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the flood runs as another user, which only root can become";
    // This process is half-way through connecting when the flood comes.
    PipeClient early;
    ASSERT_TRUE(early.ConnectCommandPipe(kDeviceId));
    PeerProcess flood(HalfMadeFlood, kNobody);
    ASSERT_EQ(flood.Hear(), 'f') << "the flood ended with " << flood.WaitExit();

    // The flood took none of ours: the early client finishes its set-up and is served,
    // and so is a new one, while the flood is held.
    ASSERT_EQ(Platform::ConnectPipe(NotificationPipe(), Platform::PipeMode::Byte, early.Notifications()),
              Platform::PipeStatus::Ok);
    early.TakeConnectionState();
    PipeClient late;
    ASSERT_TRUE(late.Connect(kDeviceId));
    EXPECT_GT(late.Handle(), 0);
    flood.Tell('q');
    EXPECT_EQ(flood.WaitExit(), 0);
}

TEST_F(ConnectionManager, AClientThatCannotBeBuiltIsRefusedAndOthersServedOn)
{
    {
        // The system refuses the events and threads a client needs.
        Platform::ScopedResourceExhaustion exhausted;
        PipeClient refused;
        ASSERT_TRUE(refused.Connect(kDeviceId));
        EXPECT_TRUE(refused.WaitUntilDropped());
    }
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    EXPECT_GT(client.Handle(), 0);
}

// Whether a client is served: it connects and its question is answered. A refused one
// must see both its pipes close.
enum class Outcome { Served, Refused, Broken };
Outcome ConnectAndAsk(PipeClient& client)
{
    if (!client.Connect(kDeviceId))
        return Outcome::Broken;
    Bytes reply;
    if (client.Send(QS::PipeMessageKind::SyncRequest, QS::kPipeCommandClientHandle, QS::Variant()) &&
        client.NextReply(reply))
        return Outcome::Served;
    return client.WaitUntilDropped() ? Outcome::Refused : Outcome::Broken;
}

constexpr uint32_t kClientBound = 3;
constexpr int kClientTries = static_cast<int>(kClientBound) + 2;

// Tries kClientTries clients, then one more after the first left; answers bit i set
// for each try i that was served.
TEST_PEER(ClientsInTurn, test)
{
    (void)test;
    std::vector<std::unique_ptr<PipeClient>> clients;
    int served = 0;
    for (int i = 0; i < kClientTries; ++i) {
        clients.push_back(std::make_unique<PipeClient>());
        const Outcome outcome = ConnectAndAsk(*clients.back());
        if (outcome == Outcome::Broken)
            return 100 + i;
        served |= outcome == Outcome::Served ? 1 << i : 0;
    }
    // The bound counts live clients: once one leaves, the next is served as soon as the
    // server has seen it go.
    clients.front()->Close();
    Outcome outcome = Outcome::Refused;
    (void)WaitUntil([&] {
        PipeClient next;
        return (outcome = ConnectAndAsk(next)) != Outcome::Refused;
    });
    return outcome == Outcome::Served ? served | 1 << kClientTries : 200;
}

TEST(ConnectionManagerBounds, ClientsOfOneUserAreBoundedExceptTheSystemsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the clients run as other users, which only root can become";
    RunningServer server(kClientBound);
    // Bit i of the answer: try i was served. The last try comes after the first client
    // left.
    constexpr int kAll = (1 << (kClientTries + 1)) - 1;
    constexpr int kBounded = ((1 << kClientBound) - 1) | (1 << kClientTries);
    constexpr uid_t kRoot = 0;
    struct Case {
        const char* name;
        uid_t user;
        uid_t stateOwner;
        int served;
    };
    const Case cases[] = {
        {"another user", kNobody, kRoot, kBounded},
        {"the service's user", kNobody, kNobody, kAll},
        {"the administrator", kRoot, kNobody, kAll},
    };
    const std::string state = server.Roots().StateRoot();
    std::filesystem::create_directories(state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(state.c_str(), c.stateOwner, c.stateOwner), 0);
        PeerProcess peer(ClientsInTurn, c.user);
        EXPECT_EQ(peer.WaitExit(2 * kWaitMs), c.served);
    }
}

constexpr size_t kLibraryBound = QS::LConnectionManager::kDefaultClientsPerUser;

// Connects the client library to the device up to the bound, telling the result of the
// first connect that does not answer 0 and whether that device is still connected
// ('c') or not ('d'); then holds the connections until told 'q'.
TEST_PEER(LibraryClientsPastTheBound, test)
{
    std::vector<QS::RCPtr<QS::LDeviceLocal>> devices;
    for (size_t i = 0; i <= kLibraryBound; ++i) {
        devices.push_back(QS::LDeviceLocal::Create(MixerIdentifier()));
        const int32_t result = devices.back()->Connect(nullptr, nullptr);
        if (result != 0) {
            test.Tell(static_cast<char>(devices.size()));
            test.Tell(static_cast<char>(result));
            test.Tell(devices.back()->IsConnected(false, 0) ? 'c' : 'd');
            break;
        }
    }
    return test.Hear() == 'q' ? 0 : 1;
}

TEST(ConnectionManagerBounds, TheLibrarySaysTheServerCouldNotBeReachedPastTheBound)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the clients run as another user, which only root can become";
    ASSERT_EQ(QS::NString(MixerIdentifier().GetDeviceIdString()), QS::NString(kDeviceId));
    RunningServer server;
    PeerProcess peer(LibraryClientsPastTheBound, kNobody);
    // Dozens of connects, each with its threads on both sides.
    constexpr uint32_t kConnectsMs = 4 * kWaitMs;
    EXPECT_EQ(static_cast<size_t>(peer.Hear(kConnectsMs)), kLibraryBound + 1) << "the first connect refused";
    EXPECT_EQ(peer.Hear(), static_cast<char>(AADI_PIPES_NOT_OPENED));
    EXPECT_EQ(peer.Hear(), 'd');
    EXPECT_EQ(server.Manager().GetClientCount(), kLibraryBound);
    peer.Tell('q');
    EXPECT_EQ(peer.WaitExit(), 0);
}

constexpr size_t kSetUpBudget = QS::LConnectionManager::kSetUpBudget;

// Tells the outcome of one client: 's' served, 'r' refused, 'b' broken.
TEST_PEER(OneClient, test)
{
    PipeClient client;
    const Outcome outcome = ConnectAndAsk(client);
    test.Tell(outcome == Outcome::Served ? 's' : outcome == Outcome::Refused ? 'r' : 'b');
    return 0;
}

// Connects a budget's worth of clients that send nothing, tells 'h', and holds them
// until told 'd'. Then it drops them and tries clients until one is served, and ends
// with 0 once one is.
TEST_PEER(SilentClients, test)
{
    std::vector<std::unique_ptr<PipeClient>> silent;
    for (size_t i = 0; i < kSetUpBudget; ++i) {
        silent.push_back(std::make_unique<PipeClient>());
        if (!silent.back()->Connect(kDeviceId))
            return 1;
    }
    test.Tell('h');
    if (test.Hear() != 'd')
        return 2;
    silent.clear();
    return WaitUntil([] {
               PipeClient next;
               return ConnectAndAsk(next) == Outcome::Served;
           })
               ? 0
               : 3;
}

TEST(ConnectionManagerBounds, ClientsThatSendNothingUseUpOnlyTheirOwnUsersSetUps)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the clients run as other users, which only root can become";
    RunningServer server;
    PeerProcess silent(SilentClients, kNobody);
    ASSERT_EQ(silent.Hear(), 'h') << "the silent clients ended with " << silent.WaitExit();
    ASSERT_TRUE(server.WaitForClients(kSetUpBudget, true));

    // While they are held, the same user's next client is refused, another user's not.
    constexpr uid_t kAnotherUser = kNobody - 1;
    for (const auto& [user, outcome] : {std::pair{kNobody, 'r'}, std::pair{kAnotherUser, 's'}}) {
        SCOPED_TRACE(user);
        PeerProcess client(OneClient, user);
        EXPECT_EQ(client.Hear(), outcome);
        EXPECT_EQ(client.WaitExit(), 0);
    }
    // Once they are gone the budget is earned back, and the user is served again.
    silent.Tell('d');
    EXPECT_EQ(silent.WaitExit(2 * kWaitMs), 0);
}

TEST_F(ConnectionManager, StopsOnceTheLastClientIsGoneAndTheDriverClosed)
{
    {
        PipeClient client;
        ASSERT_TRUE(client.Connect(kDeviceId));
        ASSERT_TRUE(mServer.WaitForClients(1));
    }
    // The driver is open: no client is no reason to stop.
    EXPECT_FALSE(mServer.WaitForEnd(300));
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    ASSERT_TRUE(mServer.WaitForClients(1));
    mServer.Device().SetConnected(false);
    EXPECT_FALSE(mServer.WaitForEnd(300)) << "a client is still there";
    client.Close();
    EXPECT_TRUE(mServer.WaitForEnd());
    // Gone means gone: a client now finds no server, and so starts a new one.
    Platform::PipeConnection probe;
    EXPECT_EQ(Platform::ConnectPipe(QS::CommandPipeName(QS::SanitizeDeviceId(kDeviceId)).GetString(),
                                    Platform::PipeMode::Message, probe),
              Platform::PipeStatus::NotFound);
}

} // namespace ConnectionManagerTests
