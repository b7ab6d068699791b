/*
 * Stands between the stream engine and the playback and capture taps: it keeps the taps, requests
 * the engine's stream with the first running tap and ends it with the last, and moves data each
 * period. Owners add, submit, stop and remove taps, while the engine calls back as its client,
 * mainly through OnPeriod. A playback buffer is written at once by SubmitPlayback or later by
 * OnPeriod, both through FillPlayback. mListLock guards the lists, mRunningLock the running flags
 * and their count, mFormatLock the format; where the first two nest, the list lock comes first.
 */
#include "Streaming/Engine/ClockState.h"

#include <algorithm>
#include <new>
#include <thread>

#include "Platform/Kernel/Memory.h"

namespace Streaming {

namespace {
constexpr uint32_t kTapTag = Kernel::MakeTag('P', 'c', 'N', 'w');
using Lock = Kernel::InStackQueuedLock;
} // namespace

ClockState::ClockState(StreamEngine& engine) : mEngine(engine)
{
    FormatInfo format;
    engine.GetFormat(format);
    {
        Lock lock(mFormatLock);
        mFormat = format;
        mFormatSet.store(format.formatSet);
    }
    // Registered last, since the engine may call back from here on and OnPeriod compares against
    // the format set stored above.
    engine.SetClient(this);
}

ClockState::~ClockState()
{
    // Detached first, so that no new period walks lists being emptied. The engine must outlive
    // this object: stopping the last running tap below still calls RequestStream.
    mEngine.SetClient(nullptr);
    while (mPlaybackTaps != nullptr)
        RemovePlaybackTap(mPlaybackTaps);
    while (mCaptureTaps != nullptr)
        RemoveCapture(mCaptureTaps);
}

FormatInfo ClockState::GetFormat()
{
    Lock lock(mFormatLock);
    return mFormat;
}

int32_t ClockState::CurrentFormatSet()
{
    return mFormatSet.load();
}

// Head may be a base of Tap, which is how direct taps join the capture list. The tap is linked
// only once constructed, so a walk never meets a half-built one. Returns null when the pool is
// exhausted.
template <class Tap, class Head> Tap* ClockState::AddTap(Head*& head, TapOwner& owner)
{
    // Driver objects come zero-filled from the non-paged pool.
    void* memory = Kernel::AllocateZeroed(sizeof(Tap), kTapTag);
    if (memory == nullptr)
        return nullptr;
    Tap* tap = ::new (memory) Tap(owner);
    Lock lock(mListLock);
    tap->next = head;
    head = tap;
    return tap;
}

template <class Tap> void ClockState::Unlink(Tap*& head, Tap* tap)
{
    Lock lock(mListLock);
    // Walks the links instead of the nodes, so the first tap needs no special case. Walks hold the
    // same lock throughout, so after this none can still reach the tap and the caller may free it.
    for (Tap** link = &head; *link != nullptr; link = &(*link)->next) {
        if (*link == tap) {
            *link = tap->next;
            return;
        }
    }
}

PlaybackTap* ClockState::AddPlaybackTap(TapOwner& owner) { return AddTap<PlaybackTap>(mPlaybackTaps, owner); }

CaptureTap* ClockState::AddCaptureTap(TapOwner& owner) { return AddTap<CaptureTap>(mCaptureTaps, owner); }

DirectTap* ClockState::AddDirectTap(TapOwner& owner) { return AddTap<DirectTap>(mCaptureTaps, owner); }

void ClockState::RemovePlaybackTap(PlaybackTap* tap)
{
    if (tap == nullptr)
        return;
    StopPlayback(*tap);
    Unlink(mPlaybackTaps, tap);
    tap->~PlaybackTap();
    Kernel::FreePool(tap, kTapTag);
}

void ClockState::RemoveCapture(CaptureTap* tap)
{
    if (tap == nullptr)
        return;
    // Stopped before it is unlinked, so the running count is given back even if the owner never
    // stopped the tap.
    SetCaptureRunning(*tap, false);
    Unlink(mCaptureTaps, tap);
    tap->~CaptureTap();
    Kernel::FreePool(tap, kTapTag);
}

void ClockState::RemoveCaptureTap(CaptureTap* tap) { RemoveCapture(tap); }

void ClockState::RemoveDirectTap(DirectTap* tap) { RemoveCapture(tap); }

// Writes the tap's buffer into the ring at its position. Fails if a stop or another fill holds the
// busy flag or the tap is not running; kResultPending leaves the buffer waiting for a later
// period.
HResult ClockState::FillPlayback(PlaybackTap& tap)
{
    if (!tap.TryTakeBusy())
        return kResultFail;
    if (!tap.running) {
        tap.ReleaseBusy();
        return kResultFail;
    }
    int32_t position = tap.position;
    const HResult result = mEngine.WriteClientFrames(tap.formatSet, position, tap.buffers, tap.frames,
                                                     tap.sampleFormat, tap.interleaved ? tap.channels : 0,
                                                     tap.firstChannel);
    tap.position = position;
    // Given back before the owner is called, because StopPlayback waits for this flag and would
    // otherwise wait on its own caller.
    tap.ReleaseBusy();
    if (result == kResultPending) {
        // Only a tap that had a place in the ring lost it to a new format set; a new
        // tap just waits for its first period.
        if (tap.formatSet != CurrentFormatSet())
            mEngine.RequestStream(2);
        return result;
    }
    if (result == kClientLate)
        tap.owner.OnStatus(tap, TapOwner::kStatusDiscontinuity);
    // Credit is the number of frames written ahead; OnPeriod takes each period's frames off it.
    tap.credit += int32_t(tap.frames);
    tap.pending = false;
    return result;
}

// Accepts one buffer at a time and starts the tap if needed. Only kResultPending leads to a later
// OnBufferDone; any other result settles the buffer here.
HResult ClockState::SubmitPlayback(PlaybackTap& tap)
{
    if (tap.pending)
        return kResultFail;
    if (!tap.running) {
        bool first = false;
        {
            Lock lock(mRunningLock);
            // A negative position means no place in the ring yet; OnPeriod assigns one.
            tap.position = -1;
            tap.SetRunning(true);
            first = mRunningCount.fetch_add(1) == 0;
        }
        if (first)
            mEngine.RequestStream(1);
    }
    if (tap.credit <= 0) {
        const HResult result = FillPlayback(tap);
        if (result != kResultPending)
            return result;
    }
    tap.pending = true;
    return kResultPending;
}

HResult ClockState::StopPlayback(PlaybackTap& tap)
{
    if (!tap.running)
        return kResultFalse;
    bool stopped = false;
    bool last = false;
    // Waits out a fill in progress. Later fills find the tap not running and are refused.
    tap.WaitAndTakeBusy();
    {
        Lock lock(mRunningLock);
        // The owner and the device's stop may stop the tap at once: only one counts it.
        if (tap.running) {
            tap.SetRunning(false);
            stopped = true;
            last = mRunningCount.fetch_sub(1) == 1;
        }
    }
    tap.ReleaseBusy();
    if (last)
        mEngine.RequestStream(0);
    return stopped ? kResultOk : kResultFalse;
}

HResult ClockState::SetCaptureRunning(CaptureTap& tap, bool on)
{
    if (tap.running == on)
        return kResultFalse;
    // A buffer shorter than the minimum period is refused: 32 frames fail where the minimum is 64.
    // An unknown minimum is 0 and refuses nothing.
    if (on && tap.frames < GetMinimumPeriod())
        return kResultFail;
    uint32_t before = 0;
    {
        Lock lock(mRunningLock);
        // The owner and the device's stop may stop the tap at once: only one counts it.
        if (tap.running == on)
            return kResultFalse;
        tap.SetRunning(on);
        before = on ? mRunningCount.fetch_add(1) : mRunningCount.fetch_sub(1);
    }
    // Playback and capture share the count. With two captures alone, the starts see 0 and 1 and
    // request 1 and 2; the stops see 2 and 1, and only the second requests 0.
    if (on)
        mEngine.RequestStream(before == 0 ? 1 : 2);
    else if (before == 1)
        mEngine.RequestStream(0);
    return kResultOk;
}

uint32_t ClockState::SwitchRate(int32_t& formatSet, uint32_t rateIndex)
{
    // A running stream keeps its rate: the caller gets the current state instead, with the current
    // format set written to formatSet.
    if (IsRunning()) {
        uint32_t currentIndex = 0;
        return mEngine.GetRateState(formatSet, currentIndex);
    }
    return mEngine.SwitchRate(formatSet, rateIndex);
}

HResult ClockState::AdvancePosition(StreamTapState& tap, uint32_t frames)
{
    if (tap.position < 0)
        return kResultFail;
    tap.position = int32_t(mEngine.WrapPosition(int64_t(tap.position) + frames));
    return kResultOk;
}

uint32_t ClockState::GetMinimumPeriod()
{
    int32_t formatSet = -1;
    uint32_t rateIndex = 0;
    mEngine.GetRateState(formatSet, rateIndex);
    Lock lock(mFormatLock);
    // The index comes from the engine and the table from the stored format, so the index is
    // checked before use.
    return rateIndex < mFormat.rateCount && mFormat.minBufferSizes != nullptr ? mFormat.minBufferSizes[rateIndex] : 0;
}

HResult ClockState::WriteFrames(int32_t& position, const void* const* buffers, uint32_t frames,
                                uint32_t sampleFormat, uint32_t channels, uint32_t firstChannel)
{
    // Uses the current format set and the caller's own position, without a tap's running or busy
    // checks.
    return mEngine.WriteClientFrames(CurrentFormatSet(), position, buffers, frames, sampleFormat, channels,
                                     firstChannel);
}

int32_t ClockState::OnPeriod(int32_t formatSet, void* const* captureBuffers, uint32_t frames, uint32_t inputPos,
                             uint32_t flags)
{
    if (!IsRunning() || formatSet != CurrentFormatSet())
        return -1;
    int32_t currentSet = -1;
    uint32_t rateIndex = 0;
    int32_t answer = int32_t(mEngine.GetRateState(currentSet, rateIndex));

    // Held for the whole walk, owner callbacks included, so an owner may not add or remove a tap
    // from within one.
    Lock list(mListLock);
    for (PlaybackTap* tap = mPlaybackTaps; tap != nullptr; tap = tap->next) {
        if (!tap->running)
            continue;
        tap->credit -= int32_t(frames);
        if (tap->formatSet != formatSet) {
            tap->Reset();
            tap->owner.OnFormatChanged(*tap, formatSet);
            continue;
        }
        if ((flags & StreamEngine::kDiscontinuityFlag) != 0) {
            tap->stopRequested = true;
            continue;
        }
        if (!tap->pending)
            continue;
        if (tap->position < 0) {
            // A new stream starts at the capture-aligned input position.
            tap->position = int32_t(inputPos);
            // Zero credit lets the fill below run in this same period. The answer of 1 then
            // stands, as the later minimum steps never go below 1.
            tap->credit = 0;
            answer = 1;
        } else if (tap->credit > 0) {
            // A 512-frame buffer gives 512 credit; after a 256-frame period 256 remain, which caps
            // the answer. The next period brings it to 0 and the waiting buffer is written.
            answer = std::min(answer, tap->credit.load());
            continue;
        }
        const HResult result = FillPlayback(*tap);
        if (result != kResultPending && result != kResultFail)
            tap->owner.OnBufferDone(*tap);
    }

    for (CaptureTap* tap = mCaptureTaps; tap != nullptr; tap = tap->next) {
        bool formatChanged = false, copy = false;
        {
            // The choice is made under the running lock but acted on after it is released, so the
            // owner's callback may itself stop the capture.
            Lock running(mRunningLock);
            if (!tap->running)
                continue;
            if (tap->formatSet != formatSet) {
                tap->position = -1;
                formatChanged = true;
            } else if (tap->isDirect && tap->position < 0) {
                // A direct tap spends its first period taking its position; copying begins with
                // the next.
                tap->position = int32_t(inputPos);
            } else {
                copy = true;
            }
        }
        if (formatChanged) {
            tap->owner.OnFormatChanged(*tap, formatSet);
            continue;
        }
        if (!copy)
            continue;
        if (flags != 0)
            tap->owner.OnStatus(*tap, flags);
        tap->CopyCapture(captureBuffers, frames, formatSet);
        answer = std::min(answer, std::max(int32_t(tap->FramesUntilBufferDone()), 1));
    }
    return answer;
}

void ClockState::OnFormatChanged(const FormatInfo& format)
{
    {
        // Stored before the taps are told, and the lock dropped, so an owner can read the new
        // format from its callback.
        Lock lock(mFormatLock);
        mFormat = format;
        mFormatSet.store(format.formatSet);
    }
    Lock list(mListLock);
    for (PlaybackTap* tap = mPlaybackTaps; tap != nullptr; tap = tap->next) {
        if (tap->running && tap->formatSet != format.formatSet) {
            tap->Reset();
            tap->owner.OnFormatChanged(*tap, format.formatSet);
        }
    }
    for (CaptureTap* tap = mCaptureTaps; tap != nullptr; tap = tap->next) {
        if (tap->running && tap->formatSet != format.formatSet) {
            tap->position = -1;
            tap->owner.OnFormatChanged(*tap, format.formatSet);
        }
    }
}

void ClockState::OnRateChanged(int32_t formatSet, uint32_t rate)
{
    if (mSink != nullptr)
        mSink->OnClockIdle(uint32_t(formatSet), rate);
}

void ClockState::OnStreamEvent(uint32_t code)
{
    // The sink is called before the list lock is taken. Only playback owners hear these events;
    // capture owners are reached by EndStreams.
    if (mSink != nullptr)
        mSink->OnClockStateChanged(code);
    Lock list(mListLock);
    for (PlaybackTap* tap = mPlaybackTaps; tap != nullptr; tap = tap->next)
        tap->owner.OnStreamEvent(code);
}

void ClockState::EndStreams()
{
    // Under the list lock a tap's owner cannot take the tap away meanwhile.
    Lock list(mListLock);
    // Idle taps are told too. The running flags and the count stay as they are until the taps are
    // stopped.
    for (PlaybackTap* tap = mPlaybackTaps; tap != nullptr; tap = tap->next)
        tap->owner.OnStreamEvent(StreamEngine::kStoppedEvent);
    for (CaptureTap* tap = mCaptureTaps; tap != nullptr; tap = tap->next)
        tap->owner.OnStreamEvent(StreamEngine::kStoppedEvent);
}

} // namespace Streaming
