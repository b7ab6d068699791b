#include "Lissek/Network/NetworkAcceptance.h"

#include <cstring>
#include <utility>

#include "Lissek/Network/NetworkSocket.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

namespace {

constexpr uint32_t kReliableChannelsEnd = 2;
constexpr uint32_t kSendWindow = 20;
constexpr uint32_t kNothingReceived = 0xFFFFFFFFu;

template <class T>
void FillChannels(std::array<std::atomic<T>, NetworkFraming::kChannelCount>& channels, T value)
{
    for (auto& channel : channels)
        channel.store(value);
}

// An acknowledgement or resend request: the channel it names and the sequence number.
// False for a payload too short to hold both or a channel that does not exist.
bool ReadControlPayload(const LNetworkConnectionSendBuffer& message, uint32_t& channel, uint32_t& sequence)
{
    if (message.GetSize() < NetworkFraming::kControlPayloadLength)
        return false;
    const auto* payload = static_cast<const uint8_t*>(message.GetData());
    channel = LoadLE32(payload);
    sequence = LoadLE32(payload + 4);
    return channel < NetworkFraming::kChannelCount;
}

// Whether the message's history count is one a batch can carry: older payloads of a
// byte at least each (an empty one travels alone) behind its own, all within one
// datagram's payload; a fragment travels alone. A new send carries up to 19 of them, a
// retransmission of the queue as many as fit.
bool CarriesItsHistory(const NetworkMessageHeader& header, uint32_t payloadSize)
{
    const uint32_t history = header.Get(NetworkMessageHeader::kHistoryCount);
    if (history == 0)
        return true;
    return history < payloadSize && payloadSize <= NetworkFraming::kMaxDatagramPayload &&
           header.Get(NetworkMessageHeader::kFragmentCount) <= 1;
}

} // namespace

bool LNetworkHeldBytes::Take(uint64_t bytes)
{
    uint64_t held = mHeld.load();
    do {
        if (bytes > mCap || held > mCap - bytes)
            return false;
    } while (!mHeld.compare_exchange_weak(held, held + bytes));
    return true;
}

void LNetworkHeldBytes::Give(uint64_t bytes)
{
    mHeld.fetch_sub(bytes);
}

NetworkChannelCounters::NetworkChannelCounters(bool reliableChannels, uint32_t now)
{
    FillChannels(sendSequence, 0u);
    FillChannels(lastReceived, kNothingReceived);
    FillChannels(lastAcknowledgedSent, kNothingReceived);
    FillChannels(peerAcknowledged, kNothingReceived);
    FillChannels(lastResendRequestSent, 0u);
    FillChannels(missingSequence, 0u);
    FillChannels(peerResendRequest, 0u);
    FillChannels(resendRequestHandled, 0u);
    FillChannels(lastTransmitTime, now);
    for (uint32_t channel = 0; channel < NetworkFraming::kChannelCount; ++channel) {
        const bool isReliable = reliableChannels && channel < kReliableChannelsEnd;
        reliable[channel].store(isReliable);
        sendWindow[channel].store(isReliable ? kSendWindow : 0u);
    }
}

LNetworkReassembly::LNetworkReassembly(RCPtr<LNetworkHeldBytes> heldRCPtr) : mHeldRCPtr(std::move(heldRCPtr)) {}

LNetworkReassembly::~LNetworkReassembly()
{
    Discard();
}

bool LNetworkReassembly::IsActive() const
{
    for (const Joining& joining : mJoining)
        if (joining.messageRCPtr)
            return true;
    return false;
}

void LNetworkReassembly::Discard()
{
    for (Joining& joining : mJoining)
        End(joining);
}

uint64_t LNetworkReassembly::GetHeldBytes() const
{
    uint64_t held = 0;
    for (const Joining& joining : mJoining)
        held += joining.heldBytes;
    return held;
}

bool LNetworkReassembly::Start(Joining& joining, const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr,
                               uint32_t fragmentCount)
{
    End(joining);
    const uint64_t bytes = messageRCPtr->GetCapacity();
    if (mHeldRCPtr && !mHeldRCPtr->Take(bytes))
        return false;
    joining.messageRCPtr = messageRCPtr;
    joining.nextIndex = 1;
    joining.fragmentCount = fragmentCount;
    joining.heldBytes = bytes;
    return true;
}

bool LNetworkReassembly::Grew(Joining& joining)
{
    const uint64_t bytes = joining.messageRCPtr->GetCapacity();
    if (bytes <= joining.heldBytes)
        return true;
    if (mHeldRCPtr && !mHeldRCPtr->Take(bytes - joining.heldBytes))
        return false;
    joining.heldBytes = bytes;
    return true;
}

RCPtr<LNetworkConnectionSendBuffer> LNetworkReassembly::End(Joining& joining)
{
    if (mHeldRCPtr && joining.heldBytes != 0)
        mHeldRCPtr->Give(joining.heldBytes);
    RCPtr<LNetworkConnectionSendBuffer> messageRCPtr = std::move(joining.messageRCPtr);
    joining = Joining();
    return messageRCPtr;
}

