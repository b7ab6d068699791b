// MIDI and HID reads, MIDI writes and raw HID writes on bulk and interrupt pipes.
#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Kernel/Irql.h"
#include "Streaming/Usb/UsbTransport.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using namespace Kernel::Usb;
using Kernel::NtStatus;

namespace {
// Timeouts are in units of 100 ns, so 10,000 of them make a millisecond.
constexpr int64_t kSendTimeout = 500 * 10'000LL;   // 500 ms
constexpr int64_t kDrainTimeout = 10'000'000LL;    // 1 s
constexpr uint32_t kReadsStartDelayMs = 10;

// Statuses after which a read is not sent again: the pipe or the device is going away.
bool EndsReads(NtStatus status)
{
    // Other failures do not end the read: OnBulkReadComplete sends it again without passing on
    // data.
    return status == Kernel::StatusCancelled || status == Kernel::StatusUnsuccessful ||
           status == Kernel::StatusAccessViolation || status == Kernel::StatusDeviceNotConnected ||
           status == Kernel::StatusInvalidParameter || status == Kernel::StatusNoSuchDevice;
}
} // namespace

// Interrupt pipes count as MIDI inputs for any packet format, bulk pipes just for format 0. For
// outputs it is the other way round.
bool UsbTransport::IsMidiInPipe(const UsbPipe* pipe) const
{
    PipeType type = pipe->info.pipeType;
    return pipe->format.midi && pipe->IsIn() &&
           ((type == PipeType::Bulk && mMidiPacketFormat == 0) || type == PipeType::Interrupt);
}

bool UsbTransport::IsMidiOutPipe(const UsbPipe* pipe) const
{
    PipeType type = pipe->info.pipeType;
    return pipe->format.midi && !pipe->IsIn() &&
           (type == PipeType::Bulk || (type == PipeType::Interrupt && mMidiPacketFormat == 0));
}

// Returns a transfer ready to send, or null with its parts freed. The data buffer has the pipe's
// maximum packet size whatever the length, so callers must keep the length within that.
BulkTransfer* UsbTransport::NewBulkTransfer(UsbPipe* pipe, uint32_t length, bool in)
{
    void* memory = Kernel::AllocateZeroed(sizeof(BulkTransfer), kTransferTag);
    if (memory == nullptr)
        return nullptr;
    auto* transfer = new (memory) BulkTransfer{};
    transfer->pipe = pipe;
    transfer->data = static_cast<uint8_t*>(Kernel::AllocateZeroed(std::max<uint32_t>(pipe->info.maximumPacketSize, 1), kDataTag));
    transfer->urb = static_cast<UrbBulkOrInterruptTransfer*>(Kernel::AllocateZeroed(sizeof(UrbBulkOrInterruptTransfer), kUrbTag));
    transfer->irp = Kernel::AllocateIrp(StackSize());
    if (transfer->data == nullptr || transfer->urb == nullptr || transfer->irp == nullptr) {
        FreeBulkTransfer(transfer);
        return nullptr;
    }
    BuildBulkUrb(transfer, length, in);
    return transfer;
}

void UsbTransport::FreeBulkTransfer(BulkTransfer* transfer)
{
    if (transfer == nullptr)
        return;
    Kernel::FreePool(transfer->data, kDataTag);
    Kernel::FreePool(transfer->urb, kUrbTag);
    Kernel::FreeIrp(transfer->irp);
    transfer->~BulkTransfer();
    Kernel::FreePool(transfer, kTransferTag);
}

// Has to run before each submission: the USB stack writes the byte count it moved into
// transferBufferLength, and reusing an IRP clears its next stack location.
void UsbTransport::BuildBulkUrb(BulkTransfer* transfer, uint32_t length, bool in)
{
    UrbBulkOrInterruptTransfer* urb = transfer->urb;
    *urb = {};
    urb->hdr = {uint16_t(sizeof(UrbBulkOrInterruptTransfer)), UrbBulkOrInterruptTransferFunction, 0};
    urb->pipeHandle = transfer->pipe->info.pipeHandle;
    // A read may end with fewer bytes than a full packet, which would be an error without the
    // short transfer flag.
    urb->transferFlags = in ? (TransferDirectionIn | ShortTransferOk) : 0;
    urb->transferBufferLength = length;
    urb->transferBuffer = transfer->data;
    Kernel::Irp* irp = transfer->irp;
    irp->next.majorFunction = Kernel::MajorFunction::InternalDeviceControl;
    irp->next.ioControlCode = IoctlSubmitUrb;
    irp->next.argument1 = urb;
}

