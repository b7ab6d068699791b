#pragma once
// The 16 bytes of a product or instance GUID in storage order, as they appear in the
// device id string, the registry key names and the device identifier.
#include <array>
#include <cstdint>

namespace QS {

using GuidBytes = std::array<uint8_t, 16>;

} // namespace QS
