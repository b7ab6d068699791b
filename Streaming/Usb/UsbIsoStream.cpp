// The isochronous stream: one-frame transfers circulating in N slots on the audio
// pipes, explicit feedback reads, implicit feedback from the capture stream, the
// callback-delay measurement, and teardown.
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
constexpr uint32_t kFeedbackFrameStep = 7;
constexpr uint32_t kFirstFrameLead = 8;
constexpr int64_t kStopTimeout = 5 * 10'000'000LL; // 5 s
constexpr int32_t kDelayWindowFrames = 300'000;    // 300 s of frames
constexpr int32_t kSettleFrames = 5'000;
constexpr uint32_t kMaxRestarts = 12;

// Frame numbers wrap at 32 bits. The unsigned difference read as signed still gives the right
// order: FrameDiff(2, 0xFFFFFFFE) is 4. This holds while the two frames are less than 2^31 apart.
int32_t FrameDiff(uint32_t a, uint32_t b) { return int32_t(a - b); }

// Completions after which a transfer is not sent again.
bool EndsTransfers(NtStatus status)
{
    return status == Kernel::StatusCancelled || status == Kernel::StatusUnsuccessful ||
           status == Kernel::StatusAccessViolation || status == Kernel::StatusDeviceNotConnected ||
           status == Kernel::StatusNoSuchDevice;
}

bool EndsMasterTransfers(NtStatus status) { return EndsTransfers(status) || status == UsbdStatusDeviceGone; }

// Holds the cancel lock unless this completion runs inside StopStream's cancel,
// which holds it already on this thread.
class CancelLockScope {
public:
    CancelLockScope(Kernel::SpinLock& lock, const std::atomic<const void*>& canceller) : mLock(lock)
    {
        mOld = Kernel::RaiseIrql(std::max(Kernel::CurrentIrql(), Kernel::DispatchLevel));
        // A failed try means either that another processor holds the lock or that this very thread
        // does, in StopStream, whose cancel can complete a transfer synchronously. StopStream
        // publishes its thread in mCanceller while it cancels under the lock, and at dispatch
        // level the thread cannot change, so a match proves the second case. Spinning there would
        // deadlock.
        if (mLock.TryAcquireAtDpcLevel())
            return;
        if (canceller.load(std::memory_order_acquire) == Kernel::CurrentThreadId()) {
            mHeld = false;
            return;
        }
        mLock.AcquireAtDpcLevel();
    }
    ~CancelLockScope()
    {
        if (mHeld)
            mLock.ReleaseFromDpcLevel();
        Kernel::LowerIrql(mOld);
    }

private:
    Kernel::SpinLock& mLock;
    Kernel::Irql mOld;
    bool mHeld = true;
};
} // namespace

// Converts a device's feedback value to samples per second. The length picks the format: 3 bytes
// hold samples per 1 ms frame, 4 bytes samples per 125 microsecond microframe. The whole part must
// lie within 96 to 105 percent of the nominal rate, with both bounds rounded down, or the value is
// rejected and the outputs stay untouched. fractionIncrement is the measured rate modulo 1000,
// which PlanSlotFrames accumulates to decide when a frame gets an extra sample.
bool ParseFeedback(uint32_t rate, uint32_t value, uint32_t length, uint32_t& measuredRate, uint32_t& fractionIncrement)
{
    uint64_t r = rate;
    if (length == 3) {
        // 10.14 fixed point. At 44,100 Hz the whole part may be 42 to 46; 0x0B0666 gives whole 44
        // and fraction 1638, so the increment is 1638 * 1000 / 16384 = 99 and the rate 44,099. The
        // mask also drops the fourth byte, which OnFeedbackComplete reads whatever the length.
        uint32_t whole = (value >> 14) & 0x3FF, fraction = value & 0x3FFF;
        if (whole < r * 96 / 100'000 || whole > r * 105 / 100'000)
            return false;
        fractionIncrement = (fraction * 1000) >> 14;
        measuredRate = whole * 1000 + fractionIncrement;
        return true;
    }
    if (length == 4) {
        // 16.16 fixed point, with eight microframes to the frame. At 44,100 Hz the whole part must
        // be 5; 0x00058333 gives 40,000 plus 33587 * 8000 / 65536 = 4,099, so again 44,099 with an
        // increment of 99.
        uint32_t whole = value >> 16, fraction = value & 0xFFFF;
        if (whole < r * 96 / 800'000 || whole > r * 105 / 800'000)
            return false;
        measuredRate = whole * 8000 + uint32_t((uint64_t(fraction) * 8000) >> 16);
        fractionIncrement = measuredRate % 1000;
        return true;
    }
    return false;
}

uint32_t UsbTransport::MeasuredRate()
{
    Kernel::InStackQueuedLock guard(mSlotLock);
    return mMeasuredRate;
}

uint32_t UsbTransport::FractionIncrement()
{
    Kernel::InStackQueuedLock guard(mSlotLock);
    return mFractionIncrement;
}

uint32_t UsbTransport::RestartCount()
{
    Kernel::InStackQueuedLock guard(mSlotLock);
    return mRestartCount;
}

bool UsbTransport::FeedbackValid()
{
    Kernel::InStackQueuedLock guard(mSlotLock);
    return mFeedbackValid;
}

int32_t UsbTransport::ScheduleOffset()
{
    Kernel::InStackQueuedLock guard(mSlotLock);
    return mScheduleOffset;
}

// The exchange returns true to the one caller that actually ended the stream. Callers that test it
// before RaiseStreamError therefore report a failure once, even when several completions fail
// together.
bool UsbTransport::StopStreamingFlag() { return mStreaming.exchange(false, std::memory_order_acq_rel); }

void UsbTransport::RaiseStreamError()
{
    if (mStreamError != nullptr)
        mStreamError(mErrorContext);
}

uint32_t UsbTransport::ChannelOffsetOf(const UsbPipe* pipe) const
{
    uint32_t pipes = pipe->IsIn() ? mInDataPipes : mOutDataPipes;
    return pipes > 1 ? pipe->channelOffset / 2 : 0;
}

// --- plan ---------------------------------------------------------------------------------

