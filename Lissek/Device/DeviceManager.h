#pragma once
// The one object of the client library that knows which devices exist: the list of
// device objects, refreshed from the instance records, looked up by identifier value,
// and the exported functions that are more than one device call (enumeration,
// connect, device information, sending a list of values, releasing everything).
//
//   RCPtr<LDeviceManager> managerRCPtr(new LDeviceManager);
//   ParamValues devices;
//   managerRCPtr->FindDevices(devices);
//   int32_t kind = 0;
//   DeviceBaseRCPtr deviceRCPtr = managerRCPtr->FindDevice(identifier, kind);
//
// Threading: any operation from any thread. The list lock is held only to read or
// change the list (and for the connection tests while pruning); every device
// operation runs on a counted reference outside it, so a device removed meanwhile
// lives until the call on it ends. Lock order: the list lock before any device lock.
#include <cstdint>
#include <vector>

#include "Lissek/Device/DeviceBase.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class LDeviceManager : public virtual LRefCountedObject {
public:
    LDeviceManager() = default;
    // Ends every connection without waiting for any thread: the library is being
    // unloaded, and waiting there can hang the host.
    ~LDeviceManager() override;

    // Refreshes the list and makes out the list of the listed devices' identifiers: 0.
    int32_t FindDevices(Variant& out);
    // AADI_NOT_AVAILABLE: there is no network discovery.
    int32_t FindRemoteDevices(Variant& out);
    // The last listed device whose identifier value equals the given one; *kind 0
    // when found (a local device), untouched otherwise.
    DeviceBaseRCPtr FindDevice(const Variant& identifier, int32_t& kind);
    // Enumerates first when a local identifier is not listed yet. The device's result;
    // AADI_ALREADY_CONNECTED; AADI_NOT_LISTED.
    int32_t ConnectDevice(const Variant& identifier, DeviceControlCallback callback, void* context);
    // AADI_OK for a listed device, AADI_DEVICE_UNLISTED otherwise; the identifier's
    // own fields are filled either way.
    int32_t GetDeviceInfo(const Variant& identifier, AADI_DeviceInfo& info);
    // Sends the records one by one, stopping at the first failure, which it returns.
    int32_t SetParamValues(const Variant& identifier, const ParamValues& values);
    // Disconnects every device and empties the list: 0.
    int32_t ReleaseAll();

    // For the enumeration: the cached suite key, and the list changes it makes.
    RegistryKeyRCPtr GetSuiteKey();
    void SetSuiteKey(const RegistryKeyRCPtr& keyRCPtr);
    // Drops every device that is not connected; it comes back as a new object when its
    // record still exists.
    void RemoveUnconnectedDevices();
    void AddDevice(const DeviceBaseRCPtr& deviceRCPtr);
    void SortDevices();

    uint32_t GetDeviceCount();

private:
    // Counted references to the listed devices, taken under the lock; with `empty`
    // the list is emptied at the same time.
    std::vector<DeviceBaseRCPtr> TakeDevices(bool empty);
    void CollectIdentifiers(Variant& out, bool localOnly);
    // Caller holds mListLock.
    DeviceBaseRCPtr FindDeviceEntry(const Variant& identifier);

    RCPtrArray<LDeviceBase> mDevices;
    RegistryKeyRCPtr mSuiteKeyRCPtr;
    LightLock mListLock;
};

using DeviceManagerRCPtr = RCPtr<LDeviceManager>;

} // namespace QS
