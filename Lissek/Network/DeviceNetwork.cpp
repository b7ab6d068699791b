#include "Lissek/Network/DeviceNetwork.h"

#include <cstring>
#include <vector>

#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Common/Timers.h"
#include "Platform/DebugOutput.h"

namespace QS {

namespace {

// Shared by every network device of the process: every kPingPeriod-th liveness check
// pings over its connection instead of opening a socket of its own.
std::atomic<uint32_t> gProbeCounter{0};

constexpr uint32_t ChannelBit(uint32_t channel)
{
    return 1u << channel;
}

// The later of two readings of the wrapping millisecond tick.
uint32_t Later(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0 ? a : b;
}

std::span<const uint8_t> BytesOf(const RCPtr<LIBuffer>& bufferRCPtr)
{
    if (!bufferRCPtr || bufferRCPtr->GetSize() == 0)
        return {};
    return {static_cast<const uint8_t*>(bufferRCPtr->GetData()), bufferRCPtr->GetSize()};
}

RCPtr<LNetworkConnection> CreateConnection(const DeviceIdentifier& record, int32_t type)
{
    return LNetworkConnection::Create(static_cast<uint32_t>(record.networkAddress),
                                      static_cast<uint16_t>(record.networkPort & 0xFFFF), type);
}

} // namespace

LDeviceNetwork::LDeviceNetwork(const DeviceIdentifier& record, uint32_t replyTimeoutMs)
    : LDeviceBase(record),
      mMessageBufferRCPtr(new LNetworkConnectionSendBuffer(kMessageBufferPayload)),
      mReplyEventRCPtr(new LEvent),
      mReplyTimeoutMs(replyTimeoutMs)
{
}

LDeviceNetwork::~LDeviceNetwork()
{
    // Registrations hold the device, so none is left here: only a connection whose
    // registration failed can remain.
    MutexGuard guard(mConnectionLock);
    RCPtr<LNetworkConnection> connectionRCPtr;
    {
        LightLockGuard pointerGuard(mConnectionPointerLock);
        connectionRCPtr = mConnectionRCPtr;
        mConnectionRCPtr = nullptr;
    }
    if (connectionRCPtr)
        connectionRCPtr->Close();
}

Result LDeviceNetwork::ReleaseInternalReferences()
{
    // The last outside holder is letting go: the connection's receivers are all that
    // still hold the device, and they go with the connection.
    Disconnect();
    return LRefCountedObject::ReleaseInternalReferences();
}

RCPtr<LNetworkConnection> LDeviceNetwork::TakeConnection() const
{
    LightLockGuard guard(mConnectionPointerLock);
    return mConnectionRCPtr;
}

void LDeviceNetwork::TouchContact()
{
    mLastContactTime.store(TimeGetTime());
}

void LDeviceNetwork::TouchSend()
{
    mLastSendTime.store(TimeGetTime());
}

uint32_t LDeviceNetwork::GetIdleTime() const
{
    return TimeGetTime() - Later(mLastContactTime.load(), mLastSendTime.load());
}

int32_t LDeviceNetwork::Connect(DeviceControlCallback callback, void* context)
{
    MutexGuard guard(mConnectionLock);
    if (callback == nullptr)
        return kConnectFailed;
    if (IsConnected(true, 0))
        return kAlreadyConnected;

    RCPtr<LNetworkConnection> connectionRCPtr = TakeConnection();
    if (!connectionRCPtr) {
        connectionRCPtr = CreateConnection(CopyRecord(), LNetworkConnection::kTypeDatagramAndStream);
        if (!connectionRCPtr)
            return kConnectFailed;
        LightLockGuard pointerGuard(mConnectionPointerLock);
        mConnectionRCPtr = connectionRCPtr;
    }
    {
        LightLockGuard hostGuard(mHostLock);
        mCallback = callback;
        mContext = context;
    }
    const RCPtr<LNetworkConnectionCallbackInterface> selfRCPtr(this);
    for (uint32_t channel : {kChannelNotification, kChannelPing}) {
        if ((mRegistrations & ChannelBit(channel)) != 0)
            continue;
        if (connectionRCPtr->RegisterCallback(selfRCPtr, channel) == QS_S_OK) {
            // The receiver holds the device; that reference is the device's own.
            AddInternalReferenceLocked();
            mRegistrations |= ChannelBit(channel);
        }
    }

    Variant value;
    if (GetParamValue(ParamDescriptor(kPipeCommandClientHandle), value) < 0)
        return kConnectFailed;
    mNotifications.GetGate().SetClientHandle(value.ToInt64());
    if (GetParamValue(ParamDescriptor(kPipeCommandConnectionState), value) < 0)
        return kConnectFailed;
    mReached.store(true);
    return value.ToBool() ? 0 : 1;
}

int32_t LDeviceNetwork::Disconnect()
{
    RCPtr<LNetworkConnection> connectionRCPtr;
    uint32_t registrations = 0;
    {
        MutexGuard guard(mConnectionLock);
        LightLockGuard pointerGuard(mConnectionPointerLock);
        connectionRCPtr = mConnectionRCPtr;
        mConnectionRCPtr = nullptr;
        registrations = mRegistrations;
        mRegistrations = 0;
    }
    if (!connectionRCPtr)
        return 0;
    // Closed and unregistered outside the lock: unregistering waits for a delivery in
    // progress, whose host callback may itself call into the device (from the delivery
    // itself it does not wait).
    connectionRCPtr->Close();
    if (registrations != 0) {
        const RCPtr<LNetworkConnectionCallbackInterface> selfRCPtr(this);
        for (uint32_t channel : {kChannelNotification, kChannelPing}) {
            if ((registrations & ChannelBit(channel)) == 0)
                continue;
            // Uncounted first, so that the receiver's release is judged as the outside
            // reference it becomes.
            RemoveInternalReferenceLocked();
            connectionRCPtr->UnregisterCallback(selfRCPtr, channel);
        }
    }
    return 0;
}

bool LDeviceNetwork::StopForUnload()
{
    Disconnect();
    return false;
}

bool LDeviceNetwork::IsConnected(bool check, uint32_t intervalMs)
{
    const RCPtr<LNetworkConnection> connectionRCPtr = TakeConnection();
    if (!connectionRCPtr)
        return false;
    if (!check)
        return true;
    const uint32_t now = TimeGetTime();
    if (now - Later(mLastContactTime.load(), mLastSendTime.load()) <= intervalMs)
        return true;
    mLastSendTime.store(now);
    if (!connectionRCPtr->IsConnected()) {
        Disconnect();
        return false;
    }
    bool reached = false;
    if ((gProbeCounter.fetch_add(1) + 1) % kPingPeriod == 0) {
        RCPtr<LIBuffer> replyRCPtr;
        const RCPtr<LIBuffer> pingRCPtr(new LNetworkConnectionSendBuffer(0));
        reached = connectionRCPtr->SendAndWaitReply(pingRCPtr, kChannelPing, replyRCPtr, kChannelPingAnswer,
                                                    mReplyTimeoutMs, mReplyEventRCPtr) == NETWORK_NO_ERROR;
    } else {
        // A lost connect attempt is tried once more before the device counts as gone.
        reached = ProbeReachable() || ProbeReachable();
    }
    if (reached) {
        TouchContact();
        return true;
    }
    Disconnect();
    return false;
}

bool LDeviceNetwork::ProbeReachable()
{
    const RCPtr<LNetworkSocket> socketRCPtr = LNetworkSocket::Create(LNetworkSocket::kStream);
    if (!socketRCPtr)
        return false;
    const DeviceIdentifier record = CopyRecord();
    return socketRCPtr->Connect(static_cast<uint32_t>(record.networkAddress),
                                static_cast<uint16_t>(record.networkPort & 0xFFFF), false,
                                kProbeTimeoutUs) == NETWORK_NO_ERROR;
}

int32_t LDeviceNetwork::SendRequestMessage(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr)
{
    const RCPtr<LNetworkConnection> connectionRCPtr = TakeConnection();
    if (!connectionRCPtr)
        return kNoConnection;
    TouchSend();
    if (connectionRCPtr->SendMessage(RCPtr<LIBuffer>(bufferRCPtr), kChannelRequest) != NETWORK_NO_ERROR) {
        Disconnect();
        return kTransactionFailed;
    }
    return 0;
}

int32_t LDeviceNetwork::SendRequestAndWait(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr,
                                           RCPtr<LIBuffer>& replyRCPtr)
{
    const RCPtr<LNetworkConnection> connectionRCPtr = TakeConnection();
    if (!connectionRCPtr)
        return kNoConnection;
    TouchSend();
    if (connectionRCPtr->SendAndWaitReply(RCPtr<LIBuffer>(bufferRCPtr), kChannelRequest, replyRCPtr,
                                          kChannelRequest, mReplyTimeoutMs, mReplyEventRCPtr) != NETWORK_NO_ERROR) {
        Disconnect();
        return kTransactionFailed;
    }
    TouchContact();
    return 0;
}

RCPtr<LNetworkConnectionSendBuffer> LDeviceNetwork::WriteRequest(PipeMessageKind kind, int32_t command,
                                                                  const Variant& payload)
{
    // The message is laid out once per thread's scratch and copied whole into the
    // buffer it leaves in.
    thread_local std::vector<uint8_t> message;
    BuildPipeMessage(kind, command, payload, message);
    RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr;
    {
        LightLockGuard guard(mMessageBufferLock);
        bufferRCPtr = mMessageBufferRCPtr;
        mMessageBufferRCPtr = nullptr;
    }
    // Another request has the device's buffer: this one brings its own.
    if (!bufferRCPtr)
        bufferRCPtr = RCPtr<LNetworkConnectionSendBuffer>(new LNetworkConnectionSendBuffer(kMessageBufferPayload));
    const uint32_t size = static_cast<uint32_t>(message.size());
    if (bufferRCPtr->Resize(size) != size)
        ThrowBadAlloc("a request does not fit into its buffer");
    std::memcpy(bufferRCPtr->GetData(), message.data(), size);
    return bufferRCPtr;
}

void LDeviceNetwork::ReturnMessageBuffer(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr)
{
    LightLockGuard guard(mMessageBufferLock);
    if (!mMessageBufferRCPtr)
        mMessageBufferRCPtr = bufferRCPtr;
}

int32_t LDeviceNetwork::Request(int32_t command, const Variant& payload)
{
    const RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = WriteRequest(PipeMessageKind::AsyncRequest, command, payload);
    const int32_t result = SendRequestMessage(bufferRCPtr);
    ReturnMessageBuffer(bufferRCPtr);
    return result;
}

int32_t LDeviceNetwork::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    ParamValues values;
    values.SetSingle(descriptor, value);
    const RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr =
        WriteRequest(PipeMessageKind::Values, kPipeCommandValues, values);
    const int32_t result = SendRequestMessage(bufferRCPtr);
    ReturnMessageBuffer(bufferRCPtr);
    return result;
}

