#pragma once
// The driver's entry and unload: the host loads the driver by calling DriverEntry
// with a driver object and the path of its service key, and unloads it through the
// routine the driver object then holds.
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Platform/Kernel/KernelStreaming/KsDriver.h"

namespace Streaming {

Kernel::NtStatus DriverEntry(Kernel::DriverObject* driver, const Kernel::UnicodeString* registryPath);

// The device descriptor: plug-and-play and power dispatch and the control filter.
const Kernel::Ks::DeviceDescriptor& DriverDeviceDescriptor();

} // namespace Streaming
