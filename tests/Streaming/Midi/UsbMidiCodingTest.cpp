// The USB-MIDI coder, both ways. Written bytes become the event packets of the USB
// Device Class Definition for MIDI Devices (byte 0 the code index number, then
// three MIDI bytes); packets read from the device become time-stamped messages in
// an input client's ring. Every expected packet is written out by hand.
#include <gtest/gtest.h>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/UsbMidiCodes.h"
#include "Streaming/Midi/UsbMidiTransfers.h"
#include "tests/Streaming/Midi/MidiTestSupport.h"

namespace Streaming {
namespace UsbMidiCodingTests {

using namespace MidiTest;

// One row of the encode test. Each row gets a new hub and client, so a status byte or an open
// system-exclusive message carries over between the writes of a row but never into the next row.
// The port is drained once, after the last write, so the packets are listed in the order they
// leave the port, whichever write they came from.
struct EncodeCase {
    const char* name;
    std::vector<Bytes> writes; // one client's writes, in order
    // Four bytes each, padding zeros included, since all four are compared. An empty list means
    // that nothing may be sent.
    std::vector<Bytes> packets;
};

// In "running status" the second note, 40 00, has no status byte, so the coder repeats 90 and
// sends 09 90 40 00. System exclusive goes out in threes under code 04, and the last packet's code
// tells how many bytes it closes with: 05 one, 06 two, 07 three. Six bytes therefore give 04 F0 7E
// 7F and 07 06 01 F7. A message cut short is closed with the bytes it has and no F7 is added: F0
// 01 before another F0 becomes 06 F0 01 00. A data byte with no status to belong to travels alone
// under 0F.
const EncodeCase kEncodeCases[] = {
    {"note on", {{0x90, 0x40, 0x7F}}, {{0x09, 0x90, 0x40, 0x7F}}},
    {"note off on channel 3", {{0x82, 0x3C, 0x40}}, {{0x08, 0x82, 0x3C, 0x40}}},
    {"running status", {{0x90, 0x40, 0x7F, 0x40, 0x00}}, {{0x09, 0x90, 0x40, 0x7F}, {0x09, 0x90, 0x40, 0x00}}},
    {"running status over two writes", {{0x90, 0x40, 0x7F}, {0x41, 0x7F}},
     {{0x09, 0x90, 0x40, 0x7F}, {0x09, 0x90, 0x41, 0x7F}}},
    {"a message split over two writes", {{0x90, 0x40}, {0x7F}}, {{0x09, 0x90, 0x40, 0x7F}}},
    {"poly pressure, control change, pitch bend",
     {{0xA1, 0x3C, 0x10, 0xB0, 0x07, 0x64, 0xE3, 0x00, 0x40}},
     {{0x0A, 0xA1, 0x3C, 0x10}, {0x0B, 0xB0, 0x07, 0x64}, {0x0E, 0xE3, 0x00, 0x40}}},
    {"two-byte channel messages", {{0xC5, 0x10, 0xD0, 0x20, 0x21}},
     {{0x0C, 0xC5, 0x10, 0x00}, {0x0D, 0xD0, 0x20, 0x00}, {0x0D, 0xD0, 0x21, 0x00}}},
    {"system common", {{0xF1, 0x20, 0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF6}},
     {{0x02, 0xF1, 0x20, 0x00}, {0x03, 0xF2, 0x01, 0x02}, {0x02, 0xF3, 0x05, 0x00}, {0x05, 0xF6, 0x00, 0x00}}},
    {"real-time bytes", {{0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF}},
     {{0x0F, 0xF8, 0, 0}, {0x0F, 0xFA, 0, 0}, {0x0F, 0xFB, 0, 0}, {0x0F, 0xFC, 0, 0}, {0x0F, 0xFE, 0, 0},
      {0x0F, 0xFF, 0, 0}}},
    {"a clock inside a note goes first", {{0x90, 0x40, 0xF8, 0x7F}},
     {{0x0F, 0xF8, 0x00, 0x00}, {0x09, 0x90, 0x40, 0x7F}}},
    {"a clock between status and data of a split message", {{0x90}, {0xF8, 0x40, 0x7F}},
     {{0x0F, 0xF8, 0x00, 0x00}, {0x09, 0x90, 0x40, 0x7F}}},
    {"system exclusive of six bytes", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
     {{0x04, 0xF0, 0x7E, 0x7F}, {0x07, 0x06, 0x01, 0xF7}}},
    {"system exclusive of four bytes", {{0xF0, 0x01, 0x02, 0xF7}}, {{0x04, 0xF0, 0x01, 0x02}, {0x05, 0xF7, 0, 0}}},
    {"system exclusive of five bytes", {{0xF0, 0x01, 0x02, 0x03, 0xF7}},
     {{0x04, 0xF0, 0x01, 0x02}, {0x06, 0x03, 0xF7, 0x00}}},
    {"empty system exclusive", {{0xF0, 0xF7}}, {{0x06, 0xF0, 0xF7, 0x00}}},
    {"system exclusive of three bytes", {{0xF0, 0x01, 0xF7}}, {{0x07, 0xF0, 0x01, 0xF7}}},
    {"system exclusive over three writes", {{0xF0, 0x01}, {0x02}, {0x03, 0xF7}},
     {{0x04, 0xF0, 0x01, 0x02}, {0x06, 0x03, 0xF7, 0x00}}},
    {"end byte in a write of its own", {{0xF0}, {0xF7}}, {{0x06, 0xF0, 0xF7, 0x00}}},
    {"the calibration request", {{0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7}},
     {{0x04, 0xF0, 0x00, 0x00}, {0x04, 0x17, 0x00, 0x25}, {0x04, 0x0E, 0x00, 0x01}, {0x06, 0x00, 0xF7, 0x00}}},
    {"a clock inside system exclusive stays out of it", {{0xF0, 0x01, 0xF8, 0x02, 0xF7}},
     {{0x0F, 0xF8, 0x00, 0x00}, {0x04, 0xF0, 0x01, 0x02}, {0x05, 0xF7, 0x00, 0x00}}},
    {"system exclusive cut short by a status", {{0xF0, 0x01, 0x02, 0x90, 0x40, 0x7F}},
     {{0x07, 0xF0, 0x01, 0x02}, {0x09, 0x90, 0x40, 0x7F}}},
    {"system exclusive cut short by another start", {{0xF0, 0x01, 0xF0, 0x02, 0xF7}},
     {{0x06, 0xF0, 0x01, 0x00}, {0x07, 0xF0, 0x02, 0xF7}}},
    {"system exclusive clears running status", {{0x90, 0x40, 0x7F, 0xF0, 0xF7, 0x41}},
     {{0x09, 0x90, 0x40, 0x7F}, {0x06, 0xF0, 0xF7, 0x00}, {0x0F, 0x41, 0x00, 0x00}}},
    // Malformed input: each is handled without harm to its neighbours.
    {"a stray data byte", {{0x40, 0x90, 0x40, 0x7F}}, {{0x0F, 0x40, 0x00, 0x00}, {0x09, 0x90, 0x40, 0x7F}}},
    {"system common clears running status", {{0x90, 0x40, 0x7F, 0xF6, 0x40}},
     {{0x09, 0x90, 0x40, 0x7F}, {0x05, 0xF6, 0x00, 0x00}, {0x0F, 0x40, 0x00, 0x00}}},
    {"a status discards an unfinished message", {{0x90, 0x40, 0xB0, 0x07, 0x64}}, {{0x0B, 0xB0, 0x07, 0x64}}},
    {"a stray end of exclusive", {{0xF7, 0x90, 0x40, 0x7F}}, {{0x05, 0xF7, 0x00, 0x00}, {0x09, 0x90, 0x40, 0x7F}}},
    {"undefined status bytes carry nothing", {{0xF4, 0xF5, 0x90, 0xF9, 0x40, 0xFD, 0x7F}},
     {{0x09, 0x90, 0x40, 0x7F}}},
    {"an unfinished message waits for more", {{0x90, 0x40}}, {}},
    {"an empty write", {{}}, {}},
};

TEST(UsbMidiEncode, WrittenBytesBecomeEventPackets)
{
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.name);
        HubFixture f;
        RecordingSink sink;
        MidiOutputClient* client = f.state.AddOutputClient(&sink, 0);
        ASSERT_NE(client, nullptr);
        // The times rise with the index, so time order and write order agree. For the empty write
        // the vector's data pointer may be null, with a length of 0, and the call must still not
        // fail.
        for (size_t i = 0; i < c.writes.size(); ++i)
            ASSERT_GE(client->Write(100 + i, c.writes[i].data(), uint32_t(c.writes[i].size())), 0);
        std::vector<Bytes> packets = Drain(f.hub, 0);
        // Fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(packets.size(), c.packets.size());
        for (size_t i = 0; i < packets.size(); ++i)
            EXPECT_EQ(Hex(packets[i]), Hex(c.packets[i])) << "packet " << i;
        f.state.RemoveOutputClient(client);
    }
}

