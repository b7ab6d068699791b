#pragma once
// The driver object that the host loads a driver into, and what the kernel-streaming
// layer keeps in it. A kernel-streaming driver's entry hands its device descriptor
// to InitializeDriver; the plug-and-play side (KsDevice.h) then adds and starts
// devices from that descriptor.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Platform/Kernel/Status.h"

namespace Kernel {

// A counted UTF-16 string: `length` and `maximumLength` are in bytes, and the
// buffer need not be NUL-terminated.
struct UnicodeString {
    uint16_t length;
    uint16_t maximumLength;
    const char16_t* buffer;
};

struct DriverObject {
    // Called when the driver is unloaded; the driver may replace it.
    void (*driverUnload)(DriverObject* driver) = nullptr;
    const Ks::DeviceDescriptor* deviceDescriptor = nullptr;
};

// The system version the stand-in reports to a driver that probes for versions
// (0x06020000 unless the host chose an older one).
bool IsSystemVersionAvailable(uint32_t version);
void SetSystemVersion(uint32_t version);

} // namespace Kernel

namespace Kernel::Ks {

// Keeps the descriptor in the driver object and installs the layer's unload routine.
// StatusInvalidParameter without a driver object or a descriptor with a dispatch.
NtStatus InitializeDriver(DriverObject* driver, const UnicodeString* registryPath, const DeviceDescriptor* descriptor);

// Unloads the driver: calls whatever unload routine it holds.
void UnloadDriver(DriverObject* driver);

} // namespace Kernel::Ks
