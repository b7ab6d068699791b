// Direct buffers: a program's double buffers registered with the control filter and
// streamed through on the virtual clock, exactly; registrations and requests that are
// refused and change nothing; and nothing of the program's memory held once it lets go.
#include <gtest/gtest.h>

#include <functional>

#include "Platform/Kernel/Mdl.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "tests/Streaming/DirectSets/DirectBench.h"

namespace Streaming::DirectTest {
namespace DirectBufferTests {

// These counts size each bank and bound the channel loops, so valid channels run 0 to 11 for input
// and 0 to 13 for output. The refusal test passes the counts themselves as the first channels out
// of range.
constexpr uint32_t kInputs = 12;
constexpr uint32_t kOutputs = 14;
// The address the program's requests name. With 2048-byte buffers the region takes 52 * 2048 =
// 106496 bytes, 0x20000000 up to 0x2001A000, which leaves 0x7000000 outside it.
constexpr uint32_t kBufferRegionAddress = 0x20000000;
// The handle values must match in two places: the events record Prepare sends, and the list Set
// attaches to each request.
constexpr uint32_t kEvent0 = 11;
constexpr uint32_t kEvent1 = 12;

// Every buffer of both banks in one region: input (channel, half), then output.
class Buffers {
public:
    // The region is sized to the last byte of the last buffer, with no slack behind it. The
    // overrun case depends on that: a claim of 4 bytes more on the last buffer already leaves the
    // region.
    explicit Buffers(uint32_t bytes) : bytes(bytes), region(kBufferRegionAddress, 2 * (kInputs + kOutputs) * bytes) {}

    // Input fills slots 0 to 23 and output slots 24 to 51. Output channel 3, half 1, with
    // 2048-byte buffers is slot 24 + 6 + 1 = 31, byte offset 63488.
    uint32_t Offset(bool input, uint32_t channel, uint32_t half) const
    {
        return ((input ? 0 : 2 * kInputs) + 2 * channel + half) * bytes;
    }
    int32_t* Samples(bool input, uint32_t channel, uint32_t half) const
    {
        // This is the test's own pointer to the same memory the driver reaches through the region
        // address. An index must stay below bytes / 4.
        return reinterpret_cast<int32_t*>(region.Bytes(Offset(input, channel, half)));
    }
    // The bank record: a pointer per channel and half, then the bytes of each.
    std::vector<uint8_t> Record(bool input, uint32_t channels, uint32_t recordBytes = 0) const
    {
        // Zero filling leaves a null pointer for every channel beyond `channels`.
        std::vector<uint8_t> record(kBufferBankSize, 0);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t h = 0; h < 2; ++h)
                Ks::WriteU32(record.data() + 4 * (2 * c + h), region.Address(Offset(input, c, h)));
        // A nonzero recordBytes changes only the size the record claims. The pointers keep the
        // spacing of `bytes`, so a larger claim makes neighbouring buffers overlap.
        Ks::WriteU32(record.data() + kBufferBankBytesOffset, recordBytes != 0 ? recordBytes : bytes);
        return record;
    }

    const uint32_t bytes;
    Region region;
};

class DirectBufferTest : public StartedBench {
protected:
    // Every request brings both events and the whole region, whatever the item. It dereferences
    // `buffers`, so a test must create them first; tests without buffers call the handle's own Set
    // instead.
    Reply Set(DirectHandle& handle, uint32_t id, std::vector<uint8_t> data = std::vector<uint8_t>(4, 0))
    {
        return handle.Set(kDirectBufferSet, id, std::move(data), {events[0].Handle(kEvent0), events[1].Handle(kEvent1)},
                          {buffers->region.Object()});
    }
    Kernel::NtStatus SetStatus(DirectHandle& handle, uint32_t id) { return Set(handle, id).status; }
    uint32_t Get(DirectHandle& handle, uint32_t id) { return handle.GetU32(kDirectBufferSet, id); }
    // The position is 64 bits wide, sent as two words with the low one first.
    uint64_t Position(DirectHandle& handle)
    {
        Reply reply = handle.Get(kDirectBufferSet, kDirectBufferPosition, kPositionSize);
        EXPECT_EQ(reply.status, 0);
        return uint64_t(reply.U32(0)) | uint64_t(reply.U32(4)) << 32;
    }

