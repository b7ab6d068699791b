// The network connection's message path, against a baseline in the same run: a plain
// message from SendMessage on one connection to OnMessageReceived of the other's
// receiver, against a bare loopback socket carrying the same bytes to a waiting thread
// (x_baseline). And, as a counter, the datagrams a burst of 1000 small reliable messages
// takes per message while the far end acknowledges as a device does.
//
// The executable enters a network namespace of its own where it may (as the network
// tests do), so its ports never meet the machine's services.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Lissek/Network/NetworkConnection.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace QS;

constexpr uint16_t kFirstPort = 55000;
constexpr uint32_t kPayload = 64;
constexpr uint32_t kWaitUs = 5000000;

// A count that one thread raises and another waits to see reach a figure.
class Arrivals {
public:
    void Add()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        ++mCount;
        mChanged.notify_one();
    }
    bool WaitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mCount >= count; });
    }
    uint64_t Count()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mCount = 0;
};

class CountingReceiver : public LNetworkConnectionCallbackInterface {
public:
    void OnMessageReceived(RCPtr<LNetworkConnection>&, RCPtr<LIBuffer>&, uint32_t, uint32_t, int32_t) override
    {
        arrivals.Add();
    }
    void OnConnectionError(RCPtr<LNetworkConnection>&, int32_t) override {}
    Arrivals arrivals;
};

RCPtr<LNetworkSocket> Listener()
{
    RCPtr<LNetworkSocket> listenerRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    if (!listenerRCPtr || listenerRCPtr->Bind(LNetworkSocket::kLoopbackAddress, kFirstPort, true) != NETWORK_NO_ERROR ||
        listenerRCPtr->Listen() != NETWORK_NO_ERROR)
        return {};
    return listenerRCPtr;
}

// Reads exactly `length` bytes; false when the stream ended or stalled.
bool ReadExactly(LNetworkSocket& socket, uint8_t* into, uint32_t length)
{
    for (uint32_t held = 0; held < length;) {
        int32_t got = 0;
        if (!socket.WaitReadable(kWaitUs) ||
            socket.Receive(into + held, static_cast<int32_t>(length - held), got, false) != NETWORK_NO_ERROR)
            return false;
        held += static_cast<uint32_t>(got);
    }
    return true;
}

RCPtr<LNetworkSocket> AcceptStream(LNetworkSocket& listener)
{
    RCPtr<LNetworkSocket> streamRCPtr;
    if (!listener.WaitForConnection(kWaitUs) || listener.Accept(streamRCPtr, true) != NETWORK_NO_ERROR)
        return {};
    return streamRCPtr;
}

