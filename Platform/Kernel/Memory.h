#pragma once
// Pool memory of the kernel stand-in. Every allocation carries a four-character tag
// (stored as the little-endian word of its characters, so 'Abcd' is 0x64636241) and
// is freed with the same tag; debug builds check the tag on free. Non-paged memory
// may be touched at DISPATCH_LEVEL; paged memory only below it.
#include <cstddef>
#include <cstdint>

namespace Kernel {

enum class PoolType : uint32_t { NonPaged = 0, Paged = 1 };

constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Returns null when the pool cannot satisfy the request, as the real pools do.
void* AllocatePool(PoolType type, size_t bytes, uint32_t tag);
// Zero-filled non-paged memory: every driver object starts this way.
void* AllocateZeroed(size_t bytes, uint32_t tag);
void FreePool(void* pointer, uint32_t tag);

// Bytes currently allocated under a tag; tests use it to find leaks.
size_t PoolBytesInUse(uint32_t tag);

// Makes the next `count` allocations fail, so tests can reach the failure paths.
void FailNextAllocations(uint32_t count);

} // namespace Kernel
