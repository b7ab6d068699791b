/*
 * Tests a connection end to end over loopback: the greeting of each type, which socket carries
 * which channel, whose datagrams are taken, how long connecting may last, and what receivers and
 * pending requests hear when the stream ends. The fixture's scripted peer plays the other side,
 * except where a test builds its sockets by hand. Where a call blocks until the peer answers, it
 * runs on a second thread, so that the test's own thread can accept and reply meanwhile. Tests of
 * delivery register a recording receiver, send frames from the peer and compare what was recorded
 * after a bounded wait.
 */
#include "Lissek/Network/NetworkConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Lissek/Network/NetworkCallbacker.h"
#include "tests/Network/TransportTestSupport.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/Network/RecordingReceiver.h"
#include "tests/Support/Network/ScriptedPeer.h"

namespace NetworkConnectionTests {

using QS::LNetworkConnection;
using QS::LNetworkSocket;
using QS::RCPtr;
using TestSupport::DeadlineMs;
using TestSupport::PeerBytes;
using TestSupport::PeerFrame;
using TestSupport::RecordingReceiver;
using TestSupport::ScriptedPeer;

using TransportTest::kBoundMs;
using TransportTest::kLoopback;
// How long a test watches for a call that must not come.
constexpr uint32_t kQuietMs = 300;

// Uses the steady clock, so a change of the system time during a test can't distort the bounds.
// The cast drops fractions: 1999.7 ms counts as 1999.
int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Builds a reply to a datagram offer: sixteen fixed bytes, then the port with its low byte first,
// 18 bytes when whole. A shorter `length` cuts the end off, a longer one pads with zeros. Port
// 52999 is 0xCF07, so it is written as 07 CF, and a length of 17 keeps the 07 and loses the CF.
PeerBytes OfferReply(uint16_t port, size_t length)
{
    PeerBytes bytes = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF, 0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x34};
    bytes.push_back(static_cast<uint8_t>(port & 0xFF));
    bytes.push_back(static_cast<uint8_t>(port >> 8));
    bytes.resize(length);
    return bytes;
}

// Gives each test a peer of its own that is already listening. Tests that connect several times
// reuse that one peer, and must close its stream before they accept the next connection.
class NetworkConnectionTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the peer's port
    // without checking the listener again.
    void SetUp() override
    {
        QS_SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(peer.IsListening());
    }

    // A type-2 connection made while the peer answers the offer with `reply` (its own
    // port when empty).
    RCPtr<LNetworkConnection> CreateDatagramConnection(const PeerBytes& reply = {})
    {
        // Create doesn't return before the offer is answered, and the answer comes from this
        // thread. Called directly, it would wait for a reply that nobody is free to send.
        auto pending = std::async(std::launch::async, [this] {
            return LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeDatagramAndStream);
        });
        const bool accepted = peer.Accept(kBoundMs);
        // The checks here are EXPECT and not ASSERT, because a fatal assertion returns without a
        // value and this method has to return one. A failed accept therefore skips only the
        // answer, and the future is still collected below.
        EXPECT_TRUE(accepted);
        if (accepted) {
            EXPECT_EQ(peer.GetGreeting(), ScriptedPeer::Greeting::kDatagramOffer);
            EXPECT_NE(peer.GetOfferedPort(), 0);
            if (reply.empty()) {
                EXPECT_TRUE(peer.AnswerOffer());
            } else {
                // A reply given by the caller goes out on the stream byte for byte, so it can be
                // malformed. The peer's datagram socket is opened all the same, which leaves the
                // reply itself as the difference from the ordinary exchange.
                EXPECT_TRUE(peer.OpenDatagram());
                EXPECT_TRUE(peer.SendStream(reply));
            }
        }
        return pending.get();
    }

    // As a fixture member it outlives the locals of a test body, among them the futures whose
    // threads still use it: the future of std::async waits for its thread when destroyed, even if
    // an assertion ends the body early.
    ScriptedPeer peer;
};

