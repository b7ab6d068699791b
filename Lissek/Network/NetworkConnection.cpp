#include "Lissek/Network/NetworkConnection.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "Lissek/Common/Timers.h"
#include "Lissek/Network/NetworkCallbacker.h"
#include "Lissek/Network/NetworkStreamReader.h"
#include "Platform/DebugOutput.h"
#include "Platform/Sockets.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"
#include "QSFramework/System/ThreadWorkerProxy.h"

namespace QS {
namespace {

constexpr uint32_t kConnectTimeoutUs = 2000000;
constexpr uint32_t kOfferReplyTimeoutUs = 5000000;
constexpr uint32_t kHelloEchoTimeoutUs = 5000000;
constexpr uint32_t kReceiveWaitUs = 500000;
// The sender's pass runs at least this often, for the retransmission rules.
constexpr uint32_t kSenderGateTimeoutMs = 500;
constexpr uint32_t kIdleStepMs = 500;
constexpr uint32_t kJoinTimeoutMs = 60000;
constexpr uint32_t kFragmentPoolSize = 512;
constexpr uint32_t kHeaderTemplateCapacity = 56;
// Receive buffers a receive thread starts with: the datagram socket's thread sees
// many small messages kept by receivers; the stream's fewer.
constexpr uint32_t kFirstSocketReceiveBuffers = 50;
constexpr uint32_t kSecondSocketReceiveBuffers = 10;
// On a connection with reliable channels, the channels the datagram socket carries.
constexpr uint32_t kDatagramChannels = 2;

// Connections made in the process; the first is 1.
std::atomic<uint32_t> gConnectionsMade{0};

void ReportCreateFailure(const char* cause)
{
    Platform::WriteDebugOutput(std::string("LNetworkConnection::Create: ") + cause + "\n");
}

// One receive thread's buffers. A buffer is handed out again only when nobody else
// holds it, so a message a receiver keeps never changes under it.
class ReceiveBufferPool : public INetworkBufferSource {
public:
    explicit ReceiveBufferPool(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            mBuffers.Add(RCPtr<LNetworkConnectionSendBuffer>(
                new LNetworkConnectionSendBuffer(NetworkFraming::kMaxDatagramPayload)));
    }

    RCPtr<LNetworkConnectionSendBuffer> TakeBuffer() override
    {
        for (uint32_t i = 0; i < mBuffers.GetCount(); ++i) {
            const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr = mBuffers[i];
            if (bufferRCPtr->GetRefCount() == 1) {
                bufferRCPtr->SetSize(NetworkFraming::kMaxDatagramPayload);
                return bufferRCPtr;
            }
        }
        try {
            RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr(
                new LNetworkConnectionSendBuffer(NetworkFraming::kMaxDatagramPayload));
            if (mBuffers.Add(bufferRCPtr) < 0)
                return nullptr;
            return bufferRCPtr;
        } catch (...) {
            return nullptr;
        }
    }

private:
    RCPtrArray<LNetworkConnectionSendBuffer> mBuffers;
};

// The bytes of one socket, read without blocking. A datagram socket is read by
// datagram, so an empty datagram is nothing rather than the end of a stream.
class SocketByteSource : public INetworkByteSource {
public:
    // `streamPeer`: the address at the far end of the connection's stream (0 for none),
    // which alone may speak on a datagram socket that is not connected.
    SocketByteSource(LNetworkSocket* socket, uint32_t streamPeer) : mSocket(socket), mStreamPeer(streamPeer) {}
    void SetSocket(LNetworkSocket* socket) { mSocket = socket; }

