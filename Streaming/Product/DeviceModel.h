#pragma once
// The product object: the one place through which the rest of the driver learns what
// kind of device it drives. DeviceModel holds the product tables and the generic
// operations (formats, rates, clock sources and status, MIDI port tables, the mix
// matrix and meters); ProductDevice binds the USB audio device object and selects
// the product at start. Everything not answered from the tables is forwarded to the
// USB audio device or to its streaming engine.
//
// Threading: property handlers call in at PASSIVE_LEVEL, the status timer at
// PASSIVE_LEVEL from its work item, the engine and USB side at DISPATCH_LEVEL. The
// model lock (a mutex: the engine and the hub take their new records at
// PASSIVE_LEVEL) serialises SetFormat and SetMidiPortTable; PollClockStatus lets
// one caller at a time through and answers the others with the last status.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Mutex.h"
#include "Platform/Kernel/Status.h"
#include "Streaming/Device/ProductDeviceOwner.h"
#include "Streaming/Device/UsbAudioDevice.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiPortTable.h"
#include "Streaming/Product/DeviceEventSink.h"
#include "Streaming/Product/ProductTables.h"
#include "Streaming/Utilities/Timers.h"

namespace Streaming {

// The descriptive record of the clock source.
struct ClockSourceInfo {
    uint32_t kind;
    uint32_t reserved[3];
    uint32_t selected;
    char name[32];
};

// The mix-matrix request: a block of the 64 x 64 gain image.
inline constexpr uint32_t kMixBlockDimension = 64;
inline constexpr uint32_t kMixRequestHeader = 16;
inline constexpr uint32_t kMixRequestSize = kMixRequestHeader + kMixBlockDimension * kMixBlockDimension * 8;

class DeviceModel : public MidiProductModel {
public:
    DeviceModel(ProductDeviceOwner* owner, const char16_t* registryPath);
    virtual ~DeviceModel();
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    void SetEventSink(DeviceEventSink* sink) { mEventSink.store(sink); }
    virtual Kernel::NtStatus PrepareHardware(const void* resources);
    virtual Kernel::NtStatus Start();
    virtual void Stop(uint32_t reason);
    bool IsStarted() const { return mStarted.load(std::memory_order_acquire); }

    void GetChannelCounts(uint32_t& playback, uint32_t& capture);
    void GetMidiPortCounts(uint32_t& outputs, uint32_t& inputs) override;
    void GetCurrentFormat(FormatInfo& format);
    void GetCurrentMidiPortTable(MidiPortTable& table);
    // A set of 2 or more fills set 0 and answers kResultInvalidArg.
    HResult GetFormatInfo(int32_t formatSet, FormatInfo& format);
    HResult GetMidiPortTable(uint32_t productIndex, MidiPortTable& table) override;
    uint64_t GetInterruptTime();

    uint32_t GetVendorId();
    uint32_t GetProductId();
    const char16_t* GetProductName();
    const char* GetProductNameA();
    uint32_t GetProductValue();
    uint32_t GetProductValue2();
    HResult GetLatencies(uint32_t rate, uint32_t extra, uint32_t& input, uint32_t& output);
    uint32_t GetCallbackDelay();
    void SetCallbackDelay(uint32_t frames);

    HResult GetClockSourceList(ClockSourceList& list);
    Kernel::NtStatus GetClockSourceEntry(uint32_t index, uint8_t entry[16]);
    bool IsExternalClock() const { return mClockSource.load() != 0; }
    int32_t ClockSource() const { return mClockSource.load(); }
    int32_t GetClockSourceInfo(ClockSourceInfo& info);
    virtual Kernel::NtStatus SelectClockSource(int32_t index);
    int32_t PollClockStatus();
    int32_t GetClockStatus() const { return mClockStatus.load(); }

