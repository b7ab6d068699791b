#pragma once
// The driver's only path to the USB device, embedded in the USB audio device
// object. At device start it reads the descriptors, selects a configuration and the
// product's alternate settings and builds one pipe context per endpoint it uses;
// it sends control and class requests synchronously and data transfers
// asynchronously; it runs the MIDI and HID reads and the MIDI writes; and it runs
// the isochronous audio stream: a continuous schedule of one-frame transfers on the
// audio pipes, sized by the measured callback delay and steered by explicit or
// implicit feedback, reporting each completed frame through its callbacks.
//
// Threading: configuration, release, rate requests and synchronous requests run at
// PASSIVE_LEVEL and are serialised by the control mutex. Completion routines run at
// DISPATCH_LEVEL on any processor, several at once. The slot lock guards the slot
// records and the stream state that completions of different pipes share (rates,
// the implicit-feedback ring, the fraction accumulator, the schedule and callback
// delay); it is never held while a callback or the lower driver runs. The pipe-list
// lock guards the pipe table and the parked buffers. StartStream and StopStream are
// serialised by the caller.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Event.h"
#include "Platform/Kernel/Mutex.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/Status.h"
#include "Platform/Kernel/Usb.h"
#include "Streaming/Usb/UsbDescriptorParser.h"
#include "Streaming/Usb/UsbTypes.h"
#include "Streaming/Utilities/DeviceOwner.h"

namespace Streaming {

class UsbTransport {
public:
    // Stream status flags passed to the period callback.
    static constexpr uint32_t kOutProblem = 4;
    static constexpr uint32_t kInProblem = 8;
    static constexpr uint32_t kAsap = 0xFFFFFFFF;

    UsbTransport() = default;
    ~UsbTransport();
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    // --- configuration and pipes ----------------------------------------------------
    void Initialize(DeviceOwner* owner);
    Kernel::NtStatus Configure(const UsbProductSettings& settings);
    void Release();
    Kernel::NtStatus SelectConfiguration();
    Kernel::NtStatus SelectInterface(uint32_t interfaceNumber, uint8_t alternateSetting);
    Kernel::NtStatus SelectAlternates(bool on);
    void SetProductSettings(const UsbProductSettings& settings);
    void SetMidiInterfaceOverrides(const uint32_t overrides[8]);
    // recipient 0 device, 1 interface, 2 endpoint. On success *buffer is pool memory
    // (tag 'MUSB') of `length` bytes for the caller to free.
    Kernel::NtStatus GetDescriptor(uint32_t recipient, uint8_t type, uint8_t index, uint16_t languageId,
                                   uint32_t retries, uint32_t length, uint8_t** buffer);

    UsbPipe* FindFeedbackPipe();
    UsbPipe* FindInDataPipe();
    UsbPipe* FindOutDataPipe();
    UsbPipe* FindClockMasterPipe();
    // Walks the pipe table robustly against concurrent changes: start with a null
    // pipe; false at the end.
    bool NextPipe(UsbPipe*& pipe, uint32_t& index);
    uint32_t PipeCount();
    static uint32_t MaxPacketSamples(uint32_t rate) { return rate / 1000 * 2 + 8; }

    // --- requests -----------------------------------------------------------------------
    Kernel::NtStatus SubmitUrbSync(Kernel::Usb::UrbHeader* urb);
    Kernel::NtStatus PipeRequest(Kernel::Usb::PipeHandle pipe, bool reset);
    Kernel::NtStatus GetCurrentFrame(uint32_t& frame);
    Kernel::NtStatus GetTopologyAddress(Kernel::Usb::TopologyAddress& address);
    Kernel::NtStatus CyclePort();
    // direction: 3 in, 0 out.
    Kernel::NtStatus ClassRequest(uint32_t direction, const ClassRequestRecord& record, void* buffer);
    Kernel::NtStatus SwitchMode(bool cycle, uint16_t value, uint16_t index, bool requestFlag);
    Kernel::NtStatus SetRateByClock(uint32_t rate, bool force);
    Kernel::NtStatus SelectClockInput(uint8_t value);
    Kernel::NtStatus SetRateByEndpoint(uint32_t rate, bool force);
    Kernel::NtStatus ClockRequest(uint16_t value, uint16_t index, void* buffer, uint32_t length, bool out,
                                  uint8_t selector);

