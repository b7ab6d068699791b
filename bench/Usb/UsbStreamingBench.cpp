// CPU cost of one second of the mixer's audio (14 playback and 12 capture channels
// of 32-bit samples at 48 kHz) through the isochronous stream, on the virtual bus
// clock run as fast as it goes. With the engine on, a render client streams a ramp
// into all 14 playback channels and a capture client takes all 12 capture channels,
// on which the mixer sends a ramp of its own, so both directions carry real samples.
//
// Counters, per second of audio:
//   x_baseline           the whole stream, simulated bus and mixer included, against the
//                        same second done plainly in the same run (PlainSecond below);
//   x_memcpy             the same against copying the second's audio bytes with memcpy
//                        in 1 ms pieces;
//   cpu_percent_of_core  the driver's own time: its completion routines (everything
//                        the driver does on the stream, the transfers it submits again
//                        included) as a share of one core;
//   cpu_percent_with_bus the CPU time of every thread of the process, the simulated
//                        bus and mixer included: a bound on the driver's from above.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/RemoveLock.h"
#include "Streaming/Engine/ClockState.h"
#include "Streaming/Engine/StreamEngine.h"
#include "Streaming/Kernels/ConversionKernels.h"
#include "Streaming/Usb/UsbTransport.h"
#include "bench/Support/AudioBaseline.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Streaming/Support/MixerFormat.h"

namespace {

constexpr uint32_t kRate = 48000;
const uint32_t kRates[1] = {kRate};
constexpr uint32_t kPlaybackChannels = 14;
constexpr uint32_t kCaptureChannels = 12;
constexpr uint32_t kClientFrames = 64;
// The render client's buffers: a ramp over this many buffers, handed over in turn.
constexpr uint32_t kRenderBuffers = 16;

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

// Stands between the transport and the bus and times the transport's completion
// routines, which run on the thread that steps the bus; a routine run from inside
// another (a submission completed at once) is counted within the outer one. The
// driver never waits inside them, so their time is CPU time.
class CompletionTimer final : public Kernel::DeviceObject {
public:
    explicit CompletionTimer(Kernel::DeviceObject& lower) : mLower(lower) { mStackSize = lower.StackSize(); }

    Kernel::NtStatus Dispatch(Kernel::Irp& irp) override
    {
        if (irp.next.completionRoutine != nullptr) {
            Hook* hook = nullptr;
            {
                std::lock_guard guard(mLock);
                hook = &mHooks[&irp];
            }
            *hook = {this, irp.next.completionRoutine, irp.next.completionContext};
            irp.next.completionRoutine = &Timed;
            irp.next.completionContext = hook;
        }
        return mLower.Dispatch(irp);
    }

    double Seconds() const { return double(mNanoseconds.load()) * 1e-9; }

private:
    struct Hook {
        CompletionTimer* timer;
        Kernel::IoCompletionRoutine routine;
        void* context;
    };

    static Kernel::NtStatus Timed(Kernel::DeviceObject* device, Kernel::Irp* irp, void* context)
    {
        // The routine may submit the IRP again, which rewrites its hook.
        const Hook hook = *static_cast<Hook*>(context);
        const bool outermost = sDepth++ == 0;
        const auto start = std::chrono::steady_clock::now();
        const Kernel::NtStatus status = hook.routine(device, irp, hook.context);
        if (outermost)
            hook.timer->mNanoseconds += uint64_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        --sDepth;
        return status;
    }

    static thread_local int sDepth;
    Kernel::DeviceObject& mLower;
    std::mutex mLock;
    std::unordered_map<Kernel::Irp*, Hook> mHooks; // one per IRP the transport ever sent down
    std::atomic<uint64_t> mNanoseconds{0};
};
thread_local int CompletionTimer::sDepth = 0;

// A render client: hands over its next buffer of the ramp whenever the tap is done
// with one, as a render pin does.
struct RenderClient final : Streaming::TapOwner {
    RenderClient()
    {
        uint32_t sample = 0;
        for (auto& buffer : ramp) {
            buffer.resize(kClientFrames * kPlaybackChannels);
            for (int32_t& value : buffer)
                value = int32_t(++sample << 8); // the running sample number in the upper 24 bits
        }
    }
    void OnBufferDone(Streaming::StreamTapState&) override
    {
        for (int i = 0; i < 8; ++i) {
            current[0] = ramp[next++ % kRenderBuffers].data();
            tap->SetBuffer(current, 0);
            if (clock->SubmitPlayback(*tap) == Streaming::kResultPending)
                break;
        }
    }
    void OnFormatChanged(Streaming::StreamTapState&, int32_t) override {}
    void OnStatus(Streaming::StreamTapState&, uint32_t) override {}

