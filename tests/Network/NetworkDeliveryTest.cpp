/*
 * Runs connections over loopback against a scripted peer in the same process and checks what
 * registered receivers are told: messages in order, and a read error once. A test registers
 * recording receivers on channels, lets the peer send frames or break the stream, waits with a
 * bound for the expected calls, then compares the recorded messages and errors. Where a call must
 * not come, it sleeps for a quiet time before comparing. Receivers are called on other threads, so
 * results are read only after a wait. Registered receivers hold the connection, so the tests
 * unregister them before it is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Lissek/Network/NetworkCallbacker.h"
#include "Lissek/Network/NetworkConnection.h"
#include "tests/Network/TransportTestSupport.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/Network/CallGate.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/Network/RecordingReceiver.h"
#include "tests/Support/Network/ScriptedPeer.h"

namespace NetworkDeliveryTests {

using QS::LNetworkConnection;
using QS::LNetworkSocket;
using QS::RCPtr;
using TestSupport::DeadlineMs;
using TestSupport::PeerBytes;
using TestSupport::PeerFrame;
using TestSupport::PlainFrame;
using TestSupport::RecordingReceiver;
using TestSupport::ScriptedPeer;

using TransportTest::kBoundMs;
using TransportTest::kLoopback;
// How long a test watches for a call that must not come.
constexpr uint32_t kQuietMs = 300;

// Gives a test one accepted stream connection and its peer. The tests that break connections make
// further pairs of their own and use this one to show that a neighbour is unaffected.
class NetworkDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QS_SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(peer.IsListening());
        // For this connection type Create returns before the peer has accepted, so both ends can
        // run on one thread: create first, accept after.
        connectionRCPtr = LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeStreamFirst);
        ASSERT_TRUE(connectionRCPtr);
        ASSERT_TRUE(peer.Accept(kBoundMs));
    }

    // Registers a new recording receiver on the channel and returns it. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value. The caller unregisters
    // it with the same channel number.
    RCPtr<RecordingReceiver> Register(uint32_t channel)
    {
        RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
        EXPECT_EQ(connectionRCPtr->RegisterCallback(receiverRCPtr, channel), QS::QS_S_OK);
        return receiverRCPtr;
    }

    // Declared before the connection, so it is destroyed after it: members go in reverse order.
    ScriptedPeer peer;
    RCPtr<LNetworkConnection> connectionRCPtr;
};

TEST_F(NetworkDeliveryTest, MessagesOfAChannelArriveInOrderOneCallAtATime)
{
    RCPtr<RecordingReceiver> receiverRCPtr = Register(2);
    // A slow receiver, so that deliveries queue up behind the running call.
    receiverRCPtr->onMessage = [](RCPtr<LNetworkConnection>&, const TestSupport::ReceivedMessage&) {
        // At 200 microseconds a call, 200 messages need at least 40 ms if the calls run one at a
        // time, which gives the peer time to get ahead.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    constexpr uint32_t kCount = 200;
    // The payload repeats the sequence number as two bytes, low byte first, so number and content
    // can be checked against each other: message 199 carries C7 00.
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(2, i, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)})));
    // Must succeed before the loop below, which indexes the recorded list up to kCount - 1.
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(kCount, kBoundMs));
    const auto messages = receiverRCPtr->Messages();
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(messages[i].sequenceNumber, i);
        EXPECT_EQ(messages[i].bytes, (PeerBytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
    }
    EXPECT_FALSE(receiverRCPtr->CallsOverlapped());
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 2), QS::QS_S_OK);
}

TEST_F(NetworkDeliveryTest, AReadErrorReachesEveryReceiverOnce)
{
    // Two receivers share channel 2, so the test also covers that an error goes to both of them
    // and not just to the first one on a channel.
    std::vector<RCPtr<RecordingReceiver>> receivers = {Register(0), Register(2), Register(2), Register(6)};
    peer.CloseStream();
    for (auto& receiverRCPtr : receivers)
        ASSERT_TRUE(receiverRCPtr->WaitForErrors(1, kBoundMs));
    // A second error would arrive within this time. Without the pause the comparison below could
    // run before a duplicate came.
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    // Comparing the whole list checks the code and the count together: a repeated error would make
    // it two entries long.
    for (auto& receiverRCPtr : receivers)
        EXPECT_EQ(receiverRCPtr->Errors(), std::vector<int32_t>{QS::NETWORK_CONNECTION_CLOSED});
    // Registered receivers hold the connection: they go before it can.
    const uint32_t channels[] = {0, 2, 2, 6};
    // The receiver and its channel are paired by index, so this array must keep the order in which
    // the receivers were registered above.
    for (size_t i = 0; i < receivers.size(); ++i)
        EXPECT_EQ(connectionRCPtr->UnregisterCallback(receivers[i], channels[i]), QS::QS_S_OK);
}

TEST_F(NetworkDeliveryTest, ABufferAReceiverKeepsStaysUnchanged)
{
    RCPtr<RecordingReceiver> keeperRCPtr = Register(3);
    keeperRCPtr->keepBuffers = true;
    // Far more messages than a receive thread's pool holds, so buffers are reused.
    constexpr uint32_t kCount = 64;
    // Message i is 100 bytes of the value i, so a kept buffer that was overwritten by another
    // message shows a different value.
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(3, i, PeerBytes(100, static_cast<uint8_t>(i)))));
    ASSERT_TRUE(keeperRCPtr->WaitForMessages(kCount, kBoundMs));
    // The buffers are read only after all 64 messages have arrived, when any reuse of a buffer
    // still held would already have changed its content.
    for (const auto& message : keeperRCPtr->Messages()) {
        ASSERT_TRUE(message.bufferRCPtr);
        const auto* data = static_cast<const uint8_t*>(message.bufferRCPtr->GetData());
        EXPECT_EQ(PeerBytes(data, data + message.bufferRCPtr->GetSize()), message.bytes);
    }
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(keeperRCPtr, 3), QS::QS_S_OK);
}

TEST_F(NetworkDeliveryTest, AReplyThatComesLateGoesOnlyToInterfaceReceivers)
{
    RCPtr<RecordingReceiver> receiverRCPtr = Register(4);
    RCPtr<QS::LIBuffer> requestRCPtr(new QS::LNetworkConnectionSendBuffer(1));
    RCPtr<QS::LIBuffer> replyRCPtr;
    RCPtr<QS::LEvent> eventRCPtr;
    // The peer has sent nothing yet, so the call ends with the timeout code. Only then does the
    // peer send on channel 4, which makes its frame a late reply.
    ASSERT_EQ(connectionRCPtr->SendAndWaitReply(requestRCPtr, 1, replyRCPtr, 4, 0, eventRCPtr),
              QS::NETWORK_RECEIVE_TIMEOUT);
    ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(4, 0, {42})));
    // This wait also gives the two checks below their meaning: the frame has been delivered by
    // then, so an empty reply and an unsignalled event show that it went to the receiver alone.
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(1, kBoundMs));
    EXPECT_FALSE(replyRCPtr);
    EXPECT_FALSE(eventRCPtr->IsSignalled());
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 4), QS::QS_S_OK);
}

TEST_F(NetworkDeliveryTest, WorkersAreNamedWithTheirNumberTheConnectionAndTheChannel)
{
    std::vector<std::string> names;
    // The callback fills the list on a worker's thread, hence the lock. The test reads the list
    // without it, relying on the callback being finished once the wait for its message succeeds.
    std::mutex namesLock;
    RCPtr<RecordingReceiver> receiverRCPtr = Register(1);
    receiverRCPtr->onMessage = [&](RCPtr<LNetworkConnection>&, const TestSupport::ReceivedMessage&) {
        const auto* worker = LNetworkConnection::LCallbacker::LCallBackThreadWorker::Current();
        std::lock_guard<std::mutex> guard(namesLock);
        // Outside a worker Current gives null. The empty name recorded then fails the comparisons
        // below instead of crashing inside the callback.
        names.push_back(worker != nullptr ? worker->ToString().ToUtf8().GetString() : "");
    };
    // The workers count across the process: only the increments are this test's.
    const uint32_t before = LNetworkConnection::LCallbacker::LCallBackThreadWorker::GetMadeCount();
    // The second message is sent only after the first was delivered, so that they are two separate
    // deliveries. The names below expect a new worker number for each: if the count before was 7,
    // they are #8 and #9.
    ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(1, 0, {1})));
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(1, kBoundMs));
    ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(1, 1, {2})));
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(2, kBoundMs));
    const uint32_t number = connectionRCPtr->GetConnectionNumber();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "LCallBackThreadWorker #" + std::to_string(before + 1) + " for NetworkConnection " +
                            std::to_string(number) + ", channel 1");
    EXPECT_EQ(names[1], "LCallBackThreadWorker #" + std::to_string(before + 2) + " for NetworkConnection " +
                            std::to_string(number) + ", channel 1");
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 1), QS::QS_S_OK);

    // A later connection has a later number.
    ScriptedPeer other;
    // This peer does not accept: the number is there as soon as Create returns, and nothing is
    // sent.
    RCPtr<LNetworkConnection> laterRCPtr =
        LNetworkConnection::Create(kLoopback, other.GetPort(), LNetworkConnection::kTypeStreamFirst);
    ASSERT_TRUE(laterRCPtr);
    EXPECT_GT(laterRCPtr->GetConnectionNumber(), number);
}

TEST_F(NetworkDeliveryTest, AReceiverMayUnregisterFromInsideItsOwnCall)
{
    RCPtr<RecordingReceiver> receiverRCPtr = Register(2);
    // The value 1 means that the receiver has not unregistered yet. The callback tests it so that
    // a further call would not unregister a second time and overwrite the result.
    std::atomic<QS::Result> result{1};
    std::atomic<int64_t> spentMs{-1};
    // A plain pointer, because a counted one stored in the receiver's own callback would make the
    // receiver keep itself alive.
    RecordingReceiver* self = receiverRCPtr.Get();
    receiverRCPtr->onMessage = [&, self](RCPtr<LNetworkConnection>& connection, const TestSupport::ReceivedMessage&) {
        if (result.load() != 1)
            return;
        const auto start = std::chrono::steady_clock::now();
        // Runs inside the very call that an unregistration might wait for. Waiting for it here
        // would be waiting for itself, which is why the time spent is measured and must stay below
        // a second.
        result.store(connection->UnregisterCallback(RCPtr<QS::LNetworkConnectionCallbackInterface>(self), 2));
        spentMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                          .count());
    };
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(peer.SendStreamFrame(PlainFrame(2, i, {1})));
    ASSERT_TRUE(receiverRCPtr->WaitForMessages(1, kBoundMs));
    EXPECT_EQ(result.load(), QS::QS_S_OK);
    EXPECT_GE(spentMs.load(), 0);
    EXPECT_LT(spentMs.load(), 1000);
    // The messages queued behind that call are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(receiverRCPtr->Messages().size(), 1u);
    // The failure shows that the call from inside had already removed the registration.
    EXPECT_EQ(connectionRCPtr->UnregisterCallback(receiverRCPtr, 2), QS::QS_E_FAIL);
}

// A peer that misbehaves affects only its own connection: it ends, told once, or it
// recovers and delivers what was whole.
TEST_F(NetworkDeliveryTest, HostilePeersEndOrRecover)
{
    // The frame is 92 bytes: a header of 52 and a payload of 40. The cuts below rest on this: 30
    // bytes end inside the header, 70 bytes end 18 bytes into the payload.
    const PeerBytes valid = TestSupport::WriteFrame(PlainFrame(2, 0, PeerBytes(40, 0xAB)));
    PeerFrame huge = PlainFrame(2, 0, {});
    // Claims 4194357 bytes in total, one more than a header and a payload of 4 MiB, while no
    // payload is given. The refusal has to come from the stated length.
    huge.totalLength = 52 + (4u << 20) + 1;
    struct Case {
        const char* name;
        std::function<void(ScriptedPeer&)> act;
        size_t messages;
        int32_t error;  // 0: the reading goes on
    };
    const Case cases[] = {
        {"close in the middle of a header",
         [&](ScriptedPeer& p) {
             p.SendStream(std::span(valid).first(30));
             p.CloseStream();
         },
         0, QS::NETWORK_CONNECTION_CLOSED},
        {"close in the middle of a payload",
         [&](ScriptedPeer& p) {
             p.SendStream(std::span(valid).first(70));
             p.CloseStream();
         },
         0, QS::NETWORK_CONNECTION_CLOSED},
        {"one byte at a time",
         [&](ScriptedPeer& p) {
             for (uint8_t byte : valid)
                 p.SendStream(std::span(&byte, 1));
         },
         1, 0},
        {"a stall after the header",
         [&](ScriptedPeer& p) {
             p.SendStream(std::span(valid).first(52));
             // The header is already with the connection when the pause starts. The message must
             // still be put together from both parts afterwards, with no error for the wait.
             std::this_thread::sleep_for(std::chrono::milliseconds(700));
             p.SendStream(std::span(valid).subspan(52));
         },
         1, 0},
        {"garbage, then a valid frame",
         [&](ScriptedPeer& p) {
             // Ten bytes that are not a frame go out in one send with the valid frame, so the
             // reader has to find where the frame starts within the data it holds.
             PeerBytes bytes = {0x13, 0xE1, 0x5C, 0x00, 0x13, 0x13, 0xE1, 1, 2, 3};
             bytes.insert(bytes.end(), valid.begin(), valid.end());
             p.SendStream(bytes);
         },
         1, 0},
        {"a total beyond the cap",
         [&](ScriptedPeer& p) { p.SendStreamFrame(huge); },
         0, QS::NETWORK_RECEIVE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer and connection for every case, since some cases leave theirs unable to go on.
        ScriptedPeer hostile;
        RCPtr<LNetworkConnection> victimRCPtr =
            LNetworkConnection::Create(kLoopback, hostile.GetPort(), LNetworkConnection::kTypeStreamFirst);
        ASSERT_TRUE(victimRCPtr);
        ASSERT_TRUE(hostile.Accept(kBoundMs));
        RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
        ASSERT_EQ(victimRCPtr->RegisterCallback(receiverRCPtr, 2), QS::QS_S_OK);
        c.act(hostile);
        if (c.error != 0) {
            ASSERT_TRUE(receiverRCPtr->WaitForErrors(1, kBoundMs));
        } else {
            // The cases without an error expect one message, so the first entry exists once this
            // wait has succeeded.
            ASSERT_TRUE(receiverRCPtr->WaitForMessages(c.messages, kBoundMs));
            EXPECT_EQ(receiverRCPtr->Messages()[0].bytes, PeerBytes(40, 0xAB));
        }
        // A third of the quiet time, 100 ms, for a message or error too many to show itself before
        // the exact comparisons.
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs / 3));
        EXPECT_EQ(receiverRCPtr->Messages().size(), c.messages);
        EXPECT_EQ(receiverRCPtr->Errors(), c.error != 0 ? std::vector<int32_t>{c.error} : std::vector<int32_t>{});
        // The well-behaved connection beside it is untouched.
        EXPECT_TRUE(connectionRCPtr->IsConnected());
        // Times the whole teardown, which must stay quick after any of these endings. The receiver
        // is unregistered before the last reference goes because its registration holds the
        // connection.
        const auto start = std::chrono::steady_clock::now();
        victimRCPtr->Close();
        EXPECT_EQ(victimRCPtr->UnregisterCallback(receiverRCPtr, 2), QS::QS_S_OK);
        victimRCPtr = nullptr;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                      .count(),
                  DeadlineMs(1500));
    }
}

using TestSupport::CallGate;

// A peer floods channel 0 while its receiver is stuck in a call: what waits for the
// receiver stops at its cap, the connection stops reading, every receiver is told once,
// and the process and the connection beside it go on.
TEST_F(NetworkDeliveryTest, AFloodPastAReceiversCapEndsTheReadingAndIsToldOnce)
{
    using Receiver = LNetworkConnection::LCallbacker;
    constexpr uint32_t kLargest = QS::NetworkFraming::kMaxMessagePayload;
    constexpr uint32_t kHeaderLength = 52;
    // The sequence number takes the four header bytes from here on, 36 to 39. The flood writes
    // them in place rather than building a frame for every message.
    constexpr size_t kSequenceOffset = 36;
    struct Case {
        const char* name;
        uint32_t payloadSize;
        // The first of these is the one the receiver is stuck on, so one fewer is left to wait:
        // kMaxWaitingMessages + 49 in the first case, 5 in the second.
        uint32_t count;      // sent; more than may wait
        bool byMessageCount; // which cap stops it
    };
    const Case cases[] = {
        {"small messages up to the message cap", 1, Receiver::kMaxWaitingMessages + 50, true},
        {"the largest messages up to the byte cap", kLargest, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer hostile;
        RCPtr<LNetworkConnection> victimRCPtr =
            LNetworkConnection::Create(kLoopback, hostile.GetPort(), LNetworkConnection::kTypeStreamFirst);
        ASSERT_TRUE(victimRCPtr);
        ASSERT_TRUE(hostile.Accept(kBoundMs));
        CallGate gate;
        RCPtr<RecordingReceiver> floodedRCPtr(new RecordingReceiver);
        // The first call stops in the gate and holds back the deliveries behind it until the test
        // opens the gate.
        floodedRCPtr->onMessage = [&gate](RCPtr<LNetworkConnection>&, const TestSupport::ReceivedMessage&) {
            gate.Pass();
        };
        RCPtr<RecordingReceiver> bystanderRCPtr(new RecordingReceiver);
        ASSERT_EQ(victimRCPtr->RegisterCallback(floodedRCPtr, 0), QS::QS_S_OK);
        ASSERT_EQ(victimRCPtr->RegisterCallback(bystanderRCPtr, 2), QS::QS_S_OK);

        // One frame of zeros, sent again and again with the next sequence number written
        // in. The peer's send stalls once the connection stops reading, and fails when
        // the connection lets its socket go.
        PeerFrame header = PlainFrame(0, 0, {});
        // The length covers header and payload, 53 bytes for the one-byte case. The header is
        // written alone and the frame is then grown with zeros to that length.
        header.totalLength = kHeaderLength + c.payloadSize;
        PeerBytes frame = TestSupport::WriteFrame(header);
        frame.resize(kHeaderLength + c.payloadSize);
        // The receiver is stuck in its first call before the flood, so that every later
        // message waits.
        ASSERT_TRUE(hostile.SendStream(frame));
        ASSERT_TRUE(gate.WaitEntered(kBoundMs));
        // The frame is captured by reference and rewritten on the flooding thread, so the test
        // must not touch it once that thread has started.
        auto flood = [&hostile, &frame, count = c.count] {
            // Starts at 1 because number 0 is the frame the receiver is already stuck on.
            for (uint32_t i = 1; i < count; ++i) {
                // Writes the number low byte first: 300 becomes 2C 01 00 00.
                for (uint32_t b = 0; b < 4; ++b)
                    frame[kSequenceOffset + b] = static_cast<uint8_t>(i >> (8 * b));
                if (!hostile.SendStream(frame))
                    return;
            }
        };
        // Ends the flood at the end of the scope, also when an ASSERT returns early; destroying a
        // thread that was not joined would terminate the process. Close comes before the join
        // because the thread may be stalled in a send that only fails once the connection lets its
        // socket go.
        struct Flooder {
            RCPtr<LNetworkConnection> victimRCPtr;
            std::thread thread;
            ~Flooder()
            {
                victimRCPtr->Close();
                thread.join();
            }
        } flooder{victimRCPtr, std::thread(flood)};

        // The bystander's queue is empty: it hears at once that the reading ended.
        ASSERT_TRUE(bystanderRCPtr->WaitForErrors(1, kBoundMs));
        // Read after the bystander's error and before the gate opens. The reading has ended, so
        // nothing is added, and the stuck receiver takes nothing away: the counts stand still.
        const LNetworkConnection::WaitingDeliveries waiting = victimRCPtr->GetWaitingDeliveries(0);
        EXPECT_LE(waiting.messages, Receiver::kMaxWaitingMessages);
        EXPECT_LE(waiting.bytes, Receiver::kMaxWaitingBytes);
        if (c.byMessageCount) {
            EXPECT_EQ(waiting.messages, Receiver::kMaxWaitingMessages);
        } else {
            EXPECT_LT(waiting.messages, Receiver::kMaxWaitingMessages);
            // The next message would have passed the byte cap.
            EXPECT_GT(waiting.bytes + 2 * uint64_t{kLargest}, Receiver::kMaxWaitingBytes);
        }

        // Let go, the receiver takes the call it was in, every message that waited, in
        // order, and then the error, once.
        gate.Open();
        // The error is queued behind the waiting messages, so once it has arrived the list of
        // messages is complete.
        ASSERT_TRUE(floodedRCPtr->WaitForErrors(1, kBoundMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs / 3));
        const auto messages = floodedRCPtr->Messages();
        // The waiting count leaves out the call in progress, hence the one added. When the message
        // cap stops the flood, the receiver ends with kMaxWaitingMessages + 1 messages.
        ASSERT_EQ(messages.size(), 1 + waiting.messages);
        // Unbroken numbers from 0 show that nothing was lost, repeated or reordered up to the
        // point where the reading stopped.
        for (uint32_t i = 0; i < messages.size(); ++i)
            ASSERT_EQ(messages[i].sequenceNumber, i);
        EXPECT_EQ(floodedRCPtr->Errors(), std::vector<int32_t>{QS::NETWORK_OBJECT_OUT_OF_MEMORY});
        EXPECT_EQ(bystanderRCPtr->Errors(), std::vector<int32_t>{QS::NETWORK_OBJECT_OUT_OF_MEMORY});
        EXPECT_TRUE(bystanderRCPtr->Messages().empty());
        EXPECT_EQ(victimRCPtr->GetWaitingDeliveries(0).messages, 0u);
        EXPECT_EQ(victimRCPtr->GetWaitingDeliveries(0).bytes, 0u);

        EXPECT_TRUE(connectionRCPtr->IsConnected());
        EXPECT_EQ(victimRCPtr->UnregisterCallback(floodedRCPtr, 0), QS::QS_S_OK);
        EXPECT_EQ(victimRCPtr->UnregisterCallback(bystanderRCPtr, 2), QS::QS_S_OK);
    }
}

// Registration, unregistration, Close and the last release while the peer sends on
// every channel, over both sockets of a datagram connection.
TEST(NetworkDeliveryRace, LifetimeRacesTrafficOnEveryChannel)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ScriptedPeer peer;
        // Creating this type of connection involves an offer that the peer must answer. Create
        // therefore runs on another thread while this one plays the peer, and the result is
        // collected after the answer.
        auto pending = std::async(std::launch::async, [&peer] {
            return LNetworkConnection::Create(kLoopback, peer.GetPort(), LNetworkConnection::kTypeDatagramAndStream);
        });
        ASSERT_TRUE(peer.Accept(kBoundMs));
        ASSERT_TRUE(peer.AnswerOffer());
        RCPtr<LNetworkConnection> connectionRCPtr = pending.get();
        ASSERT_TRUE(connectionRCPtr);

        std::atomic<bool> stop{false};
        std::thread traffic([&] {
            // The limit of 5000 frames ends the thread even if it is not told to stop.
            for (uint32_t i = 0; !stop.load() && i < 5000; ++i) {
                // Frames go round the seven channels and i / 7 counts up within each: frame 15 is
                // number 2 on channel 1.
                const uint32_t channel = i % 7;
                PeerFrame frame = PlainFrame(channel, i / 7, {static_cast<uint8_t>(i)});
                if (channel == 5 || channel == 6)
                    frame.payload = TestSupport::ControlPayload(i % 2, i / 7);
                // Channels 0 and 1 go over the datagram socket and 2 to 6 over the stream, so both
                // sockets carry traffic during the races.
                const bool sent = channel < 2 ? peer.SendDatagramFrame(frame) : peer.SendStreamFrame(frame);
                // A send can fail once the connection is closed below, which is an expected end
                // here and not a test failure.
                if (!sent)
                    break;
            }
        });
        std::vector<std::thread> registrars;
        for (uint32_t t = 0; t < 3; ++t) {
            // The thread number is captured by value, because the loop goes on changing it while
            // the threads run.
            registrars.emplace_back([&, t] {
                RCPtr<RecordingReceiver> receiverRCPtr(new RecordingReceiver);
                for (int i = 0; i < 30 && !stop.load(); ++i) {
                    // The threads start three channels apart and move on by one each turn, so they
                    // meet the traffic on different channels: thread 2 at turn 5 uses channel 4.
                    // Thirty turns visit every channel at least four times.
                    const uint32_t channel = (t * 3 + static_cast<uint32_t>(i)) % 7;
                    if (connectionRCPtr->RegisterCallback(receiverRCPtr, channel) == QS::QS_S_OK)
                        (void)connectionRCPtr->UnregisterCallback(receiverRCPtr, channel);
                }
            });
        }
        // Receivers left registered keep the connection until it is closed and let go.
        RCPtr<RecordingReceiver> stayingRCPtr(new RecordingReceiver);
        (void)connectionRCPtr->RegisterCallback(stayingRCPtr, 2);
        // The registrars use the connection pointer by reference, so they must be finished before
        // it is cleared below.
        for (auto& registrar : registrars)
            registrar.join();
        // The traffic thread is not stopped first: closing and releasing while frames may still be
        // coming in is the race under test.
        connectionRCPtr->Close();
        (void)connectionRCPtr->UnregisterCallback(stayingRCPtr, 2);
        const auto start = std::chrono::steady_clock::now();
        connectionRCPtr = nullptr;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                      .count(),
                  DeadlineMs(1500));
        // Set only after the release has been timed. The join must come before the end of the
        // round, since the thread refers to the peer and the flag.
        stop.store(true);
        traffic.join();
    }
}

} // namespace NetworkDeliveryTests
