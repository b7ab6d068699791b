// The MIDI hub and port state: port tables and their refusals, activity counting
// that turns MIDI transfers on and off, time order across clients, buffers held
// for system-exclusive data, clients that stop or a device that goes away with
// messages still queued, and allocation failures.
#include <gtest/gtest.h>

#include "Platform/Kernel/Memory.h"
#include "tests/Streaming/Midi/MidiTestSupport.h"

namespace Streaming {
namespace MidiHubTests {

using namespace MidiTest;

// Drives a MidiHub and its MidiPortState with a fake device, a fake product and sinks that record
// callbacks. Output clients write raw bytes, the hub queues them as messages per port, and
// GetNextDue or Drain takes them out as 4-byte USB MIDI packets; input packets go the other way,
// through DeliverInput to the clients of a port. A port table has to be in force before a write is
// accepted. Write returns 1 when queued system-exclusive data still refers to the caller's buffer,
// which the sink later reports as released, and 0 when the buffer is free at once.
TEST(MidiHub, PortTables)
{
    FakeDevice device;
    FakeProduct product(2, 1);
    MidiHub hub(&device, &product);
    MidiPortTable table = NoMidiPortTable();
    // The call fails and still fills the table in, so only the result tells whether a table is in
    // force.
    EXPECT_EQ(hub.GetPortTable(table), kResultFail) << "none set yet";
    EXPECT_EQ(table.productIndex, 0) << "the product's first table instead";
    EXPECT_EQ(table.outputPortCount, 2u);

    MidiPortState state(hub);
    RecordingSink sink;
    MidiOutputClient* client = state.AddOutputClient(&sink, 0);
    const Bytes note = {0x90, 0x40, 0x7F};
    // The write is refused but still makes the client active, which is why the next SetPortTable
    // reports table 3 to its sink.
    EXPECT_EQ(client->Write(0, note.data(), 3), kResultPending) << "the hub has no table in force";

    ASSERT_EQ(hub.SetPortTable(PortTable(3, 2, 1)), kResultOk);
    EXPECT_EQ(device.tables, (std::vector<int32_t>{3}));
    state.CopyPortTable(table);
    EXPECT_EQ(table.productIndex, 3);
    EXPECT_EQ(sink.tableChanges, (std::vector<int32_t>{3})) << "the active client was told";

    // While the device has MIDI running, the table must not change under the transfers: the
    // refusal leaves the hub's table as it was and the device hears of no new one.
    device.midiActive = true;
    EXPECT_EQ(hub.SetPortTable(PortTable(4, 2, 1)), kResultFail);
    state.CopyPortTable(table);
    EXPECT_EQ(table.productIndex, 3) << "nothing changed";
    EXPECT_EQ(device.tables.size(), 1u);
    device.midiActive = false;
    state.RemoveOutputClient(client);
}

TEST(MidiHub, WritesForAStaleTableOrAMissingPortAreRefused)
{
    HubFixture f; // one output port
    RecordingSink sink;
    // A client can be registered for a port the table lacks; the refusal comes when it writes. The
    // fixture has output port 0 only.
    MidiOutputClient* port1 = f.state.AddOutputClient(&sink, 1);
    MidiOutputClient* stale = f.state.AddOutputClient(&sink, 0);
    ASSERT_EQ(f.hub.SetPortTable(PortTable(1)), kResultOk); // `stale` is idle and keeps table 0
    const Bytes note = {0x90, 0x40, 0x7F};
    EXPECT_EQ(port1->Write(0, note.data(), 3), kResultPending);
    EXPECT_EQ(stale->Write(0, note.data(), 3), kResultPending);
    uint8_t packet[4];
    uint64_t wait = 0;
    EXPECT_EQ(f.hub.GetNextDue(0, 1, packet, &wait), kResultInvalidArg);
    EXPECT_TRUE(Drain(f.hub, 0).empty());
    f.state.RemoveOutputClient(port1);
    f.state.RemoveOutputClient(stale);
}

TEST(MidiHub, TheFirstActiveClientTurnsMidiOnAndTheLastOneLeavingLetsThePumpTurnItOff)
{
    HubFixture f;
    RecordingSink sink;
    MidiOutputClient* output = f.state.AddOutputClient(&sink, 0);
    MidiInputClient* input = f.state.AddInputClient(&sink, 0);
    EXPECT_TRUE(f.device.activations.empty()) << "registering is not using";
    EXPECT_FALSE(f.state.AnyClientActive());

    const Bytes note = {0x90, 0x40, 0x7F};
    // Writing is what activates an output client, so this one call makes two reports, in this
    // order.
    ASSERT_EQ(output->Write(0, note.data(), 3), 0);
    ASSERT_EQ(f.device.activations.size(), 2u);
    EXPECT_EQ(f.device.activations[0], 1u) << "the first active client";
    EXPECT_EQ(f.device.activations[1], 0u) << "a message became first in its queue";
    EXPECT_EQ(f.state.SetInputActive(input, true), 1);
    EXPECT_EQ(f.state.SetInputActive(input, true), 0) << "no change";
    EXPECT_EQ(f.device.activations.size(), 2u) << "only the first activation is reported";

    EXPECT_EQ(f.state.StopOutput(output), 0);
    EXPECT_EQ(f.state.StopOutput(output), 1) << "already stopped";
    EXPECT_EQ(Drain(f.hub, 0).size(), 1u) << "its complete note is still sent";
    f.state.SetInputActive(input, false);
    EXPECT_EQ(f.device.activations.back(), 0u) << "the last client went idle";
    uint8_t packet[4];
    uint64_t wait = 0;
    EXPECT_EQ(f.hub.GetNextDue(0, 0, packet, &wait), -1) << "the pump turns MIDI off on this";
    f.state.RemoveOutputClient(output);
    f.state.RemoveInputClient(input);
}

TEST(MidiHub, MessagesLeaveInTimeOrderAndEqualTimesInWriteOrder)
{
    HubFixture f;
    RecordingSink sinkA, sinkB;
    MidiOutputClient* a = f.state.AddOutputClient(&sinkA, 0);
    MidiOutputClient* b = f.state.AddOutputClient(&sinkB, 0);
    const Bytes first = {0x90, 0x01, 0x7F}, second = {0x90, 0x02, 0x7F}, early = {0x90, 0x03, 0x7F};
    a->Write(100, first.data(), 3);
    b->Write(100, second.data(), 3);
    a->Write(50, early.data(), 3);

    uint8_t packet[4];
    uint64_t wait = 0;
    // At 70 only the message for 50 is due, although it was written last. The wait is the gap to
    // the next one: 100 - 70 = 30.
    ASSERT_EQ(f.hub.GetNextDue(70, 0, packet, &wait), kResultOk);
    EXPECT_EQ(Hex(Bytes(packet, packet + 4)), "09 90 03 7F");
    EXPECT_EQ(wait, 30u) << "the next message is due at 100";
    ASSERT_EQ(f.hub.GetNextDue(70, 0, packet, &wait), kResultOk);
    // An empty answer still returns kResultOk; the FF in the first byte is what marks that there
    // is no packet.
    EXPECT_EQ(packet[0], 0xFF) << "nothing more due at 70";
    std::vector<Bytes> rest = Drain(f.hub, 0, 100);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(Hex(rest[0]), "09 90 01 7F");
    EXPECT_EQ(Hex(rest[1]), "09 90 02 7F");
    f.state.RemoveOutputClient(a);
    f.state.RemoveOutputClient(b);
}

TEST(MidiHub, ABufferHeldByThreeSysExMessagesIsReleasedOnceAfterTheThirdIsSent)
{
    HubFixture f;
    RecordingSink sink;
    MidiOutputClient* client = f.state.AddOutputClient(&sink, 0);
    const Bytes buffer = {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7, 0xF0, 0x03, 0xF7};
    ASSERT_EQ(client->Write(0, buffer.data(), uint32_t(buffer.size())), 1) << "the writer must keep the buffer";
    uint8_t packet[4];
    uint64_t wait = 0;
    for (int message = 1; message <= 3; ++message) {
        // The check runs before each fetch, so the third pass proves that two sent messages do not
        // release the buffer the third still needs. Code index 7 marks a system-exclusive end with
        // three bytes.
        EXPECT_TRUE(sink.released.empty()) << "before message " << message;
        ASSERT_EQ(f.hub.GetNextDue(0, 0, packet, &wait), kResultOk);
        EXPECT_EQ(Hex(Bytes(packet, packet + 4)), Hex({0x07, 0xF0, uint8_t(message), 0xF7}));
    }
    ASSERT_EQ(sink.released.size(), 1u);
    EXPECT_EQ(sink.released[0], buffer.data());

    const Bytes shortOnly = {0x90, 0x40, 0x7F};
    EXPECT_EQ(client->Write(0, shortOnly.data(), 3), 0) << "short messages are copied: the buffer is free at once";
    f.state.RemoveOutputClient(client);
}

TEST(MidiHub, AStoppedClientLosesItsSysExAndUnfinishedMessagesButNotItsShortOnes)
{
    HubFixture f;
    RecordingSink sink;
    MidiOutputClient* client = f.state.AddOutputClient(&sink, 0);
    MidiInputClient* listener = f.state.AddInputClient(&sink, 0); // keeps MIDI running
    f.state.SetInputActive(listener, true);
    const Bytes note = {0x90, 0x40, 0x7F};
    const Bytes sysEx = {0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xF7};
    const Bytes unfinished = {0xB0, 0x07};
    client->Write(0, note.data(), 3);
    ASSERT_EQ(client->Write(1, sysEx.data(), uint32_t(sysEx.size())), 1);
    client->Write(2, note.data(), 3);
    client->Write(3, unfinished.data(), 2);
    uint8_t packet[4];
    uint64_t wait = 0;
    // The first call takes the note for time 0, the second the first three bytes of the message
    // for time 1.
    f.hub.GetNextDue(1, 0, packet, &wait);
    f.hub.GetNextDue(1, 0, packet, &wait); // the system-exclusive message is now half sent
    EXPECT_EQ(Hex(Bytes(packet, packet + 4)), "04 F0 01 02");

    EXPECT_EQ(f.state.StopOutput(client), 0);
    ASSERT_EQ(sink.released.size(), 1u);
    EXPECT_EQ(sink.released[0], sysEx.data());
    std::vector<Bytes> packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 1u) << "the second note";
    EXPECT_EQ(Hex(packets[0]), "09 90 40 7F");

