#pragma once
// The far end of a network connection as a device would be, on 127.0.0.1, driven step
// by step by the test: it accepts the stream, reads the greeting (the stream hello or
// the datagram offer), answers an offer with its own datagram port, and then sends and
// reads whatever the test scripts: framed messages on the stream or in datagrams,
// acknowledgements, resend requests, or raw bytes for a hostile peer.
//
//   TestSupport::ScriptedPeer peer;
//   auto connectionRCPtr = QS::LNetworkConnection::Create(peer.GetAddress(), peer.GetPort(), 1);
//   ASSERT_TRUE(peer.Accept(1000));
//   peer.SendStreamFrame({.channel = 2, .payload = {1, 2, 3}});
//
// Its frames are written and read by a header writer of its own, never by the code
// under test, so a fault in the connection's framing cannot hide behind the same
// fault here. Every wait is bounded by the time-out the test passes.
//
// The listener binds 127.0.0.1 from port 52000 upward (the connection's datagram
// socket takes 51000 upward), so a test that makes one needs the network namespace.
//
// Threading: one test thread drives a peer.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Lissek/Network/NetworkSocket.h"

namespace TestSupport {

using PeerBytes = std::vector<uint8_t>;

// One message as the peer writes it. Fields left at their defaults give a plain
// message; `totalLength` and `headerLength` override what the payload implies.
struct PeerFrame {
    uint32_t channel = 0;
    uint32_t sequenceNumber = 0;
    PeerBytes payload;
    uint32_t historyCount = 0;
    uint32_t fragmentCount = 0;
    uint32_t fragmentIndex = 0;
    uint32_t version = 2;
    uint32_t flags = 0;
    std::optional<uint32_t> headerLength;  // 52 unless given; longer headers are padded with 0xEE
    std::optional<uint32_t> totalLength;   // header length + payload unless given
};

// A plain message.
PeerFrame PlainFrame(uint32_t channel, uint32_t sequenceNumber, PeerBytes payload);
// The header and payload bytes of `frame`.
PeerBytes WriteFrame(const PeerFrame& frame);
// The 8-byte payload of an acknowledgement or a resend request.
PeerBytes ControlPayload(uint32_t channel, uint32_t sequenceNumber);

// Cuts the first whole message off the front of `bytes`; nullopt when the bytes do not
// start with a whole message (the caller reads more). Skips nothing: the connection
// under test never writes garbage.
std::optional<PeerFrame> ReadFrame(PeerBytes& bytes);

class ScriptedPeer {
public:
    enum class Greeting { kNone, kStreamHello, kDatagramOffer, kOther };

    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    bool IsListening() const { return static_cast<bool>(mListenerRCPtr); }
    uint32_t GetAddress() const { return QS::LNetworkSocket::kLoopbackAddress; }
    uint16_t GetPort() const;

    // Takes the next stream and reads its greeting: 16 bytes of hello or 18 of offer.
    // False when no connection came, or no greeting, within the time-out.
    bool Accept(uint32_t timeoutMs);
    // Takes the next stream without reading anything from it.
    bool AcceptSilently(uint32_t timeoutMs);
    Greeting GetGreeting() const { return mGreeting; }
    PeerBytes GetGreetingBytes() const { return mGreetingBytes; }
    // The datagram port the offer named.
    uint16_t GetOfferedPort() const { return mOfferedPort; }

    // Opens the peer's datagram socket and answers the offer with its port.
    bool AnswerOffer();
    // The port of the peer's datagram socket (0 before AnswerOffer or OpenDatagram).
    uint16_t GetDatagramPort() const;
    bool OpenDatagram();

    // Stream side.
    bool SendStream(std::span<const uint8_t> bytes);
    bool SendStreamFrame(const PeerFrame& frame);
    bool SendAcknowledgement(uint32_t channel, uint32_t sequenceNumber);
    bool SendResendRequest(uint32_t channel, uint32_t sequenceNumber);
    // The next whole message the connection sent on the stream.
    std::optional<PeerFrame> ReadStreamFrame(uint32_t timeoutMs);
    // True when the connection closed the stream within the time-out (bytes that
    // arrive meanwhile are dropped).
    bool WaitStreamClosed(uint32_t timeoutMs);
    void CloseStream();
    // Closes the stream once the connection's bytes wait in it unread, so that the
    // system answers with a reset rather than an orderly close. False when nothing came
    // to read within the time-out (the stream is left as it was).
    bool ResetStream(uint32_t timeoutMs);

    // Datagram side: to the port the offer named, from the peer's datagram socket.
    bool SendDatagram(std::span<const uint8_t> bytes);
    bool SendDatagramFrame(const PeerFrame& frame);
    // The next datagram from the connection, whole.
    std::optional<PeerBytes> ReadDatagram(uint32_t timeoutMs);
    // The next datagram read as one message (a batch comes as one frame whose payload
    // holds every appended payload).
    std::optional<PeerFrame> ReadDatagramFrame(uint32_t timeoutMs);

    // The datagram form of a connection's hello: waits for the hello on the peer's
    // datagram socket and echoes `reply` (the hello itself when empty) from a fresh
    // socket bound to `fromAddress`, as a device answers from its per-peer socket.
    bool EchoHello(uint32_t timeoutMs, uint32_t fromAddress, std::span<const uint8_t> reply = {});
    // The two halves of EchoHello: the wait, and an echo (again) to the hello's sender.
    bool WaitHello(uint32_t timeoutMs);
    bool EchoLastHello(uint32_t fromAddress, std::span<const uint8_t> reply = {});
    // The port of the socket the last echo came from.
    uint16_t GetLastEchoPort() const { return mEchoSockets.empty() ? 0 : mEchoSockets.back()->GetPort(); }

private:
    QS::RCPtr<QS::LNetworkSocket> mListenerRCPtr;
    QS::RCPtr<QS::LNetworkSocket> mStreamRCPtr;
    QS::RCPtr<QS::LNetworkSocket> mDatagramRCPtr;
    // Sockets the hello echo was sent from, kept until the peer goes so that the
    // connection's own reply cannot meet an unreachable port.
    std::vector<QS::RCPtr<QS::LNetworkSocket>> mEchoSockets;
    PeerBytes mStreamBytes;
    Greeting mGreeting = Greeting::kNone;
    PeerBytes mGreetingBytes;
    uint16_t mOfferedPort = 0;
    uint32_t mHelloSender = 0;
    uint16_t mHelloSenderPort = 0;
};

} // namespace TestSupport