// Doesn't use the fixture, since no peer is needed: the types 3 and -1 have to be turned down
// before port 1 matters. The equal handle counts before and after show that no socket was left
// open by the refusals.
TEST(NetworkConnectionCreate, AnUnknownTypeGivesNothingWithoutTouchingTheNetwork)
{
    const int32_t handles = LNetworkSocket::GetHandleCount();
    EXPECT_FALSE(LNetworkConnection::Create(kLoopback, 1, 3));
    EXPECT_FALSE(LNetworkConnection::Create(kLoopback, 1, -1));
    EXPECT_EQ(LNetworkSocket::GetHandleCount(), handles);
}

// Runs the same exchange for both stream types, one after the other, against the one peer.
TEST_F(NetworkConnectionTest, StreamTypesGreetWithTheHelloAndCarryEveryChannelOnTheirOneSocket)
{
    struct Case {
        int32_t type;
        bool firstSocket;
    };
    for (const Case& c : {Case{LNetworkConnection::kTypeStreamSecond, false},
                          Case{LNetworkConnection::kTypeStreamFirst, true}}) {
        SCOPED_TRACE(c.type);
        RCPtr<LNetworkConnection> connectionRCPtr = LNetworkConnection::Create(kLoopback, peer.GetPort(), c.type);
        ASSERT_TRUE(connectionRCPtr);
        ASSERT_TRUE(peer.Accept(kBoundMs));
        EXPECT_EQ(peer.GetGreeting(), ScriptedPeer::Greeting::kStreamHello);
        EXPECT_TRUE(connectionRCPtr->IsConnected());
        RCPtr<LNetworkSocket> socketRCPtr = connectionRCPtr->GetSocketForChannel(0);
        ASSERT_TRUE(socketRCPtr);
        EXPECT_EQ(socketRCPtr->GetKind(), LNetworkSocket::kStream);
        // Compares the references themselves: channels 1 to 6 have to give the very socket object
        // that channel 0 gave, not another one with the same settings.
        for (uint32_t channel = 1; channel < 7; ++channel)
            EXPECT_EQ(connectionRCPtr->GetSocketForChannel(channel), socketRCPtr);

        RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
        ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 3), QS::QS_S_OK);
        // The first frame on channel 3 carries number 9, not 0, and is still delivered with that
        // number: a plain frame on the stream needn't start a sequence from the beginning.
        ASSERT_TRUE(peer.SendStreamFrame(TestSupport::PlainFrame(3, 9, {1, 2, 3})));
        ASSERT_TRUE(receiverRCPtr->WaitForMessages(1, kBoundMs));
        const auto messages = receiverRCPtr->Messages();
        EXPECT_EQ(messages[0].sequenceNumber, 9u);
        EXPECT_EQ(messages[0].bytes, (PeerBytes{1, 2, 3}));

        connectionRCPtr->Close();
        EXPECT_FALSE(connectionRCPtr->IsConnected());
        // Close bars new receivers but keeps the registrations made before it, so the receiver
        // registered above can, and here does, get unregistered afterwards.
        EXPECT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 3), QS::QS_E_FAIL);
        EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 3), QS::QS_S_OK);
        // Ends the peer's side of this round, so that the Accept of the next round deals with the
        // next connection.
        peer.CloseStream();
    }
}

