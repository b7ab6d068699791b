/*
 * Plays the server end of a device connection on loopback, so that a client can be tested against
 * answers, silences and losses the test chooses. The top part builds values and pipe messages byte
 * by byte; the rest is a serving thread that accepts streams, tells their greetings apart and then
 * answers frames. Requests and notifications travel as numbered datagrams kept until acknowledged,
 * while pings, identity answers, acknowledgements and resend requests use the stream. The test's
 * calls and the serving thread share one State under one lock, and its condition variable wakes
 * whoever waits for a count, an acknowledgement or the end of a pass.
 */
#include "tests/Support/Network/DevicePeer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <deque>
#include <iterator>
#include <utility>

#include "tests/Support/Deadlines.h"
#include "tests/Support/Network/LossyRelay.h"
#include "tests/Support/Network/PeerGreetings.h"

namespace TestSupport {

// ---- values and pipe messages, laid out by hand ----

namespace PeerWire {
namespace {

// Variant type codes and the one format written.
constexpr uint32_t kFormat = 1;
constexpr uint32_t kTypeEmpty = 0;
constexpr uint32_t kTypeBool = 1;
constexpr uint32_t kTypeInt32 = 6;
constexpr uint32_t kTypeDouble = 9;
constexpr uint32_t kTypeInt64 = 10;
constexpr uint32_t kTypeBlock = 14;
constexpr uint32_t kTypeString = 15;
constexpr uint32_t kTypeArray = 16;
// An item is laid out as total length, format and type, four bytes each, then its data. The length
// counts these 12 bytes too.
constexpr uint32_t kItemHeaderLength = 12;
constexpr uint32_t kPipeHeaderLength = 12;

// Writes the low byte first whatever the host's byte order: 13 becomes 0D 00 00 00.
void AppendWord(PeerBytes& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendLittleEndian(PeerBytes& bytes, uint64_t value, int byteCount)
{
    for (int index = 0; index < byteCount; ++index)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
}

// The length written includes the header, so a reader can step from item to item by it alone. A
// Bool is 12 + 1 = 13 bytes: length 13, format 1, type 1, then the one data byte.
PeerBytes Item(uint32_t type, const PeerBytes& data)
{
    PeerBytes bytes;
    AppendWord(bytes, static_cast<uint32_t>(data.size()) + kItemHeaderLength);
    AppendWord(bytes, kFormat);
    AppendWord(bytes, type);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

} // namespace

PeerBytes Empty()
{
    return Item(kTypeEmpty, {});
}

PeerBytes Bool(bool value)
{
    return Item(kTypeBool, {static_cast<uint8_t>(value ? 1 : 0)});
}

PeerBytes Int32(int32_t value)
{
    PeerBytes data;
    // The cast to unsigned keeps the two's complement bits, so -3 goes out as FD FF FF FF.
    AppendLittleEndian(data, static_cast<uint32_t>(value), 4);
    return Item(kTypeInt32, data);
}

PeerBytes Int64(int64_t value)
{
    PeerBytes data;
    AppendLittleEndian(data, static_cast<uint64_t>(value), 8);
    return Item(kTypeInt64, data);
}

PeerBytes Double(double value)
{
    PeerBytes data;
    AppendLittleEndian(data, std::bit_cast<uint64_t>(value), 8);
    return Item(kTypeDouble, data);
}

// The closing zero is part of the data and of the length: "Peer" has 5 data bytes and makes an
// item of 17.
PeerBytes Text(const std::string& text)
{
    PeerBytes data(text.begin(), text.end());
    data.push_back(0);
    return Item(kTypeString, data);
}

PeerBytes Block(const PeerBytes& bytes)
{
    return Item(kTypeBlock, bytes);
}

// The items stand back to back with no count before them; their own lengths and the array's total
// mark where each ends. Two Bool items give 12 + 13 + 13 = 38 bytes, and an empty list gives a
// bare header.
PeerBytes Array(const std::vector<PeerBytes>& items)
{
    PeerBytes data;
    for (const PeerBytes& item : items)
        data.insert(data.end(), item.begin(), item.end());
    return Item(kTypeArray, data);
}

// On the wire the value comes first and the id second, unlike the order of the parameters.
PeerBytes Record(int32_t id, const PeerBytes& value, const PeerBytes& subAddress)
{
    return Array({value, Int32(id), subAddress});
}

PeerBytes Values(const std::vector<PeerBytes>& records)
{
    return Array(records);
}

// The 12-byte header holds the total length, the kind and the command. The length includes the
// header, which SplitPipeMessages relies on to find the next message in a payload.
PeerBytes PipeMessage(uint32_t kind, int32_t command, const PeerBytes& value)
{
    PeerBytes bytes;
    AppendWord(bytes, kPipeHeaderLength + static_cast<uint32_t>(value.size()));
    AppendWord(bytes, kind);
    AppendWord(bytes, static_cast<uint32_t>(command));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// Kind 0 is not the synchronous kind 2 that HandleRequest answers. Command -6 is written as FA FF
// FF FF.
PeerBytes ValuesMessage(const std::vector<PeerBytes>& records)
{
    return PipeMessage(0, -6, Values(records));
}

// Uses the same id, -4, as the reply to the state request, but its value is the pair of handle and
// state instead of the state alone.
PeerBytes ConnectionStateRecord(int64_t handle, bool state)
{
    return Record(-4, Array({Int64(handle), Bool(state)}));
}

} // namespace PeerWire

// ---- the serving side ----

namespace {

using Clock = std::chrono::steady_clock;

// Where the binds begin. The port in use is read back with GetPort after each bind, so nothing may
// assume that it equals these numbers.
constexpr uint16_t kFirstListenerPort = 52100;
constexpr uint16_t kFirstDatagramPort = 52200;

constexpr size_t kHelloLength = 16;
// An offer is 16 prefix bytes followed by the sender's datagram port in two bytes.
constexpr size_t kOfferLength = 18;

// Channel numbers also serve as array indexes: plainSequence has an entry for each of the seven,
// while the reliable state covers channels 0 and 1 alone. A new reliable channel would therefore
// have to come directly after these two.
constexpr uint32_t kNotificationChannel = 0;
constexpr uint32_t kRequestChannel = 1;
constexpr uint32_t kPingChannel = 2;
constexpr uint32_t kIdentityChannel = 3;
constexpr uint32_t kPingAnswerChannel = 4;
constexpr uint32_t kAcknowledgementChannel = 5;
constexpr uint32_t kResendRequestChannel = 6;
constexpr uint32_t kChannelCount = 7;
constexpr uint32_t kReliableChannels = 2;

constexpr uint32_t kPipeHeaderLength = 12;
constexpr uint32_t kRequestKindSynchronous = 2;
constexpr int32_t kCommandClientHandle = -3;
constexpr int32_t kCommandConnectionState = -4;

// How long the serving thread waits for its sockets before it looks at the clock
// and the stop flag again.
constexpr uint32_t kServeWaitUs = 10000;
// What is not acknowledged after this long goes out again.
constexpr auto kRetransmitInterval = std::chrono::milliseconds(100);
// Unacknowledged notifications the peer lets build up before Notify waits, as a
// sender's window does: a burst larger than the client's receive buffer would only
// be lost and sent again.
constexpr size_t kSendWindow = 64;
const auto kWindowWait = std::chrono::milliseconds(DeadlineMs(10000));
// Far longer than one pass of the serving thread.
const auto kReleaseWait = std::chrono::milliseconds(DeadlineMs(5000));
// Earlier notifications kept for the history carried behind the next ones.
constexpr size_t kHistoryKept = 256;

// Sequence numbers compare as signed differences, as the client compares them.
bool SequenceAfter(uint32_t a, uint32_t b)
{
    // The unsigned difference wraps, so order survives the counter's overflow: 2 against
    // 0xFFFFFFFE gives 4, which is after. It holds while the two numbers are less than half the
    // range apart.
    return static_cast<int32_t>(a - b) > 0;
}

// Chosen as the number just before 0: the first message, sequence 0, counts as after it, and
// adding 1 wraps to 0 as the next one expected.
constexpr uint32_t kNothingReceived = 0xFFFFFFFFu;

// Holds the finished datagram, not the frame, so that a repeat has the same bytes and sequence
// number and the client can recognise it as a duplicate.
struct KeptMessage {
    PeerBytes datagram;
    Clock::time_point lastSent;
};

struct ReliableOut {
    uint32_t nextSequence = 0;
    std::map<uint32_t, KeptMessage> kept; // by sequence number, until acknowledged
};

// One accepted stream, and for a datagram-and-stream client its datagram side.
struct Session {
    // A session leaves kAwaiting once, when its greeting is complete, and does not return to it.
    enum class Greeting { kAwaiting, kOffer, kHello };

    // Unique over the peer's life. Ping compares it after a wait, where a pointer would not do,
    // since a new session may get a freed one's address.
    uint64_t id = 0;
    QS::RCPtr<QS::LNetworkSocket> streamRCPtr;
    QS::RCPtr<QS::LNetworkSocket> datagramRCPtr;
    PeerBytes streamBytes;
    Greeting greeting = Greeting::kAwaiting;
    bool sawBytes = false;
    uint16_t datagramTarget = 0; // where the peer's datagrams go: the client, or the relay
    // Counters for the frames SendPlain puts on the stream, one per channel; the reliable numbers
    // are counted separately in out.
    std::array<uint32_t, kChannelCount> plainSequence{};
    std::array<ReliableOut, kReliableChannels> out;
    // Each entry has to be set by hand: an entry left at zero would make the client's message 0
    // look like a duplicate.
    std::array<uint32_t, kReliableChannels> lastReceived{kNothingReceived, kNothingReceived};
    std::deque<PeerBytes> notificationHistory; // newest first
    // Stays after the acknowledgement removes the kept message, so that RepeatLastNotification can
    // still send it.
    PeerBytes lastNotificationDatagram;
    uint32_t pingAnswers = 0;
};

// A partial send counts as a failure and the rest is not sent later.
bool SendAll(QS::LNetworkSocket& socket, const PeerBytes& bytes)
{
    int32_t sent = 0;
    return socket.Send(bytes.data(), static_cast<int32_t>(bytes.size()), sent) == QS::NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(bytes.size());
}

// The pipe messages of a payload laid back to back, each by its total length; the
// split ends at the first that is shorter than a header or runs past the end.
std::vector<PeerBytes> SplitPipeMessages(const PeerBytes& payload)
{
    std::vector<PeerBytes> messages;
    size_t offset = 0;
    // The offset never passes the end, so the subtraction cannot wrap. For a 26-byte payload with
    // lengths 12 and 14 the result is two messages; were the second length 20, only the first
    // would be returned.
    while (payload.size() - offset >= kPipeHeaderLength) {
        const uint32_t length = GetWord(payload, offset);
        // A length below the header size would stall the loop at 0 or cut into a header. Comparing
        // with the bytes left, instead of adding to the offset, leaves no sum to overflow.
        if (length < kPipeHeaderLength || length > payload.size() - offset)
            break;
        const auto begin = payload.begin() + static_cast<ptrdiff_t>(offset);
        messages.emplace_back(begin, begin + length);
        offset += length;
    }
    return messages;
}

} // namespace

struct DevicePeer::State {
    // Guards everything in this struct. Waiters with different conditions share the one condition
    // variable, so changes are announced with notify_all.
    mutable std::mutex lock;
    mutable std::condition_variable changed;

    QS::RCPtr<QS::LNetworkSocket> listenerRCPtr;
    uint16_t port = 0;
    // Not owned. It is used while an offer is answered, so it must live as long as clients may
    // still connect.
    LossyRelay* relay = nullptr;

    std::map<int32_t, PeerBytes> replies;
    PeerBytes identityReply;
    RequestMode mode = RequestMode::kAnswer;

    // Grows over all connections and is never cleared; the counters below also run from the peer's
    // construction.
    std::vector<PeerRequest> requests;
    std::optional<PeerBytes> firstRequestDatagram;
    uint32_t probes = 0;
    uint32_t pings = 0;
    uint32_t identityQueries = 0;
    uint32_t connections = 0;

    // Held by pointer so that a Session stays at its address while others are added or removed;
    // current and the references in the handlers depend on it.
    std::vector<std::unique_ptr<Session>> sessions;
    // Points into sessions, so whatever removes that session must clear this as well.
    Session* current = nullptr; // the newest datagram-and-stream session
    uint64_t nextSessionId = 1;
    // Passes of the serving thread; each ends after the thread let go of the sockets
    // it watched, so a socket dropped here is closed once the pass under way ends.
    uint64_t passes = 0;

    // ---- everything below runs with `lock` held ----

    void Serve(const QS::RCPtrArray<QS::LNetworkSocket>& readable);
    void AcceptStreams();
    void ReadStream(Session& session);
    bool ReadGreeting(Session& session);
    bool AnswerOffer(Session& session, uint16_t clientPort);
    void HandleStreamFrame(Session& session, const PeerFrame& frame);
    void ReadDatagrams(Session& session);
    void HandleReliable(Session& session, const PeerFrame& frame);
    void HandleRequest(Session& session, const PeerBytes& message);
    void HandleAcknowledgement(Session& session, const PeerBytes& payload);
    void HandleResendRequest(Session& session, const PeerBytes& payload);
    void Retransmit(Clock::time_point now);
    void RemoveSession(Session* session);

    bool SendPlain(Session& session, uint32_t channel, PeerBytes payload);
    bool SendControl(Session& session, uint32_t channel, uint32_t namedChannel, uint32_t sequenceNumber);
    bool SendReliable(Session& session, uint32_t channel, PeerBytes payload, uint32_t historyCount);
    bool SendDatagram(Session& session, const PeerBytes& datagram);
};

void DevicePeer::State::Serve(const QS::RCPtrArray<QS::LNetworkSocket>& readable)
{
    // The sockets were selected without the lock, so each is matched against the present state
    // before use. One whose listener or session has been dropped since then matches nothing and is
    // skipped.
    for (uint32_t index = 0; index < readable.GetCount(); ++index) {
        const QS::LNetworkSocket* socket = readable[index].Get();
        if (socket == listenerRCPtr.Get()) {
            AcceptStreams();
            continue;
        }
        // A session may have gone while the sockets were watched.
        const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const std::unique_ptr<Session>& s) {
            return s->streamRCPtr.Get() == socket || s->datagramRCPtr.Get() == socket;
        });
        if (found == sessions.end())
            continue;
        // The reference may be dead once ReadStream returns, because reading can remove the
        // session; nothing after the call may use it.
        Session& session = **found;
        if (session.datagramRCPtr.Get() == socket)
            ReadDatagrams(session);
        else
            ReadStream(session);
    }
}

void DevicePeer::State::AcceptStreams()
{
    if (!listenerRCPtr)
        return;
    QS::RCPtr<QS::LNetworkSocket> streamRCPtr;
    if (listenerRCPtr->Accept(streamRCPtr, false) != QS::NETWORK_NO_ERROR || !streamRCPtr)
        return;
    // Not yet counted as a connection: that waits for a complete greeting, which a mere probe
    // never sends.
    auto session = std::make_unique<Session>();
    session->id = nextSessionId++;
    session->streamRCPtr = streamRCPtr;
    sessions.push_back(std::move(session));
}

void DevicePeer::State::ReadStream(Session& session)
{
    PeerBytes chunk(kReadChunk);
    int32_t received = 0;
    const int32_t result = session.streamRCPtr->Receive(chunk.data(), kReadChunk, received, false);
    if (result != QS::NETWORK_NO_ERROR) {
        // A stream that closes before it said anything was a reachability probe.
        if (!session.sawBytes)
            ++probes;
        // Destroys the session the reference names, so the function has to return at once.
        RemoveSession(&session);
        return;
    }
    // No error and no bytes means nothing has arrived yet; the session stays.
    if (received == 0)
        return;
    session.sawBytes = true;
    session.streamBytes.insert(session.streamBytes.end(), chunk.begin(), chunk.begin() + received);
    // False can also mean that ReadGreeting removed the session, so it may not be touched again
    // here.
    if (session.greeting == Session::Greeting::kAwaiting && !ReadGreeting(session))
        return;
    // One read may bring several frames or the beginning of one. The loop runs until ReadFrame
    // gives none, and later bytes are appended to what is still in streamBytes. None of the frame
    // handlers removes the session, so the reference stays good throughout.
    while (std::optional<PeerFrame> frame = ReadFrame(session.streamBytes))
        HandleStreamFrame(session, *frame);
}

// False while the greeting is incomplete, or when the stream was dropped for an
// unknown one.
bool DevicePeer::State::ReadGreeting(Session& session)
{
    PeerBytes& bytes = session.streamBytes;
    // Nothing is judged on fewer than 16 bytes; a shorter piece waits in streamBytes for the next
    // read.
    if (bytes.size() < kHelloLength)
        return false;
    // A hello and an offer share their first 15 bytes; the 16th tells them apart.
    const bool sharesPrefix = std::equal(std::begin(kHello), std::begin(kHello) + 15, bytes.begin());
    // Only the greeting is taken off; frames that came in the same read remain for ReadStream. A
    // hello session has no datagram side and does not become current, so Notify and Ping do not
    // use it.
    if (sharesPrefix && bytes[15] == kHello[15]) {
        bytes.erase(bytes.begin(), bytes.begin() + kHelloLength);
        session.greeting = Session::Greeting::kHello;
        ++connections;
        changed.notify_all();
        return true;
    }
    // The session is gone after this, which is why the caller gets false and stops.
    if (!sharesPrefix || bytes[15] != kOfferLastPrefixByte) {
        RemoveSession(&session);
        return false;
    }
    // The prefix can arrive before the port: 17 bytes are not enough, and nothing has been
    // consumed yet, so the next read starts over from the first byte.
    if (bytes.size() < kOfferLength)
        return false;
    // The port comes low byte first: 0x90 then 0xCB is 0xCB90, port 52112.
    const auto clientPort = static_cast<uint16_t>(bytes[16] | bytes[17] << 8);
    bytes.erase(bytes.begin(), bytes.begin() + kOfferLength);
    session.greeting = Session::Greeting::kOffer;
    if (!AnswerOffer(session, clientPort)) {
        RemoveSession(&session);
        return false;
    }
    return true;
}

bool DevicePeer::State::AnswerOffer(Session& session, uint16_t clientPort)
{
    QS::RCPtr<QS::LNetworkSocket> datagramRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kDatagram);
    // Port 0 is refused because SendDatagram takes a target of 0 to mean that there is none.
    if (!datagramRCPtr || clientPort == 0 ||
        datagramRCPtr->Bind(QS::LNetworkSocket::kLoopbackAddress, kFirstDatagramPort, true) != QS::NETWORK_NO_ERROR)
        return false;
    session.datagramRCPtr = datagramRCPtr;
    uint16_t offeredPort = datagramRCPtr->GetPort();
    session.datagramTarget = clientPort;
    if (relay != nullptr) {
        // Started before the answer goes out, so the client's first datagram is relayed.
        relay->Start(clientPort, datagramRCPtr->GetPort());
        // The client is the relay's end A and this peer is end B. The client is told the port
        // facing A in place of the peer's own, and the peer sends to the port facing B, so both
        // directions pass through the relay.
        offeredPort = relay->GetPortFacingA();
        session.datagramTarget = relay->GetPortFacingB();
    }
    // The answer has the form of the offer: the shared 15 bytes, the offer's 16th byte, then the
    // port low byte first.
    PeerBytes answer(std::begin(kHello), std::end(kHello));
    answer[15] = kOfferLastPrefixByte;
    answer.push_back(static_cast<uint8_t>(offeredPort & 0xFF));
    answer.push_back(static_cast<uint8_t>(offeredPort >> 8));
    if (!SendAll(*session.streamRCPtr, answer))
        return false;
    // Counted and made current only after the answer went out. An earlier session is still served,
    // but Notify, Ping and CloseStream now act on this one, and the first request datagram is
    // recorded afresh for it.
    ++connections;
    current = &session;
    firstRequestDatagram.reset();
    changed.notify_all();
    return true;
}

void DevicePeer::State::HandleStreamFrame(Session& session, const PeerFrame& frame)
{
    switch (frame.channel) {
    case kPingChannel:
        ++pings;
        // Answered here on the serving thread whatever the request mode, so a peer that stalls
        // requests still answers pings.
        SendPlain(session, kPingAnswerChannel, {});
        break;
    case kIdentityChannel:
        ++identityQueries;
        SendPlain(session, kIdentityChannel, identityReply);
        break;
    case kPingAnswerChannel:
        ++session.pingAnswers;
        break;
    case kAcknowledgementChannel:
        HandleAcknowledgement(session, frame.payload);
        break;
    case kResendRequestChannel:
        HandleResendRequest(session, frame.payload);
        break;
    default:
        // The reliable channels travel in datagrams; nothing else is spoken here.
        break;
    }
    // Wakes Ping after an answer, and Notify and WaitNotificationsAcknowledged after an
    // acknowledgement; the handlers called above do not notify by themselves.
    changed.notify_all();
}

void DevicePeer::State::ReadDatagrams(Session& session)
{
    PeerBytes datagram(kReadChunk);
    // Reads until the socket has nothing more, so a burst is handled in one pass.
    for (;;) {
        int32_t received = 0;
        uint32_t sender = 0;
        uint16_t senderPort = 0;
        if (session.datagramRCPtr->ReceiveFrom(datagram.data(), kReadChunk, received, sender, senderPort, false) !=
                QS::NETWORK_NO_ERROR ||
            received <= 0)
            return;
        PeerBytes bytes(datagram.begin(), datagram.begin() + received);
        // Copied before ReadFrame works on the buffer, so that the test later gets the datagram
        // exactly as it arrived.
        const PeerBytes raw = bytes;
        std::optional<PeerFrame> frame = ReadFrame(bytes);
        // A datagram that gives no frame is dropped without an acknowledgement.
        if (!frame)
            continue;
        // Recorded before the sequence is checked, so it is the first to arrive, even if it is
        // then refused for a gap.
        if (frame->channel == kRequestChannel && &session == current && !firstRequestDatagram)
            firstRequestDatagram = raw;
        HandleReliable(session, *frame);
    }
}

void DevicePeer::State::HandleReliable(Session& session, const PeerFrame& frame)
{
    // The client sends nothing on channel 0; fragments never occur with messages this
    // small.
    if (frame.channel != kRequestChannel || frame.fragmentCount > 1)
        return;
    uint32_t& last = session.lastReceived[frame.channel];
    const uint32_t sequence = frame.sequenceNumber;
    if (!SequenceAfter(sequence, last)) {
        // A duplicate: our acknowledgement may have been lost, so say it again.
        if (last != kNothingReceived)
            SendControl(session, kAcknowledgementChannel, frame.channel, last);
        return;
    }
    // The oldest message carried is sequence minus historyCount. With last 4, message 7 carrying
    // one earlier reaches back to 6 and leaves 5 missing, so a resend from 5 is asked for and
    // nothing is taken. Carrying two it reaches 5 and is accepted.
    if (SequenceAfter(sequence - frame.historyCount, last + 1)) {
        SendControl(session, kResendRequestChannel, frame.channel, last + 1);
        return;
    }
    // The message's own payload first, then the earlier ones it carries, newest first:
    // take those not yet seen, oldest first.
    const std::vector<PeerBytes> messages = SplitPipeMessages(frame.payload);
    // The header's count is not relied on alone: a payload that splits into fewer messages limits
    // the loop, which would otherwise index past the end.
    const size_t taken = std::min<size_t>(size_t{frame.historyCount} + 1, messages.size());
    // Depth is the distance back from the newest. With sequence 7, last 5 and three earlier ones
    // carried, depths 3 to 0 stand for 4, 5, 6 and 7, and only 6 and 7 are handled. Testing before
    // the decrement lets the unsigned counter reach 0 without wrapping.
    for (size_t depth = taken; depth-- > 0;) {
        if (SequenceAfter(sequence - static_cast<uint32_t>(depth), last))
            HandleRequest(session, messages[depth]);
    }
    // Moved only after the loop, which still compares against the old value. The one
    // acknowledgement then covers everything up to this sequence.
    last = sequence;
    SendControl(session, kAcknowledgementChannel, frame.channel, sequence);
    changed.notify_all();
}

void DevicePeer::State::HandleRequest(Session& session, const PeerBytes& message)
{
    PeerRequest request;
    // Reading at 4 and 8 needs a full header, which SplitPipeMessages ensures for each message it
    // returns.
    request.kind = GetWord(message, 4);
    request.command = static_cast<int32_t>(GetWord(message, 8));
    request.message = message;
    // Recorded before the mode and kind are looked at, so stalled and unanswered requests also
    // count for WaitForRequests. The caller notifies once the whole datagram is handled.
    requests.push_back(request);
    if (request.kind != kRequestKindSynchronous || mode == RequestMode::kStall)
        return;
    // A command without a reply set is left unanswered, though the datagram that carried it is
    // still acknowledged.
    const auto reply = replies.find(request.command);
    if (reply != replies.end())
        SendReliable(session, kRequestChannel, reply->second, 0);
}

void DevicePeer::State::HandleAcknowledgement(Session& session, const PeerBytes& payload)
{
    // The payload is a channel and a sequence number, four bytes each. The channel is checked
    // because it becomes an index into the two reliable channels.
    if (payload.size() < 8 || GetWord(payload, 0) >= kReliableChannels)
        return;
    std::map<uint32_t, KeptMessage>& kept = session.out[GetWord(payload, 0)].kept;
    const uint32_t acknowledged = GetWord(payload, 4);
    // An acknowledgement covers all earlier messages too: 5 removes 3, 4 and 5 and leaves 6.
    std::erase_if(kept, [&](const auto& entry) { return !SequenceAfter(entry.first, acknowledged); });
}

void DevicePeer::State::HandleResendRequest(Session& session, const PeerBytes& payload)
{
    if (payload.size() < 8 || GetWord(payload, 0) >= kReliableChannels)
        return;
    const uint32_t from = GetWord(payload, 4);
    const Clock::time_point now = Clock::now();
    // Sends everything still kept from the named number on: asked for 5 with 4, 5 and 6 kept, it
    // repeats 5 and 6. What was already acknowledged is no longer there to send.
    for (auto& [sequence, message] : session.out[GetWord(payload, 0)].kept) {
        if (SequenceAfter(from, sequence))
            continue;
        SendDatagram(session, message.datagram);
        // Restarts the interval, so that Retransmit does not send the same datagram again in this
        // pass.
        message.lastSent = now;
    }
}

// Runs once a pass over all sessions. There is no limit on repeats: a message goes out again until
// it is acknowledged or its session is removed.
void DevicePeer::State::Retransmit(Clock::time_point now)
{
    for (const std::unique_ptr<Session>& session : sessions) {
        for (ReliableOut& out : session->out) {
            for (auto& [sequence, message] : out.kept) {
                if (now - message.lastSent < kRetransmitInterval)
                    continue;
                SendDatagram(*session, message.datagram);
                message.lastSent = now;
            }
        }
    }
}

void DevicePeer::State::RemoveSession(Session* session)
{
    // Cleared before the erase destroys the session. The notify then lets a waiting Ping or Notify
    // see that its session is gone.
    if (current == session)
        current = nullptr;
    std::erase_if(sessions, [&](const std::unique_ptr<Session>& s) { return s.get() == session; });
    changed.notify_all();
}

bool DevicePeer::State::SendPlain(Session& session, uint32_t channel, PeerBytes payload)
{
    // A stream the test closed says nothing more.
    return session.streamRCPtr &&
           SendAll(*session.streamRCPtr,
                   WriteFrame(PlainFrame(channel, session.plainSequence[channel]++, std::move(payload))));
}

bool DevicePeer::State::SendControl(Session& session, uint32_t channel, uint32_t namedChannel,
                                    uint32_t sequenceNumber)
{
    // Acknowledgements and resend requests carry sequence number 0 of their own.
    return session.streamRCPtr &&
           SendAll(*session.streamRCPtr,
                   WriteFrame(PlainFrame(channel, 0, ControlPayload(namedChannel, sequenceNumber))));
}

// The caller has already put the earlier messages behind the payload; historyCount only states how
// many. Each channel numbers its own messages from 0.
bool DevicePeer::State::SendReliable(Session& session, uint32_t channel, PeerBytes payload, uint32_t historyCount)
{
    ReliableOut& out = session.out[channel];
    PeerFrame frame = PlainFrame(channel, out.nextSequence++, std::move(payload));
    frame.historyCount = historyCount;
    frame.fragmentCount = 1;
    // Kept before the first send, so a failed send needs no handling of its own: Retransmit finds
    // the message after the interval. That is also why the result is true regardless.
    KeptMessage& kept = out.kept[frame.sequenceNumber];
    kept.datagram = WriteFrame(frame);
    kept.lastSent = Clock::now();
    if (channel == kNotificationChannel)
        session.lastNotificationDatagram = kept.datagram;
    // A datagram that did not go out is sent again with what is not acknowledged.
    SendDatagram(session, kept.datagram);
    return true;
}

bool DevicePeer::State::SendDatagram(Session& session, const PeerBytes& datagram)
{
    if (!session.datagramRCPtr || session.datagramTarget == 0)
        return false;
    int32_t sent = 0;
    return session.datagramRCPtr->SendTo(QS::LNetworkSocket::kLoopbackAddress, session.datagramTarget,
                                         datagram.data(), static_cast<int32_t>(datagram.size()),
                                         sent) == QS::NETWORK_NO_ERROR &&
           sent == static_cast<int32_t>(datagram.size());
}

// ---- the peer ----

DevicePeer::DevicePeer() : mState(std::make_unique<State>())
{
    QS::RCPtr<QS::LNetworkSocket> listenerRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kStream);
    // If any step fails the peer has no listener and port 0, yet the thread still starts; a test
    // learns of it from IsListening.
    if (listenerRCPtr &&
        listenerRCPtr->Bind(QS::LNetworkSocket::kLoopbackAddress, kFirstListenerPort, true) == QS::NETWORK_NO_ERROR &&
        listenerRCPtr->Listen() == QS::NETWORK_NO_ERROR) {
        mState->listenerRCPtr = listenerRCPtr;
        mState->port = listenerRCPtr->GetPort();
    }
    SetClientHandle(kDefaultHandle);
    SetConnectionState(true);
    // The cleared identifier (twelve int32 zeros) and the name MakeRecord gives.
    SetIdentityReply(PeerWire::Array({PeerWire::Array(std::vector<PeerBytes>(12, PeerWire::Int32(0))),
                                      PeerWire::Text("Peer")}));
    // Started last, so the first client already finds the default replies in place.
    mThread = std::thread([this] { Run(); });
}

