// The DNS-SD engine on the system's library. The daemon does the multicast, keeps the
// record cache and schedules the queries; the engine only waits on the descriptors of
// its live references and hands each readable one to the library, whose replies it
// turns into answers on the polling thread.
//
// A reference is never deallocated while a poll may be using it: one stopped during a
// poll (from its own callbacks or from another thread) is set aside and let go when the
// poll ends, so the library is never asked to process, or to free inside its own
// reply, a reference that is gone. A stop from another thread also waits for the
// request's callback under way, so its receiver may go once the stop has returned. The
// final exit does the same for every request at once, also while the poll is held up
// inside the library for as long as it likes.
#include "Platform/Posix/DnsSd/DnsSdLibrary.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/DebugOutput.h"
#include "Platform/Time.h"

namespace Platform::Posix {

namespace {

constexpr int32_t kTicksPerSecond = 1000;
// Nothing is scheduled here, so the loop only needs to come round now and then.
constexpr int32_t kIdleTicks = 2 * kTicksPerSecond;
constexpr size_t kMaxNameLength = 255;
// Refusals of our own: a request while the engine exits, a name that is no service's.
constexpr int32_t kRefused = -1;

// The instance label written as DNS names write it: dots and backslashes escaped.
std::string EscapedLabel(const char* label)
{
    std::string out;
    for (const char* c = label; *c != '\0'; ++c) {
        if (*c == '.' || *c == '\\')
            out.push_back('\\');
        out.push_back(*c);
    }
    return out;
}

std::string WithFinalDot(std::string name)
{
    if (name.empty() || name.back() != '.')
        name.push_back('.');
    return name;
}

struct ServiceName {
    std::string instance; // not escaped, as the library takes it
    std::string serviceType;
    std::string domain;
};

// Splits "<instance>.<service>.<protocol>.<domain>" back into what the library resolves.
std::optional<ServiceName> SplitInstanceName(const std::string& name)
{
    ServiceName out;
    size_t i = 0;
    for (; i < name.size() && name[i] != '.'; ++i) {
        if (name[i] != '\\') {
            out.instance.push_back(name[i]);
            continue;
        }
        if (i + 1 >= name.size())
            return std::nullopt;
        const auto digit = [&](size_t at) { return at < name.size() && name[at] >= '0' && name[at] <= '9'; };
        if (digit(i + 1) && digit(i + 2) && digit(i + 3)) {
            const int value = (name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0');
            if (value > 255)
                return std::nullopt;
            out.instance.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.instance.push_back(name[++i]);
        }
    }
    if (out.instance.empty() || i >= name.size())
        return std::nullopt;
    // The service type is the next two labels; they are plain ("_name._tcp").
    const size_t typeStart = i + 1;
    const size_t firstDot = name.find('.', typeStart);
    const size_t secondDot = firstDot == std::string::npos ? firstDot : name.find('.', firstDot + 1);
    if (secondDot == std::string::npos || secondDot + 1 >= name.size() || firstDot == typeStart ||
        secondDot == firstDot + 1)
        return std::nullopt;
    out.serviceType = name.substr(typeStart, secondDot + 1 - typeStart);
    out.domain = WithFinalDot(name.substr(secondDot + 1));
    return out;
}

class LibraryEngine final : public DnsSdEngine {
public:
    // Without a library, `missingReason` says why; the engine then refuses everything.
    LibraryEngine(const DnsSdLibrary* library, std::string missingReason)
        : mLibrary(library),
          mMissingReason(std::move(missingReason)),
          mWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          mStartMs(MonotonicMilliseconds())
    {
    }

    ~LibraryEngine() override
    {
        FinalExit();
        if (mWake >= 0)
            ::close(mWake);
    }

    int32_t Init(uint32_t) override
    {
        // The daemon keeps the record cache. Whether it can be reached shows only when a
        // request is made, so one is made and let go: without a daemon the engine refuses.
        if (mLibrary == nullptr) {
            WriteDebugOutput("DNS-SD engine: no discovery: " + mMissingReason + "\n");
            return kDnsSdLibraryMissing;
        }
        if (mWake < 0)
            return kRefused;
        DnsSdHandle probe = nullptr;
        const int32_t result =
            mLibrary->browse(&probe, 0, "_services._dns-sd._udp.", "local.", IgnoreBrowseReply, nullptr);
        if (result != 0)
            return result;
        mLibrary->deallocate(probe);
        return 0;
    }

    // The daemon follows the interfaces and the DNS configuration itself.
    void SetupInterfaces() override {}

    int32_t Execute() override
    {
        return static_cast<int32_t>(static_cast<uint32_t>(TimeNow()) + static_cast<uint32_t>(kIdleTicks));
    }

    int32_t TimeNow() override
    {
        // From the engine's start, so the count stays far from its wrap.
        return static_cast<int32_t>(static_cast<uint32_t>(MonotonicMilliseconds() - mStartMs));
    }

    int32_t TicksPerSecond() override { return kTicksPerSecond; }

    int32_t Poll(uint32_t timeoutMs) override;

    void ReportBusy() override
    {
        WriteDebugOutput("DNS-SD engine: the event loop has found work due on every pass for a second\n");
    }

    int32_t StartBrowse(const std::string& serviceType, const std::string& domain, DnsSdBrowseCallback* callback,
                        uint64_t& browse) override;
    void StopBrowse(uint64_t browse) override { Stop(browse); }
    int32_t StartResolve(const std::string& instanceName, uint32_t interfaceIndex, DnsSdResolveCallback* callback,
                         uint64_t& resolve) override;
    void StopResolve(uint64_t resolve) override { Stop(resolve); }

    void StartExit() override
    {
        {
            std::lock_guard lock(mLock);
            mExiting = true;
        }
        // The loop sees the exit at its next pass: no need to sit out the poll.
        Wake();
    }

    bool IsExiting() override
    {
        std::lock_guard lock(mLock);
        return mExiting;
    }

    // The daemon sends whatever goodbyes there are; we announce nothing.
    bool MayExitNow() override { return true; }

    void FinalExit() override
    {
        std::vector<DnsSdHandle> handles;
        std::map<uint64_t, std::unique_ptr<Request>> live;
        std::vector<std::unique_ptr<Request>> retired;
        {
            std::unique_lock lock(mLock);
            mExiting = true;
            mFinished = true;
            for (auto& [id, request] : mLive)
                request->stopped = true;
            if (mPolling) {
                // The poll under way may be held up inside the library, on a reference
                // it gathered, and a reply it runs may still use its request: both go
                // when the poll ends, and no reply calls back from now on.
                for (auto& [id, request] : mLive) {
                    RetireLocked(request->main);
                    RetireLocked(request->address);
                    mRetiredRequests.push_back(std::move(request));
                }
                mLive.clear();
                Wake();
                // A callback under way has its receiver in hand: none runs once this
                // has returned. From a callback itself there is nothing to wait for.
                if (std::this_thread::get_id() != mPollingThread)
                    mCallbackEnded.wait(lock, [this] { return mInCallback == 0; });
                return;
            }
            live.swap(mLive);
            retired.swap(mRetiredRequests);
            handles.swap(mRetiredHandles);
        }
        for (auto& [id, request] : live) {
            if (request->main != nullptr)
                handles.push_back(request->main);
            if (request->address != nullptr)
                handles.push_back(request->address);
        }
        for (DnsSdHandle handle : handles)
            mLibrary->deallocate(handle);
    }

private:
    struct Request {
        LibraryEngine* engine = nullptr;
        uint64_t id = 0;
        DnsSdBrowseCallback* browseCallback = nullptr;
        DnsSdResolveCallback* resolveCallback = nullptr;
        uint32_t interfaceIndex = 0;
        // Under the engine's lock.
        DnsSdHandle main = nullptr;
        DnsSdHandle address = nullptr;
        bool stopped = false;
        // A resolve's progress; only the polling thread touches it.
        bool haveService = false;
        bool haveAddress = false;
        std::string hostName;
        uint16_t port = 0;
        uint32_t ipv4Address = 0;
        std::vector<uint8_t> txt;
    };

    static void IgnoreBrowseReply(void*, uint32_t, uint32_t, int32_t, const char*, const char*, const char*) {}
    static void OnBrowseReply(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                              const char* instance, const char* serviceType, const char* domain);
    static void OnResolveReply(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                               const char* hostName, uint16_t portNetworkOrder, uint16_t txtLength,
                               const unsigned char* txt);
    static void OnAddressReply(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                               uint16_t dataLength, const void* data);

    int32_t Begin(std::unique_ptr<Request> request, DnsSdHandle handle, uint64_t& id);
    void Stop(uint64_t id);
    // The callback of `request` unless it was stopped, marked as under way (under the
    // lock); EndCallback clears the mark and wakes a stop that waits for it.
    template <class Callback>
    Callback* BeginCallback(const Request& request, Callback* Request::*which);
    void EndCallback();
    // Ends the mark however the callback leaves.
    struct CallbackEnd {
        LibraryEngine& engine;
        ~CallbackEnd() { engine.EndCallback(); }
    };
    void DeliverResolve(Request& request);
    // Sets a handle aside for the end of the poll; under the lock.
    void RetireLocked(DnsSdHandle handle)
    {
        if (handle != nullptr)
            mRetiredHandles.push_back(handle);
    }
    void Wake()
    {
        const uint64_t one = 1;
        // A wake already pending does as well: the counter only has to be non-zero.
        [[maybe_unused]] const ssize_t written = ::write(mWake, &one, sizeof one);
    }

    const DnsSdLibrary* const mLibrary;
    const std::string mMissingReason;
    const int mWake;
    const uint64_t mStartMs;

    std::mutex mLock;
    std::condition_variable mCallbackEnded;
    uint64_t mNextId = 1;
    bool mPolling = false;
    std::thread::id mPollingThread;
    // The request whose callback runs on the polling thread now, 0 for none.
    uint64_t mInCallback = 0;
    bool mExiting = false;
    bool mFinished = false;
    std::map<uint64_t, std::unique_ptr<Request>> mLive;
    std::vector<std::unique_ptr<Request>> mRetiredRequests;
    std::vector<DnsSdHandle> mRetiredHandles;
};

int32_t LibraryEngine::StartBrowse(const std::string& serviceType, const std::string& domain,
                                   DnsSdBrowseCallback* callback, uint64_t& browse)
{
    if (mLibrary == nullptr || callback == nullptr || IsExiting())
        return kRefused;
    auto request = std::make_unique<Request>();
    request->engine = this;
    request->browseCallback = callback;
    DnsSdHandle handle = nullptr;
    // No reply runs before the handle is polled, so the request can be filed afterwards.
    const int32_t result =
        mLibrary->browse(&handle, 0, serviceType.c_str(), domain.c_str(), OnBrowseReply, request.get());
    if (result != 0)
        return result;
    return Begin(std::move(request), handle, browse);
}

int32_t LibraryEngine::StartResolve(const std::string& instanceName, uint32_t interfaceIndex,
                                    DnsSdResolveCallback* callback, uint64_t& resolve)
{
    if (mLibrary == nullptr || callback == nullptr || IsExiting())
        return kRefused;
    const std::optional<ServiceName> name = SplitInstanceName(instanceName);
    if (!name)
        return kRefused;
    auto request = std::make_unique<Request>();
    request->engine = this;
    request->resolveCallback = callback;
    request->interfaceIndex = interfaceIndex;
    DnsSdHandle handle = nullptr;
    const int32_t result = mLibrary->resolve(&handle, interfaceIndex, name->instance.c_str(),
                                             name->serviceType.c_str(), name->domain.c_str(), OnResolveReply,
                                             request.get());
    if (result != 0)
        return result;
    return Begin(std::move(request), handle, resolve);
}

int32_t LibraryEngine::Begin(std::unique_ptr<Request> request, DnsSdHandle handle, uint64_t& id)
{
    std::unique_lock lock(mLock);
    if (mFinished) {
        lock.unlock();
        mLibrary->deallocate(handle);
        return kRefused;
    }
    request->id = mNextId++;
    request->main = handle;
    id = request->id;
    mLive.emplace(id, std::move(request));
    // A poll under way waits on the descriptors it gathered; it has to gather again.
    if (mPolling)
        Wake();
    return 0;
}

void LibraryEngine::Stop(uint64_t id)
{
    std::unique_lock lock(mLock);
    const auto it = mLive.find(id);
    if (it == mLive.end())
        return;
    std::unique_ptr<Request> request = std::move(it->second);
    mLive.erase(it);
    request->stopped = true;
    if (mPolling) {
        RetireLocked(request->main);
        RetireLocked(request->address);
        mRetiredRequests.push_back(std::move(request));
        Wake();
        // From the request's own callback (or another's) the stop cannot wait for it;
        // from any other thread it does, so no callback runs once it has returned.
        if (std::this_thread::get_id() != mPollingThread)
            mCallbackEnded.wait(lock, [this, id] { return mInCallback != id; });
        return;
    }
    lock.unlock();
    if (request->main != nullptr)
        mLibrary->deallocate(request->main);
    if (request->address != nullptr)
        mLibrary->deallocate(request->address);
}

int32_t LibraryEngine::Poll(uint32_t timeoutMs)
{
    struct Watched {
        Request* request;
        DnsSdHandle handle;
    };
    std::vector<pollfd> descriptors;
    std::vector<Watched> watched;
    {
        std::lock_guard lock(mLock);
        if (mFinished)
            return kRefused;
        mPolling = true;
        mPollingThread = std::this_thread::get_id();
        descriptors.push_back({mWake, POLLIN, 0});
        for (auto& [id, request] : mLive) {
            for (DnsSdHandle handle : {request->main, request->address}) {
                if (handle == nullptr)
                    continue;
                descriptors.push_back({mLibrary->descriptor(handle), POLLIN, 0});
                watched.push_back({request.get(), handle});
            }
        }
    }

    int32_t result = 0;
    const int ready = ::poll(descriptors.data(), descriptors.size(),
                             static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX)));
    if (ready < 0 && errno != EINTR)
        result = errno;
    if (ready > 0) {
        if (descriptors[0].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(mWake, &count, sizeof count);
        }
        for (size_t n = 0; n < watched.size(); ++n) {
            if ((descriptors[n + 1].revents & (POLLIN | POLLERR | POLLHUP)) == 0)
                continue;
            const Watched& w = watched[n];
            {
                std::lock_guard lock(mLock);
                // Stopped meanwhile, or its address query replaced: it waits to be let go.
                if (w.request->stopped || (w.handle != w.request->main && w.handle != w.request->address))
                    continue;
            }
            const int32_t processed = mLibrary->process(w.handle);
            if (processed != 0) {
                // The daemon's connection broke: drop the reference so that it does not
                // keep the poll spinning on a descriptor that stays readable.
                std::lock_guard lock(mLock);
                if (w.request->main == w.handle)
                    w.request->main = nullptr;
                else if (w.request->address == w.handle)
                    w.request->address = nullptr;
                else
                    continue;
                RetireLocked(w.handle);
                result = processed;
            }
        }
    }

