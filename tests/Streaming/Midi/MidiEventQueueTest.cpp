// The MIDI input queue: ring limits, short and system-exclusive events, reading
// system-exclusive data in pieces, and the bound on what a silent reader costs.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/MidiEventQueue.h"

namespace Streaming {
namespace MidiEventQueueTests {

// Pushes short and system-exclusive events into a MidiEventQueue and reads them back with Pop,
// checking results, time stamps, event counts and the pool memory behind system-exclusive data.
// The SysEx helper can leave out the start or the end, so that one message can be spread over
// several pushes. The tag must be the one the chunk list allocates under, because the upper bounds
// on memory would also hold for a tag with no allocations. A table of status bytes at the end
// checks the message lengths.
constexpr uint32_t kChunkTag = Kernel::MakeTag('B', 'x', 'S', 'w');

std::vector<uint8_t> SysEx(size_t bodyBytes, bool open, bool close)
{
    std::vector<uint8_t> bytes;
    if (open)
        bytes.push_back(0xF0);
    // Data bytes are masked to 7 bits, since an unmasked count would reach F7 at i = 247 and end
    // the message early. SysEx(2, true, true) gives F0 00 01 F7.
    for (size_t i = 0; i < bodyBytes; ++i)
        bytes.push_back(uint8_t(i & 0x7F));
    if (close)
        bytes.push_back(0xF7);
    return bytes;
}

TEST(MidiEventQueue, AFullRingRetiresTheOldestEvent)
{
    MidiEventQueue queue;
    // The loop pushes one event more than the ring can hold: the push at i = 1023 finds 1023
    // events waiting and drops the one stamped 0.
    for (uint32_t i = 0; i < 1024; ++i) {
        uint8_t note[3] = {0x90, uint8_t(i & 0x7F), 100};
        queue.Push(i, 0, note, 3, true);
    }
    EXPECT_EQ(queue.Count(), 1023u);
    uint64_t time = 0;
    uint8_t buffer[3];
    bool isShort = false;
    EXPECT_EQ(queue.Pop(&time, buffer, sizeof(buffer), &isShort), 3);
    EXPECT_EQ(time, 1u) << "event 0 was retired";
    EXPECT_TRUE(isShort);
}

TEST(MidiEventQueue, ShortMessagesNeedAFittingBuffer)
{
    MidiEventQueue queue;
    uint8_t bytes[3] = {0xB0, 7, 64};
    EXPECT_EQ(queue.Push(5, 1, bytes, 3, true), 1);
    uint8_t small[2];
    EXPECT_EQ(queue.Pop(nullptr, small, sizeof(small), nullptr), kResultInvalidArg);
    EXPECT_EQ(queue.Count(), 1u) << "left queued";
    uint8_t out[3];
    uint64_t time = 0;
    EXPECT_EQ(queue.Pop(&time, out, sizeof(out), nullptr), 3);
    // The second argument of Push is the high half of the time stamp and the first the low half:
    // high 1 and low 5 make 4294967301.
    EXPECT_EQ(time, (uint64_t(1) << 32) | 5);
    EXPECT_EQ(queue.Pop(nullptr, out, sizeof(out), nullptr), kResultFail);
    EXPECT_EQ(queue.Push(0, 0, bytes, 0, true), kResultInvalidArg);
    EXPECT_EQ(queue.Push(0, 0, nullptr, 3, true), kResultInvalidArg);
}

TEST(MidiEventQueue, SysExArrivingInPiecesIsReadInPiecesWithTheFirstTimeStamp)
{
    MidiEventQueue queue;
    std::vector<uint8_t> first = SysEx(299, true, false); // F0 and 299 data bytes
    std::vector<uint8_t> last = SysEx(20, false, true);
    queue.Push(100, 0, first.data(), uint32_t(first.size()), false);
    queue.Push(200, 0, last.data(), uint32_t(last.size()), false);
    EXPECT_EQ(queue.Count(), 1u) << "the continuation joins the first event";

    std::vector<uint8_t> read;
    uint8_t piece[128];
    // The 300 and 21 bytes need at least three reads of 128. The check on n ends the test if a
    // read yields nothing, as the loop might otherwise never finish.
    while (!queue.IsEmpty()) {
        uint64_t time = 0;
        bool isShort = true;
        int32_t n = queue.Pop(&time, piece, sizeof(piece), &isShort);
        ASSERT_GT(n, 0);
        EXPECT_EQ(time, 100u);
        EXPECT_FALSE(isShort);
        read.insert(read.end(), piece, piece + n);
    }
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(read, expected) << "retired once F7 was read";
}

TEST(MidiEventQueue, ALongShortMessageIsKeptAsSysEx)
{
    MidiEventQueue queue;
    uint8_t bytes[5] = {0x90, 1, 2, 3, 4};
    queue.Push(0, 0, bytes, 5, true);
    uint8_t out[8];
    bool isShort = true;
    EXPECT_EQ(queue.Pop(nullptr, out, sizeof(out), &isShort), 5);
    EXPECT_FALSE(isShort);
    EXPECT_EQ(queue.Count(), 1u) << "no F7 and nothing newer: it stays until something follows";
    EXPECT_FALSE(queue.HasReadable());
    uint8_t clock = 0xF8;
    queue.Push(1, 0, &clock, 1, true);
    EXPECT_EQ(queue.Count(), 1u) << "the drained list's event was reused";
    EXPECT_EQ(queue.Pop(nullptr, out, sizeof(out), &isShort), 1);
    EXPECT_TRUE(isShort);
}

TEST(MidiEventQueue, AnUnreadSysExIsCappedButStillEnds)
{
    MidiEventQueue queue;
    std::vector<uint8_t> chunk = SysEx(4095, true, false);
    queue.Push(0, 0, chunk.data(), uint32_t(chunk.size()), false);
    std::vector<uint8_t> more = SysEx(4096, false, false);
    for (int i = 0; i < 64; ++i) // 256 KiB in all, with no reader
        queue.Push(0, 0, more.data(), uint32_t(more.size()), false);
    // The lone F7 arrives after the cap was reached. It must still be stored, or the reader would
    // wait for an end that never comes.
    std::vector<uint8_t> end = SysEx(0, false, true);
    queue.Push(0, 0, end.data(), uint32_t(end.size()), false);
    EXPECT_LE(Kernel::PoolBytesInUse(kChunkTag), (SysExChunkList::kMaxUnreadBytes / 256 + 1) * (256 + sizeof(void*)));

    // The buffer has 16 bytes to spare, so a list that kept more than the cap would show up in n
    // instead of being cut off by the reader.
    std::vector<uint8_t> read(SysExChunkList::kMaxUnreadBytes + 16);
    int32_t n = queue.Pop(nullptr, read.data(), uint32_t(read.size()), nullptr);
    EXPECT_EQ(n, int32_t(SysExChunkList::kMaxUnreadBytes));
    EXPECT_EQ(read[0], 0xF0);
    EXPECT_EQ(read[n - 1], 0xF7) << "the message still ends";
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(Kernel::PoolBytesInUse(kChunkTag), 0u);
}

TEST(MidiEventQueue, ChunksReadOutAreReused)
{
    MidiEventQueue queue;
    std::vector<uint8_t> open = SysEx(0, true, false);
    queue.Push(0, 0, open.data(), 1, false);
    std::vector<uint8_t> body = SysEx(200, false, false);
    uint8_t out[256];
    // Each round is read out completely before the next: 201 bytes in the first, with the F0, and
    // 200 in the others. The message never closes, so it stays one open message through all 100
    // rounds.
    for (int i = 0; i < 100; ++i) { // 20 KB through a list that never holds more than 201 bytes
        queue.Push(0, 0, body.data(), uint32_t(body.size()), false);
        ASSERT_GT(queue.Pop(nullptr, out, sizeof(out), nullptr), 0);
    }
    EXPECT_LE(Kernel::PoolBytesInUse(kChunkTag), 4 * (256 + sizeof(void*))) << "only the four initial chunks";
}

TEST(MidiEventQueue, PushUnlessEmptyStoresOnlyBehindAnEvent)
{
    MidiEventQueue queue;
    const uint8_t note[3] = {0x90, 0x40, 0x7F};
    const std::vector<uint8_t> sysEx = SysEx(5, true, true);
    EXPECT_EQ(queue.PushUnlessEmpty(1, 0, note, 3, true), kResultFail);
    EXPECT_EQ(queue.PushUnlessEmpty(1, 0, sysEx.data(), uint32_t(sysEx.size()), false), kResultFail);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(Kernel::PoolBytesInUse(kChunkTag), 0u) << "no list is left behind";

    EXPECT_EQ(queue.Push(1, 0, note, 3, true), 1);
    // Push and PushUnlessEmpty return the number of events then queued: 1 for the note, 2 with the
    // message behind it.
    EXPECT_EQ(queue.PushUnlessEmpty(2, 0, sysEx.data(), uint32_t(sysEx.size()), false), 2);
    uint8_t out[16];
    uint64_t time = 0;
    EXPECT_EQ(queue.Pop(&time, out, sizeof(out), nullptr), 3);
    EXPECT_EQ(queue.Pop(&time, out, sizeof(out), nullptr), int32_t(sysEx.size()));
    EXPECT_EQ(time, 2u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + sysEx.size()), sysEx);
}

TEST(MidiEventQueue, FlushRetiresEverything)
{
    MidiEventQueue queue;
    std::vector<uint8_t> sysex = SysEx(1000, true, true);
    queue.Push(0, 0, sysex.data(), uint32_t(sysex.size()), false);
    uint8_t note[3] = {0x80, 60, 0};
    queue.Push(1, 0, note, 3, true);
    EXPECT_TRUE(queue.HasReadable());
    queue.Flush();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(Kernel::PoolBytesInUse(kChunkTag), 0u);
}

TEST(MidiMessageLength, ByStatusByte)
{
    struct Case {
        uint8_t status;
        uint32_t length;
    };
    // Both ends of each channel-message range are tried. Length 0 stands for a byte that starts no
    // message of fixed length: data bytes, F0, whose message runs until F7, and the undefined F4,
    // F5, F9 and FD.
    const Case cases[] = {{0x00, 0}, {0x7F, 0}, {0x80, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                          {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF6, 1}, {0xF7, 1},
                          {0xF8, 1}, {0xF9, 0}, {0xFA, 1}, {0xFD, 0}, {0xFE, 1}, {0xFF, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(MidiMessageLength(c.status), c.length) << std::hex << int(c.status);
}

} // namespace MidiEventQueueTests
} // namespace Streaming
