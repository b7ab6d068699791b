#pragma once
// The simulated USB bus below the driver: the device object that receives the
// driver's IRPs and URBs for one port, with the mixer plugged into it. Control
// and configuration requests complete at once; bulk, interrupt and isochronous
// transfers queue and move with the bus's 1 ms frames. Isochronous transfers
// honour their start frames (ASAP ones follow the pipe's previous transfer) and
// complete after their last frame, `completionLatencyFrames` later.
//
// The frame clock is virtual (tests call StepFrames and every completion runs on
// their thread, so streaming tests are exact and fast) or real time (a thread steps
// it every millisecond). Completions run at DISPATCH_LEVEL and never inside the
// submission that queued them. Unplugging completes every pending transfer with
// "device gone" and fails all later requests.
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Hardware/Mixer/MixerDevice.h"
#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/Usb.h"

namespace Hardware {

struct UsbBusOptions {
    uint32_t firstFrame = 1000;
    uint32_t completionLatencyFrames = 0;
    // Completions of different endpoints in one frame run on threads of their own at
    // the same time, as completions do on a multiprocessor host.
    bool parallelCompletions = false;
    Kernel::Usb::TopologyAddress topology{0, 20, 0, 0, 3, {2, 0, 0, 0, 0}, 0};
};

struct UsbBusCounters {
    uint32_t pendingTransfers = 0;
    uint32_t portCycles = 0;
    uint32_t controlRequests = 0;
    uint32_t isoSubmitted = 0;
    uint32_t isoCompleted = 0;
    uint32_t lateTransfers = 0; // refused: their start frame had passed
    uint32_t cancelled = 0;
};

class CompletionWorkers;

class UsbBus final : public Kernel::DeviceObject {
public:
    explicit UsbBus(UsbBusOptions options = {});
    ~UsbBus() override;
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    void Plug(const MixerProfile& profile);
    // The device is pulled out: pending transfers complete as "device gone" on the
    // calling thread, later requests fail.
    void Unplug();
    bool IsPlugged() const;
    MixerDevice& Device();

    void StepFrames(uint32_t frames = 1);
    void StartRealTime();
    void StopRealTime();
    uint32_t CurrentFrame() const { return mFrame.load(std::memory_order_acquire); }
    UsbBusCounters Counters() const;

    // Completions from now on trail their last frame by this many frames.
    void SetCompletionLatency(uint32_t frames);
    // The next `count` transfers on the endpoint that finish complete with these
    // statuses instead.
    void FailNextTransfers(uint8_t endpointAddress, Kernel::NtStatus status, Kernel::Usb::UsbdStatus urbStatus,
                           uint32_t count);

    Kernel::NtStatus Dispatch(Kernel::Irp& irp) override;

private:
    struct Pipe {
        uint8_t endpointAddress;
        uint8_t interfaceNumber;
        Kernel::Usb::PipeType type;
        bool feedback;
        uint16_t maxPacket;
        uint32_t packetsPerFrame;
        uint32_t generation;
        bool asapScheduled;
        uint32_t nextAsapFrame;
    };

    struct Transfer {
        Kernel::Irp* irp;
        Pipe pipe; // as it was at submission
        uint32_t startFrame;
        uint32_t frames;
        bool finished;
        uint32_t completeAt; // once finished
        Kernel::NtStatus status;
        Kernel::Usb::UsbdStatus urbStatus;
    };

    Kernel::NtStatus SubmitUrb(Kernel::Irp& irp, Kernel::Usb::UrbHeader* urb);
    Kernel::Usb::UsbdStatus SelectConfiguration(Kernel::Usb::UrbSelectConfiguration* urb);
    Kernel::Usb::UsbdStatus SelectInterface(Kernel::Usb::UrbSelectInterface* urb);
    bool FillInterface(const uint8_t* interfaceDescriptor, Kernel::Usb::InterfaceInformation* info);
    Kernel::Usb::UsbdStatus ControlTransfer(Kernel::Usb::UrbHeader* urb);
    Kernel::NtStatus QueueTransfer(Kernel::Irp& irp, Kernel::Usb::UrbHeader* urb);
    Pipe* FindPipe(Kernel::Usb::PipeHandle handle);
    Kernel::Usb::PipeHandle HandleFor(uint8_t endpointAddress) const;
    // Takes every queued transfer matching `match` out of the queue (locked).
    template <class Match> std::vector<Transfer> TakeTransfers(Match match);
    template <class Match> void TakeTransfersInto(std::vector<Transfer>& taken, Match match);
    void FailAll(std::vector<Transfer>& transfers, Kernel::NtStatus status, Kernel::Usb::UsbdStatus urbStatus);
    static void Finish(Kernel::Irp* irp, Kernel::NtStatus status, Kernel::Usb::UsbdStatus urbStatus);
    void StepFrame();
    void ProcessFrame(uint32_t frame);
    void ProcessIso(Transfer& transfer, uint32_t frame);
    void ProcessBulk(Transfer& transfer, uint32_t frame);
    void DeliverCompletions(std::vector<Transfer>& due);
    static void CancelTransfer(Kernel::Irp* irp);
    static Kernel::NtStatus QueryBusTime(void* context, uint32_t* frame);
    static bool IsHighSpeed(void* context);
    static void NoReference(void*) {}

    struct Failure {
        uint8_t endpointAddress;
        Kernel::NtStatus status;
        Kernel::Usb::UsbdStatus urbStatus;
        uint32_t count;
    };
    void ApplyFailure(Transfer& transfer);

    const UsbBusOptions mOptions;
    uint32_t mLatency;
    std::vector<Failure> mFailures;
    mutable std::mutex mLock;
    std::unique_ptr<MixerDevice> mDevice;
    bool mPlugged = false;
    bool mConfigured = false;
    uint32_t mGeneration = 1; // pipe handles of an older selection are refused
    uint32_t mProcessedFrame;
    std::vector<Pipe> mPipes;
    // The configuration set the driver selected, as the stack opens its endpoints from it.
    std::vector<uint8_t> mSelected;
    std::vector<Transfer> mQueue;
    std::vector<Transfer> mDue; // completions of the frame being stepped
    UsbBusCounters mCounters;
    std::atomic<uint32_t> mFrame;
    std::mutex mStepLock; // one frame step at a time

    std::unique_ptr<CompletionWorkers> mWorkers;
    std::thread mRealTime;
    std::atomic<bool> mRealTimeRunning{false};
};

} // namespace Hardware
