/*
 * Opens, runs and closes the pins of a filter and answers the requests sent to their handles.
 * CreatePin validates the connect block, lets the minidriver judge the format and links the pin
 * into its filter. SubmitFrame then queues frames and, unless the pin's flags say otherwise,
 * drives RunProcessing, which calls the minidriver's process routine. State, reset and format
 * changes arrive through DispatchPinRequest and take the filter's control mutex; RunProcessing
 * does not take it and coordinates through atomics. ClosePin waits for processing, steps the pin
 * to stop and empties it, while a reference count keeps the object until a queued work item has
 * run.
 */
#include "Platform/Kernel/KernelStreaming/KsPin.h"

#include <new>
#include <thread>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsLayerProperties.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Time.h"

namespace Kernel::Ks {

namespace {

// The first of the pin's ranges whose major format, sub-format and specifier agree
// with the format's (a null GUID on either side agrees with anything).
const uint8_t* FindRange(const PinDescriptor& descriptor, const uint8_t* format)
{
    // Descriptor order decides: a range with a null sub-format placed first hides a more specific
    // one behind it. Only the three GUIDs are compared, so the matching range is handed to the
    // minidriver's setDataFormat, which can check the rest of the format against it.
    for (const uint8_t* range : descriptor.dataRanges) {
        if (FormatGuidsMatch(ReadGuid(range + kDataFormatMajorOffset), ReadGuid(format + kDataFormatMajorOffset)) &&
            FormatGuidsMatch(ReadGuid(range + kDataFormatSubOffset), ReadGuid(format + kDataFormatSubOffset)) &&
            FormatGuidsMatch(ReadGuid(range + kDataFormatSpecifierOffset), ReadGuid(format + kDataFormatSpecifierOffset)))
            return range;
    }
    return nullptr;
}

// The filter's control mutex, held for the scope.
class ControlGuard {
public:
    explicit ControlGuard(Pin* pin) : mPin(pin) { mPin->AcquireControl(); }
    ~ControlGuard() { mPin->ReleaseControl(); }
    ControlGuard(const ControlGuard&) = delete;
    ControlGuard& operator=(const ControlGuard&) = delete;

private:
    // Borrowed, so the pin has to outlive the guard.
    Pin* mPin;
};

bool HasIdentifier(std::span<const PinIdentifier> list, const uint8_t* bytes)
{
    const Identifier wanted = ReadIdentifier(bytes);
    // Both the set and the id must agree. An empty list matches nothing, so a pin whose descriptor
    // lists no medium or no interface cannot be opened.
    for (const PinIdentifier& entry : list)
        if (*entry.set == wanted.set && entry.id == wanted.id)
            return true;
    return false;
}

} // namespace

int64_t ReferenceClock::GetTime() const { return QueryPerformanceCounter(); }

Pin::Pin(Filter* filter, uint32_t id, const PinDescriptor* descriptor)
    : mFilter(filter), mId(id), mDescriptor(descriptor), mQueue(this, descriptor->dataFlow == kDataFlowOut)
{
}

// When Dereference leads here, no queued work item still points at the pin, since each holds a
// reference. CreatePin also deletes directly when an allocation fails, before anyone else has seen
// the pin.
Pin::~Pin() { FreeWorkItem(mWorkItem); }

void Pin::Dereference()
{
    // The count starts at one for the open handle, and each queued work item adds one.
    // Acquire-release ordering makes what the other holders wrote visible to the thread that
    // deletes.
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Pin::AcquireControl() { mFilter->AcquireControl(); }
void Pin::ReleaseControl() { mFilter->ReleaseControl(); }

void Pin::AttemptProcessing(bool asynchronous)
{
    if (mClosing.load(std::memory_order_acquire))
        return;
    if (!asynchronous) {
        RunProcessing();
        return;
    }
    // One queued work item serves every asynchronous request made before it starts: three calls in
    // a row queue it once.
    if (mAsynchronousQueued.exchange(true, std::memory_order_acq_rel))
        return;
    // Taken before queuing, because the work item may run, and drop this reference, before
    // QueueWorkItem returns.
    Reference();
    QueueWorkItem(mWorkItem, &Pin::OnAsynchronousProcessing, this);
}

void Pin::OnAsynchronousProcessing(void* context)
{
    auto* pin = static_cast<Pin*>(context);
    // Cleared before the run, not after it: a request made while processing is under way then
    // queues a new work item instead of being swallowed by the flag.
    pin->mAsynchronousQueued.store(false, std::memory_order_release);
    pin->RunProcessing();
    // May delete the pin if its handle was closed in the meantime, so nothing may touch it
    // afterwards.
    pin->Dereference();
}

void Pin::RunProcessing()
{
    if (mDescriptor->dispatch == nullptr || mDescriptor->dispatch->process == nullptr)
        return;
    // Whoever finds no run under way runs; a request that comes meanwhile makes the
    // runner go round once more, so none is lost and two never overlap.
    if (mProcessRequests.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    for (;;) {
        // Takes all requests made so far as one batch. If two more arrive during a run that saw 1,
        // the count is 3; subtracting 1 leaves 2, and the next pass sees 2, runs once and ends at
        // 0. A process routine that calls AttemptProcessing itself therefore causes another pass,
        // not a recursion.
        const uint32_t seen = mProcessRequests.load(std::memory_order_acquire);
        const bool runOnly = (mDescriptor->flags & kPinFlagProcessInRunStateOnly) != 0;
        // Tested anew on each pass, as the state may change between two. A pass that is skipped
        // still uses up the requests it saw.
        if (!mClosing.load(std::memory_order_acquire) && (!runOnly || DeviceState() == KsState::Run)) {
            // A caller already at DISPATCH_LEVEL is left there; the level is lowered again only if
            // it was raised here.
            const bool raise = (mDescriptor->flags & kPinFlagDispatchLevelProcessing) != 0 &&
                               CurrentIrql() < DispatchLevel;
            const Irql old = raise ? RaiseIrql(DispatchLevel) : CurrentIrql();
            mDescriptor->dispatch->process(this);
            if (raise)
                LowerIrql(old);
        }
        if (mProcessRequests.fetch_sub(seen, std::memory_order_acq_rel) == seen)
            return;
    }
}

NtStatus Pin::SubmitFrame(const StreamHeader& header, FrameCompletion completion, void* completionContext)
{
    // Refused frames never enter the queue, so their completion is not called from here and the
    // caller keeps them.
    if (DeviceState() == KsState::Stop || mResetting.load() || mClosing.load())
        return StatusInvalidDeviceState;
    const NtStatus status = mQueue.Add(header, completion, completionContext);
    // Processing runs on the submitting thread before this returns, unless another thread is
    // already running it and picks the request up. With the flag set, the minidriver has to call
    // AttemptProcessing itself.
    if (IsSuccess(status) && (mDescriptor->flags & kPinFlagDoNotInitiateProcessing) == 0)
        AttemptProcessing(false);
    return status;
}

// Walks one state at a time, so the minidriver sees each transition. Going from stop to run calls
// setDeviceState with (acquire, stop), (pause, acquire) and (run, pause). Callers hold the control
// mutex, since two walks at once would overwrite each other's steps.
NtStatus Pin::ChangeState(KsState target)
{
    KsState current = DeviceState();
    while (current != target) {
        const KsState next = KsState(uint32_t(current) + (target > current ? 1 : -1));
        // The pin is in its new state while the minidriver enters it: processing it
        // asks for from there must find the pin running.
        mState.store(next, std::memory_order_release);
        if (mDescriptor->dispatch != nullptr && mDescriptor->dispatch->setDeviceState != nullptr) {
            const NtStatus status = mDescriptor->dispatch->setDeviceState(this, next, current);
            if (!IsSuccess(status)) {
                // Only the failed step is undone: if pause refuses on the way from stop to run,
                // the pin stays in acquire.
                mState.store(current, std::memory_order_release);
                return status;
            }
        }
        // Frames nobody holds do not outlive a stop.
        if (next == KsState::Stop)
            mQueue.Flush(StatusCancelled);
        current = next;
    }
    return StatusSuccess;
}

NtStatus Pin::Reset(uint32_t request)
{
    if (request == kResetEnd) {
        mResetting.store(false);
        return StatusSuccess;
    }
    if (request != kResetBegin)
        return StatusInvalidParameter;
    // Set before the minidriver's reset and the flush, so that SubmitFrame turns new frames away
    // while the old ones are dropped. It stays set until a kResetEnd request arrives; the device
    // state does not change.
    mResetting.store(true);
    if (mDescriptor->dispatch != nullptr && mDescriptor->dispatch->reset != nullptr)
        mDescriptor->dispatch->reset(this);
    mQueue.Flush(StatusCancelled);
    return StatusSuccess;
}

void Pin::Close()
{
    // No processing starts from here on, and the one under way finishes first.
    mClosing.store(true, std::memory_order_release);
    // The count returns to zero only when a runner has finished its last pass, so the process
    // routine is no longer using the context and bag that are torn down below.
    while (mProcessRequests.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    // The minidriver gets the same downward steps as for a client's request, before its close
    // routine runs. A refusal does not hold up the close.
    ChangeState(KsState::Stop);
    // The close routine gets a request of its own that carries the pin's file. ClosePin clears the
    // file's pin pointer only afterwards, so GetPinFromRequest still works inside the routine.
    Request request;
    request.file = mFile;
    if (mDescriptor->dispatch != nullptr && mDescriptor->dispatch->close != nullptr)
        mDescriptor->dispatch->close(this, &request);
    mBag.FreeAll();
    // A context that was kept in the bag has just been freed, so the pointer must not survive it.
    context = nullptr;
    // Clones hold on to frames, and a flush leaves held frames alone; deleting the clones first
    // lets the flush below complete those frames too.
    mQueue.DeleteAllClones();
    mQueue.Flush(StatusCancelled);
    // A frame the device thread gave back just before the stop may still be in its
    // completion: the close returns after it.
    mQueue.WaitForCompletions();
}

NtStatus CreatePin(FileObject* filterFile, FileObject* pinFile, Request* request)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    Filter* filter = filterFile != nullptr ? filterFile->filter : nullptr;
    // The first file must be an open filter, not a pin, and the second must not be in use yet.
    if (filter == nullptr || filterFile->pin != nullptr || pinFile == nullptr || pinFile->filter != nullptr)
        return StatusInvalidDeviceRequest;
    const uint8_t* connect = request->input;
    if (connect == nullptr || request->inputLength < kPinConnectSize + kDataFormatSize)
        return StatusInvalidBufferSize;
    const uint8_t* format = connect + kPinConnectSize;
    const uint32_t formatSize = ReadU32(format);
    // The subtraction cannot wrap, as the check above ensured room for the connect block and a
    // format header. With 82 bytes after the connect block, a format that claims 82 passes and one
    // that claims 83 is refused.
    if (formatSize < kDataFormatSize || formatSize > request->inputLength - kPinConnectSize)
        return StatusInvalidBufferSize;

    const std::span<const PinDescriptor> pins = filter->Descriptor()->pins;
    const uint32_t pinId = ReadU32(connect + kPinConnectPinIdOffset);
    if (pinId >= pins.size())
        return StatusInvalidParameter;
    const PinDescriptor& descriptor = pins[pinId];
    // Bridge pins describe the filter's outside; no client opens them.
    if (descriptor.communication != kCommunicationSink && descriptor.communication != kCommunicationBoth)
        return StatusInvalidDeviceRequest;
    // This layer connects clients to sink pins only, never pin to pin.
    if (ReadU32(connect + kPinConnectPinToHandleOffset) != 0)
        return StatusInvalidParameter;
    if (!HasIdentifier(descriptor.mediums, connect) || !HasIdentifier(descriptor.interfaces, connect + 24))
        return StatusNoMatch;
    const uint8_t* range = FindRange(descriptor, format);
    if (range == nullptr)
        return StatusNoMatch;

    // Held from the instance count until the pin is linked, so two simultaneous opens cannot both
    // take the last instance.
    MutexGuard control(filter->mControl);
    if (filter->PinCount(pinId) >= descriptor.instancesPossible)
        return StatusInsufficientResources;
    auto* pin = new (std::nothrow) Pin(filter, pinId, &descriptor);
    if (pin == nullptr)
        return StatusInsufficientResources;
    pin->mWorkItem = AllocateWorkItem();
    bool formatCopied = false;
    // The vector reports lack of memory by throwing; it is caught here so that the caller gets a
    // status instead.
    try {
        pin->mFormat.assign(format, format + formatSize);
        formatCopied = true;
    } catch (const std::bad_alloc&) {
    }
    if (pin->mWorkItem == nullptr || !formatCopied) {
        delete pin;
        return StatusInsufficientResources;
    }
    // Linked to its file before any dispatch runs, so that the minidriver can reach the pin
    // through GetPinFromRequest from within its create routine.
    pin->mFile = pinFile;
    pinFile->filter = filter;
    pinFile->pin = pin;
    request->file = pinFile;

    NtStatus status = StatusSuccess;
    const PinDispatch* dispatch = descriptor.dispatch;
    if (dispatch != nullptr && dispatch->setDataFormat != nullptr)
        status = dispatch->setDataFormat(pin, nullptr, 0, range);
    if (IsSuccess(status) && dispatch != nullptr && dispatch->create != nullptr)
        status = dispatch->create(pin, request);
    if (!IsSuccess(status)) {
        // The close routine does not run for a pin that failed to open. What the minidriver put
        // into the bag is freed here, so resources kept elsewhere are its own to release before it
        // returns the failure.
        pin->mBag.FreeAll();
        pinFile->filter = nullptr;
        pinFile->pin = nullptr;
        pin->Dereference();
        return status;
    }
    // Linked only after the minidriver has accepted the pin, so the failure path above has nothing
    // to unlink.
    pin->mNextInFilter = filter->mPins;
    filter->mPins = pin;
    return StatusSuccess;
}

void ClosePin(FileObject* pinFile)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    Pin* pin = pinFile != nullptr ? pinFile->pin : nullptr;
    if (pin == nullptr)
        return;
    Filter* filter = pin->mFilter;
    {
        // The scope ends before the reference is dropped below, so the mutex is not held if that
        // deletes the pin. The pin remains in the filter's list while it closes.
        MutexGuard control(filter->mControl);
        pin->Close();
        for (Pin** link = &filter->mPins; *link != nullptr; link = &(*link)->mNextInFilter) {
            if (*link == pin) {
                *link = pin->mNextInFilter;
                break;
            }
        }
    }
    pinFile->pin = nullptr;
    pinFile->filter = nullptr;
    pin->Dereference();
}

Pin* GetPinFromRequest(const Request* request)
{
    return request != nullptr && request->file != nullptr ? request->file->pin : nullptr;
}

NtStatus DispatchPinRequest(FileObject* pinFile, Request* request)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    request->file = pinFile;
    request->ioStatus = {};
    Pin* pin = pinFile != nullptr ? pinFile->pin : nullptr;
    NtStatus status = StatusInvalidDeviceRequest;
    if (pin != nullptr && request->ioControlCode == IoctlProperty) {
        // The minidriver's own table is asked first and can override the layer's answers. Only
        // StatusNotFound falls through to the layer; any other failure is final.
        const AutomationTable* table = pin->mDescriptor->automationTable;
        status = StatusNotFound;
        if (table != nullptr)
            status = HandleProperty(request, table->propertySets);
        if (status == StatusNotFound)
            status = HandleProperty(request, PinLayerPropertySets());
    } else if (pin != nullptr && request->ioControlCode == IoctlResetState) {
        if (request->inputLength < 4 || request->input == nullptr) {
            status = StatusInvalidBufferSize;
        } else {
            // Resets take the mutex here, whereas the layer's state and format handlers take it
            // themselves.
            ControlGuard control(pin);
            status = pin->Reset(ReadU32(request->input));
        }
    }
    request->ioStatus.status = status;
    return status;
}

// --- the layer's pin properties ----------------------------------------------------------------------

struct PinLayer {
    static NtStatus GetState(Request* request, const uint8_t*, uint8_t* data)
    {
        // Read without the mutex, so a query during a state change may see an intermediate state.
        WriteU32(data, uint32_t(GetPinFromRequest(request)->DeviceState()));
        return StatusSuccess;
    }

