#pragma once
// The calls the DNS-SD engine makes of the system's DNS-SD library, as a table of plain
// functions, so that tests can put a scripted library behind the engine. A handle
// stands for one of the library's references: each has a descriptor that turns readable
// when the daemon has answered, and processing it runs the reply given at its start,
// on the calling thread.
//
//   std::string reason;
//   if (const auto* library = Platform::Posix::SystemDnsSdLibrary(reason))
//       auto engine = Platform::Posix::MakeDnsSdEngine(*library);
//
// Every call returns 0 on success and the library's (non-zero) error otherwise.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/DnsSd.h"

namespace Platform::Posix {

using DnsSdHandle = void*;

// The reply adds its record; without the flag the record went away.
inline constexpr uint32_t kDnsSdReplyFlagAdd = 0x2;

struct DnsSdLibrary {
    using BrowseReply = void (*)(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                                 const char* instance, const char* serviceType, const char* domain);
    // `portNetworkOrder` as it stands in the record.
    using ResolveReply = void (*)(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                                  const char* hostName, uint16_t portNetworkOrder, uint16_t txtLength,
                                  const unsigned char* txt);
    // The record's data as it stands on the wire (an A record: 4 bytes, network order).
    using AddressReply = void (*)(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                                  uint16_t dataLength, const void* data);

    // Interface 0 browses on every interface.
    int32_t (*browse)(DnsSdHandle* handle, uint32_t interfaceIndex, const char* serviceType, const char* domain,
                      BrowseReply reply, void* context);
    // `instance` is the instance's label as the browse reply gave it (not escaped).
    int32_t (*resolve)(DnsSdHandle* handle, uint32_t interfaceIndex, const char* instance, const char* serviceType,
                       const char* domain, ResolveReply reply, void* context);
    // Asks for the host's IPv4 address (its A record in the Internet class).
    int32_t (*queryAddress)(DnsSdHandle* handle, uint32_t interfaceIndex, const char* hostName, AddressReply reply,
                            void* context);
    int (*descriptor)(DnsSdHandle handle);
    int32_t (*process)(DnsSdHandle handle);
    void (*deallocate)(DnsSdHandle handle);
};

// The file of the system's DNS-SD library, as the loader looks for it.
inline constexpr const char* kSystemDnsSdLibraryFile = "libdns_sd.so.1";

// The system library's functions, loaded from kSystemDnsSdLibraryFile at the first call
// and kept for the process; null, with the reason, when it cannot be loaded or lacks a
// function the engine calls.
const DnsSdLibrary* SystemDnsSdLibrary(std::string& reason);
// Whether `fileName` would do as the system library, as SystemDnsSdLibrary judges it;
// the reason when not. Nothing of it stays loaded.
bool CanLoadDnsSdLibrary(const char* fileName, std::string& reason);

// An engine on `library`, which must outlive it.
std::unique_ptr<DnsSdEngine> MakeDnsSdEngine(const DnsSdLibrary& library);
// An engine without a library: Init refuses with kDnsSdLibraryMissing and writes
// `reason` to the debug output; every request is refused.
std::unique_ptr<DnsSdEngine> MakeDnsSdEngineWithoutLibrary(std::string reason);

} // namespace Platform::Posix
