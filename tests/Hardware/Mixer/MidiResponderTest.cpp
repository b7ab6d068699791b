// The simulated mixer's MIDI: the calibration request and its reply, echo, what the
// device makes of malformed packets from the host, its crossfader's reports and the
// answers that wait for it, and the demo's hand that plays a calibration by itself.
#include <gtest/gtest.h>

#include "Hardware/Mixer/MidiResponder.h"

namespace Hardware {
namespace MidiResponderTests {

using Bytes = std::vector<uint8_t>;

// F0 00 00 17 00 25 0E 00 01 00 F7 as the host's coder packs it, on cable `cable`.
Bytes CalibrationRequest(uint8_t cable = 0)
{
    // The cable number fills the high half of a packet's first byte and the code index the low
    // half: cable 2 gives 0x24 and 0x26. Index 4 carries three bytes of a system-exclusive message
    // that goes on, index 6 the last two, so the eleven bytes split 3 + 3 + 3 + 2 and one zero
    // pads the last packet.
    const uint8_t c = uint8_t(cable << 4);
    return {uint8_t(c | 4), 0xF0, 0x00, 0x00, uint8_t(c | 4), 0x17, 0x00, 0x25,
            uint8_t(c | 4), 0x0E, 0x00, 0x01, uint8_t(c | 6), 0x00, 0xF7, 0x00};
}

// The expected answer, F0 00 00 17 0D 00 02 00, the result and F7. Ten bytes split 3 + 3 + 3 + 1,
// so the last packet has code index 5 and two zeros of padding.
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
    // 0x01 is the result a new responder gives before SetCalibrationResult is called.
    EXPECT_EQ(Receive(responder, CalibrationRequest()), Reply(0x01));
    responder.SetCalibrationResult(0x00);
    EXPECT_EQ(Receive(responder, CalibrationRequest(2)), Reply(0x00, 2)) << "on the cable it came on";
    EXPECT_EQ(responder.CalibrationRequests(), 2u);

    // Split over two transfers, as a full transfer may cut it.
    const Bytes request = CalibrationRequest();
    // Eight bytes are two whole packets but only the first six bytes of the message. The responder
    // has to keep them between calls, since the second call brings just the rest.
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
    // Slicing the request makes two of the cases: dropping the first four bytes removes the packet
    // with F0, and dropping the last byte leaves three bytes of the packet that carries F7. The
    // note case puts a channel message on the same cable between two pieces of the request.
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
        // The same responder gets a good request after the bad bytes, which shows that no
        // half-collected message is left behind to spoil it.
        EXPECT_EQ(Receive(responder, request), Reply(0x01)) << "and is ready for the next request";
    }
}

// The message opens with the same six bytes as the request, F0 00 00 17 00 25, and then repeats
// the last three up to 30,000 bytes before F7 ends it. The responder must find that end to be able
// to answer the request that follows.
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
    // A note-on on cable 0 and a note-off on cable 1, so the echo is also seen to keep the cable
    // number.
    const Bytes notes = {0x09, 0x90, 0x40, 0x7F, 0x18, 0x80, 0x40, 0x00};
    EXPECT_TRUE(Receive(responder, notes).empty()) << "echo is off at first";
    responder.SetEcho(true);
    Bytes truncated = notes;
    // Nine bytes now, of which the first eight come back.
    truncated.push_back(0x09);
    EXPECT_EQ(Receive(responder, truncated), notes) << "a trailing partial packet is not a packet";
    Bytes expected = CalibrationRequest();
    const Bytes reply = Reply(0x01);
    // With echo on, the request itself comes back first and the reply follows it in the same
    // result.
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

// Steps of 16 down from 127 reach 15 after seven steps. One more would pass the left end, so the
// ninth packet is 0.
const Bytes kSweep = Concat({FaderPacket(127), FaderPacket(111), FaderPacket(95), FaderPacket(79), FaderPacket(63),
                             FaderPacket(47), FaderPacket(31), FaderPacket(15), FaderPacket(0)});