    static NtStatus SetState(Request* request, const uint8_t*, uint8_t* data)
    {
        const uint32_t target = ReadU32(data);
        // Checked before the cast, because ChangeState would otherwise step past run towards a
        // state that does not exist.
        if (target > uint32_t(KsState::Run))
            return StatusInvalidParameter;
        Pin* pin = GetPinFromRequest(request);
        ControlGuard control(pin);
        return pin->ChangeState(KsState(target));
    }

    static NtStatus GetFormat(Request* request, const uint8_t*, uint8_t* data)
    {
        Pin* pin = GetPinFromRequest(request);
        // Keeps SetFormat from swapping the format while it is being copied out.
        ControlGuard control(pin);
        return AnswerVariable(request, data, pin->mFormat, false);
    }

    static NtStatus SetFormat(Request* request, const uint8_t*, uint8_t* data)
    {
        Pin* pin = GetPinFromRequest(request);
        // The property table asks for no minimum data length, since a get may come with an empty
        // buffer to learn the size. A set must therefore check for a complete format header before
        // reading the size from it.
        if (request->outputLength < kDataFormatSize)
            return StatusBufferTooSmall;
        const uint32_t size = ReadU32(data);
        if (size < kDataFormatSize || size > request->outputLength)
            return StatusInvalidBufferSize;
        const uint8_t* range = FindRange(*pin->mDescriptor, data);
        const PinDispatch* dispatch = pin->mDescriptor->dispatch;
        if (range == nullptr)
            return StatusNoMatch;
        if (dispatch == nullptr || dispatch->setDataFormat == nullptr)
            return StatusInvalidDeviceRequest;
        ControlGuard control(pin);
        // Holds the new format until the swap and the former one after it. The only allocation
        // happens before the pin is touched, and swapping back on refusal cannot fail. After an
        // accepted change the former buffer is freed on return, so pointers obtained earlier from
        // ConnectionFormat become invalid.
        std::vector<uint8_t> old;
        try {
            old.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            return StatusInsufficientResources;
        }
        // The pin carries the new format while the minidriver judges it.
        old.swap(pin->mFormat);
        const NtStatus status = dispatch->setDataFormat(pin, old.data(), uint32_t(old.size()), range);
        if (!IsSuccess(status))
            old.swap(pin->mFormat);
        return status;
    }