int32_t AcceptMessage(NetworkChannelCounters& counters, LNetworkReassembly& reassembly,
                      const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr,
                      RCPtr<LNetworkConnectionSendBuffer>& outDeliver, bool& wakeSender)
{
    outDeliver = nullptr;
    if (!messageRCPtr)
        return NETWORK_NO_ERROR;
    const NetworkMessageHeader& header = *messageRCPtr->GetHeader();
    const uint32_t channel = header.Get(NetworkMessageHeader::kChannel);
    // Only channels 0 to 6 have counters: anything else is dropped before it touches them.
    if (channel >= NetworkFraming::kChannelCount)
        return NETWORK_NO_ERROR;
    // A count beyond what a batch carries would make any jump ahead look covered.
    if (!CarriesItsHistory(header, messageRCPtr->GetSize()))
        return NETWORK_NO_ERROR;
    const uint32_t sequence = header.Get(NetworkMessageHeader::kSequenceNumber);
    const bool reliable = counters.reliable[channel].load();
    const uint32_t lastReceived = counters.lastReceived[channel].load();

    if (reliable && !SequenceAfter(sequence, lastReceived)) {
        // A duplicate: the peer did not see our acknowledgement, so send it again.
        wakeSender = true;
        return NETWORK_NO_ERROR;
    }

    if (channel == NetworkFraming::kAcknowledgementChannel || channel == NetworkFraming::kResendRequestChannel) {
        uint32_t namedChannel = 0;
        uint32_t namedSequence = 0;
        if (!ReadControlPayload(*messageRCPtr, namedChannel, namedSequence))
            return NETWORK_NO_ERROR;
        counters.lastReceived[channel].store(sequence);
        if (channel == NetworkFraming::kAcknowledgementChannel)
            counters.peerAcknowledged[namedChannel].store(namedSequence);
        else
            counters.peerResendRequest[namedChannel].store(namedSequence);
        wakeSender = true;
        return NETWORK_NO_ERROR;
    }

    // How far the message is ahead of the last one taken, 1 for the next: the count
    // of older payloads behind it must cover the rest. Taken as a distance, not by
    // subtracting the count from the sequence number, which wraps.
    const uint32_t ahead = sequence - lastReceived;
    const uint32_t historyCount = header.Get(NetworkMessageHeader::kHistoryCount);
    if (reliable && ahead - 1 > historyCount) {
        // Messages are missing that the history carried along does not cover: ask for
        // the first of them, and take nothing until it comes.
        wakeSender = true;
        if (counters.missingSequence[channel].load() != lastReceived + 1)
            counters.missingSequence[channel].store(lastReceived + 1);
        return NETWORK_NO_ERROR;
    }

    if (reliable)
        wakeSender = true;
    counters.lastReceived[channel].store(sequence);

    LNetworkReassembly::Joining& joining = reassembly.mJoining[channel];
    const uint32_t fragmentCount = header.Get(NetworkMessageHeader::kFragmentCount);
    if (fragmentCount <= 1) {
        reassembly.End(joining);
        outDeliver = messageRCPtr;
        return NETWORK_NO_ERROR;
    }

    const uint32_t fragmentIndex = header.Get(NetworkMessageHeader::kFragmentIndex);
    if (fragmentIndex == 0)
        return reassembly.Start(joining, messageRCPtr, fragmentCount) ? NETWORK_NO_ERROR
                                                                        : NETWORK_OBJECT_OUT_OF_MEMORY;
    // Only the next fragment of the message being joined belongs to it; anything else
    // (an orphan, a gap, another message's fragment) spoils the join.
    if (!joining.messageRCPtr || fragmentIndex != joining.nextIndex || fragmentCount != joining.fragmentCount) {
        reassembly.End(joining);
        return NETWORK_NO_ERROR;
    }

    LNetworkConnectionSendBuffer& joined = *joining.messageRCPtr;
    const uint32_t joinedSize = joined.GetSize();
    const uint32_t fragmentSize = messageRCPtr->GetSize();
    if (fragmentSize > NetworkFraming::kMaxMessagePayload - joinedSize) {
        reassembly.End(joining);
        return NETWORK_RECEIVE_FAILED;
    }
    if (joined.Resize(joinedSize + fragmentSize) != joinedSize + fragmentSize) {
        reassembly.End(joining);
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    // The buffer has grown already: a join past the cap is let go at once.
    if (!reassembly.Grew(joining)) {
        reassembly.End(joining);
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    if (fragmentSize > 0)
        std::memcpy(static_cast<uint8_t*>(joined.GetData()) + joinedSize, messageRCPtr->GetData(), fragmentSize);
    joined.GetHeader()->Set(NetworkMessageHeader::kSequenceNumber, sequence);
    ++joining.nextIndex;
    if (fragmentIndex + 1 == fragmentCount)
        outDeliver = reassembly.End(joining);
    return NETWORK_NO_ERROR;
}

int32_t DeliveredCount(const NetworkMessageHeader& header)
{
    const uint32_t fragmentCount = header.Get(NetworkMessageHeader::kFragmentCount);
    if (fragmentCount < 2)
        return static_cast<int32_t>(header.Get(NetworkMessageHeader::kHistoryCount));
    return static_cast<int32_t>(1u - fragmentCount);
}

} // namespace QS
