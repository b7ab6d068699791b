// The fragment joining of the receive threads as peers that start many large messages
// and finish few would drive it: first and later fragments of messages up to the
// payload cap, on every channel of both receive threads of a few connections of one
// process. A connection's half-joined messages never hold more than its cap between
// them, a join past it ends that connection's reading and lets its joins go, and every
// byte comes back when they end. Joins without the cap held up to 40 MiB a connection.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Common/NetworkMessageHeader.h"
#include "Lissek/Network/NetworkAcceptance.h"
#include "Lissek/Network/NetworkConnection.h"

namespace {

using FuzzSupport::Check;
using Counters = QS::NetworkChannelCounters;

constexpr uint32_t kCap = QS::NetworkFraming::kMaxMessagePayload;
// Connections of one process driven at once.
constexpr uint32_t kConnections = 3;

void LargeJoins(FuzzSupport::Bytes& in)
{
    constexpr uint64_t kHeldCap = QS::LNetworkConnection::kMaxHeldBytes;
    struct Connection {
        QS::RCPtr<QS::LNetworkHeldBytes> heldRCPtr{new QS::LNetworkHeldBytes(kHeldCap)};
        QS::LNetworkReassembly first{heldRCPtr};
        QS::LNetworkReassembly second{heldRCPtr};
        bool ended = false;
    };
    std::vector<QS::RCPtr<QS::LNetworkHeldBytes>> counters;
    {
        std::vector<std::unique_ptr<Connection>> connections;
        for (uint32_t i = 0; i < kConnections; ++i) {
            connections.push_back(std::make_unique<Connection>());
            counters.push_back(connections.back()->heldRCPtr);
        }
        // A stream's channels are plain: fragments join on every one of them.
        Counters channelCounters(false, 0);
        const int steps = in.Byte() % 36 + 1;
        for (int step = 0; step < steps; ++step) {
            Connection& connection = *connections[in.Byte() % kConnections];
            QS::LNetworkReassembly& reassembly = (in.Byte() & 1) != 0 ? connection.second : connection.first;
            const uint32_t channel = in.Byte() % QS::NetworkFraming::kAcknowledgementChannel;
            const uint32_t count = in.Byte() % 4 + 2;
            // Mostly first fragments, which begin a join.
            const uint8_t indexByte = in.Byte();
            const uint32_t index = indexByte < 192 ? 0 : indexByte % count;
            // Mostly small, so that inputs stay quick; the top sizes up to the cap.
            const uint32_t sizeByte = in.Byte();
            const uint32_t size = std::min<uint32_t>(kCap, (sizeByte + 1) << (sizeByte >= 0xF0 ? 14 : 8));
            // An ended reading takes nothing more.
            if (connection.ended)
                continue;
            QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr(new QS::LNetworkConnectionSendBuffer(size));
            QS::NetworkMessageHeader& header = *messageRCPtr->GetHeader();
            header.Reset(channel, size);
            header.Set(QS::NetworkMessageHeader::kSequenceNumber, static_cast<uint32_t>(step));
            header.Set(QS::NetworkMessageHeader::kFragmentCount, count);
            header.Set(QS::NetworkMessageHeader::kFragmentIndex, index);
            QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
            bool wakeSender = false;
            const int32_t result =
                QS::AcceptMessage(channelCounters, reassembly, messageRCPtr, deliverRCPtr, wakeSender);
            const uint64_t joined = connection.first.GetHeldBytes() + connection.second.GetHeldBytes();
            Check(connection.heldRCPtr->GetHeld() == joined);
            Check(connection.heldRCPtr->GetHeld() <= kHeldCap);
            Check(!deliverRCPtr || deliverRCPtr->GetSize() <= kCap);
            // An error ends the connection's reading, as a receive loop does, and its
            // joins go.
            if (result != QS::NETWORK_NO_ERROR) {
                Check(result == QS::NETWORK_OBJECT_OUT_OF_MEMORY || result == QS::NETWORK_RECEIVE_FAILED);
                connection.first.Discard();
                connection.second.Discard();
                connection.ended = true;
            }
        }
    }
    for (const auto& heldRCPtr : counters)
        Check(heldRCPtr->GetHeld() == 0);
}

} // namespace

// The address sanitizer keeps up to 256 MB of what the inputs free in its quarantine,
// far more than the joins hold. At 16 MB the resident size follows what the inputs
// hold, and the memory limit in the options file tells joins held past a connection's
// cap from joins let go at it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    LargeJoins(in);
    return 0;
}
