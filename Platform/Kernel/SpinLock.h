#pragma once
// Spin locks of the kernel stand-in. Acquiring raises the thread to DISPATCH_LEVEL
// and releasing restores the level it had, as the in-stack queued locks of a kernel
// do; the queue handle lives on the caller's stack (InStackQueuedLock).
#include <atomic>

#include "Platform/Kernel/Irql.h"

namespace Kernel {

class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Callers at DISPATCH_LEVEL may use the AtDpcLevel forms, which leave the level alone.
    Irql Acquire();
    void Release(Irql oldIrql);
    void AcquireAtDpcLevel();
    void ReleaseFromDpcLevel();
    // One attempt, without spinning; the caller is at DISPATCH_LEVEL.
    bool TryAcquireAtDpcLevel();
    bool IsHeld() const { return mHeld.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> mHeld{false};
};

// Scoped acquisition: the stand-in for an in-stack queued spin lock handle.
class InStackQueuedLock {
public:
    explicit InStackQueuedLock(SpinLock& lock) : mLock(lock), mOldIrql(lock.Acquire()) {}
    ~InStackQueuedLock() { mLock.Release(mOldIrql); }
    InStackQueuedLock(const InStackQueuedLock&) = delete;
    InStackQueuedLock& operator=(const InStackQueuedLock&) = delete;

private:
    SpinLock& mLock;
    Irql mOldIrql;
};

} // namespace Kernel