    Streaming::ClockState* clock = nullptr;
    Streaming::PlaybackTap* tap = nullptr;
    std::vector<int32_t> ramp[kRenderBuffers];
    void* current[1] = {};
    uint64_t next = 0;
};

// A capture client: takes every buffer and gives it straight back.
struct CaptureClient final : Streaming::TapOwner {
    CaptureClient() : samples(kClientFrames * kCaptureChannels) { buffers[0] = samples.data(); }
    void OnBufferDone(Streaming::StreamTapState&) override { tap->SetBuffer(buffers, 0); }
    bool Heard() const
    {
        return std::any_of(samples.begin(), samples.end(), [](int32_t value) { return value != 0; });
    }
    void OnFormatChanged(Streaming::StreamTapState&, int32_t) override {}
    void OnStatus(Streaming::StreamTapState&, uint32_t) override {}

    Streaming::CaptureTap* tap = nullptr;
    std::vector<int32_t> samples;
    void* buffers[1] = {};
};

// The same second done plainly, one 1 ms frame at a time, on one thread as the virtual
// bus clock runs it (the bus steps the device and runs every completion on the stepping
// thread: no hand-off between threads in a frame). With the engine, the render client's
// 64-frame ramp buffers are mixed into a ring of playback frames by the engine's own
// mixing kernel, each frame's 48 are
// copied out into the OUT transfer's eight packets and silenced behind, and the device
// takes every packet (counting its samples, keeping the first fifth of a second); on
// capture the device writes the ramp into eight packets, each at its own maximum-size
// slot, which are moved together and copied into the capture client's 64-frame buffer.
// Without the engine the OUT packets are silence and capture stops at the moved packets.
class PlainSecond {
public:
    static constexpr uint32_t kFrame = kRate / 1000;
    static constexpr uint32_t kPackets = 8;
    static constexpr uint32_t kRingFrames = 8 * kClientFrames;
    static constexpr uint32_t kMaxPacket = (kFrame / kPackets + 1) * kCaptureChannels * 4;

    explicit PlainSecond(bool engineOn, const RenderClient& render)
        : mEngineOn(engineOn), mRender(render), mRing(size_t(kRingFrames) * kPlaybackChannels),
          mOut(size_t(kFrame) * kPlaybackChannels * 4), mIn(size_t(kMaxPacket) * kPackets),
          mClient(size_t(kClientFrames) * kCaptureChannels)
    {
        mRecorded.reserve(size_t(kRate / 5) * kPlaybackChannels * 4);
    }

    void operator()()
    {
        for (uint32_t ms = 0; ms < 1000; ++ms)
            Frame();
        benchmark::DoNotOptimize(mReceivedSamples);
    }

