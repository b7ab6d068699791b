#pragma once
// The device id string names one device instance everywhere: the server's command line,
// mutex and pipes, and the product and instance keys of the registry. It is "DeviceID"
// followed by the 32 upper-case hexadecimal digits of the product GUID and the 32 of
// the instance GUID, 72 ASCII characters.
//
//   WString id = MakeDeviceIdString(MakeProductGuid(0x2F6B, 0x0025), MakeInstanceGuid(1));
//   GuidBytes product, instance;
//   if (!ParseDeviceIdString(id, product, instance)) ...refused...
//
// The lenient readers (ParseHex16, ParseVidPid) read registry key names and interface
// paths that the system wrote itself and count anything unexpected as zero. A device id
// string comes from a command line, so ParseDeviceIdString refuses anything that is not
// exactly the 72-character form rather than guess at part of it.
#include <cstdint>

#include "Lissek/Common/GuidBytes.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

inline constexpr int32_t kDeviceIdPrefixLength = 8;   // "DeviceID"
inline constexpr int32_t kDeviceIdStringLength = 72;

// {01 02 03 04, vendor id LE32, product id LE32, DE CA FB AD}.
GuidBytes MakeProductGuid(uint32_t vendorId, uint32_t productId);
// Fifteen zero bytes and the ordinal.
GuidBytes MakeInstanceGuid(uint8_t ordinal);

// 32 upper-case hexadecimal digits, byte 0 first, high nibble first.
WString BytesToHex32(const GuidBytes& bytes);
WString MakeDeviceIdString(const GuidBytes& productGuid, const GuidBytes& instanceGuid);

// The first 32 characters as 16 pairs; any other character, and any missing one, is a
// zero digit.
GuidBytes ParseHex16(const WString& text);
// The four digits after "VID_" and "PID_" (any case) of an interface path; 0 for a
// missing tag, zero digits for characters that are not hexadecimal or missing.
void ParseVidPid(const WString& path, uint32_t& vendorId, uint32_t& productId);

// True, with both GUIDs, only for "DeviceID" and exactly 64 hexadecimal digits (either
// case); false, with both GUIDs zeroed, for anything else.
bool ParseDeviceIdString(const WString& text, GuidBytes& productGuid, GuidBytes& instanceGuid);

} // namespace QS
