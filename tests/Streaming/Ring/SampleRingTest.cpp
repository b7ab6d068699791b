/*
 * Exercises a multi-channel sample ring that repeats its first frames past its end, so that a
 * reader can take a contiguous window across the wrap. A test lays the ring out, places the read
 * and write positions, writes samples that count up, and then compares frames read from the raw
 * buffer, through Locate or through Read. The layout must come first, since a ring without one has
 * no capacity and refuses writes. Room is measured against the read position, so the tests set
 * both positions before they write near the end. The storage comes from one tagged pool, whose
 * balance is checked after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Ring/SampleRing.h"
#include "tests/Streaming/Support/SampleModel.h"

namespace Streaming {
namespace SampleRingTests {

// A tag of its own keeps the pool count down to what these rings allocate.
constexpr uint32_t kTestTag = Kernel::MakeTag('T', 'r', 'n', 'g');

// 32-bit frames of `channels` channels whose samples count up, so any frame shows
// where it came from.
std::vector<int32_t> Ramp(uint32_t frames, uint32_t channels, int32_t start)
{
    // Widened before multiplying, so that the product is not computed in 32 bits.
    std::vector<int32_t> samples(size_t(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = start + int32_t(i);
    return samples;
}

// Reads the raw buffer with no wrap, so a frame number at or above the capacity reaches the
// mirror. The channel step of 4 bytes assumes 32-bit samples, and the copy avoids an unaligned or
// mistyped read.
int32_t SampleAt(const SampleRing& ring, uint32_t buffer, uint32_t frame, uint32_t channel)
{
    int32_t v;
    std::memcpy(&v, ring.GetBuffer(buffer) + size_t(frame) * ring.GetFrameBytes(buffer) + channel * 4, 4);
    return v;
}

struct RingFixture : ::testing::Test {
    TagAllocator allocator{kTestTag};
    size_t poolBefore = Kernel::PoolBytesInUse(kTestTag);
    // 14 channels of 4 bytes give the 56-byte frame that the offsets in these tests are built on.
    const ChannelBlock block14[1] = {{kFormatInt32, 14, 0, 0}};

    // Runs after the test body, when its local rings are already destroyed, so any difference here
    // is memory that a ring failed to give back.
    void TearDown() override { EXPECT_EQ(Kernel::PoolBytesInUse(kTestTag), poolBefore); }

    // Writes `frames` ramp frames with a plain copy from the ring's own layout.
    HResult WriteRamp(SampleRing& ring, uint32_t frames, int32_t start)
    {
        const auto samples = Ramp(frames, 14, start);
        const void* buffers[1] = {samples.data()};
        return ring.Write(frames, false, 0, block14, buffers, 0, 14, 0);
    }
};

TEST_F(RingFixture, EngineSizedRingRoundsBuffersToPages)
{
    SampleRing ring(allocator, 4096);
    ASSERT_EQ(ring.LayOut(912, block14, 104), kResultOk);
    // 912 frames and 103 mirror frames of 56 bytes are 56840 bytes, which rounds up to 14 pages of
    // 4096, or 57344.
    EXPECT_EQ(Kernel::PoolBytesInUse(kTestTag) - poolBefore, 57344u + 20u);  // the buffer and one route record
    EXPECT_EQ(ring.GetCapacity(), 912u);
    // A window of 104 frames that starts on the last frame needs 103 more behind it, so the mirror
    // is one frame shorter than the window asked for.
    EXPECT_EQ(ring.GetMirrorFrames(), 103u);
    EXPECT_EQ(ring.GetFrameBytes(0), 56u);
    EXPECT_EQ(ring.GetFrameBytes(1), 0u);
    EXPECT_EQ(ring.FreeFrom(ring.GetWritePos()), 911u);
}

TEST_F(RingFixture, WriteAcrossTheEndWrapsAndRefreshesTheMirror)
{
    SampleRing ring(allocator, 1);
    ASSERT_EQ(ring.LayOut(64, block14, 9), kResultOk);
    ASSERT_EQ(ring.SetWritePos(60, 0, false), 60);
    // Brings the read position level with the write position, which leaves the ring empty four
    // frames before its end.
    ASSERT_EQ(ring.AdvanceRead(60, false, true), 60);
    ASSERT_EQ(WriteRamp(ring, 10, 1000), kResultOk);
    // Ten frames from 60 fill 60 to 63 and then 0 to 5, so the next write goes to 6.
    EXPECT_EQ(ring.GetWritePos(), 6u);
    EXPECT_EQ(ring.Fill(), 10u);
    for (uint32_t f = 0; f < 4; ++f)
        EXPECT_EQ(SampleAt(ring, 0, 60 + f, 0), 1000 + int32_t(f * 14));
    for (uint32_t f = 0; f < 6; ++f) {
        // Frame f after the wrap is the ramp's frame 4 + f, because four frames went in before the
        // end.
        EXPECT_EQ(SampleAt(ring, 0, f, 13), 1000 + int32_t((4 + f) * 14 + 13));
        EXPECT_EQ(SampleAt(ring, 0, 64 + f, 13), SampleAt(ring, 0, f, 13)) << "mirror frame " << f;
    }
    // A window from the read position is contiguous through the mirror.
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    ASSERT_EQ(ring.Locate(0, ring.GetReadPos(), first, firstBytes, second, secondBytes), kResultOk);
    EXPECT_EQ(firstBytes, 4u * 56);
    // The first piece runs up to the end of the ring and the second covers the rest of a capacity
    // less one frame: 4 + 59 = 63.
    EXPECT_EQ(secondBytes, 59u * 56);
    int32_t v;
    // Reads past firstBytes on purpose. Nine frames after 60 is frame 69, the mirror copy of frame
    // 5, which holds the last frame written.
    std::memcpy(&v, first + 9 * 56, 4);
    EXPECT_EQ(v, 1000 + 9 * 14);
}

TEST_F(RingFixture, RoomAndFillLimits)
{
    SampleRing ring(allocator, 1);
    ASSERT_EQ(ring.LayOut(16, block14, 1), kResultOk);
    EXPECT_EQ(ring.FreeFrom(0), 15u);
    EXPECT_EQ(WriteRamp(ring, 16, 0), kResultInvalidArg);  // one frame always stays free
    EXPECT_EQ(ring.GetWritePos(), 0u);
    ASSERT_EQ(WriteRamp(ring, 15, 0), kResultOk);
    // 15 + 1 wraps to 0, the read position. Equal positions mean empty, so a full ring could not
    // be told from an empty one.
    EXPECT_EQ(ring.SetWritePos(15, 1, false), kResultInvalidArg);  // the frame behind the read position
    EXPECT_EQ(ring.SetWritePos(14, 2, false), kResultInvalidArg);
    EXPECT_EQ(ring.GetWritePos(), 15u);
    std::vector<int32_t> out(16 * 14);
    void* destinations[1] = {out.data()};
    EXPECT_EQ(ring.Read(destinations, 0, 16, true, false), kResultInvalidArg);  // never the whole capacity
    EXPECT_EQ(ring.AdvanceRead(16, false, false), kResultInvalidArg);
    EXPECT_EQ(ring.Read(destinations, 0, 0, false, false), 0);
    // The offset of 1 skips one frame in the destination, so 15 frames just fit in its 16 and
    // out[14] is the first sample read.
    ASSERT_EQ(ring.Read(destinations, 1, 15, false, true), 15);
    EXPECT_EQ(out[14], 0);
    EXPECT_EQ(out[14 + 13], 13);
    // Frame 5 began with 5 x 14 = 70 before the read, so the zero shows that it was overwritten.
    EXPECT_EQ(SampleAt(ring, 0, 5, 0), 0);  // consumed with silence
    EXPECT_EQ(ring.FreeFrom(15), 15u);  // empty again
    EXPECT_EQ(ring.SetWritePos(7, 7, false), 14);
    // The read position is now 15: 7 + 7 stops one frame short of it and is accepted, while 7 + 8
    // would land on it.
    EXPECT_EQ(ring.SetWritePos(7, 8, false), kResultInvalidArg);
}

// A ramp streamed through a small ring in uneven pieces, read back through the mirror
// window as a transfer would: every frame arrives once, in order.
TEST_F(RingFixture, StreamThroughMirrorWindowsLosesNothing)
{
    SampleRing ring(allocator, 1);
    constexpr uint32_t kWindow = 13;
    // A window of 13 leaves a mirror of 12 frames, just enough for a full window that starts on
    // frame 36.
    ASSERT_EQ(ring.LayOut(37, block14, kWindow), kResultOk);
    // A fixed seed, so that a failing step can be reproduced.
    std::mt19937 random(5);
    int32_t written = 0, read = 0;
    for (int step = 0; step < 400; ++step) {
        // Capped at the free room, so a refusal is always an error. The result may be 0, and a
        // write of no frames has to succeed too.
        const uint32_t toWrite = std::min<uint32_t>(random() % 17, ring.FreeFrom(ring.GetWritePos()));
        ASSERT_EQ(WriteRamp(ring, toWrite, written * 14), kResultOk);
        written += int32_t(toWrite);
        const uint32_t toRead = std::min<uint32_t>(random() % (kWindow + 1), ring.Fill());
        uint8_t *first, *second;
        uint32_t firstBytes, secondBytes;
        ASSERT_EQ(ring.Locate(0, ring.GetReadPos(), first, firstBytes, second, secondBytes), kResultOk);
        // Uses the first pointer alone, even past firstBytes: the mirror must supply the frames
        // that lie beyond the wrap.
        for (uint32_t f = 0; f < toRead; ++f) {
            int32_t v;
            std::memcpy(&v, first + f * 56 + 13 * 4, 4);
            ASSERT_EQ(v, (read + int32_t(f)) * 14 + 13) << "step " << step;
        }
        ASSERT_GE(ring.AdvanceRead(toRead, true, false), 0);
        read += int32_t(toRead);
    }
    // Guards against a run that passes because hardly anything was read.
    EXPECT_GT(read, 1000);
}

TEST_F(RingFixture, MixWritesRunsAtTheWritePositionAcrossTheWrap)
{
    SampleRing ring(allocator, 1);
    ASSERT_EQ(ring.LayOut(20, block14, 4), kResultOk);
    ASSERT_EQ(ring.AdvanceRead(17, false, true), 17);
    ASSERT_EQ(ring.SetWritePos(17, 0, false), 17);
    ASSERT_EQ(WriteRamp(ring, 6, 0), kResultOk);  // frames 17..19 and 0..2 hold a ramp
    // Takes the write position back, so that the mix below lands on the ramp just written and has
    // known samples to add to.
    ASSERT_EQ(ring.SetWritePos(17, 0, false), 17);

    // A 16-bit stereo client mixed into ring channels 4 and 5.
    const ChannelBlock stereo[1] = {{kFormatInt16, 2, 0, 0}};
    std::vector<int16_t> client(6 * 2);
    for (size_t i = 0; i < client.size(); ++i)
        client[i] = int16_t(i % 2 ? -1 : 0x7FFF);
    const void* buffers[1] = {client.data()};
    // Mixing adds to the ring instead of replacing, and the 4 is the ring channel that takes the
    // client's first channel.
    ASSERT_EQ(ring.Write(6, true, 4, stereo, buffers, 0, 2, 0), kResultOk);
    EXPECT_EQ(ring.GetWritePos(), 3u);
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t frame = (17 + k) % 20;
        const int32_t base = int32_t(k * 14);
        EXPECT_EQ(SampleAt(ring, 0, frame, 3), base + 3);
        // A 16-bit sample is raised to the top half of 32 bits before it is added. In frame k = 1
        // that is 18 + 2147418112 = 2147418130, still under the 32-bit limit.
        EXPECT_EQ(SampleAt(ring, 0, frame, 4), int32_t(Model::Clamp(int64_t(base + 4) + (int64_t(0x7FFF) << 16), 32)));
        // The sample -1 becomes -65536 once raised, so k = 1 gives 14 + 5 - 65536 = -65517.
        EXPECT_EQ(SampleAt(ring, 0, frame, 5), base + 5 - 65536);
    }
    for (uint32_t f = 0; f < 3; ++f)
        EXPECT_EQ(SampleAt(ring, 0, 20 + f, 5), SampleAt(ring, 0, f, 5)) << "mirror";
}

TEST_F(RingFixture, RoutedWriteMixesThroughTheMatrixColumns)
{
    // Ring: two blocks, the first with a disabled channel, so columns count 0, 2 of
    // block 0 and then 0, 1 of block 1.
    const ChannelBlock blocks[2] = {{kFormatInt32, 3, 0, 0b010}, {kFormatInt16, 2, 0, 0}};
    SampleRing ring(allocator, 1);
    ASSERT_EQ(ring.LayOut(8, blocks, 1), kResultOk);
    ASSERT_EQ(ring.AdvanceRead(6, false, true), 6);
    ASSERT_EQ(ring.SetWritePos(6, 0, false), 6);
    GainMatrix matrix;
    // Four columns for the ring's enabled channels. The write starts at row 1, so the two source
    // channels use rows 1 and 2 and row 0 stays out of it.
    ASSERT_TRUE(matrix.Resize(3, 4));
    const Gain row1[4] = {0, kUnityGain / 2, kUnityGain, 0};
    const Gain row2[4] = {0, 0, 0, -kUnityGain};
    ASSERT_EQ(matrix.SetRow(1, 0, 4, row1), kResultOk);
    ASSERT_EQ(matrix.SetRow(2, 0, 4, row2), kResultOk);

    const ChannelBlock source[1] = {{kFormatInt32, 2, 0, 0}};
    const int32_t samples[4 * 2] = {0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000};
    const void* buffers[1] = {samples};
    // The result is the new write position: 6 + 4 wraps to 2 in a ring of 8.
    ASSERT_EQ(ring.WriteRouted(4, source, buffers, 0, 2, matrix, 1), 2);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t frame = (6 + k) % 8;
        int32_t ring0[3];
        std::memcpy(ring0, ring.GetBuffer(0) + frame * 12, 12);
        int16_t ring1[2];
        std::memcpy(ring1, ring.GetBuffer(1) + frame * 4, 4);
        EXPECT_EQ(ring0[0], 0);
        EXPECT_EQ(ring0[1], 0);                              // disabled: no column
        EXPECT_EQ(ring0[2], samples[k * 2] / 2);             // column 1
        EXPECT_EQ(ring1[0], int16_t(samples[k * 2] >> 16));  // column 2 at unity
        // The second source channel arrives inverted: for k = 0, 0x20000 becomes 2 in 16 bits and
        // is stored as -2.
        EXPECT_EQ(ring1[1], int16_t(-(samples[k * 2 + 1] >> 16)));
    }
    EXPECT_EQ(ring.WriteRouted(8, source, buffers, 0, 2, matrix, 1), kResultInvalidArg);
}

TEST_F(RingFixture, SilenceFollowsTheFormat)
{
    const ChannelBlock blocks[2] = {{kFormatQuadletLabelled, 3, 0, 0b100}, {kFormatInt16, 2, 0, 0}};
    SampleRing ring(allocator, 1);
    ASSERT_EQ(ring.LayOut(8, blocks, 3), kResultOk);
    // Marks the 8 frames and the 2 mirror frames, so that bytes the silence does not reach stay
    // recognisable.
    std::memset(ring.GetBuffer(0), 0x11, 10 * 12);
    std::memset(ring.GetBuffer(1), 0x11, 10 * 4);
    ring.FillSilence(7, 3);  // frames 7, 0, 1 and their mirror copies 8, 9
    for (uint32_t frame : {7u, 0u, 1u, 8u, 9u}) {
        const uint8_t* q = ring.GetBuffer(0) + frame * 12;
        // Silence is not plain zero in this format: the enabled channels get a leading 0x40, and
        // channel 2, disabled by the mask, gets 0x80.
        EXPECT_EQ(std::vector<uint8_t>(q, q + 12),
                  (std::vector<uint8_t>{0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x80, 0, 0, 0})) << frame;
        // This block has two 16-bit channels, so the one 32-bit read checks both.
        EXPECT_EQ(SampleAt(ring, 1, frame, 0), 0) << frame;
    }
    // Frame 2 is the first one after the run and must keep its mark.
    EXPECT_EQ(ring.GetBuffer(0)[2 * 12], 0x11);
}

TEST_F(RingFixture, LayoutRefusalsAndAllocationFailure)
{
    SampleRing ring(allocator, 4096);
    std::vector<ChannelBlock> many(33, ChannelBlock{kFormatInt16, 1, 0, 0});
    EXPECT_EQ(ring.LayOut(100, many, 1), kResultInvalidArg);
    const ChannelBlock unknown[1] = {{0x80000000, 2, 0, 0}};
    EXPECT_EQ(ring.LayOut(100, unknown, 1), kResultInvalidArg);
    const uint32_t sizes[1] = {4};
    // The sizes array has a single entry, so the count of 33 has to be refused before the sizes
    // are read.
    EXPECT_EQ(ring.Allocate(100, 33, sizes, 1), kResultFail);
    EXPECT_EQ(ring.Allocate(100, 1, nullptr, 1), kResultFail);

    // A failed layout must leave the ring empty but usable: no capacity, writes refused, and a
    // later LayOut on the same object succeeds.
    Kernel::FailNextAllocations(1);
    EXPECT_EQ(ring.LayOut(912, block14, 104), kResultOutOfMemory);
    EXPECT_EQ(ring.GetCapacity(), 0u);
    EXPECT_EQ(WriteRamp(ring, 1, 0), kResultInvalidArg);
    ASSERT_EQ(ring.LayOut(912, block14, 104), kResultOk);
    ASSERT_EQ(ring.LayOut(0, {}, 1), kResultOk);  // an empty format
    EXPECT_EQ(ring.GetCapacity(), 0u);
}

TEST_F(RingFixture, FindPositionCoversTheMirror)
{
    SampleRing ring(allocator, 1);
    ASSERT_EQ(ring.LayOut(10, block14, 4), kResultOk);
    // Starts at 9 so that the expected 0 must have been written by the call.
    uint32_t buffer = 9, frame = 0, byte = 0;
    // Frame 11 of a 10-frame ring is the mirror copy of frame 1, and that is the frame reported,
    // with the 6 bytes left over as the offset.
    ASSERT_EQ(ring.FindPosition(ring.GetBuffer(0) + 11 * 56 + 6, buffer, frame, byte), kResultOk);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(frame, 1u);
    EXPECT_EQ(byte, 6u);
    // 10 frames and 3 mirror frames end at frame 13, so this address is the first one outside the
    // buffer.
    EXPECT_EQ(ring.FindPosition(ring.GetBuffer(0) + 13 * 56, buffer, frame, byte), kResultFail);
    uint8_t *a, *b;
    uint32_t na, nb;
    EXPECT_EQ(ring.Locate(1, 0, a, na, b, nb), kResultFail);
    // Locate takes positions below the capacity and does not fold a mirror frame back, unlike
    // FindPosition.
    EXPECT_EQ(ring.Locate(0, 10, a, na, b, nb), kResultFail);
}

} // namespace SampleRingTests
} // namespace Streaming