    const std::vector<uint8_t>& Recorded() const { return mRecorded; }
    const std::vector<int32_t>& ClientSamples() const { return mClient; }
    const std::vector<uint8_t>& CaptureBytes() const { return mIn; }

private:
    void Frame()
    {
        if (mEngineOn) {
            while (mWritten - mRead < kFrame) {
                // The ring's size is a multiple of the buffer's: a buffer never wraps.
                const int32_t* from = mRender.ramp[mNextBuffer++ % kRenderBuffers].data();
                int32_t* to = &mRing[size_t(mWritten % kRingFrames) * kPlaybackChannels];
                mMix(from, 4, to, 4, kClientFrames * kPlaybackChannels);
                mWritten += kClientFrames;
            }
            // The frame's samples from the ring, in the two pieces either side of its end,
            // silenced behind.
            const size_t frameBytes = kPlaybackChannels * 4;
            const uint32_t start = uint32_t(mRead % kRingFrames);
            const uint32_t first = std::min(kFrame, kRingFrames - start);
            int32_t* ring = mRing.data();
            std::memcpy(mOut.data(), ring + size_t(start) * kPlaybackChannels, first * frameBytes);
            std::memset(ring + size_t(start) * kPlaybackChannels, 0, first * frameBytes);
            std::memcpy(mOut.data() + first * frameBytes, ring, (kFrame - first) * frameBytes);
            std::memset(ring, 0, (kFrame - first) * frameBytes);
            mRead += kFrame;
        } else {
            std::memset(mOut.data(), 0, mOut.size());
        }
        // The device takes the frame's packets.
        for (uint32_t k = 0; k < kPackets; ++k) {
            const uint32_t begin = kFrame * k / kPackets, end = kFrame * (k + 1) / kPackets;
            const uint8_t* packet = mOut.data() + size_t(begin) * kPlaybackChannels * 4;
            const size_t bytes = size_t(end - begin) * kPlaybackChannels * 4;
            mReceivedSamples += end - begin;
            const size_t room = mRecorded.capacity() - mRecorded.size();
            mRecorded.insert(mRecorded.end(), packet, packet + std::min(room, bytes));
        }
        // The device writes the capture ramp into its packets' slots, and the host moves
        // them together.
        uint32_t written = 0;
        for (uint32_t k = 0; k < kPackets; ++k) {
            const uint32_t samples = kFrame * (k + 1) / kPackets - kFrame * k / kPackets;
            uint8_t* packet = mIn.data() + size_t(k) * kMaxPacket;
            for (uint32_t s = 0; s < samples; ++s, ++mCaptureNumber)
                for (uint32_t c = 0; c < kCaptureChannels; ++c) {
                    const uint32_t word = uint32_t(mCaptureNumber << 8 | c);
                    std::memcpy(packet + (size_t(s) * kCaptureChannels + c) * 4, &word, 4);
                }
            const uint32_t bytes = samples * kCaptureChannels * 4;
            std::memmove(mIn.data() + written, packet, bytes);
            written += bytes;
        }
        if (!mEngineOn)
            return;
        // The capture client's buffer, handed back whenever it is full.
        for (uint32_t done = 0; done < kFrame;) {
            const uint32_t take = std::min(kFrame - done, kClientFrames - mFilled);
            std::memcpy(&mClient[size_t(mFilled) * kCaptureChannels], mIn.data() + size_t(done) * kCaptureChannels * 4,
                        size_t(take) * kCaptureChannels * 4);
            done += take;
            mFilled = (mFilled + take) % kClientFrames;
        }
    }


