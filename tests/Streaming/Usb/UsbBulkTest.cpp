// MIDI and HID reads and MIDI writes on the bulk and interrupt pipes.
#include <gtest/gtest.h>

#include <mutex>

#include "Hardware/Mixer/MixerProfile.h"
#include "tests/Streaming/Usb/UsbTestBench.h"

namespace Streaming::UsbTest {
namespace UsbBulkTests {

using Hardware::MixerProfile;

// Collects what the read callbacks hand over. The bytes of each delivery are appended in order, so
// a test can compare the whole stream at once, and calls counts deliveries apart from their
// length. cables ORs the cable values together, so it stays 0 only while each delivery came with
// 0.
struct BulkReceived {
    std::mutex lock;
    std::vector<uint8_t> bytes;
    uint32_t calls = 0;
    uint32_t cables = 0;
    // The context must be the BulkReceived the test registered along with the callback, as the
    // cast has no way to check it.
    static void Midi(void* context, uint32_t cable, const uint8_t* data, uint32_t length)
    {
        auto* self = static_cast<BulkReceived*>(context);
        // Keeps the append and both tallies one step, whichever thread delivers.
        std::lock_guard guard(self->lock);
        self->bytes.insert(self->bytes.end(), data, data + length);
        ++self->calls;
        self->cables |= cable;
    }
    // Interrupt reads carry no cable, and passing 0 leaves the cables mask unchanged.
    static void Interrupt(void* context, const uint8_t* data, uint32_t length) { Midi(context, 0, data, length); }
};

// Returns the first pipe with this endpoint address, or null when the walk runs out. The address
// includes the direction bit, so an IN and an OUT endpoint of the same number stay distinct.
UsbPipe* PipeFor(UsbTransport& transport, uint8_t endpoint)
{
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (transport.NextPipe(pipe, index))
        if (pipe->info.endpointAddress == endpoint)
            return pipe;
    return nullptr;
}

TEST(UsbBulk, MidiReadsDeliverWhatTheDeviceSendsAndStopCleanly)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    // Taken after Configure, so the comparison at the end covers only what starting the reads
    // allocated.
    size_t configured = TransportBytesInUse();
    BulkReceived received;
    ASSERT_EQ(bench.transport.StartMidiReads(&BulkReceived::Midi, &received), Kernel::StatusSuccess);
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 2u) << "two reads per MIDI IN pipe";
    bench.bus.Device().QueueBulkIn(MixerProfile::kMidiInEndpoint, {0x09, 0x90, 0x3C, 0x64});
    bench.bus.StepFrames(2);
    EXPECT_EQ(received.bytes, std::vector<uint8_t>({0x09, 0x90, 0x3C, 0x64}));
    EXPECT_EQ(received.cables, 0u);
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 2u) << "the read was sent again";

    // Stopping has to undo the start in full: no transfer pending, no hold left on the owner, and
    // memory back at the level noted after Configure.
    bench.transport.StopMidiTransfers();
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
    EXPECT_EQ(bench.owner.Holders(), 0);
    EXPECT_EQ(TransportBytesInUse(), configured);
    // A packet queued after the stop must reach nobody, so calls stays at the 1 from before it.
    bench.bus.Device().QueueBulkIn(MixerProfile::kMidiInEndpoint, {0x09, 0x80, 0x3C, 0x00});
    bench.bus.StepFrames(2);
    EXPECT_EQ(received.calls, 1u);
}

// A read that fails with a status outside the stop list is sent again; the bytes of
// a failed read are not handed on.
TEST(UsbBulk, AFailedReadIsSentAgainAndDeliversNothing)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    BulkReceived received;
    ASSERT_EQ(bench.transport.StartMidiReads(&BulkReceived::Midi, &received), Kernel::StatusSuccess);
    // The trailing 1 limits the failure to a single transfer, so the read that takes the next
    // packet succeeds.
    bench.bus.FailNextTransfers(MixerProfile::kMidiInEndpoint, Kernel::StatusDataError,
                                Kernel::Usb::UsbdStatusDataOverrun, 1);
    bench.bus.Device().QueueBulkIn(MixerProfile::kMidiInEndpoint, {0x0B, 0xB0, 0x07, 0x10});
    bench.bus.StepFrames(2);
    EXPECT_EQ(received.calls, 0u);
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 2u);
    // Differs from the first packet only in its last byte, 0x20 instead of 0x10. Finding just
    // these four bytes shows that the first packet was neither delivered nor kept for later.
    bench.bus.Device().QueueBulkIn(MixerProfile::kMidiInEndpoint, {0x0B, 0xB0, 0x07, 0x20});
    bench.bus.StepFrames(2);
    EXPECT_EQ(received.bytes, std::vector<uint8_t>({0x0B, 0xB0, 0x07, 0x20}));
}

