// The driver host backend's input path without its pins: frames' bytes cut into
// messages, system-exclusive runs poured into the queued buffers, and the plain-MIDI
// frame both ways. Every expectation is written out by hand from the MIDI byte rules
// and the frame layout.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Platform/Midi.h"
#include "Platform/Posix/Midi/MidiStreamCutter.h"
#include "Platform/Posix/Midi/PlainMidiFrame.h"
#include "Platform/Posix/Midi/SysExBufferQueue.h"

namespace MidiStreamCutterTests {

using namespace Platform;
using namespace Platform::Posix;
using Bytes = std::vector<uint8_t>;

// What the cutter handed over, one line per call: "S 7F3C90" for a short message,
// "X F0 01" for a run of a system-exclusive message and "X. ..." for its last run.
class Recorder final : public MidiStreamCutter::Sink {
public:
    // The message's first byte lies in the lowest bits, so 90 3C 7F prints as 7F3C90. Leading
    // zeros are not printed: 80 3C 00 becomes "S 3C80".
    void OnShortMessage(uint32_t message) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "S %X", message);
        lines.push_back(text);
    }
    // The bytes are turned into text during the call, so nothing here refers to the frame
    // afterwards. A last run without bytes is recorded as a bare "X.".
    void OnSysEx(std::span<const uint8_t> bytes, bool ends) override
    {
        std::string line = ends ? "X." : "X";
        for (uint8_t byte : bytes) {
            // Room for a blank, two digits and the terminating zero.
            char text[4];
            std::snprintf(text, sizeof text, " %02X", byte);
            line += text;
        }
        lines.push_back(line);
    }

    std::vector<std::string> lines;
};

// Each entry of frames is one call of Cut on the same cutter, so a case can show what is carried
// from one frame to the next.
struct CutCase {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> expected;
};

// Running status means that data bytes reuse the last channel status: after B0 07 64, the frame 0A
// 40 gives 400AB0. System common and system-exclusive messages clear it, so in the F2 case the 30
// after F2 10 20 and the 3C after F6 belong to nothing and are dropped. Real-time bytes, F8 and FE
// here, are delivered at once and disturb neither a message under way nor the running status.
const CutCase kCutCases[] = {
    {"a note on and a program change", {{0x90, 0x3C, 0x7F, 0xC5, 0x2A}}, {"S 7F3C90", "S 2AC5"}},
    {"running status expanded", {{0x90, 0x3C, 0x7F, 0x3E, 0x00, 0x40}}, {"S 7F3C90", "S 3E90"}},
    {"running status across frames", {{0xB0, 0x07, 0x64}, {0x0A, 0x40}}, {"S 6407B0", "S 400AB0"}},
    {"a message split across frames", {{0xE0}, {0x00}, {0x40}}, {"S 4000E0"}},
    {"a real-time byte between a message's bytes", {{0x90, 0x3C, 0xF8, 0x7F}}, {"S F8", "S 7F3C90"}},
    {"stray data bytes dropped", {{0x01, 0x02, 0x90, 0x3C, 0x7F}}, {"S 7F3C90"}},
    {"a short message cut short by another", {{0x90, 0x3C, 0x80, 0x3C, 0x00}}, {"S 3C80"}},
    {"system common messages end running status",
     {{0x90, 0x3C, 0x7F, 0xF2, 0x10, 0x20, 0x30, 0xF6, 0x3C}},
     {"S 7F3C90", "S 2010F2", "S F6"}},
    {"a stray F7 ends running status", {{0xB0, 0x07, 0x64, 0xF7, 0x0A, 0x40}}, {"S 6407B0"}},
    {"a system-exclusive message in one frame", {{0xF0, 0x7D, 0x01, 0xF7}}, {"X. F0 7D 01 F7"}},
    {"a system-exclusive message across frames", {{0xF0, 0x7D}, {0x01, 0x02}, {0xF7, 0x90, 0x3C, 0x7F}},
     {"X F0 7D", "X 01 02", "X. F7", "S 7F3C90"}},
    {"real-time bytes inside a system-exclusive message delivered at once",
     {{0xF0, 0x7D, 0xF8, 0x01, 0xFE, 0xF7}},
     {"X F0 7D", "S F8", "X 01", "S FE", "X. F7"}},
    {"a status byte ends a system-exclusive message", {{0xF0, 0x7D, 0x01, 0x90, 0x3C, 0x7F}},
     {"X. F0 7D 01", "S 7F3C90"}},
    {"a new system-exclusive message ends the one before", {{0xF0, 0x01, 0xF0, 0x02, 0xF7}},
     {"X. F0 01", "X. F0 02 F7"}},
    {"running status does not survive a system-exclusive message", {{0x90, 0x3C, 0x7F, 0xF0, 0xF7, 0x3C, 0x00}},
     {"S 7F3C90", "X. F0 F7"}},
};

