#pragma once
// The USB side of the product object: it owns the streaming engine, the MIDI hub and
// the USB transport, and decides when audio and MIDI transfers run. ControlStream is
// the single gate for the audio stream; requests that arrive above PASSIVE_LEVEL are
// moved into work items that hold the device's remove lock. It switches sample rates,
// restarts the stream after errors, keeps the measured callback delay per USB port in
// the driver's settings, and answers the product's questions about the device.
//
// Threading: the start/stop mutex serialises ControlStream, ControlMidi, SelectRate,
// RequestStream and Stop (PASSIVE_LEVEL). The period, packet and stream-error
// callbacks run at DISPATCH_LEVEL in the transport's completions; the merge slots are
// touched only there.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Mutex.h"
#include "Platform/Kernel/Status.h"
#include "Streaming/Device/ProductDeviceOwner.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Engine/StreamEngine.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiOutputPump.h"
#include "Streaming/Midi/MidiPortTable.h"
#include "Streaming/Midi/UsbMidiTransfers.h"
#include "Streaming/Usb/UsbTransport.h"
#include "Streaming/Utilities/Timers.h"

namespace Streaming {

class ProductDevice;

class UsbAudioDevice final : public StreamEngineOwner, public MidiHubOwner {
public:
    // ControlStream requests.
    static constexpr uint32_t kStreamStop = 0;
    static constexpr uint32_t kStreamStart = 1;
    static constexpr uint32_t kStreamRestart = 2;
    // StartAudio's answer when the start goes on in a work item after a rate change.
    static constexpr int32_t kStartDeferred = 0x60000001;
    // Stop reasons of the device context.
    static constexpr uint32_t kStopStartFailed = 0;
    static constexpr uint32_t kStopStop = 5;
    static constexpr uint32_t kStopSurpriseRemoval = 6;
    static constexpr uint32_t kStopPowerDown = 8;
    static constexpr uint32_t kDefaultCallbackDelay = 3;

    enum class MidiState : uint32_t { Stopping = 0, Idle = 1, Starting = 2, Running = 3 };

    // The object drives an Audio Class 2 device with bulk USB-MIDI; a start may wait
    // `settleDelayMs` after a rate change.
    UsbAudioDevice(ProductDevice& product, ProductDeviceOwner* owner, uint32_t settleDelayMs);
    ~UsbAudioDevice();
    UsbAudioDevice(const UsbAudioDevice&) = delete;
    UsbAudioDevice& operator=(const UsbAudioDevice&) = delete;

    // --- StreamEngineOwner and MidiHubOwner -----------------------------------------------
    bool IsStreaming() override { return mAudioStreaming.load(std::memory_order_acquire); }
    bool IsMidiActive() override;
    void SetFormatInfo(const FormatInfo& format) override;
    void SetMidiPortTable(const MidiPortTable& table) override;
    // STATUS_UNSUCCESSFUL for a stale format set; above PASSIVE_LEVEL it goes on in a
    // work item and answers success.
    int32_t SelectRate(int32_t formatSet, uint32_t rateIndex) override;
    int32_t RequestStream(uint32_t request) override;
    void SetMidiActive(uint32_t value) override;
    uint32_t MaxPacketSamples(uint32_t rate) override { return UsbTransport::MaxPacketSamples(rate); }
    uint32_t GetCallbackDelay() override;

    uint64_t GetPosition() const { return mTransport.GetPosition(); }
    uint32_t GetVendorId();
    uint32_t GetProductId();
    // The device request record begins with its code word; the record follows it.
    // The request begins with its code word (0x1000: a class request to an interface),
    // followed by the request record; the record's length must fit `bufferLength`.
    Kernel::NtStatus GetDeviceRequest(const uint8_t* request, uint8_t* buffer, uint32_t bufferLength);
    Kernel::NtStatus SetDeviceRequest(const uint8_t* request, uint8_t* buffer, uint32_t bufferLength);
    void GetFirmwareVersion(bool decimal, uint32_t& major, uint32_t& minor, uint32_t& patch, uint32_t& build);
    Kernel::NtStatus SwitchMode(bool cycle, uint16_t value, uint16_t index, bool requestFlag);

