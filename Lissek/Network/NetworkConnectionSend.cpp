// The sending side of a connection: plain messages, reliable messages with their
// fragments, the per-channel queues sent in batches, and the sender thread's pass that
// acknowledges, asks for resends and retransmits.
#include <algorithm>
#include <cstring>

#include "Lissek/Common/Timers.h"
#include "Lissek/Network/NetworkConnection.h"

namespace QS {

namespace {

using Header = NetworkMessageHeader;

constexpr uint32_t kHeaderBytes = NetworkFraming::kHeaderLength;
constexpr uint32_t kFragmentPayload = NetworkFraming::kMaxDatagramPayload;
// A queue that has gone unacknowledged this long since the last check is sent again;
// after a retransmission the next one is due 50 ms later.
constexpr int32_t kRetransmitAfterMs = 300;
constexpr uint32_t kRetransmitAgainMs = 50;

bool IsReliable(const NetworkChannelCounters& counters, uint32_t channel)
{
    return channel < NetworkFraming::kChannelCount && counters.reliable[channel].load();
}

// The socket layer counts lengths in 32-bit signed integers.
bool FitsOneSend(uint32_t payloadSize)
{
    return payloadSize <= static_cast<uint32_t>(INT32_MAX) - kHeaderBytes;
}

int32_t SendAll(LNetworkSocket& socket, const void* data, uint32_t length)
{
    int32_t sent = 0;
    const int32_t result = socket.Send(data, static_cast<int32_t>(length), sent);
    if (result != NETWORK_NO_ERROR)
        return result;
    return static_cast<uint32_t>(sent) == length ? NETWORK_NO_ERROR : NETWORK_SEND_FAILED;
}

} // namespace

int32_t LNetworkConnection::SendMessage(const RCPtr<LIBuffer>& bufferRCPtr, uint32_t channel)
{
    try {
        if (RCPtr<LNetworkConnectionSendBuffer> framedRCPtr = RCPtr<LNetworkConnectionSendBuffer>::Downcast(bufferRCPtr))
            return SendFramed(framedRCPtr, channel);

        // A channel beyond the seven has no counters: no socket carries it.
        if (channel >= NetworkFraming::kChannelCount)
            return -1;
        RCPtr<LNetworkSocket> socketRCPtr = GetSocketForChannel(channel);
        if (!socketRCPtr)
            return -1;

        const uint32_t size = bufferRCPtr ? bufferRCPtr->GetSize() : 0;
        if (socketRCPtr->GetKind() == LNetworkSocket::kDatagram || IsReliable(mCounters, channel)) {
            // A datagram is one send, so the bytes need the header room in front of them.
            LightLockGuard stagingGuard(mStagingLock);
            if (!mStagingBufferRCPtr) {
                mStagingBufferRCPtr = LNetworkConnectionSendBuffer::FromBuffer(bufferRCPtr);
            } else {
                if (mStagingBufferRCPtr->SetSize(size) != size)
                    return NETWORK_OBJECT_OUT_OF_MEMORY;
                if (size != 0)
                    std::memcpy(mStagingBufferRCPtr->GetData(), bufferRCPtr->GetData(), size);
            }
            return SendFramed(mStagingBufferRCPtr, channel);
        }

        if (!FitsOneSend(size))
            return NETWORK_SEND_FAILED;
        Header header{};
        header.Reset(channel, size);
        // The header and its payload go out as two sends; the send lock keeps every other
        // message from coming between them.
        LNetworkSocket& socket = *socketRCPtr;
        MutexGuard sendGuard(socket.GetSendLock());
        header.Set(Header::kSequenceNumber, mCounters.sendSequence[channel].fetch_add(1));
        int32_t result = SendAll(socket, header.bytes, kHeaderBytes);
        if (result == NETWORK_NO_ERROR && size != 0)
            result = SendAll(socket, bufferRCPtr->GetData(), size);
        return result;
    } catch (...) {
        // The staging buffer could not be had; nothing leaves the network layer as an
        // exception.
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
}

int32_t LNetworkConnection::SendFramed(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr, uint32_t channel)
{
    if (!bufferRCPtr)
        return SendMessage(RCPtr<LIBuffer>(), channel);
    if (channel >= NetworkFraming::kChannelCount)
        return -1;
    RCPtr<LNetworkSocket> socketRCPtr = GetSocketForChannel(channel);
    if (!socketRCPtr)
        return -1;

    try {
        LNetworkConnectionSendBuffer& message = *bufferRCPtr;
        const uint32_t size = message.GetSize();
        if (!FitsOneSend(size))
            return NETWORK_SEND_FAILED;
        Header& header = *message.GetHeader();
        header.Reset(channel, size);

        LNetworkSocket& socket = *socketRCPtr;
        MutexGuard sendGuard(socket.GetSendLock());
        if (!IsReliable(mCounters, channel)) {
            header.Set(Header::kSequenceNumber, mCounters.sendSequence[channel].fetch_add(1));
            return SendAll(socket, message.GetStorage(), size + kHeaderBytes);
        }
        if (size == 0)
            return NETWORK_SEND_FAILED;

        LightLockGuard queueGuard(mQueueLock);
        RCPtrArray<LNetworkConnectionSendBuffer>& queue = mSendQueues[channel];
        const uint32_t fragmentCount = (size + kFragmentPayload - 1) / kFragmentPayload;
        const uint32_t share = size / fragmentCount;
        const uint32_t remainder = size % fragmentCount;
        const uint8_t* from = static_cast<const uint8_t*>(message.GetData());
        for (uint32_t index = 0; index < fragmentCount; ++index) {
            // A peer that never acknowledges would otherwise make the queue grow for as
            // long as the sender sends; a full queue is as good as no buffer to be had.
            if (queue.GetCount() >= kMaxQueuedFragments)
                return NETWORK_OBJECT_OUT_OF_MEMORY;
            RCPtr<LNetworkConnectionSendBuffer> fragmentRCPtr;
            if (mBufferPool.GetCount() != 0)
                mBufferPool.RemoveLast(fragmentRCPtr);
            else
                fragmentRCPtr = new LNetworkConnectionSendBuffer(0);
            const uint32_t fragmentSize = share + (index == 0 ? remainder : 0);
            if (fragmentRCPtr->SetSize(fragmentSize) != fragmentSize) {
                mBufferPool.Add(fragmentRCPtr);
                return NETWORK_OBJECT_OUT_OF_MEMORY;
            }
            Header& fragmentHeader = *fragmentRCPtr->GetHeader();
            fragmentHeader = header;
            fragmentHeader.Set(Header::kFragmentCount, fragmentCount);
            fragmentHeader.Set(Header::kFragmentIndex, index);
            fragmentHeader.Set(Header::kTotalLength, fragmentSize + header.Get(Header::kHeaderLength));
            fragmentHeader.Set(Header::kSequenceNumber, mCounters.sendSequence[channel].load());
            std::memcpy(fragmentRCPtr->GetData(), from, fragmentSize);
            from += fragmentSize;
            if (queue.InsertAt(0, fragmentRCPtr) < 0) {
                mBufferPool.Add(fragmentRCPtr);
                return NETWORK_OBJECT_OUT_OF_MEMORY;
            }
            mCounters.sendSequence[channel].fetch_add(1);
        }

        // The newest entries go out, so older unacknowledged ones travel again behind a
        // small message and the peer can fill a gap before any retransmission.
        const uint32_t window = std::min(queue.GetCount(), mCounters.sendWindow[channel].load());
        const uint32_t count = std::max(window, fragmentCount);
        return TransmitQueued(socket, channel, count - 1);
    } catch (...) {
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
}

int32_t LNetworkConnection::TransmitQueued(LNetworkSocket& socket, uint32_t channel, uint32_t topIndex)
{
    RCPtrArray<LNetworkConnectionSendBuffer>& queue = mSendQueues[channel];
    if (queue.GetCount() == 0)
        return NETWORK_NO_ERROR;
    int64_t top = std::min<int64_t>(topIndex, queue.GetCount() - 1);
    while (top >= 0) {
        // Walk from the oldest entry of the range towards the newest while the payloads
        // fit one datagram; a fragment or an empty payload travels alone.
        int64_t head = top;
        uint32_t sum = 0;
        for (int64_t index = top; index >= 0; --index) {
            const LNetworkConnectionSendBuffer& entry = *queue[static_cast<uint32_t>(index)];
            const uint32_t entrySize = entry.GetSize();
            const bool alone = entry.GetHeader()->Get(Header::kFragmentCount) > 1 || entrySize == 0;
            if (alone || sum + entrySize > kFragmentPayload) {
                head = index == top ? top : index + 1;
                break;
            }
            sum += entrySize;
            head = index;
        }

        LNetworkConnectionSendBuffer& headEntry = *queue[static_cast<uint32_t>(head)];
        const uint32_t ownSize = headEntry.GetSize();
        uint32_t total = headEntry.GetHeader()->Get(Header::kHeaderLength) + ownSize;
        uint32_t history = 0;
        uint32_t payload = ownSize;
        for (int64_t index = head + 1; index <= top; ++index) {
            const LNetworkConnectionSendBuffer& older = *queue[static_cast<uint32_t>(index)];
            const uint32_t olderSize = older.GetSize();
            if (headEntry.Resize(payload + olderSize) != payload + olderSize) {
                headEntry.Resize(ownSize);
                return NETWORK_OBJECT_OUT_OF_MEMORY;
            }
            std::memcpy(static_cast<uint8_t*>(headEntry.GetData()) + payload, older.GetData(), olderSize);
            payload += olderSize;
            total += olderSize;
            ++history;
        }
        // Growing may have moved the storage: the header is read from where it is now.
        Header& header = *headEntry.GetHeader();
        header.Set(Header::kTotalLength, total);
        header.Set(Header::kHistoryCount, history);

        const int32_t result = SendAll(socket, headEntry.GetStorage(), total);
        // Back to its own payload; the header keeps the batch's figures until the next
        // batch rebuilds them.
        headEntry.Resize(ownSize);
        if (result != NETWORK_NO_ERROR)
            return result;
        top = head - 1;
    }
    return NETWORK_NO_ERROR;
}

int32_t LNetworkConnection::RemoveAcknowledged(uint32_t channel, uint32_t acknowledged)
{
    if (!IsReliable(mCounters, channel))
        return QS_E_INVALIDARG;
    LightLockGuard queueGuard(mQueueLock);
    RCPtrArray<LNetworkConnectionSendBuffer>& queue = mSendQueues[channel];
    const uint32_t queued = queue.GetCount();
    const uint32_t next = mCounters.sendSequence[channel].load();
    // The queue holds next - queued .. next - 1. Measured back from the newest, modulo
    // 2^32, so the range still holds after the send counter wrapped.
    const uint32_t behindNewest = next - 1 - acknowledged;
    if (queued == 0 || behindNewest >= queued)
        return 0;
    const uint32_t removed = queued - behindNewest;
    for (uint32_t i = 0; i < removed; ++i) {
        RCPtr<LNetworkConnectionSendBuffer> entryRCPtr;
        queue.RemoveLast(entryRCPtr);
        mBufferPool.Add(entryRCPtr);
    }
    return static_cast<int32_t>(removed);
}

uint32_t LNetworkConnection::GetQueuedCount(uint32_t channel)
{
    if (channel >= NetworkFraming::kChannelCount)
        return 0;
    LightLockGuard queueGuard(mQueueLock);
    return mSendQueues[channel].GetCount();
}

RCPtr<LNetworkSocket> LNetworkConnection::GetControlSocket()
{
    MutexGuard guard(mLock);
    return mConnectionType == kTypeStreamFirst ? mFirstSocketRCPtr : mSecondSocketRCPtr;
}

int32_t LNetworkConnection::SendControl(uint32_t controlChannel, uint32_t channel, uint32_t sequenceNumber)
{
    RCPtr<LNetworkSocket> socketRCPtr = GetControlSocket();
    if (!socketRCPtr || !mHeaderTemplateRCPtr)
        return -1;
    LNetworkConnectionSendBuffer& message = *mHeaderTemplateRCPtr;
    if (message.Resize(NetworkFraming::kControlPayloadLength) != NetworkFraming::kControlPayloadLength)
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    message.GetHeader()->Reset(controlChannel, NetworkFraming::kControlPayloadLength);
    uint8_t* payload = static_cast<uint8_t*>(message.GetData());
    for (uint32_t i = 0; i < 4; ++i) {
        payload[i] = static_cast<uint8_t>(channel >> (8 * i));
        payload[4 + i] = static_cast<uint8_t>(sequenceNumber >> (8 * i));
    }
    return SendAll(*socketRCPtr, message.GetStorage(), kHeaderBytes + NetworkFraming::kControlPayloadLength);
}

Result LNetworkConnection::ServiceReliableChannels()
{
    try {
        LightLockGuard serviceGuard(mServiceLock);
        // A failed connection is ended as a whole: nothing more is acknowledged, asked
        // for or sent again, and no further error is told.
        if (mReadingEnded.load())
            return QS_S_OK;
        for (uint32_t channel = 0; channel < NetworkFraming::kChannelCount; ++channel) {
            if (!IsReliable(mCounters, channel))
                continue;

            const uint32_t received = mCounters.lastReceived[channel].load();
            if (SequenceAfter(received, mCounters.lastAcknowledgedSent[channel].load())) {
                const int32_t result = SendControl(NetworkFraming::kAcknowledgementChannel, channel, received);
                if (result == NETWORK_NO_ERROR) {
                    mCounters.lastAcknowledgedSent[channel].store(received);
                } else if (result != -1) { // -1: no control socket, nothing was sent
                    // The stream that carries them failed: every later pass would fail
                    // the same way.
                    EndReading(result);
                    return QS_E_FAIL;
                }
            }
            const uint32_t missing = mCounters.missingSequence[channel].load();
            if (missing != mCounters.lastResendRequestSent[channel].load()) {
                const int32_t result = SendControl(NetworkFraming::kResendRequestChannel, channel, missing);
                if (result == NETWORK_NO_ERROR) {
                    mCounters.lastResendRequestSent[channel].store(missing);
                } else if (result != -1) {
                    EndReading(result);
                    return QS_E_FAIL;
                }
            }

            const uint32_t queued = GetQueuedCount(channel);
            const uint32_t now = TimeGetTime();
            const int32_t dropped = RemoveAcknowledged(channel, mCounters.peerAcknowledged[channel].load());
            bool due = false;
            if (dropped == 0 && queued != 0)
                due = static_cast<int32_t>(now - mCounters.lastTransmitTime[channel].load()) > kRetransmitAfterMs;
            else
                mCounters.lastTransmitTime[channel].store(now);

            const uint32_t resendRequest = mCounters.peerResendRequest[channel].load();
            if (resendRequest != mCounters.resendRequestHandled[channel].load())
                mCounters.resendRequestHandled[channel].store(resendRequest);
            else if (!due)
                continue;

            RCPtr<LNetworkSocket> socketRCPtr = GetSocketForChannel(channel);
            if (!socketRCPtr)
                continue;
            {
                MutexGuard sendGuard(socketRCPtr->GetSendLock());
                LightLockGuard queueGuard(mQueueLock);
                const uint32_t count = mSendQueues[channel].GetCount();
                // A failed retransmission leaves the queue as it is; the next one sends it.
                if (count != 0)
                    TransmitQueued(*socketRCPtr, channel, count - 1);
            }
            mCounters.lastTransmitTime[channel].store(now - (kRetransmitAfterMs - kRetransmitAgainMs));
        }
        return QS_S_OK;
    } catch (...) {
        // The sender thread's entry: an error posting failed for want of memory.
        return QS_E_FAIL;
    }
}

} // namespace QS
