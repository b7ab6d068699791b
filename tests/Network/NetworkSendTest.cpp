// Sending on a connection against the scripted peer: what goes out on the stream and in
// datagrams, byte for byte; the reliable queue, its bound and its acknowledgement; and
// the sender's pass with time held still by a stepped clock, so that the 300 ms and
// 50 ms rules are checked at their edges without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "Lissek/Common/Timers.h"
#include "Lissek/Network/NetworkConnection.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/Network/ScriptedPeer.h"

namespace NetworkSendTests {

using namespace QS;
using TestSupport::PeerBytes;
using TestSupport::PeerFrame;
using TestSupport::ScriptedPeer;

constexpr uint32_t kSendWaitMs = 5000;
// A datagram that did not come within this after a synchronous pass never comes: the
// pass's sends are done when it returns.
constexpr uint32_t kNothingMs = 100;

// Time that moves only when the test says so; it starts just below the wrap, so every
// rule is also checked across it.
struct SteppedClock : MillisecondClock {
    std::atomic<uint32_t> now{0xFFFFFF00u};
    uint32_t Now() override { return now.load(); }
    void Step(uint32_t ms) { now += ms; }
};

class QuietReceiver : public LNetworkConnectionCallbackInterface {
public:
    void OnMessageReceived(RCPtr<LNetworkConnection>&, RCPtr<LIBuffer>&, uint32_t, uint32_t, int32_t) override {}
    void OnConnectionError(RCPtr<LNetworkConnection>&, int32_t error) override { lastError = error; }
    std::atomic<int32_t> lastError{0};
};

void PutWord(PeerBytes& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A header laid out field by field from the wire table.
PeerBytes HeaderBytes(uint32_t total, uint32_t channel, uint32_t sequence, uint32_t history, uint32_t fragments,
                      uint32_t index)
{
    PeerBytes bytes = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                       0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};
    for (uint32_t word : {total, 52u, 2u, 0u, channel, sequence, history, fragments, index})
        PutWord(bytes, word);
    return bytes;
}

RCPtr<LIBuffer> PlainBuffer(const PeerBytes& bytes)
{
    RCPtr<LByteBlockT> bufferRCPtr = LByteBlockT::Create(static_cast<uint32_t>(bytes.size()),
                                                         static_cast<uint32_t>(bytes.size()), false);
    if (!bytes.empty())
        std::memcpy(bufferRCPtr->GetData(), bytes.data(), bytes.size());
    return bufferRCPtr;
}

PeerBytes PayloadPattern(uint32_t size, uint8_t seed)
{
    PeerBytes bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

class ConnectionSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        QS_SKIP_UNLESS_PRIVATE_NETWORK();
        mPreviousClock = InstallMillisecondClock(&mClock);
        mInstalled = true;
    }

    void TearDown() override
    {
        // A registered receiver holds the connection: it goes first, so that releasing
        // the connection ends its sender thread before the stepped clock goes away.
        if (mConnectionRCPtr && mReceiverRCPtr)
            mConnectionRCPtr->UnregisterCallback(mReceiverRCPtr, 3);
        if (mConnectionRCPtr)
            mConnectionRCPtr->Close();
        mConnectionRCPtr = nullptr;
        if (mInstalled)
            InstallMillisecondClock(mPreviousClock);
    }

    // A connection of `type` to the peer, greeted and (for type 2) with its datagram
    // port answered.
    void Connect(int32_t type)
    {
        ASSERT_TRUE(mPeer.IsListening());
        auto connecting = std::async(std::launch::async, [this, type] {
            return LNetworkConnection::Create(mPeer.GetAddress(), mPeer.GetPort(), type);
        });
        ASSERT_TRUE(mPeer.Accept(kSendWaitMs));
        if (type == LNetworkConnection::kTypeDatagramAndStream) {
            ASSERT_EQ(mPeer.GetGreeting(), ScriptedPeer::Greeting::kDatagramOffer);
            ASSERT_TRUE(mPeer.AnswerOffer());
        }
        mConnectionRCPtr = connecting.get();
        ASSERT_TRUE(mConnectionRCPtr);
    }

    // Starts the connection's reading, so that the peer's acknowledgements and
    // resend requests arrive.
    void StartReading()
    {
        mReceiverRCPtr = new QuietReceiver;
        ASSERT_EQ(mConnectionRCPtr->RegisterCallback(mReceiverRCPtr, 3), 0);
    }

    int32_t Send(const PeerBytes& bytes, uint32_t channel)
    {
        return mConnectionRCPtr->SendMessage(PlainBuffer(bytes), channel);
    }

    void ExpectNoDatagram()
    {
        EXPECT_FALSE(mPeer.ReadDatagram(kNothingMs).has_value());
    }

