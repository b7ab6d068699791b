// The streaming half of DirectBufferClient: registering the banks and events, the
// direct tap's life, START and STOP, the period bookkeeping and BUFFER_READY.
#include "Streaming/ControlFilter/DirectBufferClient.h"

#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Product/DeviceModel.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;
using Lock = Kernel::InStackQueuedLock;

namespace {
constexpr uint32_t kBytesPerSample = 4;
} // namespace

DirectBufferClient::~DirectBufferClient()
{
    // The handle is closing: its waits end, the stream stops, and the tap goes before
    // the pages it was given.
    while (Ks::Request* request = mWaits.RemoveHead())
        Ks::CompletePendingRequest(request, Kernel::StatusSuccess, 0);
    Stop();
    ReleaseBank(true);
    ReleaseBank(false);
    ReleaseEvents(nullptr);
    mOwner.store(nullptr);
    mClientFlag = false;
}

bool DirectBufferClient::IsStreaming() const { return mStreaming.load(); }

bool DirectBufferClient::DeviceStarted() const
{
    return mDevice != nullptr && mDevice->State() == PnpState::Started && mDevice->Product() != nullptr &&
           mDevice->Product()->IsStarted();
}

// --- registration -------------------------------------------------------------------------------

NtStatus DirectBufferClient::RegisterBank(const Ks::Request* request, bool input, const uint8_t* record)
{
    Kernel::MutexGuard guard(mControl);
    mOwner.store(request->file);
    Bank& bank = input ? mInput : mOutput;
    // A bank that holds even one locked buffer is kept as it is, so ReleaseBank has to come before
    // a new set of addresses. Repeating the call is a failure for the input bank and a success for
    // the output bank.
    for (uint32_t c = 0; c < kChannels; ++c)
        if (bank.mdls[c][0] != nullptr || bank.mdls[c][1] != nullptr)
            return input ? Kernel::StatusUnsuccessful : Kernel::StatusSuccess;

    // mCapacity ends up as the smaller of the two banks' sizes in samples, with 0 meaning none
    // yet. An input bank of 4096 bytes sets 1024; an output bank of 2048 bytes then lowers it to
    // 512.
    const uint32_t bytes = Ks::ReadU32(record + kBufferBankBytesOffset);
    const uint32_t capacity = bytes / kBytesPerSample;
    if (mCapacity.load() == 0 || mCapacity.load() > capacity)
        mCapacity.store(capacity);
    for (uint32_t c = 0; c < kChannels; ++c) {
        for (uint32_t h = 0; h < 2; ++h) {
            // The addresses lie channel by channel, two halves each, as 32-bit values: channel 3,
            // half 1 is read at byte 4 * (3 * 2 + 1) = 28. Zero means there is no buffer at that
            // place.
            const uint32_t address = Ks::ReadU32(record + 4 * (c * 2 + h));
            if (address == 0)
                continue;
            // A buffer that cannot be described or locked is simply absent.
            Kernel::Mdl* mdl = Kernel::Mdl::Allocate(address, bytes);
            if (mdl == nullptr)
                continue;
            if (!Kernel::IsSuccess(mdl->ProbeAndLock(request->memory))) {
                Kernel::Mdl::Free(mdl);
                continue;
            }
            // mdls is indexed by channel then half, mapped by half then channel. The period
            // callback reads the mapped pointers, so they change under mPeriodLock, while mdls
            // relies on mControl.
            bank.mdls[c][h] = mdl;
            Lock lock(mPeriodLock);
            bank.mapped[h][c] = mdl->SystemAddress();
            bank.channelMask |= 1u << c;
        }
    }
    Register(input ? kInputBank : kOutputBank);
    return Kernel::StatusSuccess;
}

NtStatus DirectBufferClient::ReleaseBank(bool input)
{
    Kernel::MutexGuard guard(mControl);
    // A running tap stops and goes before its memory does.
    Unregister(input ? kInputBank : kOutputBank);
    FreeBank(input ? mInput : mOutput);
    return Kernel::StatusSuccess;
}

// Runs under mControl, after Unregister. The mapped pointers are cleared before the pages go, so
// PointInput and PointOutput can no longer derive an address from them.
void DirectBufferClient::FreeBank(Bank& bank)
{
    {
        Lock lock(mPeriodLock);
        for (auto& half : bank.mapped)
            for (uint8_t*& mapped : half)
                mapped = nullptr;
        bank.channelMask = 0;
    }
    for (auto& channel : bank.mdls) {
        for (Kernel::Mdl*& mdl : channel) {
            Kernel::Mdl::Free(mdl);
            mdl = nullptr;
        }
    }
}