    // Events, the handle's own buffer size, then both banks.
    DirectHandle& Prepare(uint32_t bufferBytes, uint32_t ownSize)
    {
        // This destroys any earlier region, so a test that calls Prepare again clears its old
        // handles first, while that memory still exists.
        buffers = std::make_unique<Buffers>(bufferBytes);
        DirectHandle& handle = Open();
        EXPECT_EQ(Set(handle, kDirectBufferEvents, U32Bytes({kEvent0, kEvent1, 0, 0})).status, 0);
        // The own size counts samples while bufferBytes counts bytes: 512 samples need 2048 bytes.
        // It is set before the banks, when no bank capacity limits it yet.
        EXPECT_EQ(handle.SetU32(kDeviceControlSet, kPropertyBufferSize, ownSize).status, 0);
        EXPECT_EQ(Set(handle, kDirectBufferInputBuffers, buffers->Record(true, kInputs)).status, 0);
        EXPECT_EQ(Set(handle, kDirectBufferOutputBuffers, buffers->Record(false, kOutputs)).status, 0);
        return handle;
    }

    // Steps the bus until an event is set; its index, or -1 when none came within
    // `limit` frames.
    int NextSwitch(uint32_t limit = 200)
    {
        for (uint32_t frame = 0; frame < limit; ++frame) {
            bench.bus.StepFrames(1);
            for (int e = 0; e < 2; ++e) {
                // Comparing counts instead of flags keeps a switch from being lost. If both events
                // are set in one step, event 0 is returned now and event 1 by the next call, after
                // one more step.
                if (events[e].Sets() != seen[e]) {
                    ++seen[e];
                    return e;
                }
            }
        }
        return -1;
    }

