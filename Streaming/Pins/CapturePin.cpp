#include "Streaming/Pins/CapturePin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Engine/ClockState.h"
#include "Streaming/Pins/PinCommon.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;
using Ks::KsState;

namespace {
constexpr uint32_t kPollPeriodMs = 1;
constexpr uint32_t kScratchTag = Kernel::MakeTag('C', 'p', 'S', 'c');
// The capture tap's ring holds 5 ms at the format's highest rate.
constexpr uint32_t kRingMilliseconds = 5;
} // namespace

CapturePin::CapturePin(Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device)
    : AudioPin(pin, filter, device)
{
}

CapturePin::~CapturePin()
{
    if (mPollTimer != nullptr) {
        mPollTimer->~PeriodicTimer();
        Kernel::FreePool(mPollTimer, kDriverObjectTag);
    }
    Kernel::FreePool(mScratch, kScratchTag);
}

bool CapturePin::Initialize()
{
    mNtddiVersion = mDevice->GetNtddiVersion();
    const FormatInfo format = mDevice->Clock()->GetFormat();
    // Room for the shortest period the format allows, of as many channels as the
    // device records (or the pin carries, when it carries more).
    uint32_t minimum = 16;
    for (uint32_t i = 0; i < format.rateCount && format.minBufferSizes != nullptr; ++i)
        minimum = std::max(minimum, format.minBufferSizes[i]);
    mScratchBytes = std::max<uint32_t>(format.inputChannelCount * 16 * 4, minimum * mWave.blockAlign);
    mScratch = static_cast<uint8_t*>(Kernel::AllocateZeroed(mScratchBytes, kScratchTag));
    ReadChannelPlacement();
    if (void* timer = Kernel::AllocateZeroed(sizeof(PeriodicTimer), kDriverObjectTag))
        mPollTimer = new (timer) PeriodicTimer(mDevice, kPollPeriodMs, &CapturePin::OnPoll, this);
    return mScratch != nullptr && mPollTimer != nullptr;
}

void CapturePin::OnPoll(void* context) { static_cast<CapturePin*>(context)->mPin->AttemptProcessing(false); }

uint32_t CapturePin::FramesOf(const Ks::StreamPointer* clone) const
{
    const Ks::StreamHeader* header = clone->Header();
    return header != nullptr && mWave.blockAlign != 0 ? header->frameExtent / mWave.blockAlign : 0;
}

uint32_t CapturePin::ScratchFrames() const { return mWave.blockAlign != 0 ? mScratchBytes / mWave.blockAlign : 0; }

HResult CapturePin::Configure()
{
    CaptureTap* tap = Tap();
    if (tap == nullptr || mWaveFormatCopy == nullptr)
        return kResultFail;
    mFormat = mDevice->Clock()->GetFormat();
    ReadChannelPlacement();
    const uint32_t lastRate = mFormat.rateCount > 0 ? mFormat.rates[mFormat.rateCount - 1] : 0;
    return tap->Configure(mFormat, lastRate * kRingMilliseconds / 1000, mWave.BytesPerSample(), mWave.channels,
                          mChannelOffset.load());
}

StreamTapState* CapturePin::AddTap() { return mDevice->Clock()->AddCaptureTap(*this); }

void CapturePin::StopTap(StreamTapState* tap)
{
    if (tap != nullptr && tap->running)
        mDevice->Clock()->SetCaptureRunning(static_cast<CaptureTap&>(*tap), false);
}

void CapturePin::RemoveTap(StreamTapState* tap)
{
    mDevice->Clock()->RemoveCaptureTap(static_cast<CaptureTap*>(tap));
}

void CapturePin::Flush(CaptureTap* tap)
{
    StopTap(tap);
    Kernel::InStackQueuedLock stream(mStreamLock);
    DeleteClones(*mPin, !DeviceStarted(), CloneData::Discard);
    mScratchPending = 0;
    mScratchOffset = 0;
    mNeedsBuffer = false;
}

void CapturePin::Reset()
{
    Flush(Tap());
    ZeroPosition();
}

