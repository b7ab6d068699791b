// The buffer bookkeeping every backend's devices share: who owns a buffer when, and
// the refusals that keep a caller from touching one the device owns.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Midi.h"

namespace MidiBufferTests {

using namespace Platform;

// An input that takes buffers and gives them back when told.
class HeldInput final : public MidiInput {
public:
    // The base hands this pointer back as Record's first argument, which is how a static callback
    // reaches mEvents.
    HeldInput() : MidiInput(&Record, this) {}

    uint32_t GetName(std::u16string& name) override
    {
        name = u"held";
        return kMidiOk;
    }
    uint32_t Start() override { return kMidiOk; }
    uint32_t Stop() override { return kMidiOk; }
    uint32_t Reset() override
    {
        for (MidiBuffer* buffer : mQueued)
            GiveBack(*buffer, false);
        // Emptied so that a second Reset cannot give back a buffer its caller has already taken
        // back.
        mQueued.clear();
        return kMidiOk;
    }

    // Borrowed pointers: a buffer must stay alive until Reset has given it back.
    std::vector<MidiBuffer*> mQueued;
    std::vector<MidiInputEvent> mEvents;

protected:
    uint32_t DoAddBuffer(MidiBuffer& buffer) override
    {
        mQueued.push_back(&buffer);
        return kMidiOk;
    }

private:
    static void Record(void* instance, MidiInputEvent event, uintptr_t, uintptr_t)
    {
        static_cast<HeldInput*>(instance)->mEvents.push_back(event);
    }
};

TEST(MidiBuffer, TheDeviceOwnsAQueuedBufferUntilItGivesItBack)
{
    uint8_t bytes[16];
    MidiBuffer buffer{bytes, sizeof bytes};
    HeldInput input;

    EXPECT_EQ(input.AddBuffer(buffer), kMidiUnprepared);
    MidiBuffer empty;
    EXPECT_EQ(input.Prepare(empty), kMidiInvalidParameter);
    ASSERT_EQ(input.Prepare(buffer), kMidiOk);
    // A stale count, so the 0 expected below shows that AddBuffer clears it.
    buffer.bytesRecorded = 9;
    ASSERT_EQ(input.AddBuffer(buffer), kMidiOk);
    EXPECT_EQ(buffer.bytesRecorded, 0u);
    EXPECT_EQ(buffer.flags & kMidiBufferQueued, kMidiBufferQueued);
    EXPECT_EQ(input.AddBuffer(buffer), kMidiStillPlaying);
    EXPECT_EQ(input.Unprepare(buffer), kMidiStillPlaying);

    ASSERT_EQ(input.Reset(), kMidiOk);
    EXPECT_EQ(buffer.flags, kMidiBufferPrepared | kMidiBufferDone);
    // One event for one accepted buffer: had a refused AddBuffer reached DoAddBuffer, Reset would
    // have called GiveBack for it again.
    EXPECT_EQ(input.mEvents, std::vector<MidiInputEvent>{MidiInputEvent::LongData});
    EXPECT_EQ(input.Unprepare(buffer), kMidiOk);
    // Unprepare takes away only the prepared flag; the done flag outlives it.
    EXPECT_EQ(buffer.flags, kMidiBufferDone);
}

TEST(MidiBuffer, ShortMessagesTakeTheBytesTheirStatusDefines)
{
    struct Case {
        uint8_t status;
        uint32_t bytes;
    };
    // Channel messages are checked at the edges of their ranges: 0xC0 to 0xDF carry one data byte,
    // so 2 in all, their neighbours two. From 0xF0 the length varies by status, and 0x40, a data
    // byte with its top bit clear, counts as 1.
    const Case cases[] = {{0x80, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 1}, {0xF1, 2},
                          {0xF2, 3}, {0xF3, 2}, {0xF4, 1}, {0xF6, 1}, {0xF7, 1}, {0xF8, 1}, {0xFF, 1}, {0x40, 1}};
    for (const Case& c : cases) {
        // The cast makes a failure print the status as a number, not a character.
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(MidiShortMessageLength(c.status), c.bytes);
    }
}

} // namespace MidiBufferTests
