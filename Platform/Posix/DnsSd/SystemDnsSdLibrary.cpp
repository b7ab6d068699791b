#include "Platform/Posix/DnsSd/DnsSdLibrary.h"

#include <dns_sd.h>

#include <cstdlib>
#include <new>

namespace Platform::Posix {

namespace {

// The library hands its replies the context given at the start; ours carries the
// engine's reply and context beside the library's reference.
struct SystemHandle {
    DNSServiceRef ref = nullptr;
    DnsSdLibrary::BrowseReply browseReply = nullptr;
    DnsSdLibrary::ResolveReply resolveReply = nullptr;
    DnsSdLibrary::AddressReply addressReply = nullptr;
    void* context = nullptr;
};

void DNSSD_API OnBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                        const char* instance, const char* serviceType, const char* domain, void* context)
{
    const auto* handle = static_cast<const SystemHandle*>(context);
    handle->browseReply(handle->context, flags, interfaceIndex, error, instance, serviceType, domain);
}

void DNSSD_API OnResolve(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                         const char*, const char* hostName, uint16_t portNetworkOrder, uint16_t txtLength,
                         const unsigned char* txt, void* context)
{
    const auto* handle = static_cast<const SystemHandle*>(context);
    handle->resolveReply(handle->context, flags, interfaceIndex, error, hostName, portNetworkOrder, txtLength, txt);
}

void DNSSD_API OnRecord(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                        const char*, uint16_t recordType, uint16_t, uint16_t dataLength, const void* data, uint32_t,
                        void* context)
{
    const auto* handle = static_cast<const SystemHandle*>(context);
    // Only the A record was asked for; anything else is not an IPv4 address.
    if (error == kDNSServiceErr_NoError && recordType != kDNSServiceType_A)
        return;
    handle->addressReply(handle->context, flags, interfaceIndex, error, dataLength, data);
}

// Makes the handle and runs `start` on its reference; frees it again when that fails.
template <typename Start>
int32_t Begin(DnsSdHandle* out, SystemHandle* handle, Start start)
{
    *out = nullptr;
    if (handle == nullptr)
        return kDNSServiceErr_NoMemory;
    const DNSServiceErrorType result = start(handle);
    if (result != kDNSServiceErr_NoError) {
        delete handle;
        return result;
    }
    *out = handle;
    return 0;
}

int32_t Browse(DnsSdHandle* out, uint32_t interfaceIndex, const char* serviceType, const char* domain,
               DnsSdLibrary::BrowseReply reply, void* context)
{
    auto* handle = new (std::nothrow) SystemHandle{nullptr, reply, nullptr, nullptr, context};
    return Begin(out, handle, [&](SystemHandle* h) {
        return DNSServiceBrowse(&h->ref, 0, interfaceIndex, serviceType, domain, OnBrowse, h);
    });
}

int32_t Resolve(DnsSdHandle* out, uint32_t interfaceIndex, const char* instance, const char* serviceType,
                const char* domain, DnsSdLibrary::ResolveReply reply, void* context)
{
    auto* handle = new (std::nothrow) SystemHandle{nullptr, nullptr, reply, nullptr, context};
    return Begin(out, handle, [&](SystemHandle* h) {
        return DNSServiceResolve(&h->ref, 0, interfaceIndex, instance, serviceType, domain, OnResolve, h);
    });
}

int32_t QueryAddress(DnsSdHandle* out, uint32_t interfaceIndex, const char* hostName,
                     DnsSdLibrary::AddressReply reply, void* context)
{
    auto* handle = new (std::nothrow) SystemHandle{nullptr, nullptr, nullptr, reply, context};
    return Begin(out, handle, [&](SystemHandle* h) {
        return DNSServiceQueryRecord(&h->ref, 0, interfaceIndex, hostName, kDNSServiceType_A, kDNSServiceClass_IN,
                                     OnRecord, h);
    });
}

int Descriptor(DnsSdHandle handle)
{
    return DNSServiceRefSockFD(static_cast<SystemHandle*>(handle)->ref);
}

int32_t Process(DnsSdHandle handle)
{
    return DNSServiceProcessResult(static_cast<SystemHandle*>(handle)->ref);
}

void Deallocate(DnsSdHandle handle)
{
    auto* system = static_cast<SystemHandle*>(handle);
    DNSServiceRefDeallocate(system->ref);
    delete system;
}

} // namespace

const DnsSdLibrary& SystemDnsSdLibrary()
{
    static const DnsSdLibrary library = [] {
        // The library warns on standard error at every use unless told it is used on
        // purpose; set before the first call, and never over the user's own choice.
        ::setenv("AVAHI_COMPAT_NOWARN", "1", 0);
        return DnsSdLibrary{Browse, Resolve, QueryAddress, Descriptor, Process, Deallocate};
    }();
    return library;
}

} // namespace Platform::Posix