// The first pair with a non-zero handle stays until ReleaseEvents; a further call succeeds without
// replacing it. Handles are resolved before the period lock is taken, which then covers only the
// assignments.
NtStatus DirectBufferClient::RegisterEvents(const Ks::Request* request, uint32_t handle0, uint32_t handle1)
{
    Kernel::MutexGuard guard(mControl);
    mOwner.store(request->file);
    {
        Lock lock(mPeriodLock);
        if (mEventHandles[0] != 0 || mEventHandles[1] != 0)
            return Kernel::StatusSuccess;
    }
    const uint32_t handles[2] = {handle0, handle1};
    Kernel::ReferencedEvent* events[2] = {};
    for (uint32_t i = 0; i < 2; ++i)
        if (handles[i] != 0 && !Kernel::IsSuccess(Kernel::ReferenceEventByHandle(request->handles, handles[i], &events[i])))
            events[i] = nullptr; // the half switches still happen, unsignalled
    {
        Lock lock(mPeriodLock);
        for (uint32_t i = 0; i < 2; ++i) {
            // The handle is kept even when its event could not be referenced: it marks the pair as
            // registered, while the null event makes SetEvent do nothing.
            mEventHandles[i] = handles[i];
            mEvents[i] = events[i];
        }
    }
    Register(kEvents);
    return Kernel::StatusSuccess;
}

// Detaches both events under the period lock and drops the references after it. OnBufferDone
// signals under the same lock, so once the pointers are null no period can still be using them.
NtStatus DirectBufferClient::ReleaseEvents(const Ks::Request* request)
{
    Kernel::MutexGuard guard(mControl);
    if (request != nullptr)
        mOwner.store(request->file);
    Kernel::ReferencedEvent* events[2] = {};
    {
        Lock lock(mPeriodLock);
        for (uint32_t i = 0; i < 2; ++i) {
            events[i] = mEvents[i];
            mEvents[i] = nullptr;
            mEventHandles[i] = 0;
        }
    }
    for (Kernel::ReferencedEvent* event : events)
        if (event != nullptr)
            event->Dereference();
    Unregister(kEvents);
    return Kernel::StatusSuccess;
}

// Runs under mControl. The tap appears once both banks are registered, in whichever order they
// come; a failure to create it is not reported to the caller, and a later registration tries
// again.
void DirectBufferClient::Register(uint32_t bits)
{
    mRegistered |= bits;
    const uint32_t banks = kInputBank | kOutputBank;
    if ((mRegistered & banks) != banks || mTap.load() != nullptr)
        return;
    ClockState* clock = mDevice != nullptr ? mDevice->Clock() : nullptr;
    DirectTap* tap = clock != nullptr ? clock->AddDirectTap(*this) : nullptr;
    if (tap == nullptr)
        return;
    tap->writer = &clock->Writer();
    mTap.store(tap);
    int32_t formatSet;
    {
        Lock lock(mPeriodLock);
        // Adding one gives a number unlike the kept one, so OnFormatChanged does not return early:
        // with 3 kept it is handed 4. The number serves only for that comparison; the format
        // itself is read from the clock.
        formatSet = mFormat.formatSet + 1;
    }
    // A format set other than the one kept: the tap is configured now.
    OnFormatChanged(*tap, formatSet);
}

// Runs under mControl. With both banks registered, releasing the input removes the tap and keeps
// the capacity; releasing the output afterwards finds hadBoth false and clears the capacity.
void DirectBufferClient::Unregister(uint32_t bits)
{
    const uint32_t banks = kInputBank | kOutputBank;
    const bool hadBoth = (mRegistered & banks) == banks;
    mRegistered &= ~bits;
    if ((mRegistered & banks) == 0)
        mCapacity.store(0);
    if (hadBoth && (mRegistered & banks) != banks) {
        DirectTap* tap = mTap.exchange(nullptr);
        mStreaming.store(false);
        if (tap != nullptr)
            mDevice->Clock()->RemoveDirectTap(tap);
    }
}

// --- streaming ----------------------------------------------------------------------------------

uint32_t DirectBufferClient::PeriodsPerHalf() const
{
    // Halves the buffer size until it fits the engine's reserve and doubles the count each time. A
    // size of 1024 with a reserve of 256 goes 1024, 512, 256 and gives 4 periods; a reserve of 0
    // gives one. Callers hold mPeriodLock, which guards mFormat.
    uint32_t periods = 1;
    if (mFormat.engineReserve != 0)
        for (uint32_t size = mOwnBufferSize.load(); size > mFormat.engineReserve; size /= 2)
            periods *= 2;
    return periods;
}