DevicePeer::~DevicePeer()
{
    {
        // The flag is set under the lock so that a waiter cannot test it, miss the notification
        // and then sleep on. The join below must end before the State goes, since the thread uses
        // it to the last.
        std::lock_guard<std::mutex> guard(mState->lock);
        mStop = true;
        mState->changed.notify_all();
    }
    if (mThread.joinable())
        mThread.join();
}

void DevicePeer::Run()
{
    QS::RCPtrArray<QS::LNetworkSocket> watched;
    QS::RCPtrArray<QS::LNetworkSocket> readable;
    while (!mStop) {
        watched.RemoveAll();
        {
            // The sockets are copied under the lock and watched without it, so the test's calls
            // are not held up for the length of the wait. The copies hold references, which keep a
            // socket open even if the test drops it meanwhile.
            std::lock_guard<std::mutex> guard(mState->lock);
            if (mState->listenerRCPtr)
                watched.Add(mState->listenerRCPtr);
            for (const std::unique_ptr<Session>& session : mState->sessions) {
                if (session->streamRCPtr)
                    watched.Add(session->streamRCPtr);
                if (session->datagramRCPtr)
                    watched.Add(session->datagramRCPtr);
            }
        }
        bool any = false;
        if (watched.GetCount() > 0) {
            any = QS::LNetworkSocket::SelectReadable(watched, kServeWaitUs, readable);
        } else {
            // Without sockets there is nothing to select on; this wait paces the loop instead, and
            // the destructor can cut it short.
            std::unique_lock<std::mutex> guard(mState->lock);
            mState->changed.wait_for(guard, std::chrono::microseconds(kServeWaitUs), [&] { return mStop.load(); });
        }
        // Let go of the watched sockets before anything else, so that a socket the test
        // closed meanwhile is closed at once.
        watched.RemoveAll();
        std::lock_guard<std::mutex> guard(mState->lock);
        if (any)
            mState->Serve(readable);
        // These are references too and must go before the pass is counted, or WaitSocketsReleased
        // could return with a socket still open.
        readable.RemoveAll();
        mState->Retransmit(Clock::now());
        ++mState->passes;
        mState->changed.notify_all();
    }
}

