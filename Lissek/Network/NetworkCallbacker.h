#pragma once
// One registration with a network connection: a receiver of one channel. An interface
// receiver has a one-thread pool of its own on which every call into the receiver is
// made, in the order the messages and errors were posted; a reply receiver (one
// request's wait for its reply) fills the requester's slot and wakes the requester.
//
//   RCPtr<LNetworkConnection::LCallbacker> receiverRCPtr =
//       LNetworkConnection::LCallbacker::CreateForInterface(callbackRCPtr, 0, connection);
//   receiverRCPtr->Deliver(messageRCPtr);        // queued on the receiver's own thread
//
// A receiver holds its connection: a connection with receivers stays alive until they
// are removed.
//
// What waits for a slow receiver is capped, in messages and in the bytes their buffers
// hold (counted against the connection's held bytes), so that a peer sending faster
// than the receiver takes its calls cannot grow the process without end: past the cap
// the message is refused, and the connection ends its reading. Errors waiting are
// capped by the same count.
//
// Threading: Deliver and PostError are called under the connection's lock, which
// serialises them; Stop from any thread, the receiver's own delivery thread included.
#include <cstdint>

#include "Lissek/Network/NetworkConnection.h"
#include "QSFramework/System/ThreadPool.h"
#include "QSFramework/Utilities/Storage/ReuseAllocator.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The value carried by an error posted to a receiver.
struct NetworkErrorValue {
    NetworkError error;
};
using LNetworkErrorItem = LWrapper<NetworkErrorValue>;

class LNetworkConnection::LCallbacker : public virtual LRefCountedObject {
public:
    class LCallBackThreadWorker;
    struct DeliveryGate;

    // Empty when the receiver cannot be made (an empty interface, or a pool whose
    // thread the system refused).
    static RCPtr<LCallbacker> CreateForInterface(const RCPtr<LNetworkConnectionCallbackInterface>& callbackRCPtr,
                                                 uint32_t channel, LNetworkConnection* connection);
    // The reply slot belongs to the requester, which removes this receiver before the
    // slot goes.
    static RCPtr<LCallbacker> CreateForReply(uint32_t channel, LNetworkConnection* connection,
                                             const RCPtr<LEvent>& replyEventRCPtr, RCPtr<LIBuffer>* replySlot);
    ~LCallbacker() override;

    // The most messages that may wait for one receiver's calls, as many as a reliable
    // channel keeps unacknowledged, and as many errors; and the most bytes of the
    // messages' buffers, for all the connection's receivers and its half-joined messages
    // together.
    static constexpr uint32_t kMaxWaitingMessages = kMaxQueuedFragments;
    static constexpr uint32_t kMaxWaitingErrors = kMaxWaitingMessages;
    static constexpr uint64_t kMaxWaitingBytes = kMaxHeldBytes;

    // Interface receiver: posts the message's payload view. Reply receiver: stores it in
    // the reply slot (replacing what it held) and signals the reply event. False when
    // the message would pass a cap of what waits; it is not queued, and neither is any
    // later one.
    bool Deliver(const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr);
    // Interface receiver only; a reply receiver's requester runs into its time-out. An
    // error past the cap of errors waiting is held back: the receiver still has as many
    // to hear.
    void PostError(int32_t error);
    // Queues one call on the receiver's pool. A message buffer, or an error, counts
    // against its cap until its call begins; false when a message would pass it.
    bool Post(const RefCountedObjectRCPtr& itemRCPtr);
    // No further calls reach the receiver: queued ones are dropped, and one running is
    // waited for (up to 60000 ms) unless Stop is called from that very call.
    void Stop();

    uint32_t GetChannel() const { return mChannel; }
    bool IsReplyReceiver() const { return mCallback == nullptr; }
    // The receiver this registration was made for, to be compared, never called.
    const LNetworkConnectionCallbackInterface* GetCallback() const { return mCallback; }
    const RCPtr<LEvent>& GetReplyEvent() const { return mReplyEventRCPtr; }
    // The messages and errors queued for calls not yet begun, and the bytes the
    // messages' buffers hold.
    uint32_t GetWaitingMessages() const;
    uint32_t GetWaitingErrors() const;
    uint64_t GetWaitingBytes() const;

private:
    LCallbacker(uint32_t channel, LNetworkConnection* connection);
    // True on the thread of this receiver's pool, inside a call or after one.
    bool IsOwnDeliveryThread();

    uint32_t mChannel;
    RCPtr<LNetworkConnection> mConnectionRCPtr;
    // The receiver itself is held by the delivery gate, until the registration stops.
    const LNetworkConnectionCallbackInterface* mCallback = nullptr;
    RCPtr<LEvent> mReplyEventRCPtr;
    RCPtr<TThreadPool<RetriggerableThreader>> mPoolRCPtr;
    RCPtr<LIBuffer>* mReplySlot;
    RCPtr<DeliveryGate> mGateRCPtr;
};

// Makes one call into a receiver on its pool's thread. Named
// "LCallBackThreadWorker #<n> for NetworkConnection <connection>, channel <channel>",
// n counting the workers made in the process from 1.
class LNetworkConnection::LCallbacker::LCallBackThreadWorker
    : public LThreadWorker,
      public PoolAllocated<LCallBackThreadWorker, 64, true> {
public:
    // What the worker's item counts against the receiver's caps while it waits.
    enum class Waiting { kNothing, kMessage, kError };
    // `waitingBytes`: the bytes a message's buffer holds.
    LCallBackThreadWorker(const RCPtr<LNetworkConnection>& connectionRCPtr, uint32_t channel,
                          const RCPtr<DeliveryGate>& gateRCPtr, Waiting waiting, uint64_t waitingBytes);
    // A job dropped unrun leaves the count of what waits too.
    ~LCallBackThreadWorker() override;

    // A message buffer goes to OnMessageReceived, a wrapped error to OnConnectionError;
    // any other item is ignored.
    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override;
    WString ToString() const override { return mName; }

    // The worker whose call runs on this thread, for a receiver that wants to know
    // which one it is; null outside a call.
    static const LCallBackThreadWorker* Current();
    // The number of workers made in the process so far.
    static uint32_t GetMadeCount();

private:
    // Takes the worker's item off the count of what waits, once.
    void LeaveWaiting();

    RCPtr<LNetworkConnection> mConnectionRCPtr;
    uint32_t mChannel;
    WString mName;
    RCPtr<DeliveryGate> mGateRCPtr;
    Waiting mWaiting;
    uint64_t mWaitingBytes;
};

} // namespace QS