    std::vector<DnsSdHandle> handles;
    std::vector<std::unique_ptr<Request>> requests;
    {
        std::lock_guard lock(mLock);
        mPolling = false;
        handles.swap(mRetiredHandles);
        requests.swap(mRetiredRequests);
    }
    for (DnsSdHandle handle : handles)
        mLibrary->deallocate(handle);
    return result;
}

void LibraryEngine::OnBrowseReply(void* context, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                                  const char* instance, const char* serviceType, const char* domain)
{
    auto* request = static_cast<Request*>(context);
    if (error != 0 || instance == nullptr || serviceType == nullptr || domain == nullptr || *instance == '\0')
        return;
    DnsSdBrowseAnswer answer;
    answer.add = (flags & kDnsSdReplyFlagAdd) != 0;
    answer.interfaceIndex = interfaceIndex;
    answer.instanceName = EscapedLabel(instance) + "." + WithFinalDot(serviceType) + WithFinalDot(domain);
    if (answer.instanceName.size() > kMaxNameLength)
        return;
    LibraryEngine& engine = *request->engine;
    DnsSdBrowseCallback* callback = engine.BeginCallback(*request, &Request::browseCallback);
    if (callback == nullptr)
        return;
    const CallbackEnd end{engine};
    callback->OnBrowseAnswer(answer);
}

void LibraryEngine::OnResolveReply(void* context, uint32_t, uint32_t interfaceIndex, int32_t error,
                                   const char* hostName, uint16_t portNetworkOrder, uint16_t txtLength,
                                   const unsigned char* txt)
{
    auto* request = static_cast<Request*>(context);
    LibraryEngine& engine = *request->engine;
    if (error != 0 || hostName == nullptr || *hostName == '\0')
        return;
    request->haveService = true;
    request->port = ntohs(portNetworkOrder);
    request->txt.assign(txt, txt == nullptr ? txt : txt + txtLength);

    bool asking = false;
    {
        std::lock_guard lock(engine.mLock);
        if (request->stopped)
            return;
        asking = request->address != nullptr && request->hostName == hostName;
    }
    if (!asking) {
        // A new host (or the first): its address is asked for afresh.
        request->hostName = hostName;
        request->haveAddress = false;
        DnsSdHandle query = nullptr;
        const uint32_t where = interfaceIndex != 0 ? interfaceIndex : request->interfaceIndex;
        if (engine.mLibrary->queryAddress(&query, where, hostName, OnAddressReply, request) != 0)
            return;
        std::lock_guard lock(engine.mLock);
        if (request->stopped) {
            engine.RetireLocked(query);
            return;
        }
        engine.RetireLocked(request->address);
        request->address = query;
    }
    if (request->haveAddress)
        engine.DeliverResolve(*request);
}

void LibraryEngine::OnAddressReply(void* context, uint32_t flags, uint32_t, int32_t error, uint16_t dataLength,
                                   const void* data)
{
    auto* request = static_cast<Request*>(context);
    if (error != 0 || (flags & kDnsSdReplyFlagAdd) == 0 || dataLength != 4 || data == nullptr)
        return;
    uint32_t address = 0;
    std::memcpy(&address, data, sizeof address);
    request->ipv4Address = ntohl(address);
    request->haveAddress = true;
    if (request->haveService)
        request->engine->DeliverResolve(*request);
}

void LibraryEngine::DeliverResolve(Request& request)
{
    DnsSdResolveAnswer answer;
    answer.family = DnsSdResolveAnswer::Family::kIPv4;
    answer.ipv4Address = request.ipv4Address;
    answer.port = request.port;
    answer.txt = request.txt;
    DnsSdResolveCallback* callback = BeginCallback(request, &Request::resolveCallback);
    if (callback == nullptr)
        return;
    const CallbackEnd end{*this};
    callback->OnResolveAnswer(request.id, answer);
}

template <class Callback>
Callback* LibraryEngine::BeginCallback(const Request& request, Callback* Request::*which)
{
    std::lock_guard lock(mLock);
    if (request.stopped)
        return nullptr;
    mInCallback = request.id;
    return request.*which;
}

void LibraryEngine::EndCallback()
{
    {
        std::lock_guard lock(mLock);
        mInCallback = 0;
    }
    mCallbackEnded.notify_all();
}

} // namespace

std::unique_ptr<DnsSdEngine> MakeDnsSdEngine(const DnsSdLibrary& library)
{
    return std::make_unique<LibraryEngine>(&library, std::string());
}

std::unique_ptr<DnsSdEngine> MakeDnsSdEngineWithoutLibrary(std::string reason)
{
    return std::make_unique<LibraryEngine>(nullptr, std::move(reason));
}

} // namespace Platform::Posix

namespace Platform {

std::unique_ptr<DnsSdEngine> CreateDnsSdEngine()
{
    // The library is loaded only here, when a discovery starts.
    std::string reason;
    if (const Posix::DnsSdLibrary* library = Posix::SystemDnsSdLibrary(reason))
        return Posix::MakeDnsSdEngine(*library);
    return Posix::MakeDnsSdEngineWithoutLibrary(std::move(reason));
}

} // namespace Platform
