// Two connection ends on loopback with a relay between their datagram sockets that
// loses, repeats and reorders datagrams: 1000 messages each way on each reliable
// channel, some of them in fragments, must reach the other end's receiver once each and
// in order, while the stream channel beside them keeps its order.
//
// End A is made by Create, as a client makes it. End B is built by hand the way a
// device answers: it accepts the stream, reads the datagram offer, answers with the
// relay's port in place of its own, and becomes a connection through CreateFromSockets.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Lissek/Network/NetworkConnection.h"
#include "tests/Support/Network/LossyRelay.h"
#include "tests/Support/Network/NetworkNamespace.h"

namespace NetworkReliableTests {

using namespace QS;

constexpr uint32_t kMessages = 1000;
constexpr uint32_t kChannels = 3; // 0 and 1 reliable, 2 on the stream
constexpr uint16_t kServerPort = 54000;
constexpr auto kDeliveryBound = std::chrono::seconds(60);

uint32_t Word(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Message `index` of `channel`: its length and index in front, so that a receiver can
// cut a batch into the payloads it carries; every 37th is longer than a datagram.
std::vector<uint8_t> MessageBytes(uint32_t channel, uint32_t index)
{
    const uint32_t size = index % 37 == 5 ? 8141 + index * 11 : 9 + (index * 13) % 300;
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(size >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(index >> (8 * i));
    }
    bytes[8] = static_cast<uint8_t>(channel);
    for (uint32_t i = 9; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + index + channel);
    return bytes;
}

// Keeps, per channel, the message indices in the order the application would take
// them: on a reliable channel a delivery carries older payloads behind its own (newest
// first), and the receiver takes those it has not seen yet, oldest first, as a device
// replays its history.
class OrderingReceiver : public LNetworkConnectionCallbackInterface {
public:
    void OnMessageReceived(RCPtr<LNetworkConnection>&, RCPtr<LIBuffer>& messageRCPtr, uint32_t channel,
                           uint32_t sequenceNumber, int32_t count) override
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (channel >= kChannels) {
            ++mFaults;
            return;
        }
        Channel& state = mChannels[channel];
        // The connection never hands the same message on twice.
        if (state.anyDelivered && static_cast<int32_t>(sequenceNumber - state.lastSequence) <= 0)
            ++mFaults;
        state.anyDelivered = true;
        state.lastSequence = sequenceNumber;

        const uint8_t* bytes = static_cast<const uint8_t*>(messageRCPtr->GetData());
        const uint32_t size = messageRCPtr->GetSize();
        std::vector<std::pair<const uint8_t*, uint32_t>> payloads; // newest first
        for (uint32_t at = 0; at < size;) {
            const uint32_t length = size - at >= 4 ? Word(bytes + at) : 0;
            if (length < 9 || length > size - at) {
                ++mFaults;
                break;
            }
            payloads.emplace_back(bytes + at, length);
            at += length;
        }
        const uint32_t carried = count >= 0 ? static_cast<uint32_t>(count) + 1 : 1;
        if (payloads.size() != carried)
            ++mFaults;
        for (size_t i = payloads.size(); i-- > 0;) {
            const uint32_t index = Word(payloads[i].first + 4);
            if (channel == 2 || index == state.indices.size()) {
                std::vector<uint8_t> expected = MessageBytes(channel, index);
                if (expected.size() != payloads[i].second ||
                    std::memcmp(expected.data(), payloads[i].first, expected.size()) != 0)
                    ++mFaults;
                state.indices.push_back(index);
            } else if (index > state.indices.size()) {
                ++mFaults; // a gap the connection let through
            }
        }
        mChanged.notify_all();
    }

    void OnConnectionError(RCPtr<LNetworkConnection>&, int32_t) override
    {
        std::lock_guard<std::mutex> guard(mMutex);
        ++mErrors;
        mChanged.notify_all();
    }

    bool WaitAll()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, kDeliveryBound, [this] {
            for (const Channel& state : mChannels)
                if (state.indices.size() < kMessages)
                    return false;
            return true;
        });
    }

    std::vector<uint32_t> Indices(uint32_t channel)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mChannels[channel].indices;
    }
    uint32_t Faults()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mFaults;
    }
    uint32_t Errors()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mErrors;
    }

private:
    struct Channel {
        std::vector<uint32_t> indices;
        uint32_t lastSequence = 0;
        bool anyDelivered = false;
    };
    std::mutex mMutex;
    std::condition_variable mChanged;
    Channel mChannels[kChannels];
    uint32_t mFaults = 0;
    uint32_t mErrors = 0;
};

// The device's side of the greeting: the stream accepted and the offer answered with
// `answerPort`. Answers the offered port of end A, or 0 on failure.
uint16_t AnswerOffer(LNetworkSocket& listener, RCPtr<LNetworkSocket>& streamRCPtr, uint16_t answerPort)
{
    if (!listener.WaitForConnection(5000000) || listener.Accept(streamRCPtr, true) != NETWORK_NO_ERROR)
        return 0;
    std::array<uint8_t, NetworkFraming::kDatagramOfferLength> offer{};
    uint32_t held = 0;
    while (held < offer.size()) {
        int32_t got = 0;
        if (!streamRCPtr->WaitReadable(5000000) ||
            streamRCPtr->Receive(offer.data() + held, static_cast<int32_t>(offer.size() - held), got, false) !=
                NETWORK_NO_ERROR)
            return 0;
        held += static_cast<uint32_t>(got);
    }
    uint16_t offeredPort = 0;
    if (!NetworkFraming::ReadDatagramOffer(offer, offeredPort))
        return 0;
    const auto answer = NetworkFraming::MakeDatagramOffer(answerPort);
    int32_t sent = 0;
    if (streamRCPtr->Send(answer.data(), static_cast<int32_t>(answer.size()), sent) != NETWORK_NO_ERROR)
        return 0;
    return offeredPort;
}