bool DevicePeer::IsListening() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return static_cast<bool>(mState->listenerRCPtr);
}

uint16_t DevicePeer::GetPort() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    // Keeps its value after StopListening, so a test can still try the port and find it closed.
    return mState->port;
}

QS::DeviceIdentifier DevicePeer::MakeRecord() const
{
    QS::DeviceIdentifier record;
    record.name = QS::WString(QSW("Peer"));
    record.networkAddress = static_cast<int32_t>(GetAddress());
    // GetPort takes the lock itself, so this method must not hold it: the mutex is not recursive.
    record.networkPort = GetPort();
    return record;
}

void DevicePeer::RouteDatagramsThrough(LossyRelay* relay)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    // Takes effect with the next offer answered; sessions already set up keep their target. Null
    // makes later sessions direct again.
    mState->relay = relay;
}

void DevicePeer::SetReply(int32_t command, const PeerBytes& pipeMessage)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    // No message is no reply: the command goes unanswered.
    if (pipeMessage.empty())
        mState->replies.erase(command);
    else
        mState->replies[command] = pipeMessage;
}

void DevicePeer::SetValue(int32_t id, const PeerBytes& value)
{
    // The reply carries the requested id twice, as the message's command and as the id of its only
    // record.
    SetReply(id, PeerWire::PipeMessage(0, id, PeerWire::Values({PeerWire::Record(id, value)})));
}