void DirectBufferClient::RecomputePeriods()
{
    Lock lock(mPeriodLock);
    mPeriodsPerHalf = PeriodsPerHalf();
    mInputPeriod = mPeriodsPerHalf - 1;
}

// Needs the period lock. Zero channels need no buffers and pass; a count above kChannels fails
// before it could index past the arrays.
bool DirectBufferClient::HasEveryBuffer(const Bank& bank, uint32_t channels) const
{
    if (channels > kChannels)
        return false;
    for (uint32_t c = 0; c < channels; ++c)
        if (bank.mapped[0][c] == nullptr || bank.mapped[1][c] == nullptr)
            return false;
    return true;
}

NtStatus DirectBufferClient::Configure()
{
    DirectTap* tap = mTap.load();
    if (tap == nullptr)
        return Kernel::StatusUnsuccessful;
    FormatInfo format;
    uint32_t frames;
    {
        Lock lock(mPeriodLock);
        format = mFormat;
        frames = PeriodLength();
    }
    // One buffer per client channel of the format, 32-bit samples.
    return Succeeded(tap->Configure(format, frames, kBytesPerSample, 0, 0, 0)) ? Kernel::StatusSuccess
                                                                               : Kernel::StatusUnsuccessful;
}

void DirectBufferClient::PointInput()
{
    // The offset is in bytes: with periods of 256 frames, period 3 starts at 256 * 3 * 4 = 3072
    // within the half. An absent buffer stays null rather than becoming a bare offset. The caller
    // holds the period lock.
    const size_t offset = size_t(PeriodLength()) * mInputPeriod * kBytesPerSample;
    for (uint32_t c = 0; c < kChannels; ++c) {
        uint8_t* base = mInput.mapped[mInputHalf][c];
        mInputPeriodBuffers[c] = base != nullptr ? base + offset : nullptr;
    }
}

void DirectBufferClient::PointOutput()
{
    const size_t offset = size_t(PeriodLength()) * mOutputPeriod * kBytesPerSample;
    for (uint32_t c = 0; c < kChannels; ++c) {
        uint8_t* base = mOutput.mapped[mOutputHalf][c];
        mOutputPeriodBuffers[c] = base != nullptr ? base + offset : nullptr;
    }
}

// Hands the current output period to the tap and moves on, under the period lock its callers hold.
// Finishing the last period of a half marks that half as used, so it needs a new BUFFER_READY
// before it plays again in the same run.
void DirectBufferClient::PlayPeriod()
{
    if (DirectTap* tap = mTap.load())
        tap->WritePlayback(mOutputPeriodBuffers);
    if (++mOutputPeriod == mPeriodsPerHalf) {
        mOutputHalfReady[mOutputHalf] = 0;
        mOutputPeriod = 0;
        mOutputHalf = 1 - mOutputHalf;
    }
    PointOutput();
}

// Called with the period lock held, which keeps ReleaseEvents from dropping the event between the
// test and the Set.
void DirectBufferClient::SetEvent(uint32_t index)
{
    if (mEvents[index] != nullptr)
        mEvents[index]->Set();
}

NtStatus DirectBufferClient::Start()
{
    Kernel::MutexGuard guard(mControl);
    return StartStream();
}

NtStatus DirectBufferClient::Stop()
{
    Kernel::MutexGuard guard(mControl);
    return StopStream();
}