    int32_t Read(uint8_t* into, uint32_t capacity, uint32_t& bytesRead) override
    {
        bytesRead = 0;
        int32_t received = 0;
        int32_t result = NETWORK_NO_ERROR;
        if (mSocket->GetKind() == LNetworkSocket::kDatagram) {
            uint32_t sender = 0;
            uint16_t senderPort = 0;
            result = mSocket->ReceiveFrom(into, static_cast<int32_t>(capacity), received, sender, senderPort, false);
            // Only the peer speaks on this socket. Whatever else came, before the
            // connect narrowed what the system lets through or while nothing narrowed
            // it, is read off and passed over.
            if (result == NETWORK_NO_ERROR && received > 0 && !IsPeer(sender, senderPort))
                received = 0;
        } else {
            result = mSocket->Receive(into, static_cast<int32_t>(capacity), received, false);
        }
        if (result == NETWORK_NO_ERROR && received > 0)
            bytesRead = static_cast<uint32_t>(received);
        return result;
    }

private:
    // A connected socket knows its peer's address and port. One handed over unconnected
    // (the peer's port not known yet) takes the address the stream runs to, from any
    // port; without a stream there is no peer to know.
    bool IsPeer(uint32_t sender, uint16_t senderPort) const
    {
        if (mSocket->IsConnected())
            return sender == mSocket->GetAddress() && senderPort == mSocket->GetPort();
        return mStreamPeer != 0 && sender == mStreamPeer;
    }