int32_t LDeviceNetwork::Transact(int32_t command, const Variant& payload, Variant& out)
{
    const RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = WriteRequest(PipeMessageKind::SyncRequest, command, payload);
    RCPtr<LIBuffer> replyRCPtr;
    const int32_t result = SendRequestAndWait(bufferRCPtr, replyRCPtr);
    ReturnMessageBuffer(bufferRCPtr);
    if (result != 0) {
        out.Clear();
        return result;
    }
    return CheckNetworkReply(BytesOf(replyRCPtr), out);
}

int32_t LDeviceNetwork::GetParamRanges(const ParamRanges& ranges, Variant& out)
{
    return Transact(kPipeCommandRanges, ranges, out);
}

int32_t LDeviceNetwork::GetParamValues(const ParamDescriptors& descriptors, Variant& out)
{
    return Transact(kPipeCommandDescriptors, descriptors, out);
}

int32_t LDeviceNetwork::GetParamValue(const ParamDescriptor& descriptor, Variant& out)
{
    ParamValues values;
    const int32_t result = Transact(descriptor.mID, descriptor.mSubAddress, values);
    out.Clear();
    if (result < 0)
        return result;
    if (values.GetArrayCount() != 1)
        return kTransactionFailed;
    Variant record;
    if (values.GetArrayItem(0, record) == 0)
        record.GetArrayItem(0, out);
    return result;
}