void BM_PlainMessageRoundTrip(benchmark::State& state)
{
    RCPtr<LNetworkSocket> listenerRCPtr = Listener();
    if (!listenerRCPtr) {
        state.SkipWithError("no loopback listener");
        return;
    }
    // The connection pair: a stream-only client and the server end over the accepted
    // stream, after its hello.
    auto connecting = std::async(std::launch::async, [&] {
        return LNetworkConnection::Create(LNetworkSocket::kLoopbackAddress, listenerRCPtr->GetPort(),
                                          LNetworkConnection::kTypeStreamFirst);
    });
    RCPtr<LNetworkSocket> serverStreamRCPtr = AcceptStream(*listenerRCPtr);
    uint8_t hello[16] = {};
    const bool greeted = serverStreamRCPtr && ReadExactly(*serverStreamRCPtr, hello, sizeof hello);
    RCPtr<LNetworkConnection> clientRCPtr = connecting.get();
    if (!greeted || !clientRCPtr) {
        state.SkipWithError("connection pair not made");
        return;
    }
    RCPtr<LNetworkConnection> serverRCPtr =
        LNetworkConnection::CreateFromSockets(serverStreamRCPtr, RCPtr<LNetworkSocket>(), LNetworkConnection::kTypeStreamFirst);
    RCPtr<CountingReceiver> receiverRCPtr(new CountingReceiver);
    serverRCPtr->RegisterCallback(receiverRCPtr, 2);

    // The baseline: the same bytes, header and payload, over a bare stream to a thread
    // that reads them whole and signals.
    RCPtr<LNetworkSocket> bareClientRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    bareClientRCPtr->Connect(LNetworkSocket::kLoopbackAddress, listenerRCPtr->GetPort(), true, 0);
    RCPtr<LNetworkSocket> bareServerRCPtr = AcceptStream(*listenerRCPtr);
    if (!bareServerRCPtr) {
        state.SkipWithError("bare stream not made");
        return;
    }
    Arrivals bareArrivals;
    std::thread bareReader([&] {
        uint8_t message[NetworkFraming::kHeaderLength + kPayload];
        while (ReadExactly(*bareServerRCPtr, message, sizeof message))
            bareArrivals.Add();
    });

    RCPtr<LByteBlockT> payloadRCPtr = LByteBlockT::Create(kPayload, kPayload, false);
    std::memset(payloadRCPtr->GetData(), 0x5A, kPayload);
    std::vector<uint8_t> bareBytes(NetworkFraming::kHeaderLength + kPayload, 0x5A);
    uint64_t sent = 0;
    uint64_t bareSent = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            if (clientRCPtr->SendMessage(payloadRCPtr, 2) != 0 || !receiverRCPtr->arrivals.WaitFor(++sent))
                state.SkipWithError("message lost");
        },
        [&] {
            int32_t done = 0;
            bareClientRCPtr->Send(bareBytes.data(), static_cast<int32_t>(bareBytes.size()), done);
            if (!bareArrivals.WaitFor(++bareSent))
                state.SkipWithError("bare message lost");
        },
        16);

    bareClientRCPtr = nullptr; // ends the bare reader's stream
    bareReader.join();
    serverRCPtr->UnregisterCallback(receiverRCPtr, 2);
    serverRCPtr->Close();
    clientRCPtr->Close();
}
BENCHMARK(BM_PlainMessageRoundTrip)->UseRealTime()->Iterations(BenchSupport::Iterations(200));

// The far end of a datagram connection as a device keeps it: counts every datagram and
// acknowledges on the stream the newest number it holds in order.
class AcknowledgingPeer {
public:
    AcknowledgingPeer(RCPtr<LNetworkSocket> streamRCPtr, RCPtr<LNetworkSocket> datagramRCPtr)
        : mStreamRCPtr(std::move(streamRCPtr)), mDatagramRCPtr(std::move(datagramRCPtr))
    {
        mThread = std::thread([this] { Run(); });
    }
    ~AcknowledgingPeer()
    {
        mStop = true;
        mThread.join();
    }
    uint64_t Datagrams() const { return mDatagrams.load(); }

private:
    void Run()
    {
        std::vector<uint8_t> datagram(65536);
        uint32_t nextInOrder = 0;
        uint32_t requested = 0; // a request for 0 is never sent: the sender's timer covers the first
        while (!mStop) {
            if (!mDatagramRCPtr->WaitReadable(20000))
                continue;
            // Everything waiting first, then one acknowledgement for it: a busy reader
            // that answered each datagram on its own would let the socket overflow.
            bool advanced = false;
            uint32_t channel = 0;
            for (;;) {
                int32_t got = 0;
                uint32_t address = 0;
                uint16_t port = 0;
                if (mDatagramRCPtr->ReceiveFrom(datagram.data(), static_cast<int32_t>(datagram.size()), got, address,
                                                port, false) != NETWORK_NO_ERROR ||
                    got <= 0)
                    break;
                if (got < static_cast<int32_t>(NetworkFraming::kHeaderLength))
                    continue;
                ++mDatagrams;
                NetworkMessageHeader header;
                std::memcpy(header.bytes, datagram.data(), sizeof header.bytes);
                const uint32_t newest = header.Get(NetworkMessageHeader::kSequenceNumber);
                const uint32_t oldest = newest - header.Get(NetworkMessageHeader::kHistoryCount);
                channel = header.Get(NetworkMessageHeader::kChannel);
                if (SequenceAfter(oldest, nextInOrder)) {
                    // A gap: ask once for the first missing number, as a device does.
                    if (nextInOrder != requested)
                        SendControl(NetworkFraming::kResendRequestChannel, channel, requested = nextInOrder);
                    continue;
                }
                if (SequenceAfter(newest + 1, nextInOrder)) {
                    nextInOrder = newest + 1;
                    advanced = true;
                }
            }
            if (advanced)
                SendControl(NetworkFraming::kAcknowledgementChannel, channel, nextInOrder - 1);
        }
    }

