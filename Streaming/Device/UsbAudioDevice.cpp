/*
 * Runs one USB audio device: starts and stops its transport, audio stream and MIDI reads, carries
 * packets between transport and engine, and answers questions on rates, latencies, clock and
 * firmware. Stream and MIDI control that arrives above PASSIVE_LEVEL goes through QueueWork and
 * comes back in OnWork, where it can take mStartStopMutex. Atomic pending flags and mMidiState
 * keep the same request from being queued twice. Start has to configure the transport before
 * anything can stream; Stop ends audio and MIDI first and releases the transport last.
 */
#include "Streaming/Device/UsbAudioDevice.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelRegistry.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/String.h"
#include "Platform/Kernel/Time.h"
#include "Platform/Kernel/Timer.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Product/DeviceModel.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using Kernel::NtStatus;

namespace {
constexpr uint32_t kWorkTag = Kernel::MakeTag('Q', 'u', 'e', 'u');
constexpr uint32_t kMergeTag = Kernel::MakeTag('M', 'r', 'g', 'e');
constexpr uint32_t kSettingsTag = Kernel::MakeTag('T', 'r', 'p', 't');
// A stop without keep that comes sooner than this after the last start is refused with 3.
constexpr uint64_t kMinimumRunMs = 101;
constexpr uint8_t kClockEntityBase = 0x29;
constexpr uint16_t kClockValidControl = 0x0200;
// The one request code that DeviceRequest lets through.
constexpr uint32_t kClassInterfaceRequestCode = 0x1000;

// Tells whether the caller may take a mutex, wait or use the registry. Where this is true, the
// methods queue a work item or give up.
bool AbovePassive() { return Kernel::CurrentIrql() > Kernel::PassiveLevel; }
} // namespace

// One deferred call, freed by OnWork together with its item. What argument holds depends on type:
// the kind of stream control for Stream, milliseconds to wait for StartAfterSettle, the request
// for RequestStream. SelectRate uses formatSet and rateIndex instead.
struct UsbAudioDevice::WorkRecord {
    Kernel::WorkItem* item;
    UsbAudioDevice* device;
    WorkType type;
    uint32_t argument;
    bool flag;
    int32_t formatSet;
    uint32_t rateIndex;
};

// settleDelayMs is how long a start must wait after a rate change; 0 turns the wait off.
UsbAudioDevice::UsbAudioDevice(ProductDevice& product, ProductDeviceOwner* owner, uint32_t settleDelayMs)
    : mProduct(product),
      mOwner(owner),
      mEngine(*this),
      mHub(this, &product),
      mSettleDelayMs(settleDelayMs),
      mMidiWriter(mTransport),
      mMidiPump(mHub, mMidiWriter),
      mMidiTimer(owner, &UsbAudioDevice::OnMidiPump, this)
{
    mTransport.Initialize(owner);
}

UsbAudioDevice::~UsbAudioDevice()
{
    // The timer's callback gets this object as its context, so the timer is cancelled before the
    // members go.
    mMidiTimer.Cancel();
    FreeMergeSlots();
}

uint64_t UsbAudioDevice::MillisecondsNow() const
{
    // Ticks times the tick length in 100 ns units, brought to milliseconds: at 156,250 units a
    // tick, 64 ticks give 1000. Multiplying first keeps the fraction of a millisecond in each
    // tick. The clock moves only once per tick, so short intervals are coarse.
    return Kernel::QueryTickCount() * Kernel::TickIncrement / 10'000;
}

// --- work items ---------------------------------------------------------------------------

bool UsbAudioDevice::QueueWork(WorkType type, uint32_t argument, bool flag, int32_t formatSet, uint32_t rateIndex)
{
    // The remove lock is held until the end of OnWork, so the device stays while work is queued.
    // Both failure paths below are covered by the one null test on item, and they give the lock
    // back.
    if (!mOwner->AcquireRemoveLock())
        return false;
    auto* record = static_cast<WorkRecord*>(Kernel::AllocateZeroed(sizeof(WorkRecord), kWorkTag));
    Kernel::WorkItem* item = record != nullptr ? Kernel::AllocateWorkItem() : nullptr;
    if (item == nullptr) {
        Kernel::FreePool(record, kWorkTag);
        mOwner->ReleaseRemoveLock();
        return false;
    }
    *record = {item, this, type, argument, flag, formatSet, rateIndex};
    // From here the record belongs to OnWork, which may run and free it before this call returns,
    // so it is not touched again.
    Kernel::QueueWorkItem(item, &UsbAudioDevice::OnWork, record);
    return true;
}

