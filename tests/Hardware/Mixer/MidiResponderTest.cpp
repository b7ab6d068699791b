// The simulated mixer's MIDI: the calibration request and its reply, echo, what the
// device makes of malformed packets from the host, and its crossfader's reports and
// the answers that wait for it.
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

// Control change 8 on channel 16 as the device packs it: cable 0, code index 0xB.
Bytes FaderPacket(uint8_t value) { return {0x0B, 0xBF, 0x08, value}; }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kSweep = Concat({FaderPacket(127), FaderPacket(111), FaderPacket(95), FaderPacket(79), FaderPacket(63),
                             FaderPacket(47), FaderPacket(31), FaderPacket(15), FaderPacket(0)});

TEST(MidiResponder, ReportsEveryCrossfaderMove)
{
    MidiResponder responder;
    EXPECT_EQ(responder.FaderPosition(), 64);
    EXPECT_EQ(responder.MoveFader(64), FaderPacket(64)) << "a move to where it stands is still reported";
    EXPECT_EQ(responder.MoveFader(0), FaderPacket(0));
    EXPECT_EQ(responder.MoveFader(200), FaderPacket(127)) << "no further than the right end";
    EXPECT_EQ(responder.SweepFader(), kSweep);
    EXPECT_EQ(responder.FaderPosition(), 0);
}

TEST(MidiResponder, AnswersCalibrationAtOnceOrAfterTwoPassesOrNotAtAll)
{
    // A step: the request (value < 0), a sweep (value > 127) or a move to the value.
    constexpr int kRequest = -1;
    constexpr int kSweepStep = 128;
    struct Case {
        const char* name;
        uint8_t result;
        bool answered;
        CalibrationTiming timing;
        std::vector<int> steps;
        int answeredAt; // the step whose packets end with the answer; -1 for none
    };
    const Case cases[] = {
        {"success at once", 0x01, true, CalibrationTiming::AtOnce, {kRequest, kSweepStep}, 0},
        {"failure at once", 0x00, true, CalibrationTiming::AtOnce, {kRequest}, 0},
        {"no answer", 0x01, false, CalibrationTiming::AtOnce, {kRequest, kSweepStep, kSweepStep}, -1},
        {"no answer after sweeps either", 0x01, false, CalibrationTiming::AfterTwoSweeps,
         {kRequest, kSweepStep, kSweepStep, kSweepStep}, -1},
        {"success with the second sweep", 0x01, true, CalibrationTiming::AfterTwoSweeps,
         {kRequest, kSweepStep, kSweepStep, kSweepStep}, 2},
        {"failure with the second sweep", 0x00, true, CalibrationTiming::AfterTwoSweeps,
         {kRequest, kSweepStep, kSweepStep}, 2},
        {"passes made by hand, by way of the middle", 0x01, true, CalibrationTiming::AfterTwoSweeps,
         {kRequest, 127, 0, 127, 64, 30, 0}, 6},
        {"the left end counts only after the right end", 0x01, true, CalibrationTiming::AfterTwoSweeps,
         {kRequest, 0, 127, 0, 0, 64, 0, 127, 0}, 8},
        {"standing at the right end when asked", 0x01, true, CalibrationTiming::AfterTwoSweeps,
         {127, kRequest, 0, 127, 0}, 4},
        {"passes before the request do not count", 0x01, true, CalibrationTiming::AfterTwoSweeps,
         {kSweepStep, kSweepStep, kRequest, 64, kSweepStep}, -1},
        {"a new request counts its passes afresh", 0x01, true, CalibrationTiming::AfterTwoSweeps,
         {kRequest, kSweepStep, kRequest, kSweepStep, kSweepStep}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiResponder responder;
        responder.SetCalibrationResult(c.result);
        responder.SetCalibrationAnswered(c.answered);
        responder.SetCalibrationTiming(c.timing);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const int step = c.steps[i];
            Bytes expected;
            Bytes got;
            if (step == kRequest) {
                got = Receive(responder, CalibrationRequest());
            } else if (step == kSweepStep) {
                got = responder.SweepFader();
                expected = kSweep;
            } else {
                got = responder.MoveFader(uint8_t(step));
                expected = FaderPacket(uint8_t(step));
            }
            if (int(i) == c.answeredAt)
                expected = Concat({expected, Reply(c.result)});
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(responder.CalibrationPending(),
                  c.answered && c.timing == CalibrationTiming::AfterTwoSweeps && c.answeredAt < 0);
    }
}

} // namespace
} // namespace Hardware
