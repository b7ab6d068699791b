// The driver's pins through the driver host, as user-mode programs meet them: pins
// opened on filters by their interface paths, frames in shared memory, the mixer's
// capture looping playback back on the virtual clock. Several clients stream at
// once, one of them dies mid-stream, and the others neither notice nor stop; the
// mixer goes while pins stream, and the host answers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "tests/DriverHost/HostProcess.h"
#include "tests/Pins/PinClient.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/HostControl.h"
#include "tests/Support/SpawnedProgram.h"

namespace PinTest {
namespace PinsE2eTests {

namespace Ks = Kernel::Ks;

constexpr int32_t kNoMatch = int32_t(0xC0000272);
constexpr int32_t kDeviceNotConnected = int32_t(0xC000009D);

// A pin client program, with its printed lines read under a time limit.
class ClientProcess {
public:
    explicit ClientProcess(std::vector<std::string> arguments) : mProgram(WithProgram(std::move(arguments))) {}
    ~ClientProcess() { Kill(); }

    // The next line within `timeoutMs`; empty when none came.
    std::string ReadLine(int timeoutMs = 60'000)
    {
        std::string line;
        if (mProgram.ReadLine(line, timeoutMs) == TestSupport::SpawnedProgram::LineEnd::TimedOut)
            return {};
        return line;
    }

    // The exit code within `timeoutMs`, else -1.
    int Wait(int timeoutMs = 60'000) { return mProgram.WaitExit(timeoutMs); }

    void Kill()
    {
        mProgram.Signal(SIGKILL);
        mProgram.WaitExit(10'000);
    }

private:
    static std::vector<std::string> WithProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), PIN_CLIENT_PROGRAM);
        return arguments;
    }

    TestSupport::SpawnedProgram mProgram;
};

// Steps the host's clock on a thread of its own for as long as it lives, as streaming
// clients do.
class ClockStepper {
public:
    ClockStepper()
        : mThread([this] {
              HostControl clock;
              while (!mStop.load())
                  clock.Command("step 1");
          })
    {
    }
    ~ClockStepper()
    {
        mStop.store(true);
        mThread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

class PinsE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<DriverHostTest::HostProcess>(
            std::vector<std::string>{"--virtual-clock", "--plug", "mixer"});
        ASSERT_TRUE(host->WaitReady());
        ASSERT_EQ(host->Command("signal 1 loopback"), "ok");
    }

    TestSupport::TempRoots roots;
    std::unique_ptr<DriverHostTest::HostProcess> host;
};

// Six pairs of pins, each playback pair looped back onto the capture pair of the same
// channels, in the widths the pins ask for.
struct Pair {
    const char* render;
    const char* capture;
    const char* playBits;
    const char* captureBits;
};
const Pair kPairs[] = {
    {"VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", "16", "16"},
    {"VOSKKOLDIVANTDECK2LR", "VOSKKOLDIVANTDECK4LR", "32", "32"},
    {"VOSKKOLDIVANTDECK3LR", "VOSKKOLDIVANTMAINLR", "16", "32"},
    {"VOSKKOLDIVANTDECK4LR", "VOSKKOLDIVANTMIC112", "32", "16"},
    {"VOSKKOLDIVANTSAMPLERLR", "VOSKKOLDIVANTSEND1LR", "16", "16"},
    {"VOSKKOLDIVANTRETURN1LR", "VOSKKOLDIVANTSEND2LR", "32", "32"},
};

TEST_F(PinsE2e, EveryPlaybackPairComesBackOnItsCapturePairWhileAnotherClientDies)
{
    // A client streams on the seventh playback pair and is killed once the others run.
    auto victim = std::make_unique<ClientProcess>(std::vector<std::string>{"stream", "VOSKKOLDIVANTRETURN2LR"});
    ASSERT_EQ(victim->ReadLine(), "streaming");

    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        const Pair& pair = kPairs[i];
        clients.push_back(std::make_unique<ClientProcess>(std::vector<std::string>{
            "loopback", pair.render, pair.capture, pair.playBits, pair.captureBits, std::to_string(i + 1), "40"}));
    }
    victim->Kill();

    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(kPairs[i].render);
        const std::string line = clients[i]->ReadLine(120'000);
        EXPECT_EQ(line.rfind("latency ", 0), 0u) << line;
        EXPECT_EQ(clients[i]->Wait(), 0);
    }