// Channels 0 and 1 have to share the datagram socket while channel 2 stays on the stream. One
// frame is then sent by each way, to show that both sockets are read once receivers are
// registered.
TEST_F(NetworkConnectionTest, ADatagramConnectionOffersItsPortAndTakesThePeersReply)
{
    RCPtr<LNetworkConnection> connectionRCPtr = CreateDatagramConnection();
    ASSERT_TRUE(connectionRCPtr);
    RCPtr<LNetworkSocket> datagramRCPtr = connectionRCPtr->GetSocketForChannel(0);
    ASSERT_TRUE(datagramRCPtr);
    EXPECT_EQ(datagramRCPtr->GetKind(), LNetworkSocket::kDatagram);
    // The port comes from the peer's answer: the connection learned it over the stream and made it
    // the remote port of its datagram socket.
    EXPECT_EQ(datagramRCPtr->GetPort(), peer.GetDatagramPort());
    EXPECT_EQ(connectionRCPtr->GetSocketForChannel(1), datagramRCPtr);
    EXPECT_EQ(connectionRCPtr->GetSocketForChannel(2)->GetKind(), LNetworkSocket::kStream);

    RCPtr<RecordingReceiver> reliableRCPtr(new RecordingReceiver);
    RCPtr<RecordingReceiver> plainRCPtr(new RecordingReceiver);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(reliableRCPtr, 0), QS::QS_S_OK);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(plainRCPtr, 2), QS::QS_S_OK);
    ASSERT_TRUE(peer.SendDatagramFrame(TestSupport::PlainFrame(0, 0, {7})));
    ASSERT_TRUE(peer.SendStreamFrame(TestSupport::PlainFrame(2, 0, {8})));
    ASSERT_TRUE(reliableRCPtr->WaitForMessages(1, kBoundMs));
    ASSERT_TRUE(plainRCPtr->WaitForMessages(1, kBoundMs));
    EXPECT_EQ(reliableRCPtr->Messages()[0].bytes, PeerBytes{7});
    EXPECT_EQ(plainRCPtr->Messages()[0].bytes, PeerBytes{8});
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(reliableRCPtr, 0), QS::QS_S_OK);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(plainRCPtr, 2), QS::QS_S_OK);
}

// Each reply breaks one requirement: the first is a byte short of the 18, the second is whole but
// names port 0, and the third is the sixteen-byte greeting of a stream, which differs in its last
// byte and carries no port. Create has to return nothing for each of them, although the stream
// itself was connected.
TEST_F(NetworkConnectionTest, AnOfferReplyThatIsNotAWholeOfferIsRefused)
{
    struct Case {
        const char* name;
        PeerBytes reply;
    };
    const Case cases[] = {
        {"17 bytes", OfferReply(52999, 17)},
        {"port 0", OfferReply(0, 18)},
        {"the stream hello", {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF, 0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CreateDatagramConnection(c.reply));
        // The peer is shared by the cases, so the refused connection's stream has to go before the
        // next case connects.
        peer.CloseStream();
    }
}

// The peer accepts and then stays silent, so the connect succeeds and only the wait for the reply
// can run out. The lower bound shows that Create didn't give up early, the upper one that it
// doesn't hang; the extra time in the upper bound allows for a slow machine.
TEST_F(NetworkConnectionTest, APeerThatNeverAnswersTheOfferFailsCreateAfterFiveSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    auto pending = std::async(std::launch::async, [this] {
        return LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeDatagramAndStream);
    });
    ASSERT_TRUE(peer.Accept(kBoundMs));
    EXPECT_FALSE(pending.get());
    const int64_t spent = MillisecondsSince(start);
    EXPECT_GE(spent, 4500);
    EXPECT_LT(spent, 5000 + DeadlineMs(3000));
}

