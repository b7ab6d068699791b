#pragma once
// The server's root module: the top of the module tree, the keeper of the values (in
// the parameter cache, which the instance store persists) and the receiver of what the
// device side reports. Client gets and sets enter here; device values arrive through
// ReceiveParamValues; every change leaves through the one change callback.
//
//   RCPtr<LRootModule> rootRCPtr(new LRootModule);
//   rootRCPtr->Initialize(&OnChange, context, storeAsCache, storeAsCommunication, 0);
//   rootRCPtr->SetParamValueFromClient(ParamDescriptor(2), bufferSize);
//
// Threading: one re-entrant module lock serialises client calls and device reports.
// The change callback runs under it and must not block on other locks of the server.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Pardune/Middleware/CommonMiddleware/ServerCommunication.h"
#include "QSFramework/System/Mutex.h"

namespace QS {
// The control panel builds modules of the same names; the server's live in their own
// inline namespace, so a program that links both libraries keeps the two apart.
inline namespace ServerBuild {

class LDevice;

// The kind carried with a batch of changes: ordinary, meter, or not to be merged.
enum ParamValueNotificationType : int32_t {
    kParamValueNotificationOrdinary = 0,
    kParamValueNotificationMeter = 1,
    kParamValueNotificationUnmerged = 2,
};

class LRootModule : public IRootModule, public DeviceCommunicationReceiver {
public:
    using ChangeCallback = void (*)(void* context, const ParamValues& changes, int32_t kind);

    // The version of the persisted values' format.
    static constexpr int32_t kPersistedFormatVersion = 1;

    LRootModule();
    ~LRootModule() override;

    // Stores the callback and the device side, fills the cache with the defaults, then
    // registers as the device side's receiver, loads the persisted values, turns on
    // delivery and lets the device side open the device when it is attached.
    int32_t Initialize(ChangeCallback callback, void* context, const RCPtr<LParamCache>& cacheRCPtr,
                       const RCPtr<LDeviceCommunicationInterfaceT<2>>& communicationRCPtr, int32_t firstID);
    // Turns delivery off and lets the device side go.
    int32_t Disconnect();

    int32_t SetParamValueFromClient(const ParamDescriptor& descriptor, const Variant& value) override;
    int32_t GetParamValueFromClient(const ParamDescriptor& descriptor, Variant& outValue) override;
    void ReceiveParamValues(const ParamValues& values) override;
    int32_t ConvertPersistedValues(const ParamValues& oldValues, int32_t oldVersion, ParamValues& outValues) override;

    // The top of every module's upward set and get: the cache.
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    void GetParamValue(const ParamDescriptor& descriptor, Variant& outValue) override;
    // Stores a changed, non-empty value (persisting it) and reports it; 0 for the
    // root's ids, -1 for others.
    int32_t SetCachedValue(const ParamDescriptor& descriptor, const Variant& value) override;
    void GetCachedValue(const ParamDescriptor& descriptor, Variant& outValue) override;

    int32_t NotifyParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, int32_t kind) override;
    void NotifyParamValuesChanged(const ParamValues& changes, int32_t kind);
    RCPtr<LParameterizedModule> GetModuleForPseudoParamID(const ParamDescriptor& descriptor) override;
    RCPtr<IDevice> GetDeviceModule() override;

    bool IsMeterParam(int32_t) const { return false; }
    bool IsLocalParam(int32_t) const { return false; }
    uint32_t GetNotifyDelay() const { return mNotifyDelay; }
    void SetNotifyDelay(uint32_t delay) { mNotifyDelay = delay; }
    RCPtr<LParamCache> GetParamCache() const { return mParamCache; }
    RCPtr<LDeviceCommunicationInterfaceT<2>> GetCommunication() const { return mCommunication; }
    Mutex& GetModuleLock() { return mModuleLock; }

private:
    RCPtr<LDevice> mDevice;
    RCPtr<LParamCache> mParamCache;
    RCPtr<LDeviceCommunicationInterfaceT<2>> mCommunication;
    ChangeCallback mCallback = nullptr;
    void* mCallbackContext = nullptr;
    Mutex mModuleLock;
    uint32_t mNotifyDelay = 50;
};

} // namespace ServerBuild
} // namespace QS
