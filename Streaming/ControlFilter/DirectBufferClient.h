#pragma once
// A control handle's direct buffers: the program hands the driver, per channel, the
// two halves of a double buffer for capture and for playback, and two events. Once
// both banks are registered the client has a direct tap on the stream dispatcher;
// after START the engine captures into the current input half and plays from the
// current output half, period by period, and each half switch sets an event. The
// program answers each switch with BUFFER_READY, which releases the finished input
// half and marks the matching output half filled. Each half is split into a power-
// of-two number of periods, so a period never exceeds the engine's reserve.
//
// It also keeps the handle's buffer-size bookkeeping: the size the handle uses (its
// own once it has direct buffers or events registered, otherwise the driver-wide
// preferred size), the sizes the device accepts at the current rate, and the status
// flags the handle reads back. One per open control filter, inside its context.
//
// The engine only ever reaches the program's memory through the locked pages of the
// registered buffers, at offsets below the bank's capacity; releasing a bank or
// closing the handle stops and removes the tap before the pages go.
//
// Threading: property requests at PASSIVE_LEVEL, serialised per handle by the control
// mutex. The tap's callbacks come from the dispatcher's period processing at
// DISPATCH_LEVEL (or from a BUFFER_READY that resumed capture); the half bookkeeping
// and the events are guarded by the period lock, which is never held while the tap
// is called back into. Status flags may be added from any handle.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsRequestQueue.h"
#include "Platform/Kernel/Mdl.h"
#include "Platform/Kernel/Mutex.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/Status.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Engine/StreamTaps.h"

namespace Streaming {

class DeviceContext;

class DirectBufferClient final : public TapOwner {
public:
    static constexpr uint32_t kChannels = 20;
    // Status flags beyond those the tap reports.
    static constexpr uint32_t kBufferSizeChanged = 0x10; // another handle changed the driver-wide size
    static constexpr uint32_t kFormatReapplied = 0x20;   // the format changed while streaming
    static constexpr uint32_t kClockUnlocked = 0x40;     // clock status 2 at a BUFFER_READY
    static constexpr uint32_t kClockLost = 0x80;         // clock status 0 at a BUFFER_READY
    // Tap status asking for a restart; kept apart from the flags.
    static constexpr uint32_t kRestartRequest = 0x100;

    // Registration bits.
    static constexpr uint32_t kInputBank = 1;
    static constexpr uint32_t kOutputBank = 2;
    static constexpr uint32_t kEvents = 4;

    explicit DirectBufferClient(DeviceContext* device) : mDevice(device) {}
    // Completes the pending waits, stops, and lets go of the banks and events.
    ~DirectBufferClient();
    DirectBufferClient(const DirectBufferClient&) = delete;
    DirectBufferClient& operator=(const DirectBufferClient&) = delete;

    void SetClientFlag() { mClientFlag = true; }
    // The handle has registered buffers or events: it keeps a size of its own.
    bool HasOwner() const { return mOwner.load() != nullptr; }
    // The tap exists and runs.
    bool IsStreaming() const;

    uint32_t GetBufferSize() const;
    // The size the device accepts nearest to `request`; 0 while the product is not ready.
    uint32_t FitBufferSize(uint32_t request) const;
    Kernel::NtStatus SetBufferSize(uint32_t size);
    void OnPreferredRateChanged(uint32_t rate);

    void AddStatusFlags(uint32_t flags) { mStatusFlags.fetch_or(flags); }
    uint32_t StatusFlags() const { return mStatusFlags.load(); }
    uint32_t OwnBufferSize() const { return mOwnBufferSize.load(); }

