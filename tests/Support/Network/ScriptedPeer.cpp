/*
 * Plays the far end of a connection over loopback sockets, using a frame writer and parser that
 * share the greeting bytes and the little-endian reader in PeerGreetings.h. Accepting a stream
 * must come first: it resets the stream state, and reading an offer there records the port that
 * later datagrams go to. Stream reads collect in one buffer, from which the greeting and then
 * whole frames are cut, so bytes that arrive early wait for the next call. The datagram side has a
 * socket of its own that outlives any one stream. Sends report plain success or failure, and reads
 * are bounded by a deadline.
 */
#include "tests/Support/Network/ScriptedPeer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "tests/Support/Network/PeerGreetings.h"

namespace TestSupport {
namespace {

// Written out here rather than taken from the code under test.
constexpr uint8_t kMagic[16] = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                                0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};
// The 16 magic bytes and nine 4-byte words: 16 + 9 * 4 = 52.
constexpr uint32_t kBaseHeaderLength = 52;
constexpr uint16_t kFirstPeerPort = 52000;

// Writes the low byte first, the order GetWord reads: 0x01020304 becomes 04 03 02 01. The caller
// must have sized `bytes` to at least `at` + 4, since the index is not checked.
void PutWord(PeerBytes& bytes, size_t at, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes[at + static_cast<size_t>(shift / 8)] = static_cast<uint8_t>(value >> shift);
}

// A fixed end time on the steady clock, so that several waits in one call share a single time-out:
// with 1000 ms given and 400 ms spent, the next wait gets 600000 microseconds.
class Deadline {
public:
    explicit Deadline(uint32_t timeoutMs)
        : mEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs))
    {
    }
    // What is left, in microseconds, for the socket's waits; 0 once passed.
    uint32_t LeftUs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(mEnd - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
    }
    bool Passed() const { return LeftUs() == 0; }

private:
    std::chrono::steady_clock::time_point mEnd;
};

// Makes one Send call and does not retry: a short send counts as failure, though part of the bytes
// may have gone out by then. A null socket or an empty span is a failure too, so callers can pass
// a stream that was never accepted.
bool SendAll(QS::LNetworkSocket* socket, std::span<const uint8_t> bytes)
{
    if (socket == nullptr || bytes.empty())
        return false;
    int32_t sent = 0;
    return socket->Send(bytes.data(), static_cast<int32_t>(bytes.size()), sent) == QS::NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(bytes.size());
}

// Reads what the stream has within the deadline into `into`; false when the stream
// ended or failed, or nothing came.
bool ReadSome(QS::LNetworkSocket& socket, PeerBytes& into, const Deadline& deadline)
{
    if (!socket.WaitReadable(deadline.LeftUs()))
        return false;
    PeerBytes chunk(kReadChunk);
    int32_t received = 0;
    if (socket.Receive(chunk.data(), kReadChunk, received, false) != QS::NETWORK_NO_ERROR)
        return false;
    // Only the received part is appended, behind whatever is still unparsed in `into`.
    into.insert(into.end(), chunk.begin(), chunk.begin() + received);
    return true;
}

} // namespace

PeerFrame PlainFrame(uint32_t channel, uint32_t sequenceNumber, PeerBytes payload)
{
    PeerFrame frame;
    frame.channel = channel;
    frame.sequenceNumber = sequenceNumber;
    frame.payload = std::move(payload);
    return frame;
}

// The length overrides change what the header says, not how much payload is written. With a header
// length of 60, eight 0xEE bytes follow the 52 known ones and the payload starts at 60. With 20,
// all 52 bytes are still written while the header claims 20, which gives the test a malformed
// message.
PeerBytes WriteFrame(const PeerFrame& frame)
{
    const uint32_t headerLength = frame.headerLength.value_or(kBaseHeaderLength);
    const uint32_t written = std::max(headerLength, kBaseHeaderLength);
    PeerBytes bytes(written, 0xEE);
    std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
    // Without an override the total follows the claimed header length: 52 and a 3-byte payload
    // give 55.
    PutWord(bytes, 16, frame.totalLength.value_or(headerLength + static_cast<uint32_t>(frame.payload.size())));
    PutWord(bytes, 20, headerLength);
    PutWord(bytes, 24, frame.version);
    PutWord(bytes, 28, frame.flags);
    PutWord(bytes, 32, frame.channel);
    PutWord(bytes, 36, frame.sequenceNumber);
    PutWord(bytes, 40, frame.historyCount);
    PutWord(bytes, 44, frame.fragmentCount);
    PutWord(bytes, 48, frame.fragmentIndex);
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    return bytes;
}