TEST_F(NetworkConnectionTest, AListenerWithAFullBacklogFailsCreateAfterTwoSeconds)
{
    // Nobody accepts: once the backlog is full the listener's machine drops further
    // connection requests, so a connect neither succeeds nor is refused.
    RCPtr<LNetworkSocket> listenerRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    // The port is read back with GetPort wherever it is needed below, not assumed to be 53000.
    ASSERT_EQ(listenerRCPtr->Bind(kLoopback, 53000, true), QS::NETWORK_NO_ERROR);
    ASSERT_EQ(listenerRCPtr->Listen(), QS::NETWORK_NO_ERROR);
    // Holds every filler open to the end of the test. Released inside the loop, they would close
    // their connections, and the queue might no longer be full when Create is tried.
    std::vector<RCPtr<LNetworkSocket>> fillers;
    // Twelve is only an upper limit, as the exact number of connections the system queues isn't
    // relied on. The loop stops at the first connect that fails within its short time-out, which
    // is the sign that the queue is full.
    for (int i = 0; i < 12; ++i) {
        RCPtr<LNetworkSocket> fillerRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
        const int32_t result = fillerRCPtr->Connect(kLoopback, listenerRCPtr->GetPort(), false, 100000);
        fillers.push_back(fillerRCPtr);
        if (result != QS::NETWORK_NO_ERROR)
            break;
    }
    // The last filler must be the one that failed. If all twelve had connected, Create could
    // connect as well, and the timing below would prove nothing.
    ASSERT_NE(fillers.back()->IsConnected(), true) << "the backlog never filled";

    // The clock starts after the filling, so the time spent on the fillers isn't counted against
    // the two seconds of Create.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LNetworkConnection::Create(kLoopback, listenerRCPtr->GetPort(), LNetworkConnection::kTypeStreamFirst));
    const int64_t spent = MillisecondsSince(start);
    EXPECT_GE(spent, 1600);
    EXPECT_LT(spent, 2000 + DeadlineMs(2000));
}

// Calls ConnectSocket directly, to test the datagram greeting alone, without a stream or an offer.
// The call blocks until an echo is accepted, hence the second thread.
TEST_F(NetworkConnectionTest, TheDatagramHelloIsAnsweredOnlyByTheAddressItWentTo)
{
    ASSERT_TRUE(peer.OpenDatagram());
    auto pending = std::async(std::launch::async, [this] {
        return LNetworkConnection::ConnectSocket(kLoopback, peer.GetDatagramPort(), LNetworkConnection::kFormDatagram,
                                                 {});
    });
    // The echoes below go back to where the hello came from, so it must have arrived before the
    // first of them is sent.
    ASSERT_TRUE(peer.WaitHello(kBoundMs));
    // Another loopback address answers first, then one with a wrong byte; both are passed
    // over, and the echo from the address the hello went to, from a port of its own, is
    // taken.
    ASSERT_TRUE(peer.EchoLastHello(0x7F000002));
    PeerBytes wrong = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF, 0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x34};
    ASSERT_TRUE(peer.EchoLastHello(kLoopback, wrong));
    ASSERT_TRUE(peer.EchoLastHello(kLoopback));
    RCPtr<LNetworkSocket> socketRCPtr = pending.get();
    ASSERT_TRUE(socketRCPtr);
    EXPECT_TRUE(socketRCPtr->IsConnected());
    // Tells which echo was taken. The first came from another address, and the good one was sent
    // last, so its port is what GetLastEchoPort gives. The socket has to end up at that port, even
    // though the hello was sent to a different one.
    EXPECT_EQ(socketRCPtr->GetAddress(), kLoopback);
    EXPECT_EQ(socketRCPtr->GetPort(), peer.GetLastEchoPort());
}

