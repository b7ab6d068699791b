#pragma once
// The device side of a network device's protocol, on 127.0.0.1, run by a thread of its
// own: it accepts the client's streams (the datagram offer of a datagram-and-stream
// connection, the stream hello of a stream connection, and bare connects, which it
// counts as probes), speaks the reliable datagram channels 0 and 1 (sequence numbers,
// acknowledgements and resend requests on the stream, retransmission of what is not
// acknowledged), and answers the device protocol from a table the test holds:
//
//   channel 1, kind 2   a reply of kind 0 from the table, by command (-3 handle, -4
//                       connection state, -5 ranges, -7 values, a parameter id)
//   channel 1, kind 0/1 recorded
//   channel 2           answered with an empty message on channel 4
//   channel 3           answered with the identity reply the test set
//
// and sends change notifications on channel 0 with up to N earlier ones behind each,
// newest first.
//
//   TestSupport::DevicePeer peer;
//   peer.SetValue(2, PeerWire::Int32(512));
//   QS::RCPtr<QS::LDeviceNetwork> deviceRCPtr(new QS::LDeviceNetwork(peer.MakeRecord()));
//   deviceRCPtr->Connect(&Callback, &log);                       // handle and state from the table
//   peer.Notify(PeerWire::ValuesMessage({PeerWire::Record(2, PeerWire::Int32(256))}), 8);
//
// Everything it writes and reads (frames, pipe messages, variants) is laid out by its
// own helpers here, never by the code under test. Every wait is bounded.
//
// The listener binds 127.0.0.1 from port 52100 upward and the datagram socket from
// 52200 upward, so a test that makes one needs the network namespace.
//
// Threading: the peer's thread serves the connections; the test's thread calls the
// operations below, which are locked.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Network/NetworkSocket.h"
#include "tests/Support/Network/ScriptedPeer.h"

namespace TestSupport {

class LossyRelay;

// Serialised values and pipe messages written out by hand from their layouts: a value
// is {u32 data length + 12, u32 format 1, u32 type, data}; an array's data is its items'
// serialised forms back to back; a pipe message is {u32 total length, u32 kind, i32
// command} and one serialised value. All little-endian.
namespace PeerWire {

PeerBytes Empty();
PeerBytes Bool(bool value);
PeerBytes Int32(int32_t value);
PeerBytes Int64(int64_t value);
PeerBytes Double(double value);
// A UTF-8 string value: the text and its terminating 0.
PeerBytes Text(const std::string& text);
PeerBytes Block(const PeerBytes& bytes);
PeerBytes Array(const std::vector<PeerBytes>& items);
// One value record [value, int32 id, sub-address].
PeerBytes Record(int32_t id, const PeerBytes& value, const PeerBytes& subAddress = Empty());
PeerBytes Values(const std::vector<PeerBytes>& records);
// A whole pipe message around one serialised value.
PeerBytes PipeMessage(uint32_t kind, int32_t command, const PeerBytes& value);
// A change notification: kind 0, command -6, the records as a value list.
PeerBytes ValuesMessage(const std::vector<PeerBytes>& records);
// The connection-state record [[int64 handle, bool state], -4, empty].
PeerBytes ConnectionStateRecord(int64_t handle, bool state);

} // namespace PeerWire

// One pipe message a client sent on channel 1.
struct PeerRequest {
    uint32_t kind = 0;
    int32_t command = 0;
    PeerBytes message; // the whole pipe message as it arrived
};

class DevicePeer {
public:
    static constexpr int64_t kDefaultHandle = 0x1122334455;

    enum class RequestMode {
        kAnswer, // kind-2 requests are answered from the table
        kStall,  // nothing is answered (the transport still acknowledges)
    };

    DevicePeer();
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    bool IsListening() const;
    uint32_t GetAddress() const { return QS::LNetworkSocket::kLoopbackAddress; }
    uint16_t GetPort() const;
    // A record naming this peer: the cleared identity value, name "Peer", address
    // 127.0.0.1 and the listener's port.
    QS::DeviceIdentifier MakeRecord() const;

    // Datagrams of connections accepted from now on go through `relay` (opened, not
    // started): the offer is answered with the relay's port facing the client, the peer
    // sends to its port facing the peer, and the relay is started once the client's
    // datagram port is known. The relay must outlive the peer's use of it.
    void RouteDatagramsThrough(LossyRelay* relay);

    // ---- the table ----
    // The reply to kind-2 requests of `command`: a whole pipe message, as given (so a
    // test can make it malformed). Replaces an earlier one; an empty message takes the
    // command out of the table, so that it goes unanswered.
    void SetReply(int32_t command, const PeerBytes& pipeMessage);
    // The reply for a parameter value: kind 0, the command, one record [value, id, empty].
    void SetValue(int32_t id, const PeerBytes& value);
    // -3 replies with the handle and -4 with the state (a bool, as a server answers
    // it). The constructor sets the default handle and state true.
    void SetClientHandle(int64_t handle);
    void SetConnectionState(bool state);
    // The payload of the channel-3 answer (one serialised value, no pipe header).
    void SetIdentityReply(const PeerBytes& reply);
    // Requests of kind 2 that have no reply in the table are not answered.
    void SetRequestMode(RequestMode mode);

    // ---- what the client sent ----
    std::vector<PeerRequest> GetRequests() const;
    // Waits until at least `count` requests have arrived.
    bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
    // The first datagram the client sent on channel 1 of the current connection, header
    // and payload as they arrived.
    std::optional<PeerBytes> GetFirstRequestDatagram() const;
    uint32_t GetProbeCount() const;         // streams that connected and closed without a greeting
    uint32_t GetPingCount() const;          // channel-2 messages from the client
    uint32_t GetIdentityQueryCount() const; // channel-3 messages from the client
    uint32_t GetConnectionCount() const;    // streams greeted with an offer or a hello
    bool WaitForProbes(uint32_t count, uint32_t timeoutMs) const;

    // ---- what the peer sends ----
    // One change notification on channel 0 of the current datagram-and-stream
    // connection: the next sequence number, with up to `historyDepth` earlier
    // notifications' pipe messages behind it, newest first (fewer at the start).
    bool Notify(const PeerBytes& pipeMessage, uint32_t historyDepth);
    // A ping on channel 2 of the current connection; true when the client answered on
    // channel 4 within the time-out.
    bool Ping(uint32_t timeoutMs);
    // Waits until every notification sent was acknowledged by the client.
    bool WaitNotificationsAcknowledged(uint32_t timeoutMs) const;

    // ---- a hostile peer ----
    // Closes the current connection's stream but keeps its datagram side, which goes on
    // answering and retransmitting as before.
    bool CloseStream();
    // Sends the current connection's last channel-0 datagram again, as it stood, for
    // `durationMs`, one every `intervalUs`: a peer that repeats one reliable message.
    // The number sent.
    uint32_t RepeatLastNotification(uint32_t durationMs, uint32_t intervalUs);

    // Closes every accepted stream and datagram socket; the listener stays.
    void CloseConnections();
    // Closes the listener as well: probes and connects are refused from now on.
    void StopListening();

private:
    // The serving thread's state, and its locks, live in the implementation.
    struct State;
    void Run();
    // Waits, with the state's lock held in `guard`, until the serving thread no longer
    // holds the sockets just dropped.
    void WaitSocketsReleased(std::unique_lock<std::mutex>& guard);

    std::unique_ptr<State> mState;
    std::thread mThread;
    std::atomic<bool> mStop{false};
};

} // namespace TestSupport
