/*
 * Takes buffers and zeroed arrays from the kernel pool and gives them back under the tag they were
 * allocated with.
 */
#include "Streaming/Kernels/Allocator.h"

#include <cstring>

namespace Streaming {

void* PoolAllocator::Allocate(size_t bytes, void*& cookie)
{
    cookie = Kernel::AllocatePool(mPool, bytes, mTag);
    return cookie;
}

void PoolAllocator::Free(void*, void* cookie) { Kernel::FreePool(cookie, mTag); }

U32Array::~U32Array() { Kernel::FreePool(mData, mTag); }

bool U32Array::Resize(uint32_t count)
{
    Kernel::FreePool(mData, mTag);
    mData = nullptr;
    mCount = 0;
    // 2^30 entries of 4 bytes make 2^32 bytes, which would wrap a 32-bit size_t to zero.
    if (count == 0 || count >= (1u << 30))
        return false;
    mData = static_cast<uint32_t*>(Kernel::AllocateZeroed(size_t(count) * sizeof(uint32_t), mTag));
    if (mData != nullptr)
        mCount = count;
    return mData != nullptr;
}

} // namespace Streaming
