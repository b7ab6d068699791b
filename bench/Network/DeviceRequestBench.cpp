// A network device's synchronous read of one parameter (GetParamValue) from the
// device-side peer on loopback, against a bare loopback stream carrying the same bytes
// both ways in the same run (x_baseline): the request as it leaves (header and pipe
// message) to a thread that answers with the reply's bytes, read whole.
//
// The executable enters a network namespace of its own where it may (as the network
// tests do), so its ports never meet the machine's services.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Lissek/Common/NetworkMessageHeader.h"
#include "Lissek/Network/DeviceNetwork.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/Network/DevicePeer.h"

namespace {

using namespace QS;
namespace Wire = TestSupport::PeerWire;

constexpr int32_t kBufferSize = 2;
constexpr uint16_t kBarePort = 55100;
constexpr uint32_t kWaitUs = 5000000;

void Ignore(void*, const DeviceIdentifier*, const ParamValues*) {}

// Reads exactly `length` bytes; false when the stream ended or stalled.
bool ReadExactly(LNetworkSocket& socket, uint8_t* into, uint32_t length)
{
    for (uint32_t held = 0; held < length;) {
        int32_t got = 0;
        if (!socket.WaitReadable(kWaitUs) ||
            socket.Receive(into + held, static_cast<int32_t>(length - held), got, false) != NETWORK_NO_ERROR ||
            got <= 0)
            return false;
        held += static_cast<uint32_t>(got);
    }
    return true;
}

bool SendAll(LNetworkSocket& socket, const std::vector<uint8_t>& bytes)
{
    int32_t sent = 0;
    return socket.Send(bytes.data(), static_cast<int32_t>(bytes.size()), sent) == NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(bytes.size());
}

void BM_GetParamValueRoundTrip(benchmark::State& state)
{
    TestSupport::DevicePeer peer;
    if (!peer.IsListening()) {
        state.SkipWithError("no peer listener");
        return;
    }
    peer.SetValue(kBufferSize, Wire::Int32(512));
    RCPtr<LDeviceNetwork> deviceRCPtr(new LDeviceNetwork(peer.MakeRecord()));
    if (deviceRCPtr->Connect(&Ignore, nullptr) != 0) {
        state.SkipWithError("device not connected");
        return;
    }

    // The bytes of one read: the request as it leaves on channel 1 (header and the
    // kind-2 pipe message with the empty sub-address), and the reply as the peer sends it.
    const TestSupport::PeerBytes replyMessage =
        Wire::PipeMessage(0, kBufferSize, Wire::Values({Wire::Record(kBufferSize, Wire::Int32(512))}));
    const std::vector<uint8_t> request(NetworkFraming::kHeaderLength + 24, 0x11);
    const std::vector<uint8_t> reply(NetworkFraming::kHeaderLength + replyMessage.size(), 0x22);

    RCPtr<LNetworkSocket> listenerRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    if (!listenerRCPtr || listenerRCPtr->Bind(LNetworkSocket::kLoopbackAddress, kBarePort, true) != NETWORK_NO_ERROR ||
        listenerRCPtr->Listen() != NETWORK_NO_ERROR) {
        state.SkipWithError("no loopback listener");
        return;
    }
    RCPtr<LNetworkSocket> bareClientRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    bareClientRCPtr->Connect(LNetworkSocket::kLoopbackAddress, listenerRCPtr->GetPort(), true, 0);
    RCPtr<LNetworkSocket> bareServerRCPtr;
    if (!listenerRCPtr->WaitForConnection(kWaitUs) || listenerRCPtr->Accept(bareServerRCPtr, true) != NETWORK_NO_ERROR) {
        state.SkipWithError("bare stream not made");
        return;
    }
    // The far end of the baseline: reads each request whole and answers with the reply.
    std::thread answerer([&] {
        std::vector<uint8_t> held(request.size());
        while (ReadExactly(*bareServerRCPtr, held.data(), static_cast<uint32_t>(held.size())))
            if (!SendAll(*bareServerRCPtr, reply))
                break;
    });

    std::vector<uint8_t> answer(reply.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            Variant out;
            if (deviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out) <= 0 || out.ToInt32() != 512)
                state.SkipWithError("read failed");
        },
        [&] {
            if (!SendAll(*bareClientRCPtr, request) ||
                !ReadExactly(*bareClientRCPtr, answer.data(), static_cast<uint32_t>(answer.size())))
                state.SkipWithError("bare round trip failed");
        },
        16);

    bareClientRCPtr = nullptr; // ends the answerer's stream
    answerer.join();
    deviceRCPtr->Disconnect();
}
BENCHMARK(BM_GetParamValueRoundTrip)->UseRealTime()->Iterations(BenchSupport::Iterations(60));

} // namespace

BENCHMARK_MAIN();
