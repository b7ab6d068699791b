#pragma once
// The MIDI capture pin: what the device sends on the pin's input port fills the
// frames the client queued, one message per frame on plain-MIDI pins and one event
// per frame on DirectMusic pins.
#include <atomic>
#include <cstdint>

#include "Streaming/Kernels/Result.h"
#include "Streaming/Pins/MidiPin.h"

namespace Streaming {

class MidiCapturePin final : public MidiPin {
public:
    static constexpr uint32_t kMaxFramesPerCollect = 128;
    static constexpr uint32_t kDeliveryTag = 0x7143694D; // 'MiCq'

    MidiCapturePin(Kernel::Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device, MidiFrameFormat format,
                   int32_t portIndex);

    Kernel::NtStatus Process();
    Kernel::NtStatus SetDeviceState(Kernel::Ks::KsState to, Kernel::Ks::KsState from);
    void Close() override;
    // Writes one message into the clone's frame and completes it. kResultInvalidArg
    // without clone or bytes; kResultFail when the frame has no room (it stays).
    HResult FillFrame(Kernel::Ks::StreamPointer* clone, uint64_t time, const uint8_t* bytes, uint32_t length,
                      bool complete);
    // A delivery pass for `client`, from the work item QueueDelivery queued.
    void Deliver(MidiInputClient* client);

    uint32_t MessageLimit() const { return mMessageLimit; }
    uint32_t FramesPerPass() const { return mFramesPerPass; }

    // MidiClientSink
    int32_t OnImmediateMessage(MidiInputClient* client, uint64_t time, const uint8_t* bytes, uint32_t length,
                               bool complete) override;
    void OnDataAvailable(MidiInputClient* client) override;

private:
    void QueueDelivery(MidiInputClient* client);
    static void OnDeliveryWork(void* context);
    void ReleaseWaitingFrames();
    bool HasWaitingFrame() { return mPin->GetFirstClone() != nullptr; }
    MidiInputClient* Client() const;

    Kernel::Ks::ReferenceClock* mClock = nullptr;
    uint64_t mStartTime = 0;
    uint32_t mMessageLimit = 0;
    uint32_t mFramesPerPass = 0;
    uint32_t mNtddiVersion = 0;
    std::atomic<int32_t> mPasses{0};
    // Deliveries queued and not yet run: the pin's close waits for them, so a work
    // item never finds its pin freed.
    std::atomic<int32_t> mPendingDeliveries{0};
    std::atomic<bool> mClosing{false};
};

} // namespace Streaming
