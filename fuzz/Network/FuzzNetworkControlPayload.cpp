// An acknowledgement or resend request with any payload, framed, cut by the stream
// reader and accepted. One whose payload holds a channel 0 to 6 and a sequence number
// sets the peer's acknowledged number or resend request for that channel and the
// control channel's last received number, and nothing else; any other changes no
// counter. Neither ever reaches a receiver.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "fuzz/Network/FrameWriter.h"
#include "Lissek/Common/NetworkMessageHeader.h"
#include "Lissek/Network/NetworkAcceptance.h"

namespace {

using NetworkFuzz::Bytes;
using FuzzSupport::Check;
using Counters = QS::NetworkChannelCounters;

constexpr uint32_t kChannels = QS::NetworkFraming::kChannelCount;

// Pointers to the counter arrays, so the closing loop can compare two sets of counters array by
// array. A counter array left out of this table would go uncompared.
Counters::Channels Counters::*const kAllCounters[] = {
    &Counters::sendSequence,       &Counters::lastReceived,      &Counters::lastAcknowledgedSent,
    &Counters::peerAcknowledged,   &Counters::lastResendRequestSent, &Counters::missingSequence,
    &Counters::peerResendRequest,  &Counters::resendRequestHandled,  &Counters::sendWindow,
    &Counters::lastTransmitTime,
};

// Builds the value low byte first: bytes 01 02 00 00 give 0x201, or 513.
uint32_t Le32(FuzzSupport::Bytes& in)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(in.Byte()) << shift;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    // Bit 0 picks the control channel and bit 1 the reliable setting, so mode 3 is a resend
    // request on a reliable connection.
    const uint8_t mode = in.Byte();
    const uint32_t controlChannel =
        (mode & 1) != 0 ? QS::NetworkFraming::kResendRequestChannel : QS::NetworkFraming::kAcknowledgementChannel;
    const bool reliable = (mode & 2) != 0;
    const uint32_t sequence = Le32(in);
    Bytes payload;
    while (!in.AtEnd() && payload.size() < 64)
        payload.push_back(in.Byte());

    // Both sets start from the same arguments, so a later difference can come only from the
    // expected stores below or from accepting the message.
    Counters counters(reliable, 0);
    Counters expected(reliable, 0);
    // Does no bounds check: the caller must know that at + 4 bytes exist.
    const auto payloadWord = [&payload](size_t at) {
        return static_cast<uint32_t>(payload[at]) | static_cast<uint32_t>(payload[at + 1]) << 8 |
               static_cast<uint32_t>(payload[at + 2]) << 16 | static_cast<uint32_t>(payload[at + 3]) << 24;
    };
    // The size test must come first, as it guards the read. Payload 03 00 00 00 09 00 00 00 names
    // channel 3 and sequence 9; bytes after the eighth are ignored.
    const bool wellFormed = payload.size() >= 8 && payloadWord(0) < kChannels;
    if (wellFormed) {
        const uint32_t namedChannel = payloadWord(0);
        const uint32_t namedSequence = payloadWord(4);
        // The frame's own sequence number belongs to the control channel, while the one in the
        // payload belongs to the channel it names.
        expected.lastReceived[controlChannel].store(sequence);
        auto& named = controlChannel == QS::NetworkFraming::kAcknowledgementChannel ? expected.peerAcknowledged
                                                                                   : expected.peerResendRequest;
        named[namedChannel].store(namedSequence);
    }

    Bytes stream;
    NetworkFuzz::AppendFrame(stream, {.channel = controlChannel, .sequence = sequence, .payload = payload});
    NetworkFuzz::FreshBuffers buffers;
    QS::LNetworkStreamReader reader(buffers);
    // With no read sizes each read gives as much as was asked. The source keeps a reference to the
    // stream, which must outlive it.
    NetworkFuzz::PieceSource source(stream, {});
    QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
    Check(reader.Step(source, messageRCPtr) == QS::NETWORK_NO_ERROR && messageRCPtr);
    Check(messageRCPtr->GetSize() == payload.size());

    QS::LNetworkReassembly reassembly;
    QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
    bool wakeSender = false;
    // A malformed payload is still accepted without error; only the wake flag and the counters
    // tell the two cases apart.
    Check(QS::AcceptMessage(counters, reassembly, messageRCPtr, deliverRCPtr, wakeSender) == QS::NETWORK_NO_ERROR);
    Check(!deliverRCPtr && !reassembly.IsActive() && wakeSender == wellFormed);
    // For a malformed payload the expected set still holds its starting values, so this also
    // proves that no counter moved.
    for (auto member : kAllCounters)
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            Check((counters.*member)[channel].load() == (expected.*member)[channel].load());
    return 0;
}