TEST(UsbBulk, ReadsEndWhenTheDeviceGoes)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    BulkReceived received;
    ASSERT_EQ(bench.transport.StartMidiReads(&BulkReceived::Midi, &received), Kernel::StatusSuccess);
    // No stop call is made here. The reads must end by themselves, without being sent again, and
    // each must drop its hold on the owner.
    bench.bus.Unplug();
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
    EXPECT_EQ(received.calls, 0u);
    EXPECT_EQ(bench.owner.Holders(), 0);
}

TEST(UsbBulk, HidReports)
{
    MixerProfile profile = Hardware::MixerProduct();
    // Set before the bench is built, because the bench takes the profile in its constructor.
    profile.hidInterrupt = true;
    UsbBench bench(profile);
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    BulkReceived received;
    ASSERT_EQ(bench.transport.StartInterruptReads(&BulkReceived::Interrupt, &received, 1), Kernel::StatusSuccess);
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 1u);
    std::vector<uint8_t> report(32, 0x5A);
    bench.bus.Device().QueueBulkIn(MixerProfile::kHidInEndpoint, report);
    bench.bus.StepFrames(2);
    EXPECT_EQ(received.bytes, report);
    bench.transport.StopInterruptReads();
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
}

TEST(UsbBulk, SendsWaitAtPassiveLevelAndNotAbove)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    size_t configured = TransportBytesInUse();
    UsbPipe* out = PipeFor(bench.transport, MixerProfile::kMidiOutEndpoint);
    ASSERT_NE(out, nullptr);
    const uint8_t noteOn[4] = {0x09, 0x90, 0x40, 0x7F};
    const uint8_t noteOff[4] = {0x08, 0x80, 0x40, 0x00};

    // With the bus running by itself, a passive-level send can wait for its completion, so the
    // four bytes are at the device when SendBulk returns.
    bench.bus.StartRealTime();
    EXPECT_EQ(bench.transport.SendBulk(out, noteOn, 4), Kernel::StatusSuccess);
    bench.bus.StopRealTime();
    EXPECT_EQ(bench.bus.Device().BulkOutReceived(MixerProfile::kMidiOutEndpoint), std::vector<uint8_t>(noteOn, noteOn + 4));

    // A thread may not block at dispatch level, so success here means only that the send was
    // submitted. The device still holds 4 bytes until frames are stepped, then 8.
    Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
    EXPECT_EQ(bench.transport.SendBulk(out, noteOff, 4), Kernel::StatusSuccess);
    Kernel::LowerIrql(old);
    EXPECT_EQ(bench.bus.Device().BulkOutReceived(MixerProfile::kMidiOutEndpoint).size(), 4u) << "not sent yet";
    bench.bus.StepFrames(2);
    EXPECT_EQ(bench.bus.Device().BulkOutReceived(MixerProfile::kMidiOutEndpoint).size(), 8u);
    EXPECT_EQ(out->sendsInFlight, 0);
    EXPECT_EQ(TransportBytesInUse(), configured) << "each send was freed exactly once";
    // Only 4 bytes stand behind noteOn, so the length of 600 has to be rejected before anything is
    // copied.
    EXPECT_EQ(bench.transport.SendBulk(out, noteOn, 600), Kernel::StatusInvalidParameter);
}

// A send that times out must be cleaned up as fully as one that completes: its transfer cancelled,
// the pipe's in-flight count back at 0, the owner released and its memory freed.
TEST(UsbBulk, ASendThatDoesNotCompleteTimesOut)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    size_t configured = TransportBytesInUse();
    UsbPipe* out = PipeFor(bench.transport, MixerProfile::kMidiOutEndpoint);
    const uint8_t clock[4] = {0x0F, 0xF8, 0, 0};
    EXPECT_EQ(bench.transport.SendBulk(out, clock, 4), Kernel::StatusIoTimeout); // the bus is not moving
    EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u) << "cancelled";
    EXPECT_EQ(out->sendsInFlight, 0);
    EXPECT_EQ(bench.owner.Holders(), 0);
    EXPECT_EQ(TransportBytesInUse(), configured);
}

} // namespace UsbBulkTests
} // namespace Streaming::UsbTest
