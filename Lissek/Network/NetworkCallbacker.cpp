#include "Lissek/Network/NetworkCallbacker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "Platform/Thread.h"
#include "Platform/Time.h"

namespace QS {

// Shared by a receiver and the workers it queued: once stopped, a worker that comes to
// run makes no call, and the receiver can wait for the one call in progress.
struct LNetworkConnection::LCallbacker::DeliveryGate : public LRefCountedObject {
    std::mutex lock;
    std::condition_variable idle;
    // The receiver, held here rather than by each queued call, so that once stopped
    // nothing waiting in the pool keeps it alive; a call holds it while it runs.
    RCPtr<LNetworkConnectionCallbackInterface> callbackRCPtr;
    bool stopped = false;
    bool running = false;
    uint32_t runningThreadId = 0;
    // The pool's one thread, once it has made a call: the receiver may let go of its
    // last reference there after the call, when the pool can no longer end there.
    uint32_t deliveryThreadId = 0;
    // Messages and errors queued whose calls have not begun, and the bytes the
    // messages' buffers hold; those bytes are also taken from the connection's.
    uint32_t waitingMessages = 0;
    uint32_t waitingErrors = 0;
    uint64_t waitingBytes = 0;
    RCPtr<LNetworkHeldBytes> heldRCPtr;
    // A message was refused at the cap: the reading ends, and nothing more is queued.
    bool overflowed = false;
};

namespace {

constexpr uint32_t kStopWaitMs = 60000;

// Workers made in the process; several receive threads and senders post at once.
std::atomic<uint32_t> gWorkersMade{0};

thread_local const LNetworkConnection::LCallbacker::LCallBackThreadWorker* tCurrentWorker = nullptr;

} // namespace

LNetworkConnection::LCallbacker::LCallbacker(uint32_t channel, LNetworkConnection* connection)
    : mChannel(channel), mConnectionRCPtr(connection), mReplySlot(nullptr), mGateRCPtr(new DeliveryGate)
{
    if (connection != nullptr)
        mGateRCPtr->heldRCPtr = connection->mHeldBytesRCPtr;
}

LNetworkConnection::LCallbacker::~LCallbacker()
{
    // The pool first: it stops its thread while the connection it may be calling with
    // is still held. While jobs wait in its queue its dispatcher holds it too;
    // once stopped they are no calls and drain at once, and the pool then ends here
    // rather than on a thread that nobody joins. From the pool's own thread it cannot:
    // it ends when that thread is back in the pool.
    if (mPoolRCPtr) {
        Stop();
        if (!IsOwnDeliveryThread()) {
            const uint64_t deadline = Platform::MonotonicMilliseconds() + kStopWaitMs;
            while (mPoolRCPtr->GetRefCount() > 1 && Platform::MonotonicMilliseconds() < deadline)
                Platform::SleepMilliseconds(1);
        }
    }
    mPoolRCPtr = nullptr;
    mReplyEventRCPtr = nullptr;
    mConnectionRCPtr = nullptr;
}

RCPtr<LNetworkConnection::LCallbacker>
LNetworkConnection::LCallbacker::CreateForInterface(const RCPtr<LNetworkConnectionCallbackInterface>& callbackRCPtr,
                                                    uint32_t channel, LNetworkConnection* connection)
{
    if (!callbackRCPtr)
        return nullptr;
    try {
        RCPtr<LCallbacker> callbackerRCPtr(new LCallbacker(channel, connection));
        callbackerRCPtr->mCallback = callbackRCPtr.Get();
        callbackerRCPtr->mGateRCPtr->callbackRCPtr = callbackRCPtr;
        callbackerRCPtr->mPoolRCPtr =
            RCPtr<TThreadPool<RetriggerableThreader>>(new TThreadPool<RetriggerableThreader>(
                1, Platform::kThreadPriorityAboveNormal));
        return callbackerRCPtr;
    } catch (...) {
        // A pool whose thread the system refused: the registration fails instead.
        return nullptr;
    }
}

RCPtr<LNetworkConnection::LCallbacker>
LNetworkConnection::LCallbacker::CreateForReply(uint32_t channel, LNetworkConnection* connection,
                                                const RCPtr<LEvent>& replyEventRCPtr, RCPtr<LIBuffer>* replySlot)
{
    try {
        RCPtr<LCallbacker> callbackerRCPtr(new LCallbacker(channel, connection));
        callbackerRCPtr->mReplyEventRCPtr = replyEventRCPtr;
        callbackerRCPtr->mReplySlot = replySlot;
        return callbackerRCPtr;
    } catch (...) {
        return nullptr;
    }
}

bool LNetworkConnection::LCallbacker::Deliver(const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr)
{
    if (mCallback != nullptr)
        return Post(messageRCPtr);
    if (mReplySlot != nullptr)
        *mReplySlot = messageRCPtr;
    if (mReplyEventRCPtr)
        mReplyEventRCPtr->Set();
    return true;
}

void LNetworkConnection::LCallbacker::PostError(int32_t error)
{
    if (mCallback == nullptr) {
        // A reply receiver: its waiter stops waiting for a reply that cannot come.
        if (mReplyEventRCPtr)
            mReplyEventRCPtr->Set();
        return;
    }
    try {
        Post(RefCountedObjectRCPtr(new LNetworkErrorItem(NetworkErrorValue{static_cast<NetworkError>(error)})));
    } catch (...) {
        // Without memory for the item the receiver hears of the error at its next one.
    }
}

bool LNetworkConnection::LCallbacker::Post(const RefCountedObjectRCPtr& itemRCPtr)
{
    if (!mPoolRCPtr || mCallback == nullptr)
        return true;
    // A message pins its whole buffer while it waits, whatever its payload: that is
    // what the cap counts.
    const auto* message = dynamic_cast<const LNetworkConnectionSendBuffer*>(itemRCPtr.Get());
    const uint64_t bytes = message != nullptr ? uint64_t{message->GetCapacity()} : 0;
    const auto waiting = message != nullptr ? LCallBackThreadWorker::Waiting::kMessage
                                            : LCallBackThreadWorker::Waiting::kError;
    DeliveryGate& gate = *mGateRCPtr;
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        // A stopped receiver takes no calls; that is no reason to end the reading.
        if (gate.stopped)
            return true;
        if (message != nullptr) {
            if (gate.overflowed || gate.waitingMessages >= kMaxWaitingMessages ||
                (gate.heldRCPtr && !gate.heldRCPtr->Take(bytes))) {
                gate.overflowed = true;
                return false;
            }
            ++gate.waitingMessages;
            gate.waitingBytes += bytes;
        } else {
            // The receiver has this many errors still to hear: one more tells it nothing.
            if (gate.waitingErrors >= kMaxWaitingErrors)
                return true;
            ++gate.waitingErrors;
        }
    }
    // Nothing may leave a receive thread; a call that cannot be queued is lost.
    RCPtr<LCallBackThreadWorker> workerRCPtr;
    try {
        workerRCPtr = RCPtr<LCallBackThreadWorker>(
            new LCallBackThreadWorker(mConnectionRCPtr, mChannel, mGateRCPtr, waiting, bytes));
    } catch (...) {
        std::lock_guard<std::mutex> guard(gate.lock);
        if (message != nullptr) {
            --gate.waitingMessages;
            gate.waitingBytes -= bytes;
            if (gate.heldRCPtr)
                gate.heldRCPtr->Give(bytes);
        } else {
            --gate.waitingErrors;
        }
        return true;
    }
    // From here the worker holds the item's place in the count, and gives it back when
    // its call begins or when it goes unrun.
    try {
        mPoolRCPtr->QueueWorker(workerRCPtr, itemRCPtr, Platform::kThreadPriorityAboveNormal);
    } catch (...) {
    }
    return true;
}