    // Its running status and its unfinished control change went as well.
    const Bytes data = {0x64};
    // Had the parser kept its state, 64 would complete B0 07 64. With the state gone it is a lone
    // data byte and leaves as a single-byte packet, code index F.
    client->Write(4, data.data(), 1);
    packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0]), "0F 64 00 00");
    f.state.RemoveOutputClient(client);
    f.state.RemoveInputClient(listener);
}

TEST(MidiHub, ADeviceGoneDropsEverySysExMessageAndTheRestOfAnOpenOne)
{
    HubFixture f;
    RecordingSink sinkA, sinkB;
    MidiOutputClient* a = f.state.AddOutputClient(&sinkA, 0);
    MidiOutputClient* b = f.state.AddOutputClient(&sinkB, 0);
    const Bytes open = {0xF0, 0x01, 0x02, 0x03, 0x04};
    // One write with a complete note and a complete system-exclusive message: only the second is
    // dropped with the device, and the note, which was copied, stays queued.
    const Bytes closed = {0x90, 0x40, 0x7F, 0xF0, 0x11, 0xF7};
    a->Write(0, open.data(), uint32_t(open.size()));
    b->Write(1, closed.data(), uint32_t(closed.size()));
    uint8_t packet[4];
    uint64_t wait = 0;
    f.hub.GetNextDue(0, 0, packet, &wait); // a's message has begun

    f.hub.DropSysExOutput();
    EXPECT_EQ(sinkA.released, (std::vector<const uint8_t*>{open.data()}));
    EXPECT_EQ(sinkB.released, (std::vector<const uint8_t*>{closed.data()}));
    // The rest of a's message has nowhere to go; what follows it is sent.
    const Bytes rest = {0x05, 0x06, 0xF7, 0x80, 0x40, 0x00};
    // 05 06 F7 is skipped as the tail of the dropped message, and 80 40 00 is a short one, so
    // nothing holds the buffer and the result is 0.
    EXPECT_EQ(a->Write(2, rest.data(), uint32_t(rest.size())), 0);
    std::vector<Bytes> packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(Hex(packets[0]), "09 90 40 7F");
    EXPECT_EQ(Hex(packets[1]), "08 80 40 00");
    f.state.RemoveOutputClient(a);
    f.state.RemoveOutputClient(b);
}