// Create is held open between the offer and its answer, because the datagram socket is already
// bound then but not yet connected. A connected datagram socket is filtered by the system, but
// datagrams queued before the connect stay in its queue, so both moments have to be tried.
TEST_F(NetworkConnectionTest, TheDatagramSocketTakesDatagramsOnlyFromThePeer)
{
    auto pending = std::async(std::launch::async, [this] {
        return LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeDatagramAndStream);
    });
    ASSERT_TRUE(peer.Accept(kBoundMs));
    ASSERT_EQ(peer.GetGreeting(), ScriptedPeer::Greeting::kDatagramOffer);
    // Strangers on loopback: the peer's own address from a port of its own, and another
    // address. Each sends what the peer will send first, so that one taken would be
    // delivered in place of the peer's and the peer's dropped as a repeat.
    std::vector<RCPtr<LNetworkSocket>> strangers;
    for (uint32_t address : {kLoopback, kLoopback + 1}) {
        RCPtr<LNetworkSocket> strangerRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
        ASSERT_TRUE(strangerRCPtr);
        ASSERT_EQ(strangerRCPtr->Bind(address, 55000, true), QS::NETWORK_NO_ERROR);
        strangers.push_back(strangerRCPtr);
    }
    // Sends one datagram from each stranger to the port named in the offer. The bytes BA D0 differ
    // from the peer's 7, so a datagram wrongly taken shows in the recorded message. Sending itself
    // must succeed: it is the receiving side that has to turn them away.
    auto sendFromStrangers = [&](uint32_t sequenceNumber) {
        const PeerBytes datagram = TestSupport::WriteFrame(TestSupport::PlainFrame(0, sequenceNumber, {0xBA, 0xD0}));
        for (auto& strangerRCPtr : strangers) {
            int32_t sent = 0;
            EXPECT_EQ(strangerRCPtr->SendTo(kLoopback, peer.GetOfferedPort(), datagram.data(),
                                            static_cast<int32_t>(datagram.size()), sent),
                      QS::NETWORK_NO_ERROR);
        }
    };
    // Before the connect: they wait in the socket until the reading starts.
    sendFromStrangers(0);
    ASSERT_TRUE(peer.AnswerOffer());
    RCPtr<LNetworkConnection> connectionRCPtr = pending.get();
    ASSERT_TRUE(connectionRCPtr);
    // Number 1 is the one that would follow the peer's message 0, so a datagram taken from this
    // round could show up as a second message.
    sendFromStrangers(1);

    // Bound to the address the stream goes out from, not to every interface.
    uint32_t datagramAddress = 0;
    uint32_t streamAddress = 0;
    uint16_t localPort = 0;
    // Both calls write the same `localPort`, which isn't looked at; only the two addresses are
    // compared.
    ASSERT_EQ(connectionRCPtr->GetSocketForChannel(0)->GetLocalAddress(datagramAddress, localPort),
              QS::NETWORK_NO_ERROR);
    ASSERT_EQ(connectionRCPtr->GetSocketForChannel(2)->GetLocalAddress(streamAddress, localPort),
              QS::NETWORK_NO_ERROR);
    EXPECT_EQ(datagramAddress, kLoopback);
    EXPECT_EQ(datagramAddress, streamAddress);

    RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
    ASSERT_TRUE(peer.SendDatagramFrame(TestSupport::PlainFrame(0, 0, {7})));
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(1, kBoundMs));
    // The peer's message has arrived by now. The pause gives a stranger's datagram time to show up
    // too; without it the count of one could be checked too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    const auto messages = receiverRCPtr->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes, PeerBytes{7});
    EXPECT_TRUE(receiverRCPtr->Errors().empty());
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
}

