#pragma once
// The capture pin: every frame the client queues is cloned off the leading edge and
// handed to the engine's capture tap, which records straight into it; the pin
// completes a frame when the tap reports it full. A frame smaller than the engine's
// shortest period is filled through a scratch buffer. Without a frame waiting the
// pin polls every millisecond, and a tap that finds no frame for its next buffer
// keeps what it records in its own ring until one comes.
#include <atomic>
#include <cstdint>

#include "Streaming/Pins/AudioPin.h"
#include "Streaming/Utilities/Timers.h"

namespace Streaming {

class CapturePin final : public AudioPin {
public:
    CapturePin(Kernel::Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device);
    ~CapturePin() override;

    bool ExtrapolatesPosition() const override { return true; }

    Kernel::NtStatus Process();
    Kernel::NtStatus SetDeviceState(Kernel::Ks::KsState to, Kernel::Ks::KsState from);
    void Reset();
    void Close() override;

    // TapOwner
    void OnBufferDone(StreamTapState& tap) override;
    void OnStatus(StreamTapState& tap, uint32_t code) override;
    void OnStreamEvent(uint32_t event) override;

private:
    bool Initialize() override;
    HResult Configure() override;
    StreamTapState* AddTap() override;
    void StopTap(StreamTapState* tap) override;
    void RemoveTap(StreamTapState* tap) override;
    void Flush(CaptureTap* tap);
    void BufferDone();
    // The leading edge's frame as a new clone, the edge moved past it; null when none.
    Kernel::Ks::StreamPointer* CloneLeadingEdge();
    uint32_t FramesOf(const Kernel::Ks::StreamPointer* clone) const;
    uint32_t ScratchFrames() const;
    CaptureTap* Tap() const { return static_cast<CaptureTap*>(mTap); }
    static void OnPoll(void* context);

    uint32_t mNtddiVersion = 0;
    PeriodicTimer* mPollTimer = nullptr;
    uint8_t* mScratch = nullptr;
    uint32_t mScratchBytes = 0;
    uint32_t mScratchPending = 0; // frames in the scratch buffer not yet in a frame
    uint32_t mScratchOffset = 0;  // frames already in the first clone's frame
    uint32_t mMinimumPeriod = 0;
    std::atomic<bool> mRestart{false};
    // The tap finished a buffer and no frame was there for the next one.
    bool mNeedsBuffer = false;
    std::atomic<uint32_t> mBufferDoneRequests{0};
    Kernel::SpinLock mStreamPointerLock;
};

} // namespace Streaming
