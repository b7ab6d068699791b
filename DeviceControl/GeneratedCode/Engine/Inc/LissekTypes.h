#pragma once
// The plain C types of the client library's boundary that the panel's binding passes:
// the product filter's GUIDs, the device-info record and the connection callback.
#include <cstddef>
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

// A product GUID of the enumeration filter: 16 bytes in storage order.
struct LissekGuid {
    uint8_t bytes[16];
};

// The library's fixed device-info record. It holds no pointers, so its layout is the
// same for 32-bit and 64-bit hosts.
struct LissekDeviceInfo {
    uint8_t productGuid[16];
    char vendorText[64];
    char productText[64];
    int32_t vendorId;
    int32_t productId;
    uint8_t instanceGuid[16];
    uint64_t instanceLocation;
    uint16_t instanceIndex;
    char name[64];
    uint8_t reserved1[2];
    int32_t networkAddress;
    int32_t networkPort;
    bool isRemote;
    uint8_t reserved2[3];
};
static_assert(sizeof(LissekDeviceInfo) == 256);
static_assert(offsetof(LissekDeviceInfo, vendorId) == 144);
static_assert(offsetof(LissekDeviceInfo, instanceLocation) == 168);
static_assert(offsetof(LissekDeviceInfo, name) == 178);
static_assert(offsetof(LissekDeviceInfo, isRemote) == 252);

// The connection callback: called on a library thread once per change message; the
// device and the changes belong to the library and are valid only during the call.
extern "C" {
typedef void (*LissekDeviceCallback)(void* context, const Variant* device, const ParamValues* changes);
}

} // namespace QS
