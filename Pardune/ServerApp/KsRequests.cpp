/*
 * Lays out the control filter's requests as fixed-size byte arrays, with every number stored
 * little-endian at a fixed offset. The indexed and pass-through forms both start with the bytes
 * Identifier builds and append their own fields. Arrays start zeroed, so whatever a builder
 * doesn't fill goes out as zero.
 */
#include "Pardune/ServerApp/KsRequests.h"

#include <algorithm>
#include <cstring>

#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace KsRequests {

const GuidBytes kDeviceControlSet = {0xF3, 0xC0, 0xA8, 0x55, 0xA0, 0x67, 0xF8, 0x4A,
                                     0x9C, 0x0D, 0xEC, 0x86, 0xAE, 0x3F, 0x67, 0x89};
const GuidBytes kDeviceRequestSet = {0x4E, 0x23, 0x61, 0x39, 0x01, 0xB8, 0x28, 0x4B,
                                     0x8F, 0xAA, 0x5B, 0xB5, 0xDC, 0x0E, 0xF6, 0x10};
const GuidBytes kDirectBufferSet = {0x60, 0x4D, 0x56, 0xEC, 0x9D, 0x87, 0xB9, 0x44,
                                    0x8A, 0xFF, 0x9B, 0x96, 0x56, 0xA8, 0x0B, 0x36};

// The set takes bytes 0 to 15, the id 16 to 19 and the flags 20 to 23.
std::array<uint8_t, kIdentifierSize> Identifier(const GuidBytes& set, uint32_t id, uint32_t flags)
{
    std::array<uint8_t, kIdentifierSize> bytes{};
    std::copy(set.begin(), set.end(), bytes.begin());
    QS::StoreLE32(bytes.data() + 16, id);
    QS::StoreLE32(bytes.data() + 20, flags);
    return bytes;
}

std::array<uint8_t, kIndexedIdentifierSize> IndexedIdentifier(const GuidBytes& set, uint32_t id, uint32_t flags,
                                                              uint32_t index)
{
    std::array<uint8_t, kIndexedIdentifierSize> bytes{};
    const auto identifier = Identifier(set, id, flags);
    std::copy(identifier.begin(), identifier.end(), bytes.begin());
    // The index fills bytes 24 to 27; the last four of the 32 stay zero.
    QS::StoreLE32(bytes.data() + 24, index);
    return bytes;
}

std::array<uint8_t, kEventDataSize> EventData()
{
    std::array<uint8_t, kEventDataSize> bytes{};
    QS::StoreLE32(bytes.data(), kEventNotifyEventHandle);
    return bytes;
}

std::array<uint8_t, kDeviceRequestSize> DeviceRequest(uint32_t flags, int32_t code, const uint8_t* data, size_t size)
{
    std::array<uint8_t, kDeviceRequestSize> bytes{};
    const auto identifier = Identifier(kDeviceRequestSet, kDeviceRequestTransfer, flags);
    std::copy(identifier.begin(), identifier.end(), bytes.begin());
    // The code keeps its two's-complement bits: -1021 becomes 0xFFFFFC03, stored as 03 FC FF FF.
    // Data follows at offset 28, and 28 + 68 fills the 96 bytes exactly. Longer data is cut at 68
    // without notice.
    QS::StoreLE32(bytes.data() + kIdentifierSize, static_cast<uint32_t>(code));
    if (data != nullptr)
        std::memcpy(bytes.data() + kIdentifierSize + 4, data, std::min(size, kDeviceRequestDataSize));
    return bytes;
}

} // namespace KsRequests
