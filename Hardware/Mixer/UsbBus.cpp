/*
 * Simulates a USB host controller with one device behind it, driven by requests and a frame
 * counter. Dispatch answers control and selection requests at once, while bulk, interrupt and
 * isochronous transfers wait in mQueue until StepFrame reaches their frame. Each step first
 * completes what has fallen due, then moves the new frame's data to or from the device. mLock
 * guards the device, pipes and queue and is released before requests complete, so a completion can
 * submit again. A transfer belongs to whoever clears its cancel routine. Pipes exist only after a
 * configuration or interface has been selected.
 */
#include "Hardware/Mixer/UsbBus.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>

#include "Platform/Kernel/Irql.h"

namespace Hardware {

using namespace Kernel::Usb;
using Kernel::Irp;
using Kernel::NtStatus;

namespace {
// Signed distance between two frame numbers, so comparisons survive the wrap.
int32_t FrameDiff(uint32_t a, uint32_t b) { return int32_t(a - b); }

// The URB travels in the first argument of the next stack location. SubmitUrb checks it for null,
// so a queued transfer has one.
UrbHeader* UrbOf(Irp* irp) { return static_cast<UrbHeader*>(irp->next.argument1); }

// Completions run inside this scope at dispatch level or above. Taking the maximum means a caller
// already at a higher level is not lowered, and the destructor puts the old level back.
class DispatchLevelScope {
public:
    DispatchLevelScope() : mOld(Kernel::RaiseIrql(std::max(Kernel::CurrentIrql(), Kernel::DispatchLevel))) {}
    ~DispatchLevelScope() { Kernel::LowerIrql(mOld); }

private:
    Kernel::Irql mOld;
};

// High-speed isochronous intervals are powers of two in microframes, eight to a frame: interval 1
// gives 8 packets, 2 gives 4, 3 gives 2. Full speed, other pipe types, interval 0 and intervals
// above 3 count as one packet per frame.
uint32_t PacketsPerFrame(bool highSpeed, PipeType type, uint8_t interval)
{
    if (!highSpeed || type != PipeType::Isochronous || interval == 0 || interval > 3)
        return 1;
    return 8u >> (interval - 1);
}
} // namespace

// Threads that run one frame's completions of different endpoints at the same time.
class CompletionWorkers {
public:
    explicit CompletionWorkers(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            mThreads.emplace_back([this, i] { Work(i); });
    }
    // The stop flag is set under the lock so that a worker about to wait cannot miss it. The
    // threads must be joined before the mutex and condition variable they use are destroyed.
    ~CompletionWorkers()
    {
        {
            std::lock_guard guard(mLock);
            mStop = true;
            mChanged.notify_all();
        }
        for (auto& thread : mThreads)
            thread.join();
    }