    TestEvent events[2];
    // How many sets of each event NextSwitch has already returned. It must be brought level with
    // Sets() when a test starts another stream and wants the first switch to be that stream's.
    uint32_t seen[2] = {};
    std::unique_ptr<Buffers> buffers;
};

// What the program plays: frame k of channel c.
int32_t Played(uint32_t k, uint32_t c) { return int32_t(k << 8 | (0x40 + c)); }

// The program side of a double buffer: fill half 1, start, then at each switch check the captured
// half, refill it and release it. Numbered samples in both directions make a lost, repeated or
// misplaced frame show up as a wrong value.
TEST_F(DirectBufferTest, StreamsExactSamplesBothWaysSwitchingHalvesEachPeriod)
{
    constexpr uint32_t kSamples = 512; // per half; an own size of 512 makes two periods of 256
    constexpr uint32_t kPeriod = 256;
    constexpr int kSwitches = 10;
    bench.bus.Device().SetCaptureSignal(Hardware::CaptureSignal::Ramp);
    // The recording needs room for the silence ahead of the first played frame as well as the 4608
    // frames compared at the end.
    bench.bus.Device().RecordPlayback(16384);
    DirectHandle& handle = Prepare(kSamples * 4, kSamples);

    // The count runs on across calls: the fill before START writes frames 1 to 512 into half 1,
    // the first refill writes 513 to 1024 into half 0. The final comparison relies on this
    // unbroken numbering.
    uint32_t nextPlayed = 1;
    auto fillOutput = [&](uint32_t half) {
        for (uint32_t i = 0; i < kSamples; ++i, ++nextPlayed)
            for (uint32_t c = 0; c < kOutputs; ++c)
                buffers->Samples(false, c, half)[i] = Played(nextPlayed, c);
    };
    // This has to come before START, because the first switch hands over half 0 and half 1 is
    // never offered for filling before it plays.
    fillOutput(1); // played first
    ASSERT_EQ(SetStatus(handle, kDirectBufferStart), 0);
    EXPECT_EQ(Get(handle, kDirectBufferRunning), 1u);

    // Each captured sample holds its running sample number and its channel.
    std::vector<int64_t> captured; // sample numbers of channel 0, in order
    for (int s = 0; s < kSwitches; ++s) {
        const int event = NextSwitch();
        ASSERT_NE(event, -1) << "switch " << s;
        // Event 1 after START: half 0 is complete. Its first period was never written:
        // the stream starts in the half's last period.
        const uint32_t half = event == 1 ? 0 : 1;
        EXPECT_EQ(half, uint32_t(s % 2)) << "halves alternate";
        // The first switch comes one period in, and each later one a whole half of two periods on:
        // 256, 768, 1280 and so on.
        EXPECT_EQ(Position(handle), uint64_t(kPeriod) * (1 + 2 * s));
        const uint32_t first = s == 0 ? kPeriod : 0;
        for (uint32_t i = first; i < kSamples; ++i) {
            const int32_t sample0 = buffers->Samples(true, 0, half)[i];
            // The shift drops the channel byte and leaves the sample number, so 0x1205 gives 0x12.
            // The other channels must match channel 0 in all the upper bits and differ only in
            // that byte.
            captured.push_back(sample0 >> 8);
            for (uint32_t c = 1; c < kInputs; ++c)
                ASSERT_EQ(buffers->Samples(true, c, half)[i], (sample0 & ~0xFF) | int32_t(c)) << "channel " << c;
        }
        // The refill comes before BufferReady, since releasing the half gives it back to the
        // stream, which may then play it and capture over it.
        fillOutput(half);
        EXPECT_EQ(SetStatus(handle, kDirectBufferBufferReady), 0) << "switch " << s;
    }
    // The list holds 256 samples from the first switch and 512 from each of the other nine, 4864
    // in all. Comparing neighbours across the whole list also checks the joins between halves.
    for (size_t i = 1; i < captured.size(); ++i)
        ASSERT_EQ(captured[i], captured[i - 1] + 1) << "capture sample " << i << " follows its predecessor";
    EXPECT_EQ(Get(handle, kDirectBufferErrorFlags), 0u);
    // Long enough for the last half filled to reach the device.
    bench.bus.StepFrames(40);

    // The device received the program's frames in order, none lost or repeated.
    const std::vector<uint8_t> recorded = bench.bus.Device().RecordedPlayback();
    const size_t frameBytes = 4 * kOutputs;
    // Skips the silence recorded before the stream began. Looking at channel 0 is enough: a played
    // sample there has 0x40 in its low byte and so is never zero, the first being 0x140.
    size_t at = 0;
    while (at < recorded.size() && Ks::ReadU32(recorded.data() + at) == 0)
        at += frameBytes;
    // Eleven halves are filled in all, one before START and one per switch. Only the first nine,
    // 4608 frames, are required in the recording.
    const uint32_t playedFrames = (kSwitches - 1) * kSamples;
    ASSERT_GE(recorded.size(), at + playedFrames * frameBytes);
    for (uint32_t k = 1; k <= playedFrames; ++k, at += frameBytes)
        for (uint32_t c = 0; c < kOutputs; ++c)
            ASSERT_EQ(int32_t(Ks::ReadU32(recorded.data() + at + 4 * c)), Played(k, c)) << "frame " << k << " channel " << c;

    EXPECT_EQ(SetStatus(handle, kDirectBufferStop), 0);
    EXPECT_EQ(Get(handle, kDirectBufferRunning), 0u);
    // Stopping resets the position, so a program must read it before STOP if it needs the final
    // value.
    EXPECT_EQ(Position(handle), 0u);
}

struct PeriodCase {
    uint32_t ownSize;
    // The divisor that gives the period: an own size of 1024 with 4 periods has periods of 256
    // frames, while 128 with 1 has a period of 128.
    uint32_t periodsPerHalf;
};

TEST_F(DirectBufferTest, EachHalfSplitsIntoPeriodsWithinTheEngineReserve)
{
    // Buffers of the handle's own size; the engine keeps 256 frames of reserve.
    const PeriodCase cases[] = {{128, 1}, {256, 1}, {512, 2}, {1024, 4}};
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.ownSize);
        // The previous case's handle goes first, because Prepare replaces the buffers its stream
        // was using.
        handles.clear();
        // Sets left over from the previous case are marked as seen, otherwise the first NextSwitch
        // could return one of them.
        seen[0] = events[0].Sets();
        seen[1] = events[1].Sets();
        DirectHandle& handle = Prepare(c.ownSize * 4, c.ownSize);
        ASSERT_EQ(SetStatus(handle, kDirectBufferStart), 0);
        const uint64_t period = c.ownSize / c.periodsPerHalf;
        // The first switch comes after one period, the next after a whole half.
        ASSERT_EQ(NextSwitch(), 1);
        EXPECT_EQ(Position(handle), period);
        EXPECT_EQ(SetStatus(handle, kDirectBufferBufferReady), 0);
        ASSERT_EQ(NextSwitch(), 0);
        // One period up to the first switch plus a full half: 256 * 5 = 1280 for an own size of
        // 1024, 128 * 2 = 256 for 128.
        EXPECT_EQ(Position(handle), period * (1 + c.periodsPerHalf));
    }
}

