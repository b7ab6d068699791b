#pragma once
// A mixer reached over the network instead of through its server's pipes: the same
// operations, results and pipe messages as the local device, carried as framed messages
// of a datagram-and-stream connection on five channels:
//
//   0  change notifications from the device, each with earlier ones carried behind it
//   1  requests; the replies to synchronous ones come back on it
//   2  keep-alive ping, answered on 4
//   3  identity query and its reply
//   4  keep-alive answer
//
//   RCPtr<LDeviceNetwork> deviceRCPtr(new LDeviceNetwork(record));  // address, port in the record
//   if (deviceRCPtr->Connect(&OnChanges, context) >= 0) {
//       deviceRCPtr->GetParamValue(ParamDescriptor(2), bufferSize);
//       deviceRCPtr->Disconnect();
//   }
//
// Nothing in the shipped library creates one, and its traffic is neither authenticated
// nor encrypted.
//
// Any failed send or transaction disconnects the device; the next operation answers
// -3 until Connect succeeds again. A connection error reported by the connection only
// closes it, without waiting for a host callback under way; the next liveness check or
// send finds it closed.
//
// Threading: any operation from any thread. Requests take the device's message buffer
// in turn (one that finds it taken brings its own) and hold no lock while they wait, and
// the connection serialises synchronous transactions; Connect, Disconnect and
// destruction are serialised by the connection lock. Notifications are handled on the
// connection's delivery thread under the receive lock, and the host's callback runs
// there; it may call back into the device, Disconnect included (which then stops the
// delivery without waiting for itself). The device never holds two of its locks at
// once.
#include <atomic>
#include <cstdint>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Device/DeviceBase.h"
#include "Lissek/Network/DeviceNetworkMessages.h"
#include "Lissek/Network/NetworkConnection.h"
#include "Lissek/Network/NetworkConnectionCallbackInterface.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/System/Mutex.h"

namespace QS {

class LDeviceNetwork : public LDeviceBase, public LNetworkConnectionCallbackInterface {
public:
    enum NetworkChannel : uint32_t {
        kChannelNotification = 0,
        kChannelRequest = 1,
        kChannelPing = 2,
        kChannelIdentity = 3,
        kChannelPingAnswer = 4,
    };

    static constexpr uint32_t kReplyTimeoutMs = 2500;
    static constexpr uint32_t kProbeTimeoutUs = 2000000;
    // Every this many liveness checks of the process, one pings over its connection
    // instead of probing with a new socket.
    static constexpr uint32_t kPingPeriod = 150;
    static constexpr uint32_t kMessageBufferPayload = 2048;

    // Connect: no callback, no connection, or the handle or state could not be read.
    static constexpr int32_t kConnectFailed = -6;
    static constexpr int32_t kAlreadyConnected = -5;
    static constexpr int32_t kNoConnection = -3;
    // A failed send or transaction, or a reply the device cannot use.
    static constexpr int32_t kTransactionFailed = -1;

    // The record's two values are the IPv4 address (host order) and the TCP port (its
    // low 16 bits). `replyTimeoutMs` bounds every wait for a reply.
    explicit LDeviceNetwork(const DeviceIdentifier& record, uint32_t replyTimeoutMs = kReplyTimeoutMs);
    ~LDeviceNetwork() override;
    // Disconnects: the registrations are the device's internal references.
    Result ReleaseInternalReferences() override;

