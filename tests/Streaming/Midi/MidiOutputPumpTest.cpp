// The 1-ms MIDI output pump: the output lead, ports served round-robin within the
// budget of transfers in flight, byte-rate pacing, loopback into input ports, the
// signal that no client is left; and the packing of its packets into bulk
// transfers of the MIDI OUT pipe.
#include <gtest/gtest.h>

#include <algorithm>

#include "Hardware/Mixer/MixerProfile.h"
#include "Streaming/Midi/MidiOutputPump.h"
#include "Streaming/Midi/UsbMidiTransfers.h"
#include "tests/Streaming/Midi/MidiTestSupport.h"
#include "tests/Streaming/Usb/UsbTestBench.h"

namespace Streaming {
namespace MidiOutputPumpTests {

using namespace MidiTest;

// Runs the MIDI output pump tick by tick against a sink that records packets, then tests the bulk
// writer that packs such packets into USB transfers. Clients write into the hub, and a Pump call
// takes messages that are due, hands them to the sink with their port, feeds loopback ports and
// flushes. From the sink's return value and its count of transfers in flight the pump learns when
// its budget is used up. The writer tests use a MidiBulkWriter on a simulated mixer. Times are in
// units of 100 ns, so 10'000 is one tick.
struct SentPacket {
    uint32_t port;
    Bytes packet;
};

// Records what the pump queues; every `fillEvery`-th packet fills a transfer.
struct FakeSink final : MidiPacketSink {
    // Set by the test and never changed by the sink, so the pump sees the same number of pending
    // transfers until the test alters it.
    uint32_t inFlight = 0;
    uint32_t fillEvery = 0; // 0: transfers never fill
    std::vector<SentPacket> sent;
    uint32_t flushes = 0;