    // The dead client's pin was closed for it: it opens again, and the driver streams
    // for a client that comes later.
    ClientPin reopened;
    EXPECT_EQ(reopened.Open(FindInterface(kRenderClass, "VOSKKOLDIVANTRETURN2LR"), 0, AudioFormat(2, 48000, 16)), 0);
    ClientProcess later({"loopback", kPairs[0].render, kPairs[0].capture, "16", "16", "9", "20"});
    const std::string line = later.ReadLine(120'000);
    EXPECT_EQ(line.rfind("latency ", 0), 0u) << line;
    EXPECT_EQ(later.Wait(), 0);
}

TEST_F(PinsE2e, TheLoopbackLatencyIsTheEnginesAndTheSameForEveryFormat)
{
    // One client at a time: each starts its stream from a stopped engine.
    std::vector<uint64_t> latencies;
    for (const Pair& pair : {kPairs[0], kPairs[1], kPairs[2]}) {
        SCOPED_TRACE(pair.render);
        const LoopbackResult result =
            RunLoopback(pair.render, pair.capture, uint16_t(std::stoi(pair.playBits)),
                        uint16_t(std::stoi(pair.captureBits)), 5, 20);
        ASSERT_TRUE(result.passed) << result.failure;
        latencies.push_back(result.latencySamples);
    }
    EXPECT_EQ(latencies[1], latencies[0]);
    EXPECT_EQ(latencies[2], latencies[0]);
    // The render side mixes ahead by at most the engine's reserve and one period
    // behind the capture read position; more would mean a lost or doubled buffer.
    EXPECT_GT(latencies[0], 0u);
    EXPECT_LE(latencies[0], 256u + 48u * 4);
}

TEST_F(PinsE2e, FormatsAreTakenOrRefusedAsTheFilterDescribesThem)
{
    const std::string stereo = FindInterface(kRenderClass, "VOSKKOLDIVANTDECK1LR");
    const std::string multi = FindInterface(kRenderClass, "VOSKKOLDIVANTMULTIOUT");
    const std::string captureStereo = FindInterface(kCaptureClass, "VOSKKOLDIVANTDECK3LR");
    ASSERT_FALSE(stereo.empty());
    ASSERT_FALSE(multi.empty());
    ASSERT_FALSE(captureStereo.empty());
    struct Case {
        const char* name;
        const std::string* path;
        std::vector<uint8_t> format;
        bool taken;
    };
    const Case cases[] = {
        {"16-bit stereo", &stereo, AudioFormat(2, 48000, 16), true},
        {"32-bit stereo", &stereo, AudioFormat(2, 48000, 32), true},
        {"16-bit capture", &captureStereo, AudioFormat(2, 48000, 16), true},
        {"32-bit capture", &captureStereo, AudioFormat(2, 48000, 32), true},
        {"all 14 channels", &multi, AudioFormat(14, 48000, 32), true},
        {"24-bit packed", &stereo, AudioFormat(2, 48000, 24), false},
        {"a rate the device does not run", &stereo, AudioFormat(2, 44100, 16), false},
        {"one channel", &stereo, AudioFormat(1, 48000, 16), false},
        {"14 channels on a pair", &stereo, AudioFormat(14, 48000, 16), false},
        {"frames shorter than their samples", &stereo, AudioFormat(2, 48000, 16, 2), false},
        {"MIDI on an audio pin", &stereo, MusicFormat(false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientPin pin;
        const int32_t status = pin.Open(*c.path, 0, c.format);
        if (c.taken) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(pin.State(), kStop);
        } else {
            EXPECT_EQ(status, kNoMatch);
        }
    }
}

TEST_F(PinsE2e, StatesChangeInAnyOrderAndThePositionFollowsTheClock)
{
    ClientPin pin;
    ASSERT_EQ(pin.Open(FindInterface(kRenderClass, "VOSKKOLDIVANTDECK1LR"), 0, AudioFormat(2, 48000, 16)), 0);
    constexpr uint32_t kFrameBytes = 480 * 4;
    ASSERT_EQ(pin.Pin().MapBuffer(4 * kFrameBytes), 0);
    // Straight from stop to run and back, and the layer steps through the states between.
    for (uint32_t state : {kRun, kStop, kPause, kAcquire, kRun, kAcquire, kStop}) {
        SCOPED_TRACE(state);
        ASSERT_EQ(pin.SetState(state), 0);
        EXPECT_EQ(pin.State(), state);
    }
    ASSERT_EQ(pin.SetState(kPause), 0);
    for (uint32_t f = 0; f < 4; ++f)
        ASSERT_EQ(pin.Pin().Submit(f, f * kFrameBytes, kFrameBytes, kFrameBytes), 0);
    ASSERT_EQ(pin.SetState(kRun), 0);
    const Kernel::Guid audioSet{0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    auto position = [&] {
        uint8_t bytes[16] = {};
        EXPECT_TRUE(pin.PinProperty(audioSet, 5, Ks::PropertyTypeGet, bytes).Succeeded());
        return std::pair{Ks::ReadU32(bytes) | uint64_t(Ks::ReadU32(bytes + 4)) << 32,
                         Ks::ReadU32(bytes + 8) | uint64_t(Ks::ReadU32(bytes + 12)) << 32};
    };
    // The play position moves with the clock, never past what was handed over, until
    // every frame has played.
    HostControl clock;
    uint64_t lastPlay = 0;
    uint32_t completed = 0;
    Platform::StreamFrameCompletion done;
    for (int step = 0; step < 200 && completed < 4; ++step) {
        ASSERT_EQ(clock.Command("step 1"), "ok");
        const auto [play, write] = position();
        EXPECT_GE(play, lastPlay);
        EXPECT_LE(play, write);
        EXPECT_EQ(write % 4, 0u);
        lastPlay = play;
        while (pin.Pin().WaitCompletion(done, 0)) {
            EXPECT_EQ(done.status, 0);
            ++completed;
        }
    }
    EXPECT_EQ(completed, 4u);
    EXPECT_EQ(position(), (std::pair<uint64_t, uint64_t>{4 * kFrameBytes, 4 * kFrameBytes}));
    {
        ClockStepper stepping;
        EXPECT_EQ(pin.SetState(kStop), 0);
    }
    // The device keeps a stream it has just started for a tenth of a second before
    // it stops it.
    EXPECT_EQ(clock.Command("step 150"), "ok");
}

TEST_F(PinsE2e, MidiThroughThePinsReachesTheMixerAndComesBack)
{
    ASSERT_EQ(host->Command("echo 1 on"), "ok");
    const Platform::InterfaceClass audioClass{0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    const std::string path = FindInterface(audioClass, "VOSKKOLDIVANT");
    ASSERT_FALSE(path.empty());
    ClientPin render, capture;
    ASSERT_EQ(render.Open(path, 0, MusicFormat(false)), 0);
    ASSERT_EQ(capture.Open(path, 4, MusicFormat(false)), 0);
    ASSERT_EQ(render.Pin().MapBuffer(4096), 0);
    ASSERT_EQ(capture.Pin().MapBuffer(4 * 256), 0);
    ASSERT_EQ(capture.SetState(kRun), 0);
    for (uint32_t f = 0; f < 4; ++f)
        ASSERT_EQ(capture.Pin().Submit(f, f * 256, 256, 0), 0);
    ASSERT_EQ(render.SetState(kRun), 0);

    // Note on, then note off: one event per plain-MIDI frame.
    const uint8_t messages[2][3] = {{0x90, 0x3C, 0x7F}, {0x80, 0x3C, 0x00}};
    std::span<uint8_t> memory = render.Pin().Buffer();
    for (uint32_t m = 0; m < 2; ++m) {
        uint8_t* frame = memory.data() + m * 16;
        Ks::WriteU32(frame, 0);
        Ks::WriteU32(frame + 4, 3);
        std::memcpy(frame + 8, messages[m], 3);
        ASSERT_EQ(render.Pin().Submit(10 + m, m * 16, 16, 11), 0);
    }
    ASSERT_TRUE(render.State());

    HostControl clock;
    std::vector<Platform::StreamFrameCompletion> received;
    Platform::StreamFrameCompletion done;
    for (int step = 0; step < 200 && received.size() < 2; ++step) {
        ASSERT_EQ(clock.Command("step 1"), "ok");
        while (capture.Pin().WaitCompletion(done, 0))
            received.push_back(done);
    }
    ASSERT_EQ(received.size(), 2u);
    for (uint32_t m = 0; m < 2; ++m) {
        const uint8_t* frame = capture.Pin().Buffer().data() + received[m].id * 256;
        EXPECT_EQ(received[m].dataUsed, 11u);
        EXPECT_EQ(Ks::ReadU32(frame + 4), 3u);
        EXPECT_EQ(std::vector<uint8_t>(frame + 8, frame + 11), std::vector<uint8_t>(messages[m], messages[m] + 3));
    }
    // The render frames come back once the hub has sent them.
    uint32_t sent = 0;
    for (int step = 0; step < 50 && sent < 2; ++step) {
        while (render.Pin().WaitCompletion(done, 0)) {
            EXPECT_EQ(done.status, 0);
            ++sent;
        }
        if (sent < 2) {
            ASSERT_EQ(clock.Command("step 1"), "ok");
        }
    }
    EXPECT_EQ(sent, 2u);

    // A wait for capture frames, with frames queued and nothing coming, ends when another
    // thread interrupts it, whether the interrupt comes before the wait or during it;
    // the next wait waits again.
    for (const bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst);
        const auto began = std::chrono::steady_clock::now();
        std::thread waiter([&] {
            Platform::StreamFrameCompletion none;
            EXPECT_FALSE(capture.Pin().WaitCompletion(none, 60'000));
        });
        if (waitFirst)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        capture.Pin().Interrupt();
        waiter.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    }
    EXPECT_FALSE(capture.Pin().WaitCompletion(done, 50));
}

// Two deck pairs stream while a client keeps stepping the clock, as streaming clients
// do, and the mixer goes: pulled out, or removed in order (whose stop waits for the
// stream's transfers, which only steps complete).
class RemovalWhileStreaming : public PinsE2e, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemovalWhileStreaming, TheHostAnswersAtOnceAndTheCaptureFramesComeBack)
{
    constexpr uint32_t kFrameBytes = 480 * 4; // 10 ms of 16-bit stereo
    constexpr uint32_t kFrames = 40;
    struct Deck {
        ClientPin render, capture;
    } decks[2];
    for (size_t d = 0; d < std::size(decks); ++d) {
        Deck& deck = decks[d];
        ASSERT_EQ(deck.render.Open(FindInterface(kRenderClass, kPairs[d].render), 0, AudioFormat(2, 48000, 16)), 0);
        ASSERT_EQ(deck.capture.Open(FindInterface(kCaptureClass, kPairs[d].capture), 0, AudioFormat(2, 48000, 16)), 0);
        for (ClientPin* pin : {&deck.render, &deck.capture}) {
            ASSERT_EQ(pin->Pin().MapBuffer(kFrames * kFrameBytes), 0);
            ASSERT_EQ(pin->SetState(kPause), 0);
            for (uint32_t f = 0; f < kFrames; ++f)
                ASSERT_EQ(pin->Pin().Submit(f, f * kFrameBytes, kFrameBytes, pin == &deck.render ? kFrameBytes : 0), 0);
        }
        ASSERT_EQ(deck.capture.SetState(kRun), 0);
        ASSERT_EQ(deck.render.SetState(kRun), 0);
    }
    std::optional<ClockStepper> clock(std::in_place);
    // Each capture pin has a few frames back: the streams run, and the pins have taken
    // every frame queued, as they do a few milliseconds in.
    constexpr uint32_t kRunningFrames = 3;
    std::vector<Platform::StreamFrameCompletion> recorded[2];
    for (size_t d = 0; d < std::size(decks); ++d) {
        Platform::StreamFrameCompletion done;
        while (recorded[d].size() < kRunningFrames && decks[d].capture.Pin().WaitCompletion(done, 60'000)) {
            EXPECT_EQ(done.status, 0);
            recorded[d].push_back(done);
        }
        ASSERT_EQ(recorded[d].size(), kRunningFrames);
    }

    EXPECT_EQ(TestSupport::HostCommand(std::string(GetParam()) + " 1", TestSupport::DeadlineMs(1'000)), "ok")
        << "the removal did not end within a second";
    // The frames the device had not filled come back to the capture clients without
    // their doing anything, saying why.
    for (size_t d = 0; d < std::size(decks); ++d) {
        SCOPED_TRACE(kPairs[d].capture);
        Platform::StreamFrameCompletion done;
        while (recorded[d].size() < kFrames && decks[d].capture.Pin().WaitCompletion(done, TestSupport::DeadlineMs(10'000)))
            recorded[d].push_back(done);
        ASSERT_EQ(recorded[d].size(), kFrames);
        EXPECT_EQ(recorded[d].back().status, kDeviceNotConnected);
    }
    clock.reset();

    // The clients stop and close as usual, and the host takes a mixer again and
    // streams on it.
    for (Deck& deck : decks) {
        EXPECT_EQ(deck.render.SetState(kStop), 0);
        EXPECT_EQ(deck.capture.SetState(kStop), 0);
        deck.render.Pin().Close();
        deck.capture.Pin().Close();
    }
    ASSERT_EQ(host->Command("plug mixer"), "ok 1");
    ASSERT_EQ(host->Command("signal 1 loopback"), "ok");
    const LoopbackResult again = RunLoopback(kPairs[0].render, kPairs[0].capture, 16, 16, 11, 10);
    EXPECT_TRUE(again.passed) << again.failure;
}

INSTANTIATE_TEST_SUITE_P(PulledOutOrRemoved, RemovalWhileStreaming, ::testing::Values("surprise", "unplug"));

} // namespace PinsE2eTests
} // namespace PinTest