// Code 04 needs three bytes and code 06 would end the message, so two bytes left over from an
// unfinished message can't be sent yet. Here F0 01 02 goes out and 03 04 are held. The second
// write supplies 05, which completes 04 03 04 05, and F7 is then left alone as 05 F7 00 00.
TEST(UsbMidiEncode, OpenSystemExclusiveIsNotPackedPastTheEndOfAWrite)
{
    HubFixture f;
    RecordingSink sink;
    MidiOutputClient* client = f.state.AddOutputClient(&sink, 0);
    const Bytes first = {0xF0, 0x01, 0x02, 0x03, 0x04};
    const Bytes second = {0x05, 0xF7};
    ASSERT_EQ(client->Write(10, first.data(), uint32_t(first.size())), 1);
    std::vector<Bytes> packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 1u) << "03 04 wait: they may not be the end";
    EXPECT_EQ(Hex(packets[0]), "04 F0 01 02");
    EXPECT_EQ(sink.released.size(), 1u) << "03 04 were read ahead, so the first buffer is free";

    // Another client's earlier note waits behind the message that has begun.
    RecordingSink otherSink;
    // The note's time, 5, is earlier than both system-exclusive writes, so by time alone it would
    // go first. Sent between F0 and F7, its status byte would cut the message short, so the port
    // stays with the client whose message is open.
    MidiOutputClient* other = f.state.AddOutputClient(&otherSink, 0);
    const Bytes note = {0x80, 0x40, 0x00};
    ASSERT_EQ(other->Write(5, note.data(), 3), 0);
    EXPECT_TRUE(Drain(f.hub, 0).empty());

    ASSERT_EQ(client->Write(20, second.data(), uint32_t(second.size())), 1);
    packets = Drain(f.hub, 0);
    // The held note is the third packet: the F7 frees the port for the other client, with no
    // further write needed.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(Hex(packets[0]), "04 03 04 05");
    EXPECT_EQ(Hex(packets[1]), "05 F7 00 00");
    EXPECT_EQ(Hex(packets[2]), "08 80 40 00");
    ASSERT_EQ(sink.released.size(), 2u);
    // The owner gets back the very pointers it passed to Write, in the order written, so a buffer
    // has to stay valid until its release is reported.
    EXPECT_EQ(sink.released[0], first.data());
    EXPECT_EQ(sink.released[1], second.data());
    f.state.RemoveOutputClient(client);
    f.state.RemoveOutputClient(other);
}