// A device side made of sockets by hand, as CreateFromSockets takes them: its datagram
// socket bound but not connected, since the peer's datagram port is not known yet. It
// takes datagrams from the address its stream runs to, from any port, and from nobody
// else.
TEST_F(NetworkConnectionTest, AnUnconnectedDatagramSocketTakesDatagramsFromTheStreamsPeer)
{
    RCPtr<LNetworkSocket> listenerRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    ASSERT_TRUE(listenerRCPtr);
    ASSERT_EQ(listenerRCPtr->Bind(kLoopback, 55100, true), QS::NETWORK_NO_ERROR);
    ASSERT_EQ(listenerRCPtr->Listen(), QS::NETWORK_NO_ERROR);
    RCPtr<LNetworkSocket> clientRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    ASSERT_TRUE(clientRCPtr);
    // Connecting and then accepting on one thread works because the system completes the
    // connection in the listener's queue, before Accept is called.
    ASSERT_EQ(clientRCPtr->Connect(kLoopback, listenerRCPtr->GetPort(), true, 0), QS::NETWORK_NO_ERROR);
    RCPtr<LNetworkSocket> streamRCPtr;
    ASSERT_EQ(listenerRCPtr->Accept(streamRCPtr, true), QS::NETWORK_NO_ERROR);
    RCPtr<LNetworkSocket> datagramRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    ASSERT_TRUE(datagramRCPtr);
    ASSERT_EQ(datagramRCPtr->Bind(kLoopback, 55200, true), QS::NETWORK_NO_ERROR);
    const uint16_t datagramPort = datagramRCPtr->GetPort();
    // The datagram socket is handed over without a remote address, so the system filters nothing
    // for it. The only known peer is the far end of `streamRCPtr`, and the sender of each datagram
    // has to be compared with that address.
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::CreateFromSockets(datagramRCPtr, streamRCPtr, LNetworkConnection::kTypeDatagramAndStream);
    ASSERT_TRUE(connectionRCPtr);
    RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 0), QS::QS_S_OK);

    // The stream's peer from two ports of its own, and a stranger on another loopback
    // address before each, sending what the peer sends, so that one taken would be
    // delivered in its place and the peer's dropped as a repeat.
    struct Sender {
        uint32_t address;
        bool taken;
    };
    // Each stranger goes just before a genuine sender and uses the same number. The datagrams are
    // thus BA 00, 60 00, BA 01 and 60 01, of which the second and the fourth have to arrive.
    const Sender senders[] = {{kLoopback + 1, false}, {kLoopback, true}, {kLoopback + 1, false}, {kLoopback, true}};
    uint32_t sequenceNumber = 0;
    // Kept, so that each sender has a port of its own.
    std::vector<RCPtr<LNetworkSocket>> sockets;
    for (const Sender& sender : senders) {
        RCPtr<LNetworkSocket> socketRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
        ASSERT_TRUE(socketRCPtr);
        ASSERT_EQ(socketRCPtr->Bind(sender.address, 55300, true), QS::NETWORK_NO_ERROR);
        sockets.push_back(socketRCPtr);
        const uint8_t mark = sender.taken ? 0x60 : 0xBA;
        const PeerBytes datagram = TestSupport::WriteFrame(
            TestSupport::PlainFrame(0, sequenceNumber, {mark, static_cast<uint8_t>(sequenceNumber)}));
        int32_t sent = 0;
        ASSERT_EQ(socketRCPtr->SendTo(kLoopback, datagramPort, datagram.data(), static_cast<int32_t>(datagram.size()),
                                      sent),
                  QS::NETWORK_NO_ERROR);
        // Only a genuine datagram moves the number on, since a stranger's must leave no trace.
        // Waiting for each one before the next is sent also fixes the order of arrival. The wait
        // checks just the count, so a stranger's message taken in its place would pass here and is
        // caught by the bytes compared below.
        if (sender.taken) {
            ASSERT_TRUE(receiverRCPtr->WaitForMessages(sequenceNumber + 1, kBoundMs));
            ++sequenceNumber;
        }
    }
    const auto messages = receiverRCPtr->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].bytes, (PeerBytes{0x60, 0}));
    EXPECT_EQ(messages[1].bytes, (PeerBytes{0x60, 1}));
    connectionRCPtr->Close();
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
}

// Reading begins with the first registration, not with Create. Otherwise a frame that arrives
// between the two would be read with no receiver to take it.
TEST_F(NetworkConnectionTest, AConnectionNobodyListensToNeverReadsItsSocket)
{
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    ASSERT_TRUE(peer.SendStreamFrame(TestSupport::PlainFrame(2, 0, {1})));
    // A reading thread would count its idle waits; a thread never started counts none.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(connectionRCPtr->GetIdleTime(), 0u);

    // The message waits in the socket for the first receiver.
    RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
    // The frame was sent well before this call and isn't sent again, so its delivery shows that it
    // was kept and not lost.
    ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 2), QS::QS_S_OK);
    EXPECT_TRUE(receiverRCPtr->WaitForMessages(1, kBoundMs));
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 2), QS::QS_S_OK);
}