void UsbTransport::ComputeStreamPlan()
{
    int32_t delay = GetCallbackDelay();
    // One frame per transfer makes this the queue's depth in milliseconds: a delay of 3 gives 10
    // transfers, and a delay of 8 or more takes kTransferSlots. A longer callback delay needs more
    // transfers queued ahead for the schedule to hold.
    mTransfersInFlight = delay >= 8 ? kTransferSlots : uint32_t(std::max(delay + 7, 2));
    mFramesPerTransfer = 1;
    mSamplesPerTransfer = mRate / 1000;
    // Whatever the device reports, a frame never carries more than its packets and
    // the engine's window hold, nor leaves the window feedback values are accepted in.
    uint64_t rate = mRate;
    uint32_t most = std::min<uint32_t>(uint32_t(rate * 105 / 100'000 + 1), MaxPacketSamples(mRate));
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (NextPipe(pipe, index)) {
        uint32_t frameBytes = pipe->format.BytesPerFrame();
        // A packet carries whole samples, so the division is made per packet and multiplied
        // afterwards: 8 packets of at most 32 bytes with 6 bytes per sample hold 8 * 5 = 40
        // samples, not 42.
        if (pipe->format.audioData && !pipe->IsIn() && frameBytes != 0)
            most = std::min(most, std::max<uint32_t>(pipe->format.packetsPerFrame, 1) *
                                      (pipe->info.maximumPacketSize / frameBytes));
    }
    Kernel::InStackQueuedLock guard(mSlotLock);
    mMaxFrameSamples = most;
    // At 48,000 Hz the bounds are 46 and 51 before the other limits cut the upper one. The lower
    // bound is pulled down with it because std::clamp in PlanSlotFrames requires its low end not
    // to exceed its high end.
    mMinFrameSamples = std::min(uint32_t(rate * 96 / 100'000), most);
}

// Chooses how many samples the slot's next frame carries. A frame size recorded from the capture
// stream is used if one is waiting; otherwise the base size is used and the fraction is carried
// forward. At 44,100 Hz the base is 44 and the increment 100, so every tenth frame has 45 samples
// and ten frames carry exactly 441.
void UsbTransport::PlanSlotFrames(uint32_t slot)
{
    // Under the slot lock.
    uint32_t base = mMeasuredRate / 1000;
    uint32_t samples = base;
    if (IsStreaming() && mImplicit.writeCount != mImplicit.readCount) {
        // Both ring counters keep counting up and are reduced modulo 1024 at each use, so unequal
        // counters mean unread entries.
        samples = mImplicit.counts[mImplicit.readCount % 1024];
        if (samples == 0)
            samples = base;
        ++mImplicit.readCount;
    } else {
        mFractionAccumulator += mFractionIncrement;
        if (mFractionAccumulator >= 1000) {
            ++samples;
            mFractionAccumulator -= 1000;
        }
    }
    if (mMaxFrameSamples != 0)
        samples = std::clamp(samples, mMinFrameSamples, mMaxFrameSamples);
    StreamSlot& s = mSlots[slot];
    s.frameSamples[0] = uint16_t(samples);
    s.frameCount = 1;
    s.plannedSamples = samples;
}

// --- transfers ------------------------------------------------------------------------------

IsoTransfer* UsbTransport::NewIsoTransfer(UsbPipe* pipe, uint32_t slot)
{
    void* memory = Kernel::AllocateZeroed(sizeof(IsoTransfer), kTransferTag);
    if (memory == nullptr)
        return nullptr;
    auto* transfer = new (memory) IsoTransfer{};
    transfer->urb = static_cast<UrbIsochTransfer*>(Kernel::AllocateZeroed(UrbIsochTransfer::SizeFor(mMaxPacketsPerTransfer), kUrbTag));
    transfer->irp = Kernel::AllocateIrp(StackSize());
    if (transfer->urb == nullptr || transfer->irp == nullptr) {
        FreeIsoTransfer(transfer);
        return nullptr;
    }
    transfer->slot = slot;
    transfer->pipe = pipe;
    transfer->startFrame = kAsap;
    // StopStream finds the master's transfers to cancel and free through this table. An entry has
    // to be cleared whenever its transfer is freed, or it would dangle.
    pipe->transfers[slot] = transfer;
    return transfer;
}

void UsbTransport::FreeIsoTransfer(IsoTransfer* transfer)
{
    if (transfer == nullptr)
        return;
    Kernel::FreePool(transfer->urb, kUrbTag);
    Kernel::FreeIrp(transfer->irp);
    transfer->~IsoTransfer();
    Kernel::FreePool(transfer, kTransferTag);
}

void UsbTransport::BuildFeedbackUrb(IsoTransfer* transfer)
{
    UsbPipe* pipe = transfer->pipe;
    UrbIsochTransfer* urb = transfer->urb;
    std::memset(urb, 0, UrbIsochTransfer::SizeFor(1));
    urb->hdr = {uint16_t(UrbIsochTransfer::SizeFor(1)), UrbIsochTransferFunction, 0};
    urb->pipeHandle = pipe->info.pipeHandle;
    urb->numberOfPackets = 1;
    urb->transferBuffer = pipe->FeedbackArea(transfer->slot);
    if (pipe->IsIn()) {
        urb->transferFlags = TransferDirectionIn;
        urb->transferBufferLength = 4;
    }
    if (transfer->startFrame == kAsap)
        urb->transferFlags |= StartIsoTransferAsap;
    else
        urb->startFrame = transfer->startFrame;
}

void UsbTransport::BuildDataUrb(IsoTransfer* transfer)
{
    UsbPipe* pipe = transfer->pipe;
    UrbIsochTransfer* urb = transfer->urb;
    const uint32_t slot = transfer->slot;
    StreamSlot plan, previous;
    {
        // Copied out under the lock so that mPacketBuffer below runs without it. The slots form a
        // ring: slot 0 follows the last one in use, and the callback is told the start and size of
        // the frame in the slot before.
        Kernel::InStackQueuedLock guard(mSlotLock);
        plan = mSlots[slot];
        previous = mSlots[slot == 0 ? mTransfersInFlight - 1 : slot - 1];
    }
    const uint32_t perFrame = std::max<uint32_t>(pipe->format.packetsPerFrame, 1);
    const uint32_t packets = std::min(plan.frameCount * perFrame, mMaxPacketsPerTransfer);
    std::memset(urb, 0, UrbIsochTransfer::SizeFor(packets));
    urb->hdr = {uint16_t(UrbIsochTransfer::SizeFor(packets)), UrbIsochTransferFunction, 0};
    urb->pipeHandle = pipe->info.pipeHandle;
    urb->numberOfPackets = packets;
    uint8_t* own = pipe->buffers[slot];
    void* buffer = own;
    IsoPacketDescriptor* packet = urb->Packets();

    if (pipe->IsIn()) {
        urb->transferFlags = TransferDirectionIn | ShortTransferOk;
        urb->transferBufferLength = packets * pipe->info.maximumPacketSize;
        for (uint32_t i = 0; i < packets; ++i)
            packet[i].offset = i * pipe->info.maximumPacketSize;
    } else {
        const uint32_t frameBytes = pipe->format.BytesPerFrame();
        uint32_t offset = 0, total = 0;
        for (uint32_t f = 0, i = 0; f < plan.frameCount && i < packets; ++f) {
            uint32_t left = f < 2 ? plan.frameSamples[f] : 0;
            total += left;
            // Spread the frame's samples over its packets as evenly as they go.
            for (uint32_t j = 0; j < perFrame && i < packets; ++j, ++i) {
                // The last packet takes what is left, so the sum matches the plan; the others take
                // an even share of the remainder, rounded up from about half. For 44 samples in 8
                // packets the sizes are 6, 6, 5, 6, 5, 6, 5, 5.
                uint32_t remaining = perFrame - j;
                uint32_t samples = j + 1 == perFrame ? left
                                                     : left / remaining + (left % remaining >= remaining / 2 ? 1 : 0);
                samples = std::min(samples, left);
                left -= samples;
                packet[i].offset = offset;
                packet[i].length = samples * frameBytes;
                offset += packet[i].length;
            }
        }
        urb->transferBufferLength = offset;
        // Priming transfers play silence from the pipe's own buffer and do not call mPacketBuffer.
        // That is why the same transfers are skipped for mBufferDone at completion.
        if (transfer->primeCount != 0) {
            std::memset(own, 0, size_t(pipe->bufferBytesPerFrame) * mBufferMultiplier);
        } else {
            if (mPacketBuffer != nullptr)
                mPacketBuffer(mBufferContext, transfer->startFrame, total, ChannelOffsetOf(pipe), &buffer, 0,
                              previous.startFrame, previous.plannedSamples);
            if (buffer == nullptr) {
                // Nothing to play from: send silence rather than no buffer at all.
                buffer = own;
                std::memset(own, 0, offset);
            }
        }
    }
    urb->transferBuffer = buffer;
    // Only the clock master may start as soon as possible; the other pipes always name a frame,
    // because they have to stay in step with it.
    if (pipe->clockMaster && transfer->startFrame == kAsap)
        urb->transferFlags |= StartIsoTransferAsap;
    else
        urb->startFrame = transfer->startFrame;
}

uint32_t UsbTransport::SamplesTakenFromSlot(const IsoTransfer* transfer)
{
    // completedCount has already been raised for this completion, while recordedCompletions is
    // raised by AdvanceSlot for whichever pipe gets there first. If it still lags, newestPlan
    // describes the transfer that just ended. If another pipe has advanced the slot, newestPlan is
    // already the next frame's and the finished one has moved to previousPlan.
    Kernel::InStackQueuedLock guard(mSlotLock);
    const StreamSlot& slot = mSlots[transfer->slot];
    return slot.recordedCompletions < transfer->pipe->completedCount[transfer->slot] ? slot.newestPlan
                                                                                      : slot.previousPlan;
}

// Plans the slot's next round once, however many pipes share it. The first pipe to finish a round
// finds recordedCompletions behind its own count and does the work; the others find it equal and
// keep the plan, so their next transfers use the same sample count and start frame. A pipe whose
// count is behind the record is a round late and changes nothing. The call must follow
// OnIsoTransferComplete, which needs the old plan and may still shift urb->startFrame.
NtStatus UsbTransport::AdvanceSlot(IsoTransfer* transfer)
{
    Kernel::InStackQueuedLock guard(mSlotLock);
    UsbPipe* pipe = transfer->pipe;
    const uint32_t s = transfer->slot;
    StreamSlot& slot = mSlots[s];
    uint32_t completed = pipe->completedCount[s];
    if (slot.recordedCompletions > completed)
        return Kernel::StatusInfoLengthMismatch;
    if (slot.recordedCompletions == completed)
        return Kernel::StatusSuccess;
    slot.recordedCompletions = completed;
    uint32_t perFrame = std::max<uint32_t>(pipe->format.feedback ? 1 : pipe->format.packetsPerFrame, 1);
    uint32_t transferFrames = std::max<uint32_t>(transfer->urb->numberOfPackets / perFrame, 1);
    // The next start is this one plus all frames in flight, taken before this slot's new plan
    // changes the total: with 10 one-frame transfers, a slot that ran at frame 1000 runs again at
    // 1010.
    uint32_t oldInFlight = mFramesInFlight;
    PlanSlotFrames(s);
    mFramesInFlight = mFramesInFlight + slot.frameCount - transferFrames;
    slot.previousPlan = slot.newestPlan;
    slot.newestPlan = slot.plannedSamples;
    uint32_t started = transfer->urb->startFrame;
    if (mStartFrameBase == 0)
        mStartFrameBase = started;
    transfer->startFrame = started;
    slot.startFrame = started + oldInFlight;
    return Kernel::StatusSuccess;
}

// --- completion processing -----------------------------------------------------------------

NtStatus UsbTransport::OnIsoTransferComplete(IsoTransfer* transfer)
{
    UsbPipe* pipe = transfer->pipe;
    Kernel::Irp* irp = transfer->irp;
    UrbIsochTransfer* urb = transfer->urb;
    if (irp == nullptr || urb == nullptr || pipe == nullptr)
        return Kernel::StatusUnsuccessful;
    const uint32_t s = transfer->slot;
    const bool in = pipe->IsIn();
    const uint32_t problem = in ? kInProblem : kOutProblem;
    NtStatus result = irp->ioStatus.status;
    if (!Kernel::IsSuccess(result) && IsStreaming())
        mStatusFlags.fetch_or(problem, std::memory_order_acq_rel);
    const UsbdStatus urbStatus = urb->hdr.status;
    if (result == Kernel::StatusNoSuchDevice || result == Kernel::StatusDeviceNotConnected ||
        urbStatus == UsbdStatusDeviceGone) {
        // The device is gone: the stream ends without a stream error.
        result = UsbdStatusDeviceGone;
        mStreaming.store(false, std::memory_order_release);
        mStatusFlags.fetch_or(problem, std::memory_order_acq_rel);
    } else if (urbStatus == UsbdStatusCanceled) {
        return irp->ioStatus.status;
    } else if (!UsbdSuccess(urbStatus)) {
        mStatusFlags.fetch_or(problem, std::memory_order_acq_rel);
        result = urbStatus;
    }

    const bool priming = transfer->primeCount != 0;
    // Outside priming, a transfer that completes while its own submission is still running, or
    // that missed its start frame, means the schedule is lost. The result becomes
    // StatusUnsuccessful, which EndsTransfers counts as final, and the stream error is raised by
    // the completion that ends the stream.
    if (!priming && (pipe->nesting[s].load(std::memory_order_acquire) != 0 || urbStatus == UsbdStatusBadStartFrame)) {
        if (StopStreamingFlag())
            RaiseStreamError();
        result = Kernel::StatusUnsuccessful;
    }

    const uint32_t perFrame = std::max<uint32_t>(pipe->format.packetsPerFrame, 1);
    const uint32_t frames = std::max<uint32_t>(urb->numberOfPackets / perFrame, 1);
    const uint32_t frameBytes = pipe->format.BytesPerFrame();

    if (IsStreaming() && priming) {
        uint32_t now = 0;
        bool known = Kernel::IsSuccess(GetCurrentFrame(now));
        Kernel::InStackQueuedLock guard(mSlotLock);
        if (mScheduleOffset < 0) {
            // A one-frame transfer for frame 1000 that completes in frame 1001 has the normal
            // lateness of 1 and shifts nothing. In frame 1004 the lateness is 4, and with 10
            // transfers the offset is 4 + 10 - 1 = 13. If the current frame cannot be read, the
            // normal case is assumed. StartStream's -1 marks that no transfer has been measured
            // yet.
            int32_t lateness = known ? FrameDiff(now, urb->startFrame) - int32_t(frames) + 1 : 1;
            if (mStartFrameBase == 0)
                mStartFrameBase = urb->startFrame;
            if (mCallbackDelay.load() == 0)
                mCallbackDelay.store(lateness);
            // A late first completion shifts the whole schedule by its lateness and a round.
            mScheduleOffset = lateness <= 1 ? 0 : lateness + int32_t(mTransfersInFlight) - 1;
        }
        // AdvanceSlot derives the slot's next start from this field, so shifting it here moves the
        // following round too.
        urb->startFrame += uint32_t(mScheduleOffset);
        if (transfer->startFrame != kAsap)
            transfer->startFrame += uint32_t(mScheduleOffset);
    }

    uint32_t now = 0;
    if (IsStreaming() && !priming && (in || mInDataPipes == 0) && Kernel::IsSuccess(GetCurrentFrame(now))) {
        int32_t lateness = FrameDiff(now, urb->startFrame) - int32_t(frames) + 1;
        bool broken = false;
        {
            Kernel::InStackQueuedLock guard(mSlotLock);
            const StreamSlot& slot = mSlots[s];
            bool advanced = slot.recordedCompletions >= pipe->completedCount[s];
            // If another pipe has already advanced the slot, its next start is known; otherwise it
            // is worked out from the frames in flight. It must lie at least two frames ahead: in
            // frame 1000, a start at 1001 is too late and 1002 is accepted.
            uint32_t next = advanced ? slot.startFrame : mFramesInFlight + transfer->startFrame;
            if (FrameDiff(next, now + 2) < 0) {
                broken = true;
            } else {
                if (pipe->clockMaster) {
                    // The counter starts at -5,000, so nothing is learned until the stream has
                    // settled. A greater lateness replaces the delay at once and restarts the
                    // window; a smaller one has to hold for 300,000 frames. With a delay of 3, a
                    // lateness of 5 makes it 5 immediately, and it falls to 2 only after a whole
                    // window whose maximum is 2. The window's maximum starts at 1, the lateness of
                    // a punctual completion.
                    mWindowCounter += int32_t(frames);
                    if (mWindowCounter >= 0) {
                        int32_t delay = mCallbackDelay.load();
                        if (lateness > delay) {
                            mCallbackDelay.store(lateness);
                            mWindowCounter = 0;
                            mWindowMaximum = 1;
                        } else {
                            mWindowMaximum = std::max(mWindowMaximum, lateness);
                            if (mWindowCounter >= kDelayWindowFrames) {
                                if (mWindowMaximum < delay)
                                    mCallbackDelay.store(mWindowMaximum);
                                mWindowCounter = 0;
                                mWindowMaximum = 1;
                            }
                        }
                    }
                }
                mScheduleOffset = lateness;
            }
        }
        if (broken) {
            // The next transfer of this slot could not be queued in time.
            if (StopStreamingFlag())
                RaiseStreamError();
            return Kernel::StatusUnsuccessful;
        }
    }

    if (!in) {
        uint32_t samples = frameBytes != 0 ? urb->transferBufferLength / frameBytes : 0;
        uint32_t channelOffset = ChannelOffsetOf(pipe);
        if (IsStreaming() && !priming) {
            if (samples == 0)
                mStatusFlags.fetch_or(kOutProblem, std::memory_order_acq_rel);
            uint32_t planned = SamplesTakenFromSlot(transfer);
            if (pipe->clockMaster) {
                mPosition.fetch_add(planned, std::memory_order_acq_rel);
                uint32_t flags = mStatusFlags.exchange(0, std::memory_order_acq_rel);
                if (mPeriodCallback != nullptr)
                    mPeriodCallback(mPeriodContext, urb->startFrame, samples, channelOffset, nullptr, flags, planned,
                                    GetCallbackDelay());
            }
        }
        if (!(priming && pipe->clockMaster) && mBufferDone != nullptr)
            mBufferDone(mBufferContext, urb->startFrame, samples, channelOffset, urb->transferBuffer);
        return result;
    }

    // Capture: make each frame's data contiguous, replace bad frames by silence, and
    // learn the device's clock from the frame sizes when there is no explicit feedback.
    auto* buffer = static_cast<uint8_t*>(urb->transferBuffer);
    const size_t capacity = size_t(pipe->bufferBytesPerFrame) * mBufferMultiplier;
    const IsoPacketDescriptor* packets = urb->Packets();
    uint32_t written = 0;
    bool badPacket = false;
    {
        Kernel::InStackQueuedLock guard(mSlotLock);
        // Frame sizes are recorded as a clock source only from the master, without valid explicit
        // feedback, from the last priming round on, and while the ring has room. The room test
        // keeps unread entries from being overwritten before PlanSlotFrames uses them.
        const bool recording = urb->numberOfPackets != 0 && pipe->clockMaster && !mFeedbackValid &&
                               mImplicit.writeCount - mImplicit.readCount < 1023 - mMaxPacketsPerTransfer &&
                               transfer->primeCount <= 1;
        for (uint32_t f = 0; f < frames && frameBytes != 0; ++f) {
            const uint32_t frameStart = written;
            bool bad = false;
            for (uint32_t j = 0; j < perFrame; ++j) {
                const uint32_t i = f * perFrame + j;
                if (i >= urb->numberOfPackets)
                    break;
                uint32_t length = packets[i].length;
                if (!UsbdSuccess(packets[i].status)) {
                    if (packets[i].status == UsbdStatusBadStartFrame)
                        result = UsbdStatusBadStartFrame;
                    bad = true;
                    length = 0;
                } else if (length == 0) {
                    bad = true;
                }
                if (bad || packets[i].offset + size_t(length) > capacity || written + size_t(length) > capacity)
                    break;
                // Source and destination can overlap, hence memmove. Two packets of 192 bytes at
                // offsets 0 and 200 end up at 0 and 192.
                std::memmove(buffer + written, buffer + packets[i].offset, length);
                written += length;
            }
            badPacket = badPacket || bad;
            uint32_t samples = (written - frameStart) / frameBytes;
            written = frameStart + samples * frameBytes;
            const uint32_t expected = mMeasuredRate / 1000;
            // With 48 samples expected, 46 to 50 are accepted. Adding 2 on the left instead of
            // subtracting it on the right avoids wrapping below zero. A frame outside this range,
            // or with a bad packet, becomes silence of the nominal length, with its own fraction
            // accumulator so that at 44,100 Hz a run of replaced frames still averages 44.1
            // samples.
            if (!bad && samples + 2 >= expected && samples <= expected + 2) {
                mCaptureFractionAccumulator = 0;
            } else {
                samples = mRate / 1000;
                mCaptureFractionAccumulator += mFractionIncrement;
                if (mCaptureFractionAccumulator >= 1000) {
                    ++samples;
                    mCaptureFractionAccumulator -= 1000;
                }
                samples = std::min<uint32_t>(samples, uint32_t((capacity - frameStart) / frameBytes));
                std::memset(buffer + frameStart, 0, size_t(samples) * frameBytes);
                written = frameStart + samples * frameBytes;
            }
            if (recording) {
                ImplicitFeedback& ring = mImplicit;
                // sum covers the last sumCount entries, at most 1023. With 1024 places the oldest
                // of them is still in the ring when it is subtracted, just before the new size is
                // added.
                if (ring.sumCount == 1023)
                    ring.sum -= ring.counts[(ring.writeCount - 1023) % 1024];
                else
                    ++ring.sumCount;
                ring.counts[ring.writeCount % 1024] = uint16_t(samples);
                ring.sum += samples;
                ++ring.writeCount;
            }
        }
        if (badPacket) {
            mStatusFlags.fetch_or(kInProblem, std::memory_order_acq_rel);
        } else if (recording && mImplicit.sumCount > 15) {
            // The average size over at least 16 frames times 1000 gives the rate: 16 frames
            // totalling 706 samples give 44,125 and an increment of 125. Fewer frames would make
            // the estimate jump with each size.
            uint64_t measured = uint64_t(mImplicit.sum) * 1000 / mImplicit.sumCount;
            // A device that walks its frame sizes out of the window explicit feedback
            // is held to does not get to steer the packet sizes there either.
            if (measured >= uint64_t(mRate) * 96 / 100 && measured <= uint64_t(mRate) * 105 / 100) {
                mMeasuredRate = uint32_t(measured);
                mFractionIncrement = mMeasuredRate % 1000;
            }
        }
    }
    if (IsStreaming() && !priming) {
        uint32_t samples = frameBytes != 0 ? written / frameBytes : 0;
        // With playback pipes present, planned is what the playback side took for this frame;
        // without them it equals the captured count. Unlike playback, every capture pipe makes the
        // period callback, while the clock master alone moves the position.
        uint32_t planned = mOutDataPipes > 0 ? SamplesTakenFromSlot(transfer) : samples;
        if (pipe->clockMaster)
            mPosition.fetch_add(samples, std::memory_order_acq_rel);
        uint32_t flags = mStatusFlags.exchange(0, std::memory_order_acq_rel);
        if (mPeriodCallback != nullptr)
            mPeriodCallback(mPeriodContext, urb->startFrame, samples, ChannelOffsetOf(pipe), buffer, flags, planned,
                            GetCallbackDelay());
    }
    return result;
}

// --- completion routines --------------------------------------------------------------------

void UsbTransport::RetireMasterTransfer(IsoTransfer* transfer)
{
    Kernel::Irp* irp;
    {
        CancelLockScope lock(mCancelLock, mCanceller);
        // Detached under the cancel lock so that StopStream's cancel loop either reaches the IRP
        // before it is freed or finds null. The free itself can then happen outside the lock.
        irp = transfer->irp;
        transfer->irp = nullptr;
    }
    // The transfer and its URB stay for StopStream, which frees them once the pipe is idle.
    Kernel::FreeIrp(irp);
    // Read before PipeTransferDone, which can let StopStream's wait end and the transfer be freed.
    // From there on the transfer must not be touched.
    UsbPipe* pipe = transfer->pipe;
    PipeTransferDone(pipe);
    mOwner->ReleaseRemoveLock();
}

NtStatus UsbTransport::OnMasterDataComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context)
{
    auto* transfer = static_cast<IsoTransfer*>(context);
    UsbPipe* pipe = transfer->pipe;
    UsbTransport* self = pipe->transport;
    if (irp != transfer->irp)
        return Kernel::StatusMoreProcessingRequired;
    const uint32_t s = transfer->slot;
    {
        Kernel::InStackQueuedLock guard(self->mSlotLock);
        // Raised before processing, because SamplesTakenFromSlot and AdvanceSlot compare this
        // count with recordedCompletions to tell whether the slot has moved on.
        ++pipe->completedCount[s];
    }
    self->mLastMasterCompletion.store(Now100ns(), std::memory_order_release);
    NtStatus status = self->OnIsoTransferComplete(transfer);

    if (EndsMasterTransfers(status) || !self->IsStreaming() || transfer->urb == nullptr ||
        pipe->outstanding.load(std::memory_order_acquire) <= 0) {
        self->RetireMasterTransfer(transfer);
    } else {
        self->AdvanceSlot(transfer);
        bool joined = true;
        if (transfer->primeCount == 1) {
            // The last priming round is done: the other audio pipes join this slot.
            UsbPipe* other = nullptr;
            uint32_t index = 0;
            while (joined && self->NextPipe(other, index)) {
                if (other == pipe || !other->format.audioData)
                    continue;
                IsoTransfer* join = self->NewIsoTransfer(other, s);
                if (join == nullptr) {
                    joined = false;
                    break;
                }
                {
                    Kernel::InStackQueuedLock guard(self->mSlotLock);
                    // Taking over the master's count puts the new pipe in the same round, so that
                    // AdvanceSlot's comparison works from its first completion. The start frame is
                    // shared too, and must be set before BuildDataUrb copies it into the URB.
                    other->completedCount[s] = pipe->completedCount[s];
                    join->startFrame = self->mSlots[s].startFrame;
                }
                self->BuildDataUrb(join);
                if (!Kernel::IsSuccess(self->Submit(join, &UsbTransport::OnDataComplete, &other->nesting[s], false))) {
                    other->transfers[s] = nullptr;
                    FreeIsoTransfer(join);
                    joined = false;
                }
            }
        }
        if (!joined) {
            // Without its joining pipes this slot leaves the schedule.
            self->RetireMasterTransfer(transfer);
        } else {
            // Dropping to 0 before BuildDataUrb switches the transfer from silence to real data.
            // With two rounds, the first completion goes from 2 to 1 and sends silence again; the
            // second submits the joining pipes, reaches 0 and asks mPacketBuffer for samples.
            if (transfer->primeCount != 0)
                --transfer->primeCount;
            {
                Kernel::InStackQueuedLock guard(self->mSlotLock);
                transfer->startFrame = self->mSlots[s].startFrame;
            }
            Kernel::ReuseIrp(irp, Kernel::StatusSuccess);
            self->BuildDataUrb(transfer);
            if (Kernel::IsSuccess(self->Submit(transfer, &UsbTransport::OnMasterDataComplete, &pipe->nesting[s], true)))
                self->mOwner->ReleaseRemoveLock(); // one acquisition per transfer in flight
            else
                self->RetireMasterTransfer(transfer);
        }
    }
    self->mPacingEvent.Set();
    // The IRP belongs to this driver, so this status stops the I/O manager from processing it
    // further after it was reused or freed.
    return Kernel::StatusMoreProcessingRequired;
}

NtStatus UsbTransport::OnDataComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context)
{
    auto* transfer = static_cast<IsoTransfer*>(context);
    UsbPipe* pipe = transfer->pipe;
    UsbTransport* self = pipe->transport;
    if (irp != transfer->irp)
        return Kernel::StatusMoreProcessingRequired;
    const uint32_t s = transfer->slot;
    {
        Kernel::InStackQueuedLock guard(self->mSlotLock);
        ++pipe->completedCount[s];
    }
    NtStatus status = self->OnIsoTransferComplete(transfer);
    self->AdvanceSlot(transfer);
    pipe->transfers[s] = nullptr;
    FreeIsoTransfer(transfer);
    if (!EndsTransfers(status) && self->IsStreaming()) {
        IsoTransfer* next = self->NewIsoTransfer(pipe, s);
        if (next != nullptr) {
            {
                Kernel::InStackQueuedLock guard(self->mSlotLock);
                next->startFrame = self->mSlots[s].startFrame;
            }
            self->BuildDataUrb(next);
            if (!Kernel::IsSuccess(self->Submit(next, &UsbTransport::OnDataComplete, &pipe->nesting[s], false))) {
                pipe->transfers[s] = nullptr;
                FreeIsoTransfer(next);
            }
        }
    }
    // Given back after the next submission, so the pipe's outstanding count does not pass through
    // zero between two transfers and wake StopStream early.
    self->PipeTransferDone(pipe);
    self->mOwner->ReleaseRemoveLock();
    return Kernel::StatusMoreProcessingRequired;
}

NtStatus UsbTransport::OnFeedbackComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context)
{
    auto* transfer = static_cast<IsoTransfer*>(context);
    UsbPipe* pipe = transfer->pipe;
    UsbTransport* self = pipe->transport;
    if (irp != transfer->irp)
        return Kernel::StatusMoreProcessingRequired;
    const uint32_t s = transfer->slot;
    UrbIsochTransfer* urb = transfer->urb;
    NtStatus status = irp->ioStatus.status;
    if (Kernel::IsSuccess(status))
        status = urb->hdr.status;
    if (Kernel::IsSuccess(status))
        status = urb->Packets()[0].status;
    bool stopping = EndsTransfers(status);
    if (!stopping && pipe->nesting[s].load(std::memory_order_acquire) > 4) {
        // Completions nest inside their own submissions: the stack would grow without end.
        self->StopStreamingFlag();
        status = Kernel::StatusCancelled;
        stopping = true;
        self->RaiseStreamError();
    }
    const uint32_t length = urb->Packets()[0].length;
    const uint32_t value = ReadLe32(pipe->FeedbackArea(s));
    bool restart = false;
    uint32_t nextFrame;
    {
        Kernel::InStackQueuedLock guard(self->mSlotLock);
        ++pipe->completedCount[s];
        uint32_t& next = pipe->format.nextFeedbackFrame;
        uint32_t measured = 0, increment = 0;
        if (Kernel::IsSuccess(status) && (length == 3 || length == 4) &&
            ParseFeedback(self->mRate, value, length, measured, increment)) {
            self->mRestartCount = 0;
            self->mFeedbackErrorCount = 0;
            self->mFeedbackValid = true;
            self->mMeasuredRate = measured;
            self->mFractionIncrement = increment;
            // Both reads take their frames from this shared number. If the first valid value came
            // from frame 1000, the next read goes to 1007 and the one after to 1014.
            next = (next == kAsap ? urb->startFrame : next) + pipe->format.feedbackFrameStep;
        } else if (self->IsStreaming() && !stopping) {
            ++self->mFeedbackErrorCount;
            // Once a value has fixed the schedule, a failed read just moves on a step. Before
            // that, a restart becomes due when an error status arrives with more than 10 failures
            // counted, or once a read started more than 10 frames after the stream's base frame.
            if (next != kAsap) {
                next += pipe->format.feedbackFrameStep;
            } else if (!self->mIgnoreFeedbackErrors) {
                bool due = (!Kernel::IsSuccess(status) && self->mFeedbackErrorCount > 10) ||
                           (self->mStartFrameBase != 0 && FrameDiff(urb->startFrame, self->mStartFrameBase) > 10);
                if (due) {
                    self->mFeedbackValid = false;
                    // The count outlives the stream, so repeated restarts add up: 12 are granted,
                    // then 13 marks that no more will be asked for. A valid feedback value sets it
                    // back to 0.
                    if (self->mRestartCount < kMaxRestarts) {
                        ++self->mRestartCount;
                        restart = true;
                    } else if (self->mRestartCount == kMaxRestarts) {
                        self->mRestartCount = kMaxRestarts + 1; // restarts given up
                    }
                }
            }
        }
        nextFrame = next;
    }
    if (restart && self->StopStreamingFlag())
        self->RaiseStreamError();

    pipe->transfers[s] = nullptr;
    FreeIsoTransfer(transfer);
    if (self->IsStreaming() && !stopping) {
        IsoTransfer* again = self->NewIsoTransfer(pipe, s);
        if (again != nullptr) {
            again->startFrame = nextFrame;
            self->BuildFeedbackUrb(again);
            if (!Kernel::IsSuccess(self->Submit(again, &UsbTransport::OnFeedbackComplete, &pipe->nesting[s], false))) {
                pipe->transfers[s] = nullptr;
                FreeIsoTransfer(again);
            }
        }
    }
    self->PipeTransferDone(pipe);
    self->mOwner->ReleaseRemoveLock();
    return Kernel::StatusMoreProcessingRequired;
}

// --- start and stop ---------------------------------------------------------------------------

void UsbTransport::ResetStreamState()
{
    {
        Kernel::InStackQueuedLock guard(mSlotLock);
        mFractionAccumulator = 0;
        mCaptureFractionAccumulator = 0;
        mMeasuredRate = mRate;
        mFractionIncrement = mRate % 1000;
    }
    mPosition.store(0, std::memory_order_release);
    Kernel::InStackQueuedLock guard(mPipeListLock);
    mStreamingPipeCount = 0;
    for (uint32_t i = 0; i < mPipeCount; ++i) {
        UsbPipe* pipe = mPipes[i];
        if (!pipe->format.audioData)
            continue;
        ++mStreamingPipeCount;
        pipe->outstanding.store(0, std::memory_order_release);
        pipe->clockMaster = 0;
        pipe->transport = this;
        pipe->idleEvent.Clear();
        pipe->submittedCount.store(0, std::memory_order_relaxed);
        pipe->nextSlot = kAsap;
        std::fill(std::begin(pipe->transfers), std::end(pipe->transfers), nullptr);
        if (!pipe->IsIn())
            for (uint8_t* buffer : pipe->buffers)
                if (buffer != nullptr)
                    std::memset(buffer, 0, size_t(pipe->bufferBytesPerFrame) * mBufferMultiplier);
    }
}

void UsbTransport::ResetStreamPipes()
{
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (NextPipe(pipe, index))
        if (pipe->format.audioData || pipe->format.feedback)
            PipeRequest(pipe->info.pipeHandle, true);
}

NtStatus UsbTransport::SetCallbacksAndStart(PacketBufferCallback packetBuffer, BufferDoneCallback bufferDone,
                                            void* bufferContext, PeriodCallback period, void* periodContext,
                                            StreamErrorCallback streamError, void* errorContext, uint32_t primeHint)
{
    mPacketBuffer = packetBuffer;
    mBufferDone = bufferDone;
    mBufferContext = bufferContext;
    mPeriodCallback = period;
    mPeriodContext = periodContext;
    mStreamError = streamError;
    mErrorContext = errorContext;
    mPrimeHint = primeHint;
    return StartStream();
}

NtStatus UsbTransport::StartStream()
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    {
        Kernel::InStackQueuedLock guard(mSlotLock);
        mScheduleOffset = -1;
        mWindowCounter = -kSettleFrames;
        mWindowMaximum = 1;
        mFeedbackValid = false;
    }
    mStarting.store(true, std::memory_order_release);
    ResetStreamState();
    ResetStreamPipes();
    NtStatus status = Kernel::StatusSuccess;

    if (mExplicitFeedback) {
        UsbPipe* feedback = FindFeedbackPipe();
        {
            Kernel::InStackQueuedLock guard(mSlotLock);
            if (mFeedbackErrorCount > 10000)
                mRestartCount = 0;
            mFeedbackErrorCount = 0;
            mStartFrameBase = 0;
        }
        mFeedbackTransfersInFlight = 2;
        if (feedback == nullptr) {
            status = Kernel::StatusInvalidParameter;
        } else {
            feedback->transport = this;
            // Starting at 1 keeps the count from reaching zero when the first read completes
            // before the second is submitted. PipeTransferDone below takes this extra count away
            // again, and also does so when no read was submitted.
            feedback->outstanding.store(1, std::memory_order_release); // guard
            feedback->idleEvent.Clear();
            feedback->submittedCount.store(0, std::memory_order_relaxed);
            feedback->nextSlot = kAsap;
            std::fill(std::begin(feedback->transfers), std::end(feedback->transfers), nullptr);
            feedback->format.feedbackFrameStep = kFeedbackFrameStep;
            feedback->format.nextFeedbackFrame = kAsap;
            // Both reads are allocated and built before either is sent, so a failed allocation can
            // free them with nothing in flight; a null entry is ignored by FreeIsoTransfer.
            IsoTransfer* reads[2] = {};
            for (uint32_t s = 0; s < mFeedbackTransfersInFlight; ++s) {
                feedback->completedCount[s] = 0;
                feedback->nesting[s].store(0);
                reads[s] = NewIsoTransfer(feedback, s);
                if (reads[s] == nullptr) {
                    status = Kernel::StatusInsufficientResources;
                    break;
                }
                BuildFeedbackUrb(reads[s]);
            }
            if (Kernel::IsSuccess(status)) {
                mStreaming.store(true, std::memory_order_release);
                for (uint32_t s = 0; s < mFeedbackTransfersInFlight && IsStreaming(); ++s)
                    if (!Kernel::IsSuccess(Submit(reads[s], &UsbTransport::OnFeedbackComplete, &feedback->nesting[s], false))) {
                        feedback->transfers[s] = nullptr;
                        FreeIsoTransfer(reads[s]);
                    }
            } else {
                for (uint32_t s = 0; s < mFeedbackTransfersInFlight; ++s) {
                    feedback->transfers[s] = nullptr;
                    FreeIsoTransfer(reads[s]);
                }
            }
            PipeTransferDone(feedback);
        }
    }

    UsbPipe* master = FindClockMasterPipe();
    if (master != nullptr && master->format.audioData && Kernel::IsSuccess(status)) {
        {
            Kernel::InStackQueuedLock guard(mSlotLock);
            mImplicit.writeCount = mImplicit.readCount = mImplicit.sum = mImplicit.sumCount = 0;
        }
        ComputeStreamPlan();
        master->clockMaster = 1;
        uint32_t frame = 0;
        GetCurrentFrame(frame);
        frame += kFirstFrameLead;
        // Rounded up to whole rounds: a hint of 20 with 8 transfers gives 19 / 8 + 1 = 3 rounds of
        // silence, and a hint of 8 or less gives one.
        uint32_t rounds = mPrimeHint > mTransfersInFlight ? (mPrimeHint - 1) / mTransfersInFlight + 1 : 1;
        {
            Kernel::InStackQueuedLock guard(mSlotLock);
            mStartFrameBase = frame;
            mFramesInFlight = 0;
        }
        for (uint32_t i = 0; i < mTransfersInFlight; ++i) {
            {
                Kernel::InStackQueuedLock guard(mSlotLock);
                mSlots[i] = {};
                master->completedCount[i] = 0;
                mSlots[i].startFrame = frame;
                PlanSlotFrames(i);
                mSlots[i].newestPlan = mSlots[i].plannedSamples;
            }
            master->nesting[i].store(0);
            IsoTransfer* transfer = NewIsoTransfer(master, i);
            if (transfer == nullptr) {
                // The transfers built so far stay in the master's table, where StopStream at the
                // end of this method frees them.
                status = Kernel::StatusInsufficientResources;
                break;
            }
            transfer->startFrame = frame;
            transfer->primeCount = rounds;
            BuildDataUrb(transfer);
            Kernel::InStackQueuedLock guard(mSlotLock);
            // Slots start back to back: from current frame 1000, slot 0 gets 1008, slot 1 gets
            // 1009 and so on. The total in mFramesInFlight is the distance from a slot's start to
            // its next one.
            frame += mSlots[i].frameCount;
            mFramesInFlight += mSlots[i].frameCount;
        }
        if (Kernel::IsSuccess(status)) {
            mStatusFlags.store(0, std::memory_order_release);
            // Set before the first Submit, because a completion that finds the stream not running
            // retires its transfer.
            mStreaming.store(true, std::memory_order_release);
            for (uint32_t i = 0; i < mTransfersInFlight; ++i) {
                if (!IsStreaming()) {
                    status = Kernel::StatusUnsuccessful;
                    break;
                }
                NtStatus sent = Submit(master->transfers[i], &UsbTransport::OnMasterDataComplete, &master->nesting[i], false);
                if (!Kernel::IsSuccess(sent)) {
                    status = sent;
                    StopStreamingFlag();
                    break;
                }
            }
        }
    }

    if (!IsStreaming() && Kernel::IsSuccess(status))
        status = Kernel::StatusUnsuccessful;
    mStarting.store(false, std::memory_order_release);
    // A start that failed part way leaves nothing running or allocated behind it.
    if (!Kernel::IsSuccess(status))
        StopStream();
    return status;
}

