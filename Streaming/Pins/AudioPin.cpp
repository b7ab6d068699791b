/*
 * Implements what capture and render pins have in common: creation and closing, the life of the
 * engine tap, the pin's copy of its wave format, its stream position, and the dispatch and
 * property tables. Create prepares the context; AttachTap later publishes a tap and configures it,
 * and ReleaseTap or Close takes it away again. Steps that differ by direction go through virtual
 * calls. The processing lock covers the tap pointer and state changes, while a separate lock
 * covers the offsets and their time stamp.
 */
#include "Streaming/Pins/AudioPin.h"

#include <algorithm>
#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFilterContext.h"
#include "Streaming/Filters/AudioFilterFactory.h"
#include "Streaming/Filters/AudioFormatRules.h"
#include "Streaming/Pins/CapturePin.h"
#include "Streaming/Pins/PinCommon.h"
#include "Streaming/Pins/RenderPin.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

AudioPin::AudioPin(Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device)
    : mPin(pin), mFilter(filter), mDevice(device)
{
}

template <class PinType, bool capture> NtStatus AudioPin::Create(Ks::Pin* pin, Ks::Request*)
{
    AudioFilterContext* filter = AudioFilterContext::FromFilter(pin->GetParentFilter());
    DeviceContext* device = DeviceContext::FromDevice(pin->GetParentFilter()->GetDevice());
    if (filter == nullptr || device == nullptr)
        return Kernel::StatusInsufficientResources;
    PinType* created = nullptr;
    if (!Kernel::IsSuccess(CreatePinContext(pin, BagLock::None, created, pin, filter, device)))
        return Kernel::StatusInsufficientResources;
    // The direction's own steps are private to it: they are reached through the base.
    AudioPin* context = created;
    // The format is copied before the pin joins the filter, so a pin whose format cannot be read
    // is never listed there.
    if (!context->CopyWaveFormat() || !Kernel::IsSuccess(filter->AddPin(context, capture)))
        return Kernel::StatusInsufficientResources;
    if (!context->Initialize()) {
        // Initialize runs after AddPin, so its failure has to undo the registration.
        filter->RemovePin(context);
        return Kernel::StatusInsufficientResources;
    }
    return Kernel::StatusSuccess;
}

void AudioPin::Close()
{
    // Detaching comes first: once it returns, code that looks up the tap under the processing lock
    // finds none, and the tap can be stopped and removed here.
    StreamTapState* tap = DetachTap();
    if (tap != nullptr) {
        // The flag is read before StopTap and RemoveTap, because the tap may not be used once it
        // has been given back. The device hears of the change only if the pin was running.
        const bool wasRunning = tap->running;
        StopTap(tap);
        RemoveTap(tap);
        if (wasRunning)
            mDevice->NotifyPinRunStateChange(false, mPin);
    }
    mFilter->RemovePin(this);
}

void AudioPin::StoreState(Ks::KsState state)
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    mState.store(state, std::memory_order_release);
}

NtStatus AudioPin::AttachTap()
{
    mClock = mPin->GetReferenceClock();
    StreamTapState* tap = AddTap();
    if (tap == nullptr)
        return Kernel::StatusInsufficientResources;
    {
        // The lock is held just to publish the pointer; Configure runs after it is released. If
        // Configure fails the tap stays attached, and ReleaseTap or Close gives it back.
        Kernel::InStackQueuedLock processing(mProcessingLock);
        mTap = tap;
    }
    return Succeeded(Configure()) ? Kernel::StatusSuccess : Kernel::StatusInsufficientResources;
}

StreamTapState* AudioPin::DetachTap()
{
    // Pointer and null are exchanged in one step under the lock, so of two callers only one gets
    // the tap. The lock is released on return, leaving the caller to stop or remove the tap
    // without it.
    Kernel::InStackQueuedLock processing(mProcessingLock);
    StreamTapState* tap = mTap;
    mTap = nullptr;
    return tap;
}

void AudioPin::ReleaseTap()
{
    mClock = nullptr;
    RemoveTap(DetachTap());
}

// Configures the attached tap anew for the changed format. Both arguments are ignored and the
// result is dropped, as the callback has no way to return it.
void AudioPin::OnFormatChanged(StreamTapState&, int32_t) { Configure(); }

bool AudioPin::IsRunning()
{
    // The lock keeps the tap from being detached between the null test and the read of its flag.
    Kernel::InStackQueuedLock guard(mProcessingLock);
    return mTap != nullptr && mTap->running;
}

bool AudioPin::HasTap()
{
    Kernel::InStackQueuedLock guard(mProcessingLock);
    return mTap != nullptr;
}

