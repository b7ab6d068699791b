/*
 * Implements a waitable flag: one mutex guards the signalled state, and a condition variable wakes
 * threads blocked until it turns true.
 */
#include "Platform/Kernel/Event.h"

#include <chrono>

#include "Platform/Kernel/Irql.h"

namespace Kernel {

bool Event::Set()
{
    std::lock_guard guard(mLock);
    bool was = mSignalled;
    mSignalled = true;
    if (mType == EventType::Notification)
        mChanged.notify_all();
    else
        mChanged.notify_one();
    return was;
}

void Event::Clear()
{
    std::lock_guard guard(mLock);
    mSignalled = false;
}

bool Event::IsSet() const
{
    std::lock_guard guard(mLock);
    return mSignalled;
}

NtStatus Event::Wait(int64_t timeout100ns)
{
    // A zero time-out only polls the flag and does not block for a signal, so it skips the level
    // check.
    if (timeout100ns != 0)
        KERNEL_ASSERT_IRQL_AT_MOST(ApcLevel);
    std::unique_lock guard(mLock);
    if (timeout100ns < 0) {
        mChanged.wait(guard, [this] { return mSignalled; });
    } else if (!mChanged.wait_for(guard, std::chrono::nanoseconds(timeout100ns * 100),
                                  [this] { return mSignalled; })) {
        return StatusTimeout;
    }
    // Still under the lock, so just one wait consumes the signal.
    if (mType == EventType::Synchronization)
        mSignalled = false;
    return StatusSuccess;
}

} // namespace Kernel
