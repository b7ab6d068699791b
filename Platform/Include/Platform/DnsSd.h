#pragma once
// DNS service discovery: one engine per process that browses for a service type and
// resolves the instances it finds to an address, a port and a TXT record. The engine
// keeps its own time in ticks; its owner runs its event loop on one thread (Execute,
// then Poll up to the next event), and every browse and resolve callback runs on that
// thread, inside Execute or Poll. Other threads may start and stop requests.
//
//   std::unique_ptr<Platform::DnsSdEngine> engine = Platform::CreateDnsSdEngine();
//   if (engine->Init(64) == 0) {
//       engine->StartBrowse("_trevoxa-device._tcp.", "local.", &browser, browse);
//       for (;;) engine->Poll(WaitUntil(engine->Execute()));   // on the loop's thread
//   }
//
// Threading: requests (Start*, Stop*) from any thread; the loop's calls (Execute,
// Poll, TimeNow) from the loop's thread; Init, SetupInterfaces and the exit calls from
// the owner.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

inline constexpr uint16_t kDnsSdRecordTypePtr = 12;
// Init's answer where the system's DNS-SD library cannot be loaded: it is loaded only
// when an engine is made, so that nothing else needs it installed.
inline constexpr int32_t kDnsSdLibraryMissing = -1000;

// One answer of a browse: a service instance appeared (add) or went away.
struct DnsSdBrowseAnswer {
    uint16_t recordType = kDnsSdRecordTypePtr;
    bool add = false;
    // The instance's full DNS name, "<instance>.<type><domain>" with the instance label
    // escaped as DNS names escape dots and backslashes; at most 255 characters.
    std::string instanceName;
    uint32_t interfaceIndex = 0;
};

// One answer of a resolve, as far as it came: the address (none, IPv4 or IPv6), the
// port and the TXT record.
struct DnsSdResolveAnswer {
    enum class Family { kNone, kIPv4, kIPv6 };
    Family family = Family::kNone;
    uint32_t ipv4Address = 0; // host byte order
    uint16_t port = 0;        // host byte order
    std::vector<uint8_t> txt;
};

class DnsSdBrowseCallback {
public:
    virtual void OnBrowseAnswer(const DnsSdBrowseAnswer& answer) = 0;

protected:
    ~DnsSdBrowseCallback() = default;
};

class DnsSdResolveCallback {
public:
    // `resolve` names the request the answer belongs to.
    virtual void OnResolveAnswer(uint64_t resolve, const DnsSdResolveAnswer& answer) = 0;

protected:
    ~DnsSdResolveCallback() = default;
};

class DnsSdEngine {
public:
    virtual ~DnsSdEngine() = default;

    // 0 when the engine runs; any other value: it does not (no daemon, no memory, no
    // library: kDnsSdLibraryMissing, the reason on the debug output). The record
    // cache's size may go unused where the system keeps the cache.
    virtual int32_t Init(uint32_t cacheEntries) = 0;
    // Reads the interface list and the DNS configuration (again after a failed poll).
    virtual void SetupInterfaces() = 0;

    // Runs the work that is due; the time of the next scheduled event, in ticks.
    virtual int32_t Execute() = 0;
    virtual int32_t TimeNow() = 0;
    virtual int32_t TicksPerSecond() = 0;
    // Waits up to `timeoutMs` for events and dispatches them; 0, or non-zero when the
    // wait failed.
    virtual int32_t Poll(uint32_t timeoutMs) = 0;
    // The loop has found work due for a second's worth of passes.
    virtual void ReportBusy() = 0;

    // 0 with `browse` naming the request; non-zero when it cannot start. Answers go to
    // `callback` until StopBrowse. A stop waits for the request's callback under way,
    // so that none runs once it has returned (its receiver may then go): the caller must
    // not hold anything that callback takes. On the loop's thread, from a callback, it
    // does not wait.
    virtual int32_t StartBrowse(const std::string& serviceType, const std::string& domain,
                                DnsSdBrowseCallback* callback, uint64_t& browse) = 0;
    virtual void StopBrowse(uint64_t browse) = 0;
    // Resolves the instance a browse answer named, on the interface it came from.
    virtual int32_t StartResolve(const std::string& instanceName, uint32_t interfaceIndex,
                                 DnsSdResolveCallback* callback, uint64_t& resolve) = 0;
    virtual void StopResolve(uint64_t resolve) = 0;

    // Begins the shutdown; from then on IsExiting answers true.
    virtual void StartExit() = 0;
    virtual bool IsExiting() = 0;
    // The shutdown has nothing left to send (goodbyes).
    virtual bool MayExitNow() = 0;
    // Ends the shutdown and lets go of everything the engine holds. No callback runs
    // once it has returned: one under way is waited for (unless this is its own
    // thread), and a poll under way keeps what it uses until it returns, however long
    // it is held up; the engine itself must then live until that poll has returned.
    virtual void FinalExit() = 0;
};

// Two DNS names compared label by label, ASCII letters without case.
bool DnsSdSameName(std::string_view a, std::string_view b);

// The system's engine. Never empty; whether it can run shows in Init.
std::unique_ptr<DnsSdEngine> CreateDnsSdEngine();

} // namespace Platform