    // --- the product model's operations ---------------------------------------------------
    Kernel::NtStatus PrepareHardware();
    Kernel::NtStatus Start(const UsbProductSettings& settings);
    void Stop(uint32_t reason);
    void SetCallbackDelay(uint32_t frames) { mTransport.SetCallbackDelay(int32_t(frames)); }
    void SetMidiInterfaceOverrides(const uint32_t overrides[8]) { mTransport.SetMidiInterfaceOverrides(overrides); }
    StreamEngine& GetEngine() { return mEngine; }
    MidiHub& GetMidiHub() { return mHub; }
    UsbTransport& Transport() { return mTransport; }
    // True when audio is not streaming; the rate is the transport's measured one.
    bool GetMeasuredRate(uint32_t& rate);
    Kernel::NtStatus GetDeviceClock(bool& valid, uint32_t& rate);
    uint32_t GetDeviceRate();
    void GetLatencies(uint32_t rate, uint32_t& input, uint32_t& output);
    bool IsConfigured() const { return mConfigured.load(std::memory_order_acquire); }
    static constexpr uint64_t kMidiInputLag = 20000; // 2 ms in 100-ns units
    MidiState GetMidiState() const { return MidiState(mMidiState.load(std::memory_order_acquire)); }

    int32_t ControlStream(uint32_t type, bool keep);
    void ControlMidi(bool on, bool keep);

    // The driver's settings: the callback delay of the USB port the device is on.
    uint32_t ReadSettings();
    void WriteSettings(uint32_t delay);

private:
    struct WorkRecord;
    enum class WorkType : uint32_t { Stream, RequestStream, SelectRate, StartAfterSettle, Midi };

    bool QueueWork(WorkType type, uint32_t argument, bool flag, int32_t formatSet, uint32_t rateIndex);
    static void OnWork(void* context);
    int32_t StartAudio(bool restart);
    void StopAudio(bool keep);
    Kernel::NtStatus SelectRateLocked(int32_t formatSet, uint32_t rateIndex);
    Kernel::NtStatus DeviceRequest(bool read, const uint8_t* request, uint8_t* buffer, uint32_t bufferLength);
    Kernel::NtStatus StartMidi();
    void StopMidi();
    uint64_t MillisecondsNow() const;
    uint32_t CurrentRate(uint32_t* safetyOffset);
    bool BuildSettingsNames();
    const uint8_t* HeldDeviceDescriptor();
    void FreeMergeSlots();

    static void OnPacketBuffer(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                               void** buffer, uint32_t reserved, uint32_t previousStartFrame,
                               uint32_t previousSamples);
    static void OnBufferDone(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset,
                             void* buffer);
    static void OnPeriod(void* context, uint32_t startFrame, uint32_t samples, uint32_t channelOffset, void* buffer,
                         uint32_t statusFlags, uint32_t plannedOutSamples, int32_t callbackDelay);
    static void OnStreamError(void* context);
    static void OnMidiIn(void* context, uint32_t cable, const uint8_t* bytes, uint32_t length);
    static void OnMidiPump(void* context);

    struct MergeSlot {
        uint32_t startFrame;
        void** buffers;
        uint32_t deliveries;
        uint32_t flags;
        bool used;
    };
    static constexpr uint32_t kMergeSlots = 4;

    ProductDevice& mProduct;
    ProductDeviceOwner* const mOwner;
    std::atomic<bool> mConfigured{false};
    bool mRateReapply = false;
    StreamEngine mEngine;
    FormatInfo mFormat = EmptyFormatInfo();
    std::atomic<bool> mAudioStreaming{false};
    std::atomic<bool> mRateChanged{false};
    std::atomic<int32_t> mEngineResult{1};
    uint64_t mLastStartMs = 0;
    uint64_t mLastRateChangeMs = 0;
    std::atomic<bool> mStopPending{false};
    std::atomic<bool> mStartPending{false};
    std::atomic<bool> mRestartPending{false};
    MidiHub mHub;
    MidiPortTable mMidiTable = NoMidiPortTable();
    std::atomic<uint32_t> mMidiState{uint32_t(MidiState::Idle)};
    char16_t mSettingsValueName[256] = {};
    char16_t mSettingsKeyPath[256] = {};
    bool mSettingsNamesBuilt = false;
    MergeSlot mMergeSlots[kMergeSlots] = {};
    uint32_t mCapturePipeCount = 0;
    uint32_t mFurtherCaptureBlocks = 0;
    Kernel::Mutex mStartStopMutex;
    const uint32_t mSettleDelayMs;
    Kernel::Mutex mTeardownMutex;
    UsbTransport mTransport;
    MidiBulkWriter mMidiWriter;
    MidiOutputPump mMidiPump;
    OneShotTimer mMidiTimer;
    uint8_t mDeviceDescriptor[18] = {};
    bool mDeviceDescriptorHeld = false;
    uint32_t mClockInput = 0;
    bool mPrepared = false;
    bool mRateJustSet = false;
};

} // namespace Streaming
