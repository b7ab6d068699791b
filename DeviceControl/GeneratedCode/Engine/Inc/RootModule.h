#pragma once
// The top of the engine's module tree, and the only place where the tree meets the
// outside: client reads and writes enter here (from the engine), values from the
// device enter here (from the device link's communication thread), values are kept in
// the parameter cache, client writes leave for the device through the device link, and
// every stored change is reported through one change callback.
//
// Three rules hold here:
//   - a value is reported only when it differs from the cached one (type and content);
//   - a value from the device is stored and reported, never sent back to it;
//   - a value from a client always goes to the device, even when it equals the cache.
// While the cache-only flag is set (from a failed connect to the next good one) the
// tree works on the cache alone.
//
//   RCPtr<LRootModule> rootRCPtr = LRootModule::Create(false);
//   rootRCPtr->Initialize(&OnChanges, engine, cacheRCPtr, linkRCPtr, 0);
//   rootRCPtr->Connect(identifier);
//   rootRCPtr->SetParamValueFromClient(ParamDescriptor(2), bufferSize);
//
// Threading: one re-entrant root lock serialises client reads, client writes and
// device values; the change callback runs under it and must not wait for a thread
// that takes it. Connect and StopDelivery take no root lock.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/Device.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

class LRootModule : public IRootModule, public DeviceCommunicationReceiver {
public:
    // Gets the changes (one record per report) and the kind, 0 here.
    using ChangeCallback = int32_t (*)(void* context, const Array<ParamValue>* changes, int32_t kind);

    // The root with its device module; cache-only from the start when asked.
    static RCPtr<LRootModule> Create(bool cacheOnly);
    // Stops delivery and disconnects the device link.
    ~LRootModule() override;

    // Once, after Create: stores the callback, the cache and the device link (only the
    // client-library kind is taken), places the tree at firstID, fills the cache with
    // the defaults unreported and turns delivery from the device link on.
    int32_t Initialize(ChangeCallback callback, void* context, const RCPtr<LParamCache>& cacheRCPtr,
                       const RCPtr<LDeviceCommunicationBase>& communicationRCPtr, int32_t firstID);
    // Reconnects the device link to the device; on success asks for the tree's values
    // and the user-defined name, which arrive later as device values. The connect's
    // result; a failure makes the tree cache-only until the next success.
    int32_t Connect(const Variant& identifier);
    // Stops the device link handing over device values. 0.
    int32_t StopDelivery();
    RCPtr<LParamCache> GetParamCache() const { return mCacheRCPtr; }
    RCPtr<LDeviceCommunicationInterfaceT<1>> GetCommunication() const { return mCommunicationRCPtr; }
    int32_t InvokeChangeCallback(const Array<ParamValue>& changes, int32_t kind);
    bool IsMeterParam(int32_t) const { return false; }
    bool IsTransientParam(int32_t) const { return false; }
    virtual void CreateChildModules();

    // Id -4 goes to the device link's connection state (0 accepted, 1 refused); in
    // cache-only mode the cache takes the write; else the owning module does (E_FAIL
    // when none owns the id).
    int32_t SetParamValueFromClient(const ParamDescriptor& descriptor, const Variant& value) override;
    // Negative ids are read from the device link; others from the cache through the
    // owning module (E_FAIL and an empty value when none owns the id).
    int32_t GetParamValueFromClient(const ParamDescriptor& descriptor, Variant& outValue) override;
    // The device's values, in order: stored and reported when they changed; ids that no
    // module owns are reported as they are. (-2, true) also tells the tree that the
    // device is available.
    void ReceiveParamValues(const ParamValues& values) override;
    // The panel persists nothing: E_FAIL.
    int32_t ConvertPersistedValues(const ParamValues& oldValues, int32_t oldVersion, ParamValues& outValues) override;

    // The end of every chain up from a leaf: keeps the value and, for a client write,
    // sends it to the device and answers the device link's result.
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    void GetParamValue(const ParamDescriptor& descriptor, Variant& outValue) override;
    // Stores and reports a changed, non-empty value of the tree's ids: 0; -1 for others.
    int32_t SetCachedValue(const ParamDescriptor& descriptor, const Variant& value) override;
    void GetCachedValue(const ParamDescriptor& descriptor, Variant& outValue) override;
    int32_t NotifyParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, int32_t kind) override;
    RCPtr<IDevice> GetDeviceModule() override;

private:
    explicit LRootModule(bool cacheOnly);

    // The cache's key of an id of the tree; false for other ids.
    bool CacheKey(const ParamDescriptor& descriptor, ParamDescriptor& outKey) const;

    RCPtr<LDevice> mDeviceRCPtr;
    ChangeCallback mCallback = nullptr;
    void* mCallbackContext = nullptr;
    RCPtr<LDeviceCommunicationInterfaceT<1>> mCommunicationRCPtr;
    RCPtr<LParamCache> mCacheRCPtr;
    Mutex mLock;
    Array<ParamValue> mChangeList; // the one record of every report, under mLock
};

} // namespace QS