void LDeviceNetwork::Update(const DeviceIdentifier& record)
{
    ReplaceRecord(record);
}

bool LDeviceNetwork::MatchesIdentifier(const DeviceIdentifier& record)
{
    const DeviceIdentifier own = CopyRecord();
    if (own.Equals(record))
        return true;
    if (own.networkAddress != record.networkAddress || own.networkPort != record.networkPort)
        return false;
    // Anyone on the network can announce a record for this address and port; only the
    // unit this device is connected to may say it is now another one.
    if (own.GetInstanceIndex() == 1 && ConfirmsIdentity(record))
        ReplaceRecord(record);
    return true;
}

bool LDeviceNetwork::ConfirmsIdentity(const DeviceIdentifier& record)
{
    // A stream made for the question would reach whoever answers on the address now,
    // which is what a record cannot be trusted on.
    const RCPtr<LNetworkConnection> connectionRCPtr = TakeConnection();
    if (!connectionRCPtr)
        return false;
    Variant identity;
    WString name;
    if (AskIdentity(connectionRCPtr, identity, name) != 0)
        return false;
    return identity.Equals(record);
}

int32_t LDeviceNetwork::AskIdentity(const RCPtr<LNetworkConnection>& connectionRCPtr, Variant& identity,
                                    WString& name)
{
    RCPtr<LIBuffer> replyRCPtr;
    const RCPtr<LIBuffer> queryRCPtr(new LNetworkConnectionSendBuffer(0));
    if (connectionRCPtr->SendAndWaitReply(queryRCPtr, kChannelIdentity, replyRCPtr, kChannelIdentity, mReplyTimeoutMs,
                                          mReplyEventRCPtr) != NETWORK_NO_ERROR)
        return QS_E_FAIL;
    return ReadNetworkIdentityReply(BytesOf(replyRCPtr), identity, name);
}

