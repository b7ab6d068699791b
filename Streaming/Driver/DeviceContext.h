#pragma once
// The root object of one device: the kernel-streaming device's context, which every
// filter, pin and property handler reaches. It owns the product object (with the USB
// audio device and its engine), the stream dispatcher and the MIDI port state; keeps
// the lists of open control, audio and MIDI filters; turns the product's and the
// dispatcher's notifications into kernel-streaming events on the open control
// filters; and carries the device through start, stop, removal, surprise removal and
// power changes.
//
// Threading: plug and play and power arrive at PASSIVE_LEVEL (SetPower also above
// it); events are generated from engine context at up to DISPATCH_LEVEL. Each filter
// list has its own spin lock. Power transitions run one at a time under the power
// mutex; deferred work holds one acquisition of the remove lock until it ends, so
// Remove waits for it.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/Mutex.h"
#include "Platform/Kernel/RemoveLock.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Device/ProductDeviceOwner.h"
#include "Streaming/Engine/ClockState.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Product/DeviceEventSink.h"

namespace Streaming {

class ProductDevice;
struct AudioFilterSettings;

enum class PnpState : uint32_t {
    Added = 0,
    Started = 1,
    StopPending = 2,
    RemovePending = 3,
    SurpriseRemoved = 4,
    Stopped = 5,
    SurpriseReleased = 6,
    Removed = 7,
    PoweredDown = 8,
};

// Pool tag of every driver object.
inline constexpr uint32_t kDriverObjectTag = 0x774E6350;
// Pool tag of the device context's work records.
inline constexpr uint32_t kDeviceWorkTag = 0x6544614D;

class DeviceContext final : public DeviceEventSink, public ClockEventSink, public ProductDeviceOwner {
public:
    static DeviceContext* FromDevice(const Kernel::Ks::Device* device)
    {
        return device != nullptr ? static_cast<DeviceContext*>(device->context) : nullptr;
    }

    // --- device dispatch ----------------------------------------------------------------
    static Kernel::NtStatus Create(Kernel::Ks::Device* device);
    Kernel::NtStatus Start(const void* translatedResources);
    void QueryStop();
    void CancelStop();
    void Stop();
    void QueryRemove();
    void CancelRemove();
    void Remove();
    void SurpriseRemoval();
    void SetPower(Kernel::Ks::DevicePowerState to, Kernel::Ks::DevicePowerState from);

    // --- services of the driver ---------------------------------------------------------
    void GenerateEvents(const Kernel::Guid& set, uint32_t id);
    void NotifyPinCapsChange(Kernel::Ks::Filter* filter);
    void SignalRemovalEvents();
    void DisableFilterFactories();
    uint32_t GetNtddiVersion();
    // The audio filters follow the format record: every control client is told.
    void BuildAudioFilters();

    // --- audio and MIDI filters (built at start from the product's tables) -------------------
    void BuildMidiFilters();
    Kernel::NtStatus CreateOrUpdateAudioFilter(const AudioFilterSettings& settings);
    void DisableAudioFilters();
    bool IsRebuildPending() const { return mRebuildPending.load(); }
    bool AnyAudioPinRunning();
    bool AnyDirectClientStreaming();
    // A pin started or stopped streaming: the other filters may offer other rates now.
    void NotifyPinRunStateChange(bool running, Kernel::Ks::Pin* pin);
    Kernel::NtStatus AddMidiFilter(Kernel::Ks::Filter* filter);
    void RemoveMidiFilter(Kernel::Ks::Filter* filter);
    // Whether the pin is a capture pin of one of the device's open MIDI filters.
    bool IsMidiCapturePinOpen(const Kernel::Ks::Pin* pin);
    // Calls `visit` for every open audio filter under the list's spin lock.
    template <class Visit> void ForEachAudioFilter(Visit visit);
    // The GUID of a pin-name media category the driver registers itself ("Line 1/2",
    // "S/PDIF", "Multichannel" ...), or null.
    static const Guid* DefaultMediaCategory(std::u16string_view name);

    Kernel::NtStatus AddControlFilter(Kernel::Ks::Filter* filter);
    void RemoveControlFilter(Kernel::Ks::Filter* filter);
    Kernel::NtStatus AddAudioFilter(Kernel::Ks::Filter* filter);
    void RemoveAudioFilter(Kernel::Ks::Filter* filter);
    void FilterOpened() { mOpenFilters.fetch_add(1); }
    void FilterClosed() { mOpenFilters.fetch_sub(1); }
    int32_t OpenFilterCount() const { return mOpenFilters.load(); }
    // Calls `visit` for every open control filter, under the list's spin lock (any
    // level up to DISPATCH_LEVEL; `visit` may not wait or walk the list again).
    template <class Visit> void ForEachControlFilter(Visit visit);
    // The same at PASSIVE_LEVEL under the device mutex, which every change of the list
    // holds too: `visit` may do anything a property handler may, walks included.
    template <class Visit> void ForEachControlFilterPassive(Visit visit);