    const Streaming::ConversionKernel mMix =
        Streaming::SelectConversionKernel(Streaming::kFormatInt32, Streaming::kFormatInt32, true);
    const bool mEngineOn;
    const RenderClient& mRender;
    std::vector<int32_t> mRing;
    std::vector<uint8_t> mOut, mIn;
    std::vector<int32_t> mClient;
    std::vector<uint8_t> mRecorded;
    uint64_t mWritten = 0, mRead = 0, mNextBuffer = 0, mCaptureNumber = 0, mReceivedSamples = 0;
    uint32_t mFilled = 0;
};

// The bytes after a stream's leading silence.
std::vector<uint8_t> AfterLeadingSilence(const std::vector<uint8_t>& bytes)
{
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
    return {bytes.begin() + (first - bytes.begin()) / 4 * 4, bytes.end()};
}

// Every sample frame of `frames` holds the mixer's capture ramp: one running number above
// each channel's number, one more from frame to frame but at most once (a client's buffer
// is refilled from where its last fill ended).
bool HoldsCaptureRamp(const int32_t* samples, size_t frames)
{
    int breaks = 0;
    for (size_t f = 0; f < frames; ++f) {
        const uint32_t number = uint32_t(samples[f * kCaptureChannels]) >> 8;
        for (uint32_t c = 0; c < kCaptureChannels; ++c)
            if (uint32_t(samples[f * kCaptureChannels + c]) != (number << 8 | c))
                return false;
        if (f > 0 && number != (uint32_t(samples[(f - 1) * kCaptureChannels]) >> 8) + 1 && ++breaks > 1)
            return false;
    }
    return true;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

bool AnyNonZero(const std::vector<uint8_t>& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
}

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// state.range(0): 1 runs the engine with its two clients on the stream, 0 the transport alone.
void BM_StreamOneSecond(benchmark::State& state)
{
    const bool engineOn = state.range(0) != 0;
    BenchSupport::SecondOfAudioCopy baseline(kRate, kPlaybackChannels + kCaptureChannels);
    Hardware::UsbBus bus;
    bus.Plug(Hardware::MixerProduct());
    // The mixer sends a ramp of its own on every capture channel, and keeps the start
    // of what it is sent, to show the render client's ramp arrived.
    bus.Device().SetCaptureSignal(Hardware::CaptureSignal::Ramp);
    bus.Device().RecordPlayback(kRate / 5);
    CompletionTimer timer(bus);
    Owner owner(&timer);
    const Streaming::FormatInfo format = Streaming::Harness::MixerFormat(kRates);
    Streaming::StreamEngine engine(owner);
    engine.SetFormat(format, -1);
    Streaming::ClockState clock(engine);
    RenderClient render;
    CaptureClient capture;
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
    if (engineOn) {
        render.clock = &clock;
        render.tap = clock.AddPlaybackTap(render);
        capture.tap = clock.AddCaptureTap(capture);
        if (render.tap == nullptr || capture.tap == nullptr ||
            render.tap->Configure(format, kClientFrames, 4, kPlaybackChannels, 0) != Streaming::kResultOk ||
            capture.tap->Configure(format, kClientFrames, 4, kCaptureChannels, 0) != Streaming::kResultOk ||
            capture.tap->SetBuffer(capture.buffers, 0) != Streaming::kResultOk) {
            state.SkipWithError("the clients did not attach");
            return;
        }
        clock.SetCaptureRunning(*capture.tap, true);
        render.OnBufferDone(*render.tap);
    }
    void* context = engineOn ? &engine : nullptr;
    transport.SetCallbacksAndStart(engineOn ? &PacketBuffer : nullptr, engineOn ? &BufferDone : nullptr, context,
                                   engineOn ? &Period : nullptr, context, nullptr, nullptr, 0);
    bus.StepFrames(100);

    // Medians of the seconds, as for x_baseline: a second preempted inside a routine
    // moves them by one place.
    std::vector<double> processSeconds, driverSeconds;
    const auto oneSecond = [&] {
        const double before = ProcessCpuSeconds(), driverBefore = timer.Seconds();
        bus.StepFrames(1000);
        processSeconds.push_back(ProcessCpuSeconds() - before);
        driverSeconds.push_back(timer.Seconds() - driverBefore);
    };
    PlainSecond plain(engineOn, render);
    BenchSupport::ReportAgainstBaseline(state, oneSecond, plain);
    state.counters["x_memcpy"] = state.counters["ns"] / BenchSupport::MedianNanoseconds(baseline, 1);
    state.counters["cpu_percent_of_core"] = 100 * Median(driverSeconds);
    state.counters["cpu_percent_with_bus"] = 100 * Median(processSeconds);
    if (engineOn && !capture.Heard())
        state.SkipWithError("the capture client heard only silence");
    if (engineOn && !AnyNonZero(bus.Device().RecordedPlayback()))
        state.SkipWithError("the mixer received only silence");
    // The plain second carries the same bytes: the render client's ramp as the mixer
    // received it after the stream's leading silence, and the mixer's capture ramp in
    // the capture client's buffer.
    if (engineOn) {
        const std::vector<uint8_t> received = AfterLeadingSilence(bus.Device().RecordedPlayback());
        const std::vector<uint8_t>& sent = plain.Recorded();
        const size_t common = std::min(received.size(), sent.size());
        if (common < size_t(kClientFrames) * kPlaybackChannels * 4 ||
            !std::equal(sent.begin(), sent.begin() + std::ptrdiff_t(common), received.begin()))
            state.SkipWithError("the plain second's playback differs from what the mixer received");
        if (!HoldsCaptureRamp(capture.samples.data(), kClientFrames) ||
            !HoldsCaptureRamp(plain.ClientSamples().data(), kClientFrames))
            state.SkipWithError("a capture client's buffer does not hold the mixer's ramp");
    } else {
        std::vector<int32_t> moved(size_t(PlainSecond::kFrame) * kCaptureChannels);
        std::memcpy(moved.data(), plain.CaptureBytes().data(), moved.size() * 4);
        if (!HoldsCaptureRamp(moved.data(), PlainSecond::kFrame))
            state.SkipWithError("the plain second's capture does not hold the mixer's ramp");
    }

    if (engineOn) {
        clock.StopPlayback(*render.tap);
        clock.SetCaptureRunning(*capture.tap, false);
    }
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
    if (engineOn) {
        clock.RemovePlaybackTap(render.tap);
        clock.RemoveCaptureTap(capture.tap);
    }
}
BENCHMARK(BM_StreamOneSecond)->ArgName("engine")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
