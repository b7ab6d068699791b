// One second of streaming through the engine and the dispatcher: 14 playback and 12
// capture channels, a render tap feeding 64-frame buffers and a capture tap taking
// them, one 1 ms USB frame at a time. x_baseline: against the same second streamed
// plainly (PlainStreaming below), timed in the same run; x_memcpy: against memcpy of the
// same second of audio in 1 ms pieces; fraction_of_real_time: seconds spent per second
// of audio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Streaming/Engine/ClockState.h"
#include "Streaming/Kernels/ConversionKernels.h"
#include "bench/Support/AudioBaseline.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Streaming/Support/MixerFormat.h"

namespace {

using namespace Streaming;

// What the isochronous layer passes: the safety offset times the default callback delay.
constexpr uint32_t kExtraOffset = 50 * 3;

struct Owner : StreamEngineOwner {
    bool IsStreaming() override { return false; }
    uint32_t MaxPacketSamples(uint32_t rate) override { return rate / 1000 * 2 + 8; }
    uint32_t GetCallbackDelay() override { return 3; }
    void SetFormatInfo(const FormatInfo&) override {}
    int32_t SelectRate(int32_t, uint32_t) override { return 0; }
    int32_t RequestStream(uint32_t) override { return 0; }
};

struct RenderOwner : TapOwner {
    ClockState* clock = nullptr;
    PlaybackTap* tap = nullptr;
    void* buffers[1] = {};
    // As a render pin does: a buffer the engine took at once is followed by the next.
    void OnBufferDone(StreamTapState&) override
    {
        for (int i = 0; i < 8; ++i) {
            tap->SetBuffer(buffers, 0);
            if (clock->SubmitPlayback(*tap) == kResultPending)
                break;
        }
    }
    void OnFormatChanged(StreamTapState&, int32_t) override {}
    void OnStatus(StreamTapState&, uint32_t) override { ++late; }
    uint64_t late = 0;
};

struct CaptureOwner : TapOwner {
    CaptureTap* tap = nullptr;
    void* buffers[1] = {};
    void OnBufferDone(StreamTapState&) override { tap->SetBuffer(buffers, 0); }
    void OnFormatChanged(StreamTapState&, int32_t) override {}
    void OnStatus(StreamTapState&, uint32_t) override {}
};

// The same second streamed plainly, with no locks, taps or positions to keep: the render
// buffer of 64 frames mixed into a ring of playback frames whenever the next packet needs
// more (by the engine's own mixing kernel, so that the two differ in what surrounds it),
// each packet's frames copied out of the ring into its transfer buffer and silenced
// behind, and each period's captured frames copied into the capture buffer of 64 frames,
// which starts again whenever it is full.
class PlainStreaming {
public:
    static constexpr uint32_t kBufferFrames = 64;
    static constexpr uint32_t kRingFrames = 16 * kBufferFrames;

    PlainStreaming(uint32_t perFrame, const std::vector<int32_t>& playback, const std::vector<int32_t>& input)
        : mPerFrame(perFrame), mPlayback(playback), mInput(input), mRing(size_t(kRingFrames) * 14),
          mPacket(size_t(perFrame + 1) * 14), mCaptured(size_t(kBufferFrames) * 12)
    {
    }

    void operator()()
    {
        for (uint32_t ms = 0; ms < 1000; ++ms, ++mFrame) {
            const uint32_t frames = mPerFrame + (mFrame % 10 == 9) - (mFrame % 10 == 4);
            while (mWritten - mRead < frames) {
                // The ring is a whole number of buffers: a buffer never wraps.
                int32_t* to = &mRing[size_t(mWritten % kRingFrames) * 14];
                mMix(mPlayback.data(), 4, to, 4, kBufferFrames * 14);
                mWritten += kBufferFrames;
            }
            const uint32_t start = uint32_t(mRead % kRingFrames);
            const uint32_t first = std::min(frames, kRingFrames - start);
            CopyAndSilence(mPacket.data(), &mRing[size_t(start) * 14], first);
            CopyAndSilence(mPacket.data() + size_t(first) * 14, mRing.data(), frames - first);
            mRead += frames;
            benchmark::DoNotOptimize(mPacket.data());
            for (uint32_t done = 0; done < frames;) {
                const uint32_t take = std::min(frames - done, kBufferFrames - mFilled);
                std::memcpy(&mCaptured[size_t(mFilled) * 12], &mInput[size_t(done) * 12], size_t(take) * 12 * 4);
                done += take;
                mFilled = (mFilled + take) % kBufferFrames;
            }
            benchmark::ClobberMemory();
        }
    }

