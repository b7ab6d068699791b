#include "Lissek/Network/NetworkStreamReader.h"

#include <algorithm>
#include <cstring>

#include "Lissek/Network/NetworkSocket.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

namespace {

constexpr uint32_t kMagicLength = static_cast<uint32_t>(NetworkFraming::kMagic.size());
// States are named after the header bytes validated so far.
constexpr uint32_t kSearchingMagic = 0;
constexpr uint32_t kReadingFixedFields = 16;
constexpr uint32_t kReadingHeader = 32;
constexpr uint32_t kReadingLongHeader = 52;
constexpr uint32_t kReadingPayload = 53;
constexpr uint32_t kFixedFieldsEnd = 32;

// The offset of the first full magic in `bytes`, or `size` when none.
uint32_t FindMagic(const uint8_t* bytes, uint32_t size)
{
    // In a healthy stream the magic leads: one comparison of 16 bytes, not a search.
    if (size >= kMagicLength && std::memcmp(bytes, NetworkFraming::kMagic.data(), kMagicLength) == 0)
        return 0;
    const uint8_t* end = bytes + size;
    const uint8_t* found = std::search(bytes, end, NetworkFraming::kMagic.begin(), NetworkFraming::kMagic.end());
    return static_cast<uint32_t>(found - bytes);
}

} // namespace

LNetworkStreamReader::LNetworkStreamReader(INetworkBufferSource& buffers) : mBuffers(buffers) {}

bool LNetworkStreamReader::NeedsWait() const
{
    return !mBufferRCPtr || mStarved;
}

void LNetworkStreamReader::Reset()
{
    mBufferRCPtr = nullptr;
    mHeld = 0;
    mStart = 0;
    mState = kSearchingMagic;
    mHeaderLength = 0;
    mPayloadLength = 0;
    mStarved = true;
}

