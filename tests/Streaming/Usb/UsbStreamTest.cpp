// The isochronous stream on the virtual bus clock: schedule size and placement, how a
// frame's samples are spread over its packets, ten simulated minutes against a
// drifting device clock, feedback faults, schedule breaks, restarts, removal in the
// middle of streaming, and completions running on several processors at once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "Hardware/Mixer/MixerProfile.h"
#include "tests/Streaming/Usb/UsbTestBench.h"
#include "tests/Support/Deadlines.h"

namespace Streaming::UsbTest {
namespace UsbStreamTests {

using Hardware::FeedbackFault;
using Hardware::MixerProfile;

MixerProfile ExplicitMixer()
{
    MixerProfile profile = Hardware::MixerProduct();
    profile.feedback = Hardware::FeedbackScheme::Explicit;
    return profile;
}

UsbProductSettings FullSpeedSettings(bool ignoreFeedbackErrors = false)
{
    UsbProductSettings settings{};
    settings.alternateSetting[3] = 1;
    settings.explicitFeedback = 1;
    settings.ignoreFeedbackErrors = ignoreFeedbackErrors;
    return settings;
}

void StepUntil(UsbBench& bench, const std::function<bool()>& done, uint32_t limit)
{
    for (uint32_t i = 0; i < limit && !done(); ++i)
        bench.bus.StepFrames(1);
}

TEST(UsbStream, TransfersInFlightFollowTheCallbackDelay)
{
    struct Case {
        int32_t delay;
        uint32_t transfers;
    };
    for (Case c : {Case{0, 7}, Case{3, 10}, Case{7, 14}, Case{8, 15}, Case{20, 15}}) {
        SCOPED_TRACE(c.delay);
        UsbBench bench(Hardware::MixerProduct());
        ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
        bench.transport.SetCallbackDelay(c.delay);
        ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
        EXPECT_EQ(bench.transport.TransfersInFlight(), c.transfers);
        EXPECT_EQ(bench.bus.Counters().pendingTransfers, c.transfers);
    }
}

// The first transfer starts 8 frames after the frame read at start; a first
// completion that comes late moves the schedule by its lateness and one round.
TEST(UsbStream, TheScheduleStartsEightFramesAheadAndMovesForALateFirstCompletion)
{
    struct Case {
        uint32_t latency;
        int32_t delayBefore;
        uint32_t transfers;
        int32_t offset;
        int32_t delayAfter;
    };
    for (Case c : {Case{0, 3, 10, 0, 3}, Case{0, 0, 7, 0, 1}, Case{3, 0, 7, 4 + 7 - 1, 4}}) {
        SCOPED_TRACE(c.latency);
        Hardware::UsbBusOptions options;
        options.completionLatencyFrames = c.latency;
        UsbBench bench(Hardware::MixerProduct(), options);
        ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
        bench.transport.SetCallbackDelay(c.delayBefore);
        uint32_t now = bench.bus.CurrentFrame();
        ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
        ASSERT_EQ(bench.transport.TransfersInFlight(), c.transfers);
        StepUntil(bench, [&] { return bench.recorder.periods > 0; }, 100);
        EXPECT_EQ(bench.recorder.firstPeriodFrame, now + 8 + c.transfers + uint32_t(c.offset));
        EXPECT_EQ(bench.transport.GetCallbackDelay(), c.delayAfter);
        EXPECT_EQ(bench.recorder.errors, 0u);
        EXPECT_FALSE(bench.recorder.wrongLevel);
    }
}

// Passes the transport's requests on to the bus, keeping the sample frames of every
// packet of each playback transfer as it is sent.
class PlaybackPacketLog final : public Kernel::DeviceObject {
public:
    Kernel::DeviceObject* next = nullptr;
    uint32_t bytesPerSampleFrame = 0;

    Kernel::NtStatus Dispatch(Kernel::Irp& irp) override
    {
        if (irp.next.ioControlCode == Kernel::Usb::IoctlSubmitUrb) {
            const auto* urb = static_cast<const Kernel::Usb::UrbHeader*>(irp.next.argument1);
            if (urb != nullptr && urb->function == Kernel::Usb::UrbIsochTransferFunction) {
                auto* iso = reinterpret_cast<Kernel::Usb::UrbIsochTransfer*>(irp.next.argument1);
                if ((iso->transferFlags & Kernel::Usb::TransferDirectionIn) == 0 && bytesPerSampleFrame != 0) {
                    std::vector<uint32_t> packets;
                    for (uint32_t i = 0; i < iso->numberOfPackets; ++i)
                        packets.push_back(iso->Packets()[i].length / bytesPerSampleFrame);
                    std::lock_guard guard(mLock);
                    mTransfers.push_back(std::move(packets));
                }
            }
        }
        return next->Dispatch(irp);
    }

