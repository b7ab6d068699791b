// Requests to the device: synchronous URBs and internal device controls, the
// asynchronous submission path, pipe and frame requests, class requests and the
// sample-rate requests.
#include <cstring>

#include "Platform/Kernel/Irql.h"
#include "Streaming/Usb/UsbTransport.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using namespace Kernel::Usb;
using Kernel::NtStatus;

namespace {
// Event waits are given in 100 ns units, so 10'000'000 is one second.
constexpr int64_t kSyncTimeout = 5 * 10'000'000LL; // 5 s
constexpr int64_t kPacingTimeout = 15 * 10'000LL;  // 15 ms
constexpr uint8_t kRequestCur = 0x01;
// The value field of a class request carries the control selector in its high byte, here 1, and
// the channel number in its low byte, here 0.
constexpr uint16_t kSelectorControl = 0x0100;

// Fills the next stack location, which is the one the lower driver reads. This has to be done
// before each send, including when Submit sends a transfer's IRP again.
void FillUrbRequest(Kernel::Irp* irp, UrbHeader* urb)
{
    irp->next.majorFunction = Kernel::MajorFunction::InternalDeviceControl;
    irp->next.ioControlCode = IoctlSubmitUrb;
    irp->next.argument1 = urb;
}
} // namespace

NtStatus UsbTransport::SignalEventOnCompletion(Kernel::DeviceObject*, Kernel::Irp*, void* context)
{
    // Once the event is set the waiting thread may free the IRP and leave the stack frame that
    // holds the event, so nothing here may touch either afterwards.
    static_cast<Kernel::Event*>(context)->Set();
    return Kernel::StatusMoreProcessingRequired;
}

NtStatus UsbTransport::CallLowerDriver(Kernel::DeviceObject* device, Kernel::Irp* irp, bool pace)
{
    Kernel::MutexGuard control(mControlMutex);
    // Waiting is possible only at PASSIVE_LEVEL. The mutex stays held during the wait, so other
    // control requests queue behind this one.
    if (pace && mHighSpeed && IsStreaming() && Kernel::CurrentIrql() == Kernel::PassiveLevel) {
        // On a busy high-speed bus control traffic goes out just after an isochronous
        // completion, when the schedule has the most room.
        int64_t elapsed = int64_t(Now100ns() - mLastMasterCompletion.load(std::memory_order_acquire)) / 100;
        int64_t frames = mFramesPerTransfer > 1 ? mFramesPerTransfer - 1 : mFramesPerTransfer;
        // Elapsed time is in 10 us units and a 1 ms frame is 100 of them. With 8 frames per
        // transfer, frames is 7 and the limit 400: more than 4 ms after the last completion the
        // request waits for the next one, for 15 ms at most. With 3 or fewer frames the limit is
        // negative, so it waits every time.
        if (elapsed > (frames - 3) * 100) {
            mPacingEvent.Clear();
            mPacingEvent.Wait(kPacingTimeout);
        }
    }
    return Kernel::CallDriver(device, irp);
}

// Sends one URB and blocks until the lower driver has finished with it. The IRP, the event and
// usually the URB belong to this call chain, so no path may return while the request is still
// pending.
NtStatus UsbTransport::SubmitUrbSync(UrbHeader* urb)
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    Kernel::Irp* irp = Kernel::AllocateIrp(StackSize());
    if (irp == nullptr)
        return Kernel::StatusInsufficientResources;
    Kernel::Event done;
    FillUrbRequest(irp, urb);
    Kernel::SetCompletionRoutine(irp, &SignalEventOnCompletion, &done, true, true, true);
    if (!mOwner->AcquireRemoveLock()) {
        Kernel::FreeIrp(irp);
        return Kernel::StatusUnsuccessful;
    }
    NtStatus status = CallLowerDriver(mOwner->LowerDevice(), irp, true);
    if (status == Kernel::StatusPending) {
        // Cancelling only asks for completion. The second wait has no limit because the lower
        // driver may still use the IRP, URB and event until the completion routine has run. A
        // request that finishes just as the wait expires is still reported as StatusIoTimeout.
        if (done.Wait(kSyncTimeout) == Kernel::StatusTimeout) {
            Kernel::CancelIrp(irp);
            done.Wait();
            status = Kernel::StatusIoTimeout;
        } else {
            status = irp->ioStatus.status;
        }
    } else {
        status = irp->ioStatus.status;
    }
    mOwner->ReleaseRemoveLock();
    Kernel::FreeIrp(irp);
    return status;
}

