#pragma once
// Golden bytes written out by hand: numbers as the little-endian 32-bit words of the
// wire layouts.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace TestBytes {

using Bytes = std::vector<uint8_t>;

// Each number as four little-endian bytes; negative numbers as their two's complement,
// so signed and unsigned fields are written alike.
inline Bytes Words(std::initializer_list<int64_t> words)
{
    Bytes bytes;
    for (int64_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(word) >> shift));
    return bytes;
}

} // namespace TestBytes
