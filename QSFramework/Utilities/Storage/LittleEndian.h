#pragma once
// Explicit little-endian loads and stores for wire and file formats, so that what goes
// out and comes in never depends on the host's byte order or alignment.
#include <cstddef>
#include <cstdint>

namespace QS {

// Reads `bytes` (at most 8) bytes at p as an unsigned little-endian number.
inline uint64_t LoadLE(const uint8_t* p, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = bytes; i > 0; --i)
        value = (value << 8) | p[i - 1];
    return value;
}

// Writes the low `bytes` (at most 8) bytes of value at p, lowest first.
inline void StoreLE(uint8_t* p, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i, value >>= 8)
        p[i] = static_cast<uint8_t>(value);
}

inline uint32_t LoadLE32(const uint8_t* p) { return static_cast<uint32_t>(LoadLE(p, 4)); }
inline void StoreLE32(uint8_t* p, uint32_t value) { StoreLE(p, value, 4); }

} // namespace QS