    // --- MIDI and HID ---------------------------------------------------------------------
    Kernel::NtStatus StartMidiReads(MidiInCallback callback, void* context);
    void StopMidiTransfers();
    Kernel::NtStatus StartInterruptReads(InterruptInCallback callback, void* context, uint32_t readsPerPipe);
    void StopInterruptReads();
    // Sends one packet of MIDI data on an OUT pipe. At PASSIVE_LEVEL it waits up to
    // 500 ms for the completion; above it returns once the data is handed down.
    Kernel::NtStatus SendBulk(UsbPipe* pipe, const uint8_t* bytes, uint32_t length);
    // Fire and forget on the last HID OUT pipe (one product kind only).
    Kernel::NtStatus SendRaw(const uint8_t* bytes, uint32_t length);

    // --- isochronous stream -------------------------------------------------------------
    Kernel::NtStatus SetCallbacksAndStart(PacketBufferCallback packetBuffer, BufferDoneCallback bufferDone,
                                          void* bufferContext, PeriodCallback period, void* periodContext,
                                          StreamErrorCallback streamError, void* errorContext, uint32_t primeHint);
    Kernel::NtStatus StartStream();
    void StopStream();
    int32_t GetCallbackDelay() const { return mCallbackDelay.load(std::memory_order_acquire); }
    void SetCallbackDelay(int32_t frames) { mCallbackDelay.store(frames, std::memory_order_release); }
    uint64_t GetPosition() const { return mPosition.load(std::memory_order_acquire); }
    void SetPeriod(uint32_t frames) { mPeriod = frames; }

    // --- state read by the device object and tests ----------------------------------------
    bool IsStreaming() const { return mStreaming.load(std::memory_order_acquire); }
    bool IsHighSpeed() const { return mHighSpeed; }
    uint32_t Rate() const { return mRate; }
    uint32_t MeasuredRate();
    uint32_t FractionIncrement();
    uint32_t TransfersInFlight() const { return mTransfersInFlight; }
    uint32_t MaxPacketsPerTransfer() const { return mMaxPacketsPerTransfer; }
    uint32_t RestartCount();
    bool FeedbackValid();
    int32_t ScheduleOffset();
    const uint8_t* DeviceDescriptor() const { return mDeviceDescriptor; }
    const uint8_t* Configuration(uint32_t index) const { return index < kMaxConfigurations ? mConfigurations[index] : nullptr; }
    uint32_t SelectedConfiguration() const { return mSelectedConfiguration; }
    const char16_t* Manufacturer() const { return mManufacturer; }
    const char16_t* Product() const { return mProduct; }
    ClockEntities Clock() const { return mClock; }
    bool EndpointRateControl() const { return mEndpointRateControl; }
    bool AlternatesSelected() const { return mAlternatesSelected; }
    uint32_t InDataPipeCount() const { return mInDataPipes; }
    uint32_t OutDataPipeCount() const { return mOutDataPipes; }

    // One slot's schedule record.
    struct StreamSlot {
        uint32_t startFrame;
        uint16_t frameSamples[2];
        uint32_t frameCount;
        uint32_t plannedSamples;
        uint32_t newestPlan;
        uint32_t previousPlan;
        uint32_t recordedCompletions;
    };

private:
    // configuration
    Kernel::NtStatus QueryBusInterface();
    Kernel::NtStatus ReadDescriptors();
    Kernel::NtStatus ReadString(uint8_t index, char16_t** text);
    void ReleasePipes();
    void FreeDescriptors();
    DescriptorContext ParserContext() const;
    Kernel::NtStatus ParseEndpointFormat(const uint8_t* interfaceDescriptor, uint32_t ordinal, EndpointFormat& format);
    UsbPipe* NewPipe(const Kernel::Usb::PipeInformation& info, uint32_t interfaceNumber, uint8_t alternate,
                     const EndpointFormat& format);
    static void FreePipeContext(UsbPipe* pipe);
    void SetPacketsPerFrame(UsbPipe* pipe);
    Kernel::NtStatus ReclaimPipeBuffers(UsbPipe* pipe);
    void RetirePipe(UsbPipe* pipe, bool keep);
    void AssignChannelOffsets();
    void FreeSavedBuffers(uint32_t index);
    const uint8_t* CurrentConfiguration() const;

