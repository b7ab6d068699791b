#pragma once
// An open filter: one per handle that user mode opened on a factory's interface.
// It carries the minidriver's per-open context and object bag, a control mutex, and
// the events its client enabled. Requests on the handle go through DispatchRequest;
// the handle's close frees the filter.
#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsEvents.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"
#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"
#include "Platform/Kernel/Mutex.h"

namespace Kernel::Ks {

class Filter {
public:
    void* context = nullptr;

    const FilterDescriptor* Descriptor() const { return mFactory->Descriptor(); }
    FilterFactory* GetParentFactory() const { return mFactory; }
    Device* GetDevice() const { return mFactory->GetDevice(); }
    ObjectBag& Bag() { return mBag; }
    EventList& Events() { return mEvents; }

    // The filter's control mutex.
    void AcquireControl() { mControl.Acquire(); }
    void ReleaseControl() { mControl.Release(); }

    // The pins open on the filter, newest first; under the control mutex.
    Pin* FirstPin() const { return mPins; }
    static Pin* NextPin(const Pin* pin);
    uint32_t PinCount(uint32_t pinId) const;

private:
    friend class FilterFactory;
    friend class Pin;
    friend void CloseFilter(FileObject* file);
    friend NtStatus CreatePin(FileObject* filterFile, FileObject* pinFile, Request* request);
    friend void ClosePin(FileObject* pinFile);

    explicit Filter(FilterFactory* factory) : mFactory(factory) {}
    ~Filter() = default;

    FilterFactory* const mFactory;
    ObjectBag mBag;
    EventList mEvents;
    Mutex mControl;
    Pin* mPins = nullptr;
};

// The filter a request was sent to, or null.
Filter* GetFilterFromRequest(const Request* request);

// Sets every client event of the set and id enabled on the filter. Any level up to
// DISPATCH_LEVEL.
void GenerateEvents(Filter* filter, const Guid& set, uint32_t id);

// A device-control request on an open handle: properties and event enabling and
// disabling against the filter's automation table. The status is also left in
// request->ioStatus.
NtStatus DispatchRequest(FileObject* file, Request* request);

// Closes the handle: its events go, the close dispatch runs, the filter's bag is
// freed and the filter goes. Nothing happens for a handle without a filter.
void CloseFilter(FileObject* file);

// The property dispatch on its own: checks the request against the sets (set, id,
// access and the item's minimum sizes) and runs the handler.
NtStatus HandleProperty(Request* request, std::span<const PropertySet> sets);

} // namespace Kernel::Ks
