// Audio pins streaming through the mixer on the virtual clock, its capture looping
// playback back: what a render pin plays comes back on the capture pin of the same
// channels, sample for sample.
#include <gtest/gtest.h>

#include "tests/Streaming/Pins/PinBench.h"

namespace Streaming::PinTest {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrameSamples = 480; // 10 ms

// A stereo signal that is never zero and never repeats within a run.
int16_t Sample(uint32_t n, uint32_t channel)
{
    return channel == 0 ? int16_t(1 + n % 30011) : int16_t(-1 - int32_t(n % 29989));
}

std::vector<uint8_t> SignalFrame(uint32_t first, uint32_t samples)
{
    std::vector<uint8_t> bytes(samples * 4);
    for (uint32_t i = 0; i < samples; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            Ks::WriteU16(bytes.data() + i * 4 + c * 2, uint16_t(Sample(first + i, c)));
    return bytes;
}

// The capture pin's data, frame after frame in the order they were queued.
std::vector<int16_t> Recorded(TestPin& pin)
{
    std::vector<Completed> done = pin.Completions();
    std::sort(done.begin(), done.end(), [](const Completed& a, const Completed& b) { return a.index < b.index; });
    std::vector<int16_t> samples;
    for (const Completed& c : done) {
        const std::vector<uint8_t>& bytes = pin.FrameBytes(c.index);
        for (uint32_t at = 0; at + 2 <= c.header.dataUsed; at += 2)
            samples.push_back(int16_t(Ks::ReadU16(bytes.data() + at)));
    }
    return samples;
}

TEST(AudioLoopback, APlayedSignalComesBackUnchangedOnTheCapturePinOfTheSameChannels)
{
    PinBench bench;
    ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
    Ks::FilterFactory* renderFactory = bench.Factory("VOSKKOLDIVANTDECK1LR", kCategoryRender);
    Ks::FilterFactory* captureFactory = bench.Factory("VOSKKOLDIVANTDECK3LR", kCategoryCapture);
    ASSERT_NE(renderFactory, nullptr);
    ASSERT_NE(captureFactory, nullptr);
    DriverTest::Handle& renderFilter = bench.OpenFilter(renderFactory);
    DriverTest::Handle& captureFilter = bench.OpenFilter(captureFactory);
    ASSERT_EQ(renderFilter.createStatus, Kernel::StatusSuccess);
    ASSERT_EQ(captureFilter.createStatus, Kernel::StatusSuccess);

    Kernel::NtStatus status;
    TestPin& render = bench.OpenPin(renderFilter.Filter(), Connect(0, AudioFormat(2, kRate, 16)), &status);
    ASSERT_EQ(status, Kernel::StatusSuccess);
    TestPin& capture = bench.OpenPin(captureFilter.Filter(), Connect(0, AudioFormat(2, kRate, 16)), &status);
    ASSERT_EQ(status, Kernel::StatusSuccess);

    // Frames are queued from pause on, and the stream starts at run.
    ASSERT_EQ(render.SetState(Ks::KsState::Pause), Kernel::StatusSuccess);
    ASSERT_EQ(capture.SetState(Ks::KsState::Pause), Kernel::StatusSuccess);
    constexpr uint32_t kPlayed = 20;
    for (uint32_t f = 0; f < kPlayed; ++f)
        ASSERT_EQ(render.Submit(SignalFrame(f * kFrameSamples, kFrameSamples), kFrameSamples * 4), 0);
    for (uint32_t f = 0; f < kPlayed + 10; ++f)
        ASSERT_EQ(capture.Submit(std::vector<uint8_t>(kFrameSamples * 4), 0), 0);
    ASSERT_EQ(capture.SetState(Ks::KsState::Run), Kernel::StatusSuccess);
    ASSERT_EQ(render.SetState(Ks::KsState::Run), Kernel::StatusSuccess);
    bench.Step((kPlayed + 8) * 10);

    EXPECT_EQ(render.Completions().size(), kPlayed);
    const std::vector<int16_t> recorded = Recorded(capture);
    ASSERT_GE(recorded.size(), size_t(kPlayed) * kFrameSamples * 2);
    const auto start = std::find_if(recorded.begin(), recorded.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(start, recorded.end()) << "nothing came back";
    const size_t offset = size_t(start - recorded.begin());
    ASSERT_EQ(offset % 2, 0u);
    ASSERT_GE(recorded.size() - offset, size_t(kPlayed) * kFrameSamples * 2) << "the end did not come back";
    for (uint32_t n = 0; n < kPlayed * kFrameSamples; ++n) {
        ASSERT_EQ(recorded[offset + 2 * n], Sample(n, 0)) << "sample " << n;
        ASSERT_EQ(recorded[offset + 2 * n + 1], Sample(n, 1)) << "sample " << n;
    }
}

} // namespace
} // namespace Streaming::PinTest
