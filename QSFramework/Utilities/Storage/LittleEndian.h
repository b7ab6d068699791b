#pragma once
// Explicit little-endian loads and stores for wire and file formats, so that what goes
// out and comes in never depends on the host's byte order or alignment.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QS {

namespace Detail {

constexpr uint32_t SwapBytes32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

} // namespace Detail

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

// The fixed width is one plain load where the host is little-endian: item walks run
// on these.
inline uint32_t LoadLE32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (std::endian::native == std::endian::big)
        value = Detail::SwapBytes32(value);
    return value;
}

inline void StoreLE32(uint8_t* p, uint32_t value)
{
    if constexpr (std::endian::native == std::endian::big)
        value = Detail::SwapBytes32(value);
    std::memcpy(p, &value, sizeof(value));
}

} // namespace QS