// Work items run at PASSIVE_LEVEL, so the control methods called from here take their direct path
// and can use the mutex.
void UsbAudioDevice::OnWork(void* context)
{
    auto* record = static_cast<WorkRecord*>(context);
    UsbAudioDevice* self = record->device;
    switch (record->type) {
    case WorkType::Stream: {
        // The flag falls before ControlStream is called: a start or restart that still found its
        // own flag set would be turned away as already pending.
        const uint32_t type = record->argument;
        (type == kStreamStop ? self->mStopPending : type == kStreamStart ? self->mStartPending : self->mRestartPending)
            .store(false);
        if (self->mOwner->IsStarted() && self->ControlStream(type, record->flag) == 3)
            DelayMs(100); // a stop too soon after the start; the next period asks again
        break;
    }
    case WorkType::StartAfterSettle:
        // mStartPending stays set through the wait, so further starts are refused meanwhile and no
        // second wait is queued.
        DelayMs(record->argument);
        {
            Kernel::MutexGuard guard(self->mStartStopMutex);
            // Moves the rate change back by the whole settle delay, so that the coarse clock
            // cannot make the start below find time left and wait again. The minimum stops the
            // unsigned value at 0: 300 less a delay of 500 gives 0.
            self->mLastRateChangeMs -= std::min<uint64_t>(self->mLastRateChangeMs, self->mSettleDelayMs);
        }
        self->mStartPending.store(false);
        if (self->mOwner->IsStarted())
            self->ControlStream(kStreamStart, false);
        break;
    case WorkType::RequestStream:
        if (self->mOwner->IsStarted())
            self->RequestStream(record->argument);
        break;
    case WorkType::SelectRate:
        self->SelectRate(record->formatSet, record->rateIndex);
        break;
    case WorkType::Midi: {
        Kernel::MutexGuard guard(self->mStartStopMutex);
        const auto state = MidiState(self->mMidiState.load());
        // The state decides what is done, not the item. If a start and then a stop are queued
        // before either runs, the first item finds Stopping and stops, and the second finds Idle
        // and does nothing.
        if (state == MidiState::Starting) {
            self->StartMidi();
            self->mMidiState.store(uint32_t(MidiState::Running));
        } else if (state == MidiState::Stopping) {
            self->StopMidi();
            self->mMidiState.store(uint32_t(MidiState::Idle));
        }
        break;
    }
    }
    // Once the lock is released the device may go, so only the record and its item are used after
    // this.
    self->mOwner->ReleaseRemoveLock();
    Kernel::FreeWorkItem(record->item);
    Kernel::FreePool(record, kWorkTag);
}

// --- start and stop -------------------------------------------------------------------------

NtStatus UsbAudioDevice::PrepareHardware()
{
    // Loads the callback delay kept from an earlier run, or the default. GetCallbackDelay reports
    // the transport's value only after mPrepared is set.
    mTransport.SetCallbackDelay(int32_t(ReadSettings()));
    mPrepared = true;
    return Kernel::StatusSuccess;
}

uint32_t UsbAudioDevice::GetCallbackDelay()
{
    // Only meaningful once prepared; before that the default stands in.
    const int32_t delay = mTransport.GetCallbackDelay();
    // A delay of zero or less also yields the default.
    return mPrepared && delay > 0 ? uint32_t(delay) : kDefaultCallbackDelay;
}

NtStatus UsbAudioDevice::Start(const UsbProductSettings& settings)
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    if (IsConfigured())
        return Kernel::StatusSuccess;
    // Makes the next rate selection go to the device even when the transport already reports that
    // rate.
    mRateReapply = true;
    const NtStatus status = mTransport.Configure(settings);
    // Set before the resuming below, because ControlStream and StartMidi refuse to work on a
    // device that is not configured.
    mConfigured.store(Kernel::IsSuccess(status));
    if (!Kernel::IsSuccess(status))
        return status;
    // The transport lets its descriptors go at every stop; what the device said of
    // itself stays known to handles that outlive it.
    if (const uint8_t* descriptor = mTransport.DeviceDescriptor()) {
        std::copy(descriptor, descriptor + sizeof(mDeviceDescriptor), mDeviceDescriptor);
        mDeviceDescriptorHeld = true;
    }
    if (IsStreaming()) {
        // The stream ran before a stop that kept it: it resumes, marked as a break.
        mRateChanged.store(true);
        ControlStream(kStreamRestart, false);
    }
    const auto state = MidiState(mMidiState.load());
    // Stop leaves mMidiState as it was, so Running here stands for reads that the stop ended and
    // that have to be started again.
    if (state == MidiState::Starting || state == MidiState::Running) {
        Kernel::MutexGuard guard(mStartStopMutex);
        StartMidi();
        mMidiState.store(uint32_t(MidiState::Running));
    }
    return status;
}

void UsbAudioDevice::Stop(uint32_t reason)
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    if (IsConfigured()) {
        // ControlStream and ControlMidi take this mutex again while it is held here, so it must be
        // one that its owner can take more than once. RequestStream relies on the same.
        Kernel::MutexGuard guard(mStartStopMutex);
        // The flags stay, so that the next start resumes audio and MIDI as they were.
        ControlStream(kStreamStop, true);
        // With keep set, the stream stop just made also skipped the minimum-run and active-client
        // tests, which would otherwise let the stream run on.
        ControlMidi(false, true);
        {
            Kernel::MutexGuard teardown(mTeardownMutex);
            mTransport.StopInterruptReads();
        }
        // The flag falls before the release, so calls that test it from now on no longer reach the
        // transport.
        mConfigured.store(false);
        mTransport.Release();
    }
    // With another reason the hub's SysEx output is not dropped here.
    if (reason == kStopSurpriseRemoval)
        mHub.DropSysExOutput();
}