void DevicePeer::SetClientHandle(int64_t handle)
{
    SetValue(kCommandClientHandle, PeerWire::Int64(handle));
}

void DevicePeer::SetConnectionState(bool state)
{
    // The reply to the state request is the state alone, as the server answers it; the
    // record with the handle is a notification the test sends.
    SetValue(kCommandConnectionState, PeerWire::Bool(state));
}

void DevicePeer::SetIdentityReply(const PeerBytes& reply)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    // Sent as the frame's payload as it stands, with no pipe header in front.
    mState->identityReply = reply;
}

void DevicePeer::SetRequestMode(RequestMode mode)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    // Applies to requests handled from now on. One that arrived while stalled is not answered when
    // the mode changes back.
    mState->mode = mode;
}

std::vector<PeerRequest> DevicePeer::GetRequests() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->requests;
}

bool DevicePeer::WaitForRequests(size_t count, uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> guard(mState->lock);
    // Counts all requests since construction, not since this call, so a test that expects one more
    // must ask for the earlier number plus one.
    return mState->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return mState->requests.size() >= count; });
}

std::optional<PeerBytes> DevicePeer::GetFirstRequestDatagram() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->firstRequestDatagram;
}

uint32_t DevicePeer::GetProbeCount() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->probes;
}

uint32_t DevicePeer::GetPingCount() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->pings;
}