// F0 01 02 fills a packet exactly and leaves while the message is still open. When the program
// change then cuts the message short, no byte is left to close it with, and the closing codes
// carry at least one, so only the program change may follow. In the table's one-write case the
// status is seen before the packet leaves, and the same three bytes go out as 07.
TEST(UsbMidiEncode, SystemExclusiveCutShortAfterAFullPacketSendsNoEmptyPiece)
{
    HubFixture f;
    RecordingSink sink;
    MidiOutputClient* client = f.state.AddOutputClient(&sink, 0);
    const Bytes sysEx = {0xF0, 0x01, 0x02};
    const Bytes program = {0xC0, 0x05};
    client->Write(10, sysEx.data(), 3);
    std::vector<Bytes> packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0]), "04 F0 01 02") << "still open: more may follow";
    client->Write(20, program.data(), 2);
    packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0]), "0C C0 05 00");
    f.state.RemoveOutputClient(client);
}

TEST(UsbMidiEncode, CodeTables)
{
    struct Row {
        uint8_t status;
        uint8_t cin;
    };
    // For channel messages the code is the upper half of the status byte, so 0x9F gives 9 whatever
    // the channel. 0xF0 has no code of its own, because a system-exclusive packet's code depends
    // on how many bytes it holds and whether it ends the message.
    const Row rows[] = {{0x00, kNoCodeIndex}, {0x7F, kNoCodeIndex}, {0x80, 8},  {0x9F, 9},  {0xA0, 10},
                        {0xB5, 11},           {0xC0, 12},           {0xDF, 13}, {0xE0, 14}, {0xF0, kNoCodeIndex},
                        {0xF1, 2},            {0xF2, 3},            {0xF3, 2},  {0xF4, kNoCodeIndex},
                        {0xF5, kNoCodeIndex}, {0xF6, 5},            {0xF7, 5},  {0xF8, 15}, {0xF9, kNoCodeIndex},
                        {0xFA, 15},           {0xFD, kNoCodeIndex}, {0xFE, 15}, {0xFF, 15}};
    for (const Row& row : rows)
        EXPECT_EQ(UsbMidiCodeIndex(row.status), row.cin) << Hex({row.status});
    // Indexed by code index number. The zeros for 0 and 1 match the decoder, which drops packets
    // with those codes.
    const uint32_t counts[16] = {0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1};
    for (uint8_t cin = 0; cin < 16; ++cin)
        EXPECT_EQ(UsbMidiByteCount(cin), counts[cin]) << "CIN " << int(cin);
}