// Channel 2 and sequence number 7 give 02 00 00 00 07 00 00 00.
PeerBytes ControlPayload(uint32_t channel, uint32_t sequenceNumber)
{
    PeerBytes bytes(8);
    PutWord(bytes, 0, channel);
    PutWord(bytes, 4, sequenceNumber);
    return bytes;
}

std::optional<PeerFrame> ReadFrame(PeerBytes& bytes)
{
    // Too few bytes and a wrong magic give the same nullopt and leave `bytes` untouched, so a
    // caller that reads on after garbage ends at its deadline.
    if (bytes.size() < kBaseHeaderLength || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return std::nullopt;
    const uint32_t totalLength = GetWord(bytes, 16);
    const uint32_t headerLength = GetWord(bytes, 20);
    // These checks keep both payload iterators below inside the buffer and in order.
    if (headerLength < kBaseHeaderLength || totalLength < headerLength || bytes.size() < totalLength)
        return std::nullopt;
    PeerFrame frame;
    frame.totalLength = totalLength;
    frame.headerLength = headerLength;
    frame.version = GetWord(bytes, 24);
    frame.flags = GetWord(bytes, 28);
    frame.channel = GetWord(bytes, 32);
    frame.sequenceNumber = GetWord(bytes, 36);
    frame.historyCount = GetWord(bytes, 40);
    frame.fragmentCount = GetWord(bytes, 44);
    frame.fragmentIndex = GetWord(bytes, 48);
    frame.payload.assign(bytes.begin() + headerLength, bytes.begin() + totalLength);
    // Only this message is removed: of 60 bytes holding a 55-byte message, the last 5 stay as the
    // start of the next one.
    bytes.erase(bytes.begin(), bytes.begin() + totalLength);
    return frame;
}

ScriptedPeer::ScriptedPeer()
{
    // The member is set only once create, bind and listen have all succeeded, so a failure shows
    // as IsListening() being false and GetPort() returning 0.
    QS::RCPtr<QS::LNetworkSocket> listenerRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kStream);
    if (listenerRCPtr &&
        listenerRCPtr->Bind(QS::LNetworkSocket::kLoopbackAddress, kFirstPeerPort, true) == QS::NETWORK_NO_ERROR &&
        listenerRCPtr->Listen() == QS::NETWORK_NO_ERROR)
        mListenerRCPtr = listenerRCPtr;
}

ScriptedPeer::~ScriptedPeer() = default;

uint16_t ScriptedPeer::GetPort() const
{
    return mListenerRCPtr ? mListenerRCPtr->GetPort() : 0;
}

bool ScriptedPeer::AcceptSilently(uint32_t timeoutMs)
{
    if (!mListenerRCPtr || !mListenerRCPtr->WaitForConnection(timeoutMs * 1000))
        return false;
    // Forgets the previous stream, so its leftover bytes, greeting and offered port cannot be
    // taken for the new one's. The datagram socket and the last hello's sender are kept.
    mStreamRCPtr = nullptr;
    mStreamBytes.clear();
    mGreeting = Greeting::kNone;
    mGreetingBytes.clear();
    mOfferedPort = 0;
    return mListenerRCPtr->Accept(mStreamRCPtr, true) == QS::NETWORK_NO_ERROR && mStreamRCPtr;
}

bool ScriptedPeer::Accept(uint32_t timeoutMs)
{
    // Started before the wait for the connection, so that wait and the greeting's reads share one
    // time-out.
    const Deadline deadline(timeoutMs);
    if (!AcceptSilently(timeoutMs))
        return false;
    // A hello is 16 bytes, an offer 18 that share the hello's first 15: wait for 16,
    // then for the offer's port when the 16th byte says offer.
    while (mStreamBytes.size() < 16) {
        if (!ReadSome(*mStreamRCPtr, mStreamBytes, deadline))
            return false;
    }
    const bool sharesPrefix = std::equal(std::begin(kHello), std::begin(kHello) + 15, mStreamBytes.begin());
    size_t length = 16;
    if (sharesPrefix && mStreamBytes[15] == kHello[15]) {
        mGreeting = Greeting::kStreamHello;
    } else if (sharesPrefix && mStreamBytes[15] == kOfferLastPrefixByte) {
        while (mStreamBytes.size() < 18) {
            if (!ReadSome(*mStreamRCPtr, mStreamBytes, deadline))
                return false;
        }
        mGreeting = Greeting::kDatagramOffer;
        // Low byte first: 0x38 0xC7 gives 0xC738, port 51000.
        mOfferedPort = static_cast<uint16_t>(mStreamBytes[16] | mStreamBytes[17] << 8);
        length = 18;
    } else {
        mGreeting = Greeting::kOther;
    }
    mGreetingBytes.assign(mStreamBytes.begin(), mStreamBytes.begin() + static_cast<ptrdiff_t>(length));
    // Frames sent right behind the greeting may have come in the same read; they stay here for
    // ReadStreamFrame. An unknown greeting also loses its first 16 bytes.
    mStreamBytes.erase(mStreamBytes.begin(), mStreamBytes.begin() + static_cast<ptrdiff_t>(length));
    return true;
}