TEST(MidiStreamCutter, CutsFramesIntoCompleteMessages)
{
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.name);
        // A new cutter for each case, since a running status left by one would give meaning to
        // stray data bytes in the next.
        MidiStreamCutter cutter;
        Recorder recorder;
        for (const Bytes& frame : c.frames)
            cutter.Cut(frame, recorder);
        EXPECT_EQ(recorder.lines, c.expected);
    }
}

TEST(MidiStreamCutter, AnInterruptionEndsWhatWasInProgress)
{
    MidiStreamCutter cutter;
    Recorder recorder;
    cutter.Cut(Bytes{0xF0, 0x7D}, recorder);
    // The run already handed over cannot be taken back, so the sink is told of the end by an empty
    // last run, without an F7.
    cutter.Interrupt(recorder);
    // Neither the message nor a running status carries on past it.
    cutter.Cut(Bytes{0x01, 0xF7}, recorder);
    // This time the interruption finds a note on lacking its last byte. Nothing of it was
    // delivered, so it is dropped silently, and the 7F 3C 7F that follows has no status to belong
    // to.
    cutter.Cut(Bytes{0x90, 0x3C}, recorder);
    cutter.Interrupt(recorder);
    cutter.Cut(Bytes{0x7F, 0x3C, 0x7F}, recorder);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"X F0 7D", "X."}));
    EXPECT_FALSE(cutter.InSysEx());
}

// Buffers of the size the capture ports queue, made ready as AddBuffer leaves them.
struct Buffers {
    // The headers point into storage, so storage must not be resized, nor a Buffers copied, while
    // the headers are in use.
    explicit Buffers(size_t count, uint32_t length = 256) : storage(count, Bytes(length)), headers(count)
    {
        for (size_t i = 0; i < count; ++i) {
            headers[i].data = storage[i].data();
            headers[i].length = length;
        }
    }
    std::vector<Bytes> storage;
    std::vector<MidiBuffer> headers;
};

// Copies the recorded part only; the rest of the buffer's length is not the message's.
Bytes Contents(const MidiBuffer* buffer) { return Bytes(buffer->data, buffer->data + buffer->bytesRecorded); }

// Each data byte is its position modulo 0x80, so none can be taken for a status byte, and a lost
// or misplaced byte shows when the pieces are joined. The length must be at least 2, for the F0
// and the F7; 0 would wrap around in length - 1.
Bytes SysExMessage(size_t length)
{
    Bytes bytes{0xF0};
    while (bytes.size() < length - 1)
        bytes.push_back(uint8_t(bytes.size() % 0x80));
    bytes.push_back(0xF7);
    return bytes;
}