// One row of the decode test. In the expected messages the last field is true for a message that
// fits one packet and false for system-exclusive data, even when its F7 has arrived.
struct DecodeCase {
    const char* name;
    Bytes usb;                     // what one bulk read brought
    std::vector<Received> port0;   // what the client of input port 0 reads
};

// Larger than 32 bits on purpose: a time cut to its lower half would read back as 5.
constexpr uint64_t kTime = 0x1'0000'0005;

// The upper half of a packet's first byte is the cable, the lower half the code: 0x19 is a note on
// for cable 1, which port 0 must not see. The code also sets how many bytes count, so 0C C0 05 00
// yields C0 05 without the padding. Only whole packets are taken: of seven bytes the first four
// make a message and the other three are dropped.
const DecodeCase kDecodeCases[] = {
    {"note on", {0x09, 0x90, 0x40, 0x7F}, {{kTime, {0x90, 0x40, 0x7F}, true}}},
    {"two messages", {0x09, 0x90, 0x40, 0x7F, 0x08, 0x80, 0x40, 0x00},
     {{kTime, {0x90, 0x40, 0x7F}, true}, {kTime, {0x80, 0x40, 0x00}, true}}},
    {"two-byte messages", {0x0C, 0xC0, 0x05, 0x00, 0x02, 0xF3, 0x01, 0x00, 0x03, 0xF2, 0x01, 0x02},
     {{kTime, {0xC0, 0x05}, true}, {kTime, {0xF3, 0x01}, true}, {kTime, {0xF2, 0x01, 0x02}, true}}},
    {"single bytes", {0x0F, 0xF8, 0x00, 0x00, 0x05, 0xF6, 0x00, 0x00},
     {{kTime, {0xF8}, true}, {kTime, {0xF6}, true}}},
    {"system exclusive", {0x04, 0xF0, 0x7E, 0x7F, 0x07, 0x06, 0x01, 0xF7},
     {{kTime, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false}}},
    {"system exclusive ending in one byte", {0x04, 0xF0, 0x01, 0x02, 0x05, 0xF7, 0x00, 0x00},
     {{kTime, {0xF0, 0x01, 0x02, 0xF7}, false}}},
    {"the calibration reply",
     {0x04, 0xF0, 0x00, 0x00, 0x04, 0x17, 0x0D, 0x00, 0x04, 0x02, 0x00, 0x01, 0x05, 0xF7, 0x00, 0x00},
     {{kTime, {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0xF7}, false}}},
    {"cable 1 is input port 1", {0x19, 0x90, 0x40, 0x7F, 0x08, 0x80, 0x40, 0x00}, {{kTime, {0x80, 0x40, 0x00}, true}}},
    // Malformed input from the device.
    {"reserved code index numbers", {0x00, 0x90, 0x40, 0x7F, 0x01, 0x11, 0x22, 0x33, 0x09, 0x90, 0x41, 0x7F},
     {{kTime, {0x90, 0x41, 0x7F}, true}}},
    {"a truncated last packet", {0x09, 0x90, 0x40, 0x7F, 0x08, 0x80, 0x40}, {{kTime, {0x90, 0x40, 0x7F}, true}}},
    {"less than a packet", {0x09, 0x90, 0x40}, {}},
    {"a system-exclusive piece without its start", {0x04, 0x01, 0x02, 0x03}, {{kTime, {0x01, 0x02, 0x03}, false}}},
};