    ProductDevice* Product() const { return mProduct; }
    ClockState* Clock() const { return mClock; }
    MidiPortState* MidiPorts() const { return mMidiPorts; }
    Kernel::Ks::Device* KsDevice() const { return mDevice; }
    PnpState State() const { return PnpState(mState.load()); }
    PnpState PreviousState() const { return PnpState(mPreviousState.load()); }
    void SetRateReapplySuppressed(bool on) { mRateReapplySuppressed.store(on); }

    // --- ProductDeviceOwner ------------------------------------------------------------
    bool AcquireRemoveLock() override { return Kernel::IsSuccess(mRemoveLock.Acquire()); }
    void ReleaseRemoveLock() override { mRemoveLock.Release(); }
    bool IsStarted() const override { return State() == PnpState::Started; }
    Kernel::DeviceObject* LowerDevice() const override { return mDevice->NextDevice(); }
    const char16_t* HardwareId() const override { return mDevice->HardwareId(); }

    // --- DeviceEventSink ------------------------------------------------------------------
    void OnClockStatus(const ClockSourceList& sources, int32_t status, uint32_t rate) override;
    void OnFormatChanged() override;
    void OnClockSourceChanged() override;
    void OnDeviceStarted() override;
    void OnDeviceChanged() override;

    // --- ClockEventSink --------------------------------------------------------------------
    void OnClockStateChanged(uint32_t flag) override;
    void OnClockIdle(uint32_t formatSet, uint32_t rate) override;

private:
    struct FilterNode {
        FilterNode* next;
        Kernel::Ks::Filter* filter;
    };
    struct WorkRecord {
        Kernel::WorkItem* item;
        DeviceContext* context;
        Kernel::Ks::Filter* filter;
    };

    explicit DeviceContext(Kernel::Ks::Device* device) : mDevice(device) {}
    ~DeviceContext();
    static void Free(void* context);
    void Initialize();
    void SetState(PnpState state);
    void ApplyPowerTransition(bool powerUp);
    // The pins' streams end with the hardware they ran on.
    void EndPinStreams();
    static void OnPowerWork(void* context);
    static void OnPinCapsWork(void* context);
    static void OnRebuildWork(void* context);
    static Kernel::NtStatus AddNode(FilterNode*& list, Kernel::SpinLock& lock, Kernel::Ks::Filter* filter);
    static void RemoveNode(FilterNode*& list, Kernel::SpinLock& lock, Kernel::Ks::Filter* filter);
    static void FreeNodes(FilterNode*& list);
    static void WriteMediaCategoryNames();

    Kernel::Ks::Device* const mDevice;
    Kernel::RemoveLock mRemoveLock;
    std::atomic<uint32_t> mPreviousState{0};
    std::atomic<uint32_t> mState{0};
    std::atomic<int32_t> mOpenFilters{0};
    std::atomic<bool> mRebuildPending{false};
    FilterNode* mControlFilters = nullptr;
    FilterNode* mAudioFilters = nullptr;
    FilterNode* mMidiFilters = nullptr;
    std::atomic<uint32_t> mNtddiVersion{0xFFFFFFFFu};
    ProductDevice* mProduct = nullptr;
    ClockState* mClock = nullptr;
    MidiPortState* mMidiPorts = nullptr;
    // The control-filter list is walked from engine context while handles open and
    // close, so it is locked like the other two.
    Kernel::SpinLock mControlFilterLock;
    Kernel::SpinLock mAudioFilterLock;
    Kernel::SpinLock mMidiFilterLock;
    std::atomic<int32_t> mPendingPowerWork{0};
    Kernel::Mutex mPowerMutex;
    std::atomic<bool> mRateReapplySuppressed{false};

    // Power transitions that could not run at once wait here, in order, for the one
    // work item the device keeps for them: a transition is never dropped for want of
    // memory.
    static constexpr uint32_t kPowerQueueSize = 8;
    Kernel::SpinLock mPowerQueueLock;
    bool mPowerQueue[kPowerQueueSize] = {};
    uint32_t mPowerQueueHead = 0;
    uint32_t mPowerQueueCount = 0;
    bool mPowerWorkQueued = false;
    Kernel::WorkItem* mPowerWorkItem = nullptr;
};

template <class Visit> void DeviceContext::ForEachControlFilter(Visit visit)
{
    Kernel::InStackQueuedLock guard(mControlFilterLock);
    for (FilterNode* node = mControlFilters; node != nullptr; node = node->next)
        visit(node->filter);
}

template <class Visit> void DeviceContext::ForEachAudioFilter(Visit visit)
{
    Kernel::InStackQueuedLock guard(mAudioFilterLock);
    for (FilterNode* node = mAudioFilters; node != nullptr; node = node->next)
        visit(node->filter);
}

template <class Visit> void DeviceContext::ForEachControlFilterPassive(Visit visit)
{
    mDevice->Acquire();
    for (FilterNode* node = mControlFilters; node != nullptr; node = node->next)
        visit(node->filter);
    mDevice->Release();
}

} // namespace Streaming