int32_t LNetworkStreamReader::TakeReceiveBuffer(RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr)
{
    bufferRCPtr = mBuffers.TakeBuffer();
    // The header search reads up to a whole datagram's worth into the buffer.
    if (!bufferRCPtr || (bufferRCPtr->GetSize() < NetworkFraming::kMaxDatagramPayload &&
                         bufferRCPtr->Resize(NetworkFraming::kMaxDatagramPayload) != NetworkFraming::kMaxDatagramPayload)) {
        bufferRCPtr = nullptr;
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    return NETWORK_NO_ERROR;
}

int32_t LNetworkStreamReader::Step(INetworkByteSource& source, RCPtr<LNetworkConnectionSendBuffer>& outMessage)
{
    outMessage = nullptr;
    if (!mBufferRCPtr) {
        const int32_t result = TakeReceiveBuffer(mBufferRCPtr);
        if (result != NETWORK_NO_ERROR)
            return result;
        mHeld = 0;
        mStart = 0;
        mState = kSearchingMagic;
    }
    bool readDone = false;
    for (;;) {
        int32_t result = NETWORK_NO_ERROR;
        const bool complete = Advance(result);
        if (result != NETWORK_NO_ERROR)
            return result;
        if (complete)
            return CompleteMessage(outMessage);
        // One read per step: the caller waits for the socket between steps.
        if (readDone) {
            mStarved = true;
            return NETWORK_NO_ERROR;
        }
        // A read fills the buffer from its start: the bytes held move down first (they
        // are less than a message, so this costs little).
        if (mStart != 0) {
            std::memmove(mBufferRCPtr->GetStorage(), Storage(), mHeld);
            mStart = 0;
        }
        uint32_t got = 0;
        const uint32_t capacity = ReadCapacity();
        const int32_t readResult = source.Read(Storage() + mHeld, capacity, got);
        if (readResult != NETWORK_NO_ERROR)
            return readResult;
        readDone = true;
        if (got == 0) {
            mStarved = true;
            return NETWORK_NO_ERROR;
        }
        mHeld += std::min(got, capacity);
        mStarved = false;
    }
}

uint32_t LNetworkStreamReader::ReadCapacity() const
{
    switch (mState) {
    case kReadingLongHeader:
        return mHeaderLength - mHeld;
    case kReadingPayload:
        return NetworkFraming::kHeaderLength + mPayloadLength - mHeld;
    default:
        // The rest of the receive buffer, which may take in the start of the next message.
        return NetworkFraming::kMaxDatagramSize - mHeld;
    }
}

bool LNetworkStreamReader::HeaderIsValid() const
{
    const uint8_t* header = Storage();
    const uint32_t totalLength = LoadLE32(header + NetworkMessageHeader::kTotalLength);
    const uint32_t headerLength = LoadLE32(header + NetworkMessageHeader::kHeaderLength);
    const uint32_t version = LoadLE32(header + NetworkMessageHeader::kVersion);
    const uint32_t flags = LoadLE32(header + NetworkMessageHeader::kFlags);
    // A header longer than the receive buffer could never be held whole.
    return version == NetworkFraming::kVersion && headerLength >= NetworkFraming::kHeaderLength &&
           headerLength <= NetworkFraming::kMaxHeaderLength &&
           (headerLength == NetworkFraming::kHeaderLength || flags != 0) && totalLength >= headerLength;
}

int32_t LNetworkStreamReader::EnterPayload()
{
    const uint32_t totalLength = LoadLE32(Storage() + NetworkMessageHeader::kTotalLength);
    const uint32_t payloadLength = totalLength - mHeaderLength;
    // A peer announcing more than any message may carry would make the buffer grow
    // to what it says.
    if (payloadLength > NetworkFraming::kMaxMessagePayload)
        return NETWORK_RECEIVE_FAILED;
    if (mBufferRCPtr->GetSize() < payloadLength && mBufferRCPtr->Resize(payloadLength) != payloadLength)
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    mPayloadLength = payloadLength;
    mState = kReadingPayload;
    return NETWORK_NO_ERROR;
}

bool LNetworkStreamReader::Advance(int32_t& result)
{
    for (;;) {
        uint8_t* bytes = Storage();
        switch (mState) {
        case kSearchingMagic: {
            if (mHeld < kMagicLength)
                return false;
            // The same as dropping one byte at a time until the magic leads or fewer
            // than 16 bytes are left, done with one move.
            const uint32_t offset = FindMagic(bytes, mHeld);
            const bool found = offset < mHeld;
            const uint32_t drop = found ? offset : mHeld - (kMagicLength - 1);
            if (drop > 0) {
                std::memmove(bytes, bytes + drop, mHeld - drop);
                mHeld -= drop;
            }
            if (!found)
                return false;
            mState = kReadingFixedFields;
            break;
        }
        case kReadingFixedFields:
            if (mHeld < kFixedFieldsEnd)
                return false;
            if (!HeaderIsValid()) {
                // Spoil the magic so the search resumes at the next byte.
                bytes[0] = 0;
                mState = kSearchingMagic;
                break;
            }
            mState = kReadingHeader;
            break;
        case kReadingHeader:
            if (mHeld < NetworkFraming::kHeaderLength)
                return false;
            mHeaderLength = LoadLE32(bytes + NetworkMessageHeader::kHeaderLength);
            if (mHeaderLength > NetworkFraming::kHeaderLength) {
                mState = kReadingLongHeader;
                break;
            }
            result = EnterPayload();
            if (result != NETWORK_NO_ERROR)
                return false;
            break;
        case kReadingLongHeader:
            if (mHeld < mHeaderLength)
                return false;
            // Only the first 52 header bytes are kept; the payload follows them.
            std::memmove(bytes + NetworkFraming::kHeaderLength, bytes + mHeaderLength, mHeld - mHeaderLength);
            mHeld -= mHeaderLength - NetworkFraming::kHeaderLength;
            result = EnterPayload();
            if (result != NETWORK_NO_ERROR)
                return false;
            break;
        default:
            return mHeld - NetworkFraming::kHeaderLength >= mPayloadLength;
        }
    }
}

int32_t LNetworkStreamReader::CompleteMessage(RCPtr<LNetworkConnectionSendBuffer>& outMessage)
{
    const uint32_t messageEnd = NetworkFraming::kHeaderLength + mPayloadLength;
    const uint32_t beyond = mHeld - messageEnd;
    if (mStart == 0 && beyond <= messageEnd) {
        RCPtr<LNetworkConnectionSendBuffer> nextRCPtr;
        if (beyond > 0) {
            // The next message has begun in this buffer: it moves to a fresh one, since
            // this one leaves as the message.
            const int32_t result = TakeReceiveBuffer(nextRCPtr);
            if (result != NETWORK_NO_ERROR)
                return result;
            std::memcpy(nextRCPtr->GetStorage(), Storage() + messageEnd, beyond);
        }
        // Resize keeps the bytes; the storage stays as large as it was.
        mBufferRCPtr->Resize(mPayloadLength);
        outMessage = std::move(mBufferRCPtr);
        mBufferRCPtr = std::move(nextRCPtr);
        mStart = 0;
    } else {
        // More follows than the message holds (many small messages in one read): the
        // message is copied out and the rest stays, so each byte moves about once
        // rather than once per message cut in front of it.
        RCPtr<LNetworkConnectionSendBuffer> messageRCPtr;
        const int32_t result = TakeReceiveBuffer(messageRCPtr);
        if (result != NETWORK_NO_ERROR)
            return result;
        if (messageRCPtr->GetSize() < mPayloadLength && messageRCPtr->Resize(mPayloadLength) != mPayloadLength)
            return NETWORK_OBJECT_OUT_OF_MEMORY;
        std::memcpy(messageRCPtr->GetStorage(), Storage(), messageEnd);
        messageRCPtr->Resize(mPayloadLength);
        outMessage = std::move(messageRCPtr);
        mStart = beyond == 0 ? 0 : mStart + messageEnd;
    }
    mHeld = beyond;
    mState = kSearchingMagic;
    mHeaderLength = 0;
    mPayloadLength = 0;
    mStarved = beyond == 0;
    return NETWORK_NO_ERROR;
}

} // namespace QS