uint32_t LNetworkConnection::LCallbacker::GetWaitingMessages() const
{
    std::lock_guard<std::mutex> guard(mGateRCPtr->lock);
    return mGateRCPtr->waitingMessages;
}

uint32_t LNetworkConnection::LCallbacker::GetWaitingErrors() const
{
    std::lock_guard<std::mutex> guard(mGateRCPtr->lock);
    return mGateRCPtr->waitingErrors;
}

uint64_t LNetworkConnection::LCallbacker::GetWaitingBytes() const
{
    std::lock_guard<std::mutex> guard(mGateRCPtr->lock);
    return mGateRCPtr->waitingBytes;
}

bool LNetworkConnection::LCallbacker::IsOwnDeliveryThread()
{
    DeliveryGate& gate = *mGateRCPtr;
    std::lock_guard<std::mutex> guard(gate.lock);
    return gate.deliveryThreadId == Platform::CurrentThreadId();
}

void LNetworkConnection::LCallbacker::Stop()
{
    DeliveryGate& gate = *mGateRCPtr;
    // Let go after the lock: it may be the receiver's last reference.
    RCPtr<LNetworkConnectionCallbackInterface> callbackRCPtr;
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.stopped = true;
    callbackRCPtr = gate.callbackRCPtr;
    gate.callbackRCPtr = nullptr;
    // From inside the receiver's own call there is nothing to wait for: the call
    // returns to the pool, which ends then.
    if (gate.running && gate.runningThreadId == Platform::CurrentThreadId()) {
        guard.unlock();
        return;
    }
    gate.idle.wait_for(guard, std::chrono::milliseconds(kStopWaitMs), [&gate] { return !gate.running; });
    guard.unlock();
}

