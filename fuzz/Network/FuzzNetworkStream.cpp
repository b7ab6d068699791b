// A receive thread's stream reader with the acceptance rules and fragment joining.
// Raw bytes: whatever comes, a channel above 6, a malformed acknowledgement or resend
// request and a history count no batch carries change no counter, nothing on channels
// 5 and 6 reaches a receiver, and no message passes the payload cap. Written frames:
// messages that a frame writer produced, behind garbage and fed in arbitrary pieces,
// come out unchanged and in order.
#include <cstdint>
#include <cstring>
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
constexpr uint32_t kCap = QS::NetworkFraming::kMaxMessagePayload;

Counters::Channels Counters::*const kAllCounters[] = {
    &Counters::sendSequence,       &Counters::lastReceived,      &Counters::lastAcknowledgedSent,
    &Counters::peerAcknowledged,   &Counters::lastResendRequestSent, &Counters::missingSequence,
    &Counters::peerResendRequest,  &Counters::resendRequestHandled,  &Counters::sendWindow,
    &Counters::lastTransmitTime,
};

using Snapshot = std::vector<uint32_t>;

Snapshot Take(const Counters& counters)
{
    Snapshot snapshot;
    for (auto member : kAllCounters)
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            snapshot.push_back((counters.*member)[channel].load());
    return snapshot;
}

// Starting points that matter for serial-number order: nothing received yet, and just
// before 2^31 and 2^32.
const uint32_t kStarts[] = {0xFFFFFFFFu, 0, 5, 0x7FFFFFFEu, 0x7FFFFFFFu, 0xFFFFFFFDu, 0xFFFFFFFEu};

uint32_t ReadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

struct Delivery {
    uint32_t channel;
    uint32_t sequence;
    int32_t count;
    Bytes payload;
    bool operator==(const Delivery&) const = default;
};

// Runs the reader and the acceptance rules over the stream as a receive loop does,
// checking what must hold for every message on the way.
int32_t Receive(const Bytes& stream, std::vector<uint32_t> readSizes, Counters& counters,
                std::vector<Delivery>& delivered)
{
    NetworkFuzz::FreshBuffers buffers;
    QS::LNetworkStreamReader reader(buffers);
    NetworkFuzz::PieceSource source(stream, std::move(readSizes));
    QS::LNetworkReassembly reassembly;
    const size_t stepBound = 3 * stream.size() + 100;
    for (size_t step = 0; step < stepBound; ++step) {
        QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
        int32_t result = reader.Step(source, messageRCPtr);
        if (result != QS::NETWORK_NO_ERROR)
            return result;
        if (!messageRCPtr)
            continue;
        Check(messageRCPtr->GetSize() <= kCap);
        const QS::NetworkMessageHeader& header = *messageRCPtr->GetHeader();
        const uint32_t channel = header.Get(QS::NetworkMessageHeader::kChannel);
        bool malformed = channel >= kChannels;
        if (channel == QS::NetworkFraming::kAcknowledgementChannel ||
            channel == QS::NetworkFraming::kResendRequestChannel) {
            malformed = messageRCPtr->GetSize() < 8 ||
                        ReadLe32(static_cast<const uint8_t*>(messageRCPtr->GetData())) >= kChannels;
        }
        // Older payloads of a byte at least, within a datagram, never behind a fragment.
        const uint32_t history = header.Get(QS::NetworkMessageHeader::kHistoryCount);
        if (history != 0 && (history >= messageRCPtr->GetSize() || messageRCPtr->GetSize() > 8140 ||
                             header.Get(QS::NetworkMessageHeader::kFragmentCount) > 1))
            malformed = true;
        const Snapshot before = Take(counters);
        const bool wasJoining = reassembly.IsActive();
        QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
        bool wakeSender = false;
        result = QS::AcceptMessage(counters, reassembly, messageRCPtr, deliverRCPtr, wakeSender);
        if (malformed) {
            Check(Take(counters) == before && !wakeSender && !deliverRCPtr && reassembly.IsActive() == wasJoining);
        }
        if (result != QS::NETWORK_NO_ERROR)
            return result;
        if (!deliverRCPtr)
            continue;
        const QS::NetworkMessageHeader& delivering = *deliverRCPtr->GetHeader();
        const uint32_t deliveredChannel = delivering.Get(QS::NetworkMessageHeader::kChannel);
        Check(deliveredChannel < QS::NetworkFraming::kAcknowledgementChannel);
        Check(deliverRCPtr->GetSize() <= kCap);
        const auto* payload = static_cast<const uint8_t*>(deliverRCPtr->GetData());
        delivered.push_back({deliveredChannel, delivering.Get(QS::NetworkMessageHeader::kSequenceNumber),
                             QS::DeliveredCount(delivering), Bytes(payload, payload + deliverRCPtr->GetSize())});
    }
    // The bound is never reached: every step reads or cuts.
    Check(false);
    return QS::NETWORK_NO_ERROR;
}