// Returns 0 when the request was carried through, 1 when there was nothing to do or a client still
// needs the stream, 2 when the same request is already pending, 3 for a stop too soon after the
// start, 4 when the work was queued, and -1 when it was refused. A 0 does not say that audio runs;
// mAudioStreaming does.
int32_t UsbAudioDevice::ControlStream(uint32_t type, bool keep)
{
    if (!IsConfigured())
        return -1;
    if (type == kStreamRestart && mRestartPending.load())
        return 2;
    // Only a caller above PASSIVE_LEVEL is turned away by a queued stop. At PASSIVE_LEVEL the stop
    // goes ahead at once, so Stop does not depend on the work item.
    if (type == kStreamStop && mStopPending.load() && AbovePassive())
        return 2;
    // A start is also pending while it waits for a new rate to settle.
    if (type == kStreamStart && mStartPending.load())
        return -1;
    std::atomic<bool>& pending = type == kStreamStop ? mStopPending : type == kStreamStart ? mStartPending : mRestartPending;
    if (AbovePassive()) {
        // Raised before queueing, since the work item may run at once and clear it. Raised
        // afterwards, it could stay set and block later starts.
        pending.store(true);
        if (!QueueWork(WorkType::Stream, type, keep, 0, 0)) {
            pending.store(false);
            return -1;
        }
        return 4;
    }
    // Only the rest of the settle time is waited: with a delay of 500 ms and a rate change 200 ms
    // ago, the work item sleeps for 300 ms.
    if (type == kStreamStart && mSettleDelayMs > 0) {
        const uint64_t since = MillisecondsNow() - mLastRateChangeMs;
        if (since < mSettleDelayMs) {
            mStartPending.store(true);
            if (!QueueWork(WorkType::StartAfterSettle, uint32_t(mSettleDelayMs - since), false, 0, 0)) {
                mStartPending.store(false);
                return -1;
            }
            return 4;
        }
    }

    Kernel::MutexGuard guard(mStartStopMutex);
    // Asked again, because a Stop may have released the transport while this call waited for the
    // mutex.
    if (!IsConfigured())
        return -1;
    // Without a running stream, a stop or restart has nothing to act on.
    if (!IsStreaming()) {
        if (type != kStreamStart)
            return 1;
    } else {
        if (type == kStreamStart) {
            // A start on a running stream renews the minimum run time, so a stop that follows
            // closely is refused.
            mLastStartMs = MillisecondsNow();
            return 1;
        }
        // A stop 40 ms after the last start gives 3, and from 101 ms on it goes through. A restart
        // or a stop with keep is not held back.
        if (type == kStreamStop && !keep && MillisecondsNow() - mLastStartMs < kMinimumRunMs)
            return 3;
        // A stop asked for when the last client left comes late: a client that started
        // since keeps the stream.
        if (type == kStreamStop && !keep && mEngine.IsClientActive())
            return 1;
        // A restart without keep clears the streaming flag too, so the stream counts as stopped
        // until StartAudio has succeeded.
        StopAudio(keep);
        if (!keep)
            mAudioStreaming.store(false);
        if (type == kStreamStop)
            return 0;
    }
    const int32_t result = StartAudio(type == kStreamRestart);
    // A deferred start does not set the flag; its work item enters this method again as
    // kStreamStart and sets it then.
    if (result >= 0 && result != kStartDeferred) {
        mAudioStreaming.store(true);
        mLastStartMs = MillisecondsNow();
    }
    return 0;
}

// Zero asks for a stop and any other value for a start. Unlike ControlStream, a start that finds
// the stream running returns without renewing the minimum run time.
int32_t UsbAudioDevice::RequestStream(uint32_t request)
{
    if (AbovePassive())
        return QueueWork(WorkType::RequestStream, request, false, 0, 0) ? 4 : -1;
    Kernel::MutexGuard guard(mStartStopMutex);
    if (request == 0) {
        mEngineResult.store(1);
        return ControlStream(kStreamStop, false);
    }
    if (IsStreaming()) {
        mEngineResult.store(1);
        return 1;
    }
    return ControlStream(kStreamStart, false);
}

uint32_t UsbAudioDevice::CurrentRate(uint32_t* safetyOffset)
{
    int32_t formatSet = -1;
    uint32_t index = 0;
    mEngine.GetRateState(formatSet, index);
    // The index comes from the engine and is tested against this object's own rate table. Outside
    // it, or without a table, both the rate and the safety offset are 0.
    if (index >= mFormat.rateCount || mFormat.rates == nullptr) {
        if (safetyOffset != nullptr)
            *safetyOffset = 0;
        return 0;
    }
    if (safetyOffset != nullptr)
        *safetyOffset = mFormat.rateSafetyOffsets != nullptr ? mFormat.rateSafetyOffsets[index] : 0;
    return mFormat.rates[index];
}

int32_t UsbAudioDevice::StartAudio(bool restart)
{
    if (!IsConfigured())
        return int32_t(kResultFail);
    if (mTransport.IsStreaming())
        return 0;
    // The engine is reset before the callbacks are set, because the transport can call into it as
    // soon as it starts.
    mEngine.ResetStream(restart);
    const uint32_t rate = CurrentRate(nullptr);
    if (rate != mTransport.Rate() || mRateReapply) {
        int32_t formatSet = -1;
        uint32_t index = 0;
        mEngine.GetRateState(formatSet, index);
        if (Kernel::IsSuccess(SelectRateLocked(formatSet, index))) {
            // Let the new rate settle: the start goes on from a work item.
            mStartPending.store(true);
            if (QueueWork(WorkType::Stream, kStreamStart, false, 0, 0))
                return kStartDeferred;
            // With no work item to carry it on, the start goes ahead here without the pause.
            mStartPending.store(false);
        }
    }
    mTransport.SetPeriod(1);
    const NtStatus status = mTransport.SetCallbacksAndStart(&UsbAudioDevice::OnPacketBuffer, &UsbAudioDevice::OnBufferDone,
                                                            this, &UsbAudioDevice::OnPeriod, this,
                                                            &UsbAudioDevice::OnStreamError, this, 0);
    if (!Kernel::IsSuccess(status)) {
        // The engine was already made ready above, so a transport that does not start has to be
        // undone there as well.
        mEngine.StopStream(0);
        return status;
    }
    return 0;
}