// Sends a transfer without waiting. Success means only that it was handed down; its result arrives
// in the completion routine, and the remove lock is still held on return.
NtStatus UsbTransport::Submit(IsoTransfer* transfer, Kernel::IoCompletionRoutine routine,
                              std::atomic<int32_t>* nesting, bool resubmission)
{
    UsbPipe* pipe = transfer->pipe;
    // Counts each transfer once, on its first submission; a resubmitted one keeps the count it
    // has. The step from 0 to 1 marks the pipe busy, so a wait on idleEvent blocks from then on.
    if (!resubmission && pipe->outstanding.fetch_add(1, std::memory_order_acq_rel) == 0)
        pipe->idleEvent.Clear();
    Kernel::Irp* irp = transfer->irp;
    FillUrbRequest(irp, &transfer->urb->hdr);
    Kernel::SetCompletionRoutine(irp, routine, transfer, true, true, true);
    pipe->submittedCount.fetch_add(1, std::memory_order_relaxed);
    if (!mOwner->AcquireRemoveLock()) {
        // Not sent: take back the count taken for it, or nothing would ever let the
        // pipe go idle. The caller still owns the transfer.
        if (!resubmission)
            PipeTransferDone(pipe);
        return Kernel::StatusInsufficientResources;
    }
    // The completion routine can run before CallDriver returns. While it does, this count is above
    // zero, which tells it that a submitter is still inside the call. The transfer itself is not
    // touched after the call for the same reason.
    if (nesting != nullptr)
        nesting->fetch_add(1, std::memory_order_acq_rel);
    Kernel::CallDriver(mOwner->LowerDevice(), irp);
    if (nesting != nullptr)
        nesting->fetch_sub(1, std::memory_order_acq_rel);
    // Failures reach the completion routine.
    return Kernel::StatusSuccess;
}

NtStatus UsbTransport::PipeRequest(PipeHandle pipe, bool reset)
{
    UrbPipeRequest urb{};
    urb.hdr = {uint16_t(sizeof(UrbPipeRequest)), uint16_t(reset ? UrbResetPipeAndClearStallFunction : UrbAbortPipeFunction), 0};
    urb.pipeHandle = pipe;
    return SubmitUrbSync(&urb.hdr);
}

NtStatus UsbTransport::GetCurrentFrame(uint32_t& frame)
{
    // The URB path blocks, so above PASSIVE_LEVEL the frame number comes from the bus interface's
    // direct call, if there is one.
    if (Kernel::CurrentIrql() > Kernel::PassiveLevel) {
        if (mBus.queryBusTime == nullptr)
            return Kernel::StatusUnsuccessful;
        return mBus.queryBusTime(mBus.busContext, &frame);
    }
    UrbGetCurrentFrameNumber urb{};
    urb.hdr = {uint16_t(sizeof(UrbGetCurrentFrameNumber)), UrbGetCurrentFrameNumberFunction, 0};
    urb.frameNumber = 0xFFFFFFFF;
    NtStatus status = SubmitUrbSync(&urb.hdr);
    if (Kernel::IsSuccess(status))
        frame = urb.frameNumber;
    return status;
}

// Like SubmitUrbSync, but for any internal control code and with no time limit. Without pace the
// request bypasses CallLowerDriver, and so both the control mutex and the pacing wait.
NtStatus UsbTransport::SendInternalIoctl(uint32_t code, void* argument, bool pace)
{
    Kernel::Irp* irp = Kernel::AllocateIrp(StackSize());
    if (irp == nullptr)
        return Kernel::StatusInsufficientResources;
    if (!mOwner->AcquireRemoveLock()) {
        Kernel::FreeIrp(irp);
        return Kernel::StatusUnsuccessful;
    }
    Kernel::Event done;
    irp->next.majorFunction = Kernel::MajorFunction::InternalDeviceControl;
    irp->next.ioControlCode = code;
    irp->next.argument1 = argument;
    Kernel::SetCompletionRoutine(irp, &SignalEventOnCompletion, &done, true, true, true);
    NtStatus status = pace ? CallLowerDriver(mOwner->LowerDevice(), irp, true)
                           : Kernel::CallDriver(mOwner->LowerDevice(), irp);
    if (status == Kernel::StatusPending)
        done.Wait();
    status = irp->ioStatus.status;
    mOwner->ReleaseRemoveLock();
    Kernel::FreeIrp(irp);
    return status;
}

NtStatus UsbTransport::GetTopologyAddress(TopologyAddress& address)
{
    return SendInternalIoctl(IoctlGetTopologyAddress, &address, false);
}

NtStatus UsbTransport::CyclePort() { return SendInternalIoctl(IoctlCyclePort, nullptr, true); }

// Builds the control URB on the stack, which works because SubmitUrbSync returns only after
// completion; buffer may be a caller's local for the same reason. Reads accept short transfers,
// but the length actually transferred is not passed back.
NtStatus UsbTransport::VendorOrClassRequest(uint16_t function, bool in, uint8_t request, uint16_t value,
                                            uint16_t index, void* buffer, uint32_t length)
{
    UrbControlVendorOrClassRequest urb{};
    urb.hdr = {uint16_t(sizeof(urb)), function, 0};
    urb.transferFlags = in ? (TransferDirectionIn | ShortTransferOk) : 0;
    urb.transferBufferLength = length;
    urb.transferBuffer = buffer;
    urb.request = request;
    urb.value = value;
    urb.index = index;
    return SubmitUrbSync(&urb.hdr);
}