constexpr size_t kReadSizes = 16;

// The pieces the stream arrives in, in turn: 0 is as much as the reader asks for.
std::vector<uint32_t> ReadSizes(FuzzSupport::Bytes& in)
{
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < kReadSizes; ++i) {
        const uint32_t byte = in.Byte();
        sizes.push_back(byte == 0 ? 0 : byte * byte % 9000u + 1);
    }
    return sizes;
}

// Garbage from the input with every magic in it spoiled.
Bytes Garbage(FuzzSupport::Bytes& in)
{
    Bytes garbage(in.Byte() % 40);
    for (uint8_t& byte : garbage)
        byte = in.Byte();
    for (size_t i = 0; i + 16 <= garbage.size(); ++i)
        if (std::memcmp(garbage.data() + i, NetworkFuzz::kWireMagic.data(), 16) == 0)
            garbage[i] = 0;
    return garbage;
}

void WrittenFrames(FuzzSupport::Bytes& in, bool reliable, Counters& counters)
{
    Bytes stream;
    std::vector<Delivery> expected;
    uint32_t next[kChannels];
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        next[channel] = counters.lastReceived[channel].load() + 1;
    const int messages = in.Byte() % 8 + 1;
    for (int m = 0; m < messages; ++m) {
        const Bytes garbage = Garbage(in);
        stream.insert(stream.end(), garbage.begin(), garbage.end());
        // Receivers' channels only: 5 and 6 are the connection's own.
        const uint32_t channel = in.Byte() % QS::NetworkFraming::kAcknowledgementChannel;
        uint32_t size = static_cast<uint32_t>(in.Byte()) | static_cast<uint32_t>(in.Byte() % 80) << 8;
        Bytes payload(size);
        const uint8_t seed = in.Byte();
        for (uint32_t i = 0; i < size; ++i)
            payload[i] = static_cast<uint8_t>(seed + i * 131 + (i >> 8));
        const bool fragmented = (reliable && channel < 2) || in.Byte() % 4 == 0;
        if (!fragmented || size == 0) {
            NetworkFuzz::AppendFrame(stream, {.channel = channel, .sequence = next[channel], .payload = payload});
            expected.push_back({channel, next[channel], 0, payload});
            ++next[channel];
            continue;
        }
        // Fragments as the sender cuts them: equal shares of at most 8140 bytes, the
        // first carrying the remainder.
        const uint32_t count = (size + 8139) / 8140;
        const uint32_t share = size / count;
        uint32_t offset = 0;
        for (uint32_t index = 0; index < count; ++index) {
            const uint32_t length = share + (index == 0 ? size % count : 0);
            NetworkFuzz::AppendFrame(stream, {.channel = channel,
                                              .sequence = next[channel]++,
                                              .fragmentCount = count,
                                              .fragmentIndex = index,
                                              .payload = Bytes(payload.begin() + offset,
                                                               payload.begin() + offset + length)});
            offset += length;
        }
        expected.push_back({channel, next[channel] - 1, count < 2 ? 0 : 1 - static_cast<int32_t>(count), payload});
    }
    std::vector<Delivery> delivered;
    const int32_t end = Receive(stream, ReadSizes(in), counters, delivered);
    Check(end == QS::NETWORK_CONNECTION_CLOSED);
    Check(delivered == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    const uint8_t mode = in.Byte();
    const bool reliable = (mode & 1) != 0;
    Counters counters(reliable, 0);
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        counters.lastReceived[channel].store(in.Pick(kStarts));
    if ((mode & 2) != 0) {
        WrittenFrames(in, reliable, counters);
        return 0;
    }
    std::vector<uint32_t> sizes = ReadSizes(in);
    const size_t skip = std::min<size_t>(size, 1 + kChannels + kReadSizes);
    const Bytes stream(data + skip, data + size);
    std::vector<Delivery> delivered;
    Receive(stream, std::move(sizes), counters, delivered);
    return 0;
}