    uint32_t GetDeviceRate();
    // The engine's current rate index; its format set goes to `formatSet`.
    uint32_t GetCurrentRate(int32_t& formatSet);
    bool IsRateSupported(uint32_t rate);
    // The index of the supported rate nearest to `rate`; the rate itself and the
    // format set are reported too.
    uint32_t FindNearestRate(uint32_t rate, int32_t& formatSet, uint32_t& nearest);
    uint32_t GetBufferGranularity(uint32_t formatSet) const { return formatSet < 2 ? 16 : 64; }
    uint32_t GetPerChannelSlots() const { return 16; }
    void GetFirmwareVersion(uint32_t& major, uint32_t& minor, uint32_t& patch, uint32_t& build);
    Kernel::NtStatus SetAudioStatus(uint32_t value);
    uint8_t GetStatusFlag() const { return mStatusFlag; }
    bool GetUsbStateFlag();
    Kernel::NtStatus SetTimedSwitch(bool cycle, uint16_t value);
    HResult GetReserved1(uint32_t& value);
    HResult GetReserved2(uint8_t* bytes);

    // The request image of kMixRequestSize bytes. A block reaching past the 64 x 64
    // image or past the engine's matrix is refused whole (StatusUnsuccessful) before
    // anything is read or written.
    Kernel::NtStatus GetMixMatrix(uint8_t* request);
    Kernel::NtStatus SetMixMatrix(const uint8_t* request);
    HResult ReadInputPeaks(uint32_t* peaks, uint32_t& count);
    HResult ReadOutputPeaks(uint32_t* peaks, uint32_t& count);
    uint8_t GetEngineFlag();
    Kernel::NtStatus SetEngineFlag(bool on);
    void GetRateOverride(uint32_t& count, const uint32_t*& rates) const;

    // E_INVALIDARG for a record of two or more rates; 1 when the set is the current one.
    HResult SetFormat(const FormatInfo& format, int32_t rateIndex);
    HResult SetMidiPortTable(const MidiPortTable& table);
    void InstallRateOverride();
    UsbProductSettings GetUsbProductSettings() const { return UsbSettingsForProduct(mProductIndex); }

    virtual UsbAudioDevice& GetUsbDevice() = 0;
    const char16_t* RegistryPath() const { return mRegistryPath; }

protected:
    static void OnStatusTimer(void* context);
    void UpdateStatusTimer();
    DeviceEventSink* EventSink() const { return mEventSink.load(); }
    Kernel::NtStatus CheckMixBlock(const uint8_t* request, uint32_t& firstRow, uint32_t& rows, uint32_t& firstColumn,
                                   uint32_t& columns);

    ProductDeviceOwner* const mOwner;
    std::atomic<int32_t> mCurrentFormatSet{-1};
    std::atomic<int32_t> mPreviousFormatSet{-1};
    std::atomic<int32_t> mCurrentMidiProduct{-1};
    std::atomic<bool> mStarted{false};
    std::atomic<int32_t> mClockSource{0};
    uint8_t mStatusFlag = 0;
    std::atomic<int32_t> mPollBusy{0};
    std::atomic<int32_t> mClockStatus{0};
    uint32_t mLastNearestRate = 0;
    uint32_t mLastReportedRate = 0;
    bool mLastStreaming = false;
    Kernel::Mutex mLock;
    uint32_t mProductIndex = 0;
    PeriodicTimer mStatusTimer;
    std::atomic<DeviceEventSink*> mEventSink{nullptr};
    char16_t mRegistryPath[256] = {};
    uint32_t mRateOverrideCount = 0;
    uint32_t mRateOverride[1] = {};
    bool mMidiLoopback = false;

    // One cached port table per product, with the arrays the loopback ports need.
    struct CachedPortTable {
        bool built;
        MidiPortTable table;
        const char16_t* inputNames[2];
        int32_t inputIds[2];
        char16_t loopbackName[64];
    };
    CachedPortTable mPortTables[kProductCount] = {};
};

class ProductDevice final : public DeviceModel {
public:
    ProductDevice(ProductDeviceOwner* owner, const char16_t* registryPath);
    ~ProductDevice() override;

    Kernel::NtStatus Start() override;
    Kernel::NtStatus SelectClockSource(int32_t index) override;
    UsbAudioDevice& GetUsbDevice() override { return mUsbDevice; }
    bool HasAudio() const { return mHasAudio; }
    uint32_t ProductIndex() const { return mProductIndex; }

    // Writes the names of the pins' media categories, so that the system shows them.
    static void WritePinCategoryNames();

private:
    UsbAudioDevice mUsbDevice;
    bool mHasAudio = false;
};

} // namespace Streaming