// The peer never accepts here: the connection is completed in its listener's queue, and
// registration needs nothing from the other side.
TEST_F(NetworkConnectionTest, RegistrationAndUnregistrationFailures)
{
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
    RCPtr<RecordingReceiver> strangerRCPtr(new RecordingReceiver);

    EXPECT_EQ(connectionRCPtr->RegisterCallback(nullptr, 0), QS::QS_E_FAIL);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(strangerRCPtr, 0), QS::QS_E_FAIL);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(nullptr, 0), QS::QS_E_FAIL);

    // The same interface twice makes two receivers; each unregistration takes one.
    ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
    // A registration is found by receiver and channel together. This receiver is registered twice,
    // but on channel 0, so channel 1 has nothing to remove and both registrations remain for the
    // next two calls. The third call on channel 0 then finds none left.
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 1), QS::QS_E_FAIL);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_E_FAIL);
}

// Covers a request that runs out of time and then one that is answered, on the same connection, so
// the first must leave nothing behind that spoils the second.
TEST_F(NetworkConnectionTest, SendAndWaitReplyTakesTheFirstReplyOrTimesOut)
{
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    RCPtr<QS::LIBuffer> requestRCPtr(new QS::LNetworkConnectionSendBuffer(2));

    // No reply within a time-out of 0.
    RCPtr<QS::LIBuffer> replyRCPtr(new QS::LNetworkConnectionSendBuffer(1));
    RCPtr<QS::LEvent> eventRCPtr;
    // `replyRCPtr` starts with a buffer in it, so the check for an empty pointer shows that the
    // call cleared it and didn't merely leave it alone. The event is filled in by the call even
    // when it times out, and is passed in again with the next request.
    EXPECT_EQ(connectionRCPtr->SendAndWaitReply(requestRCPtr, 1, replyRCPtr, 1, 0, eventRCPtr),
              QS::NETWORK_RECEIVE_TIMEOUT);
    EXPECT_FALSE(replyRCPtr);
    EXPECT_TRUE(eventRCPtr);
    // The timed-out request was sent all the same. It has to be read off the stream here, or the
    // next read would return it in place of the second request.
    ASSERT_TRUE(peer.ReadStreamFrame(kBoundMs));

    // The peer answers the next request on the reply channel.
    auto pending = std::async(std::launch::async, [&] {
        return connectionRCPtr->SendAndWaitReply(requestRCPtr, 1, replyRCPtr, 4, kBoundMs, eventRCPtr);
    });
    // The peer replies only after it has read the request. The request goes out on channel 1 and
    // the reply is awaited on channel 4, so the two channels needn't be the same.
    std::optional<PeerFrame> request = peer.ReadStreamFrame(kBoundMs);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->channel, 1u);
    ASSERT_TRUE(peer.SendStreamFrame(TestSupport::PlainFrame(4, 3, {5, 6})));
    EXPECT_EQ(pending.get(), QS::NETWORK_NO_ERROR);
    ASSERT_TRUE(replyRCPtr);
    ASSERT_EQ(replyRCPtr->GetSize(), 2u);
    EXPECT_EQ(static_cast<const uint8_t*>(replyRCPtr->GetData())[1], 6);
}

