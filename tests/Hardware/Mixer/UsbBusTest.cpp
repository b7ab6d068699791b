// The simulated bus under raw requests: isochronous scheduling by start frame,
// late transfers, cancellation, unplugging, the real-time clock, and the demo
// mixer's hand paced by the frames.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"

namespace Hardware {
namespace UsbBusTests {

using namespace Kernel::Usb;

// An isochronous IN transfer of one frame on the capture endpoint, with a record of
// how it completed.
struct Transfer {
    // Eight packets of 672 bytes share one buffer: packet i starts at i * 672, so the last starts
    // at 4704 and ends at 5376, exactly data.size().
    explicit Transfer(PipeHandle pipe)
    {
        irp = Kernel::AllocateIrp(2);
        // The packet array trails the fixed part of the URB, so the storage is raw bytes sized for
        // eight packets. resize zero-fills them, so fields not set below start at zero.
        urb.resize(UrbIsochTransfer::SizeFor(8));
        auto* r = Urb();
        r->hdr = {uint16_t(urb.size()), UrbIsochTransferFunction, 0};
        r->pipeHandle = pipe;
        r->transferFlags = TransferDirectionIn | ShortTransferOk;
        r->transferBuffer = data.data();
        r->transferBufferLength = uint32_t(data.size());
        r->numberOfPackets = 8;
        for (uint32_t i = 0; i < 8; ++i)
            r->Packets()[i].offset = i * 672;
    }
    // Frees the IRP, so the transfer must have completed before it goes out of scope; the bus
    // would otherwise finish a request that no longer exists.
    ~Transfer() { Kernel::FreeIrp(irp); }

    UrbIsochTransfer* Urb() { return reinterpret_cast<UrbIsochTransfer*>(urb.data()); }

    // Without asap the bus takes startFrame literally. With it the bus picks the frame and writes
    // its choice back into the URB, where the tests read it.
    Kernel::NtStatus Submit(UsbBus& bus, uint32_t startFrame, bool asap)
    {
        Urb()->startFrame = startFrame;
        if (asap)
            Urb()->transferFlags |= StartIsoTransferAsap;
        irp->next.majorFunction = Kernel::MajorFunction::InternalDeviceControl;
        irp->next.ioControlCode = IoctlSubmitUrb;
        irp->next.argument1 = Urb();
        // The three flags ask for the routine on success, on error and on cancellation, so done is
        // set whichever way the transfer ends.
        Kernel::SetCompletionRoutine(irp, &Completed, this, true, true, true);
        // True just while CallDriver runs, so that Completed can tell a completion inside the
        // submission from one that a later frame brings.
        submitting = true;
        Kernel::NtStatus status = Kernel::CallDriver(&bus, irp);
        submitting = false;
        return status;
    }

    // Copies the outcome into the Transfer. Returning StatusMoreProcessingRequired stops further
    // completion processing, so the IRP stays with the Transfer until its destructor frees it.
    static Kernel::NtStatus Completed(Kernel::DeviceObject*, Kernel::Irp* irp, void* context)
    {
        auto* self = static_cast<Transfer*>(context);
        self->done = true;
        self->duringSubmission = self->submitting;
        self->status = irp->ioStatus.status;
        self->urbStatus = self->Urb()->hdr.status;
        self->irql = Kernel::CurrentIrql();
        return Kernel::StatusMoreProcessingRequired;
    }

