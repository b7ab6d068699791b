/*
 * Builds filters for a device and switches the factory's interfaces on and off. The device mutex
 * serializes opening a filter with changes of the interface state, and the reference count decides
 * when the factory goes. Each successful CreateFilter leaves one reference behind, which
 * CloseFilter gives back.
 */
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"

#include <new>

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"

namespace Kernel::Ks {

FilterFactory::FilterFactory(Device* device, const FilterDescriptor* descriptor, const char* reference)
    : mDevice(device), mDescriptor(descriptor)
{
    mDevice->Reference();
    if (reference != nullptr) {
        // An explicit string wins over the GUID and is cut to GuidTextSize - 1 characters; the
        // zero-filled array supplies the terminator.
        for (size_t i = 0; i + 1 < GuidTextSize && reference[i] != 0; ++i)
            mReference[i] = reference[i];
    } else if (descriptor->referenceGuid != nullptr) {
        FormatGuid(*descriptor->referenceGuid, false, mReference);
    }
}

void FilterFactory::Dereference()
{
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The device pointer is copied out because `delete this` ends the member's life, and the
    // device is released last so that it outlives the factory.
    Device* device = mDevice;
    delete this;
    device->Dereference();
}

void FilterFactory::Announce(bool enabled)
{
    DeviceInterfaceListener* listener = mDevice->mNode.listener;
    if (listener == nullptr)
        return;
    for (const Guid* category : mDescriptor->categories) {
        DeviceInterface deviceInterface{*category, {}, &mDevice->InstanceId(), this};
        for (size_t i = 0; i < GuidTextSize; ++i)
            deviceInterface.reference[i] = mReference[i];
        if (enabled)
            listener->OnInterfaceEnabled(deviceInterface);
        else
            listener->OnInterfaceDisabled(deviceInterface);
    }
}

NtStatus FilterFactory::SetDeviceClassesState(bool enabled)
{
    mDevice->Acquire();
    NtStatus status = StatusSuccess;
    // Only switching on is refused once the create items are gone; switching off still works.
    // Asking for the current state succeeds without telling the listener again.
    if (mItemsFreed && enabled) {
        status = StatusNoSuchDevice;
    } else if (mEnabled != enabled) {
        mEnabled = enabled;
        Announce(enabled);
    }
    mDevice->Release();
    return status;
}

NtStatus FilterFactory::CreateFilter(FileObject* file, Request* request)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    mDevice->Acquire();
    if (mItemsFreed || file->filter != nullptr) {
        mDevice->Release();
        return request->ioStatus.status = StatusNoSuchDevice;
    }
    auto* filter = new (std::nothrow) Filter(this);
    if (filter == nullptr) {
        mDevice->Release();
        return request->ioStatus.status = StatusInsufficientResources;
    }
    Reference();
    request->file = file;
    NtStatus status = StatusSuccess;
    // Set before the create dispatch so that the handler can already reach its filter through
    // GetFilterFromRequest; a failure clears it again.
    file->filter = filter;
    if (mDescriptor->dispatch != nullptr && mDescriptor->dispatch->create != nullptr)
        status = mDescriptor->dispatch->create(filter, request);
    if (!IsSuccess(status)) {
        file->filter = nullptr;
        filter->Bag().FreeAll();
        delete filter;
    }
    mDevice->Release();
    // Dropping the reference may delete the factory and release its device, so it waits until the
    // mutex is free.
    if (!IsSuccess(status))
        Dereference();
    return request->ioStatus.status = status;
}

} // namespace Kernel::Ks
