// The stream reader and the acceptance rules as a receive thread runs them: one table
// of byte streams, each fed whole, one byte per read and cut at seeded random points,
// with the same messages delivered and the same channel counters left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Common/NetworkMessageHeader.h"
#include "Lissek/Network/NetworkAcceptance.h"
#include "Lissek/Network/NetworkSocket.h"
#include "Lissek/Network/NetworkStreamReader.h"
#include "tests/Support/WireBytes.h"

namespace NetworkStreamReaderTests {

using TestBytes::Bytes;

// The longest payload the cases expect to see delivered, 4 MiB: one case carries exactly this many
// bytes, another declares one more and expects the reading to end.
constexpr uint32_t kCap = 4u << 20;

// The magic as the wire layout spells it.
const Bytes kMagicBytes = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                           0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};

// One message as a peer would write it, fields free to be wrong.
struct Frame {
    uint32_t channel = 2;
    uint32_t sequence = 0;
    Bytes payload = {};
    uint32_t history = 0;
    uint32_t fragmentCount = 0;
    uint32_t fragmentIndex = 0;
    // The 16 bytes of magic and nine 4-byte words after it: 16 + 9 * 4 = 52. A larger value makes
    // Write add filler up to that length, a smaller one changes nothing but the field.
    uint32_t headerLength = 52;
    uint32_t flags = 0;
    uint32_t version = 2;
    std::optional<uint32_t> totalLength = {}; // headerLength + payload unless given
};

// Lays the message out as magic, nine words, filler for a longer header, then payload. The order
// of the words is the wire order, so it must not follow the order of the fields in Frame.
Bytes Write(const Frame& frame)
{
    // An explicit length goes out as it stands, even if it disagrees with the bytes written. That
    // is how a case declares 52 + kCap + 1 bytes without having to supply them.
    const uint32_t total = frame.totalLength.value_or(frame.headerLength + static_cast<uint32_t>(frame.payload.size()));
    Bytes bytes = kMagicBytes;
    const Bytes words = TestBytes::Words({total, frame.headerLength, frame.version, frame.flags, frame.channel,
                                          frame.sequence, frame.history, frame.fragmentCount, frame.fragmentIndex});
    bytes.insert(bytes.end(), words.begin(), words.end());
    // The guard keeps the unsigned subtraction from wrapping for a header length of 51, where the
    // full 52 bytes are still written. For 60 it adds 8 bytes of 0xEE, which would show up in the
    // payload if the reader did not drop them.
    if (frame.headerLength > 52)
        bytes.insert(bytes.end(), frame.headerLength - 52, 0xEE);
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    return bytes;
}

Bytes Stream(std::initializer_list<Bytes> parts)
{
    Bytes stream;
    for (const Bytes& part : parts)
        stream.insert(stream.end(), part.begin(), part.end());
    return stream;
}

