#pragma once
// The device side of a module tree: the object through which the root reaches the
// device, and through which the device's changes reach the root. Each program binds
// it its own way (the panel through the client library, the server to the driver);
// the base answers the pseudo parameters that need no device.
//
//   pseudo id  -2  device available (bool)
//              -4  connection state: a set is answered with a record [int64 state, bool]
//              -8  the unit's user-defined name
//              -9, -10  vendor and product name texts
//
// The operations that reach a device answer -1 (IsDeviceConnected false) in the base:
// without a binding there is no device to reach.
//
// Threading: the connection-state delivery runs under the object's re-entrant lock;
// the rest is the binding's to guard.
#include <atomic>
#include <cstdint>
#include <span>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Variant.h"

inline constexpr int32_t kParamDeviceAvailable = -2;
inline constexpr int32_t kParamClientHandle = -3;
inline constexpr int32_t kParamConnectionState = -4;
inline constexpr int32_t kParamUserDefinedName = -8;
inline constexpr int32_t kParamVendorName = -9;
inline constexpr int32_t kParamProductName = -10;

// Where a device side delivers its values: the root module.
class DeviceCommunicationReceiver {
public:
    virtual void ReceiveParamValues(const QS::ParamValues& values) = 0;
    // Turns persisted values of another format version into the current one.
    virtual int32_t ConvertPersistedValues(const QS::ParamValues& oldValues, int32_t oldVersion,
                                           QS::ParamValues& outValues) = 0;

protected:
    ~DeviceCommunicationReceiver() = default;
};

class LDeviceCommunicationBase : public virtual QS::LRefCountedObject {
public:
    // Which binding this is.
    virtual int32_t GetInterfaceKind() const = 0;
    // Binds the way to the device: 0 bound now, 1 bound already; QS_E_FAIL in the
    // base, which has nothing to bind.
    virtual int32_t Open();
    virtual void SetReceiver(DeviceCommunicationReceiver* receiver);
    virtual DeviceCommunicationReceiver* GetReceiver() const;
    virtual bool IsAvailable();
    // Delivers {-4, [state, IsAvailable()]} to the receiver and answers IsAvailable();
    // false, delivering nothing, without a receiver.
    virtual bool SetConnectionState(int64_t state);
    // Returns once no other thread holds the object's lock.
    virtual void Synchronize();
    // While off, the binding hands no device values to the receiver.
    virtual void SetReceiving(bool receiving);
    bool IsReceiving() const { return mReceiving.load(); }
    virtual void NoOperation() {}

    // The identifiers of the devices found, each a QS::Variant; a filter keeps only
    // the devices of its products. 0, or negative.
    virtual int32_t FindDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& outDevices);
    // Searches the network until the list differs from the one passed in or waitMs
    // has passed: 0 changed, 1 unchanged, negative on failure.
    virtual int32_t FindRemoteDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& devices,
                                      uint32_t waitMs, intptr_t option1, int32_t option2, int32_t option3,
                                      int32_t option4, int32_t option5);
    // One network search that refreshes the library's view.
    virtual int32_t RefreshRemoteDevices(std::span<const AADI_Guid> productFilter,
                                         QS::Array<QS::Variant>& outDevices);
    // -1: the base reaches no device.
    virtual int32_t Connect(const QS::Variant& identifier);
    // Asks for the values (and later changes) of the parameters, delivered to the
    // receiver as they come.
    virtual int32_t RequestParamRanges(const QS::ParamRanges& ranges);
    virtual int32_t RequestParamValues(const QS::ParamDescriptors& descriptors);
    virtual int32_t RequestParamValue(const QS::ParamDescriptor& descriptor);
    // Reads and waits for the answer.
    virtual int32_t GetParamRanges(const QS::ParamRanges& ranges, QS::Variant& outValue);
    virtual int32_t GetParamValues(const QS::ParamDescriptors& descriptors, QS::ParamValues& outValues);
    virtual int32_t SetParamValues(const QS::ParamValues& values);
    virtual bool IsDeviceConnected(bool wait, uint32_t timeoutMs);
    virtual int32_t GetDeviceInfo(const QS::Variant& identifier, AADI_DeviceInfo& outInfo);
    // The pseudo parameters above; QS_E_FAIL for every other id.
    virtual int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue);
    // -8 through SetLocalParamValue; QS_E_FAIL for every other id.
    virtual int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value);
    // -1: the base knows no device.
    virtual int32_t CheckConnected(QS::Variant& outIdentifier);
    virtual int32_t Disconnect();
    virtual int32_t GetLocalParamValue(QS::Variant& outValue);
    virtual int32_t SetLocalParamValue(const QS::Variant& value);
    // The row of the name table for -9 and -10: writes 0 and answers QS_E_FAIL.
    virtual int32_t GetNameIndex(int32_t& outIndex);

protected:
    mutable QS::Mutex mLock;

private:
    DeviceCommunicationReceiver* mReceiver = nullptr; // not owned
    std::atomic<bool> mReceiving{false};
};

// The bindings by kind: 1 the client library (the panel), 2 the driver (the server).
template <int Kind>
class LDeviceCommunicationInterfaceT;
