// MIDI through the simulated mixer on the virtual clock: what an output client
// writes is parsed, paced out by the 1-ms pump in bulk transfers, answered by the
// mixer on its MIDI IN endpoint and decoded into an input client's ring.
#include <gtest/gtest.h>

#include "Hardware/Mixer/MixerProfile.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Time.h"
#include "Streaming/Midi/MidiOutputPump.h"
#include "Streaming/Midi/UsbMidiTransfers.h"
#include "Streaming/Utilities/TimeUtilities.h"
#include "tests/Streaming/Midi/MidiTestSupport.h"
#include "tests/Streaming/Usb/UsbTestBench.h"

namespace Streaming {
namespace MidiRoundTripTests {

using namespace MidiTest;
using Hardware::MixerProfile;

constexpr uint64_t kInputLag = 20000;

// The MIDI half of the USB audio device object, wired as the device object wires it:
// the pump on a 1-ms tick, MIDI IN reads decoded into the hub.
class MidiRoundTrip : public ::testing::Test {
protected:
    MidiRoundTrip() : bench(Hardware::MixerProduct()), product(1, 1), hub(&device, &product), state(hub),
                      writer(bench.transport), pump(hub, writer)
    {
        Kernel::UseManualClock(true);
        device.onTable = [this](const MidiPortTable& table) { pump.SetPortTable(table); };
        hub.SetPortTable(PortTable(0));
    }
    ~MidiRoundTrip() override
    {
        bench.transport.StopMidiTransfers();
        state.RemoveOutputClient(output);
        state.RemoveInputClient(input);
        Kernel::UseManualClock(false);
    }

    void SetUp() override
    {
        ASSERT_EQ(bench.Configure(UsbProductSettings{}), Kernel::StatusSuccess);
        ASSERT_EQ(bench.transport.StartMidiReads(&MidiRoundTrip::OnMidiIn, this), Kernel::StatusSuccess);
        output = state.AddOutputClient(&outputSink, 0);
        input = state.AddInputClient(&inputSink, 0);
        state.SetInputActive(input, true);
    }

    static void OnMidiIn(void* context, uint32_t, const uint8_t* bytes, uint32_t length)
    {
        auto* self = static_cast<MidiRoundTrip*>(context);
        if (!DeliverUsbMidiPackets(self->hub, Now100ns() - kInputLag, bytes, length))
            ++self->failedDeliveries;
    }

    // One 1-ms frame: the pump's tick (in its DPC), then the bus.
    void Run(uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i) {
            Kernel::AdvanceManualClock(10'000);
            const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
            pump.Pump(Now100ns());
            Kernel::LowerIrql(old);
            bench.bus.StepFrames(1);
        }
    }

    // Reads the ring until it is empty, joining system-exclusive pieces.
    std::vector<Bytes> Messages()
    {
        std::vector<Bytes> messages;
        bool joining = false;
        for (const Received& r : ReadAll(input)) {
            EXPECT_GE(r.time, lastTime) << "time stamps never go back";
            lastTime = r.time;
            if (joining)
                messages.back().insert(messages.back().end(), r.bytes.begin(), r.bytes.end());
            else
                messages.push_back(r.bytes);
            joining = !r.complete && messages.back().back() != 0xF7;
        }
        return messages;
    }

    UsbTest::UsbBench bench;
    FakeDevice device;
    FakeProduct product;
    MidiHub hub;
    MidiPortState state;
    MidiBulkWriter writer;
    MidiOutputPump pump;
    RecordingSink outputSink;
    RecordingSink inputSink;
    MidiOutputClient* output = nullptr;
    MidiInputClient* input = nullptr;
    int failedDeliveries = 0;
    uint64_t lastTime = 0;
};

TEST_F(MidiRoundTrip, WhatIsWrittenComesBackThroughTheEchoInOrderAndUnchanged)
{
    bench.bus.Device().SetMidiEcho(true);
    Bytes sysEx = {0xF0, 0x00, 0x00, 0x17};
    for (int i = 0; i < 300; ++i)
        sysEx.push_back(uint8_t(i & 0x7F));
    sysEx.push_back(0xF7);
    const Bytes notes = {0x90, 0x3C, 0x64, 0x3C, 0x00}; // running status
    const Bytes tail = {0xC1, 0x05, 0xB0, 0x07, 0x64, 0xF6};

    EXPECT_EQ(output->Write(Now100ns(), notes.data(), uint32_t(notes.size())), 0);
    EXPECT_EQ(output->Write(Now100ns(), sysEx.data(), uint32_t(sysEx.size())), 1);
    EXPECT_EQ(output->Write(Now100ns(), tail.data(), uint32_t(tail.size())), 0);
    Run(20);

    const std::vector<Bytes> expected = {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x00}, sysEx,
                                         {0xC1, 0x05},       {0xB0, 0x07, 0x64}, {0xF6}};
    const std::vector<Bytes> messages = Messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(Hex(messages[i]), Hex(expected[i])) << "message " << i;
    EXPECT_EQ(outputSink.released, (std::vector<const uint8_t*>{sysEx.data()}));
    EXPECT_EQ(failedDeliveries, 0);
}

TEST_F(MidiRoundTrip, TheMixerAnswersTheCalibrationRequest)
{
    const Bytes request = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
    output->Write(Now100ns(), request.data(), uint32_t(request.size()));
    Run(10);
    std::vector<Bytes> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Hex(messages[0]), "F0 00 00 17 0D 00 02 00 01 F7");

    bench.bus.Device().SetCalibrationResult(0x00);
    output->Write(Now100ns(), request.data(), uint32_t(request.size()));
    Run(10);
    messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Hex(messages[0]), "F0 00 00 17 0D 00 02 00 00 F7");
}

TEST_F(MidiRoundTrip, MalformedPacketsFromTheDeviceLeaveTheirNeighboursIntact)
{
    // A reserved code index number and a truncated last packet, between good ones.
    bench.bus.Device().QueueBulkIn(MixerProfile::kMidiInEndpoint,
                                   {0x09, 0x90, 0x40, 0x7F, 0x01, 0x12, 0x34, 0x56, 0x08, 0x80, 0x40, 0x00, 0x09, 0x90});
    Run(5);
    const std::vector<Bytes> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(Hex(messages[0]), "90 40 7F");
    EXPECT_EQ(Hex(messages[1]), "80 40 00");
}

} // namespace MidiRoundTripTests
} // namespace Streaming