void UsbAudioDevice::StopAudio(bool keep)
{
    // The transport drives the engine through its callbacks, so it is stopped first.
    mTransport.StopStream();
    mEngine.StopStream(keep ? 1 : 0);
    // The delay in use is stored at a real stop, not at one that will resume. A negative delay is
    // stored as 0.
    if (!keep)
        WriteSettings(uint32_t(std::max(mTransport.GetCallbackDelay(), 0)));
}

// --- rates and formats ------------------------------------------------------------------------

int32_t UsbAudioDevice::SelectRate(int32_t formatSet, uint32_t rateIndex)
{
    // A rate index has meaning only within its format set, so one chosen for another set is
    // refused. SelectRateLocked tests this again, as the format can change while a work item
    // waits.
    if (formatSet != mFormat.formatSet)
        return Kernel::StatusUnsuccessful;
    if (AbovePassive()) {
        QueueWork(WorkType::SelectRate, 0, false, formatSet, rateIndex);
        return Kernel::StatusSuccess;
    }
    Kernel::MutexGuard guard(mStartStopMutex);
    return SelectRateLocked(formatSet, rateIndex);
}

// The caller holds mStartStopMutex.
NtStatus UsbAudioDevice::SelectRateLocked(int32_t formatSet, uint32_t rateIndex)
{
    if (formatSet != mFormat.formatSet || rateIndex >= mFormat.rateCount)
        return Kernel::StatusUnsuccessful;
    // Nothing is sent while the device is not configured or follows an external clock, and this
    // still counts as success.
    if (!IsConfigured() || mProduct.IsExternalClock())
        return Kernel::StatusSuccess;
    mRateJustSet = true;
    const uint32_t rate = mFormat.rates[rateIndex];
    NtStatus status = Kernel::StatusSuccess;
    // The clock is left alone when the transport already has the rate, unless mRateReapply asks
    // for it to be sent once more.
    if (rate != mTransport.Rate() || mRateReapply) {
        status = mTransport.SetRateByClock(rate, mRateReapply);
        mTransport.SelectClockInput(uint8_t(mClockInput));
        // Starts the settle time that ControlStream measures before the next start.
        mLastRateChangeMs = MillisecondsNow();
        mRateReapply = false;
    }
    return status;
}

// Also clears the pipe counts, so OnPeriod takes its single-buffer path and does not look for the
// freed arrays.
void UsbAudioDevice::FreeMergeSlots()
{
    for (MergeSlot& slot : mMergeSlots) {
        Kernel::FreePool(slot.buffers, kMergeTag);
        slot = {};
    }
    mCapturePipeCount = 0;
    mFurtherCaptureBlocks = 0;
}

void UsbAudioDevice::SetFormatInfo(const FormatInfo& format)
{
    if (format.formatSet == mFormat.formatSet)
        return;
    // The period callback reads the format and the merge buffers, so a running stream stops before
    // either is replaced. With keep, no settings are written, and mAudioStreaming is not touched.
    if (IsConfigured() && mTransport.IsStreaming())
        StopAudio(true);
    mFormat = format;
    FreeMergeSlots();
    if (format.inputChannelCount == 0)
        return;
    // The capture pipes are the blocks that the capture channels fill; blocks beyond
    // them are fed from elsewhere.
    uint32_t channels = 0, pipes = 0;
    // With blocks of 8, 2 and 4 channels and 10 capture channels, the first two blocks are pipes
    // and the third is a further block.
    while (pipes < format.inputBlockCount && channels < format.inputChannelCount)
        channels += format.inputBlocks[pipes++].channels;
    mCapturePipeCount = pipes;
    mFurtherCaptureBlocks = format.inputBlockCount - pipes;
    // Each slot has room for one pointer per pipe and further block. If an allocation fails, its
    // buffers stay null and OnPeriod drops the parts that would go there.
    for (MergeSlot& slot : mMergeSlots)
        slot.buffers = static_cast<void**>(
            Kernel::AllocateZeroed(sizeof(void*) * std::max<uint32_t>(1, pipes + mFurtherCaptureBlocks), kMergeTag));
}

// --- stream callbacks (DISPATCH_LEVEL) ------------------------------------------------------------

void UsbAudioDevice::OnPacketBuffer(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                                    void** buffer, uint32_t reserved, uint32_t previousStartFrame,
                                    uint32_t previousSamples)
{
    auto* self = static_cast<UsbAudioDevice*>(context);
    self->mEngine.GetPlaybackPacket(startFrame, samples, channelOffset, *buffer, reserved != 0, previousStartFrame,
                                    previousSamples);
}

