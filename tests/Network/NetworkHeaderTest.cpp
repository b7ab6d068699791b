// The message header and the greetings against bytes laid out by hand from the wire
// format: every field little-endian at its fixed offset.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Common/NetworkMessageHeader.h"

namespace NetworkHeaderTests {

using QS::NetworkMessageHeader;
namespace Framing = QS::NetworkFraming;

// Checks the bytes that the header and greeting code produces against arrays written out by hand,
// so a changed layout fails here even when writer and reader still agree with each other.
// StorageBytes gives the message tests one contiguous copy of header and payload, and
// ControlMessage builds on it for messages whose payload is two numbers. The remaining tests set,
// damage, shorten or lengthen a bare header or a greeting and check what is still accepted. Each
// test builds its own data, so their order does not matter. MAGIC is a macro because its sixteen
// comma-separated bytes have to splice into a braced initializer list.
#define MAGIC 0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42, 0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E

// Ends at header length plus payload size, not at the capacity, so the spare bytes of a rounded-up
// block stay out of the comparison. A 10-byte payload gives 62 bytes.
std::vector<uint8_t> StorageBytes(const QS::LNetworkConnectionSendBuffer& buffer)
{
    return {buffer.GetStorage(), buffer.GetStorage() + Framing::kHeaderLength + buffer.GetSize()};
}

// A control message as the sender thread builds one: channel 5 or 6 and an 8-byte
// payload of a channel and a sequence number.
std::vector<uint8_t> ControlMessage(uint32_t controlChannel, uint32_t channel, uint32_t sequence)
{
    QS::LNetworkConnectionSendBuffer buffer(Framing::kControlPayloadLength);
    // Reset is given the payload length alone and adds the header itself: 8 becomes a totalLength
    // of 60.
    buffer.GetHeader()->Reset(controlChannel, Framing::kControlPayloadLength);
    auto* payload = static_cast<uint8_t*>(buffer.GetData());
    for (int i = 0; i < 4; ++i) {
        // Shifting the value, rather than copying its memory, puts the low byte first on any host:
        // 0x81020304 becomes 04 03 02 81.
        payload[i] = static_cast<uint8_t>(channel >> (8 * i));
        payload[4 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    }
    return StorageBytes(buffer);
}

TEST(NetworkMessageHeader, PlainMessageOnChannelTwo)
{
    QS::LNetworkConnectionSendBuffer buffer(10);
    buffer.GetHeader()->Reset(2, 10);
    // A non-zero filler makes the boundary visible: the header has to end at byte 51 and the
    // payload has to start at byte 52.
    std::memset(buffer.GetData(), 0xAA, 10);

    const std::vector<uint8_t> expected = {
        MAGIC,
        0x3E, 0x00, 0x00, 0x00, // totalLength 62
        0x34, 0x00, 0x00, 0x00, // headerLength 52
        0x02, 0x00, 0x00, 0x00, // version 2
        0x00, 0x00, 0x00, 0x00, // flags
        0x02, 0x00, 0x00, 0x00, // channel 2
        0x00, 0x00, 0x00, 0x00, // sequenceNumber 0
        0x00, 0x00, 0x00, 0x00, // historyCount
        0x00, 0x00, 0x00, 0x00, // fragmentCount
        0x00, 0x00, 0x00, 0x00, // fragmentIndex
        0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
    };
    EXPECT_EQ(StorageBytes(buffer), expected);
    EXPECT_TRUE(buffer.GetHeader()->HasMagic());
}

TEST(NetworkMessageHeader, AcknowledgementAndResendRequest)
{
    const std::vector<uint8_t> acknowledgement = {
        MAGIC,
        0x3C, 0x00, 0x00, 0x00, // totalLength 60
        0x34, 0x00, 0x00, 0x00, // headerLength 52
        0x02, 0x00, 0x00, 0x00, // version 2
        0x00, 0x00, 0x00, 0x00, // flags
        0x05, 0x00, 0x00, 0x00, // channel 5
        0x00, 0x00, 0x00, 0x00, // sequenceNumber
        0x00, 0x00, 0x00, 0x00, // historyCount
        0x00, 0x00, 0x00, 0x00, // fragmentCount
        0x00, 0x00, 0x00, 0x00, // fragmentIndex
        0x01, 0x00, 0x00, 0x00, // acknowledged channel 1
        0x04, 0x03, 0x02, 0x81, // highest in-order sequence number 0x81020304
    };
    // The acknowledged number travels in the payload. The header's own sequenceNumber stays 0, as
    // Reset left it.
    EXPECT_EQ(ControlMessage(5, 1, 0x81020304u), acknowledgement);

    const std::vector<uint8_t> resendRequest = {
        MAGIC,
        0x3C, 0x00, 0x00, 0x00, // totalLength 60
        0x34, 0x00, 0x00, 0x00, // headerLength 52
        0x02, 0x00, 0x00, 0x00, // version 2
        0x00, 0x00, 0x00, 0x00, // flags
        0x06, 0x00, 0x00, 0x00, // channel 6
        0x00, 0x00, 0x00, 0x00, // sequenceNumber
        0x00, 0x00, 0x00, 0x00, // historyCount
        0x00, 0x00, 0x00, 0x00, // fragmentCount
        0x00, 0x00, 0x00, 0x00, // fragmentIndex
        0x00, 0x00, 0x00, 0x00, // channel 0
        0x07, 0x00, 0x00, 0x00, // first missing sequence number 7
    };
    // Channel 0 is an ordinary value here, so the first payload word is legitimately all zeros.
    EXPECT_EQ(ControlMessage(6, 0, 7), resendRequest);
}

#undef MAGIC

TEST(NetworkMessageHeader, FieldsAreLittleEndianAtTheirOffsets)
{
    struct Case {
        NetworkMessageHeader::Field field;
        size_t offset;
    };
    const Case kCases[] = {
        {NetworkMessageHeader::kTotalLength, 16},    {NetworkMessageHeader::kHeaderLength, 20},
        {NetworkMessageHeader::kVersion, 24},        {NetworkMessageHeader::kFlags, 28},
        {NetworkMessageHeader::kChannel, 32},        {NetworkMessageHeader::kSequenceNumber, 36},
        {NetworkMessageHeader::kHistoryCount, 40},   {NetworkMessageHeader::kFragmentCount, 44},
        {NetworkMessageHeader::kFragmentIndex, 48},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.offset);
        NetworkMessageHeader header{};
        // Four different bytes with the top bit set: a swapped order, a wrong offset or a
        // sign-extended read would each give a different result.
        header.Set(c.field, 0xF1E2D3C4u);
        // Every other byte is expected to stay zero, so a write that spills into a neighbouring
        // field fails as well.
        std::array<uint8_t, 52> expected{};
        expected[c.offset] = 0xC4;
        expected[c.offset + 1] = 0xD3;
        expected[c.offset + 2] = 0xE2;
        expected[c.offset + 3] = 0xF1;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), header.bytes));
        EXPECT_EQ(header.Get(c.field), 0xF1E2D3C4u);
    }
}

