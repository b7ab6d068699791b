// The transport and the network device against peers that misbehave on purpose, on
// loopback in the tests' own network namespace: a peer that resets its stream and keeps
// repeating one reliable datagram while a receiver or a host callback blocks, one that
// fails the stream before receivers are registered, one that leaves large messages
// half joined on every channel, one that sends a channel by the wrong socket, and one
// that forges a sequence number far ahead. Each case takes a few seconds at most.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "Lissek/Network/DeviceNetwork.h"
#include "Lissek/Network/NetworkCallbacker.h"
#include "Lissek/Network/NetworkConnection.h"
#include "tests/Network/TransportTestSupport.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/HostCallbackLog.h"
#include "tests/Support/Network/CallGate.h"
#include "tests/Support/Network/DevicePeer.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/Network/RecordingReceiver.h"
#include "tests/Support/Network/ScriptedPeer.h"

namespace HostilePeerTests {

using QS::LNetworkConnection;
using QS::RCPtr;
using TestSupport::CallGate;
using TestSupport::PeerBytes;
using TestSupport::PeerFrame;
using TestSupport::PlainFrame;
using TestSupport::RecordingReceiver;
using TestSupport::ScriptedPeer;
using TransportTest::kBoundMs;
using TransportTest::kLoopback;

// How long a flooding peer keeps at it, and how often it sends meanwhile.
constexpr uint32_t kFloodMs = 5000;
constexpr uint32_t kFloodIntervalUs = 100;
// How much the process may grow while a peer floods it: far less than the errors
// queued for a blocked receiver at this rate came to in the same time.
constexpr uint64_t kFloodGrowthBound = 16u << 20;

// The process's resident bytes, from the system's count of its pages.
uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Polls `condition` until it holds or the time is up, for state that no event announces.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = kBoundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The most of what waits for the receivers of the channels, and of the bytes the
// connection holds, seen by a watch while a peer floods.
struct Watched {
    uint32_t errors = 0;
    uint32_t messages = 0;
    uint64_t heldBytes = 0;
};

Watched WatchWhile(LNetworkConnection& connection, std::initializer_list<uint32_t> channels,
                   const std::function<bool()>& going)
{
    Watched most;
    do {
        for (uint32_t channel : channels) {
            const LNetworkConnection::WaitingDeliveries waiting = connection.GetWaitingDeliveries(channel);
            most.errors = std::max(most.errors, waiting.errors);
            most.messages = std::max(most.messages, waiting.messages);
        }
        most.heldBytes = std::max(most.heldBytes, connection.GetHeldBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (going());
    return most;
}

// A reliable channel's message as a sender writes it: one fragment of its own.
PeerBytes ReliableDatagram(uint32_t channel, uint32_t sequenceNumber, PeerBytes payload, uint32_t historyCount = 0)
{
    PeerFrame frame = PlainFrame(channel, sequenceNumber, std::move(payload));
    frame.fragmentCount = 1;
    frame.historyCount = historyCount;
    return TestSupport::WriteFrame(frame);
}

class HostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override { QS_SKIP_UNLESS_PRIVATE_NETWORK(); }

    // A connection with reliable channels to `peer`, its offer answered.
    static RCPtr<LNetworkConnection> ConnectWithDatagrams(ScriptedPeer& peer)
    {
        auto pending = std::async(std::launch::async, [&peer] {
            return LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeDatagramAndStream);
        });
        const bool answered = peer.Accept(kBoundMs) && peer.AnswerOffer();
        RCPtr<LNetworkConnection> connectionRCPtr = pending.get();
        return answered ? connectionRCPtr : nullptr;
    }

    static RCPtr<RecordingReceiver> Register(LNetworkConnection& connection, uint32_t channel)
    {
        RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
        EXPECT_EQ(connection.RegisterCallback(receiverRCPtr, channel), QS::QS_S_OK);
        return receiverRCPtr;
    }
};

// The peer resets its stream, which ends the connection as a whole, and repeats one
// reliable datagram for five seconds: each receiver hears one error, the one stuck in
// a call too once it is let go, and nothing piles up for it meanwhile.
TEST_F(HostilePeerTest, AResetStreamIsToldOnceWhileTheDatagramsGoOnAndAReceiverBlocks)
{
    ScriptedPeer peer;
    RCPtr<LNetworkConnection> connectionRCPtr = ConnectWithDatagrams(peer);
    ASSERT_TRUE(connectionRCPtr);
    CallGate gate;
    RCPtr<RecordingReceiver> blockedRCPtr = Register(*connectionRCPtr, 0);
    blockedRCPtr->onMessage = [&gate](RCPtr<LNetworkConnection>&, const TestSupport::ReceivedMessage&) {
        gate.Pass();
    };
    RCPtr<RecordingReceiver> bystanderRCPtr = Register(*connectionRCPtr, 2);

    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 0, {1, 2, 3})));
    ASSERT_TRUE(gate.WaitEntered(kBoundMs));
    // The connection acknowledges the datagram on the stream; the peer resets the
    // stream with the acknowledgement unread, and repeats its next message, which
    // nothing can acknowledge any more.
    ASSERT_TRUE(peer.ResetStream(kBoundMs));
    const PeerBytes datagram = ReliableDatagram(0, 1, {4, 5, 6});

    const uint64_t residentBefore = ResidentBytes();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFloodMs);
        while (std::chrono::steady_clock::now() < end) {
            peer.SendDatagram(datagram);
            std::this_thread::sleep_for(std::chrono::microseconds(kFloodIntervalUs));
        }
        flooding = false;
    });
    const Watched most = WatchWhile(*connectionRCPtr, {0, 2}, [&] { return flooding.load(); });
    flood.join();
    const uint64_t residentAfter = ResidentBytes();

    EXPECT_LE(most.errors, 1u) << "errors piled up for the blocked receiver";
    EXPECT_LE(most.messages, 1u) << "the repeats are dropped";
    ASSERT_TRUE(bystanderRCPtr->WaitForErrors(1, kBoundMs));
    gate.Open();
    ASSERT_TRUE(blockedRCPtr->WaitForErrors(1, kBoundMs));
    const int32_t error = connectionRCPtr->GetEndError();
    EXPECT_NE(error, QS::NETWORK_NO_ERROR);
    EXPECT_EQ(blockedRCPtr->Errors(), std::vector<int32_t>{error});
    EXPECT_EQ(bystanderRCPtr->Errors(), std::vector<int32_t>{error});
    EXPECT_LE(blockedRCPtr->Messages().size(), 2u);
    EXPECT_EQ(connectionRCPtr->GetWaitingDeliveries(0).errors, 0u);
    // Without the quarantine of the address sanitizer, which keeps what is freed.
    if (!TestSupport::kSanitizerBuild) {
        EXPECT_LT(residentAfter, residentBefore + kFloodGrowthBound);
    }

    connectionRCPtr->Close();
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(blockedRCPtr, 0), QS::QS_S_OK);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(bystanderRCPtr, 2), QS::QS_S_OK);
}