NtStatus DirectBufferClient::StartStream()
{
    DirectTap* tap = mTap.load();
    if (!DeviceStarted() || tap == nullptr)
        return Kernel::StatusUnsuccessful;
    // Every client channel of the format is written and read by the engine: each
    // needs both halves of both banks.
    {
        Lock lock(mPeriodLock);
        if (!HasEveryBuffer(mInput, mFormat.inputClientChannelCount) ||
            !HasEveryBuffer(mOutput, mFormat.outputClientChannelCount))
            return Kernel::StatusUnsuccessful;
    }
    // Starting again restarts: the tap is configured only while it stands still.
    if (mStreaming.load())
        StopStream();

    mStatusFlags.store(0);
    {
        Lock lock(mPeriodLock);
        for (Kernel::ReferencedEvent* event : mEvents)
            if (event != nullptr)
                event->Clear();
        mPeriodsPerHalf = PeriodsPerHalf();
        // Capture begins in the last period of half 0: with 4 periods mInputPeriod is 3, so the
        // first completed period already switches to half 1 and sets event 1. Playback begins in
        // half 1, the one marked ready, and mReadyToggle at 1 makes the first BUFFER_READY answer
        // for half 0.
        mInputPeriod = mPeriodsPerHalf - 1;
        // An input half is 2 when free, 0 while the tap fills it, and 1 when full and not yet
        // released.
        mInputHalfState[0] = mInputHalfState[1] = 2;
        mInputHalf = 0;
        mOutputHalfReady[0] = 0;
        mOutputHalfReady[1] = 1;
        mOutputHalf = 1;
        mOutputPeriod = 0;
        mMissedPeriods = 0;
        mReadyToggle = 1;
        mFirstPeriod = true;
        mCaptureStalled = false;
        mPosition = 0;
        PointInput();
        PointOutput();
    }
    // The period length follows the buffer size: the tap takes it before it runs.
    Configure();
    tap->SetBuffer(mInputPeriodBuffers, 0);

    ClockState* clock = mDevice->Clock();
    // Read before the tap starts, because the change of pin capabilities is announced only if
    // nothing was running until now.
    const bool anyRunning = clock->GetRunningCount() != 0;
    clock->SetCaptureRunning(*tap, true); // a refusal shows as RUNNING 0
    {
        Lock tapLock(tap->lock);
        mStreaming.store(tap->running);
    }
    if (!anyRunning)
        mDevice->NotifyPinCapsChange(nullptr);
    mDevice->GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
    return Kernel::StatusSuccess;
}

NtStatus DirectBufferClient::StopStream()
{
    DirectTap* tap = mTap.load();
    if (!DeviceStarted() || tap == nullptr)
        return Kernel::StatusUnsuccessful;
    ClockState* clock = mDevice->Clock();
    clock->SetCaptureRunning(*tap, false);
    mStreaming.store(false);
    if (clock->GetRunningCount() == 0)
        mDevice->NotifyPinCapsChange(nullptr);
    mDevice->GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
    return Kernel::StatusSuccess;
}

// Handles one captured period: moves the input on, plays one output period if its half is ready,
// signals a finished half and gives the tap its next buffer. When capture stalls the tap gets
// none, and BufferReady supplies it later.
void DirectBufferClient::OnBufferDone(StreamTapState& tapState)
{
    auto& tap = static_cast<DirectTap&>(tapState);
    bool resume = false;
    {
        Lock lock(mPeriodLock);
        mPosition += tap.frames;
        bool switched = false;
        if (++mInputPeriod == mPeriodsPerHalf) {
            mInputHalfState[mInputHalf] = 1;
            mInputPeriod = 0;
            mInputHalf = 1 - mInputHalf;
            switched = true;
        }
        PointInput();
        if (mFirstPeriod) {
            // Playback runs one period ahead of capture.
            mDevice->Clock()->AdvancePosition(tap, tap.frames);
            mFirstPeriod = false;
        }
        if (mOutputHalfReady[mOutputHalf] == 1)
            PlayPeriod();
        else
            ++mMissedPeriods;
        // Event 1: half 0 is complete; event 0: half 1 is.
        if (switched)
            SetEvent(mInputHalf == 0 ? 0 : 1);
        // A half the program has not released takes no samples: capture stalls until
        // BUFFER_READY.
        mCaptureStalled = mInputHalfState[mInputHalf] == 1;
        if (!mCaptureStalled) {
            mInputHalfState[mInputHalf] = 0;
            resume = true;
        }
    }
    // Outside the lock: a buffer the tap can fill at once comes straight back here.
    if (resume)
        tap.SetBuffer(mInputPeriodBuffers, 0);
}