uint32_t DevicePeer::GetIdentityQueryCount() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->identityQueries;
}

uint32_t DevicePeer::GetConnectionCount() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->connections;
}

bool DevicePeer::WaitForProbes(uint32_t count, uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> guard(mState->lock);
    return mState->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return mState->probes >= count; });
}

bool DevicePeer::Notify(const PeerBytes& pipeMessage, uint32_t historyDepth)
{
    if (pipeMessage.empty())
        return false;
    std::unique_lock<std::mutex> guard(mState->lock);
    // The lock is released while waiting, so the serving thread can take acknowledgements in. If
    // the window is still full when the time is up, the notification is sent all the same.
    mState->changed.wait_for(guard, kWindowWait, [&] {
        return mStop || mState->current == nullptr ||
               mState->current->out[kNotificationChannel].kept.size() < kSendWindow;
    });
    // Read after the wait, because the session may have changed or ended during it.
    Session* session = mState->current;
    if (session == nullptr)
        return false;
    std::deque<PeerBytes>& history = session->notificationHistory;
    const auto carried = static_cast<uint32_t>(std::min<size_t>(historyDepth, history.size()));
    PeerBytes payload = pipeMessage;
    // Appends newest first, the order HandleReliable expects of the client as well. With C, B and
    // A in the history and a depth of 2, sending D gives D, C, B and a count of 2.
    for (uint32_t index = 0; index < carried; ++index)
        payload.insert(payload.end(), history[index].begin(), history[index].end());
    // Added after the payload is built, or the message would carry itself as history.
    history.push_front(pipeMessage);
    if (history.size() > kHistoryKept)
        history.pop_back();
    return mState->SendReliable(*session, kNotificationChannel, std::move(payload), carried);
}

