#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Engine/ClockState.h"
#include "tests/Streaming/Support/EngineHarness.h"

namespace Streaming {
namespace ClockStateTests {

using namespace Harness;

// Records what a tap reports. The hook runs after the count is raised and may submit the next
// buffer from inside the callback, as a streaming client does.
struct RecordingOwner : TapOwner {
    void OnBufferDone(StreamTapState& tap) override
    {
        ++buffersDone;
        if (onBufferDone)
            onBufferDone(tap);
    }
    void OnFormatChanged(StreamTapState&, int32_t formatSet) override { formatChanges.push_back(formatSet); }
    void OnStatus(StreamTapState&, uint32_t code) override { statuses.push_back(code); }
    void OnStreamEvent(uint32_t code) override { events.push_back(code); }

    int buffersDone = 0;
    std::function<void(StreamTapState&)> onBufferDone;
    std::vector<int32_t> formatChanges;
    std::vector<uint32_t> statuses;
    std::vector<uint32_t> events;
};

// Keeps the clock's notifications in arrival order; each rate entry is the format set followed by
// the rate.
struct RecordingClockSink : ClockEventSink {
    void OnClockStateChanged(uint32_t flag) override { flags.push_back(flag); }
    void OnClockIdle(uint32_t formatSet, uint32_t rate) override { rates.push_back({formatSet, rate}); }
    std::vector<uint32_t> flags;
    std::vector<std::pair<uint32_t, uint32_t>> rates;
};

// Member order matters: the pool level is read before anything is allocated, and the owner exists
// before the engine that refers to it.
struct ClockFixture : ::testing::Test {
    const uint32_t tapTag = Kernel::MakeTag('P', 'c', 'N', 'w');
    size_t poolBefore = Kernel::PoolBytesInUse(tapTag);
    FakeOwner owner;
    StreamEngine engine{owner};
    FormatInfo format = MixerFormat(k48000);
    // Optional, so that TearDown can destroy it while the engine and the sink still exist and then
    // check that the taps' pool memory has all come back.
    std::optional<ClockState> clock;
    RecordingClockSink sink;

    void SetUp() override
    {
        ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
        clock.emplace(engine);
        clock->SetSink(&sink);
    }
    void TearDown() override
    {
        clock.reset();
        EXPECT_EQ(Kernel::PoolBytesInUse(tapTag), poolBefore);
    }

