#pragma once
// What the driver's timers and its USB transport need of the device that owns them:
// the remove lock that keeps the device present while work or I/O is pending,
// whether the device is in the started state, and the device object below it that
// receives the requests. The device context implements it.
#include "Platform/Kernel/Irp.h"

namespace Streaming {

class DeviceOwner {
public:
    // True when an acquisition was taken; false once removal has begun.
    virtual bool AcquireRemoveLock() = 0;
    virtual void ReleaseRemoveLock() = 0;
    virtual bool IsStarted() const = 0;
    virtual Kernel::DeviceObject* LowerDevice() const = 0;

protected:
    ~DeviceOwner() = default;
};

} // namespace Streaming
