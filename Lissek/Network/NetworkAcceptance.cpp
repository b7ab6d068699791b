#include "Lissek/Network/NetworkAcceptance.h"

#include <cstring>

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

} // namespace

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
        joining = Joining();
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

    const uint32_t historyCount = header.Get(NetworkMessageHeader::kHistoryCount);
    if (reliable && SequenceAfter(sequence - historyCount, lastReceived + 1)) {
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
        joining = LNetworkReassembly::Joining();
        outDeliver = messageRCPtr;
        return NETWORK_NO_ERROR;
    }

    const uint32_t fragmentIndex = header.Get(NetworkMessageHeader::kFragmentIndex);
    if (fragmentIndex == 0) {
        joining.messageRCPtr = messageRCPtr;
        joining.nextIndex = 1;
        joining.fragmentCount = fragmentCount;
        return NETWORK_NO_ERROR;
    }
    // Only the next fragment of the message being joined belongs to it; anything else
    // (an orphan, a gap, another message's fragment) spoils the join.
    if (!joining.messageRCPtr || fragmentIndex != joining.nextIndex || fragmentCount != joining.fragmentCount) {
        joining = LNetworkReassembly::Joining();
        return NETWORK_NO_ERROR;
    }

    LNetworkConnectionSendBuffer& joined = *joining.messageRCPtr;
    const uint32_t joinedSize = joined.GetSize();
    const uint32_t fragmentSize = messageRCPtr->GetSize();
    if (fragmentSize > NetworkFraming::kMaxMessagePayload - joinedSize) {
        joining = LNetworkReassembly::Joining();
        return NETWORK_RECEIVE_FAILED;
    }
    if (joined.Resize(joinedSize + fragmentSize) != joinedSize + fragmentSize) {
        joining = LNetworkReassembly::Joining();
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    if (fragmentSize > 0)
        std::memcpy(static_cast<uint8_t*>(joined.GetData()) + joinedSize, messageRCPtr->GetData(), fragmentSize);
    joined.GetHeader()->Set(NetworkMessageHeader::kSequenceNumber, sequence);
    ++joining.nextIndex;
    if (fragmentIndex + 1 == fragmentCount) {
        outDeliver = std::move(joining.messageRCPtr);
        joining = LNetworkReassembly::Joining();
    }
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
