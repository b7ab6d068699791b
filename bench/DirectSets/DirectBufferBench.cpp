// The cost of audio through direct buffers, end to end: one handle streams every
// capture and playback channel of the mixer (12 in, 14 out, 32-bit) through its
// double buffers, answering each half switch at once, while the simulated bus and the
// driver move one 1-ms frame at a time. One iteration is a second of audio. Everything
// runs on the thread that moves the bus: the transfers' completions, the engine's period
// and the half switches hand nothing to another thread.
//
// Counters: x_baseline (against the same second moved plainly on one thread, timed in
// the same run: per 1-ms frame the device's capture packet made (silence, as the mixer
// sends here), its samples spread into the twelve input channels' current halves, the
// fourteen output channels' current halves gathered into the playback packet, and a
// half switch counted and answered every 512 samples), x_memcpy (against copying that
// second's samples of every channel once with memcpy, in 1 ms pieces),
// fraction_of_real_time (seconds spent per second of audio) and switches_per_second
// (half switches that reached the program: 93.75 with halves of 512 samples at 48 kHz
// when nothing stalls; the plain second must switch as often).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/Time.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Device/UsbAudioDevice.h"
#include "Streaming/Product/DeviceModel.h"
#include "bench/Support/AudioBaseline.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace {

using namespace Streaming;
using namespace Streaming::DriverTest;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kInputs = 12;
constexpr uint32_t kOutputs = 14;
constexpr uint32_t kSamples = 512;
constexpr uint32_t kAddress = 0x20000000;
constexpr uint32_t kSecond = 1000; // 1-ms frames

struct Storage {
    explicit Storage(size_t bytes) : bytes(bytes, 0) {}
    std::vector<uint8_t> bytes;
};

// The program's buffers, as the driver reaches them.
class HeapRegion final : private Storage, public Kernel::RequestorMemory {
public:
    explicit HeapRegion(uint32_t length) : Storage(length), RequestorMemory(kAddress, length, Storage::bytes.data()) {}

private:
    ~HeapRegion() override = default;
};

class CountingEvent final : public Kernel::ReferencedEvent {
public:
    void Set() override { sets.fetch_add(1); }
    std::atomic<uint32_t> sets{0};
};

struct DirectStream {
    DirectStream()
    {
        Kernel::UseManualClock(true);
        bench = std::make_unique<DriverBench>();
        if (bench->device->Start() != 0)
            std::abort();
        region = new HeapRegion(2 * (kInputs + kOutputs) * kSamples * 4);
        Ks::Request create;
        if (!Kernel::IsSuccess(bench->ControlFactory()->CreateFilter(&file, &create)))
            std::abort();
        Require(Set(kDirectBufferEvents, U32Bytes({1, 2, 0, 0})));
        for (bool input : {true, false}) {
            std::vector<uint8_t> bank(kBufferBankSize, 0);
            const uint32_t first = input ? 0 : 2 * kInputs;
            for (uint32_t c = 0; c < (input ? kInputs : kOutputs); ++c)
                for (uint32_t h = 0; h < 2; ++h)
                    Ks::WriteU32(bank.data() + 4 * (2 * c + h), kAddress + (first + 2 * c + h) * kSamples * 4);
            Ks::WriteU32(bank.data() + kBufferBankBytesOffset, kSamples * 4);
            Require(Set(input ? kDirectBufferInputBuffers : kDirectBufferOutputBuffers, bank));
        }
        Require(Set(kDirectBufferStart, U32Bytes({0})));
        Run(200); // into the steady state
    }
    ~DirectStream()
    {
        Ks::CloseFilter(&file);
        region->Dereference();
        for (CountingEvent* event : events)
            event->Dereference();
        UsbAudioDevice& usb = bench->Context()->Product()->GetUsbDevice();
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            usb.ControlStream(UsbAudioDevice::kStreamStop, true);
            stopped = true;
        });
        while (!stopped)
            bench->bus.StepFrames(1);
        stopper.join();
        bench.reset();
        Kernel::UseManualClock(false);
    }

    static void Require(Kernel::NtStatus status)
    {
        if (status != 0)
            std::abort();
    }
    Kernel::NtStatus Set(uint32_t id, std::vector<uint8_t> data)
    {
        std::vector<uint8_t> input = Identifier(kDirectBufferSet, id, Ks::PropertyTypeSet);
        const Kernel::RequestorHandle handles[2] = {{1, events[0]}, {2, events[1]}};
        Kernel::RequestorMemory* memory[1] = {region};
        Ks::Request request;
        request.ioControlCode = Ks::IoctlProperty;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = data.data();
        request.outputLength = uint32_t(data.size());
        request.handles = handles;
        request.memory = memory;
        return Ks::DispatchRequest(&file, &request);
    }

    // Moves the bus; each half switch is answered at once.
    void Run(uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i) {
            bench->bus.StepFrames(1);
            const uint32_t now = events[0]->sets.load() + events[1]->sets.load();
            for (; answered < now; ++answered)
                Set(kDirectBufferBufferReady, U32Bytes({0}));
        }
    }

    std::unique_ptr<DriverBench> bench;
    HeapRegion* region = nullptr;
    CountingEvent* events[2] = {new CountingEvent, new CountingEvent};
    Ks::FileObject file;
    uint32_t answered = 0;
};