    // requests
    // Completion routine of the requests the caller waits for: keeps the IRP and sets
    // the caller's event.
    static Kernel::NtStatus SignalEventOnCompletion(Kernel::DeviceObject*, Kernel::Irp*, void* context);
    Kernel::NtStatus CallLowerDriver(Kernel::DeviceObject* device, Kernel::Irp* irp, bool pace);
    Kernel::NtStatus Submit(IsoTransfer* transfer, Kernel::IoCompletionRoutine routine,
                            std::atomic<int32_t>* nesting, bool resubmission);
    Kernel::NtStatus SendInternalIoctl(uint32_t code, void* argument, bool pace);
    Kernel::NtStatus SetClockRate(uint32_t rate);
    Kernel::NtStatus SetEndpointRate(UsbPipe* pipe, uint32_t rate);
    Kernel::NtStatus VendorOrClassRequest(uint16_t function, bool in, uint8_t request, uint16_t value,
                                          uint16_t index, void* buffer, uint32_t length);
    uint8_t StackSize() const;

    // bulk and interrupt
    Kernel::NtStatus StartReads(bool midi, uint32_t readsPerPipe);
    Kernel::NtStatus StartBulkRead(UsbPipe* pipe, uint32_t index);
    void StopBulkReads(UsbPipe* pipe);
    BulkTransfer* NewBulkTransfer(UsbPipe* pipe, uint32_t length, bool in);
    static void FreeBulkTransfer(BulkTransfer* transfer);
    static void BuildBulkUrb(BulkTransfer* transfer, uint32_t length, bool in);
    static Kernel::NtStatus OnBulkReadComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context);
    static Kernel::NtStatus OnBulkWriteComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context);
    static Kernel::NtStatus OnAsyncWriteComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context);
    static void ReleaseBulkSend(BulkTransfer* transfer);
    bool IsMidiInPipe(const UsbPipe* pipe) const;
    bool IsMidiOutPipe(const UsbPipe* pipe) const;

    // isochronous stream
    void ComputeStreamPlan();
    void PlanSlotFrames(uint32_t slot);
    void ResetStreamState();
    void ResetStreamPipes();
    IsoTransfer* NewIsoTransfer(UsbPipe* pipe, uint32_t slot);
    static void FreeIsoTransfer(IsoTransfer* transfer);
    void BuildFeedbackUrb(IsoTransfer* transfer);
    void BuildDataUrb(IsoTransfer* transfer);
    Kernel::NtStatus OnIsoTransferComplete(IsoTransfer* transfer);
    Kernel::NtStatus AdvanceSlot(IsoTransfer* transfer);
    void RetireMasterTransfer(IsoTransfer* transfer);
    void PipeTransferDone(UsbPipe* pipe);
    void RaiseStreamError();
    bool StopStreamingFlag();
    uint32_t SamplesTakenFromSlot(const IsoTransfer* transfer);
    uint32_t ChannelOffsetOf(const UsbPipe* pipe) const;
    static Kernel::NtStatus OnFeedbackComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context);
    static Kernel::NtStatus OnMasterDataComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context);
    static Kernel::NtStatus OnDataComplete(Kernel::DeviceObject*, Kernel::Irp* irp, void* context);
    void WaitIdle(UsbPipe* pipe, int64_t timeout100ns, bool& timedOut);

    // --- fields ---------------------------------------------------------------------------
    DeviceOwner* mOwner = nullptr;
    Kernel::Mutex mControlMutex;
    Kernel::Event mPacingEvent{Kernel::EventType::Notification, false};
    std::atomic<uint64_t> mLastMasterCompletion{0};
    bool mHighSpeed = false;
    uint32_t mBufferMultiplier = 2;
    uint32_t mMaxPacketsPerTransfer = 2;
    bool mMidiReadsStarted = false;
    bool mInterruptReadsStarted = false;
    char16_t* mManufacturer = nullptr;
    char16_t* mProduct = nullptr;
    uint8_t* mConfigurations[kMaxConfigurations] = {};
    uint32_t mConfigurationCount = 0;
    uint32_t mSelectedConfiguration = 0;
    Kernel::Usb::ConfigurationHandle mConfigurationHandle = nullptr;
    uint8_t* mDeviceDescriptor = nullptr;
    Kernel::Usb::BusInterfaceV1 mBus{};
    UsbPipe* mPipes[kMaxPipes] = {};
    uint32_t mPipeCount = 0;
    uint32_t mOutDataPipes = 0;
    uint32_t mInDataPipes = 0;
    SavedPipeBuffers mSaved[kMaxSavedBuffers] = {};
    uint32_t mSavedCount = 0;
    bool mExplicitFeedback = false;
    bool mIgnoreFeedbackErrors = false;
    uint32_t mMidiPacketFormat = 0;
    ClockEntities mClock{};
    UsbProductSettings mSettings{};
    bool mEndpointRateControl = true;
    bool mAlternatesSelected = false;
    bool mMidiOverridesValid = false;
    uint32_t mMidiOverrides[8] = {};
    Kernel::SpinLock mPipeListLock;
    Kernel::SpinLock mCancelLock;
    std::atomic<const void*> mCanceller{nullptr};

    MidiInCallback mMidiIn = nullptr;
    void* mMidiInContext = nullptr;
    InterruptInCallback mInterruptIn = nullptr;
    void* mInterruptInContext = nullptr;

    // stream state
    uint32_t mRate = 1;
    uint32_t mPeriod = 1;
    uint32_t mSamplesPerTransfer = 0;
    uint32_t mFeedbackTransfersInFlight = 2;
    uint32_t mTransfersInFlight = 0;
    uint32_t mFramesPerTransfer = 1;
    struct ImplicitFeedback {
        uint16_t counts[1024];
        uint32_t writeCount;
        uint32_t readCount;
        uint32_t sum;
        uint32_t sumCount;
    } mImplicit{};
    uint32_t mMeasuredRate = 1;
    uint32_t mFractionIncrement = 0;
    uint32_t mFractionAccumulator = 0;
    // The capture path's own accumulator for the length of silence that replaces a
    // bad frame: sharing the planning one would let every good capture frame throw
    // away the fraction the playback packets are owed.
    uint32_t mCaptureFractionAccumulator = 0;
    uint32_t mFramesInFlight = 0;
    uint32_t mStartFrameBase = 0;
    std::atomic<uint64_t> mPosition{0};
    uint32_t mStreamingPipeCount = 0;
    uint32_t mRestartCount = 0;
    uint32_t mFeedbackErrorCount = 0;
    bool mFeedbackValid = false;
    std::atomic<int32_t> mCallbackDelay{0};
    int32_t mWindowCounter = 0;
    int32_t mWindowMaximum = 1;
    int32_t mScheduleOffset = -1;
    std::atomic<uint32_t> mStatusFlags{0};
    std::atomic<bool> mStarting{false};
    std::atomic<bool> mStreaming{false};
    uint32_t mPrimeHint = 0;
    // Largest and smallest sample count a planned frame may carry at the current rate,
    // whatever the device's feedback says.
    uint32_t mMaxFrameSamples = 0;
    uint32_t mMinFrameSamples = 0;
    PacketBufferCallback mPacketBuffer = nullptr;
    BufferDoneCallback mBufferDone = nullptr;
    void* mBufferContext = nullptr;
    PeriodCallback mPeriodCallback = nullptr;
    void* mPeriodContext = nullptr;
    StreamErrorCallback mStreamError = nullptr;
    void* mErrorContext = nullptr;
    StreamSlot mSlots[kTransferSlots] = {};
    Kernel::SpinLock mSlotLock;
};

// Reads an explicit feedback value of `length` bytes (3: full-speed 10.14 samples
// per frame; 4: high-speed 16.16 samples per microframe) against the nominal rate.
// Accepted only within 96 % to 105 % of it; then gives the measured rate in Hz and
// the thousandths of a sample each frame carries above rate / 1000.
bool ParseFeedback(uint32_t rate, uint32_t value, uint32_t length, uint32_t& measuredRate, uint32_t& fractionIncrement);

} // namespace Streaming