// The same against a network device whose host callback blocks: the device lets the
// failed connection go at once, without waiting for the callback, and nothing piles up
// while the peer repeats its notification.
TEST_F(HostilePeerTest, ANetworkDeviceLetsAFailedConnectionGoWhileItsHostCallbackBlocks)
{
    TestSupport::DevicePeer peer;
    ASSERT_TRUE(peer.IsListening());
    RCPtr<QS::LDeviceNetwork> deviceRCPtr(new QS::LDeviceNetwork(peer.MakeRecord(), kBoundMs));
    TestSupport::CallbackLog log;
    CallGate gate;
    log.SetDuringCall([&gate](const QS::DeviceIdentifier*, const QS::ParamValues*) { gate.Pass(); });
    ASSERT_EQ(deviceRCPtr->Connect(&TestSupport::CallbackLog::OnChanges, &log), 0);
    // The device's own connection-state record reaches the host, which stays in the call.
    ASSERT_TRUE(peer.Notify(TestSupport::PeerWire::ValuesMessage({TestSupport::PeerWire::ConnectionStateRecord(
                                TestSupport::DevicePeer::kDefaultHandle, true)}),
                            0));
    ASSERT_TRUE(gate.WaitEntered(kBoundMs));
    const RCPtr<LNetworkConnection> connectionRCPtr = deviceRCPtr->GetConnection();
    ASSERT_TRUE(connectionRCPtr);

    // The stream goes, and the next notification, which nothing can acknowledge any
    // more, is repeated.
    ASSERT_TRUE(peer.CloseStream());
    ASSERT_TRUE(peer.Notify(TestSupport::PeerWire::ValuesMessage(
                                {TestSupport::PeerWire::Record(2, TestSupport::PeerWire::Int32(256))}),
                            0));
    const uint64_t residentBefore = ResidentBytes();
    std::atomic<bool> flooding{true};
    std::atomic<uint32_t> repeated{0};
    std::thread flood([&] {
        repeated = peer.RepeatLastNotification(kFloodMs, kFloodIntervalUs);
        flooding = false;
    });
    // The failed connection is closed while the host's callback still runs.
    EXPECT_TRUE(WaitUntil([&] { return !connectionRCPtr->IsConnected(); }));
    EXPECT_EQ(log.Count(), 0u) << "the host's first call has not returned";
    const Watched most = WatchWhile(*connectionRCPtr, {0, 2}, [&] { return flooding.load(); });
    flood.join();
    const uint64_t residentAfter = ResidentBytes();
    EXPECT_GT(repeated.load(), 0u);
    EXPECT_LE(most.errors, 1u);
    EXPECT_LE(most.messages, 1u);
    if (!TestSupport::kSanitizerBuild) {
        EXPECT_LT(residentAfter, residentBefore + kFloodGrowthBound);
    }

    gate.Open();
    ASSERT_TRUE(log.WaitForCalls(1));
    EXPECT_FALSE(deviceRCPtr->IsConnected(true, 0));
    EXPECT_FALSE(deviceRCPtr->GetConnection());
}

