/*
 * Implements the heap allocator that buffers reach through one shared instance, built on first
 * use, plus the untemplated helpers for 16-bit fills and byte stores.
 */
#include "QSFramework/Utilities/Storage/Buffer.h"

#include <cstdlib>

namespace QS {

void* SystemAllocator::Alloc(uint32_t bytes)
{
    return std::malloc(bytes);
}

void* SystemAllocator::AllocZeroed(uint32_t count, uint32_t size)
{
    // Widened before multiplying: in 32 bits, 0x10000 × 0x10000 would wrap to 0 and pass.
    if (static_cast<uint64_t>(count) * size > UINT32_MAX)
        return nullptr;
    return std::calloc(count, size);
}

void* SystemAllocator::Realloc(void* block, uint32_t bytes)
{
    return std::realloc(block, bytes);
}

void SystemAllocator::Free(void* block)
{
    std::free(block);
}

IAllocator& GetSystemAllocator()
{
    static SystemAllocator allocator;
    return allocator;
}

namespace Detail {

void Fill16Units(void* at, uint16_t value, uint32_t units)
{
    // Two units per 32-bit store; the offset need not be aligned, so go through memcpy.
    auto* bytes = static_cast<unsigned char*>(at);
    const uint32_t pair = static_cast<uint32_t>(value) | (static_cast<uint32_t>(value) << 16);
    // Testing i + 1 keeps the last pair inside the range; with 5 units it stops after i = 2,
    // leaving the fifth for the 2-byte copy below.
    for (uint32_t i = 0; i + 1 < units; i += 2, bytes += 4)
        std::memcpy(bytes, &pair, 4);
    if (units % 2 != 0)
        std::memcpy(bytes, &value, 2);
}

} // namespace Detail

ConstRCPtr<LIBuffer> NewByteBuffer(uint32_t bytes, bool zeroFill)
{
    return LCharBufferT::Create(bytes, bytes, zeroFill);
}

} // namespace QS