    // One period of `frames` captured frames whose channel c of frame k holds k * 16 + c.
    int32_t Period(uint32_t frames, uint32_t first = 0, uint32_t flags = 0)
    {
        capture.assign(size_t(frames) * 12, 0);
        // The number sits in the upper 16 bits, so a 16-bit tap sees it unchanged: frame 12,
        // channel 4 is 12 * 16 + 4 = 196. Passing the running frame count as `first` continues the
        // numbering across periods.
        for (uint32_t k = 0; k < frames; ++k)
            for (uint32_t c = 0; c < 12; ++c)
                capture[size_t(k) * 12 + c] = int32_t(((first + k) * 16 + c) << 16);
        void* buffers[1] = {capture.data()};
        return engine.OnPeriod(0, buffers, frames, flags, frames, 0);
    }
    std::vector<int32_t> capture;
};

// Too small a buffer passes Configure and is refused only at the start, because the minimum is
// checked there. Starting a running tap again returns kResultFalse and is not counted twice.
TEST_F(ClockFixture, CaptureStartsCountAndAskTheEngine)
{
    RecordingOwner a, b, c;
    CaptureTap* taps[3] = {clock->AddCaptureTap(a), clock->AddCaptureTap(b), clock->AddCaptureTap(c)};
    ASSERT_EQ(taps[0]->Configure(format, 15, 2, 2, 0), kResultOk);
    EXPECT_EQ(clock->SetCaptureRunning(*taps[0], true), kResultFail);  // below the 16-frame minimum at 48 kHz
    for (CaptureTap* tap : taps)
        ASSERT_EQ(tap->Configure(format, 16, 2, 2, 0), kResultOk);
    for (CaptureTap* tap : taps)
        ASSERT_EQ(clock->SetCaptureRunning(*tap, true), kResultOk);
    EXPECT_EQ(clock->SetCaptureRunning(*taps[0], true), kResultFalse);
    EXPECT_EQ(clock->GetRunningCount(), 3u);
    EXPECT_EQ(taps[0]->Configure(format, 16, 2, 2, 0), kResultFail);  // not while running
    for (CaptureTap* tap : taps)
        ASSERT_EQ(clock->SetCaptureRunning(*tap, false), kResultOk);
    // Six successful starts and stops give only four requests to the engine's owner, from 1 for
    // the first start to 0 once nothing runs.
    EXPECT_EQ(owner.requests, (std::vector<uint32_t>{1, 2, 2, 0}));
    // Removes one tap by hand and leaves two to the clock state's destructor; TearDown's pool
    // check covers both ways.
    clock->RemoveCaptureTap(taps[1]);
}

// Three periods of 12 frames go into a 32-frame buffer. The first two leave 20 and 8 frames to go;
// the third completes the buffer with 8 and puts the remaining 4 into the tap's ring, from where
// the next buffer takes them.
TEST_F(ClockFixture, CaptureFillsTheClientBufferThenItsRing)
{
    RecordingOwner tapOwner;
    CaptureTap* tap = clock->AddCaptureTap(tapOwner);
    ASSERT_EQ(tap->Configure(format, 32, 2, 2, 4), kResultOk);  // 16-bit stereo from device channels 4, 5
    // No captured number is negative, so -1 marks samples that were not written.
    std::vector<int16_t> first(32 * 2, -1), second(32 * 2, -1);
    void* firstBuffers[1] = {first.data()};
    void* secondBuffers[1] = {second.data()};
    ASSERT_EQ(tap->SetBuffer(firstBuffers, 0), kResultOk);
    ASSERT_EQ(clock->SetCaptureRunning(*tap, true), kResultOk);
    EXPECT_EQ(Period(12, 0), 20);  // 20 frames to go before the buffer completes
    EXPECT_EQ(Period(12, 12), 8);
    EXPECT_EQ(tapOwner.buffersDone, 0);
    Period(12, 24);
    EXPECT_EQ(tapOwner.buffersDone, 1);
    for (uint32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(first[k * 2], int16_t(k * 16 + 4)) << k;
        EXPECT_EQ(first[k * 2 + 1], int16_t(k * 16 + 5)) << k;
    }
    EXPECT_EQ(tap->SetBuffer(firstBuffers, 0), kResultOk);  // complete: a new one is taken
    EXPECT_TRUE(tap->HasPartialBuffer());
    EXPECT_EQ(tap->SetBuffer(secondBuffers, 0), kResultFail);  // the previous one is not complete
    EXPECT_EQ(first[0], int16_t(32 * 16 + 4));  // the four frames that waited in the tap's ring
    EXPECT_EQ(first[3 * 2 + 1], int16_t(35 * 16 + 5));
}

// Without a client buffer, frames collect in the ring. It can hold 387, so 384 fit without a
// report and 16 more cause one overflow status.
TEST_F(ClockFixture, CaptureWithoutBufferDropsWhatItsRingCannotHold)
{
    RecordingOwner tapOwner;
    CaptureTap* tap = clock->AddCaptureTap(tapOwner);
    ASSERT_EQ(tap->Configure(format, 16, 4, 0, 0), kResultOk);  // one buffer per capture channel
    ASSERT_EQ(clock->SetCaptureRunning(*tap, true), kResultOk);
    for (uint32_t k = 0; k < 8; ++k)
        Period(48, k * 48);  // 384 frames fit in the 388-frame ring (one stays free)
    EXPECT_TRUE(tapOwner.statuses.empty());
    Period(16, 384);
    EXPECT_EQ(tapOwner.statuses, std::vector<uint32_t>{TapOwner::kStatusOverflow});

    std::vector<std::vector<int32_t>> channels(12, std::vector<int32_t>(16, -1));
    void* buffers[12];
    for (uint32_t c = 0; c < 12; ++c)
        buffers[c] = channels[c].data();
    ASSERT_EQ(tap->SetBuffer(buffers, 0), kResultOk);
    EXPECT_EQ(tapOwner.buffersDone, 1);  // filled at once from the ring
    // The buffer gets the oldest frames, 0 to 15, so the overflow did not push out what was
    // already waiting. On channel 7 that is 7 up to 15 * 16 + 7 = 247.
    EXPECT_EQ(channels[7][0], int32_t((0 * 16 + 7) << 16));
    EXPECT_EQ(channels[7][15], int32_t((15 * 16 + 7) << 16));
}

// A render stream's tap driven through the dispatcher by the isochronous stand-in:
// each buffer done brings the next, and the device sends them as one stream.
TEST_F(ClockFixture, PlaybackTapStreamsWithoutAGap)
{
    RecordingOwner tapOwner;
    PlaybackTap* tap = clock->AddPlaybackTap(tapOwner);
    ASSERT_EQ(tap->Configure(format, 64, 4, 14, 0), kResultOk);
    uint32_t submitted = 0;
    std::vector<int32_t> buffer;
    void* buffers[1] = {nullptr};
    // Refills the same vector in place, so it may run only when the tap has finished with the
    // previous buffer. Numbering continues from `submitted`, which lets the sent data be checked
    // as one stream.
    auto submitNext = [&] {
        buffer = NumberedFrames(submitted, 64);
        buffers[0] = buffer.data();
        ASSERT_EQ(tap->SetBuffer(buffers, 0), kResultOk);
        submitted += 64;
        clock->SubmitPlayback(*tap);
    };
    tapOwner.onBufferDone = [&](StreamTapState&) { submitNext(); };
    // Varies each step between 47 and 49 frames in a repeatable pattern, so buffer ends do not
    // keep falling at the same place in a period. The product wraps as unsigned arithmetic.
    UsbSimulator usb(engine, [](uint32_t f) { return 47 + (f * 2654435761u >> 9) % 3; }, {});
    usb.Start();
    submitNext();
    EXPECT_EQ(owner.requests, std::vector<uint32_t>{1});
    EXPECT_EQ(usb.Step(), 1);  // the tap takes its place and needs the next period at once
    for (int step = 0; step < 2000; ++step)
        ASSERT_GT(usb.Step(), 0);
    uint32_t numbered = 0;
    EXPECT_TRUE(SentOneUnbrokenStream(usb.sent, numbered));
    // 2000 steps of at least 47 frames were run; the bound leaves ten steps' worth for the start,
    // before numbered frames are sent.
    EXPECT_GT(numbered, 1990u * 47);
    EXPECT_LE(tap->credit, 64);
    EXPECT_TRUE(tapOwner.statuses.empty());

    // Without this, a buffer completed during the stop would submit another one.
    tapOwner.onBufferDone = nullptr;
    ASSERT_EQ(clock->StopPlayback(*tap), kResultOk);
    EXPECT_EQ(clock->StopPlayback(*tap), kResultFalse);
    EXPECT_EQ(owner.requests.back(), 0u);
}

// A discontinuity does not finish or drop the pending buffer: the tap only asks to be stopped, and
// its owner hears of no completed buffer.
TEST_F(ClockFixture, DiscontinuityAsksPlaybackToStop)
{
    RecordingOwner tapOwner;
    PlaybackTap* tap = clock->AddPlaybackTap(tapOwner);
    ASSERT_EQ(tap->Configure(format, 64, 4, 2, 0), kResultOk);
    std::vector<int32_t> samples(64 * 2, 1);
    void* buffers[1] = {samples.data()};
    ASSERT_EQ(tap->SetBuffer(buffers, 0), kResultOk);
    EXPECT_EQ(clock->SubmitPlayback(*tap), kResultPending);
    EXPECT_EQ(clock->SubmitPlayback(*tap), kResultFail);  // one pending buffer at a time
    Period(48, 0, StreamEngine::kDiscontinuityFlag);
    EXPECT_TRUE(tap->stopRequested);
    EXPECT_EQ(tapOwner.buffersDone, 0);
}

// A stream reset reaches the sink and the playback owner but not the capture owner, whereas a
// change of format set reaches both owners. The change also takes away the playback tap's place,
// so its position goes back to -1.
TEST_F(ClockFixture, FormatAndStreamEventsReachOwnersAndSink)
{
    RecordingOwner playbackOwner, captureOwner;
    PlaybackTap* playback = clock->AddPlaybackTap(playbackOwner);
    CaptureTap* capture = clock->AddCaptureTap(captureOwner);
    ASSERT_EQ(playback->Configure(format, 64, 4, 2, 0), kResultOk);
    ASSERT_EQ(capture->Configure(format, 64, 4, 2, 0), kResultOk);
    std::vector<int32_t> samples(64 * 2, 1);
    void* buffers[1] = {samples.data()};
    ASSERT_EQ(playback->SetBuffer(buffers, 0), kResultOk);
    clock->SubmitPlayback(*playback);
    ASSERT_EQ(clock->SetCaptureRunning(*capture, true), kResultOk);

    engine.ResetStream(false);
    EXPECT_EQ(sink.flags, std::vector<uint32_t>{2});
    EXPECT_EQ(playbackOwner.events, std::vector<uint32_t>{2});
    EXPECT_TRUE(captureOwner.events.empty());

    ASSERT_EQ(engine.SetFormat(MixerFormat(k48000, 1), -1), kResultOk);
    EXPECT_EQ(playbackOwner.formatChanges, std::vector<int32_t>{1});
    EXPECT_EQ(captureOwner.formatChanges, std::vector<int32_t>{1});
    EXPECT_EQ(playback->position, -1);
    EXPECT_EQ(clock->GetFormat().formatSet, 1);
    ASSERT_EQ(engine.SetFormat(MixerFormat(k44100, 2), -1), kResultOk);
    EXPECT_EQ(sink.rates.back(), (std::pair<uint32_t, uint32_t>{2, 44100}));
    int32_t formatSet = 2;
    EXPECT_EQ(clock->SwitchRate(formatSet, 0), 44100u);  // streams run: only reports
}

// A direct tap captures and plays in one period. It is configured with no channel count and takes
// all 14 playback channels from the format.
TEST_F(ClockFixture, DirectTapWritesPlaybackAtTheInputPosition)
{
    RecordingOwner directOwner;
    DirectTap* tap = clock->AddDirectTap(directOwner);
    ASSERT_EQ(tap->Configure(format, 48, 4, 0, 0), kResultOk);
    EXPECT_EQ(tap->playbackChannels, 14u);
    std::vector<std::vector<int32_t>> playback(14, std::vector<int32_t>(48));
    const void* playbackBuffers[14];
    for (uint32_t c = 0; c < 14; ++c) {
        // Channels stay below 100, so each value names one frame and one channel.
        for (uint32_t k = 0; k < 48; ++k)
            playback[c][k] = int32_t(k * 100 + c);
        playbackBuffers[c] = playback[c].data();
    }
    EXPECT_EQ(tap->WritePlayback(playbackBuffers), kResultFail);  // no writer yet
    tap->writer = &clock->Writer();
    std::vector<std::vector<int32_t>> input(12, std::vector<int32_t>(48));
    void* inputBuffers[12];
    for (uint32_t c = 0; c < 12; ++c)
        inputBuffers[c] = input[c].data();
    ASSERT_EQ(tap->SetBuffer(inputBuffers, 0), kResultOk);
    ASSERT_EQ(clock->SetCaptureRunning(*tap, true), kResultOk);
    Period(48);
    EXPECT_EQ(tap->position, 48 + 50);  // only takes its place in the first period
    EXPECT_EQ(directOwner.buffersDone, 0);
    // Writing 48 frames at position 98 moves the tap on to 146.
    ASSERT_GE(tap->WritePlayback(playbackBuffers), 0);
    EXPECT_EQ(tap->position, 48 + 50 + 48);
    int32_t v;
    // Reads back the sixth written frame, ring frame 98 + 5 = 103, at its last channel: 13 samples
    // of 4 bytes into the frame. The value must be 5 * 100 + 13 = 513.
    std::memcpy(&v, engine.MixRing().GetBuffer(0) + (98 + 5) * kPlaybackFrameBytes + 13 * 4, 4);
    EXPECT_EQ(v, 5 * 100 + 13);
    Period(48, 48);
    EXPECT_EQ(directOwner.buffersDone, 1);
    // The first period only placed the tap, so the buffer holds the second one, frames 48 to 95;
    // its last sample is numbered 95 * 16 + 11 = 1531.
    EXPECT_EQ(input[11][47], int32_t(((48 + 47) * 16 + 11) << 16));
}

// A failed allocation gives null and leaves the clock state usable: the next request succeeds, and
// TearDown confirms that the failed one left no pool memory behind.
TEST_F(ClockFixture, AllocationFailureGivesNoTap)
{
    RecordingOwner tapOwner;
    Kernel::FailNextAllocations(1);
    EXPECT_EQ(clock->AddPlaybackTap(tapOwner), nullptr);
    EXPECT_NE(clock->AddPlaybackTap(tapOwner), nullptr);  // freed by the clock state's destruction
}

} // namespace ClockStateTests
} // namespace Streaming
