#pragma once
// What crosses between user mode and a kernel-streaming object: the request codes,
// the 24-byte identifier of a property or event request, the 16-byte event data, the
// flags they carry and the statuses the dispatch answers with. Requests arrive as
// bytes; these readers and writers keep to the little-endian layout both sides share.
#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

// Device-control codes of requests to a kernel-streaming object.
inline constexpr uint32_t IoctlProperty = 0x2F0003;
inline constexpr uint32_t IoctlEnableEvent = 0x2F0007;
inline constexpr uint32_t IoctlDisableEvent = 0x2F000B;

inline constexpr uint32_t PropertyTypeGet = 0x00000001;
inline constexpr uint32_t PropertyTypeSet = 0x00000002;
inline constexpr uint32_t PropertyTypeBasicSupport = 0x00000200;
// Set on requests addressed to a node of the filter; such requests carry a node id.
inline constexpr uint32_t PropertyTypeTopology = 0x10000000;

inline constexpr uint32_t EventTypeEnable = 0x00000001;
inline constexpr uint32_t EventTypeBasicSupport = 0x00000200;

// How an enabled event notifies its client: the handle in the event data names a
// kernel event (or a semaphore) of the client's.
inline constexpr uint32_t EventNotifyEventHandle = 1;
inline constexpr uint32_t EventNotifySemaphoreHandle = 2;

inline constexpr uint32_t IdentifierSize = 24;          // set GUID, id, flags
inline constexpr uint32_t IndexedIdentifierSize = 32;   // then a u32 index and 4 reserved bytes
inline constexpr uint32_t EventDataSize = 16;           // notification type, handle, two reserved words
inline constexpr uint32_t PropertyDescriptionSize = 40; // the basic-support answer in full

// Statuses of the kernel-streaming dispatch beyond the kernel's common ones.
inline constexpr NtStatus StatusInvalidDeviceRequest = StatusFromWord(0xC0000010);
inline constexpr NtStatus StatusInvalidHandle = StatusFromWord(0xC0000008);
inline constexpr NtStatus StatusObjectTypeMismatch = StatusFromWord(0xC0000024);
inline constexpr NtStatus StatusInvalidParameter1 = StatusFromWord(0xC00000EF);
inline constexpr NtStatus StatusInvalidBufferSize = StatusFromWord(0xC0000206);
inline constexpr NtStatus StatusNotFound = StatusFromWord(0xC0000225);

struct Identifier {
    Guid set;
    uint32_t id;
    uint32_t flags;
};

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

Guid ReadGuid(const uint8_t* p);
void WriteGuid(uint8_t* p, const Guid& guid);
Identifier ReadIdentifier(const uint8_t* p);
void WriteIdentifier(uint8_t* p, const Identifier& identifier);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with 38 characters and a NUL; lower-case
// hexadecimal in paths, upper-case where the registry names things by GUID.
inline constexpr size_t GuidTextSize = 39;
void FormatGuid(const Guid& guid, bool upperCase, char (&text)[GuidTextSize]);
void FormatGuid(const Guid& guid, bool upperCase, char16_t (&text)[GuidTextSize]);
// Reads the braced form in either case; false for anything else.
bool ParseGuid(const char* text, size_t length, Guid& guid);

} // namespace Kernel::Ks