TEST_F(DirectBufferTest, AHalfNotReleasedStallsCaptureUntilBufferReady)
{
    // The own size of 256 is smaller than the 512 samples each buffer can hold, which is allowed;
    // only a size above the capacity is refused.
    DirectHandle& handle = Prepare(512 * 4, 256);
    ASSERT_EQ(SetStatus(handle, kDirectBufferStart), 0);
    ASSERT_EQ(NextSwitch(), 1);
    // No BufferReady is sent between the two switches, so by now the program owns both halves and
    // the stream has none to capture into.
    ASSERT_EQ(NextSwitch(), 0);
    // Half 0 is still the program's: nothing more is captured, no event comes.
    const uint64_t stalledAt = Position(handle);
    EXPECT_EQ(NextSwitch(60), -1);
    EXPECT_EQ(Position(handle), stalledAt);

    // Releasing half 0 resumes capture (what was dropped meanwhile is reported).
    EXPECT_EQ(SetStatus(handle, kDirectBufferBufferReady), Kernel::StatusUnsuccessful);
    // The failure status reports the lost data, not a failed release: the next switch arrives, so
    // the half was given back. Only the overflow bit is tested, as other flags may be set beside
    // it.
    EXPECT_NE(Get(handle, kDirectBufferErrorFlags) & TapOwner::kStatusOverflow, 0u);
    ASSERT_EQ(NextSwitch(), 1);
    EXPECT_GT(Position(handle), stalledAt);
    // The loss was reported once; a release in time succeeds again.
    EXPECT_EQ(SetStatus(handle, kDirectBufferBufferReady), 0);
}

struct BufferRefusal {
    const char* name;
    std::function<Reply(DirectHandle&)> request;
    // The expected status, which is 0 for requests that are accepted yet must still leave no
    // stream running.
    Kernel::NtStatus status;
};

