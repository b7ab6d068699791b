// CPU cost of one second of the mixer's audio (14 playback and 12 capture channels
// of 32-bit samples at 48 kHz) through the isochronous stream, on the virtual bus
// clock run as fast as it goes. Reported as a fraction of real time, and against
// copying the same audio bytes with memcpy in 1 ms pieces, measured in the same run.
// The figure includes the simulated bus and mixer, so it bounds the driver's cost
// from above.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/RemoveLock.h"
#include "Streaming/Engine/StreamEngine.h"
#include "Streaming/Usb/UsbTransport.h"
#include "tests/Streaming/Support/MixerFormat.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRate = 48000;
const uint32_t kRates[1] = {kRate};
constexpr size_t kFrameBytes = (14 + 12) * 4 * (kRate / 1000); // both directions of one millisecond

class Owner final : public Streaming::DeviceOwner, public Streaming::StreamEngineOwner {
public:
    explicit Owner(Kernel::DeviceObject* lower) : mLower(lower) {}
    bool AcquireRemoveLock() override { return Kernel::IsSuccess(mLock.Acquire()); }
    void ReleaseRemoveLock() override { mLock.Release(); }
    bool IsStarted() const override { return true; }
    Kernel::DeviceObject* LowerDevice() const override { return mLower; }
    bool IsStreaming() override { return false; }
    uint32_t MaxPacketSamples(uint32_t rate) override { return rate / 1000 * 2 + 8; }
    uint32_t GetCallbackDelay() override { return 3; }
    void SetFormatInfo(const Streaming::FormatInfo&) override {}
    int32_t SelectRate(int32_t, uint32_t) override { return 0; }
    int32_t RequestStream(uint32_t) override { return 0; }

private:
    Kernel::RemoveLock mLock;
    Kernel::DeviceObject* mLower;
};

void PacketBuffer(void* context, uint32_t frame, uint32_t samples, uint32_t block, void** buffer, uint32_t,
                  uint32_t previousFrame, uint32_t previousSamples)
{
    static_cast<Streaming::StreamEngine*>(context)->GetPlaybackPacket(frame, samples, block, *buffer, false,
                                                                      previousFrame, previousSamples);
}

void BufferDone(void* context, uint32_t frame, uint32_t samples, uint32_t block, void* buffer)
{
    static_cast<Streaming::StreamEngine*>(context)->ReleasePlaybackPacket(frame, samples, block, buffer);
}

void Period(void* context, uint32_t frame, uint32_t samples, uint32_t, void* buffer, uint32_t flags, uint32_t planned,
            int32_t delay)
{
    void* capture[1] = {buffer};
    static_cast<Streaming::StreamEngine*>(context)->OnPeriod(frame, capture, samples, flags, planned, 50 * uint32_t(delay));
}

// Seconds memcpy takes for one second of the same audio, in 1 ms pieces.
double MemcpyBaseline()
{
    std::vector<uint8_t> from(kFrameBytes, 1), to(kFrameBytes);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        for (int frame = 0; frame < 1000; ++frame) {
            std::memcpy(to.data(), from.data(), kFrameBytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// state.range(0): 1 runs the engine on the stream, 0 the transport alone.
void BM_StreamOneSecond(benchmark::State& state)
{
    const bool engineOn = state.range(0) != 0;
    const double baseline = MemcpyBaseline();
    Hardware::UsbBus bus;
    bus.Plug(Hardware::MixerProduct());
    Owner owner(&bus);
    Streaming::StreamEngine engine(owner);
    engine.SetFormat(Streaming::Harness::MixerFormat(kRates), -1);
    Streaming::UsbTransport transport;
    transport.Initialize(&owner);
    const uint32_t overrides[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    transport.SetMidiInterfaceOverrides(overrides);
    Streaming::UsbProductSettings settings{};
    settings.alternateSetting[3] = settings.alternateSetting[4] = 1;
    if (!Kernel::IsSuccess(transport.Configure(settings)) || !Kernel::IsSuccess(transport.SetRateByClock(kRate, true))) {
        state.SkipWithError("the mixer did not configure");
        return;
    }
    engine.ResetStream(false);
    void* context = engineOn ? &engine : nullptr;
    transport.SetCallbacksAndStart(engineOn ? &PacketBuffer : nullptr, engineOn ? &BufferDone : nullptr, context,
                                   engineOn ? &Period : nullptr, context, nullptr, nullptr, 0);
    bus.StepFrames(100);

    double elapsed = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bus.StepFrames(1000);
        elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perSecond = elapsed / double(state.iterations());
    state.counters["fraction_of_real_time"] = perSecond;
    state.counters["ratio_vs_memcpy"] = perSecond / baseline;

    // The bus keeps moving while the stream stops, as a real one does.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        transport.StopStream();
        stopped = true;
    });
    while (!stopped)
        bus.StepFrames(1);
    stopper.join();
    transport.Release();
}
BENCHMARK(BM_StreamOneSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
