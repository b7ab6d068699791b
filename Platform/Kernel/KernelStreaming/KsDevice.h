#pragma once
// A kernel-streaming device: the object the minidriver's device context hangs on,
// with its object bag, its filter factories and the device mutex. The plug-and-play
// side (the driver host, tests) adds it over a physical device, starts, stops and
// removes it, and passes power changes; each of these calls the minidriver's
// dispatch. A started device gets a factory for each filter its descriptor declares,
// and factories publish their device interfaces through the node's listener.
//
// Lifetime: the plug-and-play side holds one reference from Add; every factory and
// open filter holds another. Remove frees the factories' create items, so no new
// filter can be opened; the device (and the bag holding the minidriver's context)
// goes when the plug-and-play reference and the last open filter have gone.
//
// Threading: plug-and-play calls are serialised with each other; filters are
// created and closed under the device mutex; SetPower may come above PASSIVE_LEVEL.
#include <atomic>
#include <mutex>
#include <string>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Platform/Kernel/KernelStreaming/KsDriver.h"
#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Mutex.h"

namespace Kernel::Ks {

class FilterFactory;

// One device interface of a filter factory.
struct DeviceInterface {
    Guid category;
    char reference[GuidTextSize]; // the factory's reference GUID, lower-case
    const std::string* instanceId;
    FilterFactory* factory;
};

// Told when a factory's device interfaces are turned on and off. Called under the
// device mutex: it may take a reference on the factory, not call into the device.
class DeviceInterfaceListener {
public:
    virtual void OnInterfaceEnabled(const DeviceInterface& deviceInterface) = 0;
    virtual void OnInterfaceDisabled(const DeviceInterface& deviceInterface) = 0;

protected:
    ~DeviceInterfaceListener() = default;
};

// What the plug-and-play side knows of the physical device.
struct DeviceNode {
    DeviceObject* physicalDevice = nullptr; // the bus port the device sits on: requests go there
    std::string instanceId;                 // one path component, unique while the device is present
    std::u16string hardwareId;
    DeviceInterfaceListener* listener = nullptr;
};

class Device {
public:
    // --- what the minidriver uses -------------------------------------------------------
    void* context = nullptr;
    // Set once the start dispatch has succeeded; cleared at stop.
    bool started = false;

    ObjectBag& Bag() { return mBag; }
    DeviceObject* NextDevice() const { return mNode.physicalDevice; }
    const char16_t* HardwareId() const { return mNode.hardwareId.c_str(); }
    const std::string& InstanceId() const { return mNode.instanceId; }

    // The device mutex; it may be taken again by its holder.
    void Acquire() { mMutex.Acquire(); }
    void Release() { mMutex.Release(); }

    // A factory for `descriptor` with its interfaces off. StatusInsufficientResources
    // when it cannot be made.
    NtStatus CreateFilterFactory(const FilterDescriptor* descriptor, FilterFactory** factory);
    // The same with the reference string that names the factory's interfaces (at most
    // 38 characters) in place of the descriptor's reference GUID.
    NtStatus CreateFilterFactory(const FilterDescriptor* descriptor, const char* reference, FilterFactory** factory);
    // The factory after `factory` (the first for null), or null. Under the device mutex.
    FilterFactory* NextFactory(const FilterFactory* factory) const;
    // The factory goes: its interfaces are turned off and no filter can be opened on
    // it any more; it is freed when its last filter closes. Under the device mutex.
    void FreeCreateItems(FilterFactory* factory);

    // --- what the plug-and-play side does ---------------------------------------------
    static NtStatus Add(DriverObject* driver, DeviceNode node, Device** device);
    NtStatus Start();
    NtStatus QueryStop();
    void CancelStop();
    void Stop();
    NtStatus QueryRemove();
    void CancelRemove();
    // Stops a started device first, as the layer does for a device leaving.
    void Remove();
    // The device is gone from the bus; its interfaces go off.
    void SurpriseRemoval();
    NtStatus QueryCapabilities(DeviceCapabilities& capabilities);
    NtStatus QueryPower(DevicePowerState to, DevicePowerState from);
    void SetPower(DevicePowerState to, DevicePowerState from);
    bool IsRemoved() const { return mRemoved; }

    void Reference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    void Dereference();

private:
    friend class FilterFactory;

    Device(const DeviceDescriptor* descriptor, DeviceNode node);
    ~Device() = default;
    void SetAllInterfaces(bool enabled);
    void FreeAllFactories();

    const DeviceDescriptor* mDescriptor;
    DeviceNode mNode;
    ObjectBag mBag;
    Mutex mMutex;
    std::mutex mPnpLock;
    FilterFactory* mFactories = nullptr;
    bool mRemoved = false;
    std::atomic<int32_t> mReferences{1};
};

} // namespace Kernel::Ks
