#pragma once
// Remove lock: every piece of I/O or deferred work holds one acquisition while it
// may touch the device; removal first refuses new acquisitions and then waits
// until the last holder has released.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Event.h"
#include "Platform/Kernel/Status.h"

namespace Kernel {

class RemoveLock {
public:
    RemoveLock() = default;
    RemoveLock(const RemoveLock&) = delete;
    RemoveLock& operator=(const RemoveLock&) = delete;

    // StatusSuccess, or StatusDeletePending once removal has begun (nothing held then).
    NtStatus Acquire();
    void Release();
    // Called by the remover with one acquisition of its own: releases it, refuses
    // new acquisitions and returns when every other holder has released.
    void ReleaseAndWait();
    int32_t Holders() const { return mCount.load(std::memory_order_acquire) - 1; }

private:
    std::atomic<int32_t> mCount{1};
    std::atomic<bool> mRemoving{false};
    Event mRemoved{EventType::Notification, false};
};

} // namespace Kernel