bool AudioPin::DeviceStarted() const { return mDevice != nullptr && mDevice->State() == PnpState::Started; }

bool AudioPin::CopyWaveFormat()
{
    const uint8_t* format = mPin->ConnectionFormat();
    const uint32_t size = mPin->ConnectionFormatSize();
    // The wave format lies at a different offset when the specifier is the DirectSound one, so the
    // specifier decides where to read.
    const bool dsound = Ks::ReadGuid(format + Ks::kDataFormatSpecifierOffset) == kSpecifierDsound;
    const uint32_t offset = dsound ? kDsoundWaveFormatOffset : kWaveFormatOffset;
    if (size < offset + kWaveFormatSize)
        return false;
    // The buffer is allocated once and belongs to the pin's bag, which frees it through the
    // callback. Later calls, such as those from Reattach, reuse it.
    if (mWaveFormatCopy == nullptr) {
        mWaveFormatCopy = static_cast<uint8_t*>(Kernel::AllocateZeroed(kWaveFormatCopySize, kWaveFormatTag));
        if (mWaveFormatCopy == nullptr)
            return false;
        if (!Kernel::IsSuccess(mPin->Bag().Add(mWaveFormatCopy, [](void* copy) {
                Kernel::FreePool(copy, kWaveFormatTag);
            }))) {
            // The bag did not take the buffer, so it is freed here and the pointer cleared for a
            // later call to try again.
            Kernel::FreePool(mWaveFormatCopy, kWaveFormatTag);
            mWaveFormatCopy = nullptr;
            return false;
        }
    }
    const uint16_t tag = Ks::ReadU16(format + offset);
    // The extensible part is copied only for that tag, and never beyond the end of the connection
    // format.
    const uint32_t copy = std::min(tag == kWaveFormatExtensible ? kWaveFormatExtensibleSize : kWaveFormatSize,
                                   size - offset);
    // Clearing first leaves zeros after a shorter format instead of the tail of the previous one.
    std::memset(mWaveFormatCopy, 0, kWaveFormatCopySize);
    std::memcpy(mWaveFormatCopy, format + offset, copy);
    mWave = WaveFormat::Read(mWaveFormatCopy);
    return true;
}

NtStatus AudioPin::Reattach()
{
    return CopyWaveFormat() ? Kernel::StatusSuccess : Kernel::StatusInsufficientResources;
}

void AudioPin::ReadChannelPlacement()
{
    const AudioFilterFactory* factory = AudioFilterFactory::FromFactory(mPin->GetParentFilter()->GetParentFactory());
    if (factory == nullptr)
        return;
    mChannelOffset.store(factory->Settings().firstChannel);
    mChannelCount = factory->Settings().channelCount;
}

AudioPin::Position AudioPin::GetPosition()
{
    Kernel::InStackQueuedLock guard(mPositionLock);
    Position position{mPlayOffset, mWriteOffset};
    // A capture pin of a device that went away keeps moving with time, as the stream
    // would have, but never past what was queued.
    if (ExtrapolatesPosition() && !DeviceStarted()) {
        // Time is in 100 ns units, hence the division by 10,000,000. At 192,000 bytes per second,
        // 10 ms is 100,000 units and advances 1,920 bytes; from a play offset of 5,000 with 6,000
        // written, the result is held at 6,000. The stored offsets do not change.
        const uint64_t elapsed = Now100ns() - mLastUpdate;
        const uint64_t advance = elapsed * mWave.avgBytesPerSec / 10'000'000;
        position.playOffset = std::min(mPlayOffset + advance, mWriteOffset);
    }
    return position;
}

void AudioPin::SetPosition(uint64_t playOffset, uint64_t writeOffset)
{
    Kernel::InStackQueuedLock guard(mPositionLock);
    // A block size of zero counts as 1, which avoids a division by zero. With 4-byte frames a
    // write offset of 10 is stored as 8; the play offset is kept as given.
    const uint64_t align = mWave.blockAlign != 0 ? mWave.blockAlign : 1;
    mPlayOffset = playOffset;
    mWriteOffset = writeOffset / align * align;
    mLastUpdate = Now100ns();
}

void AudioPin::AddPlayOffset(uint64_t bytes)
{
    Kernel::InStackQueuedLock guard(mPositionLock);
    mPlayOffset += bytes;
}

void AudioPin::AddWriteOffset(uint64_t bytes)
{
    Kernel::InStackQueuedLock guard(mPositionLock);
    mWriteOffset += bytes;
}

void AudioPin::ZeroPosition()
{
    Kernel::InStackQueuedLock guard(mPositionLock);
    mPlayOffset = mWriteOffset = 0;
}

