/*
 * Checks the sample copying and metering kernels against results worked out separately. A model
 * converts one sample at a time to predict what a run copy must leave, and a plain walk over the
 * channels does the same for finding a logical channel. The list tests then map the channels of
 * several blocks onto another list and look for recognisable bytes at the destination. The run
 * tests compare whole destination buffers, so stray writes show up as well as wrong samples.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Streaming/Kernels/BlockCopy.h"
#include "tests/Streaming/Support/SampleModel.h"

namespace Streaming {
namespace BlockCopyTests {

// Throws when no model has the code, so a case with an unsupported format fails loudly instead of
// being compared with the wrong model.
const Model::FormatModel& ModelOf(uint32_t code)
{
    for (const auto& f : Model::Formats())
        if (f.code == code)
            return f;
    throw std::logic_error("no model for format");
}

// Uses the low eight bits of one draw per byte. The generator is passed by reference, so
// successive buffers differ, while the fixed seed in the test makes them the same on every run.
std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random)
{
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// What BlockCopy must leave in the destination, channel by channel from the model.
std::vector<uint8_t> ExpectedRunCopy(uint32_t frames, bool mix, const ChannelRun& s, const std::vector<uint8_t>& source,
                                     const ChannelRun& d, std::vector<uint8_t> destination, const Gain* gains)
{
    // The destination came in by value with its old contents: mixing needs them as the addend, and
    // whatever lies outside the run has to come back unchanged.
    const auto& sm = ModelOf(s.format);
    const auto& dm = ModelOf(d.format);
    // The narrower run sets the number of channels, so 6 source channels into a run of 3 copy 3.
    for (uint32_t c = 0; c < std::min(s.channelCount, d.channelCount); ++c) {
        // Unity is handed to the model as no gain at all, so a unity channel is expected to match
        // the plain conversion exactly.
        const int64_t* gain = gains && gains[c] != kUnityGain ? &gains[c] : nullptr;
        // A sample sits at (frame x channels per frame + first channel + c) x bytes per sample. In
        // a 14-channel, 32-bit frame with first channel 4, frame 2 and c = 1 give (28 + 4 + 1) x 4
        // = byte 132.
        for (uint32_t f = 0; f < frames; ++f)
            Model::ModelSample(sm, &source[(size_t(f) * s.frameChannels + s.firstChannel + c) * sm.bytes], dm,
                               &destination[(size_t(f) * d.frameChannels + d.firstChannel + c) * dm.bytes],
                               mix ? Model::Operation::Mix : Model::Operation::Copy, gain);
    }
    return destination;
}

// A run is given as format, channels per frame, first channel and channel count, so {kFormatInt32,
// 14, 4, 2} means channels 4 and 5 of 14. Gains are indexed from the start of the run, not by
// channel in the frame, and an empty list stands for no gains.
struct RunCase {
    const char* name;
    uint32_t frames;
    bool mix;
    ChannelRun source;
    ChannelRun destination;
    std::vector<Gain> gains;
};

// A case with gains needs one for each channel of the shorter run, because the model reads
// gains[c] for all of them.
const RunCase kRunCases[] = {
    {"whole frames, same format", 48, false, {kFormatInt32, 14, 0, 14}, {kFormatInt32, 14, 0, 14}, {}},
    {"whole frames, 16 to 32-bit", 48, false, {kFormatInt16, 14, 0, 14}, {kFormatInt32, 14, 0, 14}, {}},
    {"whole frames mixed", 49, true, {kFormatInt24, 12, 0, 12}, {kFormatInt32, 12, 0, 12}, {}},
    {"stereo pair into a 14-channel frame", 47, true, {kFormatInt16, 2, 0, 2}, {kFormatInt32, 14, 4, 2}, {}},
    {"channels out of a frame into a quadlet frame", 16, false, {kFormatInt32, 14, 10, 4}, {kFormatQuadlet, 6, 1, 4}, {}},
    {"per-channel gains, unity among them", 32, true, {kFormatInt32, 4, 0, 4}, {kFormatInt16, 4, 0, 4},
     {kUnityGain, kUnityGain / 2, 0, -kUnityGain}},
    {"all gains unity take the plain path", 8, false, {kFormatInt16BigEndian, 2, 0, 2}, {kFormatInt24, 2, 0, 2},
     {kUnityGain, kUnityGain}},
    {"the shorter run decides", 8, false, {kFormatInt32, 6, 0, 6}, {kFormatInt32, 6, 2, 3}, {}},
    // Runs inside wider frames long enough to be gathered in several dense pieces.
    {"stereo client into the ring, several pieces", 300, true, {kFormatInt16, 2, 0, 2}, {kFormatInt32, 14, 4, 2}, {}},
    {"a pair out of the capture ring into a dense client, with gains", 130, false, {kFormatInt32, 12, 2, 2},
     {kFormatInt24, 2, 0, 2}, {MakeGain(0xB3333333u, 0), MakeGain(0x80000000u, 1)}},
    {"strided on both sides, mixed into quadlets that keep their labels", 200, true,
     {kFormatInt16BigEndian, 14, 10, 4}, {kFormatQuadlet, 6, 1, 4}, {}},
    {"silenced and scaled channels copied into a wider frame", 70, false, {kFormatInt32, 3, 0, 3},
     {kFormatInt16, 8, 5, 3}, {0, kUnityGain / 2, 0}},
    {"mixed with gains from and into wider frames", 90, true, {kFormatInt24, 5, 1, 3}, {kFormatInt32, 7, 4, 3},
     {MakeGain(0x80000000u, 1), kUnityGain, MakeGain(0, -1)}},
};

TEST(BlockCopy, CopiesRunsAsTheModelSays)
{
    std::mt19937 random(3);
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        // Four bytes per channel are enough for the widest format used here. With a narrower one
        // the buffer is longer than the run needs, and its tail has to survive the copy too.
        const auto source = RandomBytes(size_t(c.frames) * c.source.frameChannels * 4, random);
        auto destination = RandomBytes(size_t(c.frames) * c.destination.frameChannels * 4, random);
        const Gain* gains = c.gains.empty() ? nullptr : c.gains.data();
        // Must be worked out before BlockCopy runs, since a mix changes the very bytes that the
        // model starts from.
        const auto expected = ExpectedRunCopy(c.frames, c.mix, c.source, source, c.destination, destination, gains);
        EXPECT_EQ(BlockCopy(c.frames, c.mix, c.source, source.data(), c.destination, destination.data(), gains),
                  kResultOk);
        EXPECT_EQ(destination, expected);
    }
}

TEST(BlockCopy, RefusesWhatItCannotCopyAndWritesNothing)
{
    // The last two cases break the rule that first channel plus run length stays within the frame:
    // 3 + 2 = 5 of 4 channels, and a start at channel 5 of 4.
    const struct {
        const char* name;
        ChannelRun source;
        ChannelRun destination;
    } cases[] = {
        {"unknown source format", {0x80000000, 2, 0, 2}, {kFormatInt32, 2, 0, 2}},
        {"unknown destination format", {kFormatInt32, 2, 0, 2}, {0xC0000004, 2, 0, 2}},
        {"run beyond its frame", {kFormatInt32, 4, 3, 2}, {kFormatInt32, 4, 0, 2}},
        {"first channel beyond its frame", {kFormatInt32, 4, 0, 2}, {kFormatInt32, 4, 5, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fills differ, so a copied byte would be seen. 64 bytes hold 4 frames of 4 channels
        // at 32 bits.
        std::vector<uint8_t> source(64, 0x11), destination(64, 0x22);
        EXPECT_EQ(BlockCopy(4, false, c.source, source.data(), c.destination, destination.data(), nullptr),
                  kResultInvalidArg);
        EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x22));
    }
}

// Every logical channel of lists with disabled channels found where a walk over the
// channels one by one finds it: masks at both ends, reserved channels that hide
// disabled ones, and blocks wider than the mask's 32 channels.
TEST(LocateChannel, AgreesWithAChannelByChannelWalk)
{
    // The || skips the decrement for disabled channels, so logical counts down on enabled ones
    // only, and the one met at zero is the answer. The run extends to the next disabled channel or
    // the usable end. In the second list, logical 11 passes the 11 enabled channels of block 0 and
    // gives block 1, channel 0, run length 3.
    const auto walk = [](std::span<const ChannelBlock> blocks, uint32_t logical, ChannelPosition& position) {
        for (uint32_t b = 0; b < blocks.size(); ++b) {
            const uint32_t usable = UsableChannels(blocks[b]);
            for (uint32_t c = 0; c < usable; ++c) {
                if (!IsChannelEnabled(blocks[b], c) || logical-- != 0)
                    continue;
                uint32_t end = c;
                while (end < usable && IsChannelEnabled(blocks[b], end))
                    ++end;
                position = {b, c, end - c};
                return true;
            }
        }
        return false;
    };
    // The last list begins with two blocks that offer no channel, one fully reserved and one of
    // width 0. Logical channel 0 is therefore in block 2, at channel 31 behind 31 disabled ones,
    // with run length 1.
    const std::vector<std::vector<ChannelBlock>> lists = {
        {{kFormatInt32, 12, 0, 0}},
        {{kFormatInt32, 12, 0, 0b1}, {kFormatInt16, 4, 0, 0b1000}},
        {{kFormatInt32, 8, 2, 0b11000001}, {kFormatInt32, 3, 0, 0b010}},
        {{kFormatInt32, 32, 0, 0x80000001}, {kFormatInt32, 2, 0, 0b11}},
        {{kFormatInt32, 40, 3, 0xF0F0F0F0}, {kFormatInt32, 36, 0, 0xFFFFFFFF}, {kFormatInt32, 5, 0, 0b10100}},
        {{kFormatInt32, 6, 6, 0}, {kFormatInt32, 0, 0, 0b1}, {kFormatInt32, 33, 1, 0x7FFFFFFF}},
    };
    for (size_t l = 0; l < lists.size(); ++l) {
        const std::span<const ChannelBlock> blocks(lists[l]);
        // Goes past the end of every list, the widest of which has 81 channels in all, so the
        // not-found answer is tested as well.
        for (uint32_t logical = 0; logical < 100; ++logical) {
            SCOPED_TRACE(testing::Message() << "list " << l << ", channel " << logical);
            // The walk writes only on success, so for an unknown channel the comparisons below
            // also demand that LocateChannel leaves its output alone.
            ChannelPosition expected{99, 99, 99}, found{99, 99, 99};
            const bool known = walk(blocks, logical, expected);
            ASSERT_EQ(LocateChannel(blocks, logical, true, found), known);
            EXPECT_EQ(found.block, expected.block);
            EXPECT_EQ(found.channel, expected.channel);
            EXPECT_EQ(found.runLength, expected.runLength);
        }
    }
}

// Two source blocks (one with a disabled channel) into one destination block.
struct ListFixture : ::testing::Test {
    // Bit c of the mask disables channel c, so 0b0010 takes out channel 1. The enabled channels in
    // order are 0, 2 and 3 of block 0, then 0 and 1 of block 1.
    const ChannelBlock sourceBlocks[2] = {{kFormatInt16, 4, 0, 0b0010}, {kFormatInt24, 2, 0, 0}};
    const ChannelBlock destinationBlocks[1] = {{kFormatInt32, 6, 0, 0}};
    static constexpr uint32_t kFrames = 5;
    // The ramps run from 0x10 to 0x37 and from 0x80 to 0x9D. They do not overlap and contain no
    // zero, so a byte tells which block it came from.
    std::vector<uint8_t> block0 = Ramp(kFrames * 4 * 2, 0x10), block1 = Ramp(kFrames * 2 * 3, 0x80);
    std::vector<uint8_t> destination = std::vector<uint8_t>(kFrames * 6 * 4, 0);
    // These point into the vectors above and so have to be declared after them: members are
    // initialised in declaration order.
    const void* sources[2] = {block0.data(), block1.data()};
    void* destinations[1] = {destination.data()};

    static std::vector<uint8_t> Ramp(size_t n, uint8_t start)
    {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(start + i);
        return bytes;
    }
    // Destination channel d of frame f as the 32-bit copy of source channel c of block b.
    void ExpectChannel(uint32_t d, uint32_t b, uint32_t c, uint32_t frameOffset = 0)
    {
        // Only the source is shifted by frameOffset; destination frames start at 0, and fewer are
        // checked because fewer were copied.
        for (uint32_t f = 0; f < kFrames - frameOffset; ++f) {
            const uint8_t* out = &destination[(size_t(f) * 6 + d) * 4];
            if (b == 0) {
                const uint8_t* in = &block0[(size_t(f + frameOffset) * 4 + c) * 2];
                // The sample is left-justified in little-endian order: its two bytes become the
                // upper two of the 32-bit value, and the lower two are zero.
                EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, in[0], in[1]})) << d << " " << f;
            } else {
                const uint8_t* in = &block1[(size_t(f + frameOffset) * 2 + c) * 3];
                EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, in[0], in[1], in[2]})) << d << " " << f;
            }
        }
    }
    // The top byte of each sample is enough to look at, because a unity copy would put a nonzero
    // ramp byte there.
    void ExpectUntouched(uint32_t d)
    {
        for (uint32_t f = 0; f < kFrames; ++f)
            EXPECT_EQ(destination[(size_t(f) * 6 + d) * 4 + 3], 0) << d;
    }
};

TEST_F(ListFixture, MatchingDisabledChannelsSkipsThem)
{
    // Leaving out channel 1 splits block 0, so the five channels come from three runs: channel 0,
    // channels 2 and 3, and both channels of block 1.
    ASSERT_EQ(BlockListCopy(kFrames, 5, false, true, sourceBlocks, sources, 0, 0, destinationBlocks, destinations, 1,
                            0, nullptr),
              kResultOk);
    ExpectUntouched(0);
    ExpectChannel(1, 0, 0);
    ExpectChannel(2, 0, 2);
    ExpectChannel(3, 0, 3);
    ExpectChannel(4, 1, 0);
    ExpectChannel(5, 1, 1);
}

TEST_F(ListFixture, WithoutMatchingOnlyBlockEndsSplitRuns)
{
    // The mask is ignored here, so channel 1 is copied like its neighbours. Block 0 supplies four
    // of the five channels, which leaves one for block 1.
    ASSERT_EQ(BlockListCopy(kFrames, 5, false, false, sourceBlocks, sources, 0, 0, destinationBlocks, destinations, 1,
                            0, nullptr),
              kResultOk);
    ExpectChannel(1, 0, 0);
    ExpectChannel(2, 0, 1);
    ExpectChannel(3, 0, 2);
    ExpectChannel(4, 0, 3);
    ExpectChannel(5, 1, 0);
}

TEST_F(ListFixture, StartsAtChannelAndFrameOffsets)
{
    // Logical source channel 2 is channel 3 of block 0, because the disabled channel is not
    // counted; the next one is channel 0 of block 1. Three frames are copied, from source frame 2
    // on.
    ASSERT_EQ(BlockListCopy(kFrames - 2, 2, false, true, sourceBlocks, sources, 2, 2, destinationBlocks, destinations, 0,
                            0, nullptr),
              kResultOk);
    ExpectChannel(0, 0, 3, 2);
    ExpectChannel(1, 1, 0, 2);
    ExpectUntouched(2);
}

TEST_F(ListFixture, SkipsRunsWithoutBufferAndAppliesGainsByPosition)
{
    sources[0] = nullptr;
    // Gains go by position in the request, and the three channels skipped for lack of a buffer
    // still use up theirs. So gains[3] = 0 meets channel 0 of block 1, and gains[4] meets channel
    // 1.
    const Gain gains[5] = {kUnityGain, kUnityGain, kUnityGain, 0, kUnityGain};
    ASSERT_EQ(BlockListCopy(kFrames, 5, false, true, sourceBlocks, sources, 0, 0, destinationBlocks, destinations, 0,
                            0, gains),
              kResultOk);
    for (uint32_t d : {0u, 1u, 2u, 5u})
        ExpectUntouched(d);
    for (uint32_t f = 0; f < kFrames; ++f)  // gain 0 on the fourth channel: a copy of zeros
        EXPECT_EQ(destination[(size_t(f) * 6 + 3) * 4 + 3], 0);
    // Fifth channel is block 1 channel 1 at unity.
    for (uint32_t f = 0; f < kFrames; ++f)
        EXPECT_EQ(destination[(size_t(f) * 6 + 4) * 4 + 3], block1[(size_t(f) * 2 + 1) * 3 + 2]);
}

TEST_F(ListFixture, EqualListsCopyWholeBuffers)
{
    const ChannelBlock blocks[1] = {{kFormatInt16, 4, 0, 0b0010}};
    std::vector<uint8_t> copy(block0.size(), 0);
    const void* from[1] = {block0.data()};
    void* to[1] = {copy.data()};
    // Skipping the disabled channel would leave its bytes at zero, such as bytes 2 and 3 of frame
    // 0, which have to arrive as 0x12 and 0x13.
    ASSERT_EQ(BlockListCopy(kFrames, 4, false, true, blocks, from, 0, 0, blocks, to, 0, 0, nullptr), kResultOk);
    EXPECT_EQ(copy, block0);  // the disabled channel moves too: the buffer is copied whole
}

TEST_F(ListFixture, UnknownFormatInEitherListIsRefused)
{
    const ChannelBlock bad[1] = {{0x80000000, 6, 0, 0}};
    // The source list is valid and only the destination format is unknown; the refusal has to come
    // before the first write.
    EXPECT_EQ(BlockListCopy(kFrames, 5, false, true, sourceBlocks, sources, 0, 0, bad, destinations, 0, 0, nullptr),
              kResultInvalidArg);
    EXPECT_EQ(destination, std::vector<uint8_t>(kFrames * 6 * 4, 0));
}

TEST(PeakOfRun, MeasuresOnesComplementMagnitudes)
{
    // 16-bit: channel 0 holds minus full scale, channel 1 small values.
    const uint8_t s16[] = {0x00, 0x80, 0x05, 0x00, 0x00, 0x80, 0xFB, 0xFF};
    uint32_t peaks[2] = {0, 0};
    // Samples count as left-justified 32-bit values, with negative ones inverted. -32768 is
    // 0x80000000 and gives 0x7FFFFFFF, which still fits; -5 is 0xFFFB0000 and gives 0x0004FFFF,
    // just below the 0x00050000 of +5.
    ASSERT_EQ(PeakOfRun(2, {kFormatInt16, 2, 0, 2}, s16, peaks), kResultOk);
    EXPECT_EQ(peaks[0], 0x7FFFFFFFu);
    EXPECT_EQ(peaks[1], 0x00050000u);  // 5 and -5 (one's complement 4) left-justified

    // A quadlet's label never counts; an earlier higher peak stays.
    const uint8_t quadlets[] = {0xFF, 0x00, 0x00, 0x01, 0x40, 0xFF, 0xFF, 0xFF};
    // Peaks are input as well as output, since a run only raises them. Behind the label 0xFF, the
    // bytes 00 00 01 are the sample 1, left-justified to 0x100.
    uint32_t quadletPeaks[2] = {0, 0x100};
    ASSERT_EQ(PeakOfRun(1, {kFormatQuadlet, 2, 0, 2}, quadlets, quadletPeaks), kResultOk);
    EXPECT_EQ(quadletPeaks[0], 0x100u);
    EXPECT_EQ(quadletPeaks[1], 0x100u);  // -1 counts as 0

    // Second channel of three, 24-bit big-endian.
    const uint8_t s24[] = {0, 0, 0, 0x7F, 0xFF, 0xFF, 0, 0, 0};
    // Peaks are indexed from the run's first channel, so one element is enough for channel 1 of 3.
    uint32_t one = 0;
    ASSERT_EQ(PeakOfRun(1, {kFormatInt24BigEndian, 3, 1, 1}, s24, &one), kResultOk);
    EXPECT_EQ(one, 0x7FFFFF00u);

    EXPECT_EQ(PeakOfRun(1, {0x80000000, 1, 0, 1}, s24, &one), kResultInvalidArg);
}

} // namespace BlockCopyTests
} // namespace Streaming
