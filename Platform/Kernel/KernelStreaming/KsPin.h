#pragma once
// An open pin: one per handle that user mode opened on a filter's pin with a data
// format. It carries the minidriver's context and object bag, its connection format,
// its state, the queue of frames clients hand it, and the processing that moves them.
//
// Life: CreatePin checks the connect request against the pin's descriptor (instance
// count, interface, medium, a data range of the format), runs the SetDataFormat and
// Create dispatch and links the pin into its filter; ClosePin runs Close, frees the
// bag and lets the pin go once no deferred processing refers to it.
//
// States step one at a time (stop, acquire, pause, run) through SetDeviceState;
// entering stop flushes the frames nothing holds. Frames may be queued in any state
// but stop. Processing runs when frames arrive (unless the pin initiates it itself),
// when the minidriver asks (AttemptProcessing) and never twice at once.
//
// Threading: creation, close and state changes run at PASSIVE_LEVEL under the
// filter's control mutex; processing at PASSIVE_LEVEL, or raised to DISPATCH_LEVEL
// for pins that ask for it; queue operations at any level up to DISPATCH_LEVEL.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"
#include "Platform/Kernel/KernelStreaming/KsPinDescriptor.h"
#include "Platform/Kernel/KernelStreaming/KsStreamPointer.h"
#include "Platform/Kernel/WorkItem.h"

namespace Kernel::Ks {

class Filter;
class FileObject;

// A master clock given to a pin: the system's performance-counter time in 100-ns units.
class ReferenceClock {
public:
    int64_t GetTime() const;
};

class Pin {
public:
    void* context = nullptr;

    uint32_t Id() const { return mId; }
    const PinDescriptor& Descriptor() const { return *mDescriptor; }
    Filter* GetParentFilter() const { return mFilter; }
    ObjectBag& Bag() { return mBag; }
    KsState DeviceState() const { return mState.load(std::memory_order_acquire); }
    const uint8_t* ConnectionFormat() const { return mFormat.data(); }
    uint32_t ConnectionFormatSize() const { return uint32_t(mFormat.size()); }
    bool IsOutput() const { return mDescriptor->dataFlow == kDataFlowOut; }

    // The filter's control mutex.
    void AcquireControl();
    void ReleaseControl();

    StreamPointer* GetLeadingEdge(bool lock) { return mQueue.LeadingEdge(lock); }
    StreamPointer* GetFirstClone() { return mQueue.FirstClone(); }
    // Runs processing now, or (asynchronous) from a work item soon after.
    void AttemptProcessing(bool asynchronous);
    // Null until a client has given the pin a master clock.
    ReferenceClock* GetReferenceClock() { return mHasClock.load(std::memory_order_acquire) ? &mClock : nullptr; }

    // --- what the handle's owner does ---------------------------------------------------
    // Queues a frame; StatusInvalidDeviceState in stop or during a reset.
    NtStatus SubmitFrame(const StreamHeader& header, FrameCompletion completion, void* completionContext);
    uint32_t QueuedFrames() { return mQueue.QueuedFrames(); }

private:
    friend NtStatus CreatePin(FileObject* filterFile, FileObject* pinFile, Request* request);
    friend void ClosePin(FileObject* pinFile);
    friend NtStatus DispatchPinRequest(FileObject* pinFile, Request* request);
    friend class Filter;
    friend struct PinLayer;
    friend void CloseFilter(FileObject* file);

    Pin(Filter* filter, uint32_t id, const PinDescriptor* descriptor);
    ~Pin();
    void Reference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    void Dereference();
    static void OnAsynchronousProcessing(void* context);
    void RunProcessing();
    NtStatus ChangeState(KsState target);
    NtStatus Reset(uint32_t request);
    void Close();

    Filter* const mFilter;
    const uint32_t mId;
    const PinDescriptor* const mDescriptor;
    FileObject* mFile = nullptr;
    ObjectBag mBag;
    std::vector<uint8_t> mFormat;
    std::atomic<KsState> mState{KsState::Stop};
    StreamQueue mQueue;
    WorkItem* mWorkItem = nullptr;
    std::atomic<bool> mAsynchronousQueued{false};
    std::atomic<uint32_t> mProcessRequests{0};
    std::atomic<bool> mClosing{false};
    std::atomic<bool> mResetting{false};
    std::atomic<bool> mHasClock{false};
    ReferenceClock mClock;
    std::atomic<int32_t> mReferences{1};
    Pin* mNextInFilter = nullptr;
};

// Opens a pin of the filter open on `filterFile`: request->input holds the connect
// block followed by the data format. On success pinFile->pin is the pin (and
// pinFile->filter its filter, as a request on the pin finds it).
NtStatus CreatePin(FileObject* filterFile, FileObject* pinFile, Request* request);
// Closes the pin's handle: stops the pin, runs its Close dispatch, frees its bag and
// completes whatever frames it still holds.
void ClosePin(FileObject* pinFile);
// A device-control request on a pin's handle: its own properties, the layer's
// connection and stream properties, and resets.
NtStatus DispatchPinRequest(FileObject* pinFile, Request* request);
// The pin a request was sent to, or null.
Pin* GetPinFromRequest(const Request* request);

// A property request on a filter's handle: a node's table when the request names a
// node, else the filter's own table and then what the layer answers for every filter
// (its pins and topology).
NtStatus DispatchFilterProperty(Filter* filter, Request* request);

} // namespace Kernel::Ks
