#include "Streaming/Pins/RenderPin.h"

#include <algorithm>

#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Engine/ClockState.h"
#include "Streaming/Pins/PinCommon.h"
#include "Streaming/Product/DeviceModel.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;
using Ks::KsState;

namespace {
// The tap starts with this buffer length; every submission gives its own.
constexpr uint32_t kInitialTapFrames = 64;
} // namespace

RenderPin::RenderPin(Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device) : AudioPin(pin, filter, device) {}

bool RenderPin::Initialize()
{
    ReadChannelPlacement();
    // Pin 1 of an S/PDIF render filter carries compressed data.
    mNonPcm = mPin->Id() == 1;
    return true;
}

HResult RenderPin::Configure()
{
    PlaybackTap* tap = Tap();
    if (tap == nullptr || mWaveFormatCopy == nullptr)
        return kResultFail;
    if (mNonPcm && (mDevice->AnyDirectClientStreaming() || mDevice->AnyAudioPinRunning()))
        return kResultFail;
    mFormat = mDevice->Clock()->GetFormat();
    ReadChannelPlacement();
    return tap->Configure(mFormat, kInitialTapFrames, mWave.BytesPerSample(), mWave.channels, mChannelOffset.load());
}

StreamTapState* RenderPin::AddTap() { return mDevice->Clock()->AddPlaybackTap(*this); }

void RenderPin::StopTap(StreamTapState* tap)
{
    // A buffer finishing on the device's thread places the tap anew under this lock.
    Kernel::InStackQueuedLock stream(mStreamLock);
    if (tap != nullptr && tap->running) {
        mDevice->SetRateReapplySuppressed(false);
        mDevice->Clock()->StopPlayback(static_cast<PlaybackTap&>(*tap));
    }
}

void RenderPin::RemoveTap(StreamTapState* tap)
{
    Kernel::InStackQueuedLock tapGuard(mTapLock);
    mDevice->Clock()->RemovePlaybackTap(static_cast<PlaybackTap*>(tap));
}

void RenderPin::DeleteOldestClone()
{
    if (Ks::StreamPointer* clone = mPin->GetFirstClone())
        clone->Delete();
}

void RenderPin::Flush(PlaybackTap* tap)
{
    StopTap(tap);
    Kernel::InStackQueuedLock stream(mStreamLock);
    DeleteClones(*mPin, !DeviceStarted(), CloneData::Keep);
    mInFlight.store(0);
    mQueued.store(0);
    const Position position = GetPosition();
    SetPosition(position.writeOffset, position.writeOffset);
}

void RenderPin::Reset()
{
    Flush(Tap());
    ZeroPosition();
}

NtStatus RenderPin::SetDeviceState(KsState to, KsState from)
{
    StoreState(to);
    switch (to) {
    case KsState::Stop:
        Reset();
        ReleaseTap();
        return Kernel::StatusSuccess;
    case KsState::Acquire:
        if (from == KsState::Stop) {
            mResetPending.store(false);
            return AttachTap();
        } else {
            PlaybackTap* tap = Tap();
            const bool wasRunning = tap != nullptr && tap->running;
            StopTap(tap);
            if (wasRunning)
                mDevice->NotifyPinRunStateChange(false, mPin);
            Flush(tap);
        }
        return Kernel::StatusSuccess;
    case KsState::Pause:
        // Running buffers play out; the tap is placed anew when the pin runs again.
        if (from == KsState::Run)
            mResetPending.store(true);
        return Kernel::StatusSuccess;
    case KsState::Run: {
        const NtStatus status = SwitchRate();
        mPin->AttemptProcessing(true);
        return status;
    }
    }
    return Kernel::StatusSuccess;
}

NtStatus RenderPin::SwitchRate()
{
    DeviceModel* product = mDevice->Product();
    ClockState* clock = mDevice->Clock();
    int32_t formatSet = -1;
    uint32_t nearest = 0;
    uint32_t index = 0;
    for (int attempt = 0; attempt < kConsistentReadAttempts; ++attempt) {
        index = product->FindNearestRate(mWave.samplesPerSec, formatSet, nearest);
        if (formatSet == mFormat.formatSet)
            break;
        mFormat = clock->GetFormat();
    }
    // The pin sets the rate itself: the device must not put the preferred one back.
    mDevice->SetRateReapplySuppressed(true);
    uint32_t rate = 0;
    for (int attempt = 0; attempt < kConsistentReadAttempts; ++attempt) {
        int32_t current = mFormat.formatSet;
        rate = clock->SwitchRate(current, index);
        if (current == mFormat.formatSet)
            break;
        mFormat = clock->GetFormat();
    }
    if (rate != nearest) {
        mDevice->SetRateReapplySuppressed(false);
        return Kernel::StatusUnsuccessful;
    }
    return Kernel::StatusSuccess;
}