NtStatus CapturePin::SetDeviceState(KsState to, KsState from)
{
    StoreState(to);
    switch (to) {
    case KsState::Stop:
        Reset();
        ReleaseTap();
        return Kernel::StatusSuccess;
    case KsState::Acquire:
        return from == KsState::Stop ? AttachTap() : Kernel::StatusSuccess;
    case KsState::Pause:
        if (from == KsState::Run) {
            {
                // Process starts the poll: it is stopped under the same lock.
                Kernel::InStackQueuedLock processing(mProcessingLock);
                mPollTimer->Stop();
            }
            StopTap(Tap());
            mDevice->NotifyPinRunStateChange(false, mPin);
        }
        Flush(Tap());
        return Kernel::StatusSuccess;
    case KsState::Run:
        Process();
        return Kernel::StatusSuccess;
    }
    return Kernel::StatusSuccess;
}

void CapturePin::Close()
{
    // The poll would otherwise keep asking for processing of a pin going away.
    mPollTimer->Stop();
    AudioPin::Close();
}

Ks::StreamPointer* CapturePin::CloneLeadingEdge()
{
    Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
    if (edge == nullptr)
        return nullptr;
    Ks::StreamPointer* clone = nullptr;
    const uint32_t bytes = edge->offsetOut.remaining;
    if (edge->Header()->data == nullptr || bytes == 0 || !Kernel::IsSuccess(edge->Clone(0, &clone))) {
        edge->Unlock(false);
        return nullptr;
    }
    if (Kernel::IsSuccess(edge->AdvanceOffsets(0, bytes, false)))
        edge->Unlock(false);
    AddWriteOffset(bytes);
    return clone;
}

NtStatus CapturePin::Process()
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    if (mDevice == nullptr || !DeviceStarted() || mDevice->IsRebuildPending())
        return Kernel::StatusDeviceNotConnected;
    CaptureTap* tap = Tap();
    if (State() != KsState::Run || tap == nullptr)
        return Kernel::StatusPending;

    NtStatus status = Kernel::StatusSuccess;
    bool start = false;
    bool needsBuffer = false;
    {
        Kernel::InStackQueuedLock pointers(mStreamPointerLock);
        Ks::StreamPointer* edge = mPin->GetLeadingEdge(true);
        // Without a frame the pin looks again every millisecond until one comes.
        if (edge == nullptr && !mPollTimer->IsRunning())
            mPollTimer->Start(0);
        if (mRestart.exchange(false))
            StopTap(tap);
        const bool running = tap->running;
        while (edge != nullptr) {
            if (mPollTimer->IsRunning())
                mPollTimer->Stop();
            const uint32_t bytes = edge->offsetOut.remaining;
            if (edge->Header()->data == nullptr || bytes == 0) {
                status = Kernel::StatusUnsuccessful;
                break;
            }
            Ks::StreamPointer* clone = nullptr;
            status = edge->Clone(0, &clone);
            if (!Kernel::IsSuccess(status))
                break;
            const NtStatus advanced = edge->AdvanceOffsets(0, bytes, false);
            AddWriteOffset(bytes);
            if (!Kernel::IsSuccess(advanced)) {
                // The queue ran out of frames: that is the normal end.
                status = advanced == Ks::StatusDeviceNotReady ? Kernel::StatusSuccess : advanced;
                edge = nullptr;
                if (!running)
                    start = true;
                break;
            }
            if (!running) {
                start = true;
                break;
            }
        }
        if (edge != nullptr)
            edge->Unlock(false);
        needsBuffer = running && mNeedsBuffer && mPin->GetFirstClone() != nullptr;
    }

    if (start) {
        // The tap starts on the oldest frame, through the scratch buffer when that
        // frame is shorter than the engine's shortest period.
        ClockState* clock = mDevice->Clock();
        mMinimumPeriod = std::min(clock->GetMinimumPeriod(), ScratchFrames());
        uint32_t count = 0;
        {
            Kernel::InStackQueuedLock stream(mStreamLock);
            Ks::StreamPointer* first = mPin->GetFirstClone();
            const uint32_t frames = first != nullptr ? FramesOf(first) : 0;
            if (frames < mMinimumPeriod) {
                mCurrentBuffer = mScratch;
                count = mMinimumPeriod;
                mScratchPending = mMinimumPeriod;
            } else {
                mCurrentBuffer = first->Header()->data;
                count = frames;
                mScratchPending = 0;
            }
            mScratchOffset = 0;
            mNeedsBuffer = false;
        }
        tap->SetBuffer(&mCurrentBuffer, count);
        if (Succeeded(clock->SetCaptureRunning(*tap, true)))
            mDevice->NotifyPinRunStateChange(true, mPin);
    } else if (needsBuffer) {
        OnBufferDone(*tap);
    }
    return status;
}