bool DevicePeer::Ping(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(mState->lock);
    Session* session = mState->current;
    if (session == nullptr)
        return false;
    const uint64_t id = session->id;
    // The counter is compared with its value from before the ping, so answers to earlier pings
    // that have already been counted do not satisfy this one.
    const uint32_t answersBefore = session->pingAnswers;
    if (!mState->SendPlain(*session, kPingChannel, {}))
        return false;
    // The session may end while the lock is released in the wait: look it up by id.
    const auto answered = [&] {
        return mState->current != nullptr && mState->current->id == id &&
               mState->current->pingAnswers != answersBefore;
    };
    const auto gone = [&] { return mState->current == nullptr || mState->current->id != id; };
    // Ends early when the session goes or a newer one replaces it, instead of using up the whole
    // timeout; the result is then false.
    mState->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return answered() || gone(); });
    return answered();
}

bool DevicePeer::WaitNotificationsAcknowledged(uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> guard(mState->lock);
    return mState->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        // Without a current session the condition is false, so the call waits for one until the
        // timeout.
        return mState->current != nullptr && mState->current->out[kNotificationChannel].kept.empty();
    });
}

bool DevicePeer::CloseStream()
{
    std::unique_lock<std::mutex> guard(mState->lock);
    Session* session = mState->current;
    if (session == nullptr || !session->streamRCPtr)
        return false;
    // Only the stream goes. The session stays current with its datagram socket, so notifications
    // can still be sent, while SendPlain and SendControl fail on the missing stream.
    session->streamRCPtr = nullptr;
    WaitSocketsReleased(guard);
    return true;
}

