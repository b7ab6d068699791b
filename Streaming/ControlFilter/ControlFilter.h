#pragma once
// The control filter: the driver's private control channel, declared with the device
// and published under the topology category with the driver's reference GUID. User
// mode opens it by its interface path and talks to it only with property requests and
// event enabling. Its automation table carries the device-control, direct-buffer,
// device-request and direct-MIDI property sets and the three event sets of the
// control clients.
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"

namespace Streaming {

const Kernel::Ks::FilterDescriptor& ControlFilterDescriptor();
// The component id every filter of the driver reports.
const Kernel::Ks::ComponentId& DriverComponentId();

} // namespace Streaming