// The call carries no half number, so calls alternate: mReadyToggle flips and then names the half
// being answered, 0 first after a start. That half is released in both directions, its output to
// be played and its input to be filled again.
NtStatus DirectBufferClient::BufferReady()
{
    Kernel::MutexGuard guard(mControl);
    DirectTap* tap = mTap.load();
    if (mDevice == nullptr || mDevice->State() != PnpState::Started || tap == nullptr || !mStreaming.load())
        return Kernel::StatusUnsuccessful;

    uint32_t previous, half;
    {
        Lock lock(mPeriodLock);
        previous = mReadyToggle;
        mReadyToggle = previous == 0 ? 1 : 0;
        half = mReadyToggle;
    }
    if (ProductDevice* product = mDevice->Product()) {
        const int32_t clockStatus = product->PollClockStatus();
        if (clockStatus == 0)
            AddStatusFlags(kClockLost);
        else if (clockStatus == 2)
            AddStatusFlags(kClockUnlocked);
    }
    // Flags the program has not read yet fail the call; its work is done all the same.
    const NtStatus status = mStatusFlags.load() != 0 ? Kernel::StatusUnsuccessful : Kernel::StatusSuccess;

    bool resume = false;
    {
        Lock lock(mPeriodLock);
        mOutputHalfReady[half] = 1;
        // Plays the periods missed while waiting, as far as ready halves reach. With one period
        // per half, 3 missed and the other half not ready, one is played and 2 stay counted for
        // the next call.
        for (; mOutputHalfReady[mOutputHalf] == 1 && mMissedPeriods > 0; --mMissedPeriods)
            PlayPeriod();
        mInputHalfState[half] = 2;
        if (mCaptureStalled) {
            mCaptureStalled = false;
            mInputHalfState[mInputHalf] = 0;
            resume = true;
        }
    }
    if (resume)
        tap->SetBuffer(mInputPeriodBuffers, 0);

    // The engine asked for a restart: it happens once the program has answered half 1.
    if (previous == 0 && mRestartRequested.exchange(false)) {
        // The exchange is reached only when half 1 was answered, so a request noticed at half 0
        // stays set for the next call. StartStream puts mReadyToggle back to 1, and the next call
        // means half 0 again. It also clears the status flags, which is why status was taken
        // earlier.
        StopStream();
        StartStream();
    }
    return status;
}

// Needs a started device but no tap or running stream. A request kept in mWaits is completed by
// ReleaseWait, one per call, or by the destructor.
NtStatus DirectBufferClient::Wait(Ks::Request* request)
{
    if (mDevice == nullptr || mDevice->State() != PnpState::Started)
        return Kernel::StatusUnsuccessful;
    return mWaits.Add(request);
}

void DirectBufferClient::ReleaseWait()
{
    if (Ks::Request* request = mWaits.RemoveHead())
        Ks::CompletePendingRequest(request, Kernel::StatusSuccess, 0);
}

uint64_t DirectBufferClient::Position()
{
    Lock lock(mPeriodLock);
    if (!mStreaming.load())
        mPosition = 0;
    return mPosition;
}

// A running count of 1 together with mStreaming shows that the one running stream is this one.
// With other streams or an external clock, the product's own answer decides.
NtStatus DirectBufferClient::CanSampleRate(uint32_t rate)
{
    ProductDevice* product = mDevice != nullptr ? mDevice->Product() : nullptr;
    ClockState* clock = mDevice != nullptr ? mDevice->Clock() : nullptr;
    if (product == nullptr)
        return Kernel::StatusUnsuccessful;
    // A stream of this handle's alone, on the internal clock: any rate of the list.
    if (clock != nullptr && clock->GetRunningCount() == 1 && mStreaming.load() && !product->IsExternalClock()) {
        FormatInfo format;
        product->GetCurrentFormat(format);
        for (uint32_t i = 0; i < format.rateCount; ++i)
            if (format.rates[i] == rate)
                return Kernel::StatusSuccess;
        return Kernel::StatusUnsuccessful;
    }
    return product->IsRateSupported(rate) ? Kernel::StatusSuccess : Kernel::StatusUnsuccessful;
}

void DirectBufferClient::OnFormatChanged(StreamTapState&, int32_t formatSet)
{
    {
        Lock lock(mPeriodLock);
        if (formatSet == mFormat.formatSet)
            return;
    }
    ClockState* clock = mDevice != nullptr ? mDevice->Clock() : nullptr;
    if (clock == nullptr)
        return;
    const bool wasRunning = mStreaming.load();
    if (wasRunning)
        StopStream();
    {
        Lock lock(mPeriodLock);
        mFormat = clock->GetFormat();
        mPeriodsPerHalf = PeriodsPerHalf();
        mInputPeriod = mPeriodsPerHalf - 1;
    }
    Configure();
    if (wasRunning) {
        StartStream();
        // Added after StartStream, which clears the flags; set any earlier, it would be wiped
        // before BUFFER_READY could report it.
        AddStatusFlags(kFormatReapplied);
    }
}

void DirectBufferClient::OnStatus(StreamTapState&, uint32_t code)
{
    // Called back from playback writes too, under the period lock: nothing here locks.
    if ((code & kRestartRequest) != 0)
        mRestartRequested.store(true);
    // The restart bit is kept out of the status flags, where it would make BUFFER_READY fail; a
    // code holding nothing else adds no flag.
    const uint32_t flags = code & ~kRestartRequest;
    if (flags != 0)
        AddStatusFlags(flags);
}

} // namespace Streaming