    // Runs each job on a worker of its own (in rounds when there are more jobs than
    // workers) and returns when all are done.
    void Run(std::vector<std::function<void()>>& jobs)
    {
        // With 3 workers and 5 jobs the first round runs jobs 0 to 2 and the second jobs 3 and 4.
        // An empty list returns at once. Only one Run may be active at a time, because the round's
        // state lives in the members; StepFrame ensures this through mStepLock.
        for (size_t first = 0; first < jobs.size(); first += mThreads.size()) {
            std::unique_lock guard(mLock);
            mJobs = &jobs;
            mFirst = first;
            mPending = mRound = std::min(mThreads.size(), jobs.size() - first);
            // The new generation tells the workers that a round has begun. It changes under the
            // same lock as the job range, so a worker that sees it also sees the matching mJobs,
            // mFirst and mRound.
            ++mGeneration;
            mChanged.notify_all();
            // Waiting releases the lock, which lets the workers start. The caller's job list must
            // stay alive until this returns, since the workers reach it through a plain pointer.
            mChanged.wait(guard, [this] { return mPending == 0; });
        }
    }

private:
    void Work(size_t index)
    {
        uint64_t seen = 0;
        std::unique_lock guard(mLock);
        for (;;) {
            // Comparing with the last generation seen keeps a worker from running its job twice in
            // one round, and lets it find a round announced before it began to wait.
            mChanged.wait(guard, [&] { return mStop || mGeneration != seen; });
            if (mStop)
                return;
            seen = mGeneration;
            // In a short round, such as 2 jobs for 3 workers, the worker with index 2 sits out. It
            // is not counted in mPending, so it must not decrement it.
            if (index >= mRound)
                continue;
            std::function<void()>& job = (*mJobs)[mFirst + index];
            // The job runs unlocked, otherwise the workers would take turns instead of
            // overlapping.
            guard.unlock();
            job();
            guard.lock();
            // Workers and the caller of Run share one condition variable, so the last job wakes
            // everyone; a single wake could go to another worker and leave Run waiting.
            if (--mPending == 0)
                mChanged.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::thread> mThreads;
    std::vector<std::function<void()>>* mJobs = nullptr;
    size_t mFirst = 0;
    size_t mPending = 0;
    size_t mRound = 0;
    uint64_t mGeneration = 0;
    bool mStop = false;
};

// Both counters start one before the first frame, so the first step processes exactly
// options.firstFrame. A first frame of 0 wraps to the largest value and steps back to 0, which
// FrameDiff handles.
UsbBus::UsbBus(UsbBusOptions options)
    : mOptions(options), mLatency(options.completionLatencyFrames), mProcessedFrame(options.firstFrame - 1),
      mFrame(options.firstFrame - 1)
{
    if (options.parallelCompletions)
        mWorkers = std::make_unique<CompletionWorkers>(3);
}

// Applies to isochronous transfers that finish after the call; those already finished keep the
// completion frame they were given.
void UsbBus::SetCompletionLatency(uint32_t frames)
{
    std::lock_guard guard(mLock);
    mLatency = frames;
}

// Adds a rule that ApplyFailure uses up as transfers on this endpoint finish. Rules for the same
// endpoint are spent in the order they were added.
void UsbBus::FailNextTransfers(uint8_t endpointAddress, NtStatus status, UsbdStatus urbStatus, uint32_t count)
{
    std::lock_guard guard(mLock);
    mFailures.push_back({endpointAddress, status, urbStatus, count});
}

// Called with mLock held once a transfer's data has moved, so a failed transfer still exchanged
// its data and only the reported statuses change. The first rule for the endpoint wins: with a
// count of 2, the next two transfers to finish take it and the third does not.
void UsbBus::ApplyFailure(Transfer& transfer)
{
    for (auto it = mFailures.begin(); it != mFailures.end(); ++it) {
        if (it->endpointAddress != transfer.pipe.endpointAddress)
            continue;
        transfer.status = it->status;
        transfer.urbStatus = it->urbStatus;
        // Erasing invalidates the iterator, so the loop has to end here.
        if (--it->count == 0)
            mFailures.erase(it);
        return;
    }
}

// The stepping thread is stopped first so that no frame runs while the queue is emptied. What is
// left is then completed as if the device had gone, so no request stays pending.
UsbBus::~UsbBus()
{
    StopRealTime();
    std::vector<Transfer> left;
    {
        std::lock_guard guard(mLock);
        left = TakeTransfers([](const Transfer&) { return true; });
    }
    FailAll(left, Kernel::StatusDeviceNotConnected, UsbdStatusDeviceGone);
}

// A new device starts unconfigured and without pipes, so handles from before no longer resolve and
// the client must select a configuration again.
void UsbBus::Plug(const MixerProfile& profile)
{
    std::lock_guard guard(mLock);
    mDevice = std::make_unique<MixerDevice>(profile);
    mPlugged = true;
    mConfigured = false;
    mPipes.clear();
}

// The pipes go in the same locked section that empties the queue, so no transfer can be queued on
// them in between. The device object itself stays, which keeps references from Device() usable.
void UsbBus::Unplug()
{
    std::vector<Transfer> pending;
    {
        std::lock_guard guard(mLock);
        mPlugged = false;
        mConfigured = false;
        mPipes.clear();
        pending = TakeTransfers([](const Transfer&) { return true; });
    }
    FailAll(pending, Kernel::StatusDeviceNotConnected, UsbdStatusDeviceGone);
}

bool UsbBus::IsPlugged() const
{
    std::lock_guard guard(mLock);
    return mPlugged;
}

// The lock covers only reading the pointer, not the use of the device. Plug must have been called
// before, and the next Plug replaces the object this reference points to.
MixerDevice& UsbBus::Device()
{
    std::lock_guard guard(mLock);
    return *mDevice;
}

UsbBusCounters UsbBus::Counters() const
{
    std::lock_guard guard(mLock);
    UsbBusCounters counters = mCounters;
    counters.pendingTransfers = uint32_t(mQueue.size());
    return counters;
}

// --- dispatch ------------------------------------------------------------------------

NtStatus UsbBus::Dispatch(Irp& irp)
{
    const Kernel::IoStackLocation& location = irp.next;
    NtStatus status = Kernel::StatusNotSupported;
    if (location.majorFunction == Kernel::MajorFunction::Pnp) {
        auto* query = static_cast<Kernel::InterfaceQuery*>(location.argument1);
        std::lock_guard guard(mLock);
        // The interface is handed out only while a device is plugged in and when type, version and
        // size all fit. The caller's structure is overwritten whole, with this bus as the context
        // its callbacks get back.
        if (location.minorFunction == Kernel::PnpQueryInterface && query != nullptr && mPlugged &&
            *query->type == BusInterfaceUsbdiGuid && query->version == BusInterfaceVersion1 &&
            query->size >= sizeof(BusInterfaceV1)) {
            auto* bus = static_cast<BusInterfaceV1*>(query->interface);
            *bus = {sizeof(BusInterfaceV1), BusInterfaceVersion1, this, &NoReference, &NoReference, &QueryBusTime, &IsHighSpeed};
            status = Kernel::StatusSuccess;
        } else {
            status = irp.ioStatus.status; // left as the sender preset it
        }
    } else if (location.ioControlCode == IoctlSubmitUrb) {
        // Returns at once because SubmitUrb completes the request itself or leaves it pending;
        // falling through would complete it a second time.
        return SubmitUrb(irp, UrbOf(&irp));
    } else if (location.ioControlCode == IoctlCyclePort) {
        std::vector<Transfer> pending;
        {
            std::lock_guard guard(mLock);
            ++mCounters.portCycles;
            if (mPlugged) {
                // A port cycle puts the device back to its unconfigured state, so the pipes and
                // the transfers waiting on them cannot survive it. The client has to select a
                // configuration before it can stream again.
                mDevice->Reset();
                mConfigured = false;
                mPipes.clear();
                pending = TakeTransfers([](const Transfer&) { return true; });
                status = Kernel::StatusSuccess;
            } else {
                status = Kernel::StatusNoSuchDevice;
            }
        }
        // Done after the lock is released, since a completion may submit a new request to this
        // bus. The list is empty when no device was plugged in.
        FailAll(pending, Kernel::StatusDeviceNotConnected, UsbdStatusDeviceGone);
    } else if (location.ioControlCode == IoctlGetTopologyAddress) {
        std::lock_guard guard(mLock);
        if (mPlugged && location.argument1 != nullptr) {
            *static_cast<TopologyAddress*>(location.argument1) = mOptions.topology;
            status = Kernel::StatusSuccess;
        } else {
            status = Kernel::StatusNoSuchDevice;
        }
    }
    irp.ioStatus.status = status;
    Kernel::CompleteRequest(&irp);
    return status;
}

// Every path except a queued transfer ends with the result written to the URB and the request
// completed here. Transfers leave through QueueTransfer, which decides for itself whether to
// complete or keep them.
NtStatus UsbBus::SubmitUrb(Irp& irp, UrbHeader* urb)
{
    UsbdStatus result = UsbdStatusInvalidParameter;
    bool plugged;
    {
        std::lock_guard guard(mLock);
        plugged = mPlugged;
    }
    if (urb == nullptr) {
        result = UsbdStatusInvalidParameter;
    } else if (!plugged) {
        result = UsbdStatusDeviceGone;
    } else {
        switch (urb->function) {
        case UrbSelectConfigurationFunction:
            result = SelectConfiguration(reinterpret_cast<UrbSelectConfiguration*>(urb));
            break;
        case UrbSelectInterfaceFunction:
            result = SelectInterface(reinterpret_cast<UrbSelectInterface*>(urb));
            break;
        case UrbGetCurrentFrameNumberFunction:
            reinterpret_cast<UrbGetCurrentFrameNumber*>(urb)->frameNumber = CurrentFrame();
            result = UsbdStatusSuccess;
            break;
        case UrbAbortPipeFunction:
        case UrbResetPipeAndClearStallFunction: {
            std::vector<Transfer> aborted;
            {
                std::lock_guard guard(mLock);
                Pipe* pipe = FindPipe(reinterpret_cast<UrbPipeRequest*>(urb)->pipeHandle);
                result = pipe == nullptr ? UsbdStatusInvalidPipeHandle : UsbdStatusSuccess;
                if (pipe != nullptr && urb->function == UrbAbortPipeFunction) {
                    uint8_t address = pipe->endpointAddress;
                    uint32_t generation = pipe->generation;
                    // Matching the generation as well as the address limits the abort to transfers
                    // queued through this very selection of the pipe. A pipe reset reaches this
                    // block too, but only has its handle checked.
                    aborted = TakeTransfers([&](const Transfer& t) {
                        return t.pipe.endpointAddress == address && t.pipe.generation == generation;
                    });
                    mCounters.cancelled += uint32_t(aborted.size());
                }
            }
            FailAll(aborted, Kernel::StatusCancelled, UsbdStatusCanceled);
            break;
        }
        case UrbGetDescriptorFromDeviceFunction:
        case UrbGetDescriptorFromInterfaceFunction:
        case UrbGetDescriptorFromEndpointFunction:
        case UrbClassInterfaceFunction:
        case UrbClassEndpointFunction:
        case UrbVendorDeviceFunction:
            result = ControlTransfer(urb);
            break;
        case UrbBulkOrInterruptTransferFunction:
        case UrbIsochTransferFunction:
            return QueueTransfer(irp, urb);
        default:
            result = UsbdStatusInvalidParameter;
            break;
        }
    }
    // The URB keeps the exact USB result while the request gets a coarser one: a stall becomes
    // StatusUnsuccessful, and an invalid pipe handle falls into StatusInvalidParameter with the
    // rest.
    NtStatus status = UsbdSuccess(result)                ? Kernel::StatusSuccess
                      : result == UsbdStatusDeviceGone   ? Kernel::StatusNoSuchDevice
                      : result == UsbdStatusStallPid     ? Kernel::StatusUnsuccessful
                                                         : Kernel::StatusInvalidParameter;
    if (urb != nullptr)
        urb->status = result;
    irp.ioStatus.status = status;
    Kernel::CompleteRequest(&irp);
    return status;
}

// Opens the pipes of one interface setting and reports them in the caller's record. It needs mLock
// held and a descriptor that points into mSelected. A record too small for the setting's endpoints
// is refused before any pipe changes.
bool UsbBus::FillInterface(const uint8_t* interfaceDescriptor, InterfaceInformation* info)
{
    const std::vector<uint8_t>& config = mSelected;
    uint8_t number = interfaceDescriptor[2];
    uint32_t endpoints = interfaceDescriptor[4];
    if (info->numberOfPipes < endpoints || info->length < InterfaceInformation::SizeFor(endpoints))
        return false;
    // Only this interface's old pipes close; those of other interfaces keep their handles.
    std::erase_if(mPipes, [&](const Pipe& p) { return p.interfaceNumber == number; });
    info->interfaceClass = interfaceDescriptor[5];
    info->interfaceSubClass = interfaceDescriptor[6];
    info->interfaceProtocol = interfaceDescriptor[7];
    // One is added so that interface 0 does not get a null handle.
    info->interfaceHandle = reinterpret_cast<InterfaceHandle>(uintptr_t(number) + 1);
    info->numberOfPipes = endpoints;
    // Every pipe opened here shares a fresh generation, so handles from an earlier setting of the
    // same endpoint stop matching in FindPipe.
    uint32_t generation = ++mGeneration;
    uint32_t j = 0;
    // Walks the descriptors after the interface and stops at the next interface or alternate
    // setting. Class-specific descriptors in between are skipped, as are endpoint descriptors that
    // are too short.
    for (const uint8_t* d = NextDescriptor(config.data(), config.size(), interfaceDescriptor);
         d != nullptr && d[1] != InterfaceDescriptorType && j < endpoints; d = NextDescriptor(config.data(), config.size(), d)) {
        if (d[1] != EndpointDescriptorType || d[0] < EndpointDescriptorLength)
            continue;
        Pipe pipe{};
        pipe.endpointAddress = d[2];
        pipe.interfaceNumber = number;
        pipe.type = PipeType(d[3] & 3);
        // Bits 4 and 5 of the attributes give the usage of an isochronous endpoint, where 1 means
        // feedback. An IN endpoint with attributes 0x11 is thus a feedback pipe, while 0x05
        // carries data.
        pipe.feedback = pipe.type == PipeType::Isochronous && (d[2] & 0x80) != 0 && ((d[3] >> 4) & 3) == 1;
        pipe.maxPacket = ReadLe16(d + 4);
        pipe.packetsPerFrame = PacketsPerFrame(mDevice->Profile().highSpeed, pipe.type, d[6]);
        pipe.generation = generation;
        mPipes.push_back(pipe);
        PipeInformation& out = info->Pipes()[j++];
        out.maximumPacketSize = pipe.maxPacket;
        out.endpointAddress = pipe.endpointAddress;
        out.interval = d[6];
        out.pipeType = pipe.type;
        out.pipeHandle = HandleFor(pipe.endpointAddress);
    }
    // False when the interface announced more endpoints than descriptors were found for.
    return j == endpoints;
}

// All queued transfers and pipes are dropped first, whatever the outcome, because they belong to
// the old configuration. A null descriptor leaves the device unconfigured and succeeds.
UsbdStatus UsbBus::SelectConfiguration(UrbSelectConfiguration* urb)
{
    std::vector<Transfer> pending;
    UsbdStatus result = UsbdStatusSuccess;
    {
        std::lock_guard guard(mLock);
        pending = TakeTransfers([](const Transfer&) { return true; });
        mPipes.clear();
        if (urb->configurationDescriptor == nullptr) {
            mDevice->SetConfiguration(0);
            mConfigured = false;
        } else {
            const uint8_t* given = urb->configurationDescriptor;
            size_t total = ReadLe16(given + 2);
            bool wellFormed = IsWellFormedConfiguration(given, total);
            // The descriptor is copied because SelectInterface looks up alternate settings in it
            // later, when the caller's buffer may be gone. A malformed one leaves the copy empty,
            // and the test below then stops before config[5] is read.
            mSelected.assign(given, given + (wellFormed ? total : 0));
            const std::vector<uint8_t>& config = mSelected;
            if (urb->hdr.length < sizeof(UrbSelectConfiguration) || !wellFormed) {
                result = UsbdStatusInvalidParameter;
            } else if (!mDevice->SetConfiguration(config[5])) {
                result = UsbdStatusStallPid;
            } else {
                auto* info = urb->FirstInterface();
                const uint8_t* end = reinterpret_cast<const uint8_t*>(urb) + urb->hdr.length;
                for (uint32_t i = 0; i < urb->interfaceCount && UsbdSuccess(result); ++i) {
                    // The records vary in length and follow one another. The fixed part must lie
                    // inside the URB before its length field can be read, and then the whole
                    // record is checked against the end.
                    if (reinterpret_cast<const uint8_t*>(info) + sizeof(InterfaceInformation) > end ||
                        reinterpret_cast<const uint8_t*>(info) + info->length > end) {
                        result = UsbdStatusInvalidParameter;
                        break;
                    }
                    const uint8_t* d = ParseConfigurationDescriptor(config.data(), config.data(), info->interfaceNumber,
                                                                    info->alternateSetting, -1, -1, -1);
                    if (d == nullptr || !FillInterface(d, info))
                        result = UsbdStatusInvalidParameter;
                    info = reinterpret_cast<InterfaceInformation*>(reinterpret_cast<uint8_t*>(info) + info->length);
                }
                // One interface that cannot be opened fails the whole selection, and the
                // configuration handle is filled in only on success.
                mConfigured = UsbdSuccess(result);
                if (mConfigured)
                    urb->configurationHandle = reinterpret_cast<ConfigurationHandle>(uintptr_t(config[5]));
            }
        }
    }
    FailAll(pending, Kernel::StatusCancelled, UsbdStatusCanceled);
    return result;
}

UsbdStatus UsbBus::SelectInterface(UrbSelectInterface* urb)
{
    std::vector<Transfer> pending;
    UsbdStatus result;
    {
        std::lock_guard guard(mLock);
        InterfaceInformation* info = urb->Interface();
        const std::vector<uint8_t>& config = mSelected;
        const uint8_t* d = config.empty() ? nullptr
                                          : ParseConfigurationDescriptor(config.data(), config.data(), info->interfaceNumber,
                                                                         info->alternateSetting, -1, -1, -1);
        if (!mConfigured || urb->configurationHandle == nullptr) {
            // The device is asked before anything is taken from the queue, so when it refuses the
            // setting the old pipes and their transfers carry on.
            result = UsbdStatusInvalidParameter;
        } else if (d == nullptr || !mDevice->SetInterface(info->interfaceNumber, info->alternateSetting)) {
            result = UsbdStatusStallPid;
        } else {
            uint8_t number = info->interfaceNumber;
            // The old setting's pipes close: whatever is still queued on them fails.
            pending = TakeTransfers([&](const Transfer& t) { return t.pipe.interfaceNumber == number; });
            result = FillInterface(d, info) ? UsbdStatusSuccess : UsbdStatusInvalidParameter;
        }
    }
    FailAll(pending, Kernel::StatusCancelled, UsbdStatusCanceled);
    return result;
}

// Turns a descriptor, class or vendor URB into a setup packet and runs it on the device at once. A
// request the device does not answer is reported as a stall.
UsbdStatus UsbBus::ControlTransfer(UrbHeader* urb)
{
    SetupPacket setup{};
    uint8_t* data = nullptr;
    uint32_t* length = nullptr;
    switch (urb->function) {
    case UrbGetDescriptorFromDeviceFunction:
    case UrbGetDescriptorFromInterfaceFunction:
    case UrbGetDescriptorFromEndpointFunction: {
        auto* r = reinterpret_cast<UrbControlDescriptorRequest*>(urb);
        uint8_t recipient = urb->function == UrbGetDescriptorFromDeviceFunction      ? 0
                            : urb->function == UrbGetDescriptorFromInterfaceFunction ? 1
                                                                                     : 2;
        // Request 6 is the standard GET_DESCRIPTOR, with the type in the high byte of the value:
        // type 2, index 0 gives 0x0200. The setup length has 16 bits, so longer buffers are capped
        // at 0xFFFF.
        setup = {uint8_t(0x80 | recipient), 6, uint16_t(r->descriptorType << 8 | r->index), r->languageId,
                 uint16_t(std::min<uint32_t>(r->transferBufferLength, 0xFFFF))};
        data = static_cast<uint8_t*>(r->transferBuffer);
        length = &r->transferBufferLength;
        break;
    }
    default: {
        auto* r = reinterpret_cast<UrbControlVendorOrClassRequest*>(urb);
        uint8_t type = urb->function == UrbVendorDeviceFunction ? 0x40 : 0x20;
        uint8_t recipient = urb->function == UrbClassInterfaceFunction  ? 1
                            : urb->function == UrbClassEndpointFunction ? 2
                                                                        : 0;
        uint8_t direction = (r->transferFlags & TransferDirectionIn) != 0 ? 0x80 : 0;
        // The request type combines direction, type and recipient: a class request that reads from
        // an interface gives 0x80 | 0x20 | 1 = 0xA1.
        setup = {uint8_t(direction | type | recipient), r->request, r->value, r->index,
                 uint16_t(std::min<uint32_t>(r->transferBufferLength, 0xFFFF))};
        data = static_cast<uint8_t*>(r->transferBuffer);
        length = &r->transferBufferLength;
        break;
    }
    }
    if (data == nullptr && setup.length != 0)
        return UsbdStatusInvalidParameter;
    // The device works on a copy, so the caller's buffer stays unchanged when a read stalls.
    std::vector<uint8_t> scratch(setup.length);
    if ((setup.requestType & 0x80) == 0 && setup.length != 0)
        std::memcpy(scratch.data(), data, setup.length);
    std::optional<uint32_t> answer;
    {
        std::lock_guard guard(mLock);
        ++mCounters.controlRequests;
        answer = mDevice->ControlRequest(setup, scratch.data());
    }
    if (!answer)
        return UsbdStatusStallPid;
    // The answer may be shorter than the buffer. Only the answered bytes are copied, and the URB's
    // length is set to that count.
    if ((setup.requestType & 0x80) != 0 && *answer != 0)
        std::memcpy(data, scratch.data(), *answer);
    *length = *answer;
    return UsbdStatusSuccess;
}

// Checks a transfer, gives it its frames and puts it in the queue. The lock is held from the pipe
// lookup to the push, so neither a frame step nor a cancel can see a half-prepared transfer.
NtStatus UsbBus::QueueTransfer(Irp& irp, UrbHeader* urb)
{
    std::unique_lock guard(mLock);
    bool iso = urb->function == UrbIsochTransferFunction;
    PipeHandle handle = iso ? reinterpret_cast<UrbIsochTransfer*>(urb)->pipeHandle
                            : reinterpret_cast<UrbBulkOrInterruptTransfer*>(urb)->pipeHandle;
    Pipe* pipe = FindPipe(handle);
    UsbdStatus refusal = UsbdStatusSuccess;
    Transfer transfer{&irp, {}, 0, 1, false, 0, Kernel::StatusSuccess, UsbdStatusSuccess};
    // An isochronous URB on a bulk pipe, or the reverse, is refused as a bad handle.
    if (pipe == nullptr || (pipe->type == PipeType::Isochronous) != iso) {
        refusal = UsbdStatusInvalidPipeHandle;
    } else if (iso) {
        auto* r = reinterpret_cast<UrbIsochTransfer*>(urb);
        uint32_t packets = r->numberOfPackets;
        IsoPacketDescriptor* p = r->Packets();
        // Packets must fill whole frames: at 8 packets per frame 16 are accepted and 12 refused.
        // Zero packets, more than 1024 or a URB too short for its packet array are refused as
        // well.
        bool valid = packets != 0 && packets <= 1024 && packets % pipe->packetsPerFrame == 0 &&
                     urb->length >= UrbIsochTransfer::SizeFor(packets) && r->transferBuffer != nullptr;
        for (uint32_t i = 0; valid && i < packets; ++i) {
            // The sum is taken in 64 bits so that a large offset cannot wrap past the check. For
            // IN packets the length is an output, so only the offset counts. Offsets must not
            // decrease, because ProcessIso takes the gap to the next one as the room for an IN
            // packet.
            uint64_t end = uint64_t(p[i].offset) + ((pipe->endpointAddress & 0x80) != 0 ? 0 : p[i].length);
            valid = end <= r->transferBufferLength && (i == 0 || p[i].offset >= p[i - 1].offset) &&
                    ((pipe->endpointAddress & 0x80) != 0 || p[i].length <= pipe->maxPacket);
        }
        if (!valid) {
            refusal = UsbdStatusInvalidParameter;
        } else {
            transfer.frames = packets / pipe->packetsPerFrame;
            uint32_t start;
            if ((r->transferFlags & StartIsoTransferAsap) != 0) {
                // ASAP transfers follow each other without a gap. With frame 100 processed, the
                // first one starts at 102; if it covers 2 frames, the next starts at 104. Once the
                // stream has fallen behind the processed frame, it starts again two frames ahead.
                start = pipe->asapScheduled && FrameDiff(pipe->nextAsapFrame, mProcessedFrame) > 0 ? pipe->nextAsapFrame
                                                                                                  : mProcessedFrame + 2;
            } else {
                start = r->startFrame;
            }
            // Written back so that the caller learns which frame an ASAP transfer was given.
            r->startFrame = start;
            pipe->asapScheduled = true;
            pipe->nextAsapFrame = start + transfer.frames;
            transfer.startFrame = start;
            ++mCounters.isoSubmitted;
            int32_t ahead = FrameDiff(start, mProcessedFrame);
            if (ahead <= 0 || ahead > 1024) {
                // Too late (or absurdly early) to schedule: fails after the next frame.
                ++mCounters.lateTransfers;
                transfer.finished = true;
                transfer.completeAt = CurrentFrame() + 1;
                transfer.status = Kernel::StatusUnsuccessful;
                transfer.urbStatus = UsbdStatusBadStartFrame;
            }
        }
    }
    // Completing the request can lead straight back into this bus, so the lock is released first.
    // The URB tells which check failed, while the request gets StatusInvalidParameter either way.
    if (refusal != UsbdStatusSuccess) {
        guard.unlock();
        urb->status = refusal;
        irp.ioStatus.status = Kernel::StatusInvalidParameter;
        Kernel::CompleteRequest(&irp);
        return Kernel::StatusInvalidParameter;
    }
    // The pipe is copied because mPipes can be cleared or reallocated while the transfer waits.
    transfer.pipe = *pipe;
    // CancelTransfer is static and finds its bus through this slot, so it must be set before the
    // cancel routine is.
    irp.lowerContext[0] = this;
    urb->status = UsbdStatusPending;
    Kernel::SetCancelRoutine(&irp, &UsbBus::CancelTransfer);
    // The request may have been cancelled before the routine was in place. If the routine can be
    // taken back, nobody else will complete the request and it ends here. If it is already gone,
    // the canceller is waiting for mLock and needs to find the transfer in the queue, so the push
    // still happens.
    if (irp.cancel.load(std::memory_order_acquire) && Kernel::SetCancelRoutine(&irp, nullptr) != nullptr) {
        guard.unlock();
        Finish(&irp, Kernel::StatusCancelled, UsbdStatusCanceled);
        return Kernel::StatusCancelled;
    }
    mQueue.push_back(transfer);
    return Kernel::StatusPending;
}

// A handle holds the address in its low byte and the generation above it: generation 3 of endpoint
// 0x82 is 0x382. Call with mLock held, and drop the pointer before mPipes changes.
UsbBus::Pipe* UsbBus::FindPipe(PipeHandle handle)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    for (Pipe& pipe : mPipes)
        if (pipe.endpointAddress == (value & 0xFF) && pipe.generation == (value >> 8))
            return &pipe;
    return nullptr;
}

PipeHandle UsbBus::HandleFor(uint8_t endpointAddress) const
{
    for (const Pipe& pipe : mPipes)
        if (pipe.endpointAddress == endpointAddress)
            return reinterpret_cast<PipeHandle>(uintptr_t(pipe.generation) << 8 | endpointAddress);
    return nullptr;
}

// Needs mLock held. The caller owns the transfers it gets back and must complete every one, since
// they can no longer be cancelled.
template <class Match> std::vector<UsbBus::Transfer> UsbBus::TakeTransfers(Match match)
{
    std::vector<Transfer> taken;
    TakeTransfersInto(taken, match);
    return taken;
}

template <class Match> void UsbBus::TakeTransfersInto(std::vector<Transfer>& taken, Match match)
{
    // One pass that keeps the queue's order. A transfer whose cancel routine has
    // already been claimed belongs to the canceller, which will find it here and
    // complete it.
    size_t kept = 0;
    for (size_t i = 0; i < mQueue.size(); ++i) {
        // Clearing the cancel routine decides who completes the request: a non-null result means
        // this call has won it.
        if (match(mQueue[i]) && Kernel::SetCancelRoutine(mQueue[i].irp, nullptr) != nullptr)
            taken.push_back(mQueue[i]);
        else
            mQueue[kept++] = mQueue[i];
    }
    mQueue.resize(kept);
}

// Call without mLock, as completions may enter the bus again.
void UsbBus::FailAll(std::vector<Transfer>& transfers, NtStatus status, UsbdStatus urbStatus)
{
    DispatchLevelScope dispatch;
    for (Transfer& t : transfers)
        Finish(t.irp, status, urbStatus);
}

void UsbBus::Finish(Irp* irp, NtStatus status, UsbdStatus urbStatus)
{
    UrbOf(irp)->status = urbStatus;
    irp->ioStatus.status = status;
    Kernel::CompleteRequest(irp);
}

// Runs after the canceller has claimed the routine, so TakeTransfers leaves this transfer in the
// queue. Taking mLock also waits for a QueueTransfer that has set the routine but not yet pushed
// the entry.
void UsbBus::CancelTransfer(Irp* irp)
{
    auto* bus = static_cast<UsbBus*>(irp->lowerContext[0]);
    bool found = false;
    {
        std::lock_guard guard(bus->mLock);
        auto it = std::find_if(bus->mQueue.begin(), bus->mQueue.end(), [irp](const Transfer& t) { return t.irp == irp; });
        if (it != bus->mQueue.end()) {
            bus->mQueue.erase(it);
            ++bus->mCounters.cancelled;
            found = true;
        }
    }
    if (found)
        Finish(irp, Kernel::StatusCancelled, UsbdStatusCanceled);
}

// --- frames -------------------------------------------------------------------------

void UsbBus::StepFrames(uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i)
        StepFrame();
}

void UsbBus::StepFrame()
{
    // Frames run one at a time, whether stepped by hand or by the real-time thread, and mDue is
    // shared under this lock. It is held during completions, so a completion must not step frames
    // itself.
    std::lock_guard step(mStepLock);
    uint32_t frame = mFrame.fetch_add(1, std::memory_order_acq_rel) + 1;
    std::vector<Transfer>& due = mDue; // kept between frames: no allocation per frame
    due.clear();
    {
        std::lock_guard guard(mLock);
        // Transfers due at or before this frame are taken, in queue order. From here on they can
        // no longer be cancelled.
        TakeTransfersInto(due, [frame](const Transfer& t) { return t.finished && FrameDiff(t.completeAt, frame) <= 0; });
        mCounters.isoCompleted += uint32_t(std::count_if(due.begin(), due.end(), [](const Transfer& t) {
            return t.pipe.type == PipeType::Isochronous;
        }));
    }
    // Completions run before the frame's data moves, so a transfer submitted from one can still be
    // served in this very frame. mProcessedFrame is still the previous frame then: while 100 is
    // delivered, a fresh ASAP start is 99 + 2 = 101.
    DeliverCompletions(due);
    std::lock_guard guard(mLock);
    // Without a device the frame number still advances, but no data moves.
    if (mPlugged)
        ProcessFrame(frame);
    mProcessedFrame = frame;
}

// Completes the due transfers on this thread, or with parallelCompletions on one worker per
// endpoint. Either way those of one endpoint complete in queue order.
void UsbBus::DeliverCompletions(std::vector<Transfer>& due)
{
    if (due.empty())
        return;
    if (!mOptions.parallelCompletions) {
        DispatchLevelScope dispatch;
        for (Transfer& t : due)
            Finish(t.irp, t.status, t.urbStatus);
        return;
    }
    // The map holds pointers into due and the jobs hold references into the map. Both stay valid
    // because Run returns only when every job is done.
    std::map<uint8_t, std::vector<Transfer*>> byEndpoint;
    for (Transfer& t : due)
        byEndpoint[t.pipe.endpointAddress].push_back(&t);
    std::vector<std::function<void()>> jobs;
    for (auto& [endpoint, list] : byEndpoint)
        jobs.emplace_back([&list = list] {
            DispatchLevelScope dispatch;
            for (Transfer* t : list)
                Finish(t->irp, t->status, t->urbStatus);
        });
    mWorkers->Run(jobs);
}

// Runs with mLock held and goes through the queue in submission order, so of several bulk reads on
// one endpoint the oldest is offered data first.
void UsbBus::ProcessFrame(uint32_t frame)
{
    mDevice->StartFrame(frame);
    for (Transfer& t : mQueue) {
        if (t.finished)
            continue;
        if (t.pipe.type == PipeType::Isochronous)
            ProcessIso(t, frame);
        else
            ProcessBulk(t, frame);
    }
    mDevice->EndFrame();
}

void UsbBus::ProcessIso(Transfer& t, uint32_t frame)
{
    // The transfer's own frame index: one that starts at 100 and covers 4 frames is active for 100
    // to 103, with indices 0 to 3. Outside that range it is left alone.
    int32_t index = FrameDiff(frame, t.startFrame);
    if (index < 0 || uint32_t(index) >= t.frames)
        return;
    auto* r = reinterpret_cast<UrbIsochTransfer*>(UrbOf(t.irp));
    IsoPacketDescriptor* packets = r->Packets();
    auto* buffer = static_cast<uint8_t*>(r->transferBuffer);
    uint32_t ppf = t.pipe.packetsPerFrame;
    bool in = (t.pipe.endpointAddress & 0x80) != 0;
    // A frame's audio packets (eight at most, one per microframe) go to the device in
    // one call, which takes its lock once for them.
    constexpr uint32_t kMostPacketsPerFrame = 8;
    if (!t.pipe.feedback && ppf <= kMostPacketsPerFrame) {
        uint8_t* data[kMostPacketsPerFrame] = {};
        uint32_t lengths[kMostPacketsPerFrame] = {};
        for (uint32_t k = 0; k < ppf; ++k) {
            // Packets are numbered through the whole transfer: frame index 2 at 8 packets per
            // frame with k = 3 is packet 19.
            uint32_t i = uint32_t(index) * ppf + k;
            IsoPacketDescriptor& p = packets[i];
            p.status = UsbdStatusSuccess;
            data[k] = buffer + p.offset;
            // An IN packet may fill the space up to the next packet's offset, or to the end of the
            // buffer for the last one, but no more than the pipe's packet size. With offsets 0 and
            // 200 and a packet size of 192, the first may hold 192 bytes.
            lengths[k] = in ? std::min<uint32_t>((i + 1 < r->numberOfPackets ? packets[i + 1].offset
                                                                             : r->transferBufferLength) - p.offset,
                                                 t.pipe.maxPacket)
                            : p.length;
        }
        if (in) {
            uint32_t produced[kMostPacketsPerFrame] = {};
            mDevice->ProduceCapturePackets(data, lengths, produced, ppf);
            // The descriptors get the byte counts the device really produced, which may differ
            // from packet to packet.
            for (uint32_t k = 0; k < ppf; ++k)
                packets[uint32_t(index) * ppf + k].length = produced[k];
        } else {
            mDevice->ReceivePlaybackPackets(data, lengths, ppf);
        }
    }
    // Feedback packets are handled here one at a time, since they come from ProduceFeedback and
    // not from the audio stream.
    for (uint32_t k = 0; k < ppf && (t.pipe.feedback || ppf > kMostPacketsPerFrame); ++k) {
        uint32_t i = uint32_t(index) * ppf + k;
        IsoPacketDescriptor& p = packets[i];
        p.status = UsbdStatusSuccess;
        if (!in) {
            mDevice->ReceivePlayback(buffer + p.offset, p.length);
            continue;
        }
        uint32_t limit = (i + 1 < r->numberOfPackets ? packets[i + 1].offset : r->transferBufferLength) - p.offset;
        limit = std::min<uint32_t>(limit, t.pipe.maxPacket);
        p.length = t.pipe.feedback ? mDevice->ProduceFeedback(buffer + p.offset, limit)
                                   : mDevice->ProduceCapture(buffer + p.offset, limit, k, ppf);
    }
    if (uint32_t(index) + 1 == t.frames) {
        t.finished = true;
        // The earliest completion is the start of the next step: a transfer whose last frame is
        // 103 completes at 104, or at 106 with a latency of 2.
        t.completeAt = frame + 1 + mLatency;
        r->errorCount = 0;
        ApplyFailure(t);
    }
}

// Bulk and interrupt transfers have no start frame and are tried on every frame from the first one
// after they are queued.
void UsbBus::ProcessBulk(Transfer& t, uint32_t frame)
{
    auto* r = reinterpret_cast<UrbBulkOrInterruptTransfer*>(UrbOf(t.irp));
    auto* buffer = static_cast<uint8_t*>(r->transferBuffer);
    if ((t.pipe.endpointAddress & 0x80) != 0) {
        uint32_t n = mDevice->ProduceBulk(t.pipe.endpointAddress, buffer, r->transferBufferLength);
        // With no data the read stays queued and is tried again next frame, like an endpoint that
        // has nothing to send.
        if (n == 0)
            return;
        r->transferBufferLength = n;
    } else {
        mDevice->ReceiveBulk(t.pipe.endpointAddress, buffer, r->transferBufferLength);
    }
    t.finished = true;
    // The configured latency is not added here; it delays isochronous transfers only.
    t.completeAt = frame + 1;
    ApplyFailure(t);
}

void UsbBus::StartRealTime()
{
    // The exchange makes a second start do nothing while the thread is running.
    if (mRealTimeRunning.exchange(true))
        return;
    mRealTime = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (mRealTimeRunning.load(std::memory_order_acquire)) {
            // The deadline advances from the previous one, not from the current time, so delays do
            // not add up. After a late wake-up the following steps run at once until the frames
            // have caught up.
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            StepFrame();
        }
    });
}

// Returns once the step in progress has ended, and does nothing when the thread is not running. It
// must not be called from a completion, because the stepping thread would then be waiting for
// itself.
void UsbBus::StopRealTime()
{
    if (!mRealTimeRunning.exchange(false))
        return;
    mRealTime.join();
}

NtStatus UsbBus::QueryBusTime(void* context, uint32_t* frame)
{
    *frame = static_cast<UsbBus*>(context)->CurrentFrame();
    return Kernel::StatusSuccess;
}

// Reports false until a device has been plugged in. After Unplug it still answers for the last
// device, because the object is kept.
bool UsbBus::IsHighSpeed(void* context)
{
    auto* bus = static_cast<UsbBus*>(context);
    std::lock_guard guard(bus->mLock);
    return bus->mDevice != nullptr && bus->mDevice->Profile().highSpeed;
}

} // namespace Hardware
