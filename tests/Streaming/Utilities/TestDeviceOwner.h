#pragma once
// A device context stand-in for the driver's timers and USB transport: a real
// remove lock, a started flag tests can clear, and the device object below.
#include <atomic>

#include "Platform/Kernel/RemoveLock.h"
#include "Streaming/Utilities/DeviceOwner.h"

namespace Streaming::Fakes {

class TestDeviceOwner final : public DeviceOwner {
public:
    explicit TestDeviceOwner(Kernel::DeviceObject* lower = nullptr) : mLower(lower) {}

    bool AcquireRemoveLock() override { return Kernel::IsSuccess(mLock.Acquire()); }
    void ReleaseRemoveLock() override { mLock.Release(); }
    bool IsStarted() const override { return started.load(); }
    Kernel::DeviceObject* LowerDevice() const override { return mLower; }

    int32_t Holders() const { return mLock.Holders(); }
    // Removal: waits for every holder, then refuses acquisitions.
    void Remove()
    {
        mLock.Acquire();
        mLock.ReleaseAndWait();
    }

    std::atomic<bool> started{true};

private:
    Kernel::RemoveLock mLock;
    Kernel::DeviceObject* mLower;
};

} // namespace Streaming::Fakes