// A header beyond the payload cap, sent the moment the stream is accepted, ends the
// reading as the first receiver registers: the receivers registered after it, as a
// device registers its channels right after Create, are told as well, once each.
TEST_F(HostilePeerTest, ReceiversRegisteredAfterTheReadingEndedAreToldOnce)
{
    ScriptedPeer peer;
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    PeerFrame oversize = PlainFrame(2, 0, {});
    oversize.totalLength = 52 + QS::NetworkFraming::kMaxMessagePayload + 1;
    ASSERT_TRUE(peer.SendStreamFrame(oversize));

    std::vector<RCPtr<RecordingReceiver>> receivers;
    std::vector<uint32_t> channels;
    for (uint32_t channel = 0; channel < QS::NetworkFraming::kChannelCount; ++channel) {
        receivers.push_back(Register(*connectionRCPtr, channel));
        channels.push_back(channel);
    }
    ASSERT_TRUE(receivers[0]->WaitForErrors(1, kBoundMs));
    // One more, registered when the end is known for certain.
    receivers.push_back(Register(*connectionRCPtr, 2));
    channels.push_back(2);
    for (size_t i = 0; i < receivers.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(receivers[i]->WaitForErrors(1, kBoundMs));
    }
    // Every error was posted when the reading ended or at a registration; none waits.
    for (size_t i = 0; i < receivers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(connectionRCPtr->GetWaitingDeliveries(channels[i]).errors, 0u);
        EXPECT_EQ(receivers[i]->Errors(), std::vector<int32_t>{QS::NETWORK_RECEIVE_FAILED});
    }
    EXPECT_EQ(connectionRCPtr->GetEndError(), QS::NETWORK_RECEIVE_FAILED);
    connectionRCPtr->Close();
    for (size_t i = 0; i < receivers.size(); ++i)
        EXPECT_EQ(connectionRCPtr->UnregisterCallback(receivers[i], channels[i]), QS::QS_S_OK);
}

// First fragments of messages of the largest payload on every channel of a stream, none
// of them finished: together they pass the bytes a connection may hold, which ends its
// reading rather than holding them, and every receiver is told once.
TEST_F(HostilePeerTest, HalfJoinedMessagesOnEveryChannelStayInsideTheCap)
{
    ScriptedPeer peer;
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    std::vector<RCPtr<RecordingReceiver>> receivers;
    for (uint32_t channel = 0; channel < QS::NetworkFraming::kAcknowledgementChannel; ++channel)
        receivers.push_back(Register(*connectionRCPtr, channel));

    constexpr uint32_t kLargest = QS::NetworkFraming::kMaxMessagePayload;
    static_assert(uint64_t{kLargest} * QS::NetworkFraming::kAcknowledgementChannel > LNetworkConnection::kMaxHeldBytes);
    // The peer's sends stall once the connection stops reading, and fail when it lets
    // its socket go.
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        for (uint32_t channel = 0; channel < QS::NetworkFraming::kAcknowledgementChannel; ++channel) {
            PeerFrame first = PlainFrame(channel, 0, PeerBytes(kLargest, static_cast<uint8_t>(0x40 + channel)));
            first.fragmentCount = 2;
            if (!peer.SendStreamFrame(first))
                break;
        }
        sending = false;
    });
    struct Stopper {
        RCPtr<LNetworkConnection> connectionRCPtr;
        std::thread& sender;
        ~Stopper()
        {
            connectionRCPtr->Close();
            sender.join();
        }
    } stopper{connectionRCPtr, sender};

    const Watched most = WatchWhile(*connectionRCPtr, {0}, [&] {
        return sending.load() && connectionRCPtr->GetEndError() == QS::NETWORK_NO_ERROR;
    });
    EXPECT_LE(most.heldBytes, LNetworkConnection::kMaxHeldBytes);
    for (auto& receiverRCPtr : receivers)
        ASSERT_TRUE(receiverRCPtr->WaitForErrors(1, kBoundMs));
    EXPECT_EQ(connectionRCPtr->GetEndError(), QS::NETWORK_OBJECT_OUT_OF_MEMORY);
    EXPECT_LE(connectionRCPtr->GetHeldBytes(), LNetworkConnection::kMaxHeldBytes);
    // The ended reading lets its half-joined messages go.
    EXPECT_TRUE(WaitUntil([&] { return connectionRCPtr->GetHeldBytes() == 0; }));
    for (uint32_t channel = 0; channel < receivers.size(); ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(receivers[channel]->Errors(), std::vector<int32_t>{QS::NETWORK_OBJECT_OUT_OF_MEMORY});
        EXPECT_TRUE(receivers[channel]->Messages().empty());
        EXPECT_EQ(connectionRCPtr->UnregisterCallback(receivers[channel], channel), QS::QS_S_OK);
    }
}