    // With `check`, probes the device when nothing was heard or sent for more than
    // `intervalMs`; a failed probe disconnects.
    bool IsConnected(bool check, uint32_t intervalMs) override;
    // 0 connected and the device reports its connection state true, 1 when it reports
    // false; kAlreadyConnected; kConnectFailed. A failure reading the handle or state
    // leaves the connection and its registrations in place.
    int32_t Connect(DeviceControlCallback callback, void* context) override;
    // Always 0. The callback, the client handle and the flags stay.
    int32_t Disconnect() override;
    // 0, kTransactionFailed (the device is then disconnected) or kNoConnection.
    int32_t Request(int32_t command, const Variant& payload) override;
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) override;
    // The reply's total length; kNoConnection or kTransactionFailed with `out` emptied;
    // QS_E_FAIL for a reply of 15 bytes or less; a failed deserialisation's result.
    int32_t GetParamRanges(const ParamRanges& ranges, Variant& out) override;
    int32_t GetParamValues(const ParamDescriptors& descriptors, Variant& out) override;
    // As above; kTransactionFailed also when the reply holds other than one record.
    int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& out) override;
    // Disconnects; the device owns no thread of its own.
    bool StopForUnload() override;

    // Replaces value, name, address, port and both texts.
    void Update(const DeviceIdentifier& record);
    // True for the same identifier value; otherwise true for the same address and
    // port, and then, when this device's instance index is 1 and the unit answers over
    // the device's own connection with the record's identity, the record's values are
    // taken over first. Without a connection, or with another answer, the device stays
    // as it is.
    bool MatchesIdentifier(const DeviceIdentifier& record);
    using LDeviceBase::MatchesIdentifier;
    // Whether the device was ever reached (connected, or answered its identity).
    bool IsLocal() const override { return mReached.load(); }

    // One request on channel 1: 0, kTransactionFailed or kNoConnection.
    virtual int32_t SendRequestMessage(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr);
    // One request and its reply on channel 1: 0 with the reply, kTransactionFailed or
    // kNoConnection.
    virtual int32_t SendRequestAndWait(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr,
                                       RCPtr<LIBuffer>& replyRCPtr);

    // Asks the device who it is, over its connection or a stream of its own: 0 when the
    // answer matches this device's identifier (the record is refreshed from it when it
    // differs), 1 when it matched and equalled the record and the device had been
    // reached before; QS_E_FAIL otherwise. `out` receives the record as answered.
    int32_t QueryDeviceInfo(DeviceIdentifier& out);
    // Milliseconds since the later of the last message heard and the last request sent.
    uint32_t GetIdleTime() const;
    // A TCP connect to the device's address and port that succeeded.
    bool ProbeReachable();

    void OnMessageReceived(RCPtr<LNetworkConnection>& connectionRCPtr, RCPtr<LIBuffer>& messageRCPtr,
                           uint32_t channel, uint32_t sequenceNumber, int32_t count) override;
    void OnConnectionError(RCPtr<LNetworkConnection>& connectionRCPtr, int32_t error) override;

    int64_t GetClientHandle();
    int32_t GetLastSequenceNumber();
    // The connection held now (empty while disconnected), to look at its state.
    RCPtr<LNetworkConnection> GetConnection() const { return TakeConnection(); }

    // The liveness checks of every network device of the process, counted together.
    static uint32_t GetProbeCounter();
    static void SetProbeCounter(uint32_t value);

private:
    RCPtr<LNetworkConnection> TakeConnection() const;
    // The identity query on channel 3 of `connectionRCPtr`: 0 with the answer, or
    // QS_E_FAIL.
    int32_t AskIdentity(const RCPtr<LNetworkConnection>& connectionRCPtr, Variant& identity, WString& name);
    // Whether the unit behind the device's own connection says it is `record`.
    bool ConfirmsIdentity(const DeviceIdentifier& record);
    // One pipe message in the device's message buffer, or in a buffer of its own while
    // another request has that one; handed back by ReturnMessageBuffer.
    RCPtr<LNetworkConnectionSendBuffer> WriteRequest(PipeMessageKind kind, int32_t command, const Variant& payload);
    void ReturnMessageBuffer(const RCPtr<LNetworkConnectionSendBuffer>& bufferRCPtr);
    // A synchronous request and the reply check of its answer.
    int32_t Transact(int32_t command, const Variant& payload, Variant& out);
    void CallHost(const ParamValues& values);
    void TouchContact();
    void TouchSend();

    LightLock mHostLock;
    DeviceControlCallback mCallback = nullptr;
    void* mContext = nullptr;
    // Reused by every request; a request holds it, never a lock, while it waits.
    RCPtr<LNetworkConnectionSendBuffer> mMessageBufferRCPtr;
    LightLock mMessageBufferLock;
    // Exchanged under mConnectionLock; every operation takes its own reference.
    RCPtr<LNetworkConnection> mConnectionRCPtr;
    mutable LightLock mConnectionPointerLock;
    RCPtr<LEvent> mReplyEventRCPtr;
    Mutex mConnectionLock;
    Mutex mReceiveLock;
    std::atomic<uint32_t> mLastContactTime{0};
    std::atomic<uint32_t> mLastSendTime{0};
    std::atomic<bool> mReached{false};
    // Registrations held (channels 0 and 2): the internal references.
    uint32_t mRegistrations = 0;
    NetworkNotificationReceiver mNotifications;
    const uint32_t mReplyTimeoutMs;
};

} // namespace QS