uint32_t DevicePeer::RepeatLastNotification(uint32_t durationMs, uint32_t intervalUs)
{
    QS::RCPtr<QS::LNetworkSocket> socketRCPtr;
    uint16_t target = 0;
    PeerBytes datagram;
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        Session* session = mState->current;
        if (session == nullptr || session->lastNotificationDatagram.empty())
            return 0;
        // Everything needed is copied under the lock and the sending is done without it, so the
        // peer goes on serving during the repeats. The reference keeps the socket open until this
        // returns, even if the session is removed.
        socketRCPtr = session->datagramRCPtr;
        target = session->datagramTarget;
        datagram = session->lastNotificationDatagram;
    }
    if (!socketRCPtr || target == 0)
        return 0;
    uint32_t sent = 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(durationMs);
    while (Clock::now() < end) {
        int32_t bytes = 0;
        // The datagram keeps its old sequence number and is not added to the kept messages, so the
        // peer's own numbering is unaffected.
        if (socketRCPtr->SendTo(QS::LNetworkSocket::kLoopbackAddress, target, datagram.data(),
                                static_cast<int32_t>(datagram.size()), bytes) == QS::NETWORK_NO_ERROR)
            ++sent;
        std::this_thread::sleep_for(std::chrono::microseconds(intervalUs));
    }
    return sent;
}