// A started read holds one remove lock and one count in `outstanding` until its completion ends it
// for good; sending it again takes no new ones.
NtStatus UsbTransport::StartBulkRead(UsbPipe* pipe, uint32_t index)
{
    BulkTransfer* transfer = NewBulkTransfer(pipe, pipe->info.maximumPacketSize, true);
    if (transfer == nullptr)
        return Kernel::StatusInsufficientResources;
    if (!mOwner->AcquireRemoveLock()) {
        FreeBulkTransfer(transfer);
        return Kernel::StatusInsufficientResources;
    }
    // The slot and the count are set before the call because the read may complete before
    // CallDriver returns, and StopBulkReads finds the IRP to cancel through the slot.
    pipe->bulk[index] = transfer;
    if (pipe->outstanding.fetch_add(1, std::memory_order_acq_rel) == 0)
        pipe->idleEvent.Clear();
    Kernel::SetCompletionRoutine(transfer->irp, &UsbTransport::OnBulkReadComplete, transfer, true, true, true);
    Kernel::CallDriver(mOwner->LowerDevice(), transfer->irp);
    // The result of CallDriver is not needed here: the completion routine is asked for on success,
    // error and cancel, and deals with a failed read.
    return Kernel::StatusSuccess;
}

// Passes on the bytes of a finished read, then sends the same transfer again or retires it. The
// receiver must take what it needs during the call, because the next read fills the same buffer.
NtStatus UsbTransport::OnBulkReadComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context)
{
    auto* transfer = static_cast<BulkTransfer*>(context);
    UsbPipe* pipe = transfer->pipe;
    UsbTransport* self = pipe->transport;
    NtStatus status = irp->ioStatus.status;
    // Only a read that succeeded carries new bytes; a failed one would hand over
    // whatever the buffer held before.
    if (Kernel::IsSuccess(status)) {
        if (pipe->format.midi && self->mMidiIn != nullptr)
            self->mMidiIn(self->mMidiInContext, 0, transfer->data, transfer->urb->transferBufferLength);
        else if (pipe->format.hid && self->mInterruptIn != nullptr)
            self->mInterruptIn(self->mInterruptInContext, transfer->data, transfer->urb->transferBufferLength);
    }
    if (!EndsReads(status) && !pipe->readsStopping.load(std::memory_order_acquire)) {
        // The IRP belongs to the driver again once its completion runs, and returning
        // StatusMoreProcessingRequired keeps the I/O manager from finishing it while it is in use.
        Kernel::ReuseIrp(irp, Kernel::StatusSuccess);
        BuildBulkUrb(transfer, pipe->info.maximumPacketSize, true);
        Kernel::SetCompletionRoutine(irp, &UsbTransport::OnBulkReadComplete, transfer, true, true, true);
        Kernel::CallDriver(self->mOwner->LowerDevice(), irp);
        return Kernel::StatusMoreProcessingRequired;
    }
    {
        // StopBulkReads may be cancelling this IRP: clear and free it under the cancel
        // lock, unless this completion runs inside that cancel.
        bool locked = true;
        // CancelIrp can run this completion on the thread that already holds the lock. Waiting for
        // it there would never end, so the thread id tells that case from a lock held elsewhere.
        if (!self->mCancelLock.TryAcquireAtDpcLevel()) {
            if (self->mCanceller.load(std::memory_order_acquire) == Kernel::CurrentThreadId())
                locked = false;
            else
                self->mCancelLock.AcquireAtDpcLevel();
        }
        // The IRP is freed below, so StopBulkReads and FreeBulkTransfer must no longer find it in
        // the transfer.
        transfer->irp = nullptr;
        if (locked)
            self->mCancelLock.ReleaseFromDpcLevel();
    }
    Kernel::FreeIrp(irp);
    self->mOwner->ReleaseRemoveLock();
    // Comes after the last use of the transfer: the idle event lets StopBulkReads go on and free
    // it.
    self->PipeTransferDone(pipe);
    return Kernel::StatusMoreProcessingRequired;
}

void UsbTransport::PipeTransferDone(UsbPipe* pipe)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // transfer.
    if (pipe->outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pipe->idleEvent.Set();
}