RenderPin::Submitted RenderPin::SubmitPart(PlaybackTap& tap, Ks::StreamPointer* edge)
{
    const uint32_t blockAlign = mWave.blockAlign;
    if (mQueued.load() == 0) {
        // The frame stays referenced until its last part is mixed.
        Ks::StreamPointer* clone = nullptr;
        if (!Kernel::IsSuccess(edge->Clone(0, &clone)))
            return Submitted::Refused;
        mQueued.store(edge->offsetIn.remaining);
    }
    // No buffer of the tap is pending here: a reset may place it anew. A stream that
    // went without data for longer than the engine's reserve has lost its place in
    // the ring (its position may have wrapped round it unnoticed): it starts anew too.
    if (mResetPending.exchange(false) || (tap.running && tap.credit < -int32_t(mFormat.engineReserve)))
        tap.Reset();
    const uint32_t frames = std::min(edge->offsetIn.remaining / blockAlign, mFormat.engineReserve);
    // A tail shorter than one frame of samples cannot be played: it is passed over.
    const uint32_t bytes = frames > 0 ? frames * blockAlign : edge->offsetIn.remaining;
    AddWriteOffset(bytes);
    if (frames > 0) {
        mCurrentBuffer = edge->offsetIn.data;
        tap.SetBuffer(&mCurrentBuffer, frames);
        mInFlight.fetch_add(1);
        HResult result = mDevice->Clock()->SubmitPlayback(tap);
        if (result == kClientLate || result == kClientTooFarAhead) {
            // The stream lost its place against the device (the client ran dry, and its
            // position fell behind or wrapped round the ring): these samples start it
            // anew at the device's position instead of being lost.
            mResetPending.store(false);
            tap.Reset();
            result = mDevice->Clock()->SubmitPlayback(tap);
        }
        if (result != kResultPending) {
            // Mixed at once.
            mInFlight.fetch_sub(1);
            AddPlayOffset(bytes);
            if (mQueued.fetch_sub(bytes) == bytes)
                DeleteOldestClone();
        }
    } else if (mQueued.fetch_sub(bytes) == bytes) {
        DeleteOldestClone();
    }
    return Kernel::IsSuccess(edge->AdvanceOffsets(bytes, 0, false)) ? Submitted::Part : Submitted::LastFrame;
}

NtStatus RenderPin::Process()
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    if (mDevice == nullptr || !DeviceStarted() || (mDevice->IsRebuildPending() && !mNonPcm) ||
        State() != KsState::Run)
        return Kernel::StatusPending;
    Kernel::InStackQueuedLock tapGuard(mTapLock);
    PlaybackTap* tap = Tap();
    if (tap == nullptr)
        return Kernel::StatusPending;
    if (tap->stopRequested.exchange(false)) {
        Kernel::InStackQueuedLock stream(mStreamLock);
        mDevice->Clock()->StopPlayback(*tap);
    }

    Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
    if (edge == nullptr)
        return Kernel::StatusSuccess;
    Kernel::InStackQueuedLock stream(mStreamLock);
    if (mInFlight.load() > 0) {
        edge->Unlock(false);
        return Kernel::StatusPending;
    }
    bool wasRunning = tap->running;
    Submitted submitted = Submitted::Part;
    while (submitted == Submitted::Part && mInFlight.load() == 0) {
        submitted = SubmitPart(*tap, edge);
        if (!wasRunning && tap->running) {
            mDevice->NotifyPinRunStateChange(true, mPin);
            wasRunning = true;
        }
    }
    // Past the last frame the edge is no longer held.
    if (submitted != Submitted::LastFrame)
        edge->Unlock(false);
    return mInFlight.load() > 0 ? Kernel::StatusPending : Kernel::StatusSuccess;
}

void RenderPin::OnBufferDone(StreamTapState& state)
{
    auto& tap = static_cast<PlaybackTap&>(state);
    bool attempt = false;
    {
        Kernel::InStackQueuedLock stream(mStreamLock);
        if (mInFlight.load() == 0)
            return;
        const uint32_t bytes = tap.frames * mWave.blockAlign;
        AddPlayOffset(bytes);
        mInFlight.fetch_sub(1);
        const uint32_t queued = mQueued.load();
        mQueued.store(queued > bytes ? queued - bytes : 0);
        if (queued <= bytes)
            DeleteOldestClone();
        // The rest of the frame follows at once while the pin runs.
        while (mQueued.load() > 0 && DeviceStarted() && State() == KsState::Run && mInFlight.load() == 0) {
            Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
            if (edge == nullptr)
                break;
            const Submitted submitted = SubmitPart(tap, edge);
            if (submitted != Submitted::LastFrame)
                edge->Unlock(false);
            if (submitted != Submitted::Part)
                break;
        }
        attempt = State() == KsState::Run && mInFlight.load() == 0;
    }
    if (attempt)
        mPin->AttemptProcessing(true);
}

void RenderPin::OnStatus(StreamTapState&, uint32_t code)
{
    mStatusFlags.fetch_or(code);
    // Data came too late for the device: the stream is placed anew with its next part,
    // as a starting one is, rather than staying behind the device for good.
    if ((code & TapOwner::kStatusDiscontinuity) != 0)
        mResetPending.store(true);
}

void RenderPin::OnStreamEvent(uint32_t event)
{
    if (event != StreamEngine::kStoppedEvent || DeviceStarted())
        return;
    PlaybackTap* tap = nullptr;
    {
        Kernel::InStackQueuedLock processing(mProcessingLock);
        tap = Tap();
    }
    Flush(tap);
}

} // namespace Streaming