int32_t LDeviceNetwork::QueryDeviceInfo(DeviceIdentifier& out)
{
    const DeviceIdentifier own = CopyRecord();
    out = own;
    RCPtr<LNetworkConnection> connectionRCPtr = TakeConnection();
    const bool temporary = !connectionRCPtr;
    if (temporary) {
        connectionRCPtr = CreateConnection(own, LNetworkConnection::kTypeStreamSecond);
        if (!connectionRCPtr)
            return QS_E_FAIL;
    }
    Variant identity;
    WString name;
    const int32_t answered = AskIdentity(connectionRCPtr, identity, name);
    if (temporary)
        connectionRCPtr->Close();
    if (answered != 0)
        return QS_E_FAIL;
    static_cast<Variant&>(out) = identity;
    out.name = name;
    if (!own.Equals(out))
        return QS_E_FAIL;
    const bool reachedBefore = mReached.exchange(true);
    // Value, address, port and texts are the device's own by now: the name decides.
    if (out.name == own.name)
        return reachedBefore ? 1 : 0;
    Update(out);
    return 0;
}

void LDeviceNetwork::OnMessageReceived(RCPtr<LNetworkConnection>& connectionRCPtr, RCPtr<LIBuffer>& messageRCPtr,
                                       uint32_t channel, uint32_t sequenceNumber, int32_t count)
{
    TouchContact();
    if (channel == kChannelPing) {
        if (connectionRCPtr)
            connectionRCPtr->SendMessage(RCPtr<LIBuffer>(new LNetworkConnectionSendBuffer(0)), kChannelPingAnswer);
        return;
    }
    const std::span<const uint8_t> payload = BytesOf(messageRCPtr);
    if (channel != kChannelNotification || payload.empty())
        return;
    MutexGuard guard(mReceiveLock);
    mNotifications.Receive(payload, sequenceNumber, count, [this](const ParamValues& values) { CallHost(values); });
}

void LDeviceNetwork::OnConnectionError(RCPtr<LNetworkConnection>& connectionRCPtr, int32_t /*error*/)
{
    // Only the sockets go; the next check or send finds the connection closed. Not
    // under the receive lock: the host's callback may hold it for as long as it likes,
    // and the failed connection is let go at once all the same (Close takes its own).
    if (connectionRCPtr)
        connectionRCPtr->Close();
}

void LDeviceNetwork::CallHost(const ParamValues& values)
{
    DeviceControlCallback callback = nullptr;
    void* context = nullptr;
    {
        LightLockGuard guard(mHostLock);
        callback = mCallback;
        context = mContext;
    }
    if (callback == nullptr)
        return;
    // The host's code must not take the delivery thread down with it.
    try {
        callback(context, &GetIdentifier(), &values);
    } catch (...) {
        Platform::WriteDebugOutput("Lissek: a network device's host callback threw\n");
    }
}

int64_t LDeviceNetwork::GetClientHandle()
{
    return mNotifications.GetGate().GetClientHandle();
}

int32_t LDeviceNetwork::GetLastSequenceNumber()
{
    MutexGuard guard(mReceiveLock);
    return mNotifications.GetLastSequenceNumber();
}

uint32_t LDeviceNetwork::GetProbeCounter()
{
    return gProbeCounter.load();
}

void LDeviceNetwork::SetProbeCounter(uint32_t value)
{
    gProbeCounter.store(value);
}

} // namespace QS
