#pragma once
// A filter factory: makes filters of one descriptor on a device, and owns the
// device interfaces through which user mode opens them (one per category of the
// descriptor, all with the descriptor's reference GUID as reference string).
//
// Counted: the device's list holds one reference until FreeCreateItems, each open
// filter one, and whoever publishes the interfaces may hold more. Every factory
// keeps its device alive.
#include <atomic>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Kernel::Ks {

class Device;
class Filter;
class Pin;

// An open handle on a filter or on one of its pins; the host owns it. A pin's handle
// names its filter too.
class FileObject {
public:
    Filter* filter = nullptr;
    Pin* pin = nullptr;
};

class FilterFactory {
public:
    // The minidriver's per-factory context; its bag lives as long as the factory.
    void* context = nullptr;
    ObjectBag& Bag() { return mBag; }

    const FilterDescriptor* Descriptor() const { return mDescriptor; }
    Device* GetDevice() const { return mDevice; }
    const char* ReferenceString() const { return mReference; }

    // Turns the factory's device interfaces on or off (the listener hears of each).
    // Under the device mutex, or it takes it.
    NtStatus SetDeviceClassesState(bool enabled);
    bool InterfacesEnabled() const { return mEnabled; }

    // Opens a filter for `file`: the filter's create dispatch runs, and on success
    // file->filter is set. StatusNoSuchDevice once the factory's create items are gone.
    NtStatus CreateFilter(FileObject* file, Request* request);

    void Reference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    void Dereference();

private:
    friend class Device;

    // A null reference string names the interfaces by the descriptor's reference GUID.
    FilterFactory(Device* device, const FilterDescriptor* descriptor, const char* reference);
    ~FilterFactory() = default;
    void Announce(bool enabled);

    Device* const mDevice;
    const FilterDescriptor* const mDescriptor;
    char mReference[GuidTextSize] = {};
    ObjectBag mBag;
    FilterFactory* mNext = nullptr;
    bool mEnabled = false;
    bool mItemsFreed = false;
    std::atomic<int32_t> mReferences{1};
};

} // namespace Kernel::Ks
