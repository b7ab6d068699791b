#pragma once
// What the product object needs of the device it belongs to, beyond what its
// timers and transport need: the device's hardware id, which names the place an
// older driver kept the per-port settings.
#include "Streaming/Utilities/DeviceOwner.h"

namespace Streaming {

class ProductDeviceOwner : public DeviceOwner {
public:
    virtual const char16_t* HardwareId() const = 0;

protected:
    ~ProductDeviceOwner() = default;
};

} // namespace Streaming