    // Reads datagrams until one shows `sequence` as its newest message.
    std::optional<PeerFrame> ReadDatagramWithSequence(uint32_t sequence)
    {
        for (int i = 0; i < 4096; ++i) {
            std::optional<PeerFrame> frame = mPeer.ReadDatagramFrame(kSendWaitMs);
            if (!frame || frame->sequenceNumber == sequence)
                return frame;
        }
        return std::nullopt;
    }

    template <class Condition>
    static bool WaitFor(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendWaitMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    SteppedClock mClock;
    MillisecondClock* mPreviousClock = nullptr;
    bool mInstalled = false;
    ScriptedPeer mPeer;
    RCPtr<LNetworkConnection> mConnectionRCPtr;
    RCPtr<QuietReceiver> mReceiverRCPtr;
};

TEST_F(ConnectionSend, PlainMessagesLeaveOnTheStreamWithTheChannelsOwnSequence)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));
    const PeerBytes ten = PayloadPattern(10, 1);

    struct Case {
        const char* name;
        PeerBytes payload;
        uint32_t channel;
        bool framed; // handed over as a send buffer rather than a plain buffer
        uint32_t sequence;
    };
    const Case cases[] = {
        {"plain buffer of 10 bytes", ten, 2, false, 0},
        {"the channel's next sequence number", ten, 2, false, 1},
        {"empty buffer: a header alone", {}, 2, false, 2},
        {"send buffer: one send of header and payload", PayloadPattern(300, 9), 4, true, 0},
        {"payload longer than a datagram", PayloadPattern(20000, 3), 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t result = 0;
        if (c.framed) {
            RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr(
                new LNetworkConnectionSendBuffer(static_cast<uint32_t>(c.payload.size())));
            std::memcpy(bufferRCPtr->GetData(), c.payload.data(), c.payload.size());
            result = mConnectionRCPtr->SendFramed(bufferRCPtr, c.channel);
        } else {
            result = Send(c.payload, c.channel);
        }
        ASSERT_EQ(result, 0);
        std::optional<PeerFrame> frame = mPeer.ReadStreamFrame(kSendWaitMs);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->channel, c.channel);
        EXPECT_EQ(frame->sequenceNumber, c.sequence);
        EXPECT_EQ(frame->historyCount, 0u);
        EXPECT_EQ(frame->fragmentCount, 0u);
        EXPECT_EQ(frame->totalLength.value_or(0), 52 + c.payload.size());
        EXPECT_EQ(frame->payload, c.payload);
    }
    ExpectNoDatagram();
}

TEST_F(ConnectionSend, ChannelsWithoutASocketOrBeyondTheSevenAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeStreamFirst));
    EXPECT_EQ(Send(PayloadPattern(4, 0), 7), -1);
    EXPECT_EQ(mConnectionRCPtr->SendFramed(RCPtr<LNetworkConnectionSendBuffer>(new LNetworkConnectionSendBuffer(4)), 9),
              -1);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(9), 0u);
    // Every channel of a stream-only connection is plain: channel 0 goes on the stream.
    ASSERT_EQ(Send(PayloadPattern(4, 0), 0), 0);
    std::optional<PeerFrame> frame = mPeer.ReadStreamFrame(kSendWaitMs);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->channel, 0u);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(0), 0u);
    EXPECT_EQ(mConnectionRCPtr->RemoveAcknowledged(0, 0), QS_E_INVALIDARG);
    mConnectionRCPtr->Close();
    EXPECT_EQ(Send(PayloadPattern(4, 0), 2), -1);
}

