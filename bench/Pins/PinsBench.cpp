// The cost of audio through the pins, end to end: every playback and capture pin of
// the mixer runs at once (the seven stereo and the multichannel playback pins, the
// six stereo and the multichannel capture pins, 32-bit samples), frames are queued
// again as they come back, and the simulated bus and the driver move one 1-ms frame
// at a time. One iteration is a second of audio.
//
// Counters: fraction_of_real_time (seconds spent per second of audio), ratio_vs_memcpy
// (against copying every pin's bytes of that second once) and frames_per_second (the
// 10-ms frames that came back per second of audio: 100 for each of the 15 pins when
// every pin keeps up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "tests/Streaming/Pins/PinBench.h"

namespace {

using namespace Streaming;
using namespace Streaming::PinTest;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrameSamples = 480; // 10 ms
constexpr uint32_t kQueued = 4;
constexpr uint32_t kSecond = 1000; // 1-ms frames

// A pin whose frames go back to it as they complete.
class RecyclingPin {
public:
    RecyclingPin(Ks::Filter* filter, uint32_t channels, bool capture) : mCapture(capture)
    {
        std::vector<uint8_t> connect = Connect(0, AudioFormat(uint16_t(channels), kRate, 32));
        Ks::FileObject filterFile;
        filterFile.filter = filter;
        Ks::Request request;
        request.input = connect.data();
        request.inputLength = uint32_t(connect.size());
        if (!Kernel::IsSuccess(Ks::CreatePin(&filterFile, &mFile, &request)))
            std::abort();
        mFrameBytes = kFrameSamples * channels * 4;
        for (auto& frame : mFrames)
            frame.assign(mFrameBytes, 0x11);
        SetState(Ks::KsState::Pause);
        for (uint32_t i = 0; i < kQueued; ++i)
            Submit(i);
    }
    ~RecyclingPin() { Ks::ClosePin(&mFile); }

    void SetState(Ks::KsState state)
    {
        std::vector<uint8_t> input(Ks::IdentifierSize);
        Ks::WriteIdentifier(input.data(), {Ks::kPropSetConnection, Ks::kConnectionState, Ks::PropertyTypeSet});
        uint8_t data[4];
        Ks::WriteU32(data, uint32_t(state));
        Ks::Request request;
        request.ioControlCode = Ks::IoctlProperty;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = data;
        request.outputLength = 4;
        Ks::DispatchPinRequest(&mFile, &request);
    }

    // Queues again every frame that came back.
    void Refill()
    {
        std::vector<uint32_t> done;
        {
            std::lock_guard guard(mLock);
            done.swap(mDone);
        }
        completed += done.size();
        for (uint32_t index : done)
            Submit(index);
    }

    uint64_t completed = 0;

    uint32_t FrameBytes() const { return mFrameBytes; }

private:
    struct Slot {
        RecyclingPin* pin;
        uint32_t index;
    };

    void Submit(uint32_t index)
    {
        mSlots[index] = {this, index};
        Ks::StreamHeader header;
        header.data = mFrames[index].data();
        header.frameExtent = mFrameBytes;
        header.dataUsed = mCapture ? 0 : mFrameBytes;
        mFile.pin->SubmitFrame(header, &RecyclingPin::OnDone, &mSlots[index]);
    }

    static void OnDone(void* context, const Ks::StreamHeader&, Kernel::NtStatus)
    {
        auto* slot = static_cast<Slot*>(context);
        std::lock_guard guard(slot->pin->mLock);
        slot->pin->mDone.push_back(slot->index);
    }

    Ks::FileObject mFile;
    const bool mCapture;
    uint32_t mFrameBytes = 0;
    std::vector<uint8_t> mFrames[kQueued];
    Slot mSlots[kQueued] = {};
    std::mutex mLock;
    std::vector<uint32_t> mDone;
};

struct AllPins {
    AllPins()
    {
        const char* render[] = {"VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK2LR",  "VOSKKOLDIVANTDECK3LR",
                                "VOSKKOLDIVANTDECK4LR", "VOSKKOLDIVANTSAMPLERLR", "VOSKKOLDIVANTRETURN1LR",
                                "VOSKKOLDIVANTRETURN2LR"};
        const char* capture[] = {"VOSKKOLDIVANTDECK3LR", "VOSKKOLDIVANTDECK4LR", "VOSKKOLDIVANTMAINLR",
                                 "VOSKKOLDIVANTMIC112",  "VOSKKOLDIVANTSEND1LR", "VOSKKOLDIVANTSEND2LR"};
        auto open = [&](const char* reference, const Kernel::Guid& category, uint32_t channels, bool isCapture) {
            Ks::FilterFactory* factory = bench.Factory(reference, category);
            if (factory == nullptr)
                std::abort();
            pins.push_back(std::make_unique<RecyclingPin>(bench.OpenFilter(factory).Filter(), channels, isCapture));
            bytesPerSecond += uint64_t(channels) * 4 * kRate;
        };
        for (const char* reference : capture)
            open(reference, kCategoryCapture, 2, true);
        open("VOSKKOLDIVANTMULTIIN", kCategoryCapture, 12, true);
        for (const char* reference : render)
            open(reference, kCategoryRender, 2, false);
        open("VOSKKOLDIVANTMULTIOUT", kCategoryRender, 14, false);
        for (auto& pin : pins)
            pin->SetState(Ks::KsState::Run);
        Run(200); // into the steady state
    }
    ~AllPins()
    {
        bench.WhileStepping([this] { pins.clear(); });
    }

    void Run(uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i) {
            bench.Step();
            for (auto& pin : pins)
                pin->Refill();
        }
    }

    PinBench bench;
    std::vector<std::unique_ptr<RecyclingPin>> pins;
    uint64_t bytesPerSecond = 0;
};

void BM_SecondOfAudioThroughEveryPin(benchmark::State& state)
{
    AllPins all;
    std::vector<uint8_t> source(all.bytesPerSecond, 0x5A), target(all.bytesPerSecond);
    double pins = 0, copies = 0;
    uint64_t completedBefore = 0;
    for (auto& pin : all.pins)
        completedBefore += pin->completed;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        all.Run(kSecond);
        const auto middle = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        pins += std::chrono::duration<double>(middle - start).count();
        copies += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["fraction_of_real_time"] = pins / double(state.iterations());
    state.counters["ratio_vs_memcpy"] = copies > 0 ? pins / copies : 0;
    uint64_t completed = 0;
    for (auto& pin : all.pins)
        completed += pin->completed;
    state.counters["frames_per_second"] = double(completed - completedBefore) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(all.bytesPerSecond));
}
BENCHMARK(BM_SecondOfAudioThroughEveryPin)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