    const std::vector<int32_t>& Packet() const { return mPacket; }
    const std::vector<int32_t>& Captured() const { return mCaptured; }

private:
    static void CopyAndSilence(int32_t* to, int32_t* from, uint32_t frames)
    {
        std::memcpy(to, from, size_t(frames) * 14 * 4);
        std::memset(from, 0, size_t(frames) * 14 * 4);
    }

    const ConversionKernel mMix = SelectConversionKernel(kFormatInt32, kFormatInt32, true);
    const uint32_t mPerFrame;
    const std::vector<int32_t>& mPlayback;
    const std::vector<int32_t>& mInput;
    std::vector<int32_t> mRing, mPacket, mCaptured;
    uint64_t mWritten = 0, mRead = 0;
    uint32_t mFrame = 0, mFilled = 0;
};

void OneSecondOfStreaming(benchmark::State& state)
{
    const uint32_t rates[1] = {uint32_t(state.range(0))};
    const uint32_t perFrame = rates[0] / 1000;
    const FormatInfo format = Harness::MixerFormat(rates);

    Owner owner;
    StreamEngine engine(owner);
    engine.SetFormat(format, -1);
    ClockState clock(engine);
    RenderOwner render;
    CaptureOwner recorder;
    std::vector<int32_t> playback(64 * 14, 0x123456), captured(64 * 12);
    render.clock = &clock;
    render.buffers[0] = playback.data();
    render.tap = clock.AddPlaybackTap(render);
    render.tap->Configure(format, 64, 4, 14, 0);
    recorder.buffers[0] = captured.data();
    recorder.tap = clock.AddCaptureTap(recorder);
    recorder.tap->Configure(format, 64, 4, 12, 0);
    recorder.tap->SetBuffer(recorder.buffers, 0);
    clock.SetCaptureRunning(*recorder.tap, true);

    const size_t packetBytes = size_t(perFrame + 1) * 14 * 4;
    std::vector<std::vector<uint8_t>> transfers(4, std::vector<uint8_t>(packetBytes));
    std::vector<int32_t> input((perFrame + 1) * 12, 0x10000);
    void* inputBuffers[1] = {input.data()};
    BenchSupport::SecondOfAudioCopy baseline(rates[0], 14 + 12);
    PlainStreaming plain(perFrame, playback, input);

    engine.ResetStream(false);
    render.OnBufferDone(*render.tap);
    uint32_t frame = 0;
    std::vector<int32_t> lastPacket;
    lastPacket.reserve(size_t(perFrame + 1) * 14);
    const auto oneSecond = [&] {
        for (uint32_t ms = 0; ms < 1000; ++ms, ++frame) {
            const uint32_t frames = perFrame + (frame % 10 == 9) - (frame % 10 == 4);  // feedback-steered sizes
            void* packet = transfers[frame % 4].data();
            engine.GetPlaybackPacket(frame + 4, frames, 0, packet, false, frame + 3, frames);
            benchmark::DoNotOptimize(packet);
            if (ms == 999) {
                // A packet in the ring is silenced once played: keep the second's last.
                const auto* samples = static_cast<const int32_t*>(packet);
                lastPacket.assign(samples, samples + size_t(frames) * 14);
            }
            engine.ReleasePlaybackPacket(frame, frames, 0, transfers[frame % 4].data());
            engine.OnPeriod(frame, inputBuffers, frames, 0, frames, kExtraOffset);
        }
    };
    BenchSupport::ReportAgainstBaseline(state, oneSecond, plain);
    state.counters["x_memcpy"] = state.counters["ns"] / BenchSupport::MedianNanoseconds(baseline, 1);
    state.counters["fraction_of_real_time"] = state.counters["ns"] / 1e9;
    // Both carry the same bytes: the second's last packet (both frame counts follow the
    // same steering) and the capture buffer.
    if (lastPacket.empty() || !std::equal(lastPacket.begin(), lastPacket.end(), plain.Packet().begin()) ||
        captured != plain.Captured())
        state.SkipWithError("the plain stream's bytes differ from the engine's");
    state.counters["late_writes"] = double(render.late);
    clock.StopPlayback(*render.tap);
}

BENCHMARK(OneSecondOfStreaming)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
