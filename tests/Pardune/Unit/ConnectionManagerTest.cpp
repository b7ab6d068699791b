// Clients of a running connection manager: set-up, fan-out, slow and vanishing
// clients, and the stop rules that do not need the five-second idle wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "Pardune/Unit/PipeTestSupport.h"

namespace {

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

// Runs `probe` in a forked child with its own pipes: another process, as far as the
// server can tell.
pid_t ForkClient(const std::function<void()>& probe)
{
    const pid_t child = ::fork();
    if (child == 0) {
        probe();
        ::_exit(0);
    }
    return child;
}

TEST_F(ConnectionManager, AHalfConnectedClientHoldsUpOnlyItself)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Another process opens only the command pipe and stays.
    const pid_t halfway = ForkClient([&] {
        PipeClient client;
        const char done = client.ConnectCommandPipe(kDeviceId) ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
    });
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');

    // Well within the other's five seconds, this one is served.
    const uint64_t start = Platform::MonotonicMilliseconds();
    PipeClient client;
    ASSERT_TRUE(client.Connect(kDeviceId));
    EXPECT_EQ(IdsOf(client.Ask(QS::kPipeCommandClientHandle)), std::vector<int32_t>{-3});
    EXPECT_LT(Platform::MonotonicMilliseconds() - start, 2000u);
    ::kill(halfway, SIGKILL);
    ::waitpid(halfway, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(ConnectionManager, NoProcessTakesOverAnothersHalfConnection)
{
    PipeClient client;
    ASSERT_TRUE(client.ConnectCommandPipe(kDeviceId));
    // Another process connects a notification pipe first: it is not paired with ours.
    const pid_t intruder = ForkClient([] {
        Platform::PipeConnection notifications;
        if (Platform::ConnectPipe(QS::NotificationPipeName(QS::SanitizeDeviceId(kDeviceId)).GetString(),
                                  Platform::PipeMode::Byte, notifications) != Platform::PipeStatus::Ok)
            ::_exit(2);
        MessageInbox inbox;
        ::_exit(inbox.WaitForEnd(notifications) ? 0 : 1);
    });
    int status = -1;
    ASSERT_EQ(::waitpid(intruder, &status, 0), intruder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the intruder's connection is closed";

    ASSERT_EQ(Platform::ConnectPipe(QS::NotificationPipeName(QS::SanitizeDeviceId(kDeviceId)).GetString(),
                                    Platform::PipeMode::Byte, client.Notifications()),
              Platform::PipeStatus::Ok);
    ASSERT_TRUE(mServer.WaitForClients(1));
    client.TakeConnectionState();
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

} // namespace