    // --- the direct-buffer properties -------------------------------------------------
    // A bank record (164 bytes) from `request`, whose memory holds the buffers.
    Kernel::NtStatus RegisterBank(const Kernel::Ks::Request* request, bool input, const uint8_t* bank);
    Kernel::NtStatus ReleaseBank(bool input);
    Kernel::NtStatus RegisterEvents(const Kernel::Ks::Request* request, uint32_t handle0, uint32_t handle1);
    Kernel::NtStatus ReleaseEvents(const Kernel::Ks::Request* request);
    Kernel::NtStatus Start();
    Kernel::NtStatus Stop();
    Kernel::NtStatus BufferReady();
    // Reads and clears the status flags.
    uint32_t TakeStatusFlags() { return mStatusFlags.exchange(0); }
    // Keeps the request until RELEASE_WAIT (StatusPending).
    Kernel::NtStatus Wait(Kernel::Ks::Request* request);
    void ReleaseWait();
    // Samples captured since START; 0 while not streaming.
    uint64_t Position();
    Kernel::NtStatus CanSampleRate(uint32_t rate);
    uint32_t Registered() const { return mRegistered; }

    // --- TapOwner -----------------------------------------------------------------------
    // Buffer done: the current input period is filled.
    void OnBufferDone(StreamTapState& tap) override;
    void OnFormatChanged(StreamTapState& tap, int32_t formatSet) override;
    void OnStatus(StreamTapState& tap, uint32_t code) override;

private:
    struct Bank {
        Kernel::Mdl* mdls[kChannels][2] = {};
        uint8_t* mapped[2][kChannels] = {}; // by half and channel; null: no buffer
        uint32_t channelMask = 0;
    };

    bool DeviceStarted() const;
    void Register(uint32_t bits);
    void Unregister(uint32_t bits);
    void FreeBank(Bank& bank);
    // Both halves of every client channel of the format have a buffer.
    bool HasEveryBuffer(const Bank& bank, uint32_t channels) const;
    // Periods per half for the handle's own buffer size, so that a period stays within
    // the engine's reserve. The period lock is held.
    uint32_t PeriodsPerHalf() const;
    uint32_t PeriodLength() const { return mPeriodsPerHalf != 0 ? mCapacity.load() / mPeriodsPerHalf : 0; }
    void RecomputePeriods();
    Kernel::NtStatus Configure();
    // START and STOP without the control mutex: the period path restarts the stream
    // after a format change.
    Kernel::NtStatus StartStream();
    Kernel::NtStatus StopStream();
    // The period lock is held for these.
    void PointInput();
    void PointOutput();
    void PlayPeriod();
    void SetEvent(uint32_t index);

    DeviceContext* const mDevice;
    std::atomic<const void*> mOwner{nullptr};
    bool mClientFlag = false;
    std::atomic<uint32_t> mOwnBufferSize{0};
    std::atomic<uint32_t> mStatusFlags{0};

    Kernel::Mutex mControl;
    uint32_t mRegistered = 0;
    Bank mInput;
    Bank mOutput;
    // Samples per buffer: the smaller bank's; 0 without banks.
    std::atomic<uint32_t> mCapacity{0};
    std::atomic<DirectTap*> mTap{nullptr};
    // Mirrors the tap's running flag, for readers on other handles.
    std::atomic<bool> mStreaming{false};
    Kernel::Ks::RequestQueue mWaits;

    Kernel::SpinLock mPeriodLock;
    FormatInfo mFormat = EmptyFormatInfo();
    uint32_t mEventHandles[2] = {};
    Kernel::ReferencedEvent* mEvents[2] = {};
    uint32_t mInputHalf = 0;
    uint32_t mOutputHalf = 0;
    uint32_t mOutputHalfReady[2] = {};
    // 2 released by the program, 0 being captured into, 1 complete and not released.
    uint32_t mInputHalfState[2] = {2, 2};
    // The last period found its half unreleased and gave the tap no buffer.
    bool mCaptureStalled = false;
    uint64_t mPosition = 0;
    std::atomic<bool> mRestartRequested{false};
    bool mFirstPeriod = false;
    uint32_t mReadyToggle = 0;
    uint32_t mPeriodsPerHalf = 1;
    uint32_t mInputPeriod = 0;
    uint32_t mOutputPeriod = 0;
    uint32_t mMissedPeriods = 0;
    void* mInputPeriodBuffers[kChannels] = {};
    void* mOutputPeriodBuffers[kChannels] = {};
};

} // namespace Streaming
