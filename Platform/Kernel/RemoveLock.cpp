#include "Platform/Kernel/RemoveLock.h"

#include <cassert>

namespace Kernel {

NtStatus RemoveLock::Acquire()
{
    mCount.fetch_add(1, std::memory_order_acq_rel);
    if (mRemoving.load(std::memory_order_acquire)) {
        Release();
        return StatusDeletePending;
    }
    return StatusSuccess;
}

void RemoveLock::Release()
{
    int32_t left = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    assert(left >= 0 && "remove lock released more often than acquired");
    if (left == 0)
        mRemoved.Set();
}

void RemoveLock::ReleaseAndWait()
{
    mRemoving.store(true, std::memory_order_release);
    Release(); // the caller's own acquisition
    Release(); // the initial count that kept the lock alive
    mRemoved.Wait();
}

} // namespace Kernel
