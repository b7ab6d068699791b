#pragma once
// A 64-bit value in a property's data: two little-endian 32-bit halves, low half first.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Streaming {

inline void WriteU64(uint8_t* data, uint64_t value)
{
    Kernel::Ks::WriteU32(data, uint32_t(value));
    Kernel::Ks::WriteU32(data + 4, uint32_t(value >> 32));
}

} // namespace Streaming