// The cases share one handle and run in order, each on what the earlier ones left registered. The
// second input bank is refused only because the partial one is already in place, so moving a case
// changes its answer.
TEST_F(DirectBufferTest, BadRequestsAreRefusedAndChangeNothing)
{
    buffers = std::make_unique<Buffers>(2048);
    DirectHandle& handle = Open();
    // Builds a request to be sent later. The id and data are copied into it, so the table does not
    // depend on the argument's lifetime.
    auto set = [this](uint32_t id, std::vector<uint8_t> data = std::vector<uint8_t>(4, 0)) {
        return [this, id, data](DirectHandle& h) { return Set(h, id, data); };
    };
    // Input channel 11 lacks its second half: the engine would reach a missing buffer.
    std::vector<uint8_t> partialInput = buffers->Record(true, kInputs);
    // The pointer index is 2 * channel + half, here 23, the last input entry in the record.
    Ks::WriteU32(partialInput.data() + 4 * (2 * 11 + 1), 0);
    // A buffer outside the memory the request brought cannot be locked: it is absent.
    std::vector<uint8_t> foreignOutput = buffers->Record(false, kOutputs);
    // Entry 3 is output channel 1, half 1. Its address lies below the region, so it fails to lock
    // while the bank itself is still accepted.
    Ks::WriteU32(foreignOutput.data() + 4 * 3, 0x7000000);
    // A buffer reaching past the end of the region.
    std::vector<uint8_t> overlong = buffers->Record(false, kOutputs, 2048 + 4);

    const BufferRefusal cases[] = {
        {"start without banks", set(kDirectBufferStart), Kernel::StatusUnsuccessful},
        {"buffer ready without a stream", set(kDirectBufferBufferReady), Kernel::StatusUnsuccessful},
        {"stop without a tap", set(kDirectBufferStop), Kernel::StatusUnsuccessful},
        {"the unsupported item", set(kDirectBufferUnsupported2), Kernel::StatusUnsuccessful},
        {"a bank record too short",
         [this](DirectHandle& h) {
             auto record = buffers->Record(true, kInputs);
             // One byte less than kBufferBankSize is enough to be refused, and nothing is
             // registered, as the next case can still add an input bank.
             record.pop_back();
             return Set(h, kDirectBufferInputBuffers, record);
         },
         Kernel::StatusBufferTooSmall},
        {"input bank with a half missing", set(kDirectBufferInputBuffers, partialInput), 0},
        {"a second input bank", set(kDirectBufferInputBuffers, buffers->Record(true, kInputs)),
         Kernel::StatusUnsuccessful},
        {"only the input bank: no tap to start", set(kDirectBufferStart), Kernel::StatusUnsuccessful},
        {"output bank with a buffer outside the memory", set(kDirectBufferOutputBuffers, foreignOutput), 0},
        {"a second output bank is let be", set(kDirectBufferOutputBuffers, buffers->Record(false, kOutputs)), 0},
        {"start with a buffer missing", set(kDirectBufferStart), Kernel::StatusUnsuccessful},
        {"input channel past the capture channels",
         [](DirectHandle& h) { return h.GetIndexed(kDirectBufferSet, kDirectBufferInputChannel, kInputs, kDescriptionSize); },
         Kernel::StatusUnsuccessful},
        {"output channel past the playback channels",
         [](DirectHandle& h) {
             return h.GetIndexed(kDirectBufferSet, kDirectBufferOutputChannel, kOutputs, kDescriptionSize);
         },
         Kernel::StatusUnsuccessful},
        {"release wait with none waiting", set(kDirectBufferReleaseWait), 0},
        {"a sample rate the format lacks", set(kDirectBufferCanSampleRate, U32Bytes({96000})),
         Kernel::StatusUnsuccessful},
    };
    for (const BufferRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = c.request(handle);
        EXPECT_EQ(reply.status, c.status);
        // Checked after every case, accepted ones included, so a stream started by mistake is
        // caught at the request that did it.
        EXPECT_EQ(Get(handle, kDirectBufferRunning), 0u);
    }

    // With every buffer there, the same handle starts.
    EXPECT_EQ(Set(handle, kDirectBufferReleaseInputBuffers).status, 0);
    EXPECT_EQ(Set(handle, kDirectBufferReleaseOutputBuffers).status, 0);
    // No descriptor may remain for the buffers that did lock in the partly valid banks.
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
    // Each buffer now claims 2052 bytes. All but the last merely reach 4 bytes into their
    // neighbour, still inside the region; output channel 13, half 1 passes the end, and that one
    // buffer is enough to prevent the start.
    EXPECT_EQ(Set(handle, kDirectBufferOutputBuffers, overlong).status, 0);
    EXPECT_EQ(Set(handle, kDirectBufferInputBuffers, buffers->Record(true, kInputs)).status, 0);
    EXPECT_EQ(SetStatus(handle, kDirectBufferStart), Kernel::StatusUnsuccessful) << "the last buffer overran";
    // Only the output bank is replaced. The input bank stays registered, so the start that follows
    // also shows that the refused one did not harm it.
    EXPECT_EQ(Set(handle, kDirectBufferReleaseOutputBuffers).status, 0);
    EXPECT_EQ(Set(handle, kDirectBufferOutputBuffers, buffers->Record(false, kOutputs)).status, 0);
    EXPECT_EQ(SetStatus(handle, kDirectBufferStart), 0);
    EXPECT_EQ(Get(handle, kDirectBufferRunning), 1u);
}

