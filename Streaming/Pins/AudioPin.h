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

    virtual ~AudioPin() = default;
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

protected:
    AudioPin(Kernel::Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device);
    // Copies the connection format's wave format into the pin's own copy.
    bool CopyWaveFormat();
    Kernel::Ks::KsState State() const { return mState.load(std::memory_order_acquire); }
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
