#pragma once
// One framed-message link to a network device: one or two sockets, a receive thread
// per socket that cuts the stream into messages, per-channel receivers that each get
// their calls on a thread of their own, and, with a datagram socket, two reliable
// channels whose messages are acknowledged, requested again and retransmitted by a
// sender thread.
//
//   QS::RCPtr<QS::LNetworkConnection> connectionRCPtr =
//       QS::LNetworkConnection::Create(address, port, QS::LNetworkConnection::kTypeDatagramAndStream);
//   connectionRCPtr->RegisterCallback(receiverRCPtr, 0);        // starts the reading
//   connectionRCPtr->SendMessage(bufferRCPtr, 1);
//
// Connection types: 0 a stream socket alone (second socket), 1 a stream socket alone
// (first socket), 2 a datagram socket (channels 0 and 1, reliable) beside a stream
// socket (channels 2 to 6, acknowledgements and resend requests).
//
// Threading: any thread may call any operation. Lock order: requestLock, stagingLock,
// a socket's send lock, queueLock; `mLock` guards the socket pointers and the
// receivers, and deliveries are queued under it.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Common/NetworkMessageHeader.h"
#include "Lissek/Network/NetworkAcceptance.h"
#include "Lissek/Network/NetworkConnectionCallbackInterface.h"
#include "Lissek/Network/NetworkSocket.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/Thread.h"
#include "QSFramework/Utilities/Storage/Buffer.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

template <class Target>
class LThreadWorkerProxy;

class LNetworkConnection : public virtual LRefCountedObject {
public:
    using MessageHeader = NetworkMessageHeader;
    class LCallbacker;

    static constexpr int32_t kTypeStreamSecond = 0;
    static constexpr int32_t kTypeStreamFirst = 1;
    static constexpr int32_t kTypeDatagramAndStream = 2;
    static constexpr int32_t kFormStream = 0;
    static constexpr int32_t kFormDatagram = 1;

    // The most fragments a reliable channel keeps unacknowledged; a send beyond it is
    // refused as if no fragment buffer could be had.
    static constexpr uint32_t kMaxQueuedFragments = 2048;
    // The most bytes of the peer's messages the connection holds for its receivers,
    // waiting for their calls or half joined from fragments: room for a few messages of
    // the largest payload a stream may announce. A peer that passes it ends the reading.
    static constexpr uint64_t kMaxHeldBytes = 4ull * NetworkFraming::kMaxMessagePayload;

    // Empty on any failure; the cause goes to the debug output.
    static RCPtr<LNetworkConnection> Create(uint32_t address, uint16_t port, int32_t type);
    // A connection over sockets already made (Create's last step). A datagram socket
    // not connected yet takes datagrams only from the address its stream runs to.
    static RCPtr<LNetworkConnection> CreateFromSockets(const RCPtr<LNetworkSocket>& firstRCPtr,
                                                       const RCPtr<LNetworkSocket>& secondRCPtr, int32_t type);
    // A connected socket of `form`, greeted with `initialBytes` (the stream hello when
    // empty); empty on any failure.
    static RCPtr<LNetworkSocket> ConnectSocket(uint32_t address, uint16_t port, int32_t form,
                                               std::span<const uint8_t> initialBytes);

    ~LNetworkConnection() override;
    Result ReleaseInternalReferences() override;

    bool IsConnected();
    // Drops both sockets; the receive threads end at their next check.
    void Close();

    // QS_E_FAIL for an empty interface, a closed connection or a receiver that cannot
    // be made. The first registration starts the reading. A receiver registered after
    // the reading ended is told why, once, as those registered before were.
    Result RegisterCallback(const RCPtr<LNetworkConnectionCallbackInterface>& callbackRCPtr, uint32_t channel);
    // Removes the newest matching receiver and stops its delivery thread (waiting for a
    // call in progress, unless called from that very call). QS_E_FAIL when none matched.
    Result UnregisterCallback(const RCPtr<LNetworkConnectionCallbackInterface>& callbackRCPtr, uint32_t channel);

    // 0 or a NetworkError; -1 when no socket carries the channel.
    int32_t SendMessage(const RCPtr<LIBuffer>& bufferRCPtr, uint32_t channel);
    int32_t SendFramed(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr, uint32_t channel);
    // 0 with the first message of `replyChannel` after the send in `replyRCPtr`, the
    // send's error, NETWORK_OBJECT_OUT_OF_MEMORY or NETWORK_RECEIVE_TIMEOUT (the reply
    // pointer then empty). The time-out comes at once when the connection has stopped
    // reading, or as soon as it stops, as no reply can arrive then.
    int32_t SendAndWaitReply(const RCPtr<LIBuffer>& messageRCPtr, uint32_t sendChannel, RCPtr<LIBuffer>& replyRCPtr,
                             uint32_t replyChannel, uint32_t timeoutMs, RCPtr<LEvent>& replyEventRCPtr);