LNetworkConnection::LCallbacker::LCallBackThreadWorker::LCallBackThreadWorker(
    const RCPtr<LNetworkConnection>& connectionRCPtr, uint32_t channel, const RCPtr<DeliveryGate>& gateRCPtr,
    Waiting waiting, uint64_t waitingBytes)
    : mConnectionRCPtr(connectionRCPtr),
      mChannel(channel),
      mGateRCPtr(gateRCPtr),
      mWaiting(waiting),
      mWaitingBytes(waitingBytes)
{
    const uint32_t number = gWorkersMade.fetch_add(1) + 1;
    char name[96];
    std::snprintf(name, sizeof name, "LCallBackThreadWorker #%u for NetworkConnection %u, channel %u", number,
                  connectionRCPtr ? connectionRCPtr->GetConnectionNumber() : 0u, channel);
    mName = WString(name);
}

LNetworkConnection::LCallbacker::LCallBackThreadWorker::~LCallBackThreadWorker()
{
    LeaveWaiting();
}

void LNetworkConnection::LCallbacker::LCallBackThreadWorker::LeaveWaiting()
{
    const Waiting waiting = std::exchange(mWaiting, Waiting::kNothing);
    if (waiting == Waiting::kNothing || !mGateRCPtr)
        return;
    DeliveryGate& gate = *mGateRCPtr;
    std::lock_guard<std::mutex> guard(gate.lock);
    if (waiting == Waiting::kError) {
        --gate.waitingErrors;
        return;
    }
    --gate.waitingMessages;
    gate.waitingBytes -= mWaitingBytes;
    if (gate.heldRCPtr)
        gate.heldRCPtr->Give(mWaitingBytes);
}

const LNetworkConnection::LCallbacker::LCallBackThreadWorker* LNetworkConnection::LCallbacker::LCallBackThreadWorker::Current()
{
    return tCurrentWorker;
}

uint32_t LNetworkConnection::LCallbacker::LCallBackThreadWorker::GetMadeCount()
{
    return gWorkersMade.load();
}

int32_t LNetworkConnection::LCallbacker::LCallBackThreadWorker::DoWork(RefCountedObjectRCPtr* parameterRCPtr)
{
    // The item goes with this call, whatever happens to it.
    RefCountedObjectRCPtr itemRCPtr;
    if (parameterRCPtr != nullptr)
        itemRCPtr = std::move(*parameterRCPtr);
    // The message no longer waits: it is called now, or dropped by a stopped receiver.
    LeaveWaiting();
    DeliveryGate& gate = *mGateRCPtr;
    RCPtr<LNetworkConnectionCallbackInterface> callbackRCPtr;
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        if (gate.stopped || !gate.callbackRCPtr)
            return 0;
        callbackRCPtr = gate.callbackRCPtr;
        gate.running = true;
        gate.runningThreadId = Platform::CurrentThreadId();
        gate.deliveryThreadId = gate.runningThreadId;
    }
    tCurrentWorker = this;
    try {
        if (auto messageRCPtr = RCPtr<LNetworkConnectionSendBuffer>::Downcast(itemRCPtr)) {
            const NetworkMessageHeader& header = *messageRCPtr->GetHeader();
            RCPtr<LIBuffer> payloadRCPtr(messageRCPtr);
            callbackRCPtr->OnMessageReceived(mConnectionRCPtr, payloadRCPtr, mChannel,
                                             header.Get(NetworkMessageHeader::kSequenceNumber),
                                             DeliveredCount(header));
        } else if (auto errorRCPtr = RCPtr<LNetworkErrorItem>::Downcast(itemRCPtr)) {
            callbackRCPtr->OnConnectionError(mConnectionRCPtr, errorRCPtr->GetValue().error);
        }
    } catch (...) {
        // A receiver's failure stays on its own thread; the next call still comes.
    }
    tCurrentWorker = nullptr;
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.running = false;
        gate.runningThreadId = 0;
    }
    gate.idle.notify_all();
    return 0;
}

} // namespace QS
