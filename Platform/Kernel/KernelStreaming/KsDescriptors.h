#pragma once
// What a minidriver declares to the kernel-streaming layer: its device dispatch
// (plug and play and power), and for each filter its dispatch, automation table,
// reference GUID and interface categories.
#include <cstdint>
#include <span>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsPinDescriptor.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

class Device;
class Filter;

enum class DevicePowerState : uint32_t { Unspecified = 0, D0 = 1, D1 = 2, D2 = 3, D3 = 4 };

struct DeviceCapabilities {
    bool surpriseRemovalOk = false;
    bool removable = true;
};

// Any routine may be null. Start receives the translated and raw resource lists
// (none on this bus).
struct DeviceDispatch {
    NtStatus (*add)(Device* device);
    NtStatus (*start)(Device* device, const void* translatedResources, const void* untranslatedResources);
    NtStatus (*postStart)(Device* device);
    NtStatus (*queryStop)(Device* device);
    void (*cancelStop)(Device* device);
    void (*stop)(Device* device);
    NtStatus (*queryRemove)(Device* device);
    void (*cancelRemove)(Device* device);
    void (*remove)(Device* device);
    NtStatus (*queryCapabilities)(Device* device, DeviceCapabilities* capabilities);
    void (*surpriseRemoval)(Device* device);
    NtStatus (*queryPower)(Device* device, DevicePowerState to, DevicePowerState from);
    void (*setPower)(Device* device, DevicePowerState to, DevicePowerState from);
};

struct FilterDispatch {
    NtStatus (*create)(Filter* filter, Request* request);
    NtStatus (*close)(Filter* filter, Request* request);
};

struct ComponentId {
    Guid manufacturer;
    Guid product;
    Guid component;
    Guid name;
    uint32_t version;
    uint32_t revision;
};

inline constexpr uint32_t FilterDescriptorVersion = 1;

struct FilterDescriptor {
    const FilterDispatch* dispatch;
    const AutomationTable* automationTable;
    uint32_t version;
    uint32_t flags;
    // The filter's device interfaces carry it, as text, as their reference string.
    const Guid* referenceGuid;
    std::span<const Guid* const> categories;
    const ComponentId* componentId;
    // The pins clients may open (by index) and the filter's topology.
    std::span<const PinDescriptor> pins = {};
    std::span<const NodeDescriptor> nodes = {};
    std::span<const TopologyConnection> connections = {};
};

inline constexpr uint32_t DeviceDescriptorVersion = 0x100;

struct DeviceDescriptor {
    const DeviceDispatch* dispatch;
    // Filters whose factories the device gets when it starts.
    std::span<const FilterDescriptor* const> filterDescriptors;
    uint32_t version;
    uint32_t flags;
};

} // namespace Kernel::Ks