    std::vector<std::vector<uint32_t>> Transfers()
    {
        std::lock_guard guard(mLock);
        return mTransfers;
    }

private:
    std::mutex mLock;
    std::vector<std::vector<uint32_t>> mTransfers;
};

// A frame's planned samples are spread over its packets as evenly as they go, each
// packet rounding up once its share's remainder reaches half the packets left, the
// last taking what remains.
TEST(UsbStream, AFramesSamplesAreSpreadOverItsPackets)
{
    struct Case {
        const char* name;
        MixerProfile profile;
        UsbProductSettings settings;
        uint32_t rate;
        std::map<uint32_t, std::vector<uint32_t>> packetsOfFrame; // by the frame's samples
    };
    const Case cases[] = {
        {"eight packets a frame at 44.1 kHz", Hardware::MixerProduct(), MixerSettings(), 44100,
         {{44, {6, 6, 5, 6, 5, 6, 5, 5}}, {45, {6, 6, 6, 6, 5, 6, 5, 5}}}},
        {"eight packets a frame at 48 kHz", Hardware::MixerProduct(), MixerSettings(), 48000,
         {{48, {6, 6, 6, 6, 6, 6, 6, 6}}}},
        {"one packet a frame at 44.1 kHz", Hardware::FullSpeedFeedbackProfile(), FullSpeedSettings(), 44100,
         {{44, {44}}, {45, {45}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackPacketLog log;
        UsbBench bench(c.profile, {}, &log);
        log.next = &bench.bus;
        ASSERT_EQ(bench.Configure(c.settings), Kernel::StatusSuccess);
        log.bytesPerSampleFrame = bench.transport.FindOutDataPipe()->format.BytesPerFrame();
        ASSERT_EQ(bench.Start(c.rate), Kernel::StatusSuccess);
        bench.bus.StepFrames(300);

        // One frame per transfer; the sizes the device's clock asks for besides those
        // of the table only need their packet count.
        std::map<uint32_t, uint32_t> seen;
        std::set<uint32_t> reported; // one failure for each frame size is enough
        const std::vector<std::vector<uint32_t>> transfers = log.Transfers();
        ASSERT_GT(transfers.size(), 250u);
        for (const std::vector<uint32_t>& packets : transfers) {
            ASSERT_EQ(packets.size(), c.profile.PacketsPerFrame());
            uint32_t samples = 0;
            for (uint32_t each : packets)
                samples += each;
            const auto expected = c.packetsOfFrame.find(samples);
            if (expected == c.packetsOfFrame.end())
                continue;
            if (packets != expected->second && reported.insert(samples).second) {
                EXPECT_EQ(packets, expected->second) << "a frame of " << samples << " samples";
            }
            ++seen[samples];
        }
        EXPECT_EQ(seen.size(), c.packetsOfFrame.size()) << "every frame size of the table came up";
    }
}

struct SoakCase {
    const char* name;
    MixerProfile profile;
    UsbProductSettings settings;
    uint32_t rate;
    int32_t ppm;
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.name; }

class UsbSoak : public ::testing::TestWithParam<SoakCase> {};

// The sanitizer builds check memory and threading on the very same paths, where a
// simulated minute covers them at a fraction of the cost; the plain build runs the
// full ten minutes.
constexpr uint32_t kSoakMinutes = TestSupport::kSanitizerBuild ? 1 : 10;

// Ten simulated minutes (one in the sanitizer builds): the device's playback buffer
// neither runs dry nor overflows, and what it consumed is what its own clock asked for.
TEST_P(UsbSoak, SimulatedMinutesAgainstADriftingClock)
{
    const SoakCase& c = GetParam();
    UsbBench bench(c.profile);
    ASSERT_EQ(bench.Configure(c.settings), Kernel::StatusSuccess);
    Hardware::MixerDevice& device = bench.bus.Device();
    device.SetClockDriftPpm(c.ppm);
    ASSERT_EQ(bench.Start(c.rate), Kernel::StatusSuccess);
    constexpr uint32_t kFrames = kSoakMinutes * 60 * 1000;
    bench.bus.StepFrames(kFrames);

    const Hardware::PlaybackStats playback = device.Playback();
    const int64_t packet = c.rate / 1000 + 1;
    EXPECT_TRUE(bench.transport.IsStreaming());
    EXPECT_EQ(bench.recorder.errors, 0u);
    EXPECT_TRUE(playback.started);
    EXPECT_EQ(playback.underruns, 0u);
    EXPECT_EQ(playback.overflows, 0u);
    EXPECT_EQ(playback.malformedPackets, 0u);
    EXPECT_EQ(playback.consumedSamples, playback.clockSamples);
    // Received minus consumed is what waits in the device: never more than a packet
    // beyond the frame it buffers before playing.
    EXPECT_GE(playback.minLevel, 0);
    EXPECT_LE(playback.maxLevel, 2 * packet);
    EXPECT_LE(std::llabs(int64_t(playback.receivedSamples - playback.consumedSamples) - packet + 1), packet);
    // The device's clock as the driver measured it.
    const double truth = c.rate * (1.0 + c.ppm / 1e6);
    EXPECT_NEAR(double(bench.transport.MeasuredRate()), truth, 2.0);
    EXPECT_NEAR(double(bench.transport.GetPosition()), truth * (kFrames - 30) / 1000.0, 0.0005 * truth * kFrames / 1000.0);
    EXPECT_FALSE(bench.recorder.wrongLevel);
}

std::vector<SoakCase> SoakCases()
{
    std::vector<SoakCase> cases;
    for (uint32_t rate : {44100u, 48000u, 96000u})
        for (int32_t ppm : {500, -500})
            cases.push_back({ppm > 0 ? "implicit, fast" : "implicit, slow", Hardware::MixerProduct(), MixerSettings(),
                             rate, ppm});
    // The mixer paces itself by its capture stream; a device with a feedback endpoint
    // is steered by the values it reports, in either format.
    cases.push_back({"explicit 16.16, slow", ExplicitMixer(), ExplicitSettings(), 96000, -500});
    cases.push_back({"explicit 10.14, fast", Hardware::FullSpeedFeedbackProfile(), FullSpeedSettings(), 44100, 500});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, UsbSoak, ::testing::ValuesIn(SoakCases()),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                             std::string name = std::string(info.param.name) + "_" + std::to_string(info.param.rate);
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Whatever the device claims, no packet carries more than the frame can hold.
TEST(UsbStream, BadFeedbackNeverDrivesPacketSizesOutOfRange)
{
    struct Case {
        const char* name;
        MixerProfile profile;
        UsbProductSettings settings;
        uint32_t rate;
    };
    UsbProductSettings highSpeed = ExplicitSettings();
    highSpeed.ignoreFeedbackErrors = 1;
    const Case profiles[] = {
        {"high speed", ExplicitMixer(), highSpeed, 48000},
        {"full speed", Hardware::FullSpeedFeedbackProfile(), FullSpeedSettings(true), 44100},
    };
    for (const Case& p : profiles) {
        for (FeedbackFault fault : {FeedbackFault::Zero, FeedbackFault::AllOnes, FeedbackFault::FarTooFast,
                                    FeedbackFault::FarTooSlow, FeedbackFault::ShortPacket, FeedbackFault::EmptyPacket}) {
            SCOPED_TRACE(std::string(p.name) + " fault " + std::to_string(int(fault)));
            UsbBench bench(p.profile);
            ASSERT_EQ(bench.Configure(p.settings), Kernel::StatusSuccess);
            bench.bus.Device().SetFeedbackFault(fault);
            ASSERT_EQ(bench.Start(p.rate), Kernel::StatusSuccess);
            bench.bus.StepFrames(3000);
            EXPECT_TRUE(bench.transport.IsStreaming());
            EXPECT_FALSE(bench.transport.FeedbackValid());
            EXPECT_EQ(bench.transport.MeasuredRate(), p.rate) << "no bad value was taken";
            const uint32_t most = p.rate * 105 / 100000 + 1;
            EXPECT_LE(bench.recorder.largestPlanned, most);
            Hardware::PlaybackStats playback = bench.bus.Device().Playback();
            EXPECT_EQ(playback.malformedPackets, 0u);
            EXPECT_LE(playback.largestPacketSamples, (most + 7) / (p.profile.highSpeed ? 8 : 1) + 1);
        }
    }
}

// Each feedback restart counts; after twelve, feedback problems no longer restart.
TEST(UsbStream, FeedbackFailuresRestartTheStreamTwelveTimesAtMost)
{
    UsbBench bench(ExplicitMixer());
    ASSERT_EQ(bench.Configure(ExplicitSettings()), Kernel::StatusSuccess);
    bench.bus.Device().SetFeedbackFault(FeedbackFault::EmptyPacket);
    for (uint32_t run = 1; run <= 13; ++run) {
        SCOPED_TRACE(run);
        uint32_t errors = bench.recorder.errors;
        ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
        StepUntil(bench, [&] { return bench.recorder.errors > errors; }, 200);
        if (run <= 12) {
            EXPECT_EQ(bench.recorder.errors, errors + 1);
            EXPECT_FALSE(bench.transport.IsStreaming());
            EXPECT_EQ(bench.transport.RestartCount(), run);
        } else {
            EXPECT_EQ(bench.recorder.errors, errors);
            EXPECT_TRUE(bench.transport.IsStreaming());
            EXPECT_EQ(bench.transport.RestartCount(), 13u);
        }
        bench.StopWhileRunning();
    }
}

TEST(UsbStream, FailedFeedbackTransfersRestartOnceElevenAreCounted)
{
    UsbBench bench(ExplicitMixer());
    ASSERT_EQ(bench.Configure(ExplicitSettings()), Kernel::StatusSuccess);
    ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
    bench.bus.FailNextTransfers(MixerProfile::kFeedbackEndpoint, Kernel::StatusUnsuccessful - 1,
                                Kernel::Usb::UsbdStatusRequestFailed, 1000);
    StepUntil(bench, [&] { return bench.recorder.errors > 0; }, 100);
    EXPECT_EQ(bench.recorder.errors, 1u);
    EXPECT_EQ(bench.transport.RestartCount(), 1u);
}

TEST(UsbStream, AnEmptyCapturePacketBecomesAFrameOfSilence)
{
    struct Capture {
        std::vector<std::pair<uint32_t, uint32_t>> frames; // samples, first sample
        uint32_t flags = 0;
        static void Period(void* context, uint32_t, uint32_t samples, uint32_t, void* buffer, uint32_t flags,
                           uint32_t, int32_t)
        {
            auto* self = static_cast<Capture*>(context);
            uint32_t first = 0;
            std::memcpy(&first, buffer, 4);
            self->frames.push_back({samples, first});
            self->flags |= flags;
        }
    } capture;
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    bench.bus.Device().SetCaptureSignal(Hardware::CaptureSignal::Ramp);
    bench.bus.Device().SetClockDriftPpm(300);
    ASSERT_EQ(bench.transport.SetRateByClock(48000, true), Kernel::StatusSuccess);
    ASSERT_EQ(bench.transport.SetCallbacksAndStart(nullptr, nullptr, nullptr, &Capture::Period, &capture, nullptr,
                                                   nullptr, 0),
              Kernel::StatusSuccess);
    bench.bus.StepFrames(200);
    capture.flags = 0;
    bench.bus.Device().DropCapturePackets(1);
    // Frame by frame: the transfer that carried the empty packet leaves the measured
    // rate alone.
    size_t silent = 0;
    for (int i = 0; i < 30; ++i) {
        size_t before = capture.frames.size();
        uint32_t measured = bench.transport.MeasuredRate();
        bench.bus.StepFrames(1);
        for (size_t k = before; k < capture.frames.size(); ++k)
            if (capture.frames[k].second == 0) {
                ++silent;
                EXPECT_EQ(capture.frames[k].first, 48u) << "the nominal frame";
                EXPECT_EQ(bench.transport.MeasuredRate(), measured);
            }
    }
    EXPECT_EQ(silent, 1u);
    EXPECT_NE(capture.flags & UsbTransport::kInProblem, 0u);
}

TEST(UsbStream, ATransferThatCannotBeQueuedInTimeStopsTheStream)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    bench.transport.SetCallbackDelay(1);
    ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
    bench.bus.StepFrames(100);
    ASSERT_EQ(bench.recorder.errors, 0u);
    bench.bus.SetCompletionLatency(8); // completions now trail by more than the schedule holds
    StepUntil(bench, [&] { return bench.recorder.errors > 0; }, 50);
    EXPECT_EQ(bench.recorder.errors, 1u);
    EXPECT_FALSE(bench.transport.IsStreaming());
    bench.StopWhileRunning();
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
}

// Pulling the device out mid-stream: every transfer completes, the stream ends
// without a stream error, and teardown frees everything exactly once.
TEST(UsbStream, UnplugInTheMiddleOfStreaming)
{
    for (const MixerProfile& profile : {Hardware::MixerProduct(), ExplicitMixer()}) {
        SCOPED_TRACE(profile.feedback == Hardware::FeedbackScheme::Explicit ? "explicit" : "implicit");
        {
            UsbBench bench(profile);
            ASSERT_EQ(bench.Configure(profile.feedback == Hardware::FeedbackScheme::Explicit ? ExplicitSettings()
                                                                                               : MixerSettings()),
                      Kernel::StatusSuccess);
            ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
            bench.bus.StepFrames(500);
            bench.bus.Unplug();
            EXPECT_FALSE(bench.transport.IsStreaming());
            EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
            EXPECT_EQ(bench.recorder.errors, 0u);
            uint32_t periods = bench.recorder.periods;
            bench.bus.StepFrames(20);
            EXPECT_EQ(bench.recorder.periods, periods);
            bench.transport.StopStream();
            EXPECT_EQ(bench.owner.Holders(), 0) << "every transfer gave back its remove lock";
            bench.transport.Release();
        }
        EXPECT_EQ(TransportBytesInUse(), 0u);
    }
}

// The device goes while the driver is stopping the stream on another thread.
TEST(UsbStream, UnplugWhileTheStreamStops)
{
    {
        UsbBench bench(ExplicitMixer());
        ASSERT_EQ(bench.Configure(ExplicitSettings()), Kernel::StatusSuccess);
        ASSERT_EQ(bench.Start(96000), Kernel::StatusSuccess);
        bench.bus.StepFrames(100);
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            bench.transport.StopStream();
            done = true;
        });
        bench.bus.StepFrames(2);
        bench.bus.Unplug();
        while (!done)
            std::this_thread::yield();
        stopper.join();
        EXPECT_EQ(bench.owner.Holders(), 0);
        bench.transport.Release();
    }
    EXPECT_EQ(TransportBytesInUse(), 0u);
}

// A bus that stops completing: the stop gives up waiting (after its five-second
// limit) with transfers still on the bus, and the release that follows must end them
// before their pipes go.
TEST(UsbStream, ReleaseAfterAStopThatGaveUpEndsTheTransfersLeft)
{
    {
        UsbBench bench(Hardware::MixerProduct());
        ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
        ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
        bench.bus.StepFrames(100);
        bench.transport.StopStream();
        ASSERT_GT(bench.bus.Counters().pendingTransfers, 0u) << "the stop left transfers on the bus";
        bench.transport.Release();
        EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
        EXPECT_EQ(bench.owner.Holders(), 0) << "every transfer gave back its remove lock";
    }
    EXPECT_EQ(TransportBytesInUse(), 0u);
}

TEST(UsbStream, StopAndStartAgainReusesThePipes)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(bench.Start(run == 1 ? 96000 : 44100), Kernel::StatusSuccess);
        bench.bus.StepFrames(100);
        uint32_t underruns = bench.bus.Device().Playback().underruns;
        bench.bus.StepFrames(300);
        EXPECT_EQ(bench.bus.Device().Playback().underruns, underruns) << "none while streaming";
        EXPECT_EQ(bench.recorder.errors, 0u);
        bench.StopWhileRunning();
        EXPECT_FALSE(bench.transport.IsStreaming());
        EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
        EXPECT_EQ(bench.owner.Holders(), 0);
    }
}

// Completions of the capture, playback and feedback pipes run on threads of their
// own; the shared stream state stays consistent (the thread sanitizer build checks
// the locking).
TEST(UsbStream, CompletionsOnSeveralProcessorsAtOnce)
{
    Hardware::UsbBusOptions options;
    options.parallelCompletions = true;
    UsbBench bench(ExplicitMixer(), options);
    ASSERT_EQ(bench.Configure(ExplicitSettings()), Kernel::StatusSuccess);
    bench.bus.Device().SetClockDriftPpm(-300);
    ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
    bench.bus.StepFrames(3000);
    EXPECT_EQ(bench.recorder.errors, 0u);
    EXPECT_TRUE(bench.transport.FeedbackValid());
    EXPECT_EQ(bench.bus.Device().Playback().underruns, 0u);
    bench.StopWhileRunning();
    EXPECT_EQ(bench.owner.Holders(), 0);
}

// Control traffic while a high-speed stream runs waits for a completion, but only
// for a bounded time: with the bus stopped it still goes through.
TEST(UsbStream, ControlRequestsWhileStreamingAreBoundedByThePacingWait)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    ASSERT_EQ(bench.Start(48000), Kernel::StatusSuccess);
    bench.bus.StepFrames(50);
    EXPECT_EQ(bench.transport.SetRateByClock(44100, false), Kernel::StatusSuccess);
    EXPECT_EQ(bench.bus.Device().SampleRate(), 44100u);
}

} // namespace UsbStreamTests
} // namespace Streaming::UsbTest