void DevicePeer::CloseConnections()
{
    std::unique_lock<std::mutex> guard(mState->lock);
    // The pointer is cleared with the sessions it points into. The listener stays, so a client can
    // connect again at once.
    mState->current = nullptr;
    mState->sessions.clear();
    WaitSocketsReleased(guard);
}

void DevicePeer::StopListening()
{
    std::unique_lock<std::mutex> guard(mState->lock);
    // Dropped together with the sessions under one lock, so no stream can be accepted in between.
    mState->listenerRCPtr = nullptr;
    mState->current = nullptr;
    mState->sessions.clear();
    WaitSocketsReleased(guard);
}

void DevicePeer::WaitSocketsReleased(std::unique_lock<std::mutex>& guard)
{
    // The serving thread may hold the dropped sockets in the pass under way: they are
    // closed, and a connect refused, only once that pass has ended.
    mState->changed.notify_all();
    // The caller has already dropped its sockets, so later passes cannot pick them up; one
    // completed pass is enough. With 41 passes counted, it waits for 42. The wait releases the
    // lock, which the thread needs to finish the pass.
    const uint64_t pass = mState->passes;
    mState->changed.wait_for(guard, kReleaseWait, [&] { return mStop || mState->passes > pass; });
}

} // namespace TestSupport
