// Direct MIDI: the product's special ports (negative ids) opened by index, reads at
// once or pending until data arrives, writes whose buffers the driver hands back by
// inverting their first byte, and what closing, cancelling and a new port table do.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Kernel/Mdl.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/ControlFilter/DirectMidiClient.h"
#include "Streaming/Midi/MidiPortState.h"
#include "tests/Streaming/DirectSets/DirectBench.h"

namespace Streaming::DirectTest {
namespace DirectMidiTests {

constexpr uint32_t kMidiRegionAddress = 0x30000000;
// Like the region, this handle means something only in requests that carry the event with them,
// which Set does for each one.
constexpr uint32_t kEventHandle = 21;

const char16_t* const kInputNames[3] = {u"In A", u"In B", u"In C"};
// Only negative ids count as direct ports, so direct input 0 is table port 1 (id -3) and direct
// input 1 is table port 2 (id -4). Requests use the direct number, Deliver the table number.
const int32_t kInputIds[3] = {1, -3, -4};
const char16_t* const kOutputNames[1] = {u"Out X"};
const int32_t kOutputIds[1] = {-5};

// The table keeps pointers to the name and id arrays, which therefore have to outlive it; the
// arrays here are at namespace scope for that reason.
MidiPortTable SpecialTable(int32_t id)
{
    MidiPortTable table = NoMidiPortTable();
    table.productIndex = id;
    table.inputPortCount = 3;
    table.inputPortNames = kInputNames;
    table.inputPortIds = kInputIds;
    table.outputPortCount = 1;
    table.outputPortNames = kOutputNames;
    table.outputPortIds = kOutputIds;
    return table;
}

std::u16string Name(const Reply& reply) { return reinterpret_cast<const char16_t*>(reply.data.data()); }

class DirectMidiTest : public StartedBench {
protected:
    void SetUp() override
    {
        StartedBench::SetUp();
        // Points into the bench's handles and dangles after handles.clear(), so a test that clears
        // them must not send further requests through it.
        handle = &Open();
    }

    // The product now declares the special ports (as a product with such ports would).
    void DeclareSpecialPorts() { ASSERT_EQ(bench.Context()->Product()->SetMidiPortTable(SpecialTable(7)), 0); }

    Reply Set(uint32_t id, std::vector<uint8_t> data)
    {
        return handle->Set(kDirectMidiSet, id, std::move(data), {event.Handle(kEventHandle)}, {region.Object()});
    }
    Kernel::NtStatus SetU32(uint32_t id, uint32_t value) { return Set(id, U32Bytes({value})).status; }
    uint32_t Get(uint32_t id) { return handle->GetU32(kDirectMidiSet, id); }