    Kernel::Irp* irp;
    std::vector<uint8_t> urb;
    std::vector<uint8_t> data = std::vector<uint8_t>(8 * 672);
    bool submitting = false;
    bool done = false;
    bool duringSubmission = false;
    // Zero is also the success code, so this means something only once done is set.
    Kernel::NtStatus status = 0;
    UsbdStatus urbStatus = 0;
    // Starts at a value that is not DispatchLevel, so a routine that never ran cannot pass the
    // level check.
    Kernel::Irql irql = 0xFF;
};

// Sets no completion routine and frees the IRP as soon as CallDriver returns. It therefore suits
// only requests that the bus finishes inside the call; one left pending would still be using the
// freed IRP.
Kernel::NtStatus SubmitSync(UsbBus& bus, UrbHeader* urb)
{
    Kernel::Irp* irp = Kernel::AllocateIrp(2);
    irp->next.majorFunction = Kernel::MajorFunction::InternalDeviceControl;
    irp->next.ioControlCode = IoctlSubmitUrb;
    irp->next.argument1 = urb;
    Kernel::NtStatus status = Kernel::CallDriver(&bus, irp);
    Kernel::FreeIrp(irp);
    return status;
}

// Configures the mixer with raw requests and selects capture; returns its pipe.
PipeHandle CapturePipe(UsbBus& bus)
{
    const std::vector<uint8_t> config = bus.Device().ConfigurationDescriptor();
    std::vector<InterfaceListEntry> list;
    // Finds interfaces 0 to 4, each at alternate setting 0; -1 leaves class, subclass and protocol
    // unrestricted.
    for (int number = 0; number < 5; ++number)
        list.push_back({ParseConfigurationDescriptor(config.data(), config.data(), number, 0, -1, -1, -1), nullptr});
    // The entry with a null descriptor ends the list.
    list.push_back({nullptr, nullptr});
    UrbSelectConfiguration* select = CreateConfigurationRequest(config.data(), list.data());
    EXPECT_EQ(SubmitSync(bus, &select->hdr), Kernel::StatusSuccess);
    // Copied out before the request is freed, because selecting an interface needs the handle.
    ConfigurationHandle handle = select->configurationHandle;
    FreeConfigurationRequest(select);

    std::vector<uint8_t> bytes(UrbSelectInterface::SizeFor(1));
    auto* urb = reinterpret_cast<UrbSelectInterface*>(bytes.data());
    urb->hdr = {uint16_t(bytes.size()), UrbSelectInterfaceFunction, 0};
    urb->configurationHandle = handle;
    urb->Interface()->length = uint16_t(InterfaceInformation::SizeFor(1));
    // Configuring chose setting 0 for interface 4; this moves it to setting 1, which has the one
    // pipe the tests stream from.
    urb->Interface()->interfaceNumber = 4;
    urb->Interface()->alternateSetting = 1;
    urb->Interface()->numberOfPipes = 1;
    EXPECT_EQ(SubmitSync(bus, &urb->hdr), Kernel::StatusSuccess);
    // The bus fills in the handle during the request; it is returned by value, since the buffer
    // goes away here.
    return urb->Interface()->Pipes()[0].pipeHandle;
}

TEST(UsbBus, AsapTransfersFollowEachOtherAndCompleteAfterTheirFrame)
{
    UsbBus bus;
    bus.Plug(MixerProduct());
    PipeHandle pipe = CapturePipe(bus);
    Transfer first(pipe), second(pipe);
    // Both transfers pass start frame 0, which ASAP overrides. Eight microframe packets fill one
    // frame, so the second is placed exactly one frame after the first.
    EXPECT_EQ(first.Submit(bus, 0, true), Kernel::StatusPending);
    EXPECT_EQ(second.Submit(bus, 0, true), Kernel::StatusPending);
    EXPECT_EQ(second.Urb()->startFrame, first.Urb()->startFrame + 1);
    // How far ahead the bus schedules is not assumed here, so frames are stepped singly. A
    // transfer for frame F is done when the current frame becomes F + 1.
    while (!first.done)
        bus.StepFrames(1);
    EXPECT_EQ(bus.CurrentFrame(), first.Urb()->startFrame + 1);
    EXPECT_FALSE(first.duringSubmission);
    EXPECT_EQ(first.irql, Kernel::DispatchLevel);
    EXPECT_EQ(first.status, Kernel::StatusSuccess);
    // 48000 samples over 8000 microframes is 6 each, and twelve channels of four bytes make 48
    // bytes a sample: 288 bytes. That is less than the 672 reserved, hence ShortTransferOk.
    EXPECT_EQ(first.Urb()->Packets()[0].length, 6u * 48) << "48 kHz: six samples of twelve channels per microframe";
    bus.StepFrames(1);
    EXPECT_TRUE(second.done);
}

TEST(UsbBus, AStartFrameThatHasPassedFailsAfterTheNextFrame)
{
    UsbBus bus;
    bus.Plug(MixerProduct());
    PipeHandle pipe = CapturePipe(bus);
    bus.StepFrames(10);
    Transfer late(pipe);
    // The current frame already counts as passed. The submission still returns pending, and the
    // error arrives through the completion routine one frame later.
    EXPECT_EQ(late.Submit(bus, bus.CurrentFrame(), false), Kernel::StatusPending);
    EXPECT_FALSE(late.done) << "never inside the submission";
    bus.StepFrames(1);
    ASSERT_TRUE(late.done);
    EXPECT_EQ(late.urbStatus, UsbdStatusBadStartFrame);
    EXPECT_EQ(bus.Counters().lateTransfers, 1u);
}

TEST(UsbBus, CancelAndUnplug)
{
    UsbBus bus;
    bus.Plug(MixerProduct());
    PipeHandle pipe = CapturePipe(bus);
    Transfer cancelled(pipe), pending(pipe), afterwards(pipe);
    cancelled.Submit(bus, 0, true);
    pending.Submit(bus, 0, true);
    // Cancelling completes the transfer before CancelIrp returns, with no frame stepped, and
    // leaves the other queued transfer alone.
    EXPECT_TRUE(Kernel::CancelIrp(cancelled.irp));
    EXPECT_TRUE(cancelled.done);
    EXPECT_EQ(cancelled.status, Kernel::StatusCancelled);
    EXPECT_EQ(cancelled.urbStatus, UsbdStatusCanceled);

    // Unplugging likewise completes what is still queued at once, with a status distinct from that
    // of a cancelled transfer.
    bus.Unplug();
    EXPECT_TRUE(pending.done);
    EXPECT_EQ(pending.status, Kernel::StatusDeviceNotConnected);
    EXPECT_EQ(pending.urbStatus, UsbdStatusDeviceGone);
    // With no device the submission fails immediately, yet the completion routine still runs, so a
    // caller hears of the failure both ways.
    EXPECT_EQ(afterwards.Submit(bus, 0, true), Kernel::StatusNoSuchDevice);
    EXPECT_TRUE(afterwards.done);
    EXPECT_EQ(bus.Counters().pendingTransfers, 0u);
}

TEST(UsbBus, TheRealTimeClockMovesByItself)
{
    UsbBus bus;
    bus.Plug(MixerProduct());
    uint32_t start = bus.CurrentFrame();
    bus.StartRealTime();
    // Ten frames take about 10 ms; the five seconds only keep a stalled clock from hanging the
    // test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bus.CurrentFrame() < start + 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bus.StopRealTime();
    // At least ten, not exactly ten: the clock may run on between two looks.
    EXPECT_GE(bus.CurrentFrame(), start + 10);
}

// The demo's hand moves with the bus's frames, so the virtual clock steps it exactly;
// it stops when the mixer is pulled out, and what nobody reads does not pile up.
TEST(UsbBus, ADemoMixersHandMovesWithTheFramesAndStopsWhenUnplugged)
{
    UsbBus bus;
    bus.Plug(MixerProduct());
    MixerDevice& device = bus.Device();
    // Takes what the device has queued, up to 4096 bytes, and shrinks the vector to the count
    // returned, so nothing queued gives an empty vector.
    auto drain = [&] {
        std::vector<uint8_t> bytes(4096);
        bytes.resize(device.ProduceBulk(MixerProfile::kMidiInEndpoint, bytes.data(), uint32_t(bytes.size())));
        return bytes;
    };
    device.SetDemo(true);
    const std::vector<uint8_t> request = {0x04, 0xF0, 0x00, 0x00, 0x04, 0x17, 0x00, 0x25,
                                          0x04, 0x0E, 0x00, 0x01, 0x06, 0x00, 0xF7, 0x00};
    // Sent before any frame is stepped, but its answer is expected only behind the two sweeps.
    device.ReceiveBulk(MixerProfile::kMidiOutEndpoint, request.data(), uint32_t(request.size()));

    // One frame short of the lead-in nothing may have moved; the next frame brings the first move.
    bus.StepFrames(MidiResponder::kDemoLeadInFrames - 1);
    EXPECT_TRUE(drain().empty());
    bus.StepFrames(1);
    EXPECT_EQ(drain(), (std::vector<uint8_t>{0x0B, 0xBF, 0x08, 127})) << "the first sweep begins at the right end";
    bus.StepFrames(8 * MidiResponder::kDemoStepFrames + MidiResponder::kDemoReturnFrames +
                   8 * MidiResponder::kDemoStepFrames);
    const std::vector<uint8_t> sweeps = drain();
    // The first move is already drained. Eight steps, the first move of the second sweep and its
    // eight steps leave 17 moves of four bytes, and the answer adds 16: 84 bytes.
    ASSERT_EQ(sweeps.size(), 17 * 4u + 16) << "the rest of two sweeps, then the answer";
    const std::vector<uint8_t> success = {0x04, 0xF0, 0x00, 0x00, 0x04, 0x17, 0x0D, 0x00,
                                          0x04, 0x02, 0x00, 0x01, 0x05, 0xF7, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(sweeps.end() - 16, sweeps.end()), success);
    bus.StepFrames(MidiResponder::kDemoWanderFrames);
    EXPECT_EQ(drain(), (std::vector<uint8_t>{0x0B, 0xBF, 0x08, 8}));

    // Unread for a long time: the device keeps a bounded few of the moves.
    bus.StepFrames(1000 * MidiResponder::kDemoWanderFrames);
    // At one four-byte move per interval, 1000 intervals would give 4000 bytes, which drain's 4096
    // could hold. The limit seen here is thus the device's own, at most 65 moves.
    const size_t kept = drain().size();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 260u);

    bus.Unplug();
    // Ten intervals would have brought more moves from a mixer still plugged in.
    bus.StepFrames(10 * MidiResponder::kDemoWanderFrames);
    EXPECT_TRUE(drain().empty());
}

} // namespace UsbBusTests
} // namespace Hardware