void UsbAudioDevice::OnBufferDone(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                                  void* buffer)
{
    static_cast<UsbAudioDevice*>(context)->mEngine.ReleasePlaybackPacket(startFrame, samples, channelOffset, buffer);
}

void UsbAudioDevice::OnPeriod(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                              void* buffer, uint32_t statusFlags, uint32_t plannedOutSamples, int32_t callbackDelay)
{
    auto* self = static_cast<UsbAudioDevice*>(context);
    self->mEngineResult.fetch_sub(int32_t(samples));
    // Reading and clearing in one step marks the break on a single delivery. With several pipes,
    // the slot's gathered flags carry it to the whole frame.
    if (self->mRateChanged.exchange(false))
        statusFlags |= StreamEngine::kDiscontinuityFlag;

    void* single[1] = {buffer};
    void** buffers = single;
    MergeSlot* merged = nullptr;
    // With at most one capture pipe, the buffer goes straight to the engine as an array of one.
    if (self->mCapturePipeCount > 1) {
        // Every capture pipe delivers its part of a frame; the last one to arrive
        // hands the whole frame on.
        if (channelOffset >= self->mCapturePipeCount)
            return;
        MergeSlot* slot = nullptr;
        // The slot already gathering this start frame comes first, then a free one. The second
        // loop does nothing once a slot is found.
        for (MergeSlot& candidate : self->mMergeSlots)
            if (candidate.used && candidate.startFrame == startFrame)
                slot = &candidate;
        for (MergeSlot& candidate : self->mMergeSlots)
            if (slot == nullptr && !candidate.used)
                slot = &candidate;
        // With all slots busy, the oldest frame is given up for the new one. The signed difference
        // keeps the order right when the frame counter wraps: 0xFFFFFFF0 less 0x10 is -32, so the
        // frame before the wrap counts as older.
        if (slot == nullptr) {
            slot = &self->mMergeSlots[0];
            for (MergeSlot& candidate : self->mMergeSlots)
                if (int32_t(candidate.startFrame - slot->startFrame) < 0)
                    slot = &candidate;
            slot->deliveries = 0;
            slot->flags = 0;
        }
        if (slot->buffers == nullptr)
            return;
        // A slot taken for a new frame is emptied first. The entries of the further blocks stay
        // null, since only the capture pipes fill entries here.
        if (!slot->used || slot->startFrame != startFrame) {
            slot->used = true;
            slot->startFrame = startFrame;
            slot->deliveries = 0;
            slot->flags = 0;
            for (uint32_t i = 0; i < self->mCapturePipeCount + self->mFurtherCaptureBlocks; ++i)
                slot->buffers[i] = nullptr;
        }
        // With several pipes, channelOffset is the number of the pipe, tested against the pipe
        // count above.
        slot->buffers[channelOffset] = buffer;
        slot->flags |= statusFlags;
        // With three pipes, the first two deliveries end here and the third goes on with all the
        // buffers and the combined flags.
        if (++slot->deliveries < self->mCapturePipeCount)
            return;
        buffers = slot->buffers;
        statusFlags = slot->flags;
        merged = slot;
    }

    uint32_t safetyOffset = 0;
    self->CurrentRate(&safetyOffset);
    // The last argument is the safety offset once per period of callback delay: an offset of 48
    // and a delay of 3 give 144. A negative delay counts as 0.
    const int32_t result = self->mEngine.OnPeriod(startFrame, buffers, samples, statusFlags, plannedOutSamples,
                                                  safetyOffset * uint32_t(std::max(callbackDelay, 0)));
    // The slot is freed only after the engine returns, because buffers points into it.
    if (merged != nullptr)
        merged->used = false;
    self->mEngineResult.store(result);
    // A negative result ends the stream. At DISPATCH_LEVEL ControlStream only queues the stop, and
    // while it is pending further requests return at once.
    if (result < 0)
        self->ControlStream(kStreamStop, false);
    else
        self->mTransport.SetPeriod(1);
}

void UsbAudioDevice::OnStreamError(void* context)
{
    // At DISPATCH_LEVEL this queues the restart. Errors that follow while it is pending add no
    // further work items.
    static_cast<UsbAudioDevice*>(context)->ControlStream(kStreamRestart, false);
}

// --- MIDI -----------------------------------------------------------------------------------------

bool UsbAudioDevice::IsMidiActive()
{
    const auto state = MidiState(mMidiState.load());
    return state == MidiState::Starting || state == MidiState::Running;
}

// The argument is not used: this only turns MIDI on. It is turned off when the pump or the input
// delivery reports false, when the port table changes, or by Stop.
void UsbAudioDevice::SetMidiActive(uint32_t)
{
    const auto state = MidiState(mMidiState.load());
    if (state == MidiState::Idle || state == MidiState::Stopping)
        ControlMidi(true, false);
}

void UsbAudioDevice::SetMidiPortTable(const MidiPortTable& table)
{
    // Tables are told apart by productIndex alone, so a table with the same index is not taken
    // over.
    if (table.productIndex == mMidiTable.productIndex)
        return;
    mMidiTable = table;
    // The stop is asked for before the pump gets the new table. MIDI is not started again here;
    // that takes another SetMidiActive.
    if (IsConfigured())
        ControlMidi(false, false);
    mMidiPump.SetPortTable(table);
}

