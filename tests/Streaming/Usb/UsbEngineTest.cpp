// The isochronous stream feeding and draining the streaming engine, wired the way
// the USB audio device object wires them: a playback client's numbered frames reach
// the device whole and in order while the device's clock drifts.
#include <gtest/gtest.h>

#include <cstring>

#include "Streaming/Engine/StreamEngine.h"
#include "tests/Streaming/Support/EngineHarness.h"
#include "tests/Streaming/Usb/UsbTestBench.h"

namespace Streaming::UsbTest {
namespace UsbEngineTests {

using namespace Harness;

// A playback client that writes numbered frames at the position the engine gives it.
struct UsbNumberingClient : StreamEngineClient {
    // Registers itself with the engine and signs off in the destructor, so the engine is not left
    // with a pointer to a dead client. The engine must therefore outlive the client.
    explicit UsbNumberingClient(StreamEngine& e) : engine(e) { engine.SetClient(this); }
    ~UsbNumberingClient() { engine.SetClient(nullptr); }

    void OnFormatChanged(const FormatInfo&) override {}
    int32_t OnPeriod(int32_t formatSet, void* const*, uint32_t frames, uint32_t inputPos, uint32_t) override
    {
        // Only the first period takes its position from the engine, with -1 meaning not started.
        // Later values of inputPos are ignored, so the writes follow on from one starting point.
        if (position < 0)
            position = int32_t(inputPos);
        // Numbering continues from the frames written so far, whatever the position, so a lost,
        // repeated or swapped frame shows up at the device.
        const auto samples = NumberedFrames(written, frames);
        const void* buffers[1] = {samples.data()};
        if (engine.WriteClientFrames(formatSet, position, buffers, frames, kFormatInt32, 14, 0) < 0)
            ++failures;
        // Advances even after a failed write, so the missing frames leave a gap in the numbers.
        written += frames;
        return int32_t(frames);
    }
    void OnRateChanged(int32_t, uint32_t) override {}
    bool IsRunning() override { return true; }
    void OnStreamEvent(uint32_t) override {}

    StreamEngine& engine;
    int32_t position = -1;
    uint32_t written = 0;
    uint32_t failures = 0;
};

// The device object's part of the data path: packets from the engine's ring, and each
// completed frame handed to the engine with the capture data.
struct EngineLink {
    StreamEngine& engine;
    uint32_t safetyOffset;
    uint32_t negativePeriods = 0;

    static void PacketBuffer(void* context, uint32_t frame, uint32_t samples, uint32_t block, void** buffer,
                             uint32_t, uint32_t previousFrame, uint32_t previousSamples)
    {
        static_cast<EngineLink*>(context)->engine.GetPlaybackPacket(frame, samples, block, *buffer, false,
                                                                     previousFrame, previousSamples);
    }
    // Gives back to the engine the packet that PacketBuffer obtained from it.
    static void BufferDone(void* context, uint32_t frame, uint32_t samples, uint32_t block, void* buffer)
    {
        static_cast<EngineLink*>(context)->engine.ReleasePlaybackPacket(frame, samples, block, buffer);
    }
    static void Period(void* context, uint32_t frame, uint32_t samples, uint32_t, void* buffer, uint32_t flags,
                       uint32_t planned, int32_t delay)
    {
        auto* self = static_cast<EngineLink*>(context);
        // The engine takes one capture buffer per input block, and this format has a single block.
        void* capture[1] = {buffer};
        // The safety offset grows with the delay: 50 with a delay of 2 gives 100.
        if (self->engine.OnPeriod(frame, capture, samples, flags, planned, self->safetyOffset * uint32_t(delay)) < 0)
            ++self->negativePeriods;
    }
};

TEST(UsbEngine, AClientsFramesReachTheDeviceWholeAndInOrder)
{
    // Runs the device clock both fast and slow. At 48000 Hz, 300 ppm is 14.4 samples a second, or
    // about 29 over the 2000 one-millisecond frames.
    for (int32_t ppm : {300, -300}) {
        SCOPED_TRACE(ppm);
        FakeOwner owner;
        StreamEngine engine(owner);
        UsbNumberingClient client(engine);
        ASSERT_EQ(engine.SetFormat(MixerFormat(k48000), -1), kResultOk);

        UsbBench bench(Hardware::MixerProduct());
        ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
        Hardware::MixerDevice& device = bench.bus.Device();
        device.SetClockDriftPpm(ppm);
        // The nominal 48 samples per frame become about 48.014 with the drift, so 49 per frame
        // leaves room for the whole run.
        device.RecordPlayback(2000 * 49);
        ASSERT_EQ(bench.transport.SetRateByClock(48000, true), Kernel::StatusSuccess);
        engine.ResetStream(false);
        EngineLink link{engine, 50};
        ASSERT_EQ(bench.transport.SetCallbacksAndStart(&EngineLink::PacketBuffer, &EngineLink::BufferDone, &link,
                                                       &EngineLink::Period, &link, &StreamRecorder::StreamError,
                                                       &bench.recorder, 0),
                  Kernel::StatusSuccess);
        bench.bus.StepFrames(2000);

        EXPECT_EQ(link.negativePeriods, 0u);
        EXPECT_EQ(client.failures, 0u);
        EXPECT_EQ(bench.recorder.errors, 0u);
        std::vector<uint8_t> bytes = device.RecordedPlayback();
        std::vector<int32_t> sent(bytes.size() / 4);
        std::memcpy(sent.data(), bytes.data(), sent.size() * 4);
        uint32_t numbered = 0;
        EXPECT_TRUE(SentOneUnbrokenStream(sent, numbered));
        // Keeps a silent or mostly empty recording from passing as unbroken. The bound of 89300
        // lies below the nominal 96000 to allow for the start of the stream.
        EXPECT_GT(numbered, 1900u * 47);
        EXPECT_EQ(device.Playback().underruns, 0u);
        // The transport stops first, because its callbacks use link and the engine.
        bench.StopWhileRunning();
        engine.StopStream(0);
    }
}

} // namespace UsbEngineTests
} // namespace Streaming::UsbTest