void UsbTransport::WaitIdle(UsbPipe* pipe, int64_t timeout100ns, bool& timedOut)
{
    timedOut = false;
    if (pipe->outstanding.load(std::memory_order_acquire) > 0)
        timedOut = pipe->idleEvent.Wait(timeout100ns) == Kernel::StatusTimeout;
}

void UsbTransport::StopStream()
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    // Cleared first so that completions from here on retire their transfers instead of sending
    // them again.
    mStreaming.store(false, std::memory_order_release);
    UsbPipe* master = FindClockMasterPipe();
    if (master != nullptr && master->clockMaster) {
        {
            Kernel::InStackQueuedLock guard(mCancelLock);
            // CancelIrp can run the completion routine on this thread, which then needs the lock
            // held here; CancelLockScope recognises that case by this value. The wait comes after
            // the lock is released, as completions on other processors need it to retire.
            mCanceller.store(Kernel::CurrentThreadId(), std::memory_order_release);
            for (IsoTransfer* transfer : master->transfers)
                if (transfer != nullptr && transfer->irp != nullptr)
                    Kernel::CancelIrp(transfer->irp);
            mCanceller.store(nullptr, std::memory_order_release);
        }
        bool timedOut;
        WaitIdle(master, kStopTimeout, timedOut);
        // After a timeout the transfers stay allocated, since the USB stack may still write to
        // them.
        if (!timedOut)
            for (IsoTransfer*& transfer : master->transfers) {
                FreeIsoTransfer(transfer);
                transfer = nullptr;
            }
    }
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (NextPipe(pipe, index)) {
        bool timedOut;
        if (pipe != master && pipe->format.audioData) {
            // These transfers are not cancelled here; each one is freed in OnDataComplete, and
            // with mStreaming clear no new one follows, so the count runs down by itself.
            WaitIdle(pipe, kStopTimeout, timedOut);
        } else if (pipe->format.feedback && mExplicitFeedback) {
            if (Kernel::CurrentIrql() == Kernel::PassiveLevel)
                PipeRequest(pipe->info.pipeHandle, false);
            WaitIdle(pipe, kStopTimeout, timedOut);
        }
    }
}

} // namespace Streaming
