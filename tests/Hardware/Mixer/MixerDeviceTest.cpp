// The simulated mixer on its own: descriptors, its sample clock, its class
// requests, its feedback, its playback buffer and its crossfader's MIDI.
#include <gtest/gtest.h>

#include "Hardware/Mixer/MixerDevice.h"
#include "Platform/Kernel/Usb.h"

namespace Hardware {
namespace MixerDeviceTests {

TEST(MixerDescriptors, EveryProductsSetIsWellFormed)
{
    MixerProfile explicitMixer = MixerProduct();
    explicitMixer.feedback = FeedbackScheme::Explicit;
    MixerProfile extras = MixerProduct();
    extras.secondAlternate = extras.hidInterrupt = true;
    // Besides the products as they are, the set covers variants that change the descriptors:
    // explicit feedback, a second alternate setting and a HID interrupt endpoint.
    for (const MixerProfile& p : {MixerProduct(), DisplayLeftProduct(), DisplayRightProduct(),
                                  FullSpeedFeedbackProfile(), explicitMixer, extras}) {
        SCOPED_TRACE(p.product);
        std::vector<uint8_t> config = BuildConfigurationDescriptor(p);
        EXPECT_TRUE(Kernel::Usb::IsWellFormedConfiguration(config.data(), config.size()));
        std::vector<uint8_t> device = BuildDeviceDescriptor(p);
        // A USB device descriptor is 18 bytes long and holds the product id at offset 10, low byte
        // first.
        ASSERT_EQ(device.size(), 18u);
        EXPECT_EQ(Kernel::Usb::ReadLe16(&device[10]), p.productId);
    }
    // Written out from the device descriptor's layout.
    const std::vector<uint8_t> mixer = {18, 1, 0x00, 0x02, 0xEF, 2, 1, 64, 0x6B, 0x2F,
                                        0x25, 0x00, 0x23, 0x01, 1, 2, 0, 1};
    EXPECT_EQ(BuildDeviceDescriptor(MixerProduct()), mixer);
    // String index 0 is the list of languages, here a single one, 0x0409 for US English.
    EXPECT_EQ(BuildStringDescriptor(DisplayLeftProduct(), 0), std::vector<uint8_t>({4, 3, 0x09, 0x04}));
}

// Runs whole frames of eight microframes and adds up what capture delivers. Dividing by 48 turns
// bytes into samples, a sample being one value for every capture channel, so it fits only a
// profile with that sample size.
uint32_t CaptureSamples(MixerDevice& device, uint32_t frames)
{
    std::vector<uint8_t> packet(4096);
    uint32_t samples = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        device.StartFrame(f);
        for (uint32_t p = 0; p < 8; ++p)
            samples += device.ProduceCapture(packet.data(), uint32_t(packet.size()), p, 8) / 48;
        device.EndFrame();
    }
    return samples;
}

// A thousand frames of one millisecond make a second, so the count is the rate with its drift. 500
// ppm of 48000 is 24, giving 48024 or 47976. For 44100 it is 22.05, and the whole samples in
// 44122.05 and 44077.95 are 44122 and 44077.
TEST(MixerDevice, TheClockTicksAtItsRateAndDrift)
{
    struct Case {
        uint32_t rate;
        int32_t ppm;
        uint32_t perSecond;
    };
    for (Case c : {Case{48000, 500, 48024}, Case{48000, -500, 47976}, Case{44100, 500, 44122}, Case{44100, -500, 44077},
                   Case{96000, 0, 96000}}) {
        SCOPED_TRACE(c.rate + c.ppm);
        MixerDevice device(MixerProduct());
        ASSERT_TRUE(device.SetConfiguration(1));
        // Interface 4 is the capture stream and interface 3 the playback stream; alternate setting
        // 1 switches either on.
        ASSERT_TRUE(device.SetInterface(4, 1));
        // The request takes the rate as four bytes, low byte first. The rates here fit in three,
        // so the last is zero.
        uint8_t rate[4] = {uint8_t(c.rate), uint8_t(c.rate >> 8), uint8_t(c.rate >> 16), 0};
        ASSERT_TRUE(device.ControlRequest({0x21, 0x01, 0x0100, 0x2900, 4}, rate));
        device.SetClockDriftPpm(c.ppm);
        EXPECT_EQ(CaptureSamples(device, 1000), c.perSecond);
    }
}

TEST(MixerDevice, ClassRequests)
{
    MixerDevice device(MixerProduct());
    // An empty answer means the device refuses the request; otherwise it is the number of bytes
    // transferred.
    struct Case {
        const char* name;
        SetupPacket setup;
        std::vector<uint8_t> data;
        std::optional<uint32_t> answer;
        std::vector<uint8_t> reply;
    };
    // The cases share one device and depend on their order: the rate is set to 44100 (0xAC44)
    // before it is read back, and the refused 32000 (0x7D00) comes after both. Two of the reads
    // ask for less than there is to send: the product name's first byte still gives its full
    // length of 20 although six bytes are returned.
    const Case cases[] = {
        {"clock valid", {0xA1, 0x01, 0x0200, 0x2901, 1}, {0}, 1, {1}},
        {"set 44.1 kHz", {0x21, 0x01, 0x0100, 0x2900, 4}, {0x44, 0xAC, 0, 0}, 4, {0x44, 0xAC, 0, 0}},
        {"read the rate", {0xA1, 0x01, 0x0100, 0x2900, 4}, {0, 0, 0, 0}, 4, {0x44, 0xAC, 0, 0}},
        {"unsupported rate", {0x21, 0x01, 0x0100, 0x2900, 4}, {0x00, 0x7D, 0, 0}, std::nullopt, {}},
        {"rate ranges", {0xA1, 0x02, 0x0100, 0x2900, 2}, {0, 0}, 2, {3, 0}},
        {"clock input 0 is the default", {0x21, 0x01, 0x0100, 0x2800, 1}, {0}, 1, {0}},
        {"no second clock input", {0x21, 0x01, 0x0100, 0x2800, 1}, {2}, std::nullopt, {}},
        {"mode switch", {0x21, 0xF2, 0x0001, 0x0004, 0}, {}, 0, {}},
        {"unknown entity", {0xA1, 0x01, 0x0100, 0x3000, 1}, {0}, std::nullopt, {}},
        {"vendor request", {0xC0, 0x01, 0, 0, 1}, {0}, std::nullopt, {}},
        {"product name", {0x80, 0x06, 0x0302, 0x0409, 6}, std::vector<uint8_t>(6), 6, {20, 3, 'K', 0, 'O', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the device writes its reply into the buffer the request came with.
        std::vector<uint8_t> data = c.data;
        std::optional<uint32_t> answer = device.ControlRequest(c.setup, data.data());
        EXPECT_EQ(answer, c.answer);
        // Bit 7 of the request type marks a transfer from device to host. For the other direction
        // the buffer holds what the host sent, so there is no reply to compare.
        if (answer && (c.setup.requestType & 0x80) != 0) {
            EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + *answer), c.reply);
        }
    }
    // Still the rate that was set, so the refused one changed nothing.
    EXPECT_EQ(device.SampleRate(), 44100u);
    EXPECT_EQ(device.ModeSwitches(), 1u);
}

uint32_t FeedbackWord(MixerDevice& device, uint32_t* length = nullptr)
{
    // Zeroed first, so that a packet shorter than four bytes reads as a word with zeros above it.
    uint8_t area[4] = {};
    uint32_t n = device.ProduceFeedback(area, 4);
    if (length != nullptr)
        *length = n;
    return Kernel::Usb::ReadLe32(area);
}

TEST(MixerDevice, FeedbackPullsTheBufferTowardsOneFrame)
{
    MixerProfile profile = MixerProduct();
    profile.feedback = FeedbackScheme::Explicit;
    MixerDevice device(profile);
    ASSERT_TRUE(device.SetConfiguration(1));
    ASSERT_TRUE(device.SetInterface(3, 1));
    const uint32_t nominal = 6u << 16; // 48 kHz: six samples per microframe in 16.16
    EXPECT_GT(FeedbackWord(device), nominal) << "empty: asks for more";
    // A playback sample is 56 bytes, so this is 96 samples, or two frames of 48.
    std::vector<uint8_t> packet(56 * 96);
    device.ReceivePlayback(packet.data(), uint32_t(packet.size()));
    EXPECT_LT(FeedbackWord(device), nominal) << "two frames buffered: asks for less";

    struct Case {
        FeedbackFault fault;
        uint32_t length;
    };
    for (Case c : {Case{FeedbackFault::ShortPacket, 2}, Case{FeedbackFault::EmptyPacket, 0}, Case{FeedbackFault::Zero, 4}}) {
        device.SetFeedbackFault(c.fault);
        uint32_t length = 0;
        uint32_t word = FeedbackWord(device, &length);
        EXPECT_EQ(length, c.length);
        // The short and empty packets are told by their length; the zero fault has the normal
        // length and shows in the word alone.
        if (c.fault == FeedbackFault::Zero) {
            EXPECT_EQ(word, 0u);
        }
    }
    MixerDevice fullSpeed(FullSpeedFeedbackProfile());
    uint32_t length = 0;
    uint32_t word = FeedbackWord(fullSpeed, &length);
    EXPECT_EQ(length, 3u);
    // The value's upper ten bits are whole samples and the lower fourteen the fraction, so
    // shifting by 14 turns 44.1 into 44.
    EXPECT_EQ((word >> 14) & 0x3FF, 44u) << "10.14 samples per frame at 44.1 kHz";
}

TEST(MixerDevice, PlaybackBufferRunsDryAndBuffersAgain)
{
    MixerDevice device(MixerProduct());
    ASSERT_TRUE(device.SetConfiguration(1));
    ASSERT_TRUE(device.SetInterface(3, 1));
    std::vector<uint8_t> bytes(56 * 60);
    // One frame of playback. The packet arrives between StartFrame and EndFrame, so it can already
    // be played in the same frame.
    auto frame = [&](uint32_t samples) {
        device.StartFrame(0);
        device.ReceivePlayback(bytes.data(), samples * 56);
        device.EndFrame();
    };
    frame(48); // buffered: plays from the next frame
    EXPECT_TRUE(device.Playback().started);
    frame(48);
    // The first frame was only stored. The second brought 48 more and played 48, which leaves 48.
    EXPECT_EQ(device.Playback().level, 48);
    frame(20);
    // The first short frame has 48 + 20 samples, plays 48 and keeps 20. The second has 20 + 20,
    // fewer than the 48 it needs, so it plays those 40, counts an underrun and stops until the
    // buffer fills again.
    frame(20);
    PlaybackStats stats = device.Playback();
    EXPECT_EQ(stats.underruns, 1u);
    EXPECT_FALSE(stats.started);
    EXPECT_EQ(stats.consumedSamples, 48u + 48 + 40) << "what was left was played";
    device.StartFrame(0);
    // One byte more than a sample, so the packet doesn't divide into whole samples.
    device.ReceivePlayback(bytes.data(), 57);
    device.EndFrame();
    EXPECT_EQ(device.Playback().malformedPackets, 1u);
}

// The ramp holds each sample's running number above its channel number, little-endian
// in the subslot's bytes, counted on across packets and frames.
TEST(MixerDevice, TheCaptureRampCountsSamplesOnEveryChannel)
{
    for (const uint32_t subslot : {4u, 3u, 2u}) {
        SCOPED_TRACE(subslot);
        MixerProfile profile = MixerProduct();
        profile.subslotBytes = subslot;
        profile.bitResolution = subslot * 8;
        MixerDevice device(profile);
        ASSERT_TRUE(device.SetConfiguration(1));
        ASSERT_TRUE(device.SetInterface(4, 1));
        device.SetCaptureSignal(CaptureSignal::Ramp);
        const uint32_t channels = profile.captureChannels;
        // Filled with something other than zero, since many of the expected bytes are zero and an
        // unwritten one would otherwise pass.
        std::vector<uint8_t> packet(4096, 0xEE);
        // Runs on over packets and frames, so a sample lost or repeated at a boundary shifts what
        // is expected after it.
        uint64_t number = 0;
        for (uint32_t f = 0; f < 3; ++f) {
            device.StartFrame(f);
            for (uint32_t p = 0; p < 8; ++p) {
                const uint32_t bytes = device.ProduceCapture(packet.data(), uint32_t(packet.size()), p, 8);
                ASSERT_EQ(bytes % (channels * subslot), 0u);
                for (uint32_t s = 0; s < bytes / (channels * subslot); ++s, ++number)
                    for (uint32_t c = 0; c < channels; ++c) {
                        // Sample 5 on channel 2 gives 0x0502, in memory 02 05 00 00. Narrower
                        // subslots keep the low bytes, and the 144 samples of this test fit in the
                        // one number byte that two-byte subslots have.
                        const uint32_t word = uint32_t(number << 8 | c);
                        for (uint32_t i = 0; i < subslot; ++i)
                            ASSERT_EQ(packet[(s * channels + c) * subslot + i], uint8_t(word >> (8 * i)))
                                << "sample " << number << ", channel " << c << ", byte " << i;
                    }
            }
            device.EndFrame();
        }
        EXPECT_EQ(number, 3u * 48);
    }
}

// Playback comes back on the capture channels of the same number, sample for sample,
// over enough frames that the buffer behind it moves its contents down many times; what
// capture leaves for more than a second is dropped from the oldest end.
TEST(MixerDevice, LoopbackReturnsPlaybackInOrderAndKeepsASecondAtMost)
{
    MixerDevice device(MixerProduct());
    ASSERT_TRUE(device.SetConfiguration(1));
    ASSERT_TRUE(device.SetInterface(3, 1));
    ASSERT_TRUE(device.SetInterface(4, 1));
    device.SetCaptureSignal(CaptureSignal::Loopback);
    const uint32_t playbackChannels = MixerProduct().playbackChannels;
    const uint32_t captureChannels = MixerProduct().captureChannels;
    // Every captured channel needs a playback channel of the same number to be compared with.
    ASSERT_LT(captureChannels, playbackChannels);
    uint32_t sent = 0;
    // The low five bits hold the channel, room for 32, and the rest the sample number. The 216,000
    // samples sent in this test stay well within 32 bits.
    const auto word = [](uint32_t sample, uint32_t channel) { return sample << 5 | channel; };
    // Sends the next samples and moves sent on, so numbering continues from one call to the next.
    const auto play = [&](uint32_t samples) {
        std::vector<uint8_t> bytes(samples * playbackChannels * 4);
        for (uint32_t s = 0; s < samples; ++s, ++sent)
            for (uint32_t c = 0; c < playbackChannels; ++c)
                Kernel::Usb::WriteLe32(&bytes[(s * playbackChannels + c) * 4], word(sent, c));
        device.ReceivePlayback(bytes.data(), uint32_t(bytes.size()));
    };
    // The first sample of the captured frame; false on any sample out of place.
    const auto capture = [&](uint32_t& first) {
        std::vector<uint8_t> packet(4096);
        bool inOrder = true;
        // Unlike s, at runs on through the eight packets, so a gap between two packets is caught
        // as well as one inside a packet.
        for (uint32_t p = 0, at = 0; p < 8; ++p) {
            const uint32_t samples = device.ProduceCapture(packet.data(), uint32_t(packet.size()), p, 8) /
                                     (captureChannels * 4);
            for (uint32_t s = 0; s < samples; ++s, ++at) {
                const uint32_t base = Kernel::Usb::ReadLe32(&packet[s * captureChannels * 4]) >> 5;
                // The frame's very first sample sets the base from which the others are expected
                // to count up.
                if (at == 0)
                    first = base;
                for (uint32_t c = 0; c < captureChannels; ++c)
                    inOrder = inOrder && Kernel::Usb::ReadLe32(&packet[(s * captureChannels + c) * 4]) == word(first + at, c);
            }
        }
        return inOrder;
    };
    for (uint32_t f = 0; f < 3000; ++f) {
        device.StartFrame(f);
        play(48);
        uint32_t first = 0;
        ASSERT_TRUE(capture(first)) << "frame " << f;
        // What was played in a frame comes back in that same frame, so nothing piles up over the
        // 3000 frames.
        ASSERT_EQ(first, f * 48);
        device.EndFrame();
    }
    // A second and a half that capture does not take: the first half second is gone.
    for (uint32_t f = 0; f < 1500; ++f) {
        device.StartFrame(f);
        play(48);
        device.EndFrame();
    }
    // No playback in this frame, so sent keeps the value the check below counts back from.
    device.StartFrame(0);
    uint32_t first = 0;
    EXPECT_TRUE(capture(first));
    // 1500 frames leave 72,000 samples waiting. The newest 48,000 are kept and the oldest 24,000
    // dropped, so capture resumes at 216,000 - 48,000 = 168,000.
    EXPECT_EQ(first, sent - 48000);
    device.EndFrame();
}

TEST(MixerDevice, CrossfaderMovesAndWaitingAnswersGoOutOnTheMidiInEndpoint)
{
    MixerDevice device(MixerProduct());
    // Takes what is waiting on the MIDI in endpoint and trims the buffer to the length returned,
    // so an empty result means nothing was queued.
    auto drain = [&] {
        std::vector<uint8_t> bytes(256);
        bytes.resize(device.ProduceBulk(MixerProfile::kMidiInEndpoint, bytes.data(), uint32_t(bytes.size())));
        return bytes;
    };
    device.SetCalibrationTiming(CalibrationTiming::AfterTwoSweeps);
    device.SetCalibrationResult(0x00);
    // F0 00 00 17 00 25 0E 00 01 00 F7 in event packets on cable 0.
    const std::vector<uint8_t> request = {0x04, 0xF0, 0x00, 0x00, 0x04, 0x17, 0x00, 0x25,
                                          0x04, 0x0E, 0x00, 0x01, 0x06, 0x00, 0xF7, 0x00};
    device.ReceiveBulk(MixerProfile::kMidiOutEndpoint, request.data(), uint32_t(request.size()));
    EXPECT_TRUE(drain().empty()) << "the answer waits for the crossfader";

    // These two moves are the first pass and the sweep is the second, which releases the answer.
    ASSERT_TRUE(device.MoveCrossfader(127));
    ASSERT_TRUE(device.MoveCrossfader(0));
    ASSERT_TRUE(device.SweepCrossfader());
    const std::vector<uint8_t> expected = {
        0x0B, 0xBF, 0x08, 127, 0x0B, 0xBF, 0x08, 0,                                  // the first pass by hand
        0x0B, 0xBF, 0x08, 127, 0x0B, 0xBF, 0x08, 111, 0x0B, 0xBF, 0x08, 95,          // the sweep
        0x0B, 0xBF, 0x08, 79,  0x0B, 0xBF, 0x08, 63,  0x0B, 0xBF, 0x08, 47,
        0x0B, 0xBF, 0x08, 31,  0x0B, 0xBF, 0x08, 15,  0x0B, 0xBF, 0x08, 0,
        0x04, 0xF0, 0x00, 0x00, 0x04, 0x17, 0x0D, 0x00, 0x04, 0x02, 0x00, 0x00, 0x05, 0xF7, 0x00, 0x00, // failure
    };
    // One read returns the lot in the order it arose: eleven fader packets and the four of the
    // answer, 60 bytes that fit drain's 256.
    EXPECT_EQ(drain(), expected);

    MixerDevice speaker(FullSpeedFeedbackProfile());
    EXPECT_FALSE(speaker.MoveCrossfader(64)) << "a product without MIDI has no crossfader to report";
    EXPECT_FALSE(speaker.SweepCrossfader());
}

} // namespace MixerDeviceTests
} // namespace Hardware