    // The port, buffer address and length travel behind the property identifier, and the MIDI
    // bytes go to the region, not to the output. The output receives only the result record,
    // prefilled with 0xCD. The caller keeps the returned object for as long as the read may be
    // pending.
    std::unique_ptr<PendingRequest> Read(uint32_t port, uint32_t offset, uint32_t length)
    {
        std::vector<uint8_t> property = Identifier(kDirectMidiSet, kDirectMidiRead, Ks::PropertyTypeGet,
                                                   kMidiReadPropertySize);
        Ks::WriteU32(property.data() + kMidiReadPortOffset, port);
        Ks::WriteU32(property.data() + kMidiReadBufferOffset, region.Address(offset));
        Ks::WriteU32(property.data() + kMidiReadLengthOffset, length);
        return handle->Begin(Ks::IoctlProperty, property, std::vector<uint8_t>(kMidiReadResultSize, 0xCD), {},
                             {region.Object()});
    }
    Kernel::NtStatus Write(uint32_t port, uint32_t offset, std::vector<uint8_t> bytes)
    {
        // The bytes go into the region first, since the request carries only their address and
        // length. Tests then watch the first byte there to see who owns the buffer.
        std::memcpy(region.Bytes(offset), bytes.data(), bytes.size());
        std::vector<uint8_t> data(kMidiWriteSize, 0);
        Ks::WriteU32(data.data(), port);
        Ks::WriteU32(data.data() + kMidiWriteBufferOffset, region.Address(offset));
        Ks::WriteU32(data.data() + kMidiWriteLengthOffset, uint32_t(bytes.size()));
        return Set(kDirectMidiWrite, data).status;
    }
    // What the device sends on a table port.
    void Deliver(uint32_t port, uint64_t time, std::vector<uint8_t> packet)
    {
        // The packet is a four-byte USB-MIDI event: a header byte, then up to three MIDI bytes. A
        // read returns the MIDI bytes without the header.
        bench.Context()->Product()->GetUsbDevice().GetMidiHub().DeliverInput(time, port, packet.data());
    }
    // The MIDI pump's 1-ms ticks and the bus, until `done` or a second of device time.
    template <class Done> bool RunMidi(Done done)
    {
        // `done` is tested before each step, so a condition that already holds costs no time. The
        // manual clock counts 100-ns units, which makes 10'000 of them one millisecond.
        for (int ms = 0; ms < 1000 && !done(); ++ms) {
            Kernel::AdvanceManualClock(10'000);
            bench.bus.StepFrames(1);
        }
        return done();
    }

    Region region{kMidiRegionAddress, 64 * 1024};
    TestEvent event;
    DirectHandle* handle = nullptr;
};

TEST_F(DirectMidiTest, TheMixerDeclaresNoSpecialPortsSoNoneOpens)
{
    EXPECT_EQ(Get(kDirectMidiOutputCount), 0u);
    EXPECT_EQ(Get(kDirectMidiInputCount), 0u);
    EXPECT_EQ(SetU32(kDirectMidiOpenInput, 0), Kernel::StatusUnsuccessful);
    EXPECT_EQ(SetU32(kDirectMidiOpenOutput, 0), Kernel::StatusUnsuccessful);
    EXPECT_EQ(handle->GetIndexed(kDirectMidiSet, kDirectMidiOutputName, 0, kDescriptionSize).status,
              Kernel::StatusUnsuccessful);
    EXPECT_EQ(SetU32(kDirectMidiCloseInput, 0), 0) << "closing what is not open succeeds";
}

TEST_F(DirectMidiTest, SpecialPortsAreNumberedInTableOrder)
{
    DeclareSpecialPorts();
    // Two of the three inputs have negative ids; the one with id 1 is left out of the count and
    // the numbering.
    EXPECT_EQ(Get(kDirectMidiInputCount), 2u);
    EXPECT_EQ(Get(kDirectMidiOutputCount), 1u);
    Reply name = handle->GetIndexed(kDirectMidiSet, kDirectMidiInputName, 1, kDescriptionSize);
    ASSERT_EQ(name.status, 0);
    EXPECT_EQ(Name(name), u"In C");
    // The word after the name carries the port's table id, which shows that index 1 skipped the
    // ordinary port.
    EXPECT_EQ(int32_t(name.U32(kDescriptionWordOffset)), -4);
    name = handle->GetIndexed(kDirectMidiSet, kDirectMidiOutputName, 0, kDescriptionSize);
    EXPECT_EQ(Name(name), u"Out X");
    EXPECT_EQ(handle->GetIndexed(kDirectMidiSet, kDirectMidiInputName, 2, kDescriptionSize).status,
              Kernel::StatusUnsuccessful);

    // Direct input port 1 is the table's third input port.
    ASSERT_EQ(SetU32(kDirectMidiOpenInput, 1), 0);
    EXPECT_EQ(SetU32(kDirectMidiOpenInput, 1), Kernel::StatusUnsuccessful) << "open already";
    EXPECT_EQ(SetU32(kDirectMidiOpenInput, 2), Kernel::StatusUnsuccessful) << "past the count";
    // The masks have one bit per direct port number, so port 1 alone gives 0b10.
    EXPECT_EQ(Get(kDirectMidiOpenInputsMask), 0b10u);
    // Table port 1 is direct input 0, which is not open, so its data is dropped and does not mark
    // input 1 as pending.
    Deliver(1, 100, {0x09, 0x90, 0x3C, 0x7F});
    EXPECT_EQ(Get(kDirectMidiPendingInputsMask), 0u) << "another port's data";
    Deliver(2, 200, {0x09, 0x90, 0x3C, 0x7F});
    EXPECT_EQ(Get(kDirectMidiPendingInputsMask), 0b10u);

    // Data is already waiting, so the read completes within the call. The result gives the time at
    // offset 0, the byte count at 8 and the completeness flag at 12.
    auto read = Read(1, 0, 16);
    ASSERT_TRUE(read->completed);
    EXPECT_EQ(read->status, 0);
    EXPECT_EQ(read->information, kMidiReadResultSize);
    EXPECT_EQ(read->U32(0), 200u);
    EXPECT_EQ(read->U32(8), 3u);
    EXPECT_EQ(read->U32(12), 1u) << "a complete short message";
    EXPECT_EQ(std::vector<uint8_t>(region.Bytes(), region.Bytes(3)), (std::vector<uint8_t>{0x90, 0x3C, 0x7F}));
    // The read took the only message, which clears the port's bit.
    EXPECT_EQ(Get(kDirectMidiPendingInputsMask), 0u);
}

TEST_F(DirectMidiTest, AReadWaitsForDataAndCompletesWithIt)
{
    DeclareSpecialPorts();
    ASSERT_EQ(Set(kDirectMidiSetEvent, U32Bytes({kEventHandle, 0})).status, 0);
    ASSERT_EQ(SetU32(kDirectMidiOpenInput, 0), 0);
    auto read = Read(0, 0x100, 8192); // cut to 4096
    ASSERT_EQ(read->dispatched, Kernel::StatusPending);
    EXPECT_FALSE(read->completed);
    // The refused read completes at once, so its temporary may go away here. The first read stays
    // pending and gets the data below.
    EXPECT_EQ(Read(0, 0x200, 16)->status, Kernel::StatusUnsuccessful) << "one pending read per port";

    Deliver(1, 0x123456789, {0x0B, 0xB0, 0x07, 0x40});
    ASSERT_TRUE(read->completed);
    EXPECT_EQ(read->status, 0);
    EXPECT_EQ(read->information, kMidiReadResultSize);
    // The 64-bit time is split low word first: 0x123456789 becomes 0x23456789 and 0x1.
    EXPECT_EQ(read->U32(0), 0x23456789u);
    EXPECT_EQ(read->U32(4), 0x1u);
    EXPECT_EQ(read->U32(8), 3u);
    EXPECT_EQ(region.Bytes(0x100)[0], 0xB0);
    EXPECT_EQ(event.Sets(), 1u);
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u) << "the read's pages are let go";
}

TEST_F(DirectMidiTest, APendingReadEndsWithThePortOrItsCancellation)
{
    DeclareSpecialPorts();
    ASSERT_EQ(SetU32(kDirectMidiOpenInput, 0), 0);
    ASSERT_EQ(SetU32(kDirectMidiOpenInput, 1), 0);

    auto closed = Read(0, 0, 16);
    ASSERT_EQ(closed->dispatched, Kernel::StatusPending);
    // Closing the port completes its read with success and zero information. A program has to
    // check the length, not the status, to tell this from data.
    EXPECT_EQ(SetU32(kDirectMidiCloseInput, 0), 0);
    ASSERT_TRUE(closed->completed);
    EXPECT_EQ(closed->status, 0);
    EXPECT_EQ(closed->information, 0u) << "no data";

    // A cancelled read gives its pages back at once, and the port takes a new read.
    auto cancelled = Read(1, 0, 16);
    ASSERT_EQ(cancelled->dispatched, Kernel::StatusPending);
    // A pending read keeps its buffer locked, which is what the descriptor pool shows here.
    EXPECT_NE(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
    EXPECT_TRUE(Ks::CancelRequest(&cancelled->request));
    EXPECT_EQ(cancelled->status, Kernel::StatusCancelled);
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
    auto again = Read(1, 0, 16);
    EXPECT_EQ(again->dispatched, Kernel::StatusPending);
    // `handle` is invalid from here on; only the requests the test owns and the region are
    // examined.
    handles.clear(); // the handle's close ends it too
    EXPECT_TRUE(again->completed);
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
    EXPECT_TRUE(region.Drop());
}

TEST_F(DirectMidiTest, WrittenBuffersComeBackWithTheirFirstByteInverted)
{
    DeclareSpecialPorts();
    ASSERT_EQ(Set(kDirectMidiSetEvent, U32Bytes({kEventHandle, 0})).status, 0);
    ASSERT_EQ(SetU32(kDirectMidiOpenOutput, 0), 0);
    EXPECT_EQ(Get(kDirectMidiOpenOutputsMask), 1u);

    // A short message is copied at once: the buffer is free when the write returns.
    ASSERT_EQ(Write(0, 0, {0x90, 0x3C, 0x7F}), 0);
    // Inverting every bit turns 0x90 into 0x6F. A MIDI status byte has its top bit set, so the
    // returned byte has it clear and cannot be taken for an unsent message.
    EXPECT_EQ(region.Bytes(0)[0], 0x6F);
    // The write itself has already returned the buffer, so no event is needed to announce it.
    EXPECT_EQ(event.Sets(), 0u);

    // System-exclusive data stays the program's buffer until the hub has sent it.
    const std::vector<uint8_t> sysex = {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0xF7};
    uint32_t offset = 0x100;
    // The 10-byte messages sit 0x20 apart so that each has a first byte of its own. After 16
    // writes the offset is 0x300, the place of the extra buffer.
    for (uint32_t i = 0; i < DirectMidiClient::kWriteSlots; ++i, offset += 0x20)
        ASSERT_EQ(Write(0, offset, sysex), 0) << "write " << i;
    EXPECT_EQ(region.Bytes(0x100)[0], 0xF0);
    EXPECT_EQ(Write(0, offset, sysex), Kernel::StatusUnsuccessful) << "a 17th buffer outstanding";
    EXPECT_EQ(region.Bytes(offset)[0], 0xF0) << "the refused buffer is untouched";

    // A buffer waiting in the hub keeps a descriptor, so an empty pool means that all sixteen have
    // been let go.
    ASSERT_TRUE(RunMidi([&] { return Kernel::PoolBytesInUse(Kernel::kMdlTag) == 0; }));
    for (uint32_t i = 0, at = 0x100; i < DirectMidiClient::kWriteSlots; ++i, at += 0x20)
        EXPECT_EQ(region.Bytes(at)[0], 0x0F) << "buffer " << i;
    // Several buffers may come back under one set of the event, so the program must look at each
    // buffer instead of counting events.
    EXPECT_GE(event.Sets(), 1u);
    // The refused write left this buffer with the program, so it can be sent again as it is.
    EXPECT_EQ(Write(0, offset, sysex), 0) << "slots are free again";
}

TEST_F(DirectMidiTest, ClosingAnOutputPortHandsBackWhatTheHubStillHeld)
{
    DeclareSpecialPorts();
    ASSERT_EQ(SetU32(kDirectMidiOpenOutput, 0), 0);
    const std::vector<uint8_t> sysex = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    ASSERT_EQ(Write(0, 0x40, sysex), 0);
    EXPECT_EQ(region.Bytes(0x40)[0], 0xF0);
    // No time passes between the write and the close, so the hub has not sent the message. The
    // close itself must invert the first byte and unlock the memory, or the program would wait for
    // its buffer forever.
    EXPECT_EQ(SetU32(kDirectMidiCloseAll, 0), 0);
    EXPECT_EQ(region.Bytes(0x40)[0], 0x0F);
    EXPECT_EQ(Get(kDirectMidiOpenOutputsMask), 0u);
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
}

TEST_F(DirectMidiTest, ANewPortTableClosesEveryPortOutsideTheNotification)
{
    DeclareSpecialPorts();
    ASSERT_EQ(SetU32(kDirectMidiOpenInput, 0), 0);
    ASSERT_EQ(SetU32(kDirectMidiOpenInput, 1), 0);
    auto read = Read(1, 0, 16);
    ASSERT_EQ(read->dispatched, Kernel::StatusPending);

    // The port state reports the change to its active clients under its client list.
    MidiPortState& ports = *bench.Context()->MidiPorts();
    ports.SetPortTable(SpecialTable(8));
    // The ports are closed by a work item, not inside the notification, which runs under the
    // client list. Without this flush the masks would be read before the closing has happened.
    Kernel::FlushWorkItems();
    EXPECT_EQ(Get(kDirectMidiOpenInputsMask), 0u);
    ASSERT_TRUE(read->completed);
    // The pending read ends as it does on a close: completed, with no data.
    EXPECT_EQ(read->information, 0u);
    // The program opens its ports again, against the new table.
    EXPECT_EQ(SetU32(kDirectMidiOpenInput, 1), 0);
    EXPECT_EQ(Get(kDirectMidiOpenInputsMask), 0b10u);
}

TEST_F(DirectMidiTest, NoMorePortsThanTheClientCanHold)
{
    // All forty ids are negative, so each one would qualify and only the client's limit can reduce
    // the count. The arrays are static because the table and its copies point to them.
    static const int32_t kIds[40] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14,
                                     -15, -16, -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28,
                                     -29, -30, -31, -32, -33, -34, -35, -36, -37, -38, -39, -40};
    // The names stay null, so this test must not ask for a port's name.
    static const char16_t* const kNames[40] = {};
    MidiPortTable table = NoMidiPortTable();
    table.productIndex = 9;
    table.outputPortCount = table.inputPortCount = 40;
    table.outputPortIds = table.inputPortIds = kIds;
    table.outputPortNames = table.inputPortNames = kNames;
    bench.Context()->MidiPorts()->SetPortTable(table);
    // The limit of 32 matches the 32-bit masks. Port 31 takes the top bit, 0x80000000, and port 32
    // would have none.
    EXPECT_EQ(Get(kDirectMidiOutputCount), 32u);
    EXPECT_EQ(Get(kDirectMidiInputCount), 32u);
    EXPECT_EQ(SetU32(kDirectMidiOpenOutput, 31), 0);
    EXPECT_EQ(SetU32(kDirectMidiOpenOutput, 32), Kernel::StatusUnsuccessful);
    EXPECT_EQ(Get(kDirectMidiOpenOutputsMask), 0x80000000u);
}

TEST_F(DirectMidiTest, ItemsThatNeedTheStartedProductRefuseWhenItIsStopped)
{
    DeclareSpecialPorts();
    bench.device->SetPower(Ks::DevicePowerState::D3, Ks::DevicePowerState::D0);
    EXPECT_EQ(handle->Get(kDirectMidiSet, kDirectMidiInputCount, 4).status, Kernel::StatusUnsuccessful);
    EXPECT_EQ(SetU32(kDirectMidiOpenInput, 0), Kernel::StatusUnsuccessful);
    EXPECT_EQ(Set(kDirectMidiSetEvent, U32Bytes({kEventHandle, 0})).status, Kernel::StatusUnsuccessful);
    // Closing and clearing must work in any state, so that a program can always clean up after the
    // device has stopped.
    for (uint32_t id : {kDirectMidiCloseInput, kDirectMidiCloseOutput, kDirectMidiCloseAll, kDirectMidiClearEvent}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SetU32(id, 0), 0) << "letting go needs nothing";
    }
    EXPECT_EQ(handle->GetIndexed(kDirectMidiSet, kDirectMidiInputName, 1, kDescriptionSize).status, 0)
        << "names need only the product";
    bench.device->SetPower(Ks::DevicePowerState::D0, Ks::DevicePowerState::D3);
}

} // namespace DirectMidiTests
} // namespace Streaming::DirectTest
