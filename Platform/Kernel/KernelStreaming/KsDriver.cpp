#include "Platform/Kernel/KernelStreaming/KsDriver.h"

namespace Kernel::Ks {

namespace {
void LayerUnload(DriverObject*) {}
} // namespace

NtStatus InitializeDriver(DriverObject* driver, const UnicodeString*, const DeviceDescriptor* descriptor)
{
    if (driver == nullptr || descriptor == nullptr || descriptor->dispatch == nullptr)
        return StatusInvalidParameter;
    driver->deviceDescriptor = descriptor;
    driver->driverUnload = &LayerUnload;
    return StatusSuccess;
}

void UnloadDriver(DriverObject* driver)
{
    if (driver != nullptr && driver->driverUnload != nullptr)
        driver->driverUnload(driver);
}

} // namespace Kernel::Ks