    RCPtr<LNetworkSocket> GetSocketForChannel(uint32_t channel);
    uint32_t GetIdleTime();
    void ResetIdleTime();

    // One pass of the sender thread: acknowledgements, resend requests, retransmission.
    // 0, or QS_E_FAIL after a failed acknowledgement or resend request.
    virtual Result ServiceReliableChannels();
    // The number of queued messages dropped; QS_E_INVALIDARG for a channel that is not
    // reliable.
    int32_t RemoveAcknowledged(uint32_t channel, uint32_t acknowledged);
    uint32_t GetQueuedCount(uint32_t channel);

    // What waits for the calls of the interface receivers of `channel`, summed over
    // them: messages and errors queued, and the bytes the messages' buffers hold. Each
    // receiver's count is capped (LCallbacker), and the bytes count against the
    // connection's kMaxHeldBytes; a peer that passes a cap ends the connection's reading.
    struct WaitingDeliveries {
        uint32_t messages = 0;
        uint32_t errors = 0;
        uint64_t bytes = 0;
    };
    WaitingDeliveries GetWaitingDeliveries(uint32_t channel);
    // The bytes of the peer's messages held now: waiting for calls, or half joined.
    uint64_t GetHeldBytes() const { return mHeldBytesRCPtr->GetHeld(); }
    // The error that ended the reading for good, told to every receiver; 0 while the
    // reading goes on (or after Close, which tells nobody).
    int32_t GetEndError();

    uint32_t GetConnectionNumber() const { return mConnectionNumber; }
    int32_t GetConnectionType() const { return mConnectionType; }
    NetworkChannelCounters& GetCounters() { return mCounters; }
    // Wakes the sender thread.
    void WakeSender();

private:
    LNetworkConnection(const RCPtr<LNetworkSocket>& firstRCPtr, const RCPtr<LNetworkSocket>& secondRCPtr,
                       int32_t type);

    static uint32_t FirstSocketThreadProc(void* parameter);
    static uint32_t SecondSocketThreadProc(void* parameter);
    uint32_t ReceiveLoop(int32_t socketIndex);
    void StartReceiveThreads();
    // Whether the socket a receive loop reads carries `channel`: on a connection with
    // reliable channels, the datagram socket carries channels 0 and 1 and the stream
    // every other one.
    bool CarriesChannel(int32_t socketIndex, uint32_t channel) const;
    // Hands a complete message to every receiver of its channel (under mLock). False
    // when a receiver refused it at a cap of what may wait for it.
    bool Deliver(const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr);
    // The connection failed for `error` (a read, an acknowledgement or resend request
    // that could not be sent, a cap passed): both receive loops end, the sender's
    // passes send nothing more, and every interface receiver is told once, also one
    // that registers later. Only the first cause is news.
    void EndReading(int32_t error);
    RCPtr<LNetworkSocket> GetControlSocket();
    // Transmits queue entries topIndex..0 of `channel` in batches; caller holds the
    // socket's send lock and mQueueLock.
    int32_t TransmitQueued(LNetworkSocket& socket, uint32_t channel, uint32_t topIndex);
    int32_t SendControl(uint32_t controlChannel, uint32_t channel, uint32_t sequenceNumber);

    RCPtrArray<LCallbacker> mCallbackers;
    RCPtr<LNetworkSocket> mFirstSocketRCPtr;
    RCPtr<LNetworkSocket> mSecondSocketRCPtr;
    Thread mFirstReceiveThread;
    Thread mSecondReceiveThread;
    Mutex mLock;
    std::atomic<bool> mThreadsStarted{false};
    // The connection failed: every receive loop ends (set under mLock, with the error).
    std::atomic<bool> mReadingEnded{false};
    int32_t mEndError = NETWORK_NO_ERROR;
    RCPtr<LNetworkHeldBytes> mHeldBytesRCPtr;
    uint32_t mConnectionNumber;
    std::atomic<uint32_t> mIdleMilliseconds{0};
    NetworkChannelCounters mCounters;
    std::array<RCPtrArray<LNetworkConnectionSendBuffer>, NetworkFraming::kChannelCount> mSendQueues;
    RCPtrArray<LNetworkConnectionSendBuffer> mBufferPool;
    RCPtr<LNetworkConnectionSendBuffer> mStagingBufferRCPtr;
    RCPtr<LNetworkConnectionSendBuffer> mHeaderTemplateRCPtr;
    LightLock mStagingLock;
    LightLock mQueueLock;
    // Passes of ServiceReliableChannels run one at a time: they share the header
    // template and decide on retransmission from a time they read before sending.
    LightLock mServiceLock;
    RCPtr<LEventGatedThreader> mSenderThreaderRCPtr;
    RCPtr<LEvent> mWakeEventRCPtr;
    RCPtr<LThreadWorkerProxy<LNetworkConnection>> mWorkerProxyRCPtr;
    LightLock mRequestLock;
    int32_t mConnectionType;
};

} // namespace QS