// Bytes that never hold the magic: consecutive bytes differ by 7.
Bytes NoMagicPattern(uint32_t size, uint8_t seed)
{
    Bytes bytes(size);
    // The cast wraps the value modulo 256, so the pattern repeats after 256 bytes. With seed 1 it
    // runs 1, 8, 15; different seeds keep payloads of equal length distinguishable.
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

// Copies count bytes from offset. The caller must keep offset + count within the size, since the
// iterators are not checked.
Bytes Slice(const Bytes& bytes, size_t offset, size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// The payload of an acknowledgement or resend request, 8 bytes. The channel in here is the one
// being reported on, not the one that carries the message: ControlPayload(0, 7) sent on channel 5
// moves peerAcknowledged of channel 0 to 7.
Bytes ControlPayload(uint32_t channel, uint32_t sequence)
{
    return TestBytes::Words({channel, sequence});
}

// What a receiver of the message's channel sees.
struct Delivery {
    uint32_t channel;
    uint32_t sequence;
    // What DeliveredCount gives for the header: 0 for a plain message, the history count for a
    // batch, and -1 for a message joined from fragments.
    int32_t count;
    Bytes payload;
    bool operator==(const Delivery&) const = default;
};

// Found by GoogleTest through the namespace of Delivery when a comparison fails. It prints the
// payload's size and not its bytes, so two deliveries that differ just in content look alike in
// the failure text.
void PrintTo(const Delivery& delivery, std::ostream* out)
{
    *out << "{channel " << delivery.channel << ", sequence " << delivery.sequence << ", count " << delivery.count
         << ", " << delivery.payload.size() << " bytes}";
}

// The count comes last so that a plain message can leave it out; batches pass their history count
// and joined messages pass -1.
Delivery Expect(uint32_t channel, uint32_t sequence, Bytes payload, int32_t count = 0)
{
    return {channel, sequence, count, std::move(payload)};
}

// A counter of one channel that a stream must leave at `value`; every counter not named
// must keep the value it started with.
struct CounterCheck {
    // A pointer to member picks the per-channel array, so one check type serves counters of
    // different meaning. RunStream compares this pointer with the entries of kAllCounters to find
    // the check that applies.
    QS::NetworkChannelCounters::Channels QS::NetworkChannelCounters::*counter;
    uint32_t channel;
    uint32_t value;
};

using Counters = QS::NetworkChannelCounters;

// RunStream walks this table to prove that unnamed counters stayed put. A counter missing here is
// not compared, and a check that names it has no effect.
const std::pair<const char*, Counters::Channels Counters::*> kAllCounters[] = {
    {"sendSequence", &Counters::sendSequence},
    {"lastReceived", &Counters::lastReceived},
    {"lastAcknowledgedSent", &Counters::lastAcknowledgedSent},
    {"peerAcknowledged", &Counters::peerAcknowledged},
    {"lastResendRequestSent", &Counters::lastResendRequestSent},
    {"missingSequence", &Counters::missingSequence},
    {"peerResendRequest", &Counters::peerResendRequest},
    {"resendRequestHandled", &Counters::resendRequestHandled},
    {"sendWindow", &Counters::sendWindow},
    {"lastTransmitTime", &Counters::lastTransmitTime},
};

struct ReaderCase {
    std::string name;
    Bytes stream;
    // In order of delivery, which is the order in which messages become complete: with a fragment
    // of channel 0 at either side of a channel 1 message, the channel 1 message comes first.
    std::vector<Delivery> delivered;
    std::vector<CounterCheck> counters;
    bool reliable = false;                    // channels 0 and 1 acknowledged
    std::optional<uint32_t> channel0Received = {}; // channel 0's last received number at the start
    // The scripted source reports closed after its last byte, so this is the normal end. Cases
    // that pass the cap expect a receive failure before that point.
    int32_t end = QS::NETWORK_CONNECTION_CLOSED;
};

// Hands out the stream in pieces ending at `cuts`, with one empty read (no data yet)
// between pieces, and reports the stream closed once it is used up.
class ScriptedBytes final : public QS::INetworkByteSource {
public:
    // The stream is kept by reference and must outlive this object. The cuts must ascend and
    // finish with the stream's size, because Read looks for the next cut without checking for the
    // end of the list.
    ScriptedBytes(const Bytes& stream, std::vector<size_t> cuts) : mStream(stream), mCuts(std::move(cuts)) {}

    int32_t Read(uint8_t* into, uint32_t capacity, uint32_t& bytesRead) override
    {
        bytesRead = 0;
        // Tested before the empty read, so the last piece is followed directly by the closed
        // result.
        if (mPos == mStream.size())
            return QS::NETWORK_CONNECTION_CLOSED;
        // One read without data after a piece makes the reader return to its caller with a message
        // half read, as a socket with nothing waiting would. The flag is cleared so that the next
        // read moves on.
        if (mPieceEnded) {
            mPieceEnded = false;
            return QS::NETWORK_NO_ERROR;
        }
        // Steps past the cuts already reached. With cuts 3 and 8 and position 3, the first is
        // passed over and up to 8 - 3 = 5 bytes are on offer.
        while (mCuts[mCut] <= mPos)
            ++mCut;
        bytesRead = static_cast<uint32_t>(std::min<size_t>(capacity, mCuts[mCut] - mPos));
        std::memcpy(into, mStream.data() + mPos, bytesRead);
        mPos += bytesRead;
        // If the capacity was smaller than the piece, the position falls short of the cut and the
        // flag stays false, so the rest of the piece follows without an empty read in between.
        mPieceEnded = mPos == mCuts[mCut];
        return QS::NETWORK_NO_ERROR;
    }

private:
    const Bytes& mStream;
    std::vector<size_t> mCuts;
    size_t mCut = 0;
    size_t mPos = 0;
    bool mPieceEnded = false;
};

class FreshBuffers final : public QS::INetworkBufferSource {
public:
    // Makes a new buffer for each request instead of recycling old ones, so nothing left over from
    // an earlier message can influence a case.
    QS::RCPtr<QS::LNetworkConnectionSendBuffer> TakeBuffer() override
    {
        return QS::RCPtr<QS::LNetworkConnectionSendBuffer>(
            new QS::LNetworkConnectionSendBuffer(QS::NetworkFraming::kMaxDatagramPayload));
    }
};

std::vector<size_t> Whole(size_t size)
{
    return {size};
}

// Gives 1, 2, 3 for a size of 3, so each boundary inside the magic, the header and the payload is
// also a boundary between reads.
std::vector<size_t> OneByteEach(size_t size)
{
    std::vector<size_t> cuts;
    for (size_t end = 1; end <= size; ++end)
        cuts.push_back(end);
    return cuts;
}

// Adds up random piece lengths from 1 to 3000. The seed makes the cuts repeat from run to run,
// though the standard leaves the distribution's algorithm open, so another standard library may
// cut elsewhere.
std::vector<size_t> RandomCuts(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> piece(1, 3000);
    std::vector<size_t> cuts;
    for (size_t end = piece(random); end < size; end += piece(random))
        cuts.push_back(end);
    // The loop stops at the first end that reaches the size, so the size itself is added here,
    // once. For 5000 bytes and pieces of 2000, 2500 and 1000 the cuts are 2000, 4500 and 5000.
    cuts.push_back(size);
    return cuts;
}

// Applied both to the counters under test and to the fresh set they are compared with, so that a
// preset number counts as the starting value and not as a change.
void Prepare(Counters& counters, const ReaderCase& c)
{
    if (c.channel0Received)
        counters.lastReceived[0].store(*c.channel0Received);
}

// Runs the stream through a reader and the acceptance rules as a receive loop does.
void RunStream(const ReaderCase& c, std::vector<size_t> cuts)
{
    // Declared before the reader, which is given a reference to it, and so destroyed after it.
    FreshBuffers buffers;
    QS::LNetworkStreamReader reader(buffers);
    ScriptedBytes source(c.stream, std::move(cuts));
    Counters counters(c.reliable, 1000);
    Prepare(counters, c);
    QS::LNetworkReassembly reassembly;
    std::vector<Delivery> delivered;
    int32_t end = QS::NETWORK_NO_ERROR;
    // Two steps per byte and per piece, and a few to finish, are always enough.
    const size_t stepBound = 4 * c.stream.size() + 100;
    // If the reader makes no progress the loop runs out with the result still NETWORK_NO_ERROR,
    // which differs from the expected end, so the test fails instead of hanging.
    for (size_t step = 0; step < stepBound && end == QS::NETWORK_NO_ERROR; ++step) {
        QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
        end = reader.Step(source, messageRCPtr);
        // A step may succeed without a message, when more bytes are needed or some were skipped.
        // An error leaves the loop through its condition.
        if (end != QS::NETWORK_NO_ERROR || !messageRCPtr)
            continue;
        QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
        bool wakeSender = false;
        // The rules can end the connection too: a join beyond the cap is refused here, after the
        // reader has cut both fragments without complaint. The result goes into the same variable
        // so that the loop stops either way.
        end = QS::AcceptMessage(counters, reassembly, messageRCPtr, deliverRCPtr, wakeSender);
        // Nothing is handed out for a dropped message, an acknowledgement, a resend request or a
        // fragment whose join is not complete yet.
        if (!deliverRCPtr)
            continue;
        // Read from the message handed out, not from the one just received. For a joined message
        // it shows the last fragment's sequence number, as in the case that expects number 1 for
        // fragments 0 and 1.
        const QS::NetworkMessageHeader& header = *deliverRCPtr->GetHeader();
        const auto* payload = static_cast<const uint8_t*>(deliverRCPtr->GetData());
        delivered.push_back({header.Get(QS::NetworkMessageHeader::kChannel),
                             header.Get(QS::NetworkMessageHeader::kSequenceNumber), QS::DeliveredCount(header),
                             Bytes(payload, payload + deliverRCPtr->GetSize())});
    }
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(delivered, c.delivered);

    // Built and prepared exactly like the counters under test, so the starting values need not be
    // repeated here and unnamed counters are compared with what the constructor sets.
    Counters start(c.reliable, 1000);
    Prepare(start, c);
    for (const auto& [name, member] : kAllCounters) {
        for (uint32_t channel = 0; channel < QS::NetworkFraming::kChannelCount; ++channel) {
            uint32_t expected = (start.*member)[channel].load();
            for (const CounterCheck& check : c.counters)
                if (check.counter == member && check.channel == channel)
                    expected = check.value;
            // EXPECT lets the loop go on, so one run reports all the counters that differ, with
            // name and channel.
            EXPECT_EQ((counters.*member)[channel].load(), expected) << name << "[" << channel << "]";
        }
    }
}

std::vector<ReaderCase> Cases()
{
    const Bytes ten = NoMagicPattern(10, 1);
    // Placed behind broken input in many cases: its delivery shows that the reader found the next
    // magic again after skipping.
    const Bytes valid = Write({.channel = 2, .sequence = 0, .payload = ten});
    const Delivery validDelivered = Expect(2, 0, ten);
    // Garbage ending in all but the last byte of the magic, so the search must look at
    // every byte and keep a partial magic across reads.
    const Bytes garbage = Stream({Bytes{'n', 'o', 'i', 's', 'e', 0x13, 0xE1}, Slice(kMagicBytes, 0, 15)});
    // Long enough that it cannot fit in one datagram-sized buffer, so the payload has to be
    // gathered in larger storage.
    const Bytes longPayload = NoMagicPattern(20000, 3);
    const Bytes split = NoMagicPattern(8141, 5);
    const Bytes capPayload = NoMagicPattern(kCap, 9);
    // Sets a sequence number and the count of older payloads carried along: number 2 with history
    // 2 covers 0 to 2. The name does not switch acknowledgement on; a case must also set its
    // reliable flag.
    auto reliable = [](uint32_t channel, uint32_t sequence, Bytes payload, uint32_t history = 0) {
        return Write({.channel = channel, .sequence = sequence, .payload = std::move(payload), .history = history});
    };
    // Fragments use up sequence numbers of their own, apart from their index. An orphan with
    // number 0 and index 1 can therefore be followed by a whole message in numbers 1 and 2, and
    // lastReceived moves on even when a join is spoilt.
    auto fragment = [](uint32_t channel, uint32_t sequence, uint32_t count, uint32_t index, Bytes payload) {
        return Write({.channel = channel,
                      .sequence = sequence,
                      .payload = std::move(payload),
                      .fragmentCount = count,
                      .fragmentIndex = index});
    };
    // Lengths 3, 4 and 5 as well as different seeds, so a swapped or lost payload changes the
    // result.
    const Bytes a = NoMagicPattern(3, 11), b = NoMagicPattern(4, 13), c = NoMagicPattern(5, 17);

    // In the gap cases the number asked for is last received + 1. After 0, number 3 with history 1
    // reaches back to 2, so 1 is missing; after 0xFFFFFFFD, number 1 leaves 0xFFFFFFFE as the
    // first one missing. A history of 0x80000000 on number 0x40000000 reaches back to 0xC0000000
    // after wrapping, which a signed comparison would place before the expected 1, so such a count
    // must be refused before it is used for the gap.
    return {
        {.name = "garbage, then a message: each garbage byte is skipped",
         .stream = Stream({garbage, valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "version 1 is skipped",
         .stream = Stream({Write({.payload = a, .version = 1}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "headerLength 51 is skipped",
         .stream = Stream({Write({.payload = a, .headerLength = 51}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "headerLength 60 without flags is skipped",
         .stream = Stream({Write({.payload = a, .headerLength = 60}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "totalLength below headerLength is skipped",
         .stream = Stream({Write({.payload = {}, .totalLength = 51}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "headerLength 60 with flags: the 8 extra header bytes are dropped",
         .stream = Write({.channel = 3, .sequence = 4, .payload = longPayload, .headerLength = 60, .flags = 1}),
         .delivered = {Expect(3, 4, longPayload)},
         .counters = {{&Counters::lastReceived, 3, 4}}},
        {.name = "headerLength 8192 with flags: the longest header a buffer holds",
         .stream = Stream({Write({.payload = ten, .headerLength = 8192, .flags = 1}), valid}),
         .delivered = {validDelivered, validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "headerLength 8200 with flags fails the checks",
         .stream = Stream({Write({.payload = ten, .headerLength = 8200, .flags = 1}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "two messages back to back, and a header-only one",
         .stream = Stream({Write({.channel = 4, .sequence = 0, .payload = a}),
                           Write({.channel = 4, .sequence = 1, .payload = b}), Write({.channel = 4, .sequence = 2})}),
         .delivered = {Expect(4, 0, a), Expect(4, 1, b), Expect(4, 2, {})},
         .counters = {{&Counters::lastReceived, 4, 2}}},
        {.name = "a payload longer than a datagram is received whole",
         .stream = Stream({Write({.channel = 2, .sequence = 0, .payload = longPayload}),
                           Write({.channel = 2, .sequence = 1, .payload = a})}),
         .delivered = {Expect(2, 0, longPayload), Expect(2, 1, a)},
         .counters = {{&Counters::lastReceived, 2, 1}}},
        {.name = "8141 bytes as fragments of 4071 and 4070 bytes are delivered once",
         .stream = Stream({fragment(0, 0, 2, 0, Slice(split, 0, 4071)), fragment(0, 1, 2, 1, Slice(split, 4071, 4070))}),
         .delivered = {Expect(0, 1, split, -1)},
         .counters = {{&Counters::lastReceived, 0, 1}},
         .reliable = true},
        {.name = "a batch shows its history count",
         .stream = reliable(1, 2, Stream({a, b, c}), 2),
         .delivered = {Expect(1, 2, Stream({a, b, c}), 2)},
         .counters = {{&Counters::lastReceived, 1, 2}},
         .reliable = true},
        {.name = "a repeated sequence number is dropped",
         .stream = Stream({reliable(0, 0, a), reliable(0, 0, b), reliable(0, 1, c)}),
         .delivered = {Expect(0, 0, a), Expect(0, 1, c)},
         .counters = {{&Counters::lastReceived, 0, 1}},
         .reliable = true},
        {.name = "a jump beyond the history is dropped and asks for last received + 1",
         .stream = Stream({reliable(0, 0, a), reliable(0, 3, b, 1), reliable(0, 1, c)}),
         .delivered = {Expect(0, 0, a), Expect(0, 1, c)},
         .counters = {{&Counters::lastReceived, 0, 1}, {&Counters::missingSequence, 0, 1}},
         .reliable = true},
        {.name = "a jump far ahead with a history count that wraps is malformed: dropped untouched",
         .stream = Stream({reliable(0, 0, a), reliable(0, 0x40000000, b, 0x80000000), reliable(0, 1, c)}),
         .delivered = {Expect(0, 0, a), Expect(0, 1, c)},
         .counters = {{&Counters::lastReceived, 0, 1}},
         .reliable = true},
        {.name = "a jump far ahead with a history it carries is dropped and asks for last received + 1",
         .stream = Stream({reliable(0, 0, a), reliable(0, 0x40000000, Stream({b, c}), 1), reliable(0, 1, c)}),
         .delivered = {Expect(0, 0, a), Expect(0, 1, c)},
         .counters = {{&Counters::lastReceived, 0, 1}, {&Counters::missingSequence, 0, 1}},
         .reliable = true},
        {.name = "a history count no batch carries is malformed: more payloads than bytes, past a "
                 "datagram, behind a fragment",
         .stream = Stream({reliable(1, 0, a, 3), reliable(1, 0, NoMagicPattern(8141, 19), 1),
                           Write({.channel = 1, .sequence = 0, .payload = a, .history = 1, .fragmentCount = 2}),
                           Write({.channel = 3, .sequence = 0, .payload = b, .history = 4})}),
         .delivered = {},
         .counters = {},
         .reliable = true},
        {.name = "a retransmitted queue carries as many older payloads as fit a datagram",
         .stream = reliable(0, 35, NoMagicPattern(36 * 3, 23), 35),
         .delivered = {Expect(0, 35, NoMagicPattern(36 * 3, 23), 35)},
         .counters = {{&Counters::lastReceived, 0, 35}},
         .reliable = true},
        {.name = "the very first messages lost: the missing number stays 0",
         .stream = reliable(1, 2, a),
         .delivered = {},
         .counters = {},
         .reliable = true},
        {.name = "acknowledgements and resend requests are never delivered",
         .stream = Stream({Write({.channel = 5, .sequence = 0, .payload = ControlPayload(0, 7)}),
                           Write({.channel = 6, .sequence = 0, .payload = ControlPayload(1, 3)})}),
         .delivered = {},
         .counters = {{&Counters::lastReceived, 5, 0},
                      {&Counters::lastReceived, 6, 0},
                      {&Counters::peerAcknowledged, 0, 7},
                      {&Counters::peerResendRequest, 1, 3}},
         .reliable = true},
        {.name = "channel 7 is dropped before it touches any counter",
         .stream = Stream({Write({.channel = 7, .sequence = 5, .payload = a}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}},
         .reliable = true},
        {.name = "an acknowledgement with a 4-byte payload is dropped",
         .stream = Write({.channel = 5, .sequence = 0, .payload = TestBytes::Words({0})}),
         .delivered = {},
         .counters = {}},
        {.name = "an acknowledgement or resend request naming channel 9 is dropped",
         .stream = Stream({Write({.channel = 5, .sequence = 0, .payload = ControlPayload(9, 7)}),
                           Write({.channel = 6, .sequence = 0, .payload = ControlPayload(9, 3)})}),
         .delivered = {},
         .counters = {}},
        {.name = "an orphan fragment is dropped; a whole fragmented message after it is joined",
         .stream = Stream({fragment(3, 0, 2, 1, a), fragment(3, 1, 2, 0, b), fragment(3, 2, 2, 1, c)}),
         .delivered = {Expect(3, 2, Stream({b, c}), -1)},
         .counters = {{&Counters::lastReceived, 3, 2}}},
        {.name = "fragments out of order spoil the join",
         .stream = Stream({fragment(3, 0, 3, 0, a), fragment(3, 1, 3, 2, b), fragment(3, 2, 3, 1, c),
                           Write({.channel = 3, .sequence = 3, .payload = a})}),
         .delivered = {Expect(3, 3, a)},
         .counters = {{&Counters::lastReceived, 3, 3}}},
        {.name = "a fragment count that changes spoils the join",
         .stream = Stream({fragment(3, 0, 3, 0, a), fragment(3, 1, 2, 1, b)}),
         .delivered = {},
         .counters = {{&Counters::lastReceived, 3, 1}}},
        {.name = "fragments of the two reliable channels interleaved are joined apart",
         .stream = Stream({fragment(0, 0, 2, 0, a), reliable(1, 0, b), fragment(0, 1, 2, 1, c)}),
         .delivered = {Expect(1, 0, b), Expect(0, 1, Stream({a, c}), -1)},
         .counters = {{&Counters::lastReceived, 0, 1}, {&Counters::lastReceived, 1, 0}},
         .reliable = true},
        {.name = "a payload of exactly the cap is delivered",
         .stream = Write({.channel = 2, .sequence = 0, .payload = capPayload}),
         .delivered = {Expect(2, 0, capPayload)},
         .counters = {{&Counters::lastReceived, 2, 0}}},
        {.name = "a payload beyond the cap ends the reading",
         .stream = Stream({valid, Write({.channel = 2, .sequence = 1, .totalLength = 52 + kCap + 1}), valid}),
         .delivered = {validDelivered},
         .counters = {{&Counters::lastReceived, 2, 0}},
         .end = QS::NETWORK_RECEIVE_FAILED},
        {.name = "a join beyond the cap ends the reading",
         .stream = Stream({fragment(3, 0, 2, 0, capPayload), fragment(3, 1, 2, 1, a), valid}),
         .delivered = {},
         .counters = {{&Counters::lastReceived, 3, 1}},
         .end = QS::NETWORK_RECEIVE_FAILED},
        {.name = "sequence numbers across 2^31",
         .stream = Stream({reliable(0, 0x7FFFFFFF, a), reliable(0, 0x80000000, b), reliable(0, 0x80000000, a),
                           reliable(0, 0x80000001, c)}),
         .delivered = {Expect(0, 0x7FFFFFFF, a), Expect(0, 0x80000000, b), Expect(0, 0x80000001, c)},
         .counters = {{&Counters::lastReceived, 0, 0x80000001}},
         .reliable = true,
         .channel0Received = 0x7FFFFFFE},
        {.name = "sequence numbers across 2^32, and a gap across it",
         .stream = Stream({reliable(0, 0xFFFFFFFF, a), reliable(0, 0, b), reliable(0, 0xFFFFFFFF, a),
                           reliable(0, 1, c), reliable(0, 4, a)}),
         .delivered = {Expect(0, 0xFFFFFFFF, a), Expect(0, 0, b), Expect(0, 1, c)},
         .counters = {{&Counters::lastReceived, 0, 1}, {&Counters::missingSequence, 0, 2}},
         .reliable = true,
         .channel0Received = 0xFFFFFFFE},
        {.name = "a gap across 2^32 asks for the first number missing",
         .stream = reliable(0, 1, a),
         .delivered = {},
         .counters = {{&Counters::missingSequence, 0, 0xFFFFFFFE}},
         .reliable = true,
         .channel0Received = 0xFFFFFFFD},
    };
}

// Runs each case five times with fresh state, changing nothing but the cuts. A case that fails
// under some cuts alone points at state carried between reads, one that fails under all of them at
// the rules themselves.
TEST(NetworkStreamReader, DeliversWhatEachStreamCarries)
{
    for (const ReaderCase& c : Cases()) {
        // The trace is attached to failures inside RunStream, which would otherwise not say which
        // case or which way of cutting was running.
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("whole");
            RunStream(c, Whole(c.stream.size()));
        }
        {
            SCOPED_TRACE("one byte per read");
            RunStream(c, OneByteEach(c.stream.size()));
        }
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE("cut at random points, seed " + std::to_string(seed));
            RunStream(c, RandomCuts(c.stream.size(), seed));
        }
    }
}

} // namespace NetworkStreamReaderTests

namespace NetworkStreamReaderTests {

// Hands out its bytes once, then has nothing more waiting.
class OneRead final : public QS::INetworkByteSource {
public:
    explicit OneRead(Bytes bytes) : mBytes(std::move(bytes)) {}
    int32_t Read(uint8_t* into, uint32_t capacity, uint32_t& bytesRead) override
    {
        // Once the bytes are gone this gives 0 with no error, so the peer looks stalled and not
        // closed, which is the state the wait test needs.
        bytesRead = static_cast<uint32_t>(std::min<size_t>(capacity, mBytes.size()));
        std::memcpy(into, mBytes.data(), bytesRead);
        // Removes what was handed out, so a reader with less room than the bytes waiting gets the
        // remainder on its next read.
        mBytes.erase(mBytes.begin(), mBytes.begin() + bytesRead);
        return QS::NETWORK_NO_ERROR;
    }

private:
    Bytes mBytes;
};

// A receive thread waits for the socket exactly when the bytes held cannot make a
// message: it neither spins on a peer that stalls inside a header nor waits with a
// whole message already held.
TEST(NetworkStreamReader, WaitsOnlyWhenTheBytesHeldCannotMakeAMessage)
{
    // 52 + 6 = 58 bytes, and the second message has 59. The slices below follow from that: 10
    // bytes stop inside the magic, 20 after one word of the header, and 55 after 3 of the 6
    // payload bytes.
    const Bytes first = Write({.channel = 2, .sequence = 0, .payload = NoMagicPattern(6, 1)});
    const Bytes second = Write({.channel = 2, .sequence = 1, .payload = NoMagicPattern(7, 2)});
    struct Row {
        const char* name;
        Bytes bytes;
        std::vector<uint32_t> sequencesCut; // by steps that read nothing more
        bool waitsAfter;
    };
    const Row rows[] = {
        {"a part of the magic", Slice(first, 0, 10), {}, true},
        {"the magic and a part of the fixed fields", Slice(first, 0, 20), {}, true},
        {"a header and a part of its payload", Slice(first, 0, 55), {}, true},
        {"two whole messages from one read", Stream({first, second}), {0, 1}, true},
        {"a whole message and a part of the next", Stream({first, Slice(second, 0, 30)}), {0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreshBuffers buffers;
        QS::LNetworkStreamReader reader(buffers);
        // A new reader holds no bytes, so a receive thread has to wait before its first step.
        EXPECT_TRUE(reader.NeedsWait());
        OneRead source(row.bytes);
        std::vector<uint32_t> cut;
        // Five steps leave room to read the bytes, cut up to two messages and then try again with
        // nothing new. The later steps must return no error and no message.
        for (int step = 0; step < 5; ++step) {
            QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
            ASSERT_EQ(reader.Step(source, messageRCPtr), QS::NETWORK_NO_ERROR);
            if (messageRCPtr) {
                cut.push_back(messageRCPtr->GetHeader()->Get(QS::NetworkMessageHeader::kSequenceNumber));
                // The next message, already held, is cut without waiting for the socket.
                if (cut.size() < row.sequencesCut.size()) {
                    EXPECT_FALSE(reader.NeedsWait());
                }
            }
        }
        EXPECT_EQ(cut, row.sequencesCut);
        // Checked after the held messages are used up. What remains is at most an incomplete
        // message, so spinning on the source could not help.
        EXPECT_EQ(reader.NeedsWait(), row.waitsAfter);
    }
}

} // namespace NetworkStreamReaderTests

namespace NetworkStreamReaderTests {

// Half-joined messages count against the bytes a connection may hold of its peer's:
// a join that would pass the cap is refused as out of memory, so that the reading
// ends, and a join that ends (whole, spoilt or let go) gives its bytes back.
TEST(NetworkAcceptance, HalfJoinedMessagesCountAgainstTheHeldBytes)
{
    // 65536 bytes. Three fragments of 20000 bytes come to 60000 and fit, a fourth would bring
    // 80000, and that leaves some room for what is charged beyond the payload.
    constexpr uint64_t kCapBytes = 64 * 1024;
    const Bytes part = NoMagicPattern(20000, 29);
    // The sequence number equals the index, so numbers start again within a channel. That works
    // here because the counters are created with acknowledgement off and repeated numbers are not
    // dropped.
    auto fragment = [&](uint32_t channel, uint32_t index) {
        return Write(
            {.channel = channel, .sequence = index, .payload = part, .fragmentCount = 2, .fragmentIndex = index});
    };
    // One join grows and is whole, one is spoilt; three fit under the cap, a fourth
    // does not.
    const Bytes stream = Stream({fragment(3, 0), fragment(3, 1), fragment(2, 0), fragment(4, 0), fragment(4, 5),
                                 fragment(0, 0), fragment(1, 0), fragment(4, 0)});

    // Shared by reference count between the test and the reassembly, so the total can still be
    // read after the reassembly is gone.
    QS::RCPtr<QS::LNetworkHeldBytes> heldRCPtr(new QS::LNetworkHeldBytes(kCapBytes));
    FreshBuffers buffers;
    QS::LNetworkStreamReader reader(buffers);
    ScriptedBytes source(stream, Whole(stream.size()));
    Counters counters(false, 0);
    std::vector<uint64_t> heldAfter;
    std::vector<uint32_t> deliveredChannels;
    int32_t end = QS::NETWORK_NO_ERROR;
    {
        // Lives in a block of its own, so that it is destroyed with three joins still open before
        // the last check reads the total.
        QS::LNetworkReassembly reassembly(heldRCPtr);
        for (size_t step = 0; step < 100 && end == QS::NETWORK_NO_ERROR; ++step) {
            QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
            end = reader.Step(source, messageRCPtr);
            if (end != QS::NETWORK_NO_ERROR || !messageRCPtr)
                continue;
            QS::RCPtr<QS::LNetworkConnectionSendBuffer> deliverRCPtr;
            bool wakeSender = false;
            end = QS::AcceptMessage(counters, reassembly, messageRCPtr, deliverRCPtr, wakeSender);
            // This reassembly is the sole user of the shared total, so its own count and the total
            // must agree after each message, including the refused one.
            EXPECT_EQ(heldRCPtr->GetHeld(), reassembly.GetHeldBytes());
            EXPECT_LE(heldRCPtr->GetHeld(), kCapBytes);
            // Recorded before the loop condition sees the result, so the refused eighth message
            // leaves an entry as well.
            heldAfter.push_back(heldRCPtr->GetHeld());
            if (deliverRCPtr)
                deliveredChannels.push_back(deliverRCPtr->GetHeader()->Get(QS::NetworkMessageHeader::kChannel));
        }
        EXPECT_EQ(end, QS::NETWORK_OBJECT_OUT_OF_MEMORY);
        // Ends the test here if messages are missing, as the next line reads the first entry.
        ASSERT_EQ(heldAfter.size(), 8u);
        // The charge for one open join is measured, not written down, since it includes more than
        // the 20000 payload bytes. The later expectations are multiples of it.
        const uint64_t one = heldAfter[0];
        EXPECT_GT(one, part.size());
        // In order: channel 3 opens and completes (one, 0), 2 and 4 open (one, 2 * one), index 5
        // of a count of 2 spoils channel 4 (one), 0 and 1 open (2 * one, 3 * one), and the refused
        // fragment leaves 3 * one unchanged.
        EXPECT_EQ(heldAfter, (std::vector<uint64_t>{one, 0, one, 2 * one, one, 2 * one, 3 * one, 3 * one}))
            << "joined on 3 gives its bytes back, and so does the spoilt join on 4; the last finds no room";
        EXPECT_EQ(deliveredChannels, std::vector<uint32_t>{3});
    }
    EXPECT_EQ(heldRCPtr->GetHeld(), 0u) << "a reassembly let go gives back what it held";
}

} // namespace NetworkStreamReaderTests