// A failed start does not stop the others; the last failure is what the caller gets.
NtStatus UsbTransport::StartReads(bool midi, uint32_t readsPerPipe)
{
    NtStatus status = Kernel::StatusSuccess;
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (NextPipe(pipe, index)) {
        PipeType type = pipe->info.pipeType;
        bool reads = midi ? IsMidiInPipe(pipe)
                          : pipe->format.hid && pipe->IsIn() && (type == PipeType::Bulk || type == PipeType::Interrupt);
        if (reads) {
            PipeRequest(pipe->info.pipeHandle, false);
            // A guard count keeps the pipe from looking idle while reads are started.
            if (pipe->outstanding.fetch_add(1, std::memory_order_acq_rel) == 0)
                pipe->idleEvent.Clear();
            // Each read needs its own slot in the pipe, so the request is cut to kTransferSlots.
            for (uint32_t i = 0; i < readsPerPipe && i < kTransferSlots; ++i) {
                NtStatus started = StartBulkRead(pipe, i);
                if (!Kernel::IsSuccess(started))
                    status = started;
            }
            // Drops the guard count. If no read is running, for example because none could be
            // started, this marks the pipe idle so that a later stop does not wait.
            PipeTransferDone(pipe);
        } else if (midi && IsMidiOutPipe(pipe)) {
            // Nothing has been sent yet, so the output pipe starts out as idle.
            pipe->idleEvent.Set();
        }
    }
    DelayMs(kReadsStartDelayMs);
    return status;
}

NtStatus UsbTransport::StartMidiReads(MidiInCallback callback, void* context)
{
    // Running reads call the receiver they started with; it is not written under them.
    if (mMidiReadsStarted)
        return Kernel::StatusSuccess;
    // The receiver is stored before the reads start, since the first one may complete at once.
    mMidiInContext = context;
    mMidiIn = callback;
    NtStatus status = StartReads(true, 2);
    // Set even after a failure, because some reads may be running and StopMidiTransfers does
    // nothing without the flag.
    mMidiReadsStarted = true;
    return status;
}

NtStatus UsbTransport::StartInterruptReads(InterruptInCallback callback, void* context, uint32_t readsPerPipe)
{
    // Running reads call the receiver they started with; it is not written under them.
    if (mInterruptReadsStarted)
        return Kernel::StatusSuccess;
    mInterruptInContext = context;
    mInterruptIn = callback;
    NtStatus status = StartReads(false, readsPerPipe);
    mInterruptReadsStarted = true;
    return status;
}

// The order matters: the flag keeps completions from sending again, the cancel ends the waiting
// reads, and the transfers are freed when the count shows that none is running. Since it waits, it
// must be called where blocking is allowed.
void UsbTransport::StopBulkReads(UsbPipe* pipe)
{
    pipe->readsStopping.store(true, std::memory_order_release);
    {
        Kernel::InStackQueuedLock guard(mCancelLock);
        // Set while the lock is held, so that a completion run from within CancelIrp recognises
        // its own thread.
        mCanceller.store(Kernel::CurrentThreadId(), std::memory_order_release);
        for (uint32_t i = 0; i < kTransferSlots; ++i)
            if (pipe->bulk[i] != nullptr && pipe->bulk[i]->irp != nullptr)
                Kernel::CancelIrp(pipe->bulk[i]->irp);
        mCanceller.store(nullptr, std::memory_order_release);
    }
    if (pipe->outstanding.load(std::memory_order_acquire) > 0)
        pipe->idleEvent.Wait();
    for (BulkTransfer*& transfer : pipe->bulk) {
        FreeBulkTransfer(transfer);
        transfer = nullptr;
    }
    // Cleared last, so that reads can be started on the pipe again.
    pipe->readsStopping.store(false, std::memory_order_release);
}

void UsbTransport::StopMidiTransfers()
{
    if (!mMidiReadsStarted)
        return;
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (NextPipe(pipe, index)) {
        if (IsMidiOutPipe(pipe)) {
            // Sends get up to a second to finish. After a timeout the pipe request is issued and
            // they get one more, so an output pipe holds up the stop for about two seconds at
            // most.
            if (pipe->sendsInFlight.load(std::memory_order_acquire) > 0 &&
                pipe->idleEvent.Wait(kDrainTimeout) == Kernel::StatusTimeout) {
                PipeRequest(pipe->info.pipeHandle, false);
                pipe->idleEvent.Wait(kDrainTimeout);
            }
        } else if (IsMidiInPipe(pipe)) {
            StopBulkReads(pipe);
        }
    }
    mMidiReadsStarted = false;
}

void UsbTransport::StopInterruptReads()
{
    if (!mInterruptReadsStarted)
        return;
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    // Takes in HID input pipes without reads as well; their slots are empty and their count is 0,
    // so nothing happens to them.
    while (NextPipe(pipe, index))
        if (pipe->format.hid && pipe->IsIn())
            StopBulkReads(pipe);
    mInterruptReadsStarted = false;
}

