#pragma once
// The device form of values: little-endian words and doubles in an owned byte block.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QSFramework/Utilities/Storage/LittleEndian.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace DeviceValueBytes {

// The value's payload bytes (a scalar's little-endian bytes, a block, a string with
// its NUL); none for the empty value.
inline std::vector<uint8_t> Of(const QS::Variant& value)
{
    size_t size = 0;
    const uint8_t* data = value.GetConstData(size);
    return data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

inline void PutU32(std::vector<uint8_t>& bytes, uint32_t word)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    QS::StoreLE32(bytes.data() + at, word);
}

inline void PutDouble(std::vector<uint8_t>& bytes, double number)
{
    const size_t at = bytes.size();
    bytes.resize(at + 8);
    QS::StoreLE(bytes.data() + at, std::bit_cast<uint64_t>(number), 8);
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return QS::LoadLE32(bytes.data() + offset);
}

inline double DoubleAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return std::bit_cast<double>(QS::LoadLE(bytes.data() + offset, 8));
}

inline void ToBlock(const std::vector<uint8_t>& bytes, QS::Variant& out)
{
    out.SetBlock(bytes.data(), bytes.size());
}

} // namespace DeviceValueBytes