void CapturePin::OnBufferDone(StreamTapState&)
{
    // The tap may call back from inside SetBuffer, which this itself calls: such a call
    // only makes the outer one go round once more.
    if (mBufferDoneRequests.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    for (;;) {
        const uint32_t seen = mBufferDoneRequests.load(std::memory_order_acquire);
        BufferDone();
        if (mBufferDoneRequests.fetch_sub(seen, std::memory_order_acq_rel) == seen)
            return;
    }
}

void CapturePin::BufferDone()
{
    CaptureTap* tap = nullptr;
    void* next = nullptr;
    uint32_t nextFrames = 0;
    {
        Kernel::InStackQueuedLock pointers(mStreamPointerLock);
        Kernel::InStackQueuedLock stream(mStreamLock);
        tap = Tap();
        if (tap == nullptr || !tap->running)
            return;
        const uint32_t blockAlign = mWave.blockAlign;
        // The next buffer: the rest of the frame when it holds at least a period, else
        // the scratch buffer.
        auto choose = [&](uint8_t* data, uint32_t frames) {
            const uint32_t free = frames - std::min(mScratchOffset, frames);
            if (free >= mMinimumPeriod && free > 0) {
                next = data + size_t(mScratchOffset) * blockAlign;
                nextFrames = free;
            } else {
                next = mScratch;
                nextFrames = mMinimumPeriod;
                mScratchPending = mMinimumPeriod;
            }
        };
        // A frame that came while the tap had nothing to record into was not
        // recorded into yet: it is not complete.
        bool fresh = mNeedsBuffer;
        for (;;) {
            Ks::StreamPointer* clone = mPin->GetFirstClone();
            if (clone == nullptr) {
                // Nothing to record into: the tap keeps the samples in its ring until
                // the next frame comes.
                mNeedsBuffer = true;
                break;
            }
            uint8_t* data = clone->Header()->data;
            const uint32_t frames = FramesOf(clone);
            if (mScratchPending > 0) {
                // The scratch buffer was filled: its frames go into the frame first.
                const uint32_t copy = std::min(frames - std::min(mScratchOffset, frames), mScratchPending);
                std::memcpy(data + size_t(mScratchOffset) * blockAlign, mScratch, size_t(copy) * blockAlign);
                std::memmove(mScratch, mScratch + size_t(copy) * blockAlign,
                             size_t(mScratchPending - copy) * blockAlign);
                mScratchPending -= copy;
                mScratchOffset += copy;
                if (mScratchOffset < frames) {
                    choose(data, frames);
                    break;
                }
            } else if (fresh) {
                choose(data, frames);
                break;
            }
            // The frame is full: it goes back to the client.
            StampFrame(*clone->Header());
            AddPlayOffset(clone->Header()->frameExtent);
            clone->Delete();
            mScratchOffset = 0;
            if (mPin->GetFirstClone() == nullptr && CloneLeadingEdge() == nullptr) {
                mNeedsBuffer = true;
                break;
            }
            fresh = true;
        }
        if (next != nullptr) {
            mNeedsBuffer = false;
            mCurrentBuffer = next;
        }
    }
    RememberTime();
    if (next != nullptr)
        tap->SetBuffer(&mCurrentBuffer, nextFrames);
    mPin->AttemptProcessing(true);
}

void CapturePin::OnStatus(StreamTapState&, uint32_t code)
{
    // A restarted stream restarts the tap at the next Process.
    if ((code & StreamEngine::kDiscontinuityFlag) != 0)
        mRestart.store(true);
    mStatusFlags.fetch_or(code & ~StreamEngine::kDiscontinuityFlag);
}

void CapturePin::OnStreamEvent(uint32_t event)
{
    // The device stopped or went away: the stream ends now rather than at the client's
    // next state change, its frames go back, and the poll no longer holds the remove
    // lock that the device's removal waits for.
    if (event != StreamEngine::kStoppedEvent || DeviceStarted())
        return;
    CaptureTap* tap = nullptr;
    {
        Kernel::InStackQueuedLock processing(mProcessingLock);
        mPollTimer->Stop();
        tap = Tap();
    }
    Flush(tap);
}

} // namespace Streaming
