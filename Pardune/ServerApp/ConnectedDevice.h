#pragma once
// The served device as every client connection of the server sees it, and the
// receiver of its changes (the connection manager).
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

class LConnectedDevice : public virtual QS::LRefCountedObject {
public:
    // Reads ids first..first+count-1 and hands the non-empty ones to the receiver as one
    // ordinary batch.
    virtual int32_t CollectParamValues(int32_t firstID, int32_t count) = 0;
    virtual int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) = 0;
    virtual int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) = 0;
    // Whether the driver is open.
    virtual bool IsConnected() = 0;
    virtual bool IsMeterParam(int32_t id) = 0;
    virtual uint32_t GetNotifyDelay() = 0;
    virtual int32_t SetNotifyDelay(uint32_t delay) = 0;
    virtual int32_t GetDeviceIdentifier(QS::DeviceIdentifier& outIdentifier) = 0;
    virtual QS::WString GetUserDefinedName() = 0;
};

// Where the served device's changes go. Called with the root's lock held: it must only
// queue the work of passing them on.
class IDeviceNotificationReceiver {
public:
    virtual void OnParamValuesChanged(LConnectedDevice* device, const QS::ParamValues& changes, int32_t kind) = 0;

protected:
    ~IDeviceNotificationReceiver() = default;
};