// The datagram socket carries channels 0 and 1 only, and the stream every other one: an
// identity answer on channel 3 by datagram, which anyone who knows the port could send,
// reaches no receiver, and neither does channel 0 on the stream.
TEST_F(HostilePeerTest, EachChannelIsTakenOnlyFromItsOwnSocket)
{
    ScriptedPeer peer;
    RCPtr<LNetworkConnection> connectionRCPtr = ConnectWithDatagrams(peer);
    ASSERT_TRUE(connectionRCPtr);
    RCPtr<RecordingReceiver> notificationsRCPtr = Register(*connectionRCPtr, 0);
    RCPtr<RecordingReceiver> identityRCPtr = Register(*connectionRCPtr, 3);

    // Each socket's messages are taken in order: once the one behind it arrived, the
    // one sent by the wrong socket was passed over.
    ASSERT_TRUE(peer.SendDatagramFrame(PlainFrame(3, 0, {0xBA, 0xD0})));
    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 0, {1})));
    ASSERT_TRUE(notificationsRCPtr->WaitForMessages(1, kBoundMs));
    ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(0, 1, {0xBA, 0xD1})));
    ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(3, 0, {3})));
    ASSERT_TRUE(identityRCPtr->WaitForMessages(1, kBoundMs));
    // The channel-0 receiver takes its calls in order: a message posted for it before
    // this one would come first.
    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 1, {2})));
    ASSERT_TRUE(notificationsRCPtr->WaitForMessages(2, kBoundMs));

    const auto notifications = notificationsRCPtr->Messages();
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[0].bytes, PeerBytes{1});
    EXPECT_EQ(notifications[1].bytes, PeerBytes{2});
    const auto identities = identityRCPtr->Messages();
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_EQ(identities[0].bytes, PeerBytes{3});
    connectionRCPtr->Close();
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(notificationsRCPtr, 0), QS::QS_S_OK);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(identityRCPtr, 3), QS::QS_S_OK);
}

// Datagrams that jump far ahead on a reliable channel, as a forger would send them from
// the peer's address and port: one whose history count wraps the sequence number back
// near the last one taken, and one that carries the history it claims. Both are
// dropped, the jump is answered with a resend request for what follows the last message
// taken, and the real peer's next message is delivered.
TEST_F(HostilePeerTest, AForgedSequenceJumpIsDroppedAndTheRealPeerGoesOn)
{
    ScriptedPeer peer;
    RCPtr<LNetworkConnection> connectionRCPtr = ConnectWithDatagrams(peer);
    ASSERT_TRUE(connectionRCPtr);
    RCPtr<RecordingReceiver> receiverRCPtr = Register(*connectionRCPtr, 0);
    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 0, {1})));
    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 1, {2})));
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(2, kBoundMs));

    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 0x40000000, {9}, 0x80000000)));
    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 0x40000000, {9, 9}, 1)));
    bool asked = false;
    while (!asked) {
        const std::optional<PeerFrame> frame = peer.ReadStreamFrame(kBoundMs);
        ASSERT_TRUE(frame) << "no resend request came";
        asked = frame->channel == QS::NetworkFraming::kResendRequestChannel &&
                frame->payload == TestSupport::ControlPayload(0, 2);
    }
    ASSERT_TRUE(peer.SendDatagram(ReliableDatagram(0, 2, {3})));
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(3, kBoundMs));
    const auto messages = receiverRCPtr->Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (uint32_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].sequenceNumber, i);
        EXPECT_EQ(messages[i].bytes, PeerBytes{static_cast<uint8_t>(i + 1)});
    }
    EXPECT_TRUE(receiverRCPtr->Errors().empty());
    connectionRCPtr->Close();
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
}

} // namespace HostilePeerTests