    LNetworkSocket* mSocket;
    const uint32_t mStreamPeer;
};

bool SendAll(LNetworkSocket& socket, std::span<const uint8_t> bytes)
{
    int32_t sent = 0;
    return socket.Send(bytes.data(), static_cast<int32_t>(bytes.size()), sent) == NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(bytes.size());
}

void SetSendBufferSize(LNetworkSocket& socket, int32_t size)
{
    (void)socket.SetOption(Platform::kSocketLevelSocket, Platform::kSocketOptionSendBufferSize, &size,
                           sizeof size);
}

// A stream socket connected, not yet greeted; empty on failure.
RCPtr<LNetworkSocket> ConnectStream(uint32_t address, uint16_t port)
{
    RCPtr<LNetworkSocket> socketRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    if (!socketRCPtr || socketRCPtr->Connect(address, port, false, kConnectTimeoutUs) != NETWORK_NO_ERROR) {
        ReportCreateFailure("the stream did not connect");
        return nullptr;
    }
    return socketRCPtr;
}

// Sends the greeting whole and sets the stream's options for framed messages.
bool GreetStream(LNetworkSocket& socket, std::span<const uint8_t> greeting)
{
    if (!SendAll(socket, greeting)) {
        ReportCreateFailure("the greeting did not go out whole");
        return false;
    }
    const int32_t noDelay = 1;
    (void)socket.SetOption(Platform::kSocketLevelTcp, Platform::kSocketOptionNoDelay, &noDelay, sizeof noDelay);
    SetSendBufferSize(socket, 0);
    return true;
}

} // namespace

RCPtr<LNetworkSocket> LNetworkConnection::ConnectSocket(uint32_t address, uint16_t port, int32_t form,
                                                        std::span<const uint8_t> initialBytes)
{
    const std::span<const uint8_t> hello(NetworkFraming::kStreamHello);
    if (form == kFormStream) {
        RCPtr<LNetworkSocket> socketRCPtr = ConnectStream(address, port);
        if (!socketRCPtr || !GreetStream(*socketRCPtr, initialBytes.empty() ? hello : initialBytes))
            return nullptr;
        return socketRCPtr;
    }
    if (form != kFormDatagram)
        return nullptr;

    RCPtr<LNetworkSocket> socketRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    // The socket layer reads address 0 and port 0 this way too; the echo is compared
    // with the address the hello went to.
    const uint32_t helloAddress = address != 0 ? address : LNetworkSocket::kLoopbackAddress;
    const uint16_t helloPort = port != 0 ? port : LNetworkSocket::kDefaultPort;
    int32_t sent = 0;
    if (!socketRCPtr ||
        socketRCPtr->SendTo(helloAddress, helloPort, hello.data(), static_cast<int32_t>(hello.size()), sent) !=
            NETWORK_NO_ERROR ||
        sent != static_cast<int32_t>(hello.size())) {
        ReportCreateFailure("the datagram hello did not go out");
        return nullptr;
    }
    // Only the address the hello went to may answer (from any port: a device answers
    // from its per-peer socket); whatever else arrives is passed over until the wait
    // ends.
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kHelloEchoTimeoutUs / 1000;
    for (;;) {
        const uint64_t now = Platform::MonotonicMilliseconds();
        if (now >= deadline || !socketRCPtr->WaitReadable(static_cast<uint32_t>(deadline - now) * 1000)) {
            ReportCreateFailure("no echo of the datagram hello");
            return nullptr;
        }
        uint8_t echo[NetworkFraming::kStreamHello.size()] = {};
        int32_t received = 0;
        uint32_t sender = 0;
        uint16_t senderPort = 0;
        if (socketRCPtr->ReceiveFrom(echo, sizeof echo, received, sender, senderPort, false) != NETWORK_NO_ERROR) {
            ReportCreateFailure("the echo of the datagram hello could not be read");
            return nullptr;
        }
        if (sender != helloAddress || received != static_cast<int32_t>(sizeof echo) ||
            !std::equal(hello.begin(), hello.end(), echo))
            continue;
        if (socketRCPtr->Connect(sender, senderPort, true, 0) != NETWORK_NO_ERROR) {
            ReportCreateFailure("the datagram socket did not connect to the echo's sender");
            return nullptr;
        }
        SetSendBufferSize(*socketRCPtr, 0);
        return socketRCPtr;
    }
}

RCPtr<LNetworkConnection> LNetworkConnection::Create(uint32_t address, uint16_t port, int32_t type)
{
    if (type == kTypeStreamSecond || type == kTypeStreamFirst) {
        RCPtr<LNetworkSocket> streamRCPtr = ConnectSocket(address, port, kFormStream, {});
        if (!streamRCPtr)
            return nullptr;
        return type == kTypeStreamSecond ? CreateFromSockets(nullptr, streamRCPtr, type)
                                         : CreateFromSockets(streamRCPtr, nullptr, type);
    }
    if (type != kTypeDatagramAndStream) {
        ReportCreateFailure("unknown connection type");
        return nullptr;
    }

    RCPtr<LNetworkSocket> datagramRCPtr = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    if (!datagramRCPtr) {
        ReportCreateFailure("no datagram socket");
        return nullptr;
    }
    // The stream first, so that the datagram socket can be bound to the address the
    // stream goes out from: bound to every interface, it would take datagrams from
    // networks the peer is not on until it is connected.
    RCPtr<LNetworkSocket> streamRCPtr = ConnectStream(address, port);
    if (!streamRCPtr)
        return nullptr;
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    if (streamRCPtr->GetLocalAddress(localAddress, localPort) != NETWORK_NO_ERROR || localAddress == 0) {
        ReportCreateFailure("the stream's local address is not known");
        return nullptr;
    }
    // Without a bound port there is nothing to offer the peer.
    if (datagramRCPtr->Bind(localAddress, 0, true) != NETWORK_NO_ERROR) {
        ReportCreateFailure("the datagram socket could not be bound");
        return nullptr;
    }
    if (!GreetStream(*streamRCPtr, NetworkFraming::MakeDatagramOffer(datagramRCPtr->GetPort())))
        return nullptr;
    if (!streamRCPtr->WaitReadable(kOfferReplyTimeoutUs)) {
        ReportCreateFailure("no reply to the datagram offer");
        return nullptr;
    }
    // One read, as the peer answers with one send; a short reply, another greeting or
    // port 0 is refused rather than connecting the datagram socket to nowhere.
    uint8_t reply[NetworkFraming::kDatagramOfferLength] = {};
    int32_t received = 0;
    uint16_t peerPort = 0;
    if (streamRCPtr->Receive(reply, sizeof reply, received, false) != NETWORK_NO_ERROR ||
        !NetworkFraming::ReadDatagramOffer(std::span<const uint8_t>(reply, static_cast<size_t>(received)),
                                           peerPort)) {
        ReportCreateFailure("the reply to the datagram offer is not a whole offer");
        return nullptr;
    }
    if (datagramRCPtr->Connect(address, peerPort, true, 0) != NETWORK_NO_ERROR) {
        ReportCreateFailure("the datagram socket did not connect to the peer's port");
        return nullptr;
    }
    return CreateFromSockets(datagramRCPtr, streamRCPtr, type);
}

RCPtr<LNetworkConnection> LNetworkConnection::CreateFromSockets(const RCPtr<LNetworkSocket>& firstRCPtr,
                                                                const RCPtr<LNetworkSocket>& secondRCPtr,
                                                                int32_t type)
{
    if (type < kTypeStreamSecond || type > kTypeDatagramAndStream)
        return nullptr;
    RCPtr<LNetworkConnection> connectionRCPtr;
    try {
        connectionRCPtr = RCPtr<LNetworkConnection>(new LNetworkConnection(firstRCPtr, secondRCPtr, type));
        LNetworkConnection& connection = *connectionRCPtr;
        connection.mWorkerProxyRCPtr = RCPtr<LThreadWorkerProxy<LNetworkConnection>>(
            new LThreadWorkerProxy<LNetworkConnection>(&connection, &LNetworkConnection::ServiceReliableChannels));
        // The proxy's reference is the connection's own: its last outside holder takes
        // it back (ReleaseInternalReferences).
        connection.AddInternalReference();
        connection.mWakeEventRCPtr = RCPtr<LEvent>(new LEvent);
        connection.mSenderThreaderRCPtr = RCPtr<LEventGatedThreader>(
            new LEventGatedThreader(connection.mWakeEventRCPtr, connection.mWorkerProxyRCPtr, nullptr,
                                    Platform::kThreadPriorityTimeCritical, kSenderGateTimeoutMs));
        return connectionRCPtr;
    } catch (...) {
        ReportCreateFailure("the connection's threads or buffers could not be made");
        if (connectionRCPtr && connectionRCPtr->mWorkerProxyRCPtr) {
            connectionRCPtr->RemoveInternalReference();
            connectionRCPtr->mWorkerProxyRCPtr->ReleaseTarget();
        }
        return nullptr;
    }
}

LNetworkConnection::LNetworkConnection(const RCPtr<LNetworkSocket>& firstRCPtr,
                                       const RCPtr<LNetworkSocket>& secondRCPtr, int32_t type)
    : mFirstSocketRCPtr(firstRCPtr),
      mSecondSocketRCPtr(secondRCPtr),
      mFirstReceiveThread(&FirstSocketThreadProc, this),
      mSecondReceiveThread(&SecondSocketThreadProc, this),
      mHeldBytesRCPtr(new LNetworkHeldBytes(kMaxHeldBytes)),
      mConnectionNumber(gConnectionsMade.fetch_add(1) + 1),
      mCounters(firstRCPtr && firstRCPtr->GetKind() == LNetworkSocket::kDatagram, TimeGetTime()),
      mConnectionType(type)
{
    // Best effort: raising a priority may need privileges the process does not have.
    mFirstReceiveThread.SetPriority(Platform::kThreadPriorityTimeCritical);
    mSecondReceiveThread.SetPriority(Platform::kThreadPriorityTimeCritical);
    mFirstReceiveThread.SetJoinTimeout(kJoinTimeoutMs);
    mSecondReceiveThread.SetJoinTimeout(kJoinTimeoutMs);
    if (firstRCPtr && firstRCPtr->GetKind() == LNetworkSocket::kDatagram) {
        for (uint32_t i = 0; i < kFragmentPoolSize; ++i)
            mBufferPool.Add(RCPtr<LNetworkConnectionSendBuffer>(new LNetworkConnectionSendBuffer(0)));
    }
    mHeaderTemplateRCPtr = RCPtr<LNetworkConnectionSendBuffer>(
        new LNetworkConnectionSendBuffer(kHeaderTemplateCapacity));
    mHeaderTemplateRCPtr->GetHeader()->Reset(NetworkFraming::kAcknowledgementChannel, 0);
}

LNetworkConnection::~LNetworkConnection()
{
    RCPtr<LNetworkSocket> firstRCPtr;
    RCPtr<LNetworkSocket> secondRCPtr;
    {
        MutexGuard guard(mLock);
        firstRCPtr = std::move(mFirstSocketRCPtr);
        secondRCPtr = std::move(mSecondSocketRCPtr);
    }
    firstRCPtr = nullptr;
    secondRCPtr = nullptr;
    // A thread never started is started by the wait, finds its socket gone and ends.
    // The thread of the socket the type does not use is joined too: left to its
    // object's end it would run after the lock it reads is gone.
    if (mConnectionType == kTypeStreamSecond) {
        mSecondReceiveThread.Wait(kJoinTimeoutMs);
        mFirstReceiveThread.Wait(kJoinTimeoutMs);
    } else {
        mFirstReceiveThread.Wait(kJoinTimeoutMs);
        mSecondReceiveThread.Wait(kJoinTimeoutMs);
    }
    // Normally gone with the last outside reference; not when the connection was never
    // complete. It runs the proxy, so it stops before what the pass uses goes.
    mSenderThreaderRCPtr = nullptr;
    mWorkerProxyRCPtr = nullptr;
    mWakeEventRCPtr = nullptr;
    mHeaderTemplateRCPtr = nullptr;
    mStagingBufferRCPtr = nullptr;
    mBufferPool.RemoveAll();
    for (auto& queue : mSendQueues)
        queue.RemoveAll();
}

Result LNetworkConnection::ReleaseInternalReferences()
{
    if (mWorkerProxyRCPtr) {
        // Stops the sender thread and waits for its pass; from the pass itself the
        // thread is let end on its own.
        mSenderThreaderRCPtr = nullptr;
        if (mWorkerProxyRCPtr->ReleaseTarget())
            RemoveInternalReference();
    }
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS_S_OK : QS_E_FAIL;
}

bool LNetworkConnection::IsConnected()
{
    MutexGuard guard(mLock);
    return static_cast<bool>(mFirstSocketRCPtr) || (mConnectionType == kTypeStreamSecond && mSecondSocketRCPtr);
}

void LNetworkConnection::Close()
{
    RCPtr<LNetworkSocket> firstRCPtr;
    RCPtr<LNetworkSocket> secondRCPtr;
    MutexGuard guard(mLock);
    firstRCPtr = std::move(mFirstSocketRCPtr);
    secondRCPtr = std::move(mSecondSocketRCPtr);
}

Result LNetworkConnection::RegisterCallback(const RCPtr<LNetworkConnectionCallbackInterface>& callbackRCPtr,
                                            uint32_t channel)
{
    if (!callbackRCPtr || !IsConnected())
        return QS_E_FAIL;
    RCPtr<LCallbacker> callbackerRCPtr = LCallbacker::CreateForInterface(callbackRCPtr, channel, this);
    if (!callbackerRCPtr)
        return QS_E_FAIL;
    {
        MutexGuard guard(mLock);
        if (mCallbackers.Add(callbackerRCPtr) < 0)
            return QS_E_FAIL;
        // Under the lock that EndReading tells under: told either there or here.
        if (mReadingEnded.load())
            callbackerRCPtr->PostError(mEndError);
    }
    StartReceiveThreads();
    return QS_S_OK;
}

Result LNetworkConnection::UnregisterCallback(const RCPtr<LNetworkConnectionCallbackInterface>& callbackRCPtr,
                                              uint32_t channel)
{
    if (!callbackRCPtr)
        return QS_E_FAIL;
    RCPtr<LCallbacker> removedRCPtr;
    {
        MutexGuard guard(mLock);
        for (uint32_t index = mCallbackers.GetCount(); index-- > 0;) {
            const RCPtr<LCallbacker>& callbackerRCPtr = mCallbackers[index];
            if (callbackerRCPtr->GetChannel() == channel && callbackerRCPtr->GetCallback() == callbackRCPtr.Get()) {
                mCallbackers.RemoveItem(index, removedRCPtr);
                break;
            }
        }
    }
    if (!removedRCPtr)
        return QS_E_FAIL;
    // Outside the lock: the call being waited for may itself need the lock.
    removedRCPtr->Stop();
    return QS_S_OK;
}

void LNetworkConnection::StartReceiveThreads()
{
    if (mThreadsStarted.exchange(true))
        return;
    mSecondReceiveThread.Start();
    mFirstReceiveThread.Start();
}

uint32_t LNetworkConnection::FirstSocketThreadProc(void* parameter)
{
    auto* connection = static_cast<LNetworkConnection*>(parameter);
    {
        MutexGuard guard(connection->mLock);
        if (!connection->mFirstSocketRCPtr)
            return 0;
    }
    return connection->ReceiveLoop(0);
}

uint32_t LNetworkConnection::SecondSocketThreadProc(void* parameter)
{
    auto* connection = static_cast<LNetworkConnection*>(parameter);
    {
        MutexGuard guard(connection->mLock);
        if (!connection->mSecondSocketRCPtr)
            return 0;
    }
    return connection->ReceiveLoop(1);
}

uint32_t LNetworkConnection::ReceiveLoop(int32_t socketIndex)
{
    // Nothing leaves a receive thread; whatever fails ends this socket's reading.
    try {
        auto readSocket = [this, socketIndex] {
            MutexGuard guard(mLock);
            return socketIndex == 0 ? mFirstSocketRCPtr : mSecondSocketRCPtr;
        };
        uint32_t streamPeer = 0;
        if (socketIndex == 0) {
            MutexGuard guard(mLock);
            if (mSecondSocketRCPtr && mSecondSocketRCPtr->GetKind() == LNetworkSocket::kStream)
                streamPeer = mSecondSocketRCPtr->GetAddress();
        }
        ReceiveBufferPool pool(socketIndex == 0 ? kFirstSocketReceiveBuffers : kSecondSocketReceiveBuffers);
        LNetworkStreamReader reader(pool);
        LNetworkReassembly reassembly(mHeldBytesRCPtr);
        RCPtr<LNetworkSocket> socketRCPtr = readSocket();
        SocketByteSource source(socketRCPtr.Get(), streamPeer);
        while (socketRCPtr) {
            int32_t error = NETWORK_NO_ERROR;
            bool ready = true;
            if (reader.NeedsWait()) {
                ready = socketRCPtr->WaitReadable(kReceiveWaitUs);
                if (ready)
                    mIdleMilliseconds.store(0);
                else
                    mIdleMilliseconds.fetch_add(kIdleStepMs);
            }
            if (ready) {
                RCPtr<LNetworkConnectionSendBuffer> messageRCPtr;
                error = reader.Step(source, messageRCPtr);
                // A channel that arrives by the other socket is someone else's: a
                // stranger can reach a datagram socket far more easily than a stream.
                if (error == NETWORK_NO_ERROR && messageRCPtr &&
                    CarriesChannel(socketIndex, messageRCPtr->GetHeader()->Get(NetworkMessageHeader::kChannel))) {
                    RCPtr<LNetworkConnectionSendBuffer> deliverRCPtr;
                    bool wakeSender = false;
                    error = AcceptMessage(mCounters, reassembly, messageRCPtr, deliverRCPtr, wakeSender);
                    if (wakeSender)
                        WakeSender();
                    // A receiver that lets more wait than its cap is being flooded:
                    // reading on would only hold more of the peer's bytes.
                    if (deliverRCPtr && !Deliver(deliverRCPtr))
                        error = NETWORK_OBJECT_OUT_OF_MEMORY;
                }
            }
            if (error != NETWORK_NO_ERROR) {
                EndReading(error);
                break;
            }
            if (mReadingEnded.load())
                break;
            // Checked on every turn, not only after whole messages, so that a peer
            // trickling bytes cannot keep a closed connection's thread reading.
            RCPtr<LNetworkSocket> currentRCPtr = readSocket();
            if (currentRCPtr != socketRCPtr) {
                socketRCPtr = std::move(currentRCPtr);
                source.SetSocket(socketRCPtr.Get());
                reader.Reset();
                reassembly.Discard();
            }
        }
    } catch (...) {
    }
    return 1;
}

bool LNetworkConnection::CarriesChannel(int32_t socketIndex, uint32_t channel) const
{
    if (mConnectionType != kTypeDatagramAndStream)
        return true;
    const bool datagramChannel = channel < kDatagramChannels;
    return socketIndex == 0 ? datagramChannel : !datagramChannel;
}

bool LNetworkConnection::Deliver(const RCPtr<LNetworkConnectionSendBuffer>& messageRCPtr)
{
    const uint32_t channel = messageRCPtr->GetHeader()->Get(NetworkMessageHeader::kChannel);
    bool taken = true;
    MutexGuard guard(mLock);
    if (mReadingEnded.load())
        return true;
    for (uint32_t index = mCallbackers.GetCount(); index-- > 0;) {
        const RCPtr<LCallbacker>& callbackerRCPtr = mCallbackers[index];
        if (callbackerRCPtr->GetChannel() == channel && !callbackerRCPtr->Deliver(messageRCPtr))
            taken = false;
    }
    return taken;
}

void LNetworkConnection::EndReading(int32_t error)
{
    MutexGuard guard(mLock);
    // The receivers heard why the connection ended; whatever fails after it is no news.
    if (mReadingEnded.load())
        return;
    mEndError = error;
    mReadingEnded.store(true);
    for (uint32_t index = mCallbackers.GetCount(); index-- > 0;)
        mCallbackers[index]->PostError(error);
}

int32_t LNetworkConnection::GetEndError()
{
    MutexGuard guard(mLock);
    return mEndError;
}

LNetworkConnection::WaitingDeliveries LNetworkConnection::GetWaitingDeliveries(uint32_t channel)
{
    WaitingDeliveries waiting;
    MutexGuard guard(mLock);
    for (uint32_t index = 0; index < mCallbackers.GetCount(); ++index) {
        const RCPtr<LCallbacker>& callbackerRCPtr = mCallbackers[index];
        if (callbackerRCPtr->GetChannel() != channel)
            continue;
        waiting.messages += callbackerRCPtr->GetWaitingMessages();
        waiting.errors += callbackerRCPtr->GetWaitingErrors();
        waiting.bytes += callbackerRCPtr->GetWaitingBytes();
    }
    return waiting;
}

int32_t LNetworkConnection::SendAndWaitReply(const RCPtr<LIBuffer>& messageRCPtr, uint32_t sendChannel,
                                             RCPtr<LIBuffer>& replyRCPtr, uint32_t replyChannel, uint32_t timeoutMs,
                                             RCPtr<LEvent>& replyEventRCPtr)
{
    LightLockGuard requestGuard(mRequestLock);
    RCPtr<LCallbacker> receiverRCPtr;
    try {
        if (!replyEventRCPtr)
            replyEventRCPtr = RCPtr<LEvent>(new LEvent);
        receiverRCPtr = LCallbacker::CreateForReply(replyChannel, this, replyEventRCPtr, &replyRCPtr);
    } catch (...) {
        receiverRCPtr = nullptr;
    }
    if (!receiverRCPtr || !replyEventRCPtr) {
        replyRCPtr = nullptr;
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    // Reset before the receiver is in place, so that an end of reading told to it is kept.
    replyEventRCPtr->Reset();
    {
        MutexGuard guard(mLock);
        replyRCPtr = nullptr;
        // No reply can come any more: no use waiting the whole time-out for it.
        if (mReadingEnded.load())
            return NETWORK_RECEIVE_TIMEOUT;
        if (mCallbackers.Add(receiverRCPtr) < 0)
            return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    StartReceiveThreads();

    int32_t result = SendMessage(messageRCPtr, sendChannel);
    // The event is also set when reading ends, with no reply in the slot.
    const bool replied = result == NETWORK_NO_ERROR && replyEventRCPtr->Wait(timeoutMs) == kWaitSignalled;
    {
        MutexGuard guard(mLock);
        for (uint32_t index = mCallbackers.GetCount(); index-- > 0;) {
            const RCPtr<LCallbacker>& callbackerRCPtr = mCallbackers[index];
            if (callbackerRCPtr.Get() == receiverRCPtr.Get()) {
                RCPtr<LCallbacker> removedRCPtr;
                mCallbackers.RemoveItem(index, removedRCPtr);
                break;
            }
        }
        // Cleared after the receiver is gone, so that a late reply cannot fill it again.
        if (result == NETWORK_NO_ERROR && (!replied || !replyRCPtr)) {
            replyRCPtr = nullptr;
            result = NETWORK_RECEIVE_TIMEOUT;
        }
    }
    return result;
}

RCPtr<LNetworkSocket> LNetworkConnection::GetSocketForChannel(uint32_t channel)
{
    MutexGuard guard(mLock);
    switch (mConnectionType) {
    case kTypeStreamSecond:
        return mSecondSocketRCPtr;
    case kTypeStreamFirst:
        return mFirstSocketRCPtr;
    case kTypeDatagramAndStream:
        return channel < 2 ? mFirstSocketRCPtr : mSecondSocketRCPtr;
    default:
        return nullptr;
    }
}

uint32_t LNetworkConnection::GetIdleTime()
{
    return mIdleMilliseconds.load();
}

void LNetworkConnection::ResetIdleTime()
{
    mIdleMilliseconds.store(0);
}

void LNetworkConnection::WakeSender()
{
    if (mWakeEventRCPtr)
        mWakeEventRCPtr->Set();
}

} // namespace QS