NtStatus UsbTransport::ClassRequest(uint32_t direction, const ClassRequestRecord& record, void* buffer)
{
    // CallLowerDriver takes this mutex again on the same thread, so the code relies on a mutex its
    // owner can re-enter.
    Kernel::MutexGuard control(mControlMutex);
    return VendorOrClassRequest(UrbClassInterfaceFunction, direction == 3, record.request, record.value, record.index,
                                buffer, record.length);
}

NtStatus UsbTransport::SwitchMode(bool cycle, uint16_t value, uint16_t index, bool requestFlag)
{
    // An index with bit 15 set is replaced by 4: 0x8001 is sent as 4, 0x0002 unchanged.
    NtStatus status = VendorOrClassRequest(UrbClassInterfaceFunction, false, requestFlag ? 0xF2 : 0x00, value,
                                           (index & 0x8000) != 0 ? 4 : index, nullptr, 0);
    if (Kernel::IsSuccess(status) && cycle)
        for (int i = 0; i < 3; ++i)
            status = CyclePort();
    return status;
}

NtStatus UsbTransport::SetClockRate(uint32_t rate)
{
    // With no clock source, or a fixed internal one, nothing is sent and success is returned, so
    // SetRateByClock still records the rate.
    if (mClock.clockSourceId == 0 || mClock.clockSourceInternalFixed)
        return Kernel::StatusSuccess;
    uint8_t data[4];
    WriteLe32(data, rate);
    // The entity ID goes in the high byte of the index: ID 0x29 gives 0x2900.
    return VendorOrClassRequest(UrbClassInterfaceFunction, false, kRequestCur, kSamplingFrequencyControl,
                                uint16_t(mClock.clockSourceId << 8), data, sizeof(data));
}

NtStatus UsbTransport::SetRateByClock(uint32_t rate, bool force)
{
    if (rate == mRate && !force)
        return Kernel::StatusSuccess;
    NtStatus status = SetClockRate(rate);
    if (Kernel::IsSuccess(status)) {
        // Completion routines read the rates under this lock. It is taken only after the request
        // has finished, since that request blocks. The measured rate restarts from the nominal
        // one.
        Kernel::InStackQueuedLock guard(mSlotLock);
        mRate = rate;
        mMeasuredRate = rate;
    }
    return status;
}

NtStatus UsbTransport::SelectClockInput(uint8_t value)
{
    if (mClock.clockSelectorId == 0)
        return Kernel::StatusSuccess;
    return VendorOrClassRequest(UrbClassInterfaceFunction, false, kRequestCur, kSelectorControl,
                                uint16_t(mClock.clockSelectorId << 8), &value, 1);
}

NtStatus UsbTransport::SetEndpointRate(UsbPipe* pipe, uint32_t rate)
{
    // Nothing is sent when the format has a single rate or when attribute bit 0, the endpoint's
    // sampling-frequency control, is clear.
    if (pipe->format.rateCount == 1 || (pipe->format.classAttributes & 1) == 0)
        return Kernel::StatusSuccess;
    // Endpoint rates are three bytes, low byte first: 96000 is 0x017700 and goes out as 00 77 01.
    // The clock source request above uses four.
    uint8_t data[3] = {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16)};
    return VendorOrClassRequest(UrbClassEndpointFunction, false, kRequestCur, kSamplingFrequencyControl,
                                pipe->info.endpointAddress, data, sizeof(data));
}

NtStatus UsbTransport::SetRateByEndpoint(uint32_t rate, bool force)
{
    if (rate == mRate && !force)
        return Kernel::StatusSuccess;
    NtStatus status = Kernel::StatusSuccess;
    if (mEndpointRateControl) {
        // The data endpoints are reachable only while their alternate settings are selected. They
        // are selected just for these requests and deselected again, on failure too, unless they
        // were already on.
        bool selectedHere = !mAlternatesSelected;
        if (selectedHere)
            SelectAlternates(true);
        UsbPipe* out = FindOutDataPipe();
        UsbPipe* in = FindInDataPipe();
        if (out == nullptr && in == nullptr)
            status = Kernel::StatusUnsuccessful;
        if (Kernel::IsSuccess(status) && out != nullptr)
            status = SetEndpointRate(out, rate);
        if (Kernel::IsSuccess(status) && in != nullptr)
            status = SetEndpointRate(in, rate);
        if (selectedHere)
            SelectAlternates(false);
    }
    if (Kernel::IsSuccess(status)) {
        Kernel::InStackQueuedLock guard(mSlotLock);
        mRate = rate;
        mMeasuredRate = rate;
    }
    return status;
}

NtStatus UsbTransport::ClockRequest(uint16_t value, uint16_t index, void* buffer, uint32_t length, bool out,
                                    uint8_t selector)
{
    Kernel::MutexGuard control(mControlMutex);
    // The request code is always odd: selector 0 gives 1, selector 1 gives 3.
    return VendorOrClassRequest(UrbClassInterfaceFunction, !out, uint8_t(2 * selector + 1), value, index, buffer, length);
}

} // namespace Streaming