    void SendControl(uint32_t controlChannel, uint32_t channel, uint32_t sequenceNumber)
    {
        uint8_t message[NetworkFraming::kHeaderLength + NetworkFraming::kControlPayloadLength] = {};
        NetworkMessageHeader header;
        header.Reset(controlChannel, NetworkFraming::kControlPayloadLength);
        std::memcpy(message, header.bytes, sizeof header.bytes);
        for (uint32_t i = 0; i < 4; ++i) {
            message[52 + i] = static_cast<uint8_t>(channel >> (8 * i));
            message[56 + i] = static_cast<uint8_t>(sequenceNumber >> (8 * i));
        }
        int32_t sent = 0;
        mStreamRCPtr->Send(message, sizeof message, sent);
    }

    RCPtr<LNetworkSocket> mStreamRCPtr;
    RCPtr<LNetworkSocket> mDatagramRCPtr;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mDatagrams{0};
};

void BM_ReliableBurstDatagrams(benchmark::State& state)
{
    constexpr uint32_t kBurst = 1000;
    RCPtr<LNetworkSocket> listenerRCPtr = Listener();
    RCPtr<LNetworkSocket> peerDatagramRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    if (!listenerRCPtr || !peerDatagramRCPtr ||
        peerDatagramRCPtr->Bind(LNetworkSocket::kLoopbackAddress, kFirstPort, true) != NETWORK_NO_ERROR) {
        state.SkipWithError("no loopback sockets");
        return;
    }
    auto connecting = std::async(std::launch::async, [&] {
        return LNetworkConnection::Create(LNetworkSocket::kLoopbackAddress, listenerRCPtr->GetPort(),
                                          LNetworkConnection::kTypeDatagramAndStream);
    });
    RCPtr<LNetworkSocket> peerStreamRCPtr = AcceptStream(*listenerRCPtr);
    std::array<uint8_t, NetworkFraming::kDatagramOfferLength> offer{};
    uint16_t offeredPort = 0;
    bool answered = peerStreamRCPtr && ReadExactly(*peerStreamRCPtr, offer.data(), offer.size()) &&
                    NetworkFraming::ReadDatagramOffer(offer, offeredPort);
    if (answered) {
        const auto reply = NetworkFraming::MakeDatagramOffer(peerDatagramRCPtr->GetPort());
        int32_t sent = 0;
        answered = peerStreamRCPtr->Send(reply.data(), static_cast<int32_t>(reply.size()), sent) == NETWORK_NO_ERROR &&
                   peerDatagramRCPtr->Connect(LNetworkSocket::kLoopbackAddress, offeredPort, true, 0) ==
                       NETWORK_NO_ERROR;
    }
    RCPtr<LNetworkConnection> connectionRCPtr = connecting.get();
    if (!answered || !connectionRCPtr) {
        state.SkipWithError("datagram connection not made");
        return;
    }
    // Reading starts with the first receiver; the acknowledgements arrive through it.
    RCPtr<CountingReceiver> receiverRCPtr(new CountingReceiver);
    connectionRCPtr->RegisterCallback(receiverRCPtr, 3);
    AcknowledgingPeer peer(peerStreamRCPtr, peerDatagramRCPtr);

    RCPtr<LByteBlockT> payloadRCPtr = LByteBlockT::Create(32, 32, false);
    std::memset(payloadRCPtr->GetData(), 0x33, 32);
    uint64_t messages = 0;
    const uint64_t datagramsBefore = peer.Datagrams();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBurst; ++i) {
            if (const int32_t result = connectionRCPtr->SendMessage(payloadRCPtr, 0); result != 0) {
                state.SkipWithError(("send refused: " + std::to_string(result) + " after " + std::to_string(messages + i)).c_str());
                break;
            }
        }
        messages += kBurst;
        // The burst is done when the peer has acknowledged all of it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connectionRCPtr->GetQueuedCount(0) != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["datagrams_per_message"] =
        messages != 0 ? static_cast<double>(peer.Datagrams() - datagramsBefore) / static_cast<double>(messages) : 0;
    connectionRCPtr->UnregisterCallback(receiverRCPtr, 3);
    connectionRCPtr->Close();
}
BENCHMARK(BM_ReliableBurstDatagrams)->UseRealTime()->Iterations(BenchSupport::Iterations(5));

} // namespace

BENCHMARK_MAIN();
