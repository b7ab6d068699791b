// The cost of audio through the pins, end to end: every playback and capture pin of
// the mixer runs at once (the seven stereo and the multichannel playback pins, the
// six stereo and the multichannel capture pins, 32-bit samples), frames are queued
// again as they come back, and the simulated bus and the driver move one 1-ms frame
// at a time. One iteration is a second of audio.
//
// Counters: x_baseline (against copying every pin's bytes of that second once with
// memcpy, in 1 ms pieces as the driver moves them, timed in the same run),
// fraction_of_real_time (seconds spent per second of audio) and frames_per_second (the
// 10-ms frames that came back per second of audio: 100 for each of the 15 pins when
// every pin keeps up).
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "bench/Support/AudioBaseline.h"
#include "bench/Support/InRunBaseline.h"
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
            channelsOfEveryPin += channels;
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
    uint32_t channelsOfEveryPin = 0;
};

void BM_SecondOfAudioThroughEveryPin(benchmark::State& state)
{
    AllPins all;
    BenchSupport::SecondOfAudioCopy baseline(kRate, all.channelsOfEveryPin);
    const auto completed = [&] {
        uint64_t frames = 0;
        for (auto& pin : all.pins)
            frames += pin->completed;
        return frames;
    };
    const uint64_t completedBefore = completed();
    uint32_t seconds = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            all.Run(kSecond);
            ++seconds;
        },
        baseline);
    state.counters["fraction_of_real_time"] = state.counters["ns"] / 1e9;
    state.counters["frames_per_second"] = double(completed() - completedBefore) / double(seconds);
    state.SetBytesProcessed(int64_t(seconds) * int64_t(baseline.BytesPerSecond()));
}
BENCHMARK(BM_SecondOfAudioThroughEveryPin)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(21));

} // namespace

BENCHMARK_MAIN();
