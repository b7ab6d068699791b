// The system's DNS-SD library, loaded when the first engine is made rather than linked:
// a program that never starts the discovery runs without the library installed. Only
// its header is used at build time, for the functions' types.
#include "Platform/Posix/DnsSd/DnsSdLibrary.h"

#include <dlfcn.h>
#include <dns_sd.h>

#include <cstdlib>
#include <new>
#include <string>

namespace Platform::Posix {

namespace {

// The functions the engine calls, as the loaded library has them.
struct Functions {
    decltype(&DNSServiceBrowse) browse = nullptr;
    decltype(&DNSServiceResolve) resolve = nullptr;
    decltype(&DNSServiceQueryRecord) queryRecord = nullptr;
    decltype(&DNSServiceRefSockFD) descriptor = nullptr;
    decltype(&DNSServiceProcessResult) process = nullptr;
    decltype(&DNSServiceRefDeallocate) deallocate = nullptr;
};

// Set once, by the load that made the system table; never unloaded, as references the
// engine let go may still be ending inside it.
Functions gFunctions;

template <typename Function>
bool Find(void* handle, const char* name, Function& out, std::string& reason)
{
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    if (out == nullptr)
        reason = std::string("it has no ") + name;
    return out != nullptr;
}

// Loads `fileName` and finds every function the engine calls in it: the library's
// handle, or null with the reason.
void* Load(const char* fileName, Functions& out, std::string& reason)
{
    // The library warns on standard error at every use unless told it is used on
    // purpose; set before it loads, and never over the user's own choice.
    ::setenv("AVAHI_COMPAT_NOWARN", "1", 0);
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    std::string why;
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : "it cannot be loaded";
    } else if (Find(handle, "DNSServiceBrowse", out.browse, why) &&
               Find(handle, "DNSServiceResolve", out.resolve, why) &&
               Find(handle, "DNSServiceQueryRecord", out.queryRecord, why) &&
               Find(handle, "DNSServiceRefSockFD", out.descriptor, why) &&
               Find(handle, "DNSServiceProcessResult", out.process, why) &&
               Find(handle, "DNSServiceRefDeallocate", out.deallocate, why)) {
        return handle;
    }
    if (handle != nullptr)
        ::dlclose(handle);
    reason = std::string("the DNS-SD library ") + fileName + " cannot be used: " + why;
    return nullptr;
}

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
        return gFunctions.browse(&h->ref, 0, interfaceIndex, serviceType, domain, OnBrowse, h);
    });
}

int32_t Resolve(DnsSdHandle* out, uint32_t interfaceIndex, const char* instance, const char* serviceType,
                const char* domain, DnsSdLibrary::ResolveReply reply, void* context)
{
    auto* handle = new (std::nothrow) SystemHandle{nullptr, nullptr, reply, nullptr, context};
    return Begin(out, handle, [&](SystemHandle* h) {
        return gFunctions.resolve(&h->ref, 0, interfaceIndex, instance, serviceType, domain, OnResolve, h);
    });
}

int32_t QueryAddress(DnsSdHandle* out, uint32_t interfaceIndex, const char* hostName,
                     DnsSdLibrary::AddressReply reply, void* context)
{
    auto* handle = new (std::nothrow) SystemHandle{nullptr, nullptr, nullptr, reply, context};
    return Begin(out, handle, [&](SystemHandle* h) {
        return gFunctions.queryRecord(&h->ref, 0, interfaceIndex, hostName, kDNSServiceType_A, kDNSServiceClass_IN,
                                      OnRecord, h);
    });
}

int Descriptor(DnsSdHandle handle)
{
    return gFunctions.descriptor(static_cast<SystemHandle*>(handle)->ref);
}

int32_t Process(DnsSdHandle handle)
{
    return gFunctions.process(static_cast<SystemHandle*>(handle)->ref);
}

void Deallocate(DnsSdHandle handle)
{
    auto* system = static_cast<SystemHandle*>(handle);
    gFunctions.deallocate(system->ref);
    delete system;
}

} // namespace

bool CanLoadDnsSdLibrary(const char* fileName, std::string& reason)
{
    Functions functions;
    void* handle = Load(fileName, functions, reason);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

const DnsSdLibrary* SystemDnsSdLibrary(std::string& reason)
{
    struct Loaded {
        bool loaded = false;
        std::string reason;
    };
    // Loaded by the first engine and kept for the process, with gFunctions.
    static const Loaded system = [] {
        Loaded result;
        result.loaded = Load(kSystemDnsSdLibraryFile, gFunctions, result.reason) != nullptr;
        return result;
    }();
    static const DnsSdLibrary library{Browse, Resolve, QueryAddress, Descriptor, Process, Deallocate};
    reason = system.reason;
    return system.loaded ? &library : nullptr;
}

} // namespace Platform::Posix
