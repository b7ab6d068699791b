/*
 * Registers the driver with the kernel-streaming layer and passes plug-and-play and power calls on
 * to the DeviceContext of the device concerned. DriverEntry prepares the driver-wide values, hands
 * the static descriptor to the layer and then chains its own unload routine in front of the
 * layer's. Callbacks that need the context look it up on each call; without one, Start fails and
 * the others skip the work.
 */
#include "Streaming/Driver/DriverEntry.h"

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Driver/DriverGlobals.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

// The layer's own unload routine, called after the driver's.
void (*gSavedUnload)(Kernel::DriverObject*) = nullptr;

void DriverUnloadChain(Kernel::DriverObject* driver)
{
    if (gSavedUnload != nullptr) {
        auto saved = gSavedUnload;
        // Cleared before the call, so a second unload would find nothing to chain to.
        gSavedUnload = nullptr;
        saved(driver);
    }
}

DeviceContext* DeviceContextOf(Ks::Device* device) { return DeviceContext::FromDevice(device); }

NtStatus Add(Ks::Device* device) { return DeviceContext::Create(device); }

NtStatus Start(Ks::Device* device, const void* translated, const void*)
{
    DeviceContext* context = DeviceContextOf(device);
    return context != nullptr ? context->Start(translated) : Kernel::StatusInsufficientResources;
}

NtStatus PostStart(Ks::Device*) { return Kernel::StatusSuccess; }

// The context cannot refuse the stop: its method returns nothing, and the answer is success with
// or without a context.
NtStatus QueryStop(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->QueryStop();
    return Kernel::StatusSuccess;
}

void CancelStop(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->CancelStop();
}

void Stop(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->Stop();
}

NtStatus QueryRemove(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->QueryRemove();
    return Kernel::StatusSuccess;
}

void CancelRemove(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->CancelRemove();
}

void Remove(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->Remove();
}

NtStatus QueryCapabilities(Ks::Device*, Ks::DeviceCapabilities* capabilities)
{
    // Only this field is changed; the others keep the values they came with.
    capabilities->surpriseRemovalOk = true;
    return Kernel::StatusSuccess;
}

void SurpriseRemoval(Ks::Device* device)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->SurpriseRemoval();
}

NtStatus QueryPower(Ks::Device*, Ks::DevicePowerState, Ks::DevicePowerState) { return Kernel::StatusSuccess; }

void SetPower(Ks::Device* device, Ks::DevicePowerState to, Ks::DevicePowerState from)
{
    if (DeviceContext* context = DeviceContextOf(device))
        context->SetPower(to, from);
}

// Filled by position, so the order must match the members of Ks::DeviceDispatch. Several callbacks
// share a signature (Stop and Remove, QueryStop and QueryRemove), so swapping them would still
// compile.
const Ks::DeviceDispatch kDeviceDispatch{
    &Add,    &Start,       &PostStart,  &QueryStop,         &CancelStop,      &Stop,     &QueryRemove,
    &CancelRemove, &Remove, &QueryCapabilities, &SurpriseRemoval, &QueryPower, &SetPower,
};

const Ks::FilterDescriptor* const kFilters[1] = {&ControlFilterDescriptor()};

const Ks::DeviceDescriptor kDeviceDescriptor{&kDeviceDispatch, kFilters, Ks::DeviceDescriptorVersion, 0};

} // namespace

const Ks::DeviceDescriptor& DriverDeviceDescriptor() { return kDeviceDescriptor; }

NtStatus DriverEntry(Kernel::DriverObject* driver, const Kernel::UnicodeString* registryPath)
{
    // The service key path is kept when it is shorter than 256 bytes.
    DriverGlobals::registryPathCopy[0] = 0;
    // The length counts bytes, not characters: 200 bytes give 100 characters and the terminator at
    // index 100. The terminator is written here because a counted string need not carry one.
    if (registryPath != nullptr && registryPath->buffer != nullptr && registryPath->length < 256) {
        const size_t characters = registryPath->length / sizeof(char16_t);
        for (size_t i = 0; i < characters; ++i)
            DriverGlobals::registryPathCopy[i] = registryPath->buffer[i];
        DriverGlobals::registryPathCopy[characters] = 0;
    }
    DriverGlobals::preferredBufferSize.store(kInitialPreferredBufferSize);
    DriverGlobals::preferredSampleRate.store(kInitialPreferredSampleRate);

    const NtStatus status = Ks::InitializeDriver(driver, registryPath, &kDeviceDescriptor);
    if (Kernel::IsSuccess(status)) {
        // The layer's routine has to be saved before the slot is overwritten, and only success
        // puts it there. On failure the driver object is left as the layer returned it.
        gSavedUnload = driver->driverUnload;
        driver->driverUnload = &DriverUnloadChain;
    }
    return status;
}

} // namespace Streaming