    int32_t QueueMidiEvent(const uint8_t packet[4], uint32_t port) override
    {
        sent.push_back({port, Bytes(packet, packet + 4)});
        // 1 tells the pump that this packet completed a transfer, 0 that there is still room. With
        // fillEvery = 3 the third and sixth packets return 1.
        return fillEvery != 0 && sent.size() % fillEvery == 0 ? 1 : 0;
    }
    void FlushMidiOut() override { ++flushes; }
    uint32_t SendsInFlight() override { return inFlight; }
};

struct PumpFixture : HubFixture {
    PumpFixture(uint32_t outputs, uint32_t inputs, MidiPortTable table)
        : HubFixture(outputs, inputs), pump(hub, sink)
    {
        // The callback is set before the hub gets its table, because it is what passes the table
        // on to the pump. It holds this object's address, so the fixture must stay where it was
        // built.
        device.onTable = [this](const MidiPortTable& t) { pump.SetPortTable(t); };
        hub.SetPortTable(table);
    }
    FakeSink sink;
    MidiOutputPump pump;
};

// Base time of 100 ms, well above zero so that subtracting the output lead from it cannot wrap.
constexpr uint64_t kT = 1'000'000;

TEST(MidiOutputPump, PacketsLeaveTwoMillisecondsAheadAndLoopBackIntoTheirInputPorts)
{
    MidiPortTable table = PortTable(1, 2, 3);
    table.loopback.rows[1] = 1u << 2; // input port 2 hears output port 1
    table.loopback.rowCount = 2;
    table.loopback.columnCount = 3;
    PumpFixture f(2, 3, table);
    RecordingSink sink;
    MidiOutputClient* out = f.state.AddOutputClient(&sink, 1);
    MidiInputClient* loop = f.state.AddInputClient(&sink, 2);
    MidiInputClient* other = f.state.AddInputClient(&sink, 0);
    f.state.SetInputActive(loop, true);
    f.state.SetInputActive(other, true);
    const Bytes note = {0x90, 0x40, 0x7F};
    out->Write(kT, note.data(), 3);

    EXPECT_TRUE(f.pump.Pump(kT - MidiOutputPump::kOutputLead - 1));
    EXPECT_TRUE(f.sink.sent.empty()) << "not due within the lead";
    EXPECT_TRUE(f.pump.Pump(kT - MidiOutputPump::kOutputLead));
    ASSERT_EQ(f.sink.sent.size(), 1u);
    EXPECT_EQ(f.sink.sent[0].port, 1u);
    EXPECT_EQ(Hex(f.sink.sent[0].packet), "09 90 40 7F");
    EXPECT_EQ(f.sink.flushes, 2u) << "every tick flushes the transfer being filled";
    // The looped-back copy carries the message's own time kT, not the earlier time at which the
    // pump ran.
    EXPECT_EQ(ReadAll(loop), (std::vector<Received>{{kT, {0x90, 0x40, 0x7F}, true}}));
    EXPECT_TRUE(ReadAll(other).empty());
    f.state.RemoveOutputClient(out);
    f.state.RemoveInputClient(loop);
    f.state.RemoveInputClient(other);
}

TEST(MidiOutputPump, AMessageDueLaterEndsThePortsTurn)
{
    PumpFixture f(1, 1, PortTable(1));
    RecordingSink sink;
    MidiOutputClient* out = f.state.AddOutputClient(&sink, 0);
    const Bytes first = {0x90, 0x01, 0x7F}, second = {0x90, 0x02, 0x7F};
    out->Write(kT, first.data(), 3);
    out->Write(kT + 10'000, second.data(), 3);
    f.pump.Pump(kT - MidiOutputPump::kOutputLead);
    EXPECT_EQ(f.sink.sent.size(), 1u);
    f.pump.Pump(kT - MidiOutputPump::kOutputLead + 10'000);
    EXPECT_EQ(f.sink.sent.size(), 2u);
    f.state.RemoveOutputClient(out);
}

TEST(MidiOutputPump, PortsTakeTurnsWithinTheBudgetOfTransfersInFlight)
{
    PumpFixture f(2, 1, PortTable(1, 2, 1));
    RecordingSink sink;
    MidiOutputClient* a = f.state.AddOutputClient(&sink, 0);
    MidiOutputClient* b = f.state.AddOutputClient(&sink, 1);
    // Three notes in 7 bytes through running status, so each port has three packets to send. The
    // budget of two gives each port two packets in one of the first two ticks, which leaves one
    // each for the last.
    const Bytes notes = {0x90, 0x01, 0x7F, 0x02, 0x7F, 0x03, 0x7F};
    a->Write(kT, notes.data(), uint32_t(notes.size()));
    b->Write(kT, notes.data(), uint32_t(notes.size()));
    f.sink.fillEvery = 1; // every packet fills a transfer
    f.sink.inFlight = MidiOutputPump::kMaxSendsInFlight - 2;

    f.pump.Pump(kT);
    ASSERT_EQ(f.sink.sent.size(), 2u) << "a budget of two transfers";
    EXPECT_EQ(f.sink.sent[0].port, 0u);
    EXPECT_EQ(f.sink.sent[1].port, 0u);
    f.pump.Pump(kT);
    ASSERT_EQ(f.sink.sent.size(), 4u);
    EXPECT_EQ(f.sink.sent[2].port, 1u) << "the port after the one served last";
    EXPECT_EQ(f.sink.sent[3].port, 1u);

    // More transfers are pending than the limit. A plain unsigned subtraction would wrap to a huge
    // budget, so this case has to count as zero.
    f.sink.inFlight = MidiOutputPump::kMaxSendsInFlight + 3;
    f.pump.Pump(kT);
    EXPECT_EQ(f.sink.sent.size(), 4u) << "no budget at all";
    f.sink.inFlight = 0;
    f.sink.fillEvery = 0;
    f.pump.Pump(kT);
    ASSERT_EQ(f.sink.sent.size(), 6u) << "each port once more";
    EXPECT_EQ(f.sink.sent[4].port, 0u);
    EXPECT_EQ(f.sink.sent[5].port, 1u);
    f.state.RemoveOutputClient(a);
    f.state.RemoveOutputClient(b);
}

TEST(MidiOutputPump, APacedPortKeepsToItsByteRate)
{
    const uint32_t rates[2] = {3125, 0}; // 3.125 bytes per ms, and unpaced
    MidiPortTable table = PortTable(1, 2, 1);
    table.outputByteRates = rates;
    PumpFixture f(2, 1, table);
    ASSERT_NE(f.pump.Pacing(0), nullptr);
    // 3125 bytes a second times 10'000 units a tick is 31'250'000; divided by 10'000'000 units a
    // second that is 3, with 1'250'000 left over as the fraction.
    EXPECT_EQ(f.pump.Pacing(0)->bytesPerTick, 3u);
    EXPECT_EQ(f.pump.Pacing(0)->fractionPerTick, 1'250'000u);

    RecordingSink sink;
    MidiOutputClient* paced = f.state.AddOutputClient(&sink, 0);
    MidiOutputClient* free = f.state.AddOutputClient(&sink, 1);
    // 400 notes make 1200 bytes once each packet has its status again, more than the 640 or so the
    // paced port may send in 200 ticks, so its queue never runs dry.
    Bytes notes = {0x90};
    for (int i = 0; i < 400; ++i)
        notes.insert(notes.end(), {uint8_t(i & 0x7F), 0x7F});
    paced->Write(kT, notes.data(), uint32_t(notes.size()));
    free->Write(kT, notes.data(), uint32_t(notes.size()));

    const uint32_t ticks = 200;
    for (uint32_t tick = 0; tick < ticks; ++tick)
        f.pump.Pump(kT + tick * 10'000);
    const auto pacedPackets = std::count_if(f.sink.sent.begin(), f.sink.sent.end(),
                                            [](const SentPacket& p) { return p.port == 0; });
    const auto freePackets = f.sink.sent.size() - size_t(pacedPackets);
    EXPECT_EQ(freePackets, 400u) << "the unpaced port sends all at once";
    // 3.125 bytes a tick pays off one 3-byte packet a tick and a little more; the
    // credit limit of 13 bytes lets a burst of five go first.
    EXPECT_GE(pacedPackets * 3, int64_t(ticks * 3125 / 1000));
    // The limits are 625 and 640 bytes, so between 209 and 213 packets of 3 bytes pass.
    EXPECT_LE(pacedPackets * 3, int64_t(ticks * 3125 / 1000 + 15));
    f.state.RemoveOutputClient(paced);
    f.state.RemoveOutputClient(free);
}

TEST(MidiOutputPump, WithoutAnActiveClientThePumpAsksForMidiToEnd)
{
    PumpFixture f(1, 1, PortTable(1));
    EXPECT_FALSE(f.pump.Pump(kT));
    RecordingSink sink;
    MidiInputClient* in = f.state.AddInputClient(&sink, 0);
    f.state.SetInputActive(in, true);
    EXPECT_TRUE(f.pump.Pump(kT));
    f.state.RemoveInputClient(in);
}

// --- bulk transfers ---------------------------------------------------------------------

// The mixer with a MIDI OUT endpoint of `maxPacket` bytes.
Hardware::MixerProfile MixerWithMidiOutPacket(UsbTest::UsbBench& bench, uint16_t maxPacket)
{
    Hardware::MixerDevice& device = bench.bus.Device();
    std::vector<uint8_t> config = device.ConfigurationDescriptor();
    // Steps from descriptor to descriptor by the length in each first byte. A zero length would
    // never advance, so it ends the walk, and the bound of 7 keeps the bytes used below inside the
    // array.
    for (size_t i = 0; i + 7 <= config.size() && config[i] != 0; i += config[i])
        if (config[i + 1] == 5 && config[i + 2] == Hardware::MixerProfile::kMidiOutEndpoint) {
            // The packet size is little-endian: 16 becomes 10 00, 512 becomes 00 02.
            config[i + 4] = uint8_t(maxPacket);
            config[i + 5] = uint8_t(maxPacket >> 8);
        }
    device.OverrideDescriptor(2, 0, config);
    return device.Profile();
}

TEST(MidiBulkWriter, EventsFillTransfersOfTheMidiOutPacketSize)
{
    UsbTest::UsbBench bench(Hardware::MixerProduct());
    MixerWithMidiOutPacket(bench, 16);
    ASSERT_EQ(bench.Configure(UsbProductSettings{}), Kernel::StatusSuccess);
    MidiBulkWriter writer(bench.transport);
    const uint8_t packet[4] = {0x09, 0x90, 0x40, 0x7F};
    const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel); // as in the pump's DPC
    EXPECT_EQ(writer.QueueMidiEvent(packet, 0), 0);
    EXPECT_EQ(writer.QueueMidiEvent(packet, 1), 0);
    EXPECT_EQ(writer.QueueMidiEvent(packet, 2), 0);
    EXPECT_EQ(writer.QueueMidiEvent(packet, 3), 1) << "the fourth event fills 16 bytes";
    EXPECT_EQ(writer.SendsInFlight(), 1u);
    EXPECT_EQ(writer.QueueMidiEvent(packet, 15), 0);
    writer.FlushMidiOut();
    writer.FlushMidiOut(); // nothing left to send
    Kernel::LowerIrql(old);
    bench.bus.StepFrames(2);
    EXPECT_EQ(writer.SendsInFlight(), 0u);
    // Byte 0 carries the port in its upper four bits: 09 becomes 39 for port 3 and F9 for port 15.
    // The last event did not fill a transfer and went out with the first flush.
    const Bytes expected = {0x09, 0x90, 0x40, 0x7F, 0x19, 0x90, 0x40, 0x7F, 0x29, 0x90, 0x40, 0x7F,
                            0x39, 0x90, 0x40, 0x7F, 0xF9, 0x90, 0x40, 0x7F};
    EXPECT_EQ(Hex(bench.bus.Device().BulkOutReceived(Hardware::MixerProfile::kMidiOutEndpoint)), Hex(expected));
}

TEST(MidiBulkWriter, WithoutAMidiOutPipeEventsAreDropped)
{
    Hardware::MixerProfile profile = Hardware::MixerProduct();
    profile.midi = false;
    UsbTest::UsbBench bench(profile);
    ASSERT_EQ(bench.Configure(UsbProductSettings{}), Kernel::StatusSuccess);
    MidiBulkWriter writer(bench.transport);
    const uint8_t packet[4] = {0x09, 0x90, 0x40, 0x7F};
    EXPECT_EQ(writer.QueueMidiEvent(packet, 0), Kernel::StatusUnsuccessful);
    // No event was stored, so the flush starts no transfer.
    writer.FlushMidiOut();
    EXPECT_EQ(writer.SendsInFlight(), 0u);
}

} // namespace MidiOutputPumpTests
} // namespace Streaming
