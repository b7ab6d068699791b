#pragma once
// The allocators that rings take their buffers from, and the small zeroed u32 array
// behind the peak meters. The cookie an allocation returns goes back with its free.
#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/Memory.h"

namespace Streaming {

class Allocator {
public:
    // Null when the pool cannot satisfy the request.
    virtual void* Allocate(size_t bytes, void*& cookie) = 0;
    virtual void Free(void* pointer, void* cookie) = 0;

protected:
    ~Allocator() = default;
};

// From the given pool, under one tag.
class PoolAllocator : public Allocator {
public:
    PoolAllocator(Kernel::PoolType pool, uint32_t tag) : mPool(pool), mTag(tag) {}
    void* Allocate(size_t bytes, void*& cookie) override;
    void Free(void* pointer, void* cookie) override;

private:
    Kernel::PoolType mPool;
    uint32_t mTag;
};

// From the non-paged pool, under one tag.
class TagAllocator final : public PoolAllocator {
public:
    explicit TagAllocator(uint32_t tag) : PoolAllocator(Kernel::PoolType::NonPaged, tag) {}
};

// A zero-filled array of u32 in non-paged memory.
class U32Array {
public:
    explicit U32Array(uint32_t tag) : mTag(tag) {}
    ~U32Array();
    U32Array(const U32Array&) = delete;
    U32Array& operator=(const U32Array&) = delete;

    // Frees the old storage and allocates `count` zeroed entries; counts of 2^30 or
    // more fail. Answers whether storage exists afterwards.
    bool Resize(uint32_t count);
    uint32_t* Data() { return mData; }
    const uint32_t* Data() const { return mData; }
    uint32_t Count() const { return mCount; }

private:
    uint32_t mTag;
    uint32_t* mData = nullptr;
    uint32_t mCount = 0;
};

} // namespace Streaming