// A wait for a reply has to end for two reasons besides the reply itself: the time-out, or the end
// of the reading. This covers the second, both while a request is waiting and for one made later.
TEST_F(NetworkConnectionTest, ARequestEndsAsSoonAsNoReplyCanComeAndAtOnceAfterwards)
{
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    RCPtr<QS::LIBuffer> requestRCPtr(new QS::LNetworkConnectionSendBuffer(2));
    RCPtr<QS::LEvent> eventRCPtr;
    // Far longer than the bound below: a request that waits it out fails the test.
    constexpr uint32_t kLongTimeoutMs = 10 * kBoundMs;

    // Waiting while the peer closes the stream: the wait ends when reading does.
    RCPtr<QS::LIBuffer> replyRCPtr(new QS::LNetworkConnectionSendBuffer(1));
    auto pending = std::async(std::launch::async, [&] {
        return connectionRCPtr->SendAndWaitReply(requestRCPtr, 1, replyRCPtr, 1, kLongTimeoutMs, eventRCPtr);
    });
    // Reading the request first makes sure that it was sent before the stream closes, so this case
    // isn't the same as asking after the end.
    ASSERT_TRUE(peer.ReadStreamFrame(kBoundMs));
    peer.CloseStream();
    // The time-out is ten times this bound, so a future that is ready here can't have waited it
    // out. The result is still the time-out code: a caller can't tell an ended connection from a
    // late reply by this value alone.
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
    EXPECT_EQ(pending.get(), QS::NETWORK_RECEIVE_TIMEOUT);
    EXPECT_FALSE(replyRCPtr);

    // Asked after the end: answered at once, the reply pointer cleared.
    replyRCPtr = RCPtr<QS::LIBuffer>(new QS::LNetworkConnectionSendBuffer(1));
    auto late = std::async(std::launch::async, [&] {
        return connectionRCPtr->SendAndWaitReply(requestRCPtr, 1, replyRCPtr, 1, kLongTimeoutMs, eventRCPtr);
    });
    ASSERT_EQ(late.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
    EXPECT_EQ(late.get(), QS::NETWORK_RECEIVE_TIMEOUT);
    EXPECT_FALSE(replyRCPtr);
}

// The end of the stream and the closing of the connection are separate steps. Both receivers hear
// the error, whatever their channel, but IsConnected stays true until the owner calls Close.
TEST_F(NetworkConnectionTest, APeerClosingTheStreamIsToldOnceAndTheConnectionStaysUntilClose)
{
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamSecond);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    RCPtr<RecordingReceiver> firstRCPtr(new RecordingReceiver);
    RCPtr<RecordingReceiver> secondRCPtr(new RecordingReceiver);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(firstRCPtr, 0), QS::QS_S_OK);
    ASSERT_EQ(connectionRCPtr->RegisterCallback(secondRCPtr, 4), QS::QS_S_OK);
    peer.CloseStream();

    ASSERT_TRUE(firstRCPtr->WaitForErrors(1, kBoundMs));
    ASSERT_TRUE(secondRCPtr->WaitForErrors(1, kBoundMs));
    EXPECT_EQ(firstRCPtr->Errors(), std::vector<int32_t>{QS::NETWORK_CONNECTION_CLOSED});
    EXPECT_EQ(secondRCPtr->Errors(), std::vector<int32_t>{QS::NETWORK_CONNECTION_CLOSED});
    EXPECT_TRUE(connectionRCPtr->IsConnected());
    connectionRCPtr->Close();
    EXPECT_FALSE(connectionRCPtr->IsConnected());
    // Close comes after the peer's end was already reported, and mustn't add a second error to the
    // first.
    EXPECT_EQ(firstRCPtr->Errors().size(), 1u);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(firstRCPtr, 0), QS::QS_S_OK);
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(secondRCPtr, 4), QS::QS_S_OK);
}

// No Close is called: dropping the last reference has to do the whole job, including closing the
// socket, which the peer observes at the end.
TEST_F(NetworkConnectionTest, ReleasingTheLastReferenceWhileAReceiveThreadWaitsEndsPromptly)
{
    RCPtr<LNetworkConnection> connectionRCPtr =
        LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(connectionRCPtr);
    ASSERT_TRUE(peer.Accept(kBoundMs));
    RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
    // Registering gets the reading started. Unregistering straight away leaves no receiver on the
    // channel when the connection is let go.
    ASSERT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, 0), QS::QS_S_OK);
    ASSERT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 0), QS::QS_S_OK);

    const auto start = std::chrono::steady_clock::now();
    // The release happens inside this assignment, so any wait for the receive thread counts
    // towards the time measured. A thread that kept the connection alive would instead show in the
    // peer's wait for the stream to close.
    connectionRCPtr = nullptr;
    EXPECT_LT(MillisecondsSince(start), DeadlineMs(1500));
    // Nobody is told of a connection that was let go.
    EXPECT_TRUE(receiverRCPtr->Errors().empty());
    EXPECT_TRUE(peer.WaitStreamClosed(kBoundMs));
}

} // namespace NetworkConnectionTests