TEST_F(DirectBufferTest, TheBanksCapacityCapsTheHandlesBufferSize)
{
    // 2048-byte input and 4096-byte output buffers: 512 samples.
    buffers = std::make_unique<Buffers>(4096);
    DirectHandle& handle = Open();
    // The record claims 2048 of the 4096 bytes, so input holds 512 samples and output 1024. The
    // smaller of the two sets the limit.
    EXPECT_EQ(Set(handle, kDirectBufferInputBuffers, buffers->Record(true, kInputs, 2048)).status, 0);
    EXPECT_EQ(handle.SetU32(kDeviceControlSet, kPropertyBufferSize, 1024).status, 0) << "no tap yet";
    EXPECT_EQ(Set(handle, kDirectBufferOutputBuffers, buffers->Record(false, kOutputs)).status, 0);
    // The same size was accepted a moment ago: the limit applies once both banks are present.
    EXPECT_EQ(handle.SetU32(kDeviceControlSet, kPropertyBufferSize, 1024).status, Kernel::StatusUnsuccessful);
    EXPECT_EQ(handle.SetU32(kDeviceControlSet, kPropertyBufferSize, 512).status, 0);
    EXPECT_EQ(handle.GetU32(kDeviceControlSet, kPropertyBufferSize), 512u);
}

