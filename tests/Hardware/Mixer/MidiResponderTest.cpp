// The simulated mixer's MIDI: the calibration request and its reply, echo, and
// what the device makes of malformed packets from the host.
#include <gtest/gtest.h>

#include "Hardware/Mixer/MidiResponder.h"

namespace Hardware {
namespace {

using Bytes = std::vector<uint8_t>;

// F0 00 00 17 00 25 0E 00 01 00 F7 as the host's coder packs it, on cable `cable`.
Bytes CalibrationRequest(uint8_t cable = 0)
{
    const uint8_t c = uint8_t(cable << 4);
    return {uint8_t(c | 4), 0xF0, 0x00, 0x00, uint8_t(c | 4), 0x17, 0x00, 0x25,
            uint8_t(c | 4), 0x0E, 0x00, 0x01, uint8_t(c | 6), 0x00, 0xF7, 0x00};
}

Bytes Reply(uint8_t result, uint8_t cable = 0)
{
    const uint8_t c = uint8_t(cable << 4);
    return {uint8_t(c | 4), 0xF0, 0x00, 0x00, uint8_t(c | 4), 0x17, 0x0D, 0x00,
            uint8_t(c | 4), 0x02, 0x00, result, uint8_t(c | 5), 0xF7, 0x00, 0x00};
}

Bytes Receive(MidiResponder& responder, const Bytes& bytes)
{
    return responder.Receive(bytes.data(), uint32_t(bytes.size()));
}

TEST(MidiResponder, AnswersTheCalibrationRequest)
{
    MidiResponder responder;
    EXPECT_EQ(Receive(responder, CalibrationRequest()), Reply(0x01));
    responder.SetCalibrationResult(0x00);
    EXPECT_EQ(Receive(responder, CalibrationRequest(2)), Reply(0x00, 2)) << "on the cable it came on";
    EXPECT_EQ(responder.CalibrationRequests(), 2u);

    // Split over two transfers, as a full transfer may cut it.
    const Bytes request = CalibrationRequest();
    EXPECT_TRUE(responder.Receive(request.data(), 8).empty());
    EXPECT_EQ(responder.Receive(request.data() + 8, 8), Reply(0x00));
}

TEST(MidiResponder, IgnoresWhatIsNotTheRequest)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Bytes request = CalibrationRequest();
    const Case cases[] = {
        {"another system-exclusive message", {0x04, 0xF0, 0x7E, 0x7F, 0x07, 0x06, 0x01, 0xF7}},
        {"the request cut short by a note",
         {0x04, 0xF0, 0x00, 0x00, 0x04, 0x17, 0x00, 0x25, 0x09, 0x90, 0x40, 0x7F, 0x04, 0x0E, 0x00, 0x01, 0x06,
          0x00, 0xF7, 0x00}},
        {"its pieces on two cables",
         {0x04, 0xF0, 0x00, 0x00, 0x14, 0x17, 0x00, 0x25, 0x04, 0x0E, 0x00, 0x01, 0x06, 0x00, 0xF7, 0x00}},
        {"its end without its start", Bytes(request.begin() + 4, request.end())},
        {"the request with a truncated end", Bytes(request.begin(), request.end() - 1)},
        {"reserved code index numbers", {0x00, 0xF0, 0x00, 0x00, 0x01, 0x17, 0x00, 0x25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiResponder responder;
        EXPECT_TRUE(Receive(responder, c.bytes).empty());
        EXPECT_EQ(responder.CalibrationRequests(), 0u);
        EXPECT_EQ(Receive(responder, request), Reply(0x01)) << "and is ready for the next request";
    }
}

TEST(MidiResponder, AnOverlongMessageIsFollowedToItsEndWithoutGrowing)
{
    MidiResponder responder;
    Bytes big = {0x04, 0xF0, 0x00, 0x00};
    for (int i = 0; i < 10'000; ++i)
        big.insert(big.end(), {0x04, 0x17, 0x00, 0x25});
    big.insert(big.end(), {0x05, 0xF7, 0x00, 0x00});
    EXPECT_TRUE(Receive(responder, big).empty());
    EXPECT_EQ(Receive(responder, CalibrationRequest()), Reply(0x01));
}

TEST(MidiResponder, EchoSendsBackWholePacketsUnchanged)
{
    MidiResponder responder;
    const Bytes notes = {0x09, 0x90, 0x40, 0x7F, 0x18, 0x80, 0x40, 0x00};
    EXPECT_TRUE(Receive(responder, notes).empty()) << "echo is off at first";
    responder.SetEcho(true);
    Bytes truncated = notes;
    truncated.push_back(0x09);
    EXPECT_EQ(Receive(responder, truncated), notes) << "a trailing partial packet is not a packet";
    Bytes expected = CalibrationRequest();
    const Bytes reply = Reply(0x01);
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(Receive(responder, CalibrationRequest()), expected);
}

} // namespace
} // namespace Hardware