void UsbAudioDevice::ControlMidi(bool on, bool keep)
{
    if (!IsConfigured())
        return;
    if (AbovePassive()) {
        const auto state = MidiState(mMidiState.load());
        if (on && (state == MidiState::Starting || state == MidiState::Running))
            return;
        if (!on && (state == MidiState::Stopping || state == MidiState::Idle))
            return;
        // The new state is visible before the work item runs, so repeated requests end above. If
        // queueing fails, the earlier state is put back and a later call can try again.
        mMidiState.store(uint32_t(on ? MidiState::Starting : MidiState::Stopping));
        if (!QueueWork(WorkType::Midi, 0, false, 0, 0))
            mMidiState.store(uint32_t(state));
        return;
    }
    Kernel::MutexGuard guard(mStartStopMutex);
    const auto state = MidiState(mMidiState.load());
    const bool active = state == MidiState::Starting || state == MidiState::Running;
    // A start also overrides a stop that is still queued: its work item then finds Running and
    // does nothing.
    if (on && !active) {
        mMidiState.store(uint32_t(MidiState::Starting));
        StartMidi();
        mMidiState.store(uint32_t(MidiState::Running));
    } else if (!on && (active || state == MidiState::Stopping)) {
        // A stop still queued has not stopped the reads yet: they stop here, before
        // the pipes they read can go.
        if (!keep)
            mMidiState.store(uint32_t(MidiState::Stopping));
        StopMidi();
        if (!keep)
            mMidiState.store(uint32_t(MidiState::Idle));
    }
}