bool ScriptedPeer::OpenDatagram()
{
    // An open socket is kept, so a port already told to the connection stays valid.
    if (mDatagramRCPtr)
        return true;
    QS::RCPtr<QS::LNetworkSocket> socketRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kDatagram);
    if (!socketRCPtr ||
        socketRCPtr->Bind(QS::LNetworkSocket::kLoopbackAddress, kFirstPeerPort, true) != QS::NETWORK_NO_ERROR)
        return false;
    mDatagramRCPtr = socketRCPtr;
    return true;
}

uint16_t ScriptedPeer::GetDatagramPort() const
{
    return mDatagramRCPtr ? mDatagramRCPtr->GetPort() : 0;
}

bool ScriptedPeer::AnswerOffer()
{
    if (!OpenDatagram())
        return false;
    PeerBytes reply(kHello, kHello + 16);
    reply[15] = kOfferLastPrefixByte;
    const uint16_t port = GetDatagramPort();
    // Port 52001 is 0xCB21 and goes out as 21 CB, making the reply 18 bytes like the offer.
    reply.push_back(static_cast<uint8_t>(port & 0xFF));
    reply.push_back(static_cast<uint8_t>(port >> 8));
    return SendStream(reply);
}

bool ScriptedPeer::SendStream(std::span<const uint8_t> bytes)
{
    return SendAll(mStreamRCPtr.Get(), bytes);
}

bool ScriptedPeer::SendStreamFrame(const PeerFrame& frame)
{
    return SendStream(WriteFrame(frame));
}

bool ScriptedPeer::SendAcknowledgement(uint32_t channel, uint32_t sequenceNumber)
{
    PeerFrame frame;
    // The frame itself travels on channel 5; the channel being acknowledged is in the payload. A
    // resend request differs only in using channel 6.
    frame.channel = 5;
    frame.payload = ControlPayload(channel, sequenceNumber);
    return SendStreamFrame(frame);
}

bool ScriptedPeer::SendResendRequest(uint32_t channel, uint32_t sequenceNumber)
{
    PeerFrame frame;
    frame.channel = 6;
    frame.payload = ControlPayload(channel, sequenceNumber);
    return SendStreamFrame(frame);
}

std::optional<PeerFrame> ScriptedPeer::ReadStreamFrame(uint32_t timeoutMs)
{
    if (!mStreamRCPtr)
        return std::nullopt;
    const Deadline deadline(timeoutMs);
    for (;;) {
        // Tried before any wait, because an earlier read may have brought several messages;
        // waiting first could time out with a whole message already in hand.
        if (std::optional<PeerFrame> frame = ReadFrame(mStreamBytes))
            return frame;
        if (!ReadSome(*mStreamRCPtr, mStreamBytes, deadline))
            return std::nullopt;
    }
}

bool ScriptedPeer::WaitStreamClosed(uint32_t timeoutMs)
{
    if (!mStreamRCPtr)
        return true;
    const Deadline deadline(timeoutMs);
    PeerBytes chunk(kReadChunk);
    while (mStreamRCPtr->WaitReadable(deadline.LeftUs())) {
        int32_t received = 0;
        const int32_t result = mStreamRCPtr->Receive(chunk.data(), kReadChunk, received, false);
        // Any receive error counts as closed, a reset as well as an orderly end. Data that arrives
        // does not extend the deadline.
        if (result != QS::NETWORK_NO_ERROR)
            return true;
    }
    return false;
}

void ScriptedPeer::CloseStream()
{
    mStreamRCPtr = nullptr;
    mStreamBytes.clear();
}