TEST(MidiResponder, ReportsEveryCrossfaderMove)
{
    MidiResponder responder;
    // A new responder's crossfader stands in the middle of 0 to 127.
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
    // One more than the largest fader position, so a step with this value can't be mistaken for a
    // move.
    constexpr int kSweepStep = 128;
    struct Case {
        const char* name;
        uint8_t result;
        bool answered;
        CalibrationTiming timing;
        std::vector<int> steps;
        int answeredAt; // the step whose packets end with the answer; -1 for none
    };
    // A pass is the right end followed by the left end, whatever lies between. In "the left end
    // counts only after the right end", the 0 at step 1 has no right end before it; 127 and 0 at
    // steps 2 and 3 make the first pass; the zeros at steps 4 and 6 add nothing; 127 and 0 at
    // steps 7 and 8 make the second, so the answer comes at step 8. A fader already at 127 when
    // the request arrives counts as having reached the right end.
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
            // Stays empty for a request, which yields no packets of its own unless the answer is
            // due at that step.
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
            // The answer comes behind the fader packets of the move that completes the second
            // pass, in the same result.
            if (int(i) == c.answeredAt)
                expected = Concat({expected, Reply(c.result)});
            EXPECT_EQ(got, expected);
        }
        // An answer is still owed only if one is to be given, it waits for sweeps and the steps
        // never completed two passes. That holds for the case whose passes came before the
        // request.
        EXPECT_EQ(responder.CalibrationPending(),
                  c.answered && c.timing == CalibrationTiming::AfterTwoSweeps && c.answeredAt < 0);
    }
}

// What the demo's hand sent, by the frame (counted from 1) it was sent in.
struct Move {
    uint32_t frame;
    Bytes bytes;
    // Comparing two lists of moves thus checks the timing as well as the packets.
    bool operator==(const Move&) const = default;
};

// Frame numbers start again at 1 with each call, so they count from whatever the test did just
// before it. Frames that send nothing leave no entry.
std::vector<Move> RunFrames(MidiResponder& responder, uint32_t frames)
{
    std::vector<Move> moves;
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        Bytes bytes = responder.Frame();
        if (!bytes.empty())
            moves.push_back({frame, std::move(bytes)});
    }
    return moves;
}

// From a request on: two sweeps in the steps of SweepFader, the answer with the
// second's last move, then the wander up from the left end.
std::vector<Move> DemoCalibration(uint8_t result)
{
    using R = MidiResponder;
    std::vector<Move> moves;
    // The first packet is due in this very frame, not the one after it.
    uint32_t frame = R::kDemoLeadInFrames;
    for (int sweep = 0; sweep < 2; ++sweep) {
        // The loop below has already added one step after the last move. Taking it off again puts
        // the second sweep kDemoReturnFrames after the first sweep's final packet.
        if (sweep == 1)
            frame += R::kDemoReturnFrames - R::kDemoStepFrames;
        for (uint8_t value : {127, 111, 95, 79, 63, 47, 31, 15, 0}) {
            moves.push_back({frame, FaderPacket(value)});
            frame += R::kDemoStepFrames;
        }
    }
    // Two sweeps of nine moves fill indices 0 to 17, so the answer is joined to index 17. The
    // tests below rely on that number.
    moves.back().bytes = Concat({moves.back().bytes, Reply(result)});
    // Goes back to the last move itself, as the loop left the count one step beyond it.
    frame = moves.back().frame;
    for (uint8_t value : {8, 16}) {
        frame += R::kDemoWanderFrames;
        moves.push_back({frame, FaderPacket(value)});
    }
    return moves;
}