    static NtStatus GetFraming(Request* request, const uint8_t*, uint8_t* data)
    {
        const AllocatorFraming* framing = GetPinFromRequest(request)->mDescriptor->framing;
        if (framing == nullptr)
            return StatusNotFound;
        // Written field by field in wire order: 6 words (24 bytes), two GUIDs (32) and 14 words
        // (56), 112 bytes in all. The order of both lists is the layout the client reads, so a
        // field cannot be moved. memoryType must be set, whereas a null busType is reported as the
        // wildcard.
        uint8_t* p = data;
        for (uint32_t word : {framing->countItems, framing->pinFlags, framing->ratioNumerator, framing->ratioDenominator,
                              framing->ratioConstantMargin, framing->pinWeight}) {
            WriteU32(p, word);
            p += 4;
        }
        WriteGuid(p, *framing->memoryType);
        WriteGuid(p + 16, framing->busType != nullptr ? *framing->busType : kFormatWildcard);
        p += 32;
        for (uint32_t word : {framing->memoryFlags, framing->busFlags, framing->flags, framing->frames,
                              framing->fileAlignment, framing->memoryTypeWeight, framing->physicalMin,
                              framing->physicalMax, framing->physicalStepping, framing->frameMin, framing->frameMax,
                              framing->frameStepping, framing->inPlaceWeight, framing->notInPlaceWeight}) {
            WriteU32(p, word);
            p += 4;
        }
        return StatusSuccess;
    }