TEST(SysExBufferQueue, FillsBuffersInOrderAndGivesBackFullOnesAndTheEnd)
{
    struct Case {
        const char* name;
        size_t messageLength;
        std::vector<std::pair<size_t, size_t>> runs; // pieces of the message: start, length
        std::vector<uint32_t> givenBack;              // bytes in each buffer given back, in order
    };
    // 600 bytes fill two buffers of 256 and leave 88 for the third. With exactly 256 the full
    // buffer is also the last one, and no empty buffer follows it for the end. With 257 the second
    // run puts 56 bytes into the first buffer and its last byte, the F7, into the next.
    const Case cases[] = {
        {"a short message in one buffer", 10, {{0, 10}}, {10}},
        {"a message in pieces stays in one buffer", 10, {{0, 4}, {4, 6}}, {10}},
        {"a buffer full at 256 goes back before the end", 600, {{0, 600}}, {256, 256, 88}},
        {"a message of exactly 256 ends with its full buffer", 256, {{0, 256}}, {256}},
        {"257 bytes leave the F7 alone in the next buffer", 257, {{0, 200}, {200, 57}}, {256, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three buffers are enough for the longest case, 600 bytes, so no case may lose a byte.
        Buffers buffers(3);
        SysExBufferQueue queue;
        for (MidiBuffer& header : buffers.headers)
            queue.Queue(header);
        const Bytes message = SysExMessage(c.messageLength);
        std::vector<MidiBuffer*> done;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            const auto [start, length] = c.runs[i];
            // Only the last run carries the end, as when the cutter hands over a message spread
            // across frames.
            queue.Append(std::span(message).subspan(start, length), i + 1 == c.runs.size(), done);
        }
        std::vector<uint32_t> recorded;
        Bytes joined;
        for (size_t i = 0; i < done.size(); ++i) {
            // The queue gives back the very headers it was given, in the order they were queued.
            EXPECT_EQ(done[i], &buffers.headers[i]) << "out of order";
            recorded.push_back(done[i]->bytesRecorded);
            const Bytes contents = Contents(done[i]);
            joined.insert(joined.end(), contents.begin(), contents.end());
        }
        EXPECT_EQ(recorded, c.givenBack);
        // The joined contents show that no byte was lost, doubled or moved where one buffer ends
        // and the next begins.
        EXPECT_EQ(joined, message);
        EXPECT_EQ(queue.LostBytes(), 0u);
    }
}

TEST(SysExBufferQueue, BytesFindingNoBufferAreLostAndCounted)
{
    // One buffer of 4 bytes, small enough to overflow with a short message.
    Buffers buffers(1, 4);
    SysExBufferQueue queue;
    std::vector<MidiBuffer*> done;
    queue.Append(Bytes{0xF0, 0x01}, false, done);
    EXPECT_EQ(queue.LostBytes(), 2u);
    EXPECT_TRUE(done.empty());

    // A buffer queued later takes what comes after, no more than it holds.
    queue.Queue(buffers.headers[0]);
    // Six bytes arrive and four fit. The 06 and the F7 find no further buffer and are added to the
    // two lost before, which makes 4. The full buffer is given back once, although the end comes
    // after it.
    queue.Append(Bytes{0x02, 0x03, 0x04, 0x05, 0x06, 0xF7}, true, done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(Contents(done[0]), (Bytes{0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(queue.LostBytes(), 4u);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(SysExBufferQueue, AnEndWithNothingRecordedKeepsTheBufferAndTakeAllGivesBackEveryOne)
{
    Buffers buffers(2);
    SysExBufferQueue queue;
    queue.Queue(buffers.headers[0]);
    queue.Queue(buffers.headers[1]);
    std::vector<MidiBuffer*> done;
    // A message cut short right after its buffer filled: nothing to give back.
    queue.Append({}, true, done);
    // The empty buffer stays first in the queue, ready for the next message, instead of going back
    // with nothing in it.
    EXPECT_TRUE(done.empty());
    // Two bytes of 256 and no end: the buffer is begun but stays with the queue.
    queue.Append(Bytes{0xF0, 0x01}, false, done);
    EXPECT_TRUE(done.empty());

    // The begun buffer comes back with its two bytes and the untouched one with a count of 0, so
    // the owner gets every header back, whatever its state.
    queue.TakeAll(done);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(Contents(done[0]), (Bytes{0xF0, 0x01}));
    EXPECT_EQ(done[1]->bytesRecorded, 0u);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(PlainMidiFrame, TheCalibrationRequestIsOneFrameAsTheDriverReadsIt)
{
    const Bytes request{0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
    // An eight-byte header comes before the message. Its second half is the message's length,
    // lowest byte first: 0B 00 00 00 is 11, so 8 + 11 = 19 bytes are used.
    const Bytes expected{0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0xF0, 0x00,
                         0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
    std::array<uint8_t, 64> frame{};
    // With every byte preset to EE, a header byte left unwritten shows as well as a byte written
    // past the end.
    frame.fill(0xEE);
    const uint32_t used = WritePlainMidiFrame(frame, request);
    EXPECT_EQ(used, expected.size());
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + used), expected);
    EXPECT_EQ(frame[used], 0xEE) << "written past the frame's bytes";
}

TEST(PlainMidiFrame, ACaptureFrameGivesNoMoreThanItHolds)
{
    // dataUsed is the number of bytes said to be filled, header included. It is given apart from
    // the frame because it may disagree with the frame's size and with the count in the header.
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t dataUsed;
        Bytes expected;
    };
    // The smallest limit wins. A count of 9 with 11 bytes used leaves 11 - 8 = 3 bytes; 200 bytes
    // used in a frame of 9 leaves one. With fewer than 8 bytes there is no count to read, and the
    // result is empty.
    const Case cases[] = {
        {"as counted", {0x05, 0, 0, 0, 0x03, 0, 0, 0, 0x90, 0x3C, 0x7F}, 11, {0x90, 0x3C, 0x7F}},
        {"a count past the data used", {0, 0, 0, 0, 0x09, 0, 0, 0, 0x90, 0x3C, 0x7F}, 11, {0x90, 0x3C, 0x7F}},
        {"data used past the frame", {0, 0, 0, 0, 0x09, 0, 0, 0, 0xF8}, 200, {0xF8}},
        {"a count below the data used", {0, 0, 0, 0, 0x01, 0, 0, 0, 0xC5, 0x2A}, 10, {0xC5}},
        {"no whole header", {0, 0, 0, 0, 0x01, 0, 0}, 7, {}},
        {"nothing", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const uint8_t> bytes = PlainMidiFrameBytes(c.frame, c.dataUsed);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.expected);
    }
}

} // namespace MidiStreamCutterTests
