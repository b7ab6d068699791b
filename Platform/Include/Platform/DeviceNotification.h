#pragma once
// The interface-class folders named by a class GUID in its storage order, for code
// that holds class GUIDs as bytes. DeviceInterfaces.h is the facility itself: listing,
// arrival and removal.
#include <array>
#include <cstdint>
#include <string>

#include "Platform/DeviceInterfaces.h"

namespace Platform {

// A class GUID in its storage order (the first three fields little-endian).
using InterfaceClassId = std::array<uint8_t, 16>;

inline InterfaceClass ToInterfaceClass(const InterfaceClassId& b)
{
    return {static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24),
            static_cast<uint16_t>(b[4] | b[5] << 8), static_cast<uint16_t>(b[6] | b[7] << 8),
            {b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]}};
}

inline std::string DeviceInterfaceFolder(const InterfaceClassId& interfaceClass)
{
    return InterfaceClassFolder(ToInterfaceClass(interfaceClass));
}

} // namespace Platform
