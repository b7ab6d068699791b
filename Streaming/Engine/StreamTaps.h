#pragma once
// The engine-side records of client streams (taps). A playback tap mixes a render
// stream's buffers into the engine's ring; a capture tap receives captured frames
// straight into its client's buffer while it has room, and into its own ring
// otherwise; a direct tap is a capture tap that also writes playback data.
//
// Taps are created, configured, started, stopped and removed through the dispatcher
// (ClockState). Their owners hear from them through TapOwner, at DISPATCH_LEVEL,
// after the tap's own locks are released.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Kernels/Allocator.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Ring/SampleRing.h"

namespace Streaming {

class StreamTapState;

// What a stream owner (a pin or a direct-buffer client) gives its tap.
class TapOwner {
public:
    static constexpr uint32_t kStatusDiscontinuity = 1;  // data came late
    static constexpr uint32_t kStatusOverflow = 2;       // capture data was dropped

    // The tap finished the owner's buffer (filled it, or mixed it).
    virtual void OnBufferDone(StreamTapState& tap) = 0;
    // The device's format set changed under the running tap; reconfigure it.
    virtual void OnFormatChanged(StreamTapState& tap, int32_t formatSet) = 0;
    // kStatusDiscontinuity, kStatusOverflow, or the period flags.
    virtual void OnStatus(StreamTapState& tap, uint32_t code) = 0;
    // A stream event of the engine (playback owners), or the stopped event that ends
    // every stream when the device stops or goes away (all owners).
    virtual void OnStreamEvent(uint32_t) {}

protected:
    ~TapOwner() = default;
};

// Writes playback frames through the dispatcher; handed to direct taps.
class FrameWriter {
public:
    virtual HResult WriteFrames(int32_t& position, const void* const* buffers, uint32_t frames,
                                uint32_t sampleFormat, uint32_t channels, uint32_t firstChannel) = 0;

protected:
    ~FrameWriter() = default;
};

// What every tap has: the client's format and buffers and its ring position.
class StreamTapState {
public:
    static constexpr uint32_t kMarker = 0xABCD1234;

    int32_t formatSet = -1;  // -1: unconfigured
    // Set under the tap's lock; read unlocked from the period and by the tap's owner.
    std::atomic<bool> running{false};
    void* const* buffers = nullptr;  // one per block: interleaved, or one per channel
    uint32_t frames = 0;
    uint32_t sampleFormat = 0;
    uint32_t channels = 0;
    bool interleaved = false;
    uint32_t firstChannel = 0;
    // Ring position, -1: unset. Periods place the tap while its owner may stop it.
    std::atomic<int32_t> position{-1};
    uint32_t marker = kMarker;
    Kernel::SpinLock lock;
    std::atomic<int32_t> busy{0};

    explicit StreamTapState(TapOwner& tapOwner) : owner(tapOwner) {}
    TapOwner& owner;

    // Takes the busy flag, spinning until it is free.
    void WaitAndTakeBusy();
    bool TryTakeBusy() { return busy.exchange(1) == 0; }
    // A release store, as a lock's release is: a sequentially consistent one is a
    // locked exchange, paid on every period's fill.
    void ReleaseBusy() { busy.store(0, std::memory_order_release); }

protected:
    ~StreamTapState() = default;
};

class PlaybackTap final : public StreamTapState {
public:
    explicit PlaybackTap(TapOwner& owner) : StreamTapState(owner) {}

    // channels 0: the format's output client channels, one buffer each.
    // kResultFail while running or when frames exceed the format's largest buffer.
    HResult Configure(const FormatInfo& format, uint32_t frames, uint32_t bytesPerSample, uint32_t channels,
                      uint32_t firstChannel);
    // frames 0 keeps the configured count. kResultFail while a buffer waits to be mixed.
    HResult SetBuffer(void* const* buffers, uint32_t frames);
    void SetRunning(bool on);
    void Reset();

    // The owner submits from its own thread while periods run; both touch these.
    std::atomic<int32_t> credit{0};  // frames mixed ahead of the dispatcher's period clock
    PlaybackTap* next = nullptr;
    std::atomic<bool> pending{false};
    // Set when a period carried the discontinuity flag; the owner stops the tap.
    std::atomic<bool> stopRequested{false};
};

class CaptureTap : public StreamTapState {
public:
    static constexpr uint32_t kMinimumRingFrames = 388;
    static constexpr uint32_t kRingTag = Kernel::MakeTag('A', 'S', 'C', 'C');

    explicit CaptureTap(TapOwner& owner, bool direct = false);
    virtual ~CaptureTap() = default;

    virtual void SetRunning(bool on);
    // channels 0: the format's input client channels, one buffer each.
    // playbackChannels 0: the format's output client channels.
    HResult Configure(const FormatInfo& format, uint32_t frames, uint32_t bytesPerSample, uint32_t channels,
                      uint32_t firstChannel, uint32_t playbackChannels = 0);
    // The next client buffer; frames 0 keeps the count. Frames waiting in the tap's
    // ring go into it first. kResultFail when unconfigured or the previous buffer is
    // not complete.
    HResult SetBuffer(void* const* buffers, uint32_t frames);
    bool HasPartialBuffer();

    // Copies a period's captured frames (under the tap's locks); owner calls follow
    // after the locks. Returns 1 when the device carries nothing for the tap.
    HResult CopyCapture(void* const* captureBuffers, uint32_t frames, int32_t currentFormatSet);
    // Frames the tap can take before its buffer completes.
    uint32_t FramesUntilBufferDone();

    const bool isDirect;
    CaptureTap* next = nullptr;
    uint32_t playbackChannels = 0;

protected:
    Kernel::SpinLock mTapLock;
    int32_t mFilled = -1;  // frames delivered into the current buffer; -1: none
    PoolAllocator mRingAllocator{Kernel::PoolType::NonPaged, kRingTag};
    SampleRing mRing{mRingAllocator, 1};
    const ChannelBlock* mDeviceBlocks = nullptr;
    uint32_t mDeviceBlockCount = 0;
    ChannelBlock mClientBlocks[32] = {};
    uint32_t mClientBlockCount = 0;
    uint32_t mDropped = 0;
};

class DirectTap final : public CaptureTap {
public:
    explicit DirectTap(TapOwner& owner) : CaptureTap(owner, true) {}

    void SetRunning(bool on) override;
    // Writes the client's playback buffers at the tap's position. kResultFail without
    // a writer or while the tap is busy.
    HResult WritePlayback(const void* const* buffers);

    FrameWriter* writer = nullptr;
};

} // namespace Streaming