TEST(ReliableChannels, ThousandsOfMessagesThroughALossyRelayArriveOnceAndInOrder)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    TestSupport::LossyRelay relay(
        {.seed = 41, .dropPercent = 4, .duplicatePercent = 3, .reorderPercent = 3, .maxFaults = 400});
    ASSERT_TRUE(relay.Open());

    RCPtr<LNetworkSocket> listenerRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    ASSERT_TRUE(listenerRCPtr);
    ASSERT_EQ(listenerRCPtr->Bind(LNetworkSocket::kLoopbackAddress, kServerPort, true), NETWORK_NO_ERROR);
    ASSERT_EQ(listenerRCPtr->Listen(), NETWORK_NO_ERROR);

    RCPtr<LNetworkSocket> datagramBRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    ASSERT_TRUE(datagramBRCPtr);
    ASSERT_EQ(datagramBRCPtr->Bind(LNetworkSocket::kLoopbackAddress, kServerPort, true), NETWORK_NO_ERROR);
    // Taken before the connect, which makes the socket's port the far one's.
    const uint16_t portOfB = datagramBRCPtr->GetPort();
    ASSERT_EQ(datagramBRCPtr->Connect(LNetworkSocket::kLoopbackAddress, relay.GetPortFacingB(), true, 0),
              NETWORK_NO_ERROR);

    auto connecting = std::async(std::launch::async, [&] {
        return LNetworkConnection::Create(LNetworkSocket::kLoopbackAddress, listenerRCPtr->GetPort(),
                                          LNetworkConnection::kTypeDatagramAndStream);
    });
    RCPtr<LNetworkSocket> streamBRCPtr;
    const uint16_t portOfA = AnswerOffer(*listenerRCPtr, streamBRCPtr, relay.GetPortFacingA());
    RCPtr<LNetworkConnection> endARCPtr = connecting.get();
    ASSERT_NE(portOfA, 0);
    ASSERT_TRUE(endARCPtr);
    relay.Start(portOfA, portOfB);
    RCPtr<LNetworkConnection> endBRCPtr = LNetworkConnection::CreateFromSockets(
        datagramBRCPtr, streamBRCPtr, LNetworkConnection::kTypeDatagramAndStream);
    ASSERT_TRUE(endBRCPtr);

    RCPtr<OrderingReceiver> receivers[2] = {new OrderingReceiver, new OrderingReceiver};
    RCPtr<LNetworkConnection> ends[2] = {endARCPtr, endBRCPtr};
    for (int end = 0; end < 2; ++end)
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            ASSERT_EQ(ends[end]->RegisterCallback(receivers[end], channel), 0);

    // Each end sends from threads of its own: one for the two reliable channels, one
    // for the stream channel.
    std::atomic<int32_t> firstFailure{0};
    std::vector<std::thread> senders;
    for (int end = 0; end < 2; ++end) {
        senders.emplace_back([&, end] {
            for (uint32_t index = 0; index < kMessages; ++index) {
                for (uint32_t channel = 0; channel < 2; ++channel) {
                    std::vector<uint8_t> bytes = MessageBytes(channel, index);
                    RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr(
                        new LNetworkConnectionSendBuffer(static_cast<uint32_t>(bytes.size())));
                    std::memcpy(bufferRCPtr->GetData(), bytes.data(), bytes.size());
                    const int32_t result = ends[end]->SendFramed(bufferRCPtr, channel);
                    if (result != 0 && firstFailure == 0)
                        firstFailure = result;
                }
            }
        });
        senders.emplace_back([&, end] {
            for (uint32_t index = 0; index < kMessages; ++index) {
                std::vector<uint8_t> bytes = MessageBytes(2, index);
                RCPtr<LByteBlockT> bufferRCPtr = LByteBlockT::Create(static_cast<uint32_t>(bytes.size()),
                                                                     static_cast<uint32_t>(bytes.size()), false);
                std::memcpy(bufferRCPtr->GetData(), bytes.data(), bytes.size());
                const int32_t result = ends[end]->SendMessage(bufferRCPtr, 2);
                if (result != 0 && firstFailure == 0)
                    firstFailure = result;
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(firstFailure.load(), 0);

    std::vector<uint32_t> expected(kMessages);
    for (uint32_t i = 0; i < kMessages; ++i)
        expected[i] = i;
    for (int end = 0; end < 2; ++end) {
        SCOPED_TRACE(end == 0 ? "received by A" : "received by B");
        EXPECT_TRUE(receivers[end]->WaitAll());
        for (uint32_t channel = 0; channel < kChannels; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<uint32_t> indices = receivers[end]->Indices(channel);
            EXPECT_EQ(indices.size(), kMessages);
            EXPECT_EQ(indices, expected);
        }
        EXPECT_EQ(receivers[end]->Faults(), 0u);
        EXPECT_EQ(receivers[end]->Errors(), 0u);
    }
    const TestSupport::RelayCounts counts = relay.GetCounts();
    EXPECT_GT(counts.dropped, 0u);
    EXPECT_GT(counts.duplicated, 0u);
    EXPECT_GT(counts.reordered, 0u);

    for (int end = 0; end < 2; ++end) {
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            ends[end]->UnregisterCallback(receivers[end], channel);
        ends[end]->Close();
    }
    relay.Stop();
}

} // namespace NetworkReliableTests
