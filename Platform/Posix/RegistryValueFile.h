#pragma once
// The file that holds one registry value in the store:
//   bytes 0-3   "KRV1"
//   bytes 4-7   the value's type, uint32 little-endian
//   bytes 8-11  the data's length, uint32 little-endian
//   bytes 12-   the data
// A file is a value only when it is exactly that long, its type is one the store
// knows and its data fits the type; anything else reads as damaged.
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/Registry.h"

namespace Platform::RegistryValueFile {

inline constexpr size_t kHeaderSize = 12;

std::vector<uint8_t> Encode(const RegistryValue& value);
// Ok, or BadData for anything that is not a whole value file.
RegistryStatus Decode(std::span<const uint8_t> bytes, RegistryValue& value);

} // namespace Platform::RegistryValueFile