TEST_F(ConnectionSend, ReliableMessagesLeaveAsDatagramsByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));

    // One small message: one datagram of 62 bytes, a fragment count of 1.
    const PeerBytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(Send(ten, 0), 0);
    PeerBytes expected = HeaderBytes(62, 0, 0, 0, 1, 0);
    expected.insert(expected.end(), ten.begin(), ten.end());
    EXPECT_EQ(mPeer.ReadDatagram(kSendWaitMs), expected);

    // Two more: each send carries the older unacknowledged payloads behind its own,
    // newest first.
    ASSERT_EQ(Send({0xB1, 0xB2}, 0), 0);
    expected = HeaderBytes(52 + 2 + 10, 0, 1, 1, 1, 0);
    expected.insert(expected.end(), {0xB1, 0xB2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(mPeer.ReadDatagram(kSendWaitMs), expected);
    ASSERT_EQ(Send({0xC1, 0xC2, 0xC3}, 0), 0);
    expected = HeaderBytes(52 + 3 + 2 + 10, 0, 2, 2, 1, 0);
    expected.insert(expected.end(), {0xC1, 0xC2, 0xC3, 0xB1, 0xB2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(mPeer.ReadDatagram(kSendWaitMs), expected);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(0), 3u);

    // 8141 bytes on the other channel: two fragments of 4071 and 4070 bytes with
    // consecutive numbers, each alone in its datagram.
    const PeerBytes big = PayloadPattern(8141, 5);
    ASSERT_EQ(Send(big, 1), 0);
    PeerBytes first = HeaderBytes(52 + 4071, 1, 0, 0, 2, 0);
    first.insert(first.end(), big.begin(), big.begin() + 4071);
    PeerBytes second = HeaderBytes(52 + 4070, 1, 1, 0, 2, 1);
    second.insert(second.end(), big.begin() + 4071, big.end());
    EXPECT_EQ(mPeer.ReadDatagram(kSendWaitMs), first);
    EXPECT_EQ(mPeer.ReadDatagram(kSendWaitMs), second);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(1), 2u);

    // An empty payload has no fragment to carry it.
    EXPECT_EQ(Send({}, 1), NETWORK_SEND_FAILED);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(1), 2u);
    ExpectNoDatagram();
    EXPECT_FALSE(mPeer.ReadStreamFrame(kNothingMs).has_value());
}

TEST_F(ConnectionSend, ANewSendCarriesTheTwentyNewestEntries)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));
    for (uint8_t i = 0; i < 30; ++i)
        ASSERT_EQ(Send({i, i}, 0), 0);
    ASSERT_EQ(Send({30, 30}, 0), 0);
    std::optional<PeerFrame> frame = ReadDatagramWithSequence(30);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->historyCount, 19u);
    PeerBytes payload;
    for (int i = 30; i >= 11; --i)
        payload.insert(payload.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    EXPECT_EQ(frame->payload, payload);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(0), 31u);
}

TEST_F(ConnectionSend, AcknowledgedEntriesLeaveTheQueueAlsoAcrossTheCountersWrap)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));
    // A channel that has run for 2^32 - 2 messages, all acknowledged.
    NetworkChannelCounters& counters = mConnectionRCPtr->GetCounters();
    counters.sendSequence[0] = 0xFFFFFFFEu;
    counters.peerAcknowledged[0] = 0xFFFFFFFDu;
    for (uint8_t i = 0; i < 5; ++i)
        ASSERT_EQ(Send({i}, 0), 0); // numbers FFFFFFFE, FFFFFFFF, 0, 1, 2
    ASSERT_EQ(mConnectionRCPtr->GetQueuedCount(0), 5u);

    struct Case {
        const char* name;
        uint32_t acknowledged;
        int32_t removed;
        uint32_t left;
    };
    const Case cases[] = {
        {"before the queue", 0xFFFFFFFDu, 0, 5},
        {"after the newest", 3, 0, 5},
        {"far off", 0x80000000u, 0, 5},
        {"the oldest two, below the wrap", 0xFFFFFFFFu, 2, 3},
        {"again: nothing more", 0xFFFFFFFFu, 0, 3},
        {"up to 1, across the wrap", 1, 2, 1},
        {"the newest", 2, 1, 0},
        {"an empty queue", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mConnectionRCPtr->RemoveAcknowledged(0, c.acknowledged), c.removed);
        EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(0), c.left);
    }
    EXPECT_EQ(mConnectionRCPtr->RemoveAcknowledged(2, 0), QS_E_INVALIDARG);
    EXPECT_EQ(mConnectionRCPtr->RemoveAcknowledged(7, 0), QS_E_INVALIDARG);
}

TEST_F(ConnectionSend, AFullQueueIsRefusedUntilThePeerAcknowledges)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));
    ASSERT_NO_FATAL_FAILURE(StartReading());
    const uint32_t cap = LNetworkConnection::kMaxQueuedFragments;
    for (uint32_t i = 0; i < cap; ++i)
        ASSERT_EQ(Send({static_cast<uint8_t>(i)}, 1), 0) << i;
    EXPECT_EQ(Send({1}, 1), NETWORK_OBJECT_OUT_OF_MEMORY);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(1), cap);
    // A message of two fragments when one place is left: the first stays queued.
    ASSERT_EQ(mConnectionRCPtr->RemoveAcknowledged(1, 0), 1);
    EXPECT_EQ(Send(PayloadPattern(9000, 1), 1), NETWORK_OBJECT_OUT_OF_MEMORY);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(1), cap);

    ASSERT_TRUE(mPeer.SendAcknowledgement(1, cap));
    ASSERT_TRUE(WaitFor([&] { return mConnectionRCPtr->GetQueuedCount(1) == 0; }));
    EXPECT_EQ(Send({1}, 1), 0);
    EXPECT_EQ(mConnectionRCPtr->GetQueuedCount(1), 1u);
}

