/*
 * Wraps a recursive lock, asserting a level of at most ApcLevel before blocking.
 */
#include "Platform/Kernel/Mutex.h"

#include "Platform/Kernel/Irql.h"

namespace Kernel {

void Mutex::Acquire()
{
    KERNEL_ASSERT_IRQL_AT_MOST(ApcLevel);
    mLock.lock();
}

void Mutex::Release() { mLock.unlock(); }

} // namespace Kernel
