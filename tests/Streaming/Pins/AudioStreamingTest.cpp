// Audio pins streaming through the mixer on the virtual clock, its capture looping
// playback back: what a render pin plays comes back on the capture pin of the same
// channels, sample for sample, in the capture pin's width; clients that run dry, stop
// or close mid-stream leave the pins and the other streams working; a device removed
// under running pins goes without waiting for their clients.
#include <gtest/gtest.h>

#include <chrono>

#include "Streaming/Pins/AudioPin.h"
#include "tests/Streaming/Pins/PinBench.h"
#include "tests/Support/Deadlines.h"

namespace Streaming::PinTest {
namespace AudioStreamingTests {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrameSamples = 480; // 10 ms

// A stereo signal that is never zero and differs per seed; a 32-bit sample carries
// a pattern in its low half too.
int32_t Sample(uint32_t seed, uint32_t n, uint32_t channel, uint32_t bits)
{
    const int32_t magnitude = int32_t(1 + (seed * 7919u + n * 31u + channel * 977u) % 30000u);
    const int32_t value = channel == 0 ? magnitude : -magnitude;
    return bits == 16 ? value : int32_t(uint32_t(value) << 16 | ((n * 13u + seed) & 0xFFFFu));
}

int32_t InWidth(int32_t value, uint32_t from, uint32_t to)
{
    return from == to ? value : from < to ? int32_t(uint32_t(value) << (to - from)) : value >> (from - to);
}

std::vector<uint8_t> SignalFrame(uint32_t seed, uint32_t first, uint32_t samples, uint32_t bits)
{
    std::vector<uint8_t> bytes(samples * 2 * bits / 8);
    for (uint32_t i = 0; i < samples; ++i) {
        for (uint32_t c = 0; c < 2; ++c) {
            uint8_t* at = bytes.data() + (i * 2 + c) * bits / 8;
            const int32_t value = Sample(seed, first + i, c, bits);
            if (bits == 16)
                Ks::WriteU16(at, uint16_t(value));
            else
                Ks::WriteU32(at, uint32_t(value));
        }
    }
    return bytes;
}

struct Pair {
    TestPin* render;
    TestPin* capture;
    uint32_t playBits;
    uint32_t captureBits;
};

// Opens a render pin and the capture pin of the same channels, both paused.
Pair OpenPair(PinBench& bench, const char* render, const char* capture, uint32_t playBits, uint32_t captureBits)
{
    Pair pair{nullptr, nullptr, playBits, captureBits};
    Kernel::NtStatus status;
    DriverTest::Handle& renderFilter = bench.OpenFilter(bench.Factory(render, kCategoryRender));
    DriverTest::Handle& captureFilter = bench.OpenFilter(bench.Factory(capture, kCategoryCapture));
    pair.render = &bench.OpenPin(renderFilter.Filter(), Connect(0, AudioFormat(2, kRate, uint16_t(playBits))), &status);
    EXPECT_EQ(status, Kernel::StatusSuccess);
    pair.capture =
        &bench.OpenPin(captureFilter.Filter(), Connect(0, AudioFormat(2, kRate, uint16_t(captureBits))), &status);
    EXPECT_EQ(status, Kernel::StatusSuccess);
    EXPECT_EQ(pair.render->SetState(Ks::KsState::Pause), Kernel::StatusSuccess);
    EXPECT_EQ(pair.capture->SetState(Ks::KsState::Pause), Kernel::StatusSuccess);
    return pair;
}

void QueuePlayback(const Pair& pair, uint32_t seed, uint32_t firstFrame, uint32_t frames)
{
    for (uint32_t f = firstFrame; f < firstFrame + frames; ++f) {
        std::vector<uint8_t> bytes = SignalFrame(seed, f * kFrameSamples, kFrameSamples, pair.playBits);
        const uint32_t used = uint32_t(bytes.size());
        ASSERT_EQ(pair.render->Submit(std::move(bytes), used), Kernel::StatusSuccess);
    }
}

void QueueCapture(const Pair& pair, uint32_t frames, uint32_t frameSamples = kFrameSamples)
{
    for (uint32_t f = 0; f < frames; ++f)
        ASSERT_EQ(pair.capture->Submit(std::vector<uint8_t>(frameSamples * 2 * pair.captureBits / 8), 0),
                  Kernel::StatusSuccess);
}

void StartPair(const Pair& pair)
{
    ASSERT_EQ(pair.capture->SetState(Ks::KsState::Run), Kernel::StatusSuccess);
    ASSERT_EQ(pair.render->SetState(Ks::KsState::Run), Kernel::StatusSuccess);
}

// The capture pin's samples, frame after frame in the order they were queued.
std::vector<int32_t> Recorded(const Pair& pair)
{
    std::vector<Completed> done = pair.capture->Completions();
    std::sort(done.begin(), done.end(), [](const Completed& a, const Completed& b) { return a.index < b.index; });
    const uint32_t width = pair.captureBits / 8;
    std::vector<int32_t> samples;
    for (const Completed& c : done) {
        const std::vector<uint8_t>& bytes = pair.capture->FrameBytes(c.index);
        for (uint32_t at = 0; at + width <= c.header.dataUsed; at += width)
            samples.push_back(width == 2 ? int16_t(Ks::ReadU16(bytes.data() + at)) : int32_t(Ks::ReadU32(bytes.data() + at)));
    }
    return samples;
}

// Where the played samples [first, first + count) begin in the recording, whole and
// unchanged; -1 when they are not there.
int64_t FindPlayed(const Pair& pair, const std::vector<int32_t>& recorded, uint32_t seed, uint32_t first,
                   uint32_t count)
{
    const int32_t head = InWidth(Sample(seed, first, 0, pair.playBits), pair.playBits, pair.captureBits);
    for (size_t at = 0; at + size_t(count) * 2 <= recorded.size(); at += 2) {
        if (recorded[at] != head)
            continue;
        bool whole = true;
        for (uint32_t n = 0; n < count && whole; ++n)
            for (uint32_t c = 0; c < 2 && whole; ++c)
                whole = recorded[at + 2 * n + c] ==
                        InWidth(Sample(seed, first + n, c, pair.playBits), pair.playBits, pair.captureBits);
        if (whole)
            return int64_t(at / 2);
    }
    return -1;
}

TEST(AudioLoopback, APlayedSignalComesBackUnchangedInTheCapturePinsWidth)
{
    struct Case {
        uint32_t playBits;
        uint32_t captureBits;
    };
    for (const Case c : {Case{16, 16}, Case{32, 32}, Case{16, 32}, Case{32, 16}}) {
        SCOPED_TRACE(std::to_string(c.playBits) + " to " + std::to_string(c.captureBits));
        PinBench bench;
        ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
        const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", c.playBits, c.captureBits);
        constexpr uint32_t kPlayed = 20;
        QueuePlayback(pair, 1, 0, kPlayed);
        QueueCapture(pair, kPlayed + 10);
        StartPair(pair);
        bench.Step((kPlayed + 8) * 10);

        EXPECT_EQ(pair.render->Completions().size(), kPlayed);
        for (const Completed& done : pair.render->Completions())
            EXPECT_EQ(done.status, Kernel::StatusSuccess);
        const std::vector<int32_t> recorded = Recorded(pair);
        const int64_t at = FindPlayed(pair, recorded, 1, 0, kPlayed * kFrameSamples);
        ASSERT_GE(at, 0) << "the signal did not come back whole";
        // Nothing but silence before it.
        EXPECT_TRUE(std::all_of(recorded.begin(), recorded.begin() + at * 2, [](int32_t s) { return s == 0; }));
    }
}

TEST(AudioLoopback, CaptureFramesShorterThanAPeriodAreFilledThroughTheScratchBuffer)
{
    PinBench bench;
    const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    constexpr uint32_t kPlayed = 6;
    QueuePlayback(pair, 2, 0, kPlayed);
    // 8-sample frames, half the engine's shortest period at 48 kHz.
    QueueCapture(pair, 800, 8);
    StartPair(pair);
    bench.Step(120);
    const std::vector<Completed> done = pair.capture->Completions();
    ASSERT_GT(done.size(), 500u);
    for (const Completed& c : done)
        EXPECT_EQ(c.header.dataUsed, 32u) << "every frame comes back full";
    EXPECT_GE(FindPlayed(pair, Recorded(pair), 2, 0, kPlayed * kFrameSamples), 0);
}

TEST(AudioLoopback, APinClosedMidStreamLeavesTheOtherStreamWhole)
{
    PinBench bench;
    const Pair kept = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    const Pair closed = OpenPair(bench, "VOSKKOLDIVANTDECK2LR", "VOSKKOLDIVANTDECK4LR", 32, 32);
    QueuePlayback(kept, 3, 0, 30);
    QueueCapture(kept, 40);
    QueuePlayback(closed, 4, 0, 30);
    QueueCapture(closed, 40);
    StartPair(kept);
    StartPair(closed);
    bench.Step(100);
    // The second client goes away with its frames still queued: they come back, cancelled.
    bench.WhileStepping([&] {
        closed.render->Close();
        closed.capture->Close();
    });
    EXPECT_EQ(closed.render->Completions().size(), 30u);
    EXPECT_EQ(closed.capture->Completions().size(), 40u);
    bench.Step(300);
    EXPECT_EQ(kept.render->Completions().size(), 30u);
    EXPECT_GE(FindPlayed(kept, Recorded(kept), 3, 0, 30 * kFrameSamples), 0) << "the other stream kept every sample";
}

TEST(AudioLoopback, ARenderClientThatRunsDryPlaysOnWhenItsFramesComeAgain)
{
    PinBench bench;
    const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    QueuePlayback(pair, 5, 0, 5);
    QueueCapture(pair, 120);
    StartPair(pair);
    bench.Step(150);
    ASSERT_EQ(pair.render->Completions().size(), 5u);
    // Late frames: the next part of the signal.
    QueuePlayback(pair, 5, 5, 10);
    bench.Step(200);
    EXPECT_EQ(pair.render->Completions().size(), 15u);
    const std::vector<int32_t> recorded = Recorded(pair);
    EXPECT_GE(FindPlayed(pair, recorded, 5, 0, 5 * kFrameSamples), 0);
    EXPECT_GE(FindPlayed(pair, recorded, 5, 5 * kFrameSamples, 10 * kFrameSamples), 0);
}

TEST(AudioLoopback, ACaptureClientThatRunsDryRecordsAgainWhenItsFramesComeAgain)
{
    PinBench bench;
    const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    QueuePlayback(pair, 6, 0, 60);
    QueueCapture(pair, 3);
    StartPair(pair);
    bench.Step(100);
    ASSERT_EQ(pair.capture->Completions().size(), 3u);
    // Long without frames: the recording goes on into the frames that come now.
    QueueCapture(pair, 20);
    bench.Step(250);
    EXPECT_EQ(pair.capture->Completions().size(), 23u) << "the pin did not get stuck";
    const std::vector<int32_t> recorded = Recorded(pair);
    const uint32_t lateStart = 3 * kFrameSamples * 2;
    const std::vector<int32_t> late(recorded.begin() + lateStart, recorded.end());
    // Somewhere in the late frames lies a whole second of the signal, in order.
    bool found = false;
    for (uint32_t first = 10 * kFrameSamples; first < 40 * kFrameSamples && !found; first += kFrameSamples)
        found = FindPlayed(pair, late, 6, first, 5 * kFrameSamples) >= 0;
    EXPECT_TRUE(found);
}

TEST(AudioLoopback, StoppingWithFramesQueuedGivesEveryFrameBack)
{
    PinBench bench;
    const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    QueuePlayback(pair, 7, 0, 20);
    QueueCapture(pair, 20);
    StartPair(pair);
    bench.Step(50);
    bench.WhileStepping([&] {
        EXPECT_EQ(pair.render->SetState(Ks::KsState::Stop), Kernel::StatusSuccess);
        EXPECT_EQ(pair.capture->SetState(Ks::KsState::Stop), Kernel::StatusSuccess);
    });
    EXPECT_EQ(pair.render->Completions().size(), 20u);
    EXPECT_EQ(pair.capture->Completions().size(), 20u);
    EXPECT_EQ(pair.render->Outstanding(), 0u);
    // The pins run again from stop with new frames.
    ASSERT_EQ(pair.render->SetState(Ks::KsState::Pause), Kernel::StatusSuccess);
    ASSERT_EQ(pair.capture->SetState(Ks::KsState::Pause), Kernel::StatusSuccess);
    QueuePlayback(pair, 8, 0, 10);
    QueueCapture(pair, 20);
    StartPair(pair);
    bench.Step(200);
    EXPECT_EQ(pair.render->Completions().size(), 30u);
    // What the first run had mixed ahead of the device still plays when the stream
    // carried on through the stop, over the new run's first milliseconds: the rest
    // comes back whole.
    EXPECT_GE(FindPlayed(pair, Recorded(pair), 8, kFrameSamples, 9 * kFrameSamples), 0);
}

TEST(AudioPosition, TheWriteOffsetIsKeptInWholeFrames)
{
    PinBench bench;
    const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    std::vector<uint8_t> position(16, 0);
    Ks::WriteU32(position.data(), 400);
    Ks::WriteU32(position.data() + 8, 1001);
    ASSERT_EQ(pair.render->Property(kPropSetAudio, kAudioPosition, Ks::PropertyTypeSet, position).status,
              Kernel::StatusSuccess);
    const Reply reply = pair.render->Property(kPropSetAudio, kAudioPosition, Ks::PropertyTypeGet, std::vector<uint8_t>(16));
    EXPECT_EQ(reply.U32(0), 400u);
    EXPECT_EQ(reply.U32(8), 1000u);
}

TEST(AudioPosition, ACapturePinsPositionMovesWithTimeAfterTheDeviceIsGone)
{
    PinBench bench;
    const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
    QueueCapture(pair, 10);
    StartPair(pair);
    bench.Step(30);
    auto position = [&] {
        const Reply reply =
            pair.capture->Property(kPropSetAudio, kAudioPosition, Ks::PropertyTypeGet, std::vector<uint8_t>(16));
        return std::pair{reply.U32(0), reply.U32(8)};
    };
    bench.bus.Unplug();
    bench.device->SurpriseRemoval();
    const auto [play, write] = position();
    EXPECT_EQ(write, 10u * kFrameSamples * 4);
    Kernel::AdvanceManualClock(20 * 10'000);
    const auto later = position();
    EXPECT_EQ(later.first, std::min<uint32_t>(play + 20 * 48 * 4, write)) << "20 ms at 192000 bytes per second";
    Kernel::AdvanceManualClock(2'000 * 10'000);
    EXPECT_EQ(position().first, write) << "never past what was queued";
}

// The device's removal runs on a thread of its own, the bus moving meanwhile only when
// asked (an orderly removal stops the stream, which waits for its transfers); whether
// it ended within a bound the healthy removal never comes near. When it did not, the
// pins' clients go away, which lets it end.
bool RemovedWithoutTheClients(PinBench& bench, bool moveTheBus)
{
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        bench.device->Remove();
        removed = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestSupport::DeadlineMs(20'000));
    while (!removed && std::chrono::steady_clock::now() < deadline) {
        if (moveTheBus) {
            bench.bus.StepFrames(1);
            Kernel::AdvanceManualClock(10'000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool ended = removed;
    if (!ended)
        bench.WhileStepping([&] { bench.pins.clear(); });
    remover.join();
    return ended;
}

TEST(AudioRemoval, TheDeviceGoesWithoutWaitingForItsPinsAndTheirFramesComeBack)
{
    struct Case {
        const char* name;
        bool surprise;
        uint32_t captureFrames; // none: the capture pin runs and polls for a frame
    };
    const Case cases[] = {
        {"pulled out while a pair streams", true, 40},
        {"pulled out while a capture pin polls", true, 0},
        {"removed in order while a pair streams", false, 40},
        {"removed in order while a capture pin polls", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinBench bench;
        const Pair pair = OpenPair(bench, "VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", 16, 16);
        QueuePlayback(pair, 9, 0, 40);
        QueueCapture(pair, c.captureFrames);
        StartPair(pair);
        bench.Step(60);
        ASSERT_FALSE(pair.render->Completions().empty()) << "the stream runs";
        const size_t recordedBefore = pair.capture->Completions().size();

        if (c.surprise) {
            bench.bus.Unplug();
            bench.device->SurpriseRemoval();
        } else {
            bench.device->QueryRemove();
        }
        ASSERT_TRUE(RemovedWithoutTheClients(bench, !c.surprise));
        if (!c.surprise)
            bench.bus.Unplug();

        // Every capture frame is back before its client does anything, and those the
        // device never filled say why, as any render frame given back does.
        const std::vector<Completed> recorded = pair.capture->Completions();
        ASSERT_EQ(recorded.size(), c.captureFrames);
        if (!recorded.empty()) {
            EXPECT_LT(recordedBefore, recorded.size());
            EXPECT_EQ(recorded.back().status, Kernel::StatusDeviceNotConnected);
        }
        for (const std::vector<Completed>& done : {recorded, pair.render->Completions()})
            for (const Completed& frame : done)
                EXPECT_TRUE(frame.status == Kernel::StatusSuccess || frame.status == Kernel::StatusDeviceNotConnected)
                    << std::hex << frame.status;
        // The clients stop as usual and get the rest back.
        EXPECT_EQ(pair.render->SetState(Ks::KsState::Stop), Kernel::StatusSuccess);
        EXPECT_EQ(pair.capture->SetState(Ks::KsState::Stop), Kernel::StatusSuccess);
        EXPECT_EQ(pair.render->Outstanding(), 0u);
    }
}

} // namespace AudioStreamingTests
} // namespace Streaming::PinTest