void AudioPin::RememberTime()
{
    Kernel::InStackQueuedLock guard(mPositionLock);
    // GetPosition measures elapsed time from this stamp. The two Add methods and ZeroPosition
    // leave it alone, so it has to be refreshed separately when the play offset moves, or time
    // already counted would be added again.
    mLastUpdate = Now100ns();
}

void AudioPin::StampFrame(Ks::StreamHeader& header)
{
    header.duration = 0;
    header.presentationNumerator = 1;
    header.presentationDenominator = 1;
    // Without a reference clock the time is zero and no valid flags are added; flags already in
    // the header are kept in both cases.
    if (mClock != nullptr) {
        header.presentationTime = mClock->GetTime();
        header.optionsFlags |= Ks::kStreamTimeValid | Ks::kStreamDurationValid;
    } else {
        header.presentationTime = 0;
    }
}

// --- dispatch -----------------------------------------------------------------------------------------

namespace {

template <class PinType> void ResetPin(Ks::Pin* pin)
{
    if (PinType* context = ContextOf<PinType>(pin))
        context->Reset();
}

// The dispatch entry has no parameter for the direction, so each direction has its own wrapper
// that supplies it.
NtStatus SetCaptureFormat(Ks::Pin* pin, const uint8_t* oldFormat, uint32_t oldSize, const uint8_t* range)
{
    return AudioPin_SetDataFormat(true, pin, oldFormat, oldSize, range);
}

NtStatus SetRenderFormat(Ks::Pin* pin, const uint8_t* oldFormat, uint32_t oldSize, const uint8_t* range)
{
    return AudioPin_SetDataFormat(false, pin, oldFormat, oldSize, range);
}

// A pin without a context refuses a new state.
const Ks::PinDispatch kAudioCaptureDispatch{
    &AudioPin::Create<CapturePin, true>, &DispatchClose<CapturePin>,
    &DispatchProcess<CapturePin>,        &ResetPin<CapturePin>,
    &SetCaptureFormat,                   &DispatchSetState<CapturePin, Kernel::StatusInsufficientResources>,
};
// Entries are matched by position: create, close, process, reset, set format, set state. Their
// order must follow the structure.
const Ks::PinDispatch kAudioRenderDispatch{
    &AudioPin::Create<RenderPin, false>, &DispatchClose<RenderPin>,
    &DispatchProcess<RenderPin>,         &ResetPin<RenderPin>,
    &SetRenderFormat,                    &DispatchSetState<RenderPin, Kernel::StatusInsufficientResources>,
};

NtStatus GetAudioPosition(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    AudioPin* pin = AudioPin::FromPin(Ks::GetPinFromRequest(request));
    if (pin == nullptr)
        return Ks::StatusInvalidParameter1;
    const AudioPin::Position position = pin->GetPosition();
    // Each 64-bit offset is written as two 32-bit halves, low half first: a play offset of
    // 0x100000010 becomes 0x10, then 1. SetAudioPosition reads the same layout.
    Ks::WriteU32(data, uint32_t(position.playOffset));
    Ks::WriteU32(data + 4, uint32_t(position.playOffset >> 32));
    Ks::WriteU32(data + 8, uint32_t(position.writeOffset));
    Ks::WriteU32(data + 12, uint32_t(position.writeOffset >> 32));
    return Kernel::StatusSuccess;
}

NtStatus SetAudioPosition(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    AudioPin* pin = AudioPin::FromPin(Ks::GetPinFromRequest(request));
    if (pin == nullptr)
        return Ks::StatusInvalidParameter1;
    // Because SetPosition rounds the write offset, a later read can return a smaller value than
    // was set here.
    pin->SetPosition(uint64_t(Ks::ReadU32(data)) | uint64_t(Ks::ReadU32(data + 4)) << 32,
                     uint64_t(Ks::ReadU32(data + 8)) | uint64_t(Ks::ReadU32(data + 12)) << 32);
    return Kernel::StatusSuccess;
}

const Ks::PropertyItem kAudioItems[] = {
    {kAudioPosition, &GetAudioPosition, Ks::IdentifierSize, kAudioPositionSize, &SetAudioPosition},
};
const Ks::PropertySet kPinPropertySets[] = {{&kPropSetAudio, kAudioItems}};
const Ks::AutomationTable kPinAutomation{kPinPropertySets, {}};

} // namespace

const Ks::PinDispatch& CapturePinDispatch() { return kAudioCaptureDispatch; }
const Ks::PinDispatch& RenderPinDispatch() { return kAudioRenderDispatch; }
const Ks::AutomationTable& AudioPinAutomation() { return kPinAutomation; }

} // namespace Streaming