bool ScriptedPeer::ResetStream(uint32_t timeoutMs)
{
    // Waits without receiving, since the bytes must still be unread when the stream is closed.
    if (!mStreamRCPtr || !mStreamRCPtr->WaitReadable(Deadline(timeoutMs).LeftUs()))
        return false;
    CloseStream();
    return true;
}

bool ScriptedPeer::SendDatagram(std::span<const uint8_t> bytes)
{
    // The destination is known only after Accept has read an offer; after a stream hello, or
    // AcceptSilently alone, the port is 0 and nothing is sent.
    if (!mDatagramRCPtr || mOfferedPort == 0 || bytes.empty())
        return false;
    int32_t sent = 0;
    return mDatagramRCPtr->SendTo(QS::LNetworkSocket::kLoopbackAddress, mOfferedPort, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), sent) == QS::NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(bytes.size());
}

bool ScriptedPeer::SendDatagramFrame(const PeerFrame& frame)
{
    return SendDatagram(WriteFrame(frame));
}

std::optional<PeerBytes> ScriptedPeer::ReadDatagram(uint32_t timeoutMs)
{
    if (!mDatagramRCPtr)
        return std::nullopt;
    const Deadline deadline(timeoutMs);
    PeerBytes datagram(kReadChunk);
    while (mDatagramRCPtr->WaitReadable(deadline.LeftUs())) {
        int32_t received = 0;
        uint32_t sender = 0;
        uint16_t senderPort = 0;
        if (mDatagramRCPtr->ReceiveFrom(datagram.data(), kReadChunk, received, sender, senderPort, false) !=
            QS::NETWORK_NO_ERROR)
            return std::nullopt;
        // An empty datagram is passed over, and the wait goes on with the time that is left.
        if (received == 0)
            continue;
        datagram.resize(static_cast<size_t>(received));
        return datagram;
    }
    return std::nullopt;
}

std::optional<PeerFrame> ScriptedPeer::ReadDatagramFrame(uint32_t timeoutMs)
{
    std::optional<PeerBytes> datagram = ReadDatagram(timeoutMs);
    if (!datagram)
        return std::nullopt;
    // The datagram is used up whatever the result: one that is not a whole message gives nullopt,
    // and bytes behind the first message are dropped.
    return ReadFrame(*datagram);
}

bool ScriptedPeer::EchoHello(uint32_t timeoutMs, uint32_t fromAddress, std::span<const uint8_t> reply)
{
    return WaitHello(timeoutMs) && EchoLastHello(fromAddress, reply);
}

bool ScriptedPeer::WaitHello(uint32_t timeoutMs)
{
    if (!OpenDatagram())
        return false;
    const Deadline deadline(timeoutMs);
    PeerBytes datagram(kReadChunk);
    for (;;) {
        int32_t received = 0;
        uint32_t sender = 0;
        uint16_t senderPort = 0;
        if (!mDatagramRCPtr->WaitReadable(deadline.LeftUs()))
            return false;
        if (mDatagramRCPtr->ReceiveFrom(datagram.data(), kReadChunk, received, sender, senderPort, false) !=
            QS::NETWORK_NO_ERROR)
            return false;
        // The length is tested first because the buffer is reused and may hold an earlier
        // datagram's bytes. Other datagrams are dropped, and the recorded sender changes only on a
        // match.
        if (received == 16 && std::equal(std::begin(kHello), std::end(kHello), datagram.begin())) {
            mHelloSender = sender;
            mHelloSenderPort = senderPort;
            return true;
        }
    }
}

bool ScriptedPeer::EchoLastHello(uint32_t fromAddress, std::span<const uint8_t> reply)
{
    // Port 0 means that no hello has been seen yet.
    if (mHelloSenderPort == 0)
        return false;
    QS::RCPtr<QS::LNetworkSocket> echoRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kDatagram);
    if (!echoRCPtr || echoRCPtr->Bind(fromAddress, kFirstPeerPort, true) != QS::NETWORK_NO_ERROR)
        return false;
    // Stored before the send, so GetLastEchoPort names this socket even when the send fails.
    mEchoSockets.push_back(echoRCPtr);
    const std::span<const uint8_t> bytes = reply.empty() ? std::span<const uint8_t>(kHello) : reply;
    int32_t sent = 0;
    return echoRCPtr->SendTo(mHelloSender, mHelloSenderPort, bytes.data(), static_cast<int32_t>(bytes.size()),
                             sent) == QS::NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(bytes.size());
}

} // namespace TestSupport
