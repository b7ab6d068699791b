/*
 * Turns a registry value into the bytes of its file and back. Encode writes a fixed header
 * followed by the data; Decode checks the header against the actual size, then has the value check
 * its own data, and hands out a result only when all of that holds.
 */
#include "Platform/Posix/RegistryValueFile.h"

#include <algorithm>

namespace Platform::RegistryValueFile {
namespace {

constexpr uint8_t kMagic[4] = {'K', 'R', 'V', '1'};

void PutU32(std::vector<uint8_t>& out, uint32_t number)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(number >> shift));
}

// Needs at least four bytes. Each byte is widened before the shift, because a plain uint8_t would
// become a signed int and 0x80 << 24 would reach its sign bit.
uint32_t GetU32(std::span<const uint8_t> bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Lists the types explicitly, so a type added to RegistryType must be added here too or its files
// will read as BadData.
bool IsKnownType(uint32_t type)
{
    switch (static_cast<RegistryType>(type)) {
    case RegistryType::String:
    case RegistryType::ExpandString:
    case RegistryType::Binary:
    case RegistryType::Dword:
    case RegistryType::MultiString:
    case RegistryType::Qword:
        return true;
    }
    return false;
}

} // namespace

std::vector<uint8_t> Encode(const RegistryValue& value)
{
    // A Dword of 1 makes a 16-byte file: twelve bytes of header, whose length field is 04 00 00
    // 00, and then 01 00 00 00.
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.reserve(kHeaderSize + value.data.size());
    PutU32(out, static_cast<uint32_t>(value.type));
    PutU32(out, static_cast<uint32_t>(value.data.size()));
    out.insert(out.end(), value.data.begin(), value.data.end());
    return out;
}

RegistryStatus Decode(std::span<const uint8_t> bytes, RegistryValue& value)
{
    // The size test comes first: it keeps the comparison and the header reads in bounds, and the
    // subtraction below from wrapping around.
    if (bytes.size() < kHeaderSize || !std::equal(kMagic, kMagic + 4, bytes.begin()))
        return RegistryStatus::BadData;
    const uint32_t type = GetU32(bytes.subspan(4, 4));
    const uint32_t length = GetU32(bytes.subspan(8, 4));
    if (!IsKnownType(type) || bytes.size() - kHeaderSize != length)
        return RegistryStatus::BadData;
    RegistryValue decoded;
    decoded.type = static_cast<RegistryType>(type);
    decoded.data.assign(bytes.begin() + kHeaderSize, bytes.end());
    if (!decoded.IsWellFormed())
        return RegistryStatus::BadData;
    // Assigned only after every check, so the caller's value is untouched on failure.
    value = std::move(decoded);
    return RegistryStatus::Ok;
}

} // namespace Platform::RegistryValueFile