TEST(MidiHub, InputForAStaleTableIsDroppedAndClientsOfAnOldTableAreTold)
{
    HubFixture f;
    RecordingSink sink;
    MidiInputClient* client = f.state.AddInputClient(&sink, 0); // opened against table 0
    ASSERT_EQ(f.hub.SetPortTable(PortTable(1)), kResultOk);
    EXPECT_TRUE(sink.tableChanges.empty()) << "an idle client is not told";
    f.state.SetInputActive(client, true);
    const uint8_t packet[4] = {0x09, 0x90, 0x40, 0x7F};
    // The table id is passed by hand here, while the hub's DeliverInput below goes by the table in
    // force, 1. Only that second packet reaches the client, hence one message read.
    EXPECT_EQ(f.state.DeliverInput(0, 5, 0, packet), -1) << "table 0 is stale";
    EXPECT_EQ(f.hub.DeliverInput(5, 0, packet), kResultOk);
    EXPECT_EQ(sink.tableChanges, (std::vector<int32_t>{1}));
    EXPECT_EQ(client->TableId(), 1);
    EXPECT_EQ(ReadAll(client).size(), 1u);
    f.state.RemoveInputClient(client);
}

TEST(MidiHub, ClientsOnPortsWithNegativeIdsAreCountedApart)
{
    // Clients name a port by its index, and the ids come from these arrays: output 0 has -1, input
    // 0 has 1 and input 1 has -2. Only negative ids count as special, so `plain` must not affect
    // the special checks.
    const int32_t outputIds[1] = {-1};
    const int32_t inputIds[2] = {1, -2};
    FakeDevice device;
    FakeProduct product(1, 2);
    MidiHub hub(&device, &product);
    MidiPortState state(hub);
    hub.SetPortTable(PortTable(0, 1, 2, outputIds, inputIds));
    RecordingSink sink;
    MidiInputClient* plain = state.AddInputClient(&sink, 0);
    state.SetInputActive(plain, true);
    EXPECT_FALSE(state.AnySpecialClient());
    MidiInputClient* specialIn = state.AddInputClient(&sink, 1);
    MidiOutputClient* specialOut = state.AddOutputClient(&sink, 0);
    EXPECT_TRUE(state.AnySpecialClient());
    EXPECT_FALSE(state.AnySpecialActive());
    const Bytes note = {0x90, 0x40, 0x7F};
    specialOut->Write(0, note.data(), 3);
    EXPECT_TRUE(state.AnySpecialActive());
    state.StopOutput(specialOut);
    EXPECT_FALSE(state.AnySpecialActive());
    state.SetInputActive(specialIn, true);
    EXPECT_TRUE(state.AnySpecialActive());
    // This client is removed while still active, so the removal has to end both its registration
    // and its activity. The output client was stopped earlier and only its registration is left to
    // end.
    state.RemoveInputClient(specialIn);
    state.RemoveOutputClient(specialOut);
    EXPECT_FALSE(state.AnySpecialActive());
    EXPECT_FALSE(state.AnySpecialClient());
    EXPECT_TRUE(state.AnyClientActive());
    state.RemoveInputClient(plain);
    EXPECT_FALSE(state.AnyClientActive());
}