TEST(UsbMidiDecode, EventPacketsBecomeTimeStampedMessages)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        // Two input ports, both with an active client, so that the packet for cable 1 has
        // somewhere to go.
        HubFixture f(1, 2);
        RecordingSink sink0, sink1;
        MidiInputClient* port0 = f.state.AddInputClient(&sink0, 0);
        MidiInputClient* port1 = f.state.AddInputClient(&sink1, 1);
        f.state.SetInputActive(port0, true);
        f.state.SetInputActive(port1, true);
        // True even for the rows that deliver nothing, such as three stray bytes: malformed data
        // is not a reason to stop.
        EXPECT_TRUE(DeliverUsbMidiPackets(f.hub, kTime, c.usb.data(), uint32_t(c.usb.size())));
        EXPECT_EQ(ReadAll(port0), c.port0);
        f.state.RemoveInputClient(port0);
        f.state.RemoveInputClient(port1);
    }
}

TEST(UsbMidiDecode, PacketsWithoutAnActiveClientAreRefused)
{
    HubFixture f;
    RecordingSink sink;
    MidiInputClient* client = f.state.AddInputClient(&sink, 0);
    const Bytes usb = {0x09, 0x90, 0x40, 0x7F};
    EXPECT_FALSE(DeliverUsbMidiPackets(f.hub, kTime, usb.data(), 4)) << "the device object then stops MIDI";
    f.state.SetInputActive(client, true);
    EXPECT_TRUE(DeliverUsbMidiPackets(f.hub, kTime, usb.data(), 4));
    f.state.RemoveInputClient(client);
}

// The sink's answer decides where a message goes: 0 means the owner has dealt with it, 1 puts it
// in the ring. The three deliveries are a note taken by the owner, a system-exclusive piece that
// is kept, and a note that finds the ring occupied.
TEST(UsbMidiDecode, TheOwnerIsOfferedAMessageWhileTheRingIsEmpty)
{
    HubFixture f;
    RecordingSink sink;
    MidiInputClient* client = f.state.AddInputClient(&sink, 0);
    f.state.SetInputActive(client, true);
    const Bytes note = {0x09, 0x90, 0x40, 0x7F};
    const Bytes piece = {0x04, 0xF0, 0x01, 0x02};

    sink.immediateAnswer = 0; // the owner takes it
    DeliverUsbMidiPackets(f.hub, kTime, note.data(), 4);
    ASSERT_EQ(sink.immediate.size(), 1u);
    EXPECT_EQ(sink.immediate[0], (Received{kTime, {0x90, 0x40, 0x7F}, true}));
    EXPECT_FALSE(client->HasReadable());
    EXPECT_EQ(sink.dataAvailable, 0);

    sink.immediateAnswer = 1; // the owner wants it kept
    DeliverUsbMidiPackets(f.hub, kTime, piece.data(), 4);
    EXPECT_EQ(sink.immediate.back(), (Received{kTime, {0xF0, 0x01, 0x02}, false}));
    EXPECT_EQ(sink.dataAvailable, 1);
    // With the ring no longer empty the next message goes straight into it.
    DeliverUsbMidiPackets(f.hub, kTime, note.data(), 4);
    // Still 2 and 1: the third message was neither offered nor announced, since the owner already
    // knows there is something to read.
    EXPECT_EQ(sink.immediate.size(), 2u);
    EXPECT_EQ(sink.dataAvailable, 1);
    // Counts the message the owner took as well as the two that were stored.
    EXPECT_EQ(client->DeliveryCount(), 3u);
    EXPECT_FALSE(client->DeliveryInProgress());
    EXPECT_EQ(ReadAll(client).size(), 2u);
    f.state.RemoveInputClient(client);
}

