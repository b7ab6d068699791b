/*
 * Stores one process-wide system version and handles both ends of a driver's life: initialization
 * fills the driver object, and unloading calls the routine it then holds.
 */
#include "Platform/Kernel/KernelStreaming/KsDriver.h"

#include <atomic>

namespace Kernel {

namespace {
std::atomic<uint32_t> gSystemVersion{0x06020000};
}

// Older versions count as available too: with 0x06020000 stored, 0x06010000 gives true and
// 0x06030000 false.
bool IsSystemVersionAvailable(uint32_t version) { return version <= gSystemVersion.load(); }
void SetSystemVersion(uint32_t version) { gSystemVersion.store(version); }

} // namespace Kernel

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