    // A client gives the pin a master clock by a non-zero handle and takes it away
    // with zero; the clock is the system's time base.
    static NtStatus SetMasterClock(Request* request, const uint8_t*, uint8_t* data)
    {
        GetPinFromRequest(request)->mHasClock.store(ReadU32(data) != 0, std::memory_order_release);
        return StatusSuccess;
    }

    static NtStatus GetMasterClock(Request* request, const uint8_t*, uint8_t* data)
    {
        // Reports only whether a clock is set, as 1 or 0; the handle the client passed in is not
        // kept.
        WriteU32(data, GetPinFromRequest(request)->GetReferenceClock() != nullptr ? 1 : 0);
        return StatusSuccess;
    }
};

namespace {
// The 4-byte minimum lets the state handlers read and write their word without checking the
// length. Framing has no set handler.
const PropertyItem kConnectionItems[] = {
    {kConnectionState, &PinLayer::GetState, IdentifierSize, 4, &PinLayer::SetState},
    {kConnectionDataFormat, &PinLayer::GetFormat, IdentifierSize, 0, &PinLayer::SetFormat},
    {kConnectionAllocatorFramingEx, &PinLayer::GetFraming, IdentifierSize, kAllocatorFramingExSize, nullptr},
};
const PropertyItem kStreamItems[] = {
    {kStreamMasterClock, &PinLayer::GetMasterClock, IdentifierSize, 4, &PinLayer::SetMasterClock},
};
const PropertySet kPinLayerSets[] = {
    {&kPropSetConnection, kConnectionItems},
    {&kPropSetStream, kStreamItems},
};
} // namespace

std::span<const PropertySet> PinLayerPropertySets() { return kPinLayerSets; }

} // namespace Kernel::Ks
