#pragma once
// The streaming pin of an audio filter. A capture pin hands the frames queued on it
// to the engine, which fills them with recorded samples; a render pin hands its
// frames to the engine, which mixes them into the device's output. Neither copies
// streams itself: the engine works in the frames, through a tap of the stream
// dispatcher (attached at acquire, detached at stop), and calls the pin back through
// TapOwner when a buffer is done.
//
// The pin's context lives in its kernel-streaming pin's bag. Threading: state
// changes at PASSIVE_LEVEL; Process at DISPATCH_LEVEL under the processing lock; the
// TapOwner calls from engine context at DISPATCH_LEVEL. The processing lock also
// guards which tap the pin has: a tap is only taken away under it.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Engine/StreamTaps.h"
#include "Streaming/Filters/AudioFormats.h"

namespace Streaming {

class AudioFilterContext;
class DeviceContext;

class AudioPin : public TapOwner {
public:
    static constexpr uint32_t kWaveFormatTag = 0x58454657; // 'WFEX'
    static constexpr uint32_t kWaveFormatCopySize = 40;

    static AudioPin* FromPin(const Kernel::Ks::Pin* pin)
    {
        return pin != nullptr ? static_cast<AudioPin*>(pin->context) : nullptr;
    }

    // The dispatch's Create of a pin of type PinType: the context, its wave format, its
    // place in the filter's list of its direction, then the type's own setup.
    template <class PinType, bool capture>
    static Kernel::NtStatus Create(Kernel::Ks::Pin* pin, Kernel::Ks::Request* request);

    virtual ~AudioPin() = default;
    // Stops and gives back the tap the pin still has, then leaves the filter.
    virtual void Close();
    // The pin's tap runs.
    bool IsRunning();
    virtual bool ExtrapolatesPosition() const = 0;
    bool HasTap();
    virtual void SetChannelOffset(uint32_t offset) { mChannelOffset.store(offset); }
    // The pin's connection format changed while it was stopped: take its wave format.
    Kernel::NtStatus Reattach();

    struct Position {
        uint64_t playOffset;
        uint64_t writeOffset;
    };
    Position GetPosition();
    // Stores both offsets; the write offset is rounded down to whole frames.
    void SetPosition(uint64_t playOffset, uint64_t writeOffset);
    const WaveFormat& Wave() const { return mWave; }
    Kernel::Ks::Pin* KsPin() const { return mPin; }

    // TapOwner
    void OnFormatChanged(StreamTapState& tap, int32_t formatSet) override;

protected:
    AudioPin(Kernel::Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device);
    // Copies the connection format's wave format into the pin's own copy.
    bool CopyWaveFormat();
    Kernel::Ks::KsState State() const { return mState.load(std::memory_order_acquire); }
    // A Process under way finishes first; one that follows finds the new state.
    void StoreState(Kernel::Ks::KsState state);
    // ACQUIRE from STOP: the reference clock, and a new tap of the pin's direction,
    // configured.
    Kernel::NtStatus AttachTap();
    // Takes the tap away from the pin under the processing lock; null when it had none.
    StreamTapState* DetachTap();
    // STOP, once the pin is reset: no reference clock, and the tap goes back.
    void ReleaseTap();
    bool DeviceStarted() const;
    StreamTapState* Tap() const { return mTap; }
    void AddPlayOffset(uint64_t bytes);
    void AddWriteOffset(uint64_t bytes);
    void ZeroPosition();
    void RememberTime();
    // The channel offset and count of the filter's factory.
    void ReadChannelPlacement();
    // The time stamp of a completed frame: the reference clock's time when the pin
    // has one.
    void StampFrame(Kernel::Ks::StreamHeader& header);

    // What each direction does its own way. Initialize is the last step of Create.
    virtual bool Initialize() = 0;
    virtual HResult Configure() = 0;
    virtual StreamTapState* AddTap() = 0;
    virtual void StopTap(StreamTapState* tap) = 0;
    virtual void RemoveTap(StreamTapState* tap) = 0;

    Kernel::Ks::Pin* const mPin;
    AudioFilterContext* const mFilter;
    DeviceContext* const mDevice;
    std::atomic<Kernel::Ks::KsState> mState{Kernel::Ks::KsState::Stop};
    Kernel::SpinLock mStreamLock;
    Kernel::SpinLock mProcessingLock;
    uint8_t* mWaveFormatCopy = nullptr;
    WaveFormat mWave{};
    Kernel::Ks::ReferenceClock* mClock = nullptr;
    FormatInfo mFormat = EmptyFormatInfo();
    std::atomic<uint32_t> mChannelOffset{0};
    uint32_t mChannelCount = 0;
    std::atomic<uint32_t> mStatusFlags{0};
    void* mCurrentBuffer = nullptr;
    StreamTapState* mTap = nullptr; // changed under the processing lock

private:
    Kernel::SpinLock mPositionLock;
    uint64_t mPlayOffset = 0;
    uint64_t mWriteOffset = 0;
    uint64_t mLastUpdate = 0;
};

// The pin dispatch tables, and the automation table of every streaming pin.
const Kernel::Ks::PinDispatch& CapturePinDispatch();
const Kernel::Ks::PinDispatch& RenderPinDispatch();
const Kernel::Ks::AutomationTable& AudioPinAutomation();

} // namespace Streaming