TEST_F(ConnectionSend, TheQueueIsSentAgainAfter300MsAndThenEvery50Ms)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));
    ASSERT_NO_FATAL_FAILURE(StartReading());
    ASSERT_EQ(Send({1, 2, 3}, 0), 0);
    ASSERT_EQ(Send({4}, 0), 0);
    ASSERT_TRUE(mPeer.ReadDatagram(kSendWaitMs));
    ASSERT_TRUE(mPeer.ReadDatagram(kSendWaitMs));

    // The whole queue in one batch: the newest message with the older behind it.
    auto expectRetransmission = [&] {
        std::optional<PeerFrame> frame = mPeer.ReadDatagramFrame(kSendWaitMs);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->sequenceNumber, 1u);
        EXPECT_EQ(frame->historyCount, 1u);
        EXPECT_EQ(frame->payload, (PeerBytes{4, 1, 2, 3}));
    };
    struct Step {
        const char* name;
        uint32_t advanceMs;
        bool sent;
    };
    const Step steps[] = {
        {"at 300 ms: not yet", 300, false},
        {"past 300 ms", 1, true},
        {"50 ms later: not yet", 50, false},
        {"past 50 ms", 1, true},
        {"still held: nothing", 0, false},
        {"past 50 ms again", 51, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        mClock.Step(step.advanceMs);
        ASSERT_EQ(mConnectionRCPtr->ServiceReliableChannels(), 0);
        if (step.sent)
            expectRetransmission();
        else
            ExpectNoDatagram();
    }

    // A resend request sends the queue at once, whatever the time. (A request for 0
    // cannot be told from none: the sender's record of handled requests starts at 0.)
    ASSERT_TRUE(mPeer.SendResendRequest(0, 1));
    expectRetransmission();

    // Acknowledged: the queue empties and nothing goes out again.
    ASSERT_TRUE(mPeer.SendAcknowledgement(0, 1));
    ASSERT_TRUE(WaitFor([&] { return mConnectionRCPtr->GetQueuedCount(0) == 0; }));
    mClock.Step(1000);
    ASSERT_EQ(mConnectionRCPtr->ServiceReliableChannels(), 0);
    ExpectNoDatagram();
}

TEST_F(ConnectionSend, ReceivedReliableMessagesAreAcknowledgedAndGapsRequested)
{
    ASSERT_NO_FATAL_FAILURE(Connect(LNetworkConnection::kTypeDatagramAndStream));
    ASSERT_NO_FATAL_FAILURE(StartReading());

    // A one-fragment message on channel 1, as the peer's sender writes it.
    auto ReliableFrame = [](uint32_t sequence, PeerBytes payload, uint32_t history = 0) {
        PeerFrame frame;
        frame.channel = 1;
        frame.sequenceNumber = sequence;
        frame.payload = std::move(payload);
        frame.historyCount = history;
        frame.fragmentCount = 1;
        return frame;
    };
    auto expectControl = [&](uint32_t controlChannel, uint32_t channel, uint32_t sequence) {
        std::optional<PeerFrame> frame = mPeer.ReadStreamFrame(kSendWaitMs);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->channel, controlChannel);
        EXPECT_EQ(frame->totalLength.value_or(0), 60u);
        EXPECT_EQ(frame->payload, TestSupport::ControlPayload(channel, sequence));
    };
    ASSERT_TRUE(mPeer.SendDatagramFrame(ReliableFrame(0, {7})));
    expectControl(5, 1, 0);
    ASSERT_TRUE(mPeer.SendDatagramFrame(ReliableFrame(1, {8})));
    expectControl(5, 1, 1);
    // 2 and 3 lost: the first missing number is asked for, once.
    ASSERT_TRUE(mPeer.SendDatagramFrame(ReliableFrame(4, {9})));
    expectControl(6, 1, 2);
    ASSERT_TRUE(mPeer.SendDatagramFrame(ReliableFrame(5, {9})));
    mClock.Step(1000);
    ASSERT_EQ(mConnectionRCPtr->ServiceReliableChannels(), 0);
    EXPECT_FALSE(mPeer.ReadStreamFrame(kNothingMs).has_value());
    // The retransmission fills the gap with history: acknowledged up to its newest.
    ASSERT_TRUE(mPeer.SendDatagramFrame(ReliableFrame(5, {9, 9, 9, 9}, 3)));
    expectControl(5, 1, 5);
    EXPECT_EQ(mReceiverRCPtr->lastError.load(), 0);
}

} // namespace NetworkSendTests
