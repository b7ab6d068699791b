#pragma once
// The registry key of a filter factory's device interface (that of its first
// category), where the system reads what the interface is and the name it shows.
#include "Platform/Kernel/KernelRegistry.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"

namespace Kernel::Ks {

// Creates the key when missing. PASSIVE_LEVEL only.
NtStatus OpenDeviceInterfaceKey(FilterFactory* factory, RegistryKeyHandle& key);

} // namespace Kernel::Ks