TEST(NetworkMessageHeader, ResetClearsEveryFieldAndAnyOneMagicByteBreaksIt)
{
    NetworkMessageHeader header{};
    EXPECT_FALSE(header.HasMagic());
    // Dirty every byte first. On a zeroed header, a Reset that skipped a field would go unnoticed.
    std::memset(header.bytes, 0xFF, sizeof(header.bytes));
    header.Reset(0, 0);
    // An empty payload still counts the header, so the smallest total is 52, not 0.
    EXPECT_EQ(header.Get(NetworkMessageHeader::kTotalLength), 52u);
    EXPECT_EQ(header.Get(NetworkMessageHeader::kFlags), 0u);
    EXPECT_EQ(header.Get(NetworkMessageHeader::kSequenceNumber), 0u);
    EXPECT_EQ(header.Get(NetworkMessageHeader::kFragmentIndex), 0u);
    // Stops the test here if the magic is missing, because the loop below would then pass without
    // proving anything.
    ASSERT_TRUE(header.HasMagic());
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each round keeps exactly one byte wrong, so a comparison that skipped
        // byte i would be caught at that i.
        NetworkMessageHeader broken = header;
        broken.bytes[i] ^= 0x01;
        EXPECT_FALSE(broken.HasMagic());
    }
}

TEST(NetworkGreetings, StreamHelloAndDatagramOffer)
{
    const std::array<uint8_t, 16> hello = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF,
                                           0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x33};
    EXPECT_EQ(Framing::kStreamHello, hello);

    // The first 15 bytes match the stream hello and the sixteenth is 0x34 instead of 0x33, which
    // is what tells the two greetings apart. The port follows with its low byte first: 51000 is
    // 0xC738, stored as 38 C7.
    const std::array<uint8_t, 18> offer = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF, 0x84,
                                           0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x34, 0x38, 0xC7};
    EXPECT_EQ(Framing::MakeDatagramOffer(51000), offer);
}

TEST(NetworkGreetings, ReadDatagramOfferTakesOnlyAWholeOfferNamingAPort)
{
    const auto offer = [](uint16_t port) {
        // The fixed-size array becomes a vector so that the cases below can shorten or lengthen
        // it.
        const auto bytes = Framing::MakeDatagramOffer(port);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    auto shortOffer = offer(51000);
    shortOffer.pop_back();
    auto longOffer = offer(51000);
    longOffer.push_back(0);
    // The stream hello's last prefix byte in place of the offer's.
    auto wrongPrefix = offer(51000);
    wrongPrefix[15] = 0x33;
    auto wrongFirst = offer(51000);
    wrongFirst[0] = 0x23;

    struct Case {
        std::string_view name;
        std::vector<uint8_t> bytes;
        bool accepted;
        uint16_t port;
    };
    // Length, prefix and port are each broken on their own, so a refusal points at one check. Port
    // 0 comes in a well-formed 18-byte offer: MakeDatagramOffer builds it, and it is the reader
    // that refuses it. Ports 1 and 65535 are the ends of the accepted range.
    const Case kCases[] = {
        {"port 51000", offer(51000), true, 51000},
        {"port 1", offer(1), true, 1},
        {"port 65535", offer(65535), true, 65535},
        {"17 bytes", shortOffer, false, 0},
        {"19 bytes", longOffer, false, 0},
        {"port 0", offer(0), false, 0},
        {"stream hello prefix", wrongPrefix, false, 0},
        {"wrong first byte", wrongFirst, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // 4242 is not the port of any case, so a refused offer that still wrote to the output
        // would show.
        uint16_t port = 4242;
        EXPECT_EQ(Framing::ReadDatagramOffer(c.bytes, port), c.accepted);
        EXPECT_EQ(port, c.accepted ? c.port : 4242) << "a refused offer leaves the port alone";
    }
}

} // namespace NetworkHeaderTests