// The same second moved plainly: the program's halves laid out as the handle's are,
// one packet each way per 1-ms frame, and the switch of halves every 512 samples.
class PlainDirectStream {
public:
    PlainDirectStream()
        : mHalves(size_t(2) * (kInputs + kOutputs) * kSamples, 0), mCapture(size_t(kFrame) * kInputs),
          mPlayback(size_t(kFrame) * kOutputs)
    {
    }

    // Moves `frames` 1-ms frames.
    void Run(uint32_t frames)
    {
        for (uint32_t f = 0; f < frames; ++f) {
            // The device sends silence.
            std::memset(mCapture.data(), 0, mCapture.size() * 4);
            benchmark::ClobberMemory();
            for (uint32_t done = 0; done < kFrame;) {
                const uint32_t run = std::min(kFrame - done, kSamples - mPosition);
                for (uint32_t c = 0; c < kInputs; ++c) {
                    uint32_t* half = Half(c);
                    for (uint32_t s = 0; s < run; ++s)
                        half[mPosition + s] = mCapture[size_t(done + s) * kInputs + c];
                }
                for (uint32_t c = 0; c < kOutputs; ++c) {
                    const uint32_t* half = Half(kInputs + c);
                    for (uint32_t s = 0; s < run; ++s)
                        mPlayback[size_t(done + s) * kOutputs + c] = half[mPosition + s];
                }
                done += run;
                mPosition += run;
                if (mPosition == kSamples) {
                    // The switch, and the program's answer at once.
                    mPosition = 0;
                    mHalf ^= 1;
                    ++switches;
                    benchmark::DoNotOptimize(switches);
                }
            }
            benchmark::DoNotOptimize(mPlayback.data());
            benchmark::ClobberMemory();
        }
    }

    uint64_t switches = 0;

private:
    static constexpr uint32_t kFrame = kRate / 1000;

    // Channel `channel`'s current half: the inputs' pairs first, then the outputs', as
    // the handle's banks name them.
    uint32_t* Half(uint32_t channel) { return mHalves.data() + size_t(2 * channel + mHalf) * kSamples; }

    std::vector<uint32_t> mHalves;
    std::vector<uint32_t> mCapture;
    std::vector<uint32_t> mPlayback;
    uint32_t mPosition = 0;
    uint32_t mHalf = 0;
};

void BM_SecondOfAudioThroughDirectBuffers(benchmark::State& state)
{
    DirectStream stream;
    PlainDirectStream plain;
    // A second in the timed runs; in the smoke run three halves' worth, scaled to the
    // second.
    const uint32_t plainFrames = BenchSupport::SmokeRun() ? 32 : kSecond;
    const uint32_t switchesBefore = stream.answered;
    uint32_t seconds = 0, plainRuns = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            stream.Run(kSecond);
            ++seconds;
        },
        [&] {
            plain.Run(plainFrames);
            ++plainRuns;
        });
    const double plainScale = double(kSecond) / plainFrames;
    state.counters["baseline_ns"] = state.counters["baseline_ns"] * plainScale;
    state.counters["x_baseline"] = state.counters["x_baseline"] / plainScale;
    const double switchesPerSecond = double(stream.answered - switchesBefore) / double(seconds);
    const double plainPerSecond = double(plain.switches) / double(plainRuns) * plainScale;
    state.counters["switches_per_second"] = switchesPerSecond;
    state.counters["fraction_of_real_time"] = state.counters["ns"] / 1e9;
    if (std::abs(switchesPerSecond - plainPerSecond) >= 1)
        state.SkipWithError("the handle and the plain stream switched halves at different rates");

    BenchSupport::SecondOfAudioCopy copy(kRate, kInputs + kOutputs);
    state.counters["x_memcpy"] = state.counters["ns"] / BenchSupport::MedianNanoseconds(copy, 1, 21);
    state.SetBytesProcessed(int64_t(seconds) * int64_t(copy.BytesPerSecond()));
}
BENCHMARK(BM_SecondOfAudioThroughDirectBuffers)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(21));

} // namespace

BENCHMARK_MAIN();
