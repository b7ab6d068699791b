// The messages between DeviceHandle and the driver host, byte for byte, the requests
// the host refuses to read, and how a socket's messages are received.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/DeviceIo.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"

namespace DriverHostTest {
namespace WireTests {

using namespace Platform::Posix;

// Compares encoded messages with bytes written out by hand before decoding them, so an encoder and
// decoder that err alike still fail. A request is five little-endian words (kind, code, input
// length, output length, handle count), then the handle values, the input and the output. A reply
// is three words (status, information, output length), then the output. The decoders take limits
// from their caller and refuse whatever breaks them. The packet test then sends messages over a
// socket pair and checks what each receive hands back.
TEST(DeviceIoWire, ARequestIsLaidOutWordByWord)
{
    const uint32_t handles[1] = {0x0A0B0C0D};
    const uint8_t input[3] = {0x11, 0x22, 0x33};
    const uint8_t output[2] = {0x44, 0x55};
    const std::vector<uint8_t> expected = {
        2, 0, 0, 0,             // control
        3, 0, 0x2F, 0,          // code 0x2F0003
        3, 0, 0, 0,             // input length
        2, 0, 0, 0,             // output length
        1, 0, 0, 0,             // one handle
        0x0D, 0x0C, 0x0B, 0x0A, // its value
        0x11, 0x22, 0x33, 0x44, 0x55,
    };
    const std::vector<uint8_t> bytes = EncodeRequest(WireKind::Control, 0x2F0003, handles, input, output);
    EXPECT_EQ(bytes, expected);
    WireRequest request;
    // After the bytes come the number of descriptors received with them, which has to agree with
    // the one handle, then the buffer limit and the most handles allowed.
    ASSERT_TRUE(DecodeRequest(bytes, 1, 64, 8, request));
    EXPECT_EQ(request.kind, WireKind::Control);
    EXPECT_EQ(request.code, 0x2F0003u);
    EXPECT_EQ(request.handles, std::vector<uint32_t>{0x0A0B0C0D});
    EXPECT_EQ(std::vector<uint8_t>(request.input.begin(), request.input.end()), std::vector<uint8_t>(input, input + 3));
    EXPECT_EQ(std::vector<uint8_t>(request.output.begin(), request.output.end()), std::vector<uint8_t>(output, output + 2));
}

TEST(DeviceIoWire, AReplyCarriesStatusInformationAndTheWholeOutput)
{
    const uint8_t output[2] = {9, 8};
    const std::vector<uint8_t> expected = {0x23, 0, 0, 0xC0, 4, 0, 0, 0, 2, 0, 0, 0, 9, 8};
    // The status goes out low byte first, as 23 00 00 C0. Information is 4 while only 2 output
    // bytes follow: the two are carried independently.
    const std::vector<uint8_t> bytes = EncodeReply(int32_t(0xC0000023), 4, output);
    EXPECT_EQ(bytes, expected);
    WireReply reply;
    ASSERT_TRUE(DecodeReply(bytes, 2, reply));
    EXPECT_EQ(reply.status, int32_t(0xC0000023));
    EXPECT_EQ(reply.information, 4u);
    EXPECT_FALSE(DecodeReply(bytes, 1, reply)); // more output than the caller's buffer
    // The header promises two output bytes and only one follows.
    EXPECT_FALSE(DecodeReply({bytes.begin(), bytes.end() - 1}, 2, reply));
}

TEST(DeviceIoWire, RequestsThatAreNotWholeOrTooLargeAreRefused)
{
    // 28 bytes in all: a header of 20, no handles, 4 of input and 4 of output. The cases are
    // mostly small changes to it.
    const std::vector<uint8_t> good = EncodeRequest(WireKind::Control, 1, {}, std::vector<uint8_t>(4), std::vector<uint8_t>(4));
    // Overwrites one header word in a copy, low byte first. The offsets used are 0 for the kind, 8
    // for the input length, 12 for the output length and 16 for the handle count.
    auto withWord = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t descriptors;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // In the wrapping case, 0xFFFFFFFC plus the output length of 4 comes to 0 in 32 bits, so a
    // narrow sum would look small. Nine handles with nine descriptors agree with each other but
    // pass the limit of 8.
    const Case cases[] = {
        {"shorter than a header", {2, 0, 0, 0, 1}, 0},
        {"unknown kind", withWord(0, 4), 0},
        {"kind 0", withWord(0, 0), 0},
        {"a byte too many", longer, 0},
        {"a byte too few", {good.begin(), good.end() - 1}, 0},
        {"input length past the message", withWord(8, 5), 0},
        {"lengths that wrap when added", withWord(8, 0xFFFFFFFC), 0},
        {"input over the limit", withWord(12, 0x10001), 0},
        {"descriptors without handles", good, 1},
        {"handles without descriptors", withWord(16, 1), 0},
        {"too many handles", withWord(16, 9), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireRequest request;
        EXPECT_FALSE(DecodeRequest(c.bytes, c.descriptors, Platform::kDeviceIoMaxBuffer, 8, request));
    }
}

// An empty message is a message, told from the end of the connection; what does not
// fit is refused by what did not fit, and the connection carries on.
TEST(PacketSocket, EachMessageIsReceivedOnItsOwn)
{
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so one receive takes one message and the cases can
    // share the pair in turn.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const int event = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    const int one[1] = {event};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::span<const int> descriptors;
        size_t maxDescriptors;
        ReceiveResult result;
        size_t bytesReceived;
        size_t descriptorsReceived;
    };
    // The room is 4 bytes throughout: four fit, five are refused. A refusal hands back nothing at
    // all, not even the single byte that would have fitted beside an unwanted descriptor.
    const Case cases[] = {
        {"an empty message", {}, {}, 0, ReceiveResult::Message, 0, 0},
        {"a whole message", {1, 2, 3, 4}, {}, 0, ReceiveResult::Message, 4, 0},
        {"longer than the room", {1, 2, 3, 4, 5}, {}, 0, ReceiveResult::Truncated, 0, 0},
        {"a descriptor none was asked for", {1}, one, 0, ReceiveResult::TooManyDescriptors, 0, 0},
        {"an empty message with one", {}, one, 0, ReceiveResult::TooManyDescriptors, 0, 0},
        {"a descriptor asked for", {}, one, 1, ReceiveResult::Message, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SendPacket(pair[0], c.bytes, c.descriptors));
        std::vector<uint8_t> bytes;
        std::vector<int> descriptors;
        EXPECT_EQ(ReceivePacket(pair[1], 4, c.maxDescriptors, bytes, descriptors), c.result);
        EXPECT_EQ(bytes.size(), c.bytesReceived);
        EXPECT_EQ(descriptors.size(), c.descriptorsReceived);
        // A received descriptor is a new one that belongs to the receiver, so it is closed here,
        // while `event` stays open for the next case.
        for (int fd : descriptors)
            ::close(fd);
    }
    ::close(pair[0]);
    std::vector<uint8_t> bytes;
    std::vector<int> descriptors;
    // The sizes would be zero for an empty message too; only the result tells the closed
    // connection apart.
    EXPECT_EQ(ReceivePacket(pair[1], 4, 0, bytes, descriptors), ReceiveResult::Closed);
    ::close(pair[1]);
    ::close(event);
}

} // namespace WireTests
} // namespace DriverHostTest
