// One second of streaming through the engine and the dispatcher: 14 playback and 12
// capture channels, a render tap feeding 64-frame buffers and a capture tap taking
// them, one 1 ms USB frame at a time. x_baseline: against memcpy of the same second of
// audio in 1 ms pieces, timed in the same run; fraction_of_real_time: seconds spent per
// second of audio.
#include <benchmark/benchmark.h>

#include <vector>

#include "Streaming/Engine/ClockState.h"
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

    engine.ResetStream(false);
    render.OnBufferDone(*render.tap);
    uint32_t frame = 0;
    const auto oneSecond = [&] {
        for (uint32_t ms = 0; ms < 1000; ++ms, ++frame) {
            const uint32_t frames = perFrame + (frame % 10 == 9) - (frame % 10 == 4);  // feedback-steered sizes
            void* packet = transfers[frame % 4].data();
            engine.GetPlaybackPacket(frame + 4, frames, 0, packet, false, frame + 3, frames);
            benchmark::DoNotOptimize(packet);
            engine.ReleasePlaybackPacket(frame, frames, 0, transfers[frame % 4].data());
            engine.OnPeriod(frame, inputBuffers, frames, 0, frames, kExtraOffset);
        }
    };
    BenchSupport::ReportAgainstBaseline(state, oneSecond, baseline);
    state.counters["fraction_of_real_time"] = state.counters["ns"] / 1e9;
    state.counters["late_writes"] = double(render.late);
    clock.StopPlayback(*render.tap);
}

BENCHMARK(OneSecondOfStreaming)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