NtStatus UsbAudioDevice::StartMidi()
{
    if (!IsConfigured())
        return int32_t(kResultFail);
    // In the kernel's timer convention, a negative due time counts from now in units of 100 ns, so
    // the first pump tick comes after 1 ms.
    mMidiTimer.Arm(-10'000, true, true);
    mMidiPump.ClearCredits();
    return mTransport.StartMidiReads(&UsbAudioDevice::OnMidiIn, this);
}

// Must run at PASSIVE_LEVEL, because the flush waits for other processors. The timer is cancelled
// before the flush, or a new tick could be queued behind it.
void UsbAudioDevice::StopMidi()
{
    mMidiTimer.Cancel();
    // A pump tick already under way finishes before the transfers go.
    Kernel::FlushQueuedDpcs();
    mTransport.StopMidiTransfers();
}

void UsbAudioDevice::OnMidiPump(void* context)
{
    auto* self = static_cast<UsbAudioDevice*>(context);
    // When the pump reports false, MIDI is turned off. From a timer tick this only marks the state
    // and queues the work, since StopMidi waits for running ticks and could not do so from within
    // one.
    if (!self->mMidiPump.Pump(Now100ns()))
        self->ControlMidi(false, false);
}

void UsbAudioDevice::OnMidiIn(void* context, uint32_t, const uint8_t* bytes, uint32_t length)
{
    auto* self = static_cast<UsbAudioDevice*>(context);
    // Input is stamped a fixed lag in the past, as output is sent a fixed lead ahead,
    // so both directions sit on one time line.
    if (!DeliverUsbMidiPackets(self->mHub, Now100ns() - kMidiInputLag, bytes, length))
        self->ControlMidi(false, false);
}

// --- what the device says of itself -------------------------------------------------------------

const uint8_t* UsbAudioDevice::HeldDeviceDescriptor()
{
    // Once held, the copy serves callers at any IRQL and after the transport has dropped its own.
    if (mDeviceDescriptorHeld)
        return mDeviceDescriptor;
    // Asking the device means waiting for a transfer, so above PASSIVE_LEVEL there is no answer
    // until a copy is held.
    if (AbovePassive())
        return nullptr;
    uint8_t* read = nullptr;
    // The transport hands over a pool buffer, which is freed here once its bytes are copied.
    if (!Kernel::IsSuccess(mTransport.GetDescriptor(0, Kernel::Usb::DeviceDescriptorType, 0, 0, 2,
                                                    sizeof(mDeviceDescriptor), &read)))
        return nullptr;
    std::copy(read, read + sizeof(mDeviceDescriptor), mDeviceDescriptor);
    Kernel::FreePool(read, kDescriptorTag);
    mDeviceDescriptorHeld = true;
    return mDeviceDescriptor;
}

// Returns 0 while no descriptor can be had, and so does GetProductId.
uint32_t UsbAudioDevice::GetVendorId()
{
    const uint8_t* descriptor = HeldDeviceDescriptor();
    return descriptor != nullptr ? Kernel::Usb::ReadLe16(descriptor + 8) : 0;
}

uint32_t UsbAudioDevice::GetProductId()
{
    const uint8_t* descriptor = HeldDeviceDescriptor();
    return descriptor != nullptr ? Kernel::Usb::ReadLe16(descriptor + 10) : 0;
}

void UsbAudioDevice::GetFirmwareVersion(bool decimal, uint32_t& major, uint32_t& minor, uint32_t& patch,
                                        uint32_t& build)
{
    const uint8_t* descriptor = HeldDeviceDescriptor();
    // The version word 0x1234 reads as 12.3.4 with decimal set and as 1.23.4 without: the second
    // digit goes to the major number or to the minor one. Without a descriptor all parts are 0.
    const uint32_t b = descriptor != nullptr ? Kernel::Usb::ReadLe16(descriptor + 12) : 0;
    if (decimal) {
        major = ((b >> 8) & 0xF) + (b >> 12) * 10;
        minor = (b >> 4) & 0xF;
    } else {
        major = b >> 12;
        minor = ((b >> 4) & 0xF) + ((b >> 8) & 0xF) * 10;
    }
    patch = b & 0xF;
    build = 0;
}

// The request block holds the code at 0, the request byte at 4, value at 6, index at 8 and length
// at 12, so 16 bytes must be readable. The code and length are tested before the device is asked
// for anything.
NtStatus UsbAudioDevice::DeviceRequest(bool read, const uint8_t* request, uint8_t* buffer, uint32_t bufferLength)
{
    if (request == nullptr || buffer == nullptr)
        return Kernel::StatusInvalidParameter;
    if (Kernel::Usb::ReadLe32(request) != kClassInterfaceRequestCode)
        return Kernel::StatusUnsuccessful;
    ClassRequestRecord record{};
    record.request = request[4];
    record.value = Kernel::Usb::ReadLe16(request + 6);
    record.index = Kernel::Usb::ReadLe16(request + 8);
    record.length = Kernel::Usb::ReadLe32(request + 12);
    // The length comes from user mode: it may not reach past the caller's buffer.
    if (record.length > bufferLength)
        return Kernel::StatusInvalidParameter;
    if (!IsConfigured())
        return Kernel::StatusUnsuccessful;
    return mTransport.ClassRequest(read ? 3 : 0, record, buffer);
}

NtStatus UsbAudioDevice::GetDeviceRequest(const uint8_t* request, uint8_t* buffer, uint32_t bufferLength)
{
    return DeviceRequest(true, request, buffer, bufferLength);
}

NtStatus UsbAudioDevice::SetDeviceRequest(const uint8_t* request, uint8_t* buffer, uint32_t bufferLength)
{
    return DeviceRequest(false, request, buffer, bufferLength);
}

NtStatus UsbAudioDevice::SwitchMode(bool cycle, uint16_t value, uint16_t index, bool requestFlag)
{
    if (!IsConfigured())
        return Kernel::StatusUnsuccessful;
    return mTransport.SwitchMode(cycle, value, index, requestFlag);
}

bool UsbAudioDevice::GetMeasuredRate(uint32_t& rate)
{
    rate = mTransport.MeasuredRate();
    return !IsStreaming();
}

NtStatus UsbAudioDevice::GetDeviceClock(bool& valid, uint32_t& rate)
{
    const int32_t source = std::max(mProduct.ClockSource(), 0);
    // The clock's entity number goes in the high byte and 1 in the low byte: source 2 gives
    // 0x2B01. A negative source counts as 0.
    const auto index = uint16_t(uint32_t(kClockEntityBase + source) << 8 | 1);
    uint8_t clockValid = 0;
    const NtStatus status = IsConfigured() ? mTransport.ClockRequest(kClockValidControl, index, &clockValid, 1, false, 0)
                                           : Kernel::StatusUnsuccessful;
    valid = Kernel::IsSuccess(status) && clockValid != 0;
    // The measured rate stands in unless the clock is valid and also answers with its frequency.
    // The returned status is that of the validity request alone.
    rate = mTransport.MeasuredRate();
    if (valid) {
        uint8_t frequency[4] = {};
        if (Kernel::IsSuccess(mTransport.ClockRequest(kSamplingFrequencyControl, index, frequency, 4, false, 0)))
            rate = Kernel::Usb::ReadLe32(frequency);
    }
    return status;
}

uint32_t UsbAudioDevice::GetDeviceRate()
{
    // Under an external clock the engine's chosen rate need not be what the device runs at, so a
    // streaming device is asked. Otherwise the engine's rate is the answer.
    if (IsStreaming() && mProduct.IsExternalClock()) {
        bool valid = false;
        uint32_t rate = 0;
        GetDeviceClock(valid, rate);
        return rate;
    }
    int32_t formatSet = -1;
    uint32_t index = 0;
    return mEngine.GetRateState(formatSet, index);
}

void UsbAudioDevice::GetLatencies(uint32_t rate, uint32_t& input, uint32_t& output)
{
    // The frames of one millisecond plus 2 stand in where the format has no safety offset for the
    // rate. At 48,000 that is 50, so with a callback delay of 3 the input latency is 50 + 25 + 50
    // x 2 = 175 and the output latency 75.
    uint32_t c = rate / 1000 + 2;
    for (uint32_t i = 0; i < mFormat.rateCount && mFormat.rates != nullptr; ++i)
        if (mFormat.rates[i] == rate && mFormat.rateSafetyOffsets != nullptr)
            c = mFormat.rateSafetyOffsets[i];
    const int32_t delay = int32_t(GetCallbackDelay()) - 1;
    const uint32_t d = uint32_t(std::max(delay, 0));
    input = c + c / 2 + c * d;
    output = c + c / 2;
}

// --- settings -------------------------------------------------------------------------------------

bool UsbAudioDevice::BuildSettingsNames()
{
    // The names are built once and kept, so later calls need neither the descriptor nor the port
    // address.
    if (mSettingsNamesBuilt)
        return true;
    const char16_t* servicePath = mProduct.RegistryPath();
    if (servicePath == nullptr || servicePath[0] == 0)
        return false;
    const uint32_t vid = GetVendorId(), pid = GetProductId();
    char suffix[64];
    // Both ids are written lowest byte first, four bytes each, so a vendor id of 0x1234 appears as
    // 34120000. Each product thereby gets a key of its own.
    std::snprintf(suffix, sizeof suffix, "\\01020304%02X%02X%02X%02X%02X%02X%02X%02XDECAFBAD", vid & 0xFF,
                  (vid >> 8) & 0xFF, (vid >> 16) & 0xFF, vid >> 24, pid & 0xFF, (pid >> 8) & 0xFF, (pid >> 16) & 0xFF,
                  pid >> 24);
    Kernel::StringCopy(mSettingsKeyPath, 256, servicePath);
    char16_t wideSuffix[64];
    Kernel::StringFormat(wideSuffix, 64, "%s", suffix);
    Kernel::StringCat(mSettingsKeyPath, 256, wideSuffix);

    Kernel::Usb::TopologyAddress address{};
    // The value is named by the place where the device is plugged in, so each port keeps its own
    // delay. PCI device 20 on bus 0, function 0, root port 3 with the hub ports at 0 gives
    // 0.20.0.3.0.0.0.0.0. Without an address, one fixed name serves.
    if (Kernel::IsSuccess(mTransport.GetTopologyAddress(address)))
        Kernel::StringFormat(mSettingsValueName, 256, "%u.%u.%u.%u.%u.%u.%u.%u.%u", address.pciBusNumber,
                             address.pciDeviceNumber, address.pciFunctionNumber, address.rootHubPortNumber,
                             address.hubPortNumber[0], address.hubPortNumber[1], address.hubPortNumber[2],
                             address.hubPortNumber[3], address.hubPortNumber[4]);
    else
        Kernel::StringCopy(mSettingsValueName, 256, u"CallbackDelay");
    mSettingsNamesBuilt = true;
    return true;
}

namespace {

// The DWORD of a value, asked for its size first as a driver must.
bool QueryDword(const Kernel::RegistryKeyHandle& key, const char16_t* name, uint32_t& value)
{
    uint32_t size = 0;
    if (key.QueryValue(name, nullptr, nullptr, 0, &size) != Kernel::StatusBufferTooSmall || size < 4)
        return false;
    auto* data = static_cast<uint8_t*>(Kernel::AllocatePool(Kernel::PoolType::Paged, size, kSettingsTag));
    if (data == nullptr)
        return false;
    uint32_t second = 0;
    // A value whose size changed between the two queries is refused. On any failure the caller's
    // value is left as it was.
    const bool read = Kernel::IsSuccess(key.QueryValue(name, nullptr, data, size, &second)) && second == size;
    if (read)
        value = Kernel::Usb::ReadLe32(data);
    Kernel::FreePool(data, kSettingsTag);
    return read;
}

} // namespace

uint32_t UsbAudioDevice::ReadSettings()
{
    // The registry can be used only at PASSIVE_LEVEL. Without a service path there is no key to
    // look in, so the default is returned.
    if (AbovePassive() || !BuildSettingsNames())
        return kDefaultCallbackDelay;
    Kernel::RegistryKeyHandle key;
    uint32_t value = 0;
    if (Kernel::IsSuccess(Kernel::RegistryKeyHandle::Open(mSettingsKeyPath, key)) &&
        QueryDword(key, mSettingsValueName, value))
        return value;

    // An older driver kept the value under the service key, named by the device's
    // hardware id and port: it moves to the new place once.
    Kernel::RegistryKeyHandle service;
    if (!Kernel::IsSuccess(Kernel::RegistryKeyHandle::Open(mProduct.RegistryPath(), service)))
        return kDefaultCallbackDelay;
    char16_t oldName[512];
    Kernel::StringCopy(oldName, 512, mOwner->HardwareId() != nullptr ? mOwner->HardwareId() : u"");
    Kernel::StringCat(oldName, 512, u".");
    Kernel::StringCat(oldName, 512, mSettingsValueName);
    if (!QueryDword(service, oldName, value))
        return kDefaultCallbackDelay;
    Kernel::RegistryKeyHandle created;
    uint8_t data[4];
    Kernel::Usb::WriteLe32(data, value);
    // The old value is deleted only after the new one is written, so a move that fails leaves it
    // to be found the next time. The value just read is returned either way.
    if (Kernel::IsSuccess(Kernel::RegistryKeyHandle::Create(mSettingsKeyPath, created)) &&
        Kernel::IsSuccess(created.SetValue(mSettingsValueName, Kernel::RegistryTypeDword, data, 4)))
        service.DeleteValue(oldName);
    return value;
}

void UsbAudioDevice::WriteSettings(uint32_t delay)
{
    // Above PASSIVE_LEVEL, or without a service path, the delay is not stored and the caller is
    // not told.
    if (AbovePassive() || !BuildSettingsNames())
        return;
    Kernel::RegistryKeyHandle key;
    uint8_t data[4];
    Kernel::Usb::WriteLe32(data, delay);
    // A failed write is of no consequence: the default stands in next time.
    if (Kernel::IsSuccess(Kernel::RegistryKeyHandle::Create(mSettingsKeyPath, key)))
        key.SetValue(mSettingsValueName, Kernel::RegistryTypeDword, data, 4);
}

} // namespace Streaming
