#pragma once
// The render pin: the frames the client queues are handed to the engine's playback
// tap in parts of at most the engine's reserve, each mixed into the device's output
// at once or at the period its credit runs out; a frame completes once all of its
// parts are mixed. One part is in flight at a time: the engine's buffer-done call
// hands it the next one, and the pin asks for processing when a frame is used up.
#include <atomic>
#include <cstdint>

#include "Streaming/Pins/AudioPin.h"

namespace Streaming {

class RenderPin final : public AudioPin {
public:
    RenderPin(Kernel::Ks::Pin* pin, AudioFilterContext* filter, DeviceContext* device);
    ~RenderPin() override = default;

    bool ExtrapolatesPosition() const override { return false; }

    Kernel::NtStatus Process();
    Kernel::NtStatus SetDeviceState(Kernel::Ks::KsState to, Kernel::Ks::KsState from);
    void Reset();

    // TapOwner
    void OnBufferDone(StreamTapState& tap) override;
    void OnStatus(StreamTapState& tap, uint32_t code) override;
    void OnStreamEvent(uint32_t event) override;

private:
    bool Initialize() override;
    HResult Configure() override;
    StreamTapState* AddTap() override;
    // Under the stream lock, with the rate re-apply suppression lifted.
    void StopTap(StreamTapState* tap) override;
    // Under the tap lock.
    void RemoveTap(StreamTapState* tap) override;
    void Flush(PlaybackTap* tap);
    enum class Submitted {
        Part,      // handed over; the edge holds the next part or frame
        LastFrame, // handed over; no frame is left and the edge is no longer held
        Refused,   // nothing handed over
    };
    // Hands the engine the next part of the leading edge's frame. Under the stream lock.
    Submitted SubmitPart(PlaybackTap& tap, Kernel::Ks::StreamPointer* edge);
    void DeleteOldestClone();
    Kernel::NtStatus SwitchRate();
    PlaybackTap* Tap() const { return static_cast<PlaybackTap*>(mTap); }

    Kernel::SpinLock mTapLock;
    std::atomic<int32_t> mInFlight{0};
    std::atomic<uint32_t> mQueued{0};
    bool mNonPcm = false;
    std::atomic<bool> mResetPending{false};
};

} // namespace Streaming
