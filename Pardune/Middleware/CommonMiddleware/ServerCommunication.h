#pragma once
// The server's binding of the device side: the device instance store, which reaches
// the driver and keeps the instance's registry record.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"

template <>
class LDeviceCommunicationInterfaceT<2> : public LDeviceCommunicationBase {
public:
    int32_t GetInterfaceKind() const override { return 2; }
    // Opens the device when it is attached, and from then on follows its attached state.
    virtual void OpenDriverIfAttached() = 0;
};