TEST_F(DirectBufferTest, LettingGoMidStreamLeavesNothingHeld)
{
    struct Case {
        const char* name;
        // Each way of letting go must give up banks and events alike, since the checks after it
        // expect nothing at all to be held.
        std::function<void(DirectHandle&)> letGo;
    };
    const Case cases[] = {
        {"input bank released",
         [this](DirectHandle& h) {
             EXPECT_EQ(SetStatus(h, kDirectBufferReleaseInputBuffers), 0);
             // Either bank is needed for the stream, so releasing one stops it without a STOP
             // request.
             EXPECT_EQ(Get(h, kDirectBufferRunning), 0u);
             EXPECT_EQ(SetStatus(h, kDirectBufferReleaseOutputBuffers), 0);
             EXPECT_EQ(SetStatus(h, kDirectBufferReleaseEvents), 0);
         }},
        {"output bank released first",
         [this](DirectHandle& h) {
             EXPECT_EQ(SetStatus(h, kDirectBufferReleaseOutputBuffers), 0);
             EXPECT_EQ(SetStatus(h, kDirectBufferReleaseInputBuffers), 0);
             EXPECT_EQ(SetStatus(h, kDirectBufferReleaseEvents), 0);
         }},
        {"handle closed", [this](DirectHandle&) { handles.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectHandle& handle = Prepare(512 * 4, 512);
        ASSERT_EQ(SetStatus(handle, kDirectBufferStart), 0);
        // Waiting for a switch makes sure the stream has really used the buffers before they are
        // taken away.
        ASSERT_NE(NextSwitch(), -1);
        c.letGo(handle);
        EXPECT_EQ(bench.Context()->Clock()->GetRunningCount(), 0u);
        EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
        // Drop succeeds only when nothing else holds the region. In the last case the handle is
        // already destroyed, so nothing from here on may use the `handle` reference.
        EXPECT_TRUE(buffers->region.Drop()) << "the driver holds none of the program's memory";
        // The stream runs on without the program and reaches nothing of it.
        bench.bus.StepFrames(20);
        handles.clear();
    }
}

TEST_F(DirectBufferTest, WaitsPendUntilReleasedOrTheHandleCloses)
{
    DirectHandle& handle = Open();
    // The output is prefilled with 0xCD so that a completion that writes to it can be told from
    // one that does not.
    auto wait = [&] {
        return handle.Begin(Ks::IoctlProperty, Identifier(kDirectBufferSet, kDirectBufferWait, Ks::PropertyTypeGet),
                            std::vector<uint8_t>(kWaitSize, 0xCD));
    };
    auto first = wait(), second = wait(), third = wait();
    for (auto* pending : {first.get(), second.get(), third.get()}) {
        EXPECT_EQ(pending->dispatched, Kernel::StatusPending);
        EXPECT_FALSE(pending->completed);
    }
    // One release answers one wait, the oldest; the second and third stay pending.
    EXPECT_EQ(handle.Set(kDirectBufferSet, kDirectBufferReleaseWait, U32Bytes({0})).status, 0);
    EXPECT_TRUE(first->completed);
    EXPECT_EQ(first->status, 0);
    EXPECT_EQ(first->information, 0u);
    EXPECT_EQ(std::count(first->output.begin(), first->output.end(), 0xCD), ptrdiff_t(kWaitSize)) << "not written";
    EXPECT_FALSE(second->completed);

    // The requestor gives one up; the handle's close ends the other.
    EXPECT_TRUE(Ks::CancelRequest(&second->request));
    EXPECT_EQ(second->status, Kernel::StatusCancelled);
    // Closing the handle answers the remaining wait with success, unlike the cancelled one. The
    // test owns the pending request, so it can still be read after the handle is gone.
    handles.clear();
    EXPECT_TRUE(third->completed);
    EXPECT_EQ(third->status, 0);
}

TEST_F(DirectBufferTest, ItemsAnswerFromTheStartedMixer)
{
    DirectHandle& handle = Open();
    Reply sources = handle.Get(kDirectBufferSet, kDirectBufferClockSources, kClockSourcesSize);
    ASSERT_EQ(sources.status, 0);
    EXPECT_EQ(sources.U32(0), 1u);
    EXPECT_EQ(sources.U32(16), 1u) << "the internal clock is selected";
    EXPECT_STREQ(reinterpret_cast<const char*>(sources.data.data() + kClockSourcesNameOffset), "Internal");

    Reply range = handle.Get(kDirectBufferSet, kDirectBufferBufferSizeRange, kBufferSizeRangeSize);
    ASSERT_EQ(range.status, 0);
    EXPECT_EQ(range.U32(0), 16u);
    EXPECT_EQ(range.U32(4), 1024u);
    // Compared with the live global instead of a fixed number, because the preferred size is a
    // setting.
    EXPECT_EQ(range.U32(8), DriverGlobals::preferredBufferSize.load());
    EXPECT_EQ(range.U32(12), 16u);

    // Channel 13 is the last valid output channel, one below the index the refusal test uses.
    Reply channel = handle.GetIndexed(kDirectBufferSet, kDirectBufferOutputChannel, 13, kDescriptionSize);
    ASSERT_EQ(channel.status, 0);
    const std::u16string name(reinterpret_cast<const char16_t*>(channel.data.data()));
    EXPECT_EQ(name, u"Return 2 R");
    EXPECT_EQ(channel.U32(kDescriptionWordOffset), 0u) << "every channel is a line: one group";

    EXPECT_EQ(handle.Set(kDirectBufferSet, kDirectBufferCanSampleRate, U32Bytes({48000})).status, 0);
    EXPECT_EQ(handle.Get(kDirectBufferSet, kDirectBufferLatencies, kLatenciesSize).status, 0);
}

TEST_F(DirectBufferTest, ItemsThatNeedTheStartedProductRefuseWhenItIsStopped)
{
    DirectHandle& handle = Open();
    // The handle is opened while the device still runs, so the refusals below come from the
    // stopped product and not from a failed open. The new power state is passed first, the old one
    // second.
    bench.device->SetPower(Ks::DevicePowerState::D3, Ks::DevicePowerState::D0);
    for (uint32_t id : {kDirectBufferEvents, kDirectBufferStart, kDirectBufferReleaseWait}) {
        SCOPED_TRACE(id);
        // Sixteen bytes match the events record Prepare sends, so that item is not refused for its
        // length.
        EXPECT_EQ(handle.Set(kDirectBufferSet, id, std::vector<uint8_t>(16, 0)).status, Kernel::StatusUnsuccessful);
    }
    EXPECT_EQ(handle.Get(kDirectBufferSet, kDirectBufferPosition, kPositionSize).status, Kernel::StatusUnsuccessful);
    EXPECT_EQ(handle.GetU32(kDirectBufferSet, kDirectBufferRunning), 0u) << "needs nothing";
    bench.device->SetPower(Ks::DevicePowerState::D0, Ks::DevicePowerState::D3);
}

} // namespace DirectBufferTests
} // namespace Streaming::DirectTest
