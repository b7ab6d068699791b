/*
 * Tests the playback engine through its public calls, with fakes in place of its owner, its client
 * and the USB transfer. Frames start in a client's period callback, pass through the gain matrix
 * into a shared ring, and are fetched as packets that point into the ring or are copied out of it.
 * The tests set a format first, then check the data by position and value, since a numbered sample
 * names its frame and channel. Two longer tests stream over a thousand steps each and look for
 * gaps in what was sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "Streaming/Engine/StreamEngine.h"
#include "tests/Streaming/Support/EngineHarness.h"

namespace Streaming {
namespace StreamEngineTests {

using namespace Harness;

// A client that plays numbered frames from the input position of its first period on,
// as many each period as the period carried.
struct EngineNumberingClient : StreamEngineClient {
    // Registers itself for the callbacks, and the destructor takes the registration back. A client
    // must therefore be declared after its engine, so that it is destroyed first and the engine is
    // still alive when SetClient(nullptr) runs.
    explicit EngineNumberingClient(StreamEngine& e) : engine(e) { engine.SetClient(this); }
    ~EngineNumberingClient() { engine.SetClient(nullptr); }

    void OnFormatChanged(const FormatInfo& format) override { formatSets.push_back(format.formatSet); }
    int32_t OnPeriod(int32_t formatSet, void* const*, uint32_t frames, uint32_t inputPos, uint32_t flags) override
    {
        periodFlags.push_back(flags);
        if (!playing)
            return int32_t(frames);
        // Only the first period takes the position offered by the engine. Later periods go on from
        // where WriteClientFrames left it, because that call advances the position it is given by
        // the frames it was handed.
        if (position < 0)
            position = int32_t(inputPos);
        // A sample is the frame number shifted left by 8 with the channel number plus one in the
        // low byte. Frame 1 on channel 0 is 1 << 8 | 1 = 257, and even frame 0 differs from
        // silence.
        const auto samples = NumberedFrames(written, frames);
        const void* buffers[1] = {samples.data()};
        const HResult result = engine.WriteClientFrames(formatSet, position, buffers, frames, kFormatInt32, 14, 0);
        if (result < 0)
            failures.push_back(result);
        // Counts the frames even after a refused write, so a refusal shows up as a jump in the
        // numbering and not only in failures.
        written += frames;
        return int32_t(frames);
    }
    void OnRateChanged(int32_t formatSet, uint32_t rate) override { rates.push_back({formatSet, rate}); }
    bool IsRunning() override { return running; }
    void OnStreamEvent(uint32_t code) override { events.push_back(code); }

    StreamEngine& engine;
    bool running = true;
    bool playing = true;
    // -1 means that no period has come yet; ring positions are zero or more, so the sign is enough
    // to tell.
    int32_t position = -1;
    uint32_t written = 0;
    std::vector<int32_t> formatSets;
    std::vector<std::pair<int32_t, uint32_t>> rates;
    std::vector<uint32_t> events;
    std::vector<uint32_t> periodFlags;
    std::vector<HResult> failures;
};

struct EngineFixture : ::testing::Test {
    // Declared before the engine, which takes a reference to it on construction. Members are
    // destroyed in reverse order, so the owner outlives the engine.
    FakeOwner owner;
    StreamEngine engine{owner};
    FormatInfo format = MixerFormat(k48000);

    // Turns a packet pointer into a ring frame number: the byte distance from the start of the
    // ring divided by the 56 bytes of a 14-channel, 32-bit frame. Meaningful only for a pointer
    // into the ring, not for null or a copied packet.
    uint32_t PacketPosition(void* pointer)
    {
        return uint32_t((static_cast<uint8_t*>(pointer) - engine.MixRing().GetBuffer(0)) / kPlaybackFrameBytes);
    }
};

TEST_F(EngineFixture, SetFormatLaysOutTheRingAndResetsTheMatrix)
{
    EngineNumberingClient client(engine);
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    EXPECT_EQ(engine.MixRing().GetCapacity(), 912u);  // 3 x 256 + 3 ms at 48 kHz
    EXPECT_EQ(engine.MixRing().GetMirrorFrames(), 103u);  // the largest packet, 104 frames
    // Start values that differ from the expected answers, so the checks below prove that
    // GetRateState wrote both outputs.
    int32_t formatSet = -1;
    uint32_t rateIndex = 9;
    EXPECT_EQ(engine.GetRateState(formatSet, rateIndex), 48000u);
    EXPECT_EQ(formatSet, 0);
    EXPECT_EQ(rateIndex, 0u);
    EXPECT_EQ(client.formatSets, std::vector<int32_t>{0});
    EXPECT_EQ(client.rates, (std::vector<std::pair<int32_t, uint32_t>>{{0, 48000}}));
    EXPECT_EQ(owner.formatSets, std::vector<int32_t>{0});

    Gain row[14];
    // The 26 rows are 14 client channels followed by 12 capture channels; the 14 columns are ring
    // channels. After SetFormat each client channel goes to the ring channel of the same number,
    // and the capture rows are zero, so nothing is monitored by default.
    for (uint32_t r = 0; r < 26; ++r) {
        ASSERT_EQ(engine.GetMatrixRow(r, 0, 14, row), kResultOk);
        for (uint32_t c = 0; c < 14; ++c)
            EXPECT_EQ(row[c], r == c ? kUnityGain : 0) << r << "," << c;
    }
    EXPECT_EQ(engine.GetMatrixRow(26, 0, 1, row), kResultInvalidArg);
    // Column 13 is the last one, and a range of two from there would end at 15 of 14.
    EXPECT_EQ(engine.SetMatrixRow(0, 13, 2, row), kResultInvalidArg);

    // While the owner reports streaming the format cannot be replaced; the same call succeeds once
    // it has stopped.
    owner.streaming = true;
    EXPECT_EQ(engine.SetFormat(MixerFormat(k48000, 1), -1), kResultFail);
    owner.streaming = false;
    // The same rate again is no rate change.
    ASSERT_EQ(engine.SetFormat(MixerFormat(k48000, 1), -1), kResultOk);
    EXPECT_EQ(client.rates.size(), 1u);
}

TEST_F(EngineFixture, EmptyFormatHasNoRingAndServesNoPackets)
{
    FormatInfo empty = EmptyFormatInfo();
    empty.formatSet = 1;
    ASSERT_EQ(engine.SetFormat(empty, -1), kResultOk);
    EXPECT_EQ(engine.MixRing().GetCapacity(), 0u);
    // The caller offers a buffer of its own, so the null result shows that the engine cleared the
    // pointer instead of leaving the offer in place.
    uint8_t buffer[64];
    void* packet = buffer;
    engine.GetPlaybackPacket(1, 48, 0, packet, false, 0, 48);
    EXPECT_EQ(packet, nullptr);
    int32_t position = 0;
    // Without a ring there is nothing to write to, yet the client gets success even with null
    // buffers, while OnPeriod answers -1.
    EXPECT_EQ(engine.WriteClientFrames(1, position, nullptr, 48, kFormatInt32, 2, 0), kResultOk);
    EXPECT_EQ(engine.OnPeriod(1, nullptr, 0, 0, 0, 0), -1);
}

TEST_F(EngineFixture, RingLayoutFailureIsReported)
{
    // Only the next allocation fails. The retry with the same format has to succeed, so a failed
    // layout must not block a later one.
    Kernel::FailNextAllocations(1);
    EXPECT_EQ(engine.SetFormat(format, -1), kRingLayoutFailed);
    EXPECT_EQ(engine.MixRing().GetCapacity(), 0u);
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
}

TEST_F(EngineFixture, PacketsTakeConsecutiveRangesAndKeepRoomForSkippedOnes)
{
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    engine.ResetStream(false);
    // The transfer offers no buffer of its own: every packet is a pointer into the ring.
    void* packet = nullptr;
    // Arguments are the wanted frame, its length and the block, then the previous frame and its
    // length, from which the engine can leave room for a frame it was never asked for. The pointer
    // is cleared before each call, because one left over from the last answer would be taken as an
    // offered buffer.
    auto ask = [&](uint32_t frame, uint32_t frames, uint32_t block, uint32_t previous, uint32_t previousFrames) {
        packet = nullptr;
        engine.GetPlaybackPacket(frame, frames, block, packet, false, previous, previousFrames);
    };
    ask(100, 47, 0, 99, 48);
    EXPECT_EQ(PacketPosition(packet), 0u);
    ask(101, 49, 0, 100, 47);
    EXPECT_EQ(PacketPosition(packet), 47u);
    ask(101, 49, 0, 100, 47);  // the same frame again
    EXPECT_EQ(PacketPosition(packet), 47u);
    // Frame 102 was never asked for: frame 103 goes behind its 45 frames.
    ask(103, 48, 0, 102, 45);
    EXPECT_EQ(PacketPosition(packet), 47u + 49 + 45);
    ask(102, 45, 0, 101, 49);  // late: served in its own place
    EXPECT_EQ(PacketPosition(packet), 47u + 49);
    ask(99, 48, 0, 98, 48);  // any other earlier frame
    EXPECT_EQ(packet, nullptr);
    ask(104, 0, 7, 103, 48);  // 0 frames count as 1, block 7 as block 0
    EXPECT_EQ(PacketPosition(packet), 47u + 49 + 45 + 48);
}

TEST_F(EngineFixture, PacketsCrossingAPageAreCopiedAndKeptCurrent)
{
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    engine.ResetStream(false);
    void* packet = nullptr;
    // Declared outside the loop because it is used afterwards: it leaves the loop as 9, the frame
    // of the packet under test.
    uint32_t frame = 1;
    for (; frame <= 8; ++frame)  // 8 x 58 frames: the next packet starts at frame 464
        engine.GetPlaybackPacket(frame, 58, 0, packet, false, frame - 1, 58);
    // 464 + 48 frames end exactly on byte 28672, a page boundary: copied.
    std::vector<uint8_t> own(48 * kPlaybackFrameBytes, 0xEE);
    // The 0xEE fill differs from the ring's silence, so a zero byte in this buffer can only have
    // come from the engine.
    packet = own.data();
    engine.GetPlaybackPacket(frame, 48, 0, packet, false, frame - 1, 58);
    EXPECT_EQ(packet, own.data());
    EXPECT_EQ(own[0], 0);  // the ring's silence was copied in

    // A client that mixes into those frames afterwards reaches the copy.
    int32_t position = 470;
    // Position 470 is 6 frames into the packet that starts at 464, hence the offset of 6 frames in
    // the copy. Without this update the transfer would send the silence copied earlier.
    const auto samples = NumberedFrames(1, 4);
    const void* buffers[1] = {samples.data()};
    ASSERT_GE(engine.WriteClientFrames(0, position, buffers, 4, kFormatInt32, 14, 0), 0);
    int32_t v;
    std::memcpy(&v, own.data() + 6 * kPlaybackFrameBytes, 4);
    EXPECT_EQ(v, 1 << 8 | 1);
    // Once released, the transfer's buffer is left alone.
    engine.ReleasePlaybackPacket(frame, 48, 0, own.data());
    // Frame 480 is 16 frames into the same packet. The 0 found there is the silence copied
    // earlier, not the numbered value 257.
    position = 480;
    ASSERT_GE(engine.WriteClientFrames(0, position, buffers, 4, kFormatInt32, 14, 0), 0);
    std::memcpy(&v, own.data() + 16 * kPlaybackFrameBytes, 4);
    EXPECT_EQ(v, 0);

    // One frame earlier the packet stays inside its page and comes straight from the ring.
    engine.StopStream(0);
    engine.ResetStream(false);
    for (frame = 1; frame <= 8; ++frame)
        engine.GetPlaybackPacket(frame, frame == 8 ? 57 : 58, 0, packet, false, frame - 1, 58);
    packet = own.data();
    engine.GetPlaybackPacket(frame, 48, 0, packet, false, frame - 1, 57);
    EXPECT_EQ(PacketPosition(packet), 463u);
    packet = own.data();
    engine.GetPlaybackPacket(frame + 1, 48, 0, packet, true, frame, 48);  // asked to copy
    EXPECT_EQ(packet, own.data());
}

TEST_F(EngineFixture, ClientsTooLateOrTooFarAheadAreRefusedButAdvance)
{
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    const auto samples = NumberedFrames(0, 48);
    const void* buffers[1] = {samples.data()};
    // The read position is 0 in a ring of 912 frames, and the 256 frames behind it are the
    // reserve, starting at 656. A position from 656 on is late. An earlier one must end before
    // 656: 608 + 48 = 656 is refused, 607 + 48 = 655 is accepted.
    const struct {
        const char* name;
        int32_t position;
        HResult result;
    } cases[] = {
        {"within the reserve behind the read position", 912 - 10, kClientLate},
        {"just inside the reserve", 912 - 256, kClientLate},
        {"would end inside the reserve", 608, kClientTooFarAhead},
        {"ends at the reserve", 607, kResultOk},
        {"at the read position", 0, kResultOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t position = c.position;
        const HResult result = engine.WriteClientFrames(0, position, buffers, 48, kFormatInt32, 14, 0);
        // Any result of zero or more counts as success, so it is folded into kResultOk before
        // comparing.
        EXPECT_EQ(result < 0 ? result : kResultOk, c.result);
        // A refused client still moves on, wrapping at the ring's end: 902 + 48 = 950 becomes 38.
        // Otherwise it would offer the same refused position again.
        EXPECT_EQ(position, (c.position + 48) % 912);
    }
    int32_t position = -1;
    EXPECT_EQ(engine.WriteClientFrames(0, position, buffers, 48, kFormatInt32, 14, 0), kResultPending);
    position = 0;
    EXPECT_EQ(engine.WriteClientFrames(5, position, buffers, 48, kFormatInt32, 14, 0), kResultPending);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(engine.WriteClientFrames(0, position, buffers, 48, 0x80000000, 14, 0), kResultInvalidArg);
    EXPECT_EQ(position, 48);  // data refused, position still advances
}

// The engine driven like the isochronous layer drives it, with feedback-steered packet
// sizes: what the device sends is the client's stream, frame for frame.
TEST(StreamEngineStreaming, PacketsOfVaryingSizesCarryEveryFrameOnce)
{
    // Each size function maps a frame number to a packet length. The third gives 49 at frame 7, 47
    // at frame 11 and 48 at frame 77, where both corrections cancel. The fourth averages (9 x 44 +
    // 45) / 10 = 44.1 frames.
    const struct {
        const char* name;
        const uint32_t* rate;
        std::function<uint32_t(uint32_t)> sizes;
        UsbSimulator::Options options;
    } cases[] = {
        {"48 kHz, 47/48/49", k48000, [](uint32_t f) { return 47 + (f * 2654435761u >> 7) % 3; }, {}},
        {"48 kHz, every packet copied", k48000, [](uint32_t f) { return 47 + (f * 40503u >> 5) % 3; },
         {4, true, true, 0}},
        {"48 kHz, straight from the ring", k48000, [](uint32_t f) { return 48 + (f % 7 == 0) - (f % 11 == 0); },
         {4, false, false, 0}},
        {"44.1 kHz, 44 and a 45 every tenth", k44100, [](uint32_t f) { return f % 10 == 0 ? 45u : 44u; }, {}},
        {"48 kHz, safety offset times callback delay", k48000, [](uint32_t f) { return 47 + f % 3; },
         {10, true, false, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOwner owner;
        StreamEngine engine(owner);
        EngineNumberingClient client(engine);
        ASSERT_EQ(engine.SetFormat(MixerFormat(c.rate), -1), kResultOk);
        UsbSimulator usb(engine, c.sizes, c.options);
        usb.Start();
        for (int step = 0; step < 3000; ++step)
            ASSERT_GT(usb.Step(), 0);
        EXPECT_TRUE(client.failures.empty());
        uint32_t numbered = 0;
        EXPECT_TRUE(SentOneUnbrokenStream(usb.sent, numbered));
        // Guards against a stream that is unbroken but far too short. The bound allows for the
        // start by counting 10 steps fewer and one frame less per step: 2990 x 47 = 140530 frames
        // at 48 kHz.
        EXPECT_GT(numbered, 2990u * (*c.rate / 1000 - 1));
    }
}

// Property requests at passive level run while the USB path streams: the stream stays
// whole and the sanitizer builds see no race.
TEST(StreamEngineStreaming, PropertyRequestsWhileStreaming)
{
    FakeOwner owner;
    StreamEngine engine(owner);
    EngineNumberingClient client(engine);
    ASSERT_EQ(engine.SetFormat(MixerFormat(k48000), -1), kResultOk);
    UsbSimulator usb(engine, [](uint32_t f) { return 47 + f % 3; }, {});
    usb.Start();
    std::atomic<bool> done{false};
    std::thread properties([&] {
        // Row 3 with unity in column 3 is what SetFormat already put there, so rewriting it
        // exercises the matrix access during streaming without changing a sample.
        Gain identity[14] = {};
        identity[3] = kUnityGain;
        uint32_t peaks[64];
        while (!done.load()) {
            // The count goes in as the room in peaks and comes back as the number filled in, so it
            // has to be set again before each call.
            uint32_t count = 64;
            engine.ReadInputPeaks(peaks, count);
            count = 64;
            engine.ReadOutputPeaks(peaks, count);
            engine.SetMatrixRow(3, 0, 14, identity);
            int32_t formatSet = 0;
            uint32_t rateIndex = 0;
            engine.GetRateState(formatSet, rateIndex);
            std::this_thread::yield();
        }
    });
    // A fatal assertion in this loop would return from the test while the thread is still
    // joinable, and destroying a joinable std::thread ends the program. The checks therefore come
    // after the join.
    for (int step = 0; step < 1500; ++step)
        usb.Step();
    done.store(true);
    properties.join();
    uint32_t numbered = 0;
    EXPECT_TRUE(SentOneUnbrokenStream(usb.sent, numbered));
    EXPECT_GT(numbered, 1490u * 47);
}

TEST_F(EngineFixture, HeldStreamAnswersFramesPerMillisecond)
{
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    // With neither a client nor a hold the period is answered with -1; after SetEngineFlag(1) the
    // same call answers 48.
    EXPECT_EQ(engine.OnPeriod(0, nullptr, 48, 0, 48, 0), -1);
    ASSERT_EQ(engine.SetEngineFlag(1), kResultOk);
    EXPECT_EQ(owner.requests, std::vector<uint32_t>{1});
    EXPECT_EQ(engine.OnPeriod(0, nullptr, 48, 0, 48, 0), 48);
    EXPECT_EQ(engine.RequestStream(0), kResultOk);  // held: not passed on
    EXPECT_EQ(engine.RequestStream(3), kResultFail);
    ASSERT_EQ(engine.SetEngineFlag(0), kResultOk);
    // Only the hold's own two requests are listed: the 0 accepted during the hold and the refused
    // 3 did not reach the owner.
    EXPECT_EQ(owner.requests, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(engine.GetEngineFlag(), 0);
    EXPECT_EQ(engine.RequestStream(2), kResultOk);
    EXPECT_EQ(owner.requests.back(), 2u);
}

TEST_F(EngineFixture, ResetAfterARunningStreamFlagsTheNextPeriod)
{
    EngineNumberingClient client(engine);
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    engine.ResetStream(true);  // nothing ran yet: no discontinuity
    engine.OnPeriod(0, nullptr, 48, 0, 48, 0);
    engine.ResetStream(true);
    engine.OnPeriod(0, nullptr, 48, 0, 48, 0);
    engine.OnPeriod(0, nullptr, 48, 0, 48, 0);
    // The flag lasts for one period: the first one after the second reset carries it, the next is
    // back to 0.
    EXPECT_EQ(client.periodFlags, (std::vector<uint32_t>{0, StreamEngine::kDiscontinuityFlag, 0}));
    EXPECT_EQ(client.events, (std::vector<uint32_t>{2, 2}));
    engine.StopStream(1);
    EXPECT_EQ(client.events.back(), 1u);
    EXPECT_EQ(engine.MixRing().GetReadPos(), 0u);
}

TEST_F(EngineFixture, SwitchRateAsksTheOwnerAndKeepsTheHold)
{
    const uint32_t rates[2] = {44100, 48000};
    const uint32_t offsets[2] = {50, 50};
    const uint32_t minimums[2] = {16, 16};
    FormatInfo twoRates = format;
    twoRates.rateCount = 2;
    twoRates.rates = rates;
    twoRates.rateSafetyOffsets = offsets;
    twoRates.minBufferSizes = minimums;
    EngineNumberingClient client(engine);
    // Starts on index 0, 44100 Hz, so that the switch to index 1 is a real change.
    ASSERT_EQ(engine.SetFormat(twoRates, 0), kResultOk);
    client.running = false;
    engine.SetEngineFlag(1);
    // Drops the request made by the hold itself, so that the list below shows only what SwitchRate
    // does.
    owner.requests.clear();

    int32_t formatSet = 0;
    EXPECT_EQ(engine.SwitchRate(formatSet, 1), 48000u);
    EXPECT_EQ(owner.selectedRates, std::vector<uint32_t>{1});
    EXPECT_EQ(owner.requests, (std::vector<uint32_t>{0, 1}));  // hold suspended around the switch
    EXPECT_EQ(client.rates.back(), (std::pair<int32_t, uint32_t>{0, 48000}));

    // The owner now refuses, so the rate in force, 48000, is returned instead of the wanted 44100.
    owner.selectRateResult = -1;
    EXPECT_EQ(engine.SwitchRate(formatSet, 0), 48000u);
    formatSet = 7;
    EXPECT_EQ(engine.SwitchRate(formatSet, 0), 48000u);
    EXPECT_EQ(formatSet, 0);  // a stale format set learns the current one
    // One entry from the successful switch and one from the refused one: the call with the stale
    // format set did not ask the owner.
    EXPECT_EQ(owner.selectedRates.size(), 2u);
}

TEST_F(EngineFixture, CustomMatrixRoutesClientsAndMonitorsCapture)
{
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    // Client channel 0 goes half to ring channels 0 and 1; channel 1 is muted.
    Gain row0[14] = {kUnityGain / 2, kUnityGain / 2};
    Gain silent[14] = {};
    ASSERT_EQ(engine.SetMatrixRow(0, 0, 14, row0), kResultOk);
    ASSERT_EQ(engine.SetMatrixRow(1, 0, 14, silent), kResultOk);
    const int32_t stereo[2 * 2] = {1000, 7, 2000, 9};
    const void* buffers[1] = {stereo};
    int32_t position = 10;
    ASSERT_GE(engine.WriteClientFrames(0, position, buffers, 2, kFormatInt32, 2, 0), 0);
    auto at = [&](uint32_t frame, uint32_t channel) {
        int32_t v;
        std::memcpy(&v, engine.MixRing().GetBuffer(0) + frame * kPlaybackFrameBytes + channel * 4, 4);
        return v;
    };
    // Only client channel 0 arrives: 1000 / 2 = 500 on both ring channels, without the 7 of the
    // muted channel. Frame 11 gets 2000 / 2 = 1000.
    EXPECT_EQ(at(10, 0), 500);
    EXPECT_EQ(at(10, 1), 500);
    EXPECT_EQ(at(11, 1), 1000);
    EXPECT_EQ(at(11, 2), 0);
    // Only muted channels: the position moves, nothing is written.
    position = 20;
    ASSERT_GE(engine.WriteClientFrames(0, position, buffers, 2, kFormatInt32, 1, 1), 0);
    EXPECT_EQ(position, 22);
    EXPECT_EQ(at(20, 1), 0);

    // Capture channel 3 (matrix row 14 + 3) monitored on ring channel 5.
    Gain monitor[14] = {};
    monitor[5] = kUnityGain;
    ASSERT_EQ(engine.SetMatrixRow(17, 0, 14, monitor), kResultOk);
    engine.ResetStream(false);
    std::vector<int32_t> capture(48 * 12, 0);
    for (uint32_t f = 0; f < 48; ++f)
        capture[f * 12 + 3] = int32_t(f + 1);
    void* captureBuffers[1] = {capture.data()};
    engine.OnPeriod(0, captureBuffers, 48, 0, 48, 0);
    // Captured frame 0 is expected at ring frame 98 with the value 1, and frame 47 at ring frame
    // 145 with the value 48.
    const uint32_t start = 48 + 50;  // read position after the period plus the safety offset
    for (uint32_t f = 0; f < 48; ++f)
        EXPECT_EQ(at(start + f, 5), int32_t(f + 1)) << f;
}

TEST_F(EngineFixture, PeakMetersRunOnceRead)
{
    ASSERT_EQ(engine.SetFormat(format, -1), kResultOk);
    std::vector<int32_t> capture(48 * 12, 0);
    // Frame 5 of capture channel 2. Peaks are one's complement magnitudes, so this value is
    // reported as 0x3FFFFFFF.
    capture[5 * 12 + 2] = -0x40000000;
    void* captureBuffers[1] = {capture.data()};
    uint32_t peaks[64];
    uint32_t count = 64;
    engine.OnPeriod(0, captureBuffers, 48, 0, 48, 0);  // metering still off
    // The first read returns zero for this channel and switches metering on. It starts the output
    // meters too, which are not read before the client's frame has been played.
    ASSERT_EQ(engine.ReadInputPeaks(peaks, count), kResultOk);
    EXPECT_EQ(count, 26u);
    EXPECT_EQ(peaks[14 + 2], 0u);

    // A client's frame is measured as it is silenced after being played.
    const auto samples = NumberedFrames(0x7000, 1);
    const void* buffers[1] = {samples.data()};
    int32_t position = 60;
    ASSERT_GE(engine.WriteClientFrames(0, position, buffers, 1, kFormatInt32, 14, 0), 0);
    // Two more periods of 48 frames take playback past frame 60, where the client's frame lies.
    engine.OnPeriod(0, captureBuffers, 48, 0, 48, 0);
    engine.OnPeriod(0, captureBuffers, 48, 0, 48, 0);
    count = 64;
    ASSERT_EQ(engine.ReadInputPeaks(peaks, count), kResultOk);
    EXPECT_EQ(peaks[14 + 2], 0x3FFFFFFFu);
    // Room for three channels only, which limits the answer but still includes channel 1. The
    // later call with room for 64 gets the count cut down to the 14 output channels.
    count = 3;
    ASSERT_EQ(engine.ReadOutputPeaks(peaks, count), kResultOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(peaks[1], uint32_t(0x7000 << 8 | 2));
    count = 64;
    ASSERT_EQ(engine.ReadOutputPeaks(peaks, count), kResultOk);
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(peaks[1], 0u);  // reading zeroes the meter
}

} // namespace StreamEngineTests
} // namespace Streaming