// A system-exclusive message waits in the ring until its end is read; data that
// continues it after a reader took everything so far is news to the owner again.
TEST(UsbMidiDecode, TheOwnerIsToldWhenTheRingHasSomethingToReadAgain)
{
    HubFixture f;
    RecordingSink sink;
    MidiInputClient* client = f.state.AddInputClient(&sink, 0);
    f.state.SetInputActive(client, true);
    const Bytes start = {0x04, 0xF0, 0x01, 0x02, 0x04, 0x03, 0x04, 0x05};
    const Bytes end = {0x07, 0x06, 0x07, 0xF7};

    DeliverUsbMidiPackets(f.hub, kTime, start.data(), uint32_t(start.size()));
    EXPECT_EQ(sink.dataAvailable, 1) << "once, as the ring began to fill";
    EXPECT_EQ(ReadAll(client), (std::vector<Received>{{kTime, {0xF0, 0x01, 0x02, 0x03, 0x04, 0x05}, false}}));
    // Delivered 10 later, yet the read below expects kTime: the rest of a message keeps the time
    // of its start.
    DeliverUsbMidiPackets(f.hub, kTime + 10, end.data(), uint32_t(end.size()));
    EXPECT_EQ(sink.dataAvailable, 2);
    EXPECT_EQ(sink.immediate.size(), 1u) << "the unfinished message still holds the ring";
    EXPECT_EQ(ReadAll(client), (std::vector<Received>{{kTime, {0x06, 0x07, 0xF7}, false}}));
    f.state.RemoveInputClient(client);
}

TEST(UsbMidiDecode, AnEndlessSysExNobodyReadsHoldsBoundedMemory)
{
    HubFixture f;
    RecordingSink sink;
    MidiInputClient* client = f.state.AddInputClient(&sink, 0);
    f.state.SetInputActive(client, true);
    const uint32_t chunkTag = Kernel::MakeTag('B', 'x', 'S', 'w');
    // Memory is compared with this starting value, so whatever else already uses the tag doesn't
    // count.
    const size_t before = Kernel::PoolBytesInUse(chunkTag);
    const Bytes start = {0x04, 0xF0, 0x11, 0x22};
    DeliverUsbMidiPackets(f.hub, kTime, start.data(), 4);
    Bytes read;
    // 128 packets make 512 bytes, of which 384 are MIDI data.
    for (int i = 0; i < 128; ++i)
        read.insert(read.end(), {0x04, 0x11, 0x22, 0x33});
    for (int n = 0; n < 2000; ++n) // a megabyte of data, about 750 KiB of it MIDI bytes
        ASSERT_TRUE(DeliverUsbMidiPackets(f.hub, kTime, read.data(), uint32_t(read.size())));
    const Bytes end = {0x05, 0xF7, 0x00, 0x00};
    DeliverUsbMidiPackets(f.hub, kTime, end.data(), 4);
    EXPECT_LT(Kernel::PoolBytesInUse(chunkTag) - before, 80u * 1024) << "capped near 64 KiB unread";
    Bytes message; // read in pieces
    for (const Received& piece : ReadAll(client)) {
        EXPECT_FALSE(piece.complete);
        message.insert(message.end(), piece.bytes.begin(), piece.bytes.end());
    }
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.front(), 0xF0);
    EXPECT_EQ(message.back(), 0xF7) << "the end still arrives, so the message is retired";
    // The extra byte is the F7, which is let in even when the ring is at its cap.
    EXPECT_LE(message.size(), 64u * 1024 + 1);
    EXPECT_FALSE(client->HasReadable());
    f.state.RemoveInputClient(client);
}

} // namespace UsbMidiCodingTests
} // namespace Streaming