// The sender and the completion each hold a reference, and whichever finishes last frees the
// transfer. Neither can know which that is, because the sender may give up waiting first.
void UsbTransport::ReleaseBulkSend(BulkTransfer* transfer)
{
    if (transfer->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeBulkTransfer(transfer);
}

NtStatus UsbTransport::OnBulkWriteComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context)
{
    auto* transfer = static_cast<BulkTransfer*>(context);
    UsbPipe* pipe = transfer->pipe;
    UsbTransport* self = pipe->transport;
    // The status is stored before the event is set, because SendBulk reads it as soon as it wakes.
    transfer->status = irp->ioStatus.status;
    transfer->completion.Set();
    if (pipe->sendsInFlight.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pipe->idleEvent.Set();
    self->mOwner->ReleaseRemoveLock();
    // Comes last, as the transfer may be gone afterwards; the pipe and the transport were taken
    // from it at the top.
    ReleaseBulkSend(transfer);
    return Kernel::StatusMoreProcessingRequired;
}

// Sends at most one packet. At passive level it waits for the result; at a higher level, where it
// must not block, it returns after handing the packet over and a later failure is not reported.
NtStatus UsbTransport::SendBulk(UsbPipe* pipe, const uint8_t* bytes, uint32_t length)
{
    if (pipe == nullptr || length > pipe->info.maximumPacketSize)
        return Kernel::StatusInvalidParameter;
    // Counted before the allocation, so StopMidiTransfers sees the send from the start; the
    // failure path below takes the count back.
    if (pipe->sendsInFlight.fetch_add(1, std::memory_order_acq_rel) == 0)
        pipe->idleEvent.Clear();
    BulkTransfer* transfer = NewBulkTransfer(pipe, length, false);
    if (transfer == nullptr || !mOwner->AcquireRemoveLock()) {
        FreeBulkTransfer(transfer);
        if (pipe->sendsInFlight.fetch_sub(1, std::memory_order_acq_rel) == 1)
            pipe->idleEvent.Set();
        return Kernel::StatusInsufficientResources;
    }
    std::memcpy(transfer->data, bytes, length);
    transfer->bytesUsed = length;
    // Both references must exist before the call, since the completion may run inside CallDriver
    // and drop its own.
    transfer->references.store(2, std::memory_order_release);
    Kernel::Irp* irp = transfer->irp;
    Kernel::SetCompletionRoutine(irp, &UsbTransport::OnBulkWriteComplete, transfer, true, true, true);
    NtStatus status = Kernel::CallDriver(mOwner->LowerDevice(), irp);
    if (Kernel::CurrentIrql() == Kernel::PassiveLevel) {
        if (transfer->completion.Wait(kSendTimeout) == Kernel::StatusTimeout) {
            // The sender's reference keeps the IRP valid here even if the write completes at this
            // moment. The completion still runs and drops the other reference.
            Kernel::CancelIrp(irp);
            status = Kernel::StatusIoTimeout;
        } else {
            status = transfer->status;
        }
    } else if (status == Kernel::StatusPending) {
        status = Kernel::StatusSuccess;
    }
    ReleaseBulkSend(transfer);
    return status;
}

NtStatus UsbTransport::OnAsyncWriteComplete(Kernel::DeviceObject*, Kernel::Irp*, void* context)
{
    FreeBulkTransfer(static_cast<BulkTransfer*>(context));
    return Kernel::StatusMoreProcessingRequired;
}

// Picks the last HID output pipe it finds and does not wait. The bytes are copied, so the caller
// may reuse its buffer after the return.
NtStatus UsbTransport::SendRaw(const uint8_t* bytes, uint32_t length)
{
    UsbPipe* target = nullptr;
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (NextPipe(pipe, index))
        if (pipe->format.hid && !pipe->IsIn())
            target = pipe;
    if (target == nullptr)
        return Kernel::StatusUnsuccessful;
    if (length > target->info.maximumPacketSize)
        return Kernel::StatusInvalidParameter;
    BulkTransfer* transfer = NewBulkTransfer(target, length, false);
    if (transfer == nullptr)
        return Kernel::StatusInsufficientResources;
    std::memcpy(transfer->data, bytes, length);
    transfer->bytesUsed = length;
    Kernel::SetCompletionRoutine(transfer->irp, &UsbTransport::OnAsyncWriteComplete, transfer, true, true, true);
    // The completion frees the transfer, perhaps before this call returns, so it must not be
    // touched from here on.
    NtStatus status = Kernel::CallDriver(mOwner->LowerDevice(), transfer->irp);
    return status == Kernel::StatusPending ? Kernel::StatusSuccess : status;
}

} // namespace Streaming
