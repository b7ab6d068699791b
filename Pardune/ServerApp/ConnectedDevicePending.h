/*
 * Lets the server read and write its device and hear of its changes through abstract classes, with
 * one factory joining device and receiver.
 */
#pragma once
// PROVISIONAL (not committed): stands in until the served device's header lands.
#include <cstdint>
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Pardune/Middleware/CommonMiddleware/RootModule.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {
class LConnectedDevice : public virtual LRefCountedObject {
public:
    virtual int32_t CollectParamValues(int32_t firstID, int32_t count) = 0;
    virtual int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& outValue) = 0;
    virtual int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) = 0;
    // While true, the connection manager keeps running even with no clients left.
    virtual bool IsConnected() = 0;
    virtual bool IsMeterParam(int32_t id) = 0;
};
class IDeviceNotificationReceiver {
public:
    // A `kind` of kParamValueNotificationUnmerged keeps repeated ids as separate records;
    // otherwise a later value replaces the pending one.
    virtual void OnParamValuesChanged(LConnectedDevice* sender, const ParamValues& changes, int32_t kind) = 0;
protected:
    // Protected and non-virtual, so a receiver can't be deleted through this interface.
    ~IDeviceNotificationReceiver() = default;
};
class DeviceIdentifier;
RCPtr<LConnectedDevice> CreateServedDevice(const DeviceIdentifier& identifier, IDeviceNotificationReceiver* receiver);
} // namespace QS