TEST(MidiHub, AllocationFailuresRefuseAClientOrCostOneMessage)
{
    HubFixture f;
    RecordingSink sink;
    // Just the next allocation fails, so where the failure strikes depends on what the pools
    // already hold. The order of calls in this test decides that and cannot be changed freely.
    Kernel::FailNextAllocations(1);
    EXPECT_EQ(f.state.AddInputClient(&sink, 0), nullptr);
    const uint8_t packet[4] = {0x09, 0x90, 0x40, 0x7F};
    EXPECT_EQ(f.hub.DeliverInput(0, 0, packet), -1) << "nothing was registered";

    MidiOutputClient* client = f.state.AddOutputClient(&sink, 0);
    ASSERT_NE(client, nullptr);
    Kernel::FailNextAllocations(1);
    const Bytes note = {0x90, 0x40, 0x7F};
    EXPECT_EQ(client->Write(0, note.data(), 3), kResultOutOfMemory) << "no buffer record in reserve";
    // The failed write left nothing behind: repeating it succeeds, and a single packet comes out,
    // not two.
    EXPECT_EQ(client->Write(0, note.data(), 3), 0);
    EXPECT_EQ(Drain(f.hub, 0).size(), 1u); // its node goes back to the pool

    // The second note of the write is the one that needs new memory.
    Kernel::FailNextAllocations(1);
    const Bytes notes = {0x90, 0x01, 0x7F, 0x90, 0x02, 0x7F, 0x90, 0x03, 0x7F};
    // The first note takes the node freed by the Drain above, the second finds no memory and is
    // lost, the third gets a node again. Write returns 0 all the same, so the loss shows only in
    // the packets.
    EXPECT_EQ(client->Write(1, notes.data(), uint32_t(notes.size())), 0);
    std::vector<Bytes> packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(Hex(packets[0]), "09 90 01 7F");
    EXPECT_EQ(Hex(packets[1]), "09 90 03 7F");

    // A system-exclusive message whose chunk cannot be had is dropped to its end.
    const Bytes sysEx = {0xF0, 0x01, 0x02, 0x03};
    const Bytes rest = {0x04, 0xF7, 0x90, 0x04, 0x7F};
    Kernel::FailNextAllocations(1); // the pool has nodes to spare, but no chunk yet
    EXPECT_EQ(client->Write(3, sysEx.data(), uint32_t(sysEx.size())), 0) << "nothing refers to the buffer";
    // 04 F7 must be swallowed with the dropped message, or 04 would go out as a stray data byte.
    // Parsing picks up again at 90.
    EXPECT_EQ(client->Write(4, rest.data(), uint32_t(rest.size())), 0);
    packets = Drain(f.hub, 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0]), "09 90 04 7F");
    f.state.RemoveOutputClient(client);
}

} // namespace MidiHubTests
} // namespace Streaming
