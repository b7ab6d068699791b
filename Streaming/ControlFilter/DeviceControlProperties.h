#pragma once
// The items of the device-control property set, in the order the control filter
// declares them, with their handlers and minimum sizes.
#include <span>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"

namespace Streaming {

std::span<const Kernel::Ks::PropertyItem> DeviceControlPropertyItems();

} // namespace Streaming