TEST(MidiResponderDemo, EachRequestIsFollowedByTwoSweepsTheAnswerAndSlowMoves)
{
    MidiResponder responder;
    responder.SetDemo(true);
    EXPECT_TRUE(RunFrames(responder, 5000).empty()) << "the hand waits for a request";
    EXPECT_EQ(responder.FaderPosition(), 64);

    EXPECT_TRUE(Receive(responder, CalibrationRequest()).empty()) << "the answer waits for the sweeps";
    const std::vector<Move> expected = DemoCalibration(0x01);
    // Running right after the request makes the frame numbers match those of DemoCalibration,
    // which count from the request too.
    EXPECT_EQ(RunFrames(responder, expected.back().frame), expected);
    EXPECT_FALSE(responder.CalibrationPending());

    // A request during the wander starts again, and so does one during the sweeps: the
    // answer comes only with the second sweep after the latest request.
    responder.SetCalibrationResult(0x00);
    EXPECT_TRUE(Receive(responder, CalibrationRequest()).empty());
    const std::vector<Move> failure = DemoCalibration(0x00);
    // Index 10 is the second move of the second sweep, so the next request cuts in after one full
    // pass. The eleven moves up to there hold no answer yet.
    EXPECT_EQ(RunFrames(responder, failure[10].frame), std::vector<Move>(failure.begin(), failure.begin() + 11));
    EXPECT_TRUE(Receive(responder, CalibrationRequest()).empty());
    // The whole sequence runs again from its lead-in, so the pass made before this request isn't
    // counted.
    EXPECT_EQ(RunFrames(responder, failure.back().frame), failure);
    EXPECT_EQ(responder.CalibrationRequests(), 3u);
}

TEST(MidiResponderDemo, TheWanderTurnsAtEachEndAndStartsFromWhereAHandLeftIt)
{
    using R = MidiResponder;
    MidiResponder responder;
    responder.SetDemo(true);
    Receive(responder, CalibrationRequest());
    const std::vector<Move> calibration = DemoCalibration(0x01);
    // Stops at the second sweep's last move, just before the wander begins.
    RunFrames(responder, calibration[17].frame);
    ASSERT_EQ(responder.FaderPosition(), 0);

    std::vector<uint8_t> values;
    // One move per kDemoWanderFrames gives the 40 values compared below.
    for (const Move& move : RunFrames(responder, 40 * R::kDemoWanderFrames)) {
        ASSERT_EQ(move.bytes.size(), 4u);
        values.push_back(move.bytes[3]);
    }
    std::vector<uint8_t> expected;
    // Fifteen values up and the right end make 16, fifteen down and the left end make 32, and the
    // last loop adds 8 to 64. The steps stay 8 wide except at the ends, where the move is cut
    // short: 120 to 127 and 7 to 0.
    for (int v = 8; v < 127; v += 8)
        expected.push_back(uint8_t(v)); // 8 ... 120
    expected.push_back(127);
    for (int v = 119; v > 0; v -= 8)
        expected.push_back(uint8_t(v)); // 119 ... 7
    expected.push_back(0);
    for (int v = 8; expected.size() < 40; v += 8)
        expected.push_back(uint8_t(v));
    EXPECT_EQ(values, expected);

    // A hand's move (the host's fader command) is where the wander goes on from.
    responder.MoveFader(100);
    const std::vector<Move> next = RunFrames(responder, R::kDemoWanderFrames);
    ASSERT_EQ(next.size(), 1u);
    // The wander was on its way up at 64 and keeps that direction, so 100 becomes 108.
    EXPECT_EQ(next[0].bytes, FaderPacket(108));
}

TEST(MidiResponderDemo, TheAnswerFollowsWhatTheMixerIsToldAndDemoOffStopsTheHand)
{
    MidiResponder responder;
    responder.SetDemo(true);
    responder.SetCalibrationAnswered(false);
    Receive(responder, CalibrationRequest());
    std::vector<Move> unanswered = DemoCalibration(0x01);
    // Index 17 is the move that would carry the answer; here it has to be the bare fader packet.
    unanswered[17].bytes = FaderPacket(0);
    EXPECT_EQ(RunFrames(responder, unanswered.back().frame), unanswered) << "the hand moves, no answer comes";

    responder.SetDemo(false);
    EXPECT_TRUE(RunFrames(responder, 5000).empty());
    responder.SetCalibrationAnswered(true);
    EXPECT_TRUE(Receive(responder, CalibrationRequest()).empty()) << "demo mode left the answer after two sweeps";
    // With the hand stopped nothing makes the two passes, so the request stays without an answer.
    EXPECT_TRUE(RunFrames(responder, 5000).empty());
}

} // namespace MidiResponderTests
} // namespace Hardware
