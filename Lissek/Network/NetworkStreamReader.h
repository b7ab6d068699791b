#pragma once
// Cuts a socket's byte stream into framed messages: it searches for the magic byte by
// byte, checks the fixed fields, drops the tail of a long header and reads the payload,
// growing the buffer for a payload longer than a datagram's.
//
//   QS::LNetworkStreamReader reader(pool);
//   while (...) {
//       if (reader.NeedsWait() && !socket.WaitReadable(500000)) continue;
//       QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
//       if (reader.Step(source, messageRCPtr) != QS::NETWORK_NO_ERROR) break;
//       if (messageRCPtr) ...   // a whole message: its header and payload
//   }
//
// Threading: one reader belongs to one receive thread.
#include <cstdint>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

// Where the reader's bytes come from: the socket, or a test's script.
class INetworkByteSource {
public:
    // Never blocks: NETWORK_NO_ERROR with 0 bytes when nothing waits; a NetworkError
    // when the read failed or the stream ended.
    virtual int32_t Read(uint8_t* into, uint32_t capacity, uint32_t& bytesRead) = 0;

protected:
    ~INetworkByteSource() = default;
};

// Where the reader's fresh buffers come from: the receive thread's pool. A buffer
// handed out has a payload size of 8140 bytes.
class INetworkBufferSource {
public:
    virtual RCPtr<LNetworkConnectionSendBuffer> TakeBuffer() = 0;

protected:
    ~INetworkBufferSource() = default;
};

class LNetworkStreamReader {
public:
    explicit LNetworkStreamReader(INetworkBufferSource& buffers);

    // True when the next step should first wait for the socket to become readable:
    // no current buffer, or the bytes held are not enough for the state to go on (a
    // part of the magic, of a header or of a payload).
    bool NeedsWait() const;

    // One step: reads what the state asks for, once. NETWORK_NO_ERROR, with
    // `outMessage` set when a message is complete (its buffer's payload size is the
    // payload length, its header the message's first 52 header bytes) and empty when
    // more bytes are needed; the read's error when it failed; NETWORK_RECEIVE_FAILED
    // when a header announces more payload than a message may carry;
    // NETWORK_OBJECT_OUT_OF_MEMORY when no buffer with room for the bytes can be had.
    int32_t Step(INetworkByteSource& source, RCPtr<LNetworkConnectionSendBuffer>& outMessage);

    // Drops the current buffer and starts over at the search for the magic.
    void Reset();

private:
    // Room for one read in the current state: up to the end of the receive buffer while
    // the header is read, exactly what is missing of a long header or of the payload.
    uint32_t ReadCapacity() const;
    // Moves the state on as far as the bytes held allow. True when a message is complete.
    bool Advance(int32_t& result);
    bool HeaderIsValid() const;
    // Checks the announced payload against the cap and makes room for it.
    int32_t EnterPayload();
    int32_t CompleteMessage(RCPtr<LNetworkConnectionSendBuffer>& outMessage);
    // A buffer from the source with room for a whole datagram.
    int32_t TakeReceiveBuffer(RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr);
    // The held bytes: they begin `mStart` bytes into the current buffer.
    uint8_t* Storage() const { return mBufferRCPtr->GetStorage() + mStart; }

    INetworkBufferSource& mBuffers;
    RCPtr<LNetworkConnectionSendBuffer> mBufferRCPtr;
    uint32_t mHeld = 0;        // bytes held, header included
    // Where the held bytes begin: after a short message was copied out of a buffer that
    // holds more behind it, the rest stays where it is until the next read.
    uint32_t mStart = 0;
    uint32_t mState = 0;       // 0, 16, 32, 52 (long header) or 53 (payload)
    uint32_t mHeaderLength = 0;  // of the header being read, from state 32 on
    uint32_t mPayloadLength = 0; // in state 53
    // The bytes held cannot move the state on: the next step waits for the socket
    // rather than reading it again and again while a peer stalls in a header.
    bool mStarved = true;
};

} // namespace QS
