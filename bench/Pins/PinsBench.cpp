// The cost of audio through the pins, end to end: every playback and capture pin of
// the mixer runs at once (the seven stereo and the multichannel playback pins, the
// six stereo and the multichannel capture pins, 32-bit samples), frames are queued
// again as they come back, and the simulated bus and the driver move one 1-ms frame
// at a time. One iteration is a second of audio.
//
// Counters: x_baseline (against the same second moved plainly with the same threads and
// hand-offs, timed in the same run: each pin's 1-ms piece copied between its frame and
// the bus on the thread that moves the bus, and every 10-ms frame that fills or empties
// handed to one of two worker threads through a condition variable, which copies it on
// to the client, while the bus waits for the workers before its next frame, as the
// virtual clock waits for the pins' work items), x_memcpy (against copying every pin's
// bytes of that second once with memcpy, in 1 ms pieces), fraction_of_real_time (seconds
// spent per second of audio) and frames_per_second (the 10-ms frames that came back per
// second of audio: 100 for each of the 15 pins when every pin keeps up; the plain
// second must hand over as many).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench/Support/AudioBaseline.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/PlainWorkers.h"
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
    bool IsCapture() const { return mCapture; }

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

// The same pins' second moved plainly, in the order a bus frame moves it: first the
// driver's side, where each pin's 1-ms piece is copied between its frame and the bus
// packet, and a pin whose 10-ms frame fills (capture) or empties (playback) hands it to a
// worker, which copies it to the client's frame (or the client's next frame into it);
// then the bus's side, the packet copied to and from the device; then the wait for the
// workers when the frame handed any over. Each pin fills one frame while a worker takes
// the other, as the pins keep several queued; the pins' frames end at staggered frames,
// one or two each frame, as the driver's pins come to do.
class PlainPins {
public:
    explicit PlainPins(const std::vector<std::unique_ptr<RecyclingPin>>& pins) : mWorkers(2)
    {
        size_t packetBytes = 0;
        mPins.reserve(pins.size());
        for (const auto& pin : pins) {
            Pin plain;
            plain.owner = this;
            plain.frameBytes = pin->FrameBytes();
            plain.pieceBytes = plain.frameBytes / kPiecesPerFrame;
            plain.capture = pin->IsCapture();
            plain.atPacket = packetBytes;
            plain.phase = uint32_t(mPins.size()) % kPiecesPerFrame;
            for (auto& frame : plain.driver)
                frame.assign(plain.frameBytes, 0x11);
            plain.client.assign(plain.frameBytes, 0x11);
            packetBytes += plain.pieceBytes;
            mPins.push_back(std::move(plain));
        }
        mPacket.assign(packetBytes, 0x22);
        mDevice.assign(packetBytes, 0x22);
    }

    // Moves `frames` 1-ms frames.
    void Run(uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i, ++mFrame) {
            bool handed = false;
            for (Pin& pin : mPins) {
                const uint32_t piece = (mFrame + pin.phase) % kPiecesPerFrame;
                uint8_t* at = pin.driver[pin.filling].data() + size_t(piece) * pin.pieceBytes;
                if (pin.capture)
                    std::memcpy(at, mPacket.data() + pin.atPacket, pin.pieceBytes);
                else
                    std::memcpy(mPacket.data() + pin.atPacket, at, pin.pieceBytes);
                if (piece + 1 == kPiecesPerFrame) {
                    pin.handed = pin.filling;
                    pin.filling ^= 1;
                    mWorkers.Queue(&PlainPins::HandOver, &pin);
                    handed = true;
                }
            }
            std::memcpy(mDevice.data(), mPacket.data(), mPacket.size());
            benchmark::ClobberMemory();
            if (handed)
                mWorkers.WaitIdle();
        }
    }

    uint64_t Completed() const { return mCompleted.load(); }

private:
    static constexpr uint32_t kPiecesPerFrame = 10;

    struct Pin {
        PlainPins* owner;
        uint32_t frameBytes;
        uint32_t pieceBytes;
        bool capture;
        size_t atPacket;
        uint32_t phase;
        std::vector<uint8_t> driver[2];
        uint32_t filling = 0;
        uint32_t handed = 0;
        std::vector<uint8_t> client;
    };

    static void HandOver(void* context)
    {
        auto* pin = static_cast<Pin*>(context);
        std::vector<uint8_t>& frame = pin->driver[pin->handed];
        if (pin->capture)
            std::memcpy(pin->client.data(), frame.data(), pin->frameBytes);
        else
            std::memcpy(frame.data(), pin->client.data(), pin->frameBytes);
        pin->owner->mCompleted.fetch_add(1, std::memory_order_relaxed);
    }

    BenchSupport::PlainWorkers mWorkers;
    std::vector<Pin> mPins;
    std::vector<uint8_t> mPacket;
    std::vector<uint8_t> mDevice;
    uint32_t mFrame = 0;
    std::atomic<uint64_t> mCompleted{0};
};

void BM_SecondOfAudioThroughEveryPin(benchmark::State& state)
{
    AllPins all;
    PlainPins plain(all.pins);
    // A second in the timed runs; in the smoke run a few frames, enough to hand every
    // pin's frame over twice, scaled to the second.
    const uint32_t plainFrames = BenchSupport::SmokeRun() ? 20 : kSecond;
    const auto completed = [&] {
        uint64_t frames = 0;
        for (auto& pin : all.pins)
            frames += pin->completed;
        return frames;
    };
    const uint64_t completedBefore = completed();
    const uint64_t plainBefore = plain.Completed();
    uint32_t seconds = 0, plainRuns = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            all.Run(kSecond);
            ++seconds;
        },
        [&] {
            plain.Run(plainFrames);
            ++plainRuns;
        });
    const double plainScale = double(kSecond) / plainFrames;
    state.counters["baseline_ns"] = state.counters["baseline_ns"] * plainScale;
    state.counters["x_baseline"] = state.counters["x_baseline"] / plainScale;
    const double framesPerSecond = double(completed() - completedBefore) / double(seconds);
    const double plainPerSecond = double(plain.Completed() - plainBefore) / double(plainRuns) * plainScale;
    state.counters["frames_per_second"] = framesPerSecond;
    state.counters["fraction_of_real_time"] = state.counters["ns"] / 1e9;
    if (std::lround(framesPerSecond) != std::lround(plainPerSecond))
        state.SkipWithError("the pins and the plain hand-off gave back different numbers of frames");

    BenchSupport::SecondOfAudioCopy copy(kRate, all.channelsOfEveryPin);
    state.counters["x_memcpy"] = state.counters["ns"] / BenchSupport::MedianNanoseconds(copy, 1, 21);
    state.SetBytesProcessed(int64_t(seconds) * int64_t(copy.BytesPerSecond()));
}
BENCHMARK(BM_SecondOfAudioThroughEveryPin)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(21));

} // namespace

BENCHMARK_MAIN();
