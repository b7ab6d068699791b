/*
 * Installs and removes a systemd unit for a service, sends control requests to a running one, and
 * runs the service itself. A request travels from SendServiceControl over a local socket to Run's
 * poll loop, which checks it against the accepted controls and calls the handler before it
 * answers. Stop signals, power and session events and device changes meet in the same loop, so
 * handler calls come one at a time on Run's thread while the service's main function has a thread
 * of its own. Other threads only queue their events and write to an event descriptor; mLock guards
 * the status, the watches and that descriptor.
 */
#include "Platform/ServiceHost.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/EventLog.h"
#include "Platform/File.h"
#include "Platform/NamedMutex.h"
#include "Platform/Paths.h"
#include "Platform/PowerSessionEvents.h"
#include "Platform/Process.h"
#include "RuntimeFolder.h"
#include "ServiceWire.h"

namespace Platform {

namespace {

constexpr const char* kServiceFolder = "service";
// Bounds how long HandleConnection waits for a connected client's request, since the loop serves
// nothing else during that wait.
constexpr int kRequestTimeoutMs = 1000;

// "KOLDIVANT Obrelle" -> "koldivant-obrelle": what a unit file and a socket may be named.
std::string UnitName(std::string_view serviceName)
{
    std::string unit;
    for (char c : serviceName) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            unit += c;
        else if (c >= 'A' && c <= 'Z')
            unit += static_cast<char>(c - 'A' + 'a');
        else
            unit += '-';
    }
    // An empty name would otherwise give a unit called ".service" and a socket path that is only
    // the folder.
    return unit.empty() ? "service" : unit;
}

std::string UnitFolder()
{
    // A variable that is set but empty counts as unset, so unit paths never start at the root by
    // accident.
    const char* folder = std::getenv(kUnitDirVariable);
    return folder != nullptr && *folder != '\0' ? folder : "/etc/systemd/system";
}

std::string UnitPath(std::string_view serviceName) { return UnitFolder() + "/" + UnitName(serviceName) + ".service"; }

// Callers may pass null when they do not want the reason; the text is then dropped.
void Explain(std::string* problem, std::string text)
{
    if (problem != nullptr)
        *problem = std::move(text);
}

// Whether the unit folder is there to install into; where not, the problem says why.
bool UnitFolderReachable(std::string* problem)
{
    const std::string folder = UnitFolder();
    struct stat info {};
    const bool found = ::stat(folder.c_str(), &info) == 0;
    if (found && S_ISDIR(info.st_mode))
        return true;
    // errno tells something only when stat failed; a path that exists but is a plain file leaves
    // no error to report.
    const std::string reason = found ? "not a folder" : std::strerror(errno);
    Explain(problem, "the unit folder " + folder + " (" + kUnitDirVariable + ") cannot be used: " + reason);
    return false;
}

// Has to give the same path that Run binds, folder and unit name alike, or senders would report a
// running service as absent.
std::string ControlSocketPath(std::string_view serviceName)
{
    return RuntimeRoot() + "/" + kServiceFolder + "/" + UnitName(serviceName);
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing NUL, which the zeroed address already supplies. With
    // Linux's 108-byte sun_path, 107 characters fit and 108 are refused rather than cut short.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    path.copy(address.sun_path, path.size());
    return true;
}

// A unit's command line: quoted, with what systemd would expand escaped.
bool QuoteForUnit(std::string_view text, std::string& quoted)
{
    quoted = "\"";
    for (char c : text) {
        // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
        // negative, compare below 0x20 and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false; // a line break would end the directive and start another
        if (c == '"' || c == '\\')
            quoted += '\\';
        else if (c == '%' || c == '$')
            quoted += c;
        quoted += c;
    }
    quoted += '"';
    return true;
}

bool OneLine(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Sends the code lowest byte first, so 1052 (0x41C) goes out as 1C 04 00 00. A client that has
// already gone loses the answer, and MSG_NOSIGNAL keeps that from raising SIGPIPE in the service.
void Reply(int connection, uint32_t code)
{
    uint8_t bytes[kServiceReplySize];
    for (size_t i = 0; i < kServiceReplySize; ++i)
        bytes[i] = static_cast<uint8_t>(code >> (8 * i));
    (void)::send(connection, bytes, sizeof(bytes), MSG_NOSIGNAL);
}

// Most controls need their bit in the mask the service last gave to SetStatus. Interrogate passes
// with any mask, and so do codes in the user-defined range; other codes are refused.
bool Accepted(uint32_t control, uint32_t mask)
{
    using namespace ServiceControlCode;
    switch (control) {
    case Stop: return (mask & ServiceAccept::Stop) != 0;
    case Pause:
    case Continue: return (mask & ServiceAccept::PauseContinue) != 0;
    case Interrogate: return true;
    case Shutdown: return (mask & ServiceAccept::Shutdown) != 0;
    case PowerEvent: return (mask & ServiceAccept::PowerEvent) != 0;
    case SessionChange: return (mask & ServiceAccept::SessionChange) != 0;
    default: return control >= FirstUserDefined && control <= LastUserDefined;
    }
}

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice, the second time perhaps hitting a descriptor opened since.
class Handle {
public:
    explicit Handle(int fd = -1) : mFd(fd) {}
    ~Handle()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int Get() const { return mFd; }

private:
    int mFd;
};

} // namespace

// Installed means that a regular file stands at the unit's path; whether the service runs plays no
// part.
bool IsServiceInstalled(std::string_view name)
{
    struct stat info {};
    return ::stat(UnitPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Ok means the unit file is in place; nothing is started here. All text is checked before the file
// is touched, so a refused definition leaves an earlier unit as it was.
ServiceManagerStatus InstallService(const ServiceDefinition& definition, std::string* problem)
{
    if (!UnitFolderReachable(problem))
        return ServiceManagerStatus::NoManager;
    const std::string path = CurrentProgramPath();
    std::string program;
    if (path.empty()) {
        Explain(problem, std::string("the program's own path cannot be read from /proc/self/exe: ") + std::strerror(errno));
        return ServiceManagerStatus::Failed;
    }
    if (!QuoteForUnit(path, program)) {
        Explain(problem, "the program's path " + path + " holds a control character, which a unit cannot carry");
        return ServiceManagerStatus::Failed;
    }
    // Both texts are placed on single lines of the unit, where a line break would end the line and
    // let the rest be read as further directives.
    if (!OneLine(definition.displayName) || !OneLine(definition.description)) {
        Explain(problem, "the service's display name or description holds a control character");
        return ServiceManagerStatus::Failed;
    }
    const std::string unit = "[Unit]\n"
                             "Description=" + definition.displayName + "\n"
                             "# " + definition.description + "\n"
                             "\n"
                             "[Service]\n"
                             "Type=simple\n"
                             "ExecStart=" + program + "\n"
                             // The stop request goes to the service alone, which stops what
                             // it started in its own order and waits for it; whatever still
                             // runs once the service has ended is killed.
                             "KillMode=mixed\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=multi-user.target\n";
    // Written beside its place and renamed, so the manager never reads half a unit.
    const std::string unitPath = UnitPath(definition.name);
    if (const int error = ReplaceFileContents(unitPath, unit, {.permissions = 0644, .temporaryPrefix = {}}); error != 0) {
        Explain(problem, unitPath + " cannot be written: " + std::strerror(error));
        return ServiceManagerStatus::Failed;
    }
    return ServiceManagerStatus::Ok;
}

ServiceManagerStatus UninstallService(std::string_view name, std::string* problem)
{
    if (!UnitFolderReachable(problem))
        return ServiceManagerStatus::NoManager;
    const std::string unitPath = UnitPath(name);
    if (::unlink(unitPath.c_str()) == 0)
        return ServiceManagerStatus::Ok;
    // Saved at once, because building the message below may make calls that change errno.
    const int error = errno;
    Explain(problem, unitPath + (error == ENOENT ? " is not there" : " cannot be removed: " + std::string(std::strerror(error))));
    return error == ENOENT ? ServiceManagerStatus::NoService : ServiceManagerStatus::Failed;
}

// Blocks until the service has answered or closed the connection. NoService means no one listens,
// Refused that the service answered with a code other than Done, and Failed covers the remaining
// errors.
ServiceManagerStatus SendServiceControl(std::string_view name, uint32_t control, uint32_t eventType, uint32_t sessionId)
{
    sockaddr_un address;
    if (!FillAddress(ControlSocketPath(name), address))
        return ServiceManagerStatus::Failed;
    Handle socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return ServiceManagerStatus::Failed;
    // ENOENT means there is no socket file; ECONNREFUSED means the file is there but no process
    // listens on it, as after a crash. Both count as a service that is not running.
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return errno == ENOENT || errno == ECONNREFUSED ? ServiceManagerStatus::NoService : ServiceManagerStatus::Failed;
    const auto bytes = EncodeServiceRequest({control, eventType, sessionId});
    // A SOCK_SEQPACKET socket keeps message boundaries, so the 12 bytes arrive as one request and
    // the receiver needs no framing.
    if (::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        return ServiceManagerStatus::Failed;
    // The handler may take its time (a stop detaches every device); the answer comes after it.
    uint8_t reply[kServiceReplySize];
    ssize_t got;
    while ((got = ::recv(socket.Get(), reply, sizeof(reply), 0)) < 0 && errno == EINTR) {
    }
    // Zero bytes means the connection was closed without an answer, as HandleConnection does when
    // a request takes too long to come.
    if (got != static_cast<ssize_t>(sizeof(reply)))
        return ServiceManagerStatus::Failed;
    const uint32_t code = static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
                          static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 24;
    return code == ServiceReply::Done ? ServiceManagerStatus::Ok : ServiceManagerStatus::Refused;
}

bool GetActiveConsoleSession(uint32_t& sessionId)
{
    std::ifstream file("/run/systemd/seats/seat0", std::ios::binary);
    if (!file)
        return false;
    std::string record;
    record.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (record.size() > 65536)
        return false;
    return ParseActiveSession(record, sessionId);
}

ServiceHost::ServiceHost(std::string name) : mName(std::move(name)) {}

ServiceHost::~ServiceHost() = default;

// State and mask change under one lock. The mask is read when a request is about to be delivered,
// so a new one also governs system events that are already queued.
void ServiceHost::SetStatus(ServiceState state, uint32_t controlsAccepted)
{
    std::lock_guard<std::mutex> guard(mLock);
    mState = state;
    mControlsAccepted = controlsAccepted;
}

ServiceState ServiceHost::GetState() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mState;
}

// Does nothing unless Run has published its descriptor. The write stays under mLock because the
// dispatcher clears the handle under the same lock before closing it; otherwise the write could
// reach a closed or reused descriptor.
void ServiceHost::Wake()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mWakeHandle >= 0) {
        const uint64_t one = 1;
        (void)!::write(mWakeHandle, &one, sizeof(one));
    }
}

// Returns 0 when the watch cannot start, and removes its entry again. Later changes are queued
// with the id and reach the handler from Run's loop, not from the callback.
ServiceHost::NotificationId ServiceHost::RegisterDeviceNotification(const InterfaceClass& interfaceClass)
{
    NotificationId id;
    DeviceInterfaceWatch* watch;
    {
        // Released before Start, since the callback goes through Wake, which takes mLock itself.
        std::lock_guard<std::mutex> guard(mLock);
        id = mNextId++;
        watch = mWatches.emplace(id, std::make_unique<DeviceInterfaceWatch>()).first->second.get();
    }
    // Only the registering thread or Unregister touch the entry, so it stays while it starts.
    const bool started = watch->Start({&interfaceClass, 1}, [this, id](const InterfaceClass& changed, const std::string& path, bool arrived) {
        {
            std::lock_guard<std::mutex> guard(mChangesLock);
            mChanges.push_back({id, changed, path, arrived});
        }
        Wake();
    });
    if (!started) {
        UnregisterDeviceNotification(id);
        return 0;
    }
    return id;
}

void ServiceHost::UnregisterDeviceNotification(NotificationId id)
{
    std::unique_ptr<DeviceInterfaceWatch> watch;
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mWatches.find(id);
        if (found == mWatches.end())
            return;
        // Once the entry is gone, Run skips changes still queued under this id. An unknown id has
        // already returned above, so unregistering twice is harmless.
        watch = std::move(found->second);
        mWatches.erase(found);
    }
    // Stopping waits for a report in progress, which takes mLock only for a moment: so
    // not while holding it.
    watch.reset();
}

// What Run sets up and tears down, so every exit path releases it.
struct ServiceHost::Dispatcher {
    explicit Dispatcher(ServiceHost& host) : host(host) {}
    ~Dispatcher()
    {
        // First, while the wake handle it reports through is still open.
        powerSession.Stop();
        {
            // Clearing the handle under mLock waits out a Wake in progress; later calls see -1, so
            // the descriptors can be closed.
            std::lock_guard<std::mutex> guard(host.mLock);
            host.mWakeHandle = -1;
        }
        for (int fd : {wake, signals, listener})
            if (fd >= 0)
                ::close(fd);
        // The path is set only after a successful bind, so a failed start removes no socket here
        // that it did not make.
        if (!socketPath.empty())
            ::unlink(socketPath.c_str());
        if (signalsBlocked)
            ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }

    // Serves one client per call: check who it is, wait for its message, decode, check the mask,
    // deliver, answer. Refusals are answered without calling the handler. Done is sent after the
    // handler returns, and also when it threw, as Deliver swallows that.
    void HandleConnection(const ControlHandler& handler)
    {
        // The listener does not block, so a client that left between poll and accept gives an
        // error here instead of stalling the loop.
        Handle connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.Get() < 0)
            return;
        ucred peer{};
        socklen_t peerSize = sizeof(peer);
        // The kernel supplies these credentials, not the client. Only root and the user the
        // service runs as may send controls.
        if (::getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
            (peer.uid != 0 && peer.uid != ::geteuid())) {
            Reply(connection.Get(), ServiceReply::AccessDenied);
            return;
        }
        // A client that connects and says nothing must not hold up the devices' events.
        pollfd ready{connection.Get(), POLLIN, 0};
        if (::poll(&ready, 1, kRequestTimeoutMs) != 1)
            return;
        // The spare byte makes an overlong message visible: 13 or more bytes arrive as 13 and fail
        // to decode, where a 12-byte buffer would cut them to a valid-looking request.
        uint8_t bytes[kServiceRequestSize + 1];
        const ssize_t got = ::recv(connection.Get(), bytes, sizeof(bytes), MSG_DONTWAIT);
        ServiceWireRequest wire;
        // The sign is tested before the cast to size_t. A client that closed without sending gives
        // 0 bytes, which the decoder refuses.
        if (got < 0 || !DecodeServiceRequest(std::span<const uint8_t>(bytes, static_cast<size_t>(got)), wire) ||
            wire.control == ServiceControlCode::DeviceEvent) { // device events come from the devices only
            Reply(connection.Get(), ServiceReply::BadRequest);
            return;
        }
        if (!Accepts(wire.control)) {
            Reply(connection.Get(), ServiceReply::NotAccepted);
            return;
        }
        ServiceControlRequest request;
        request.control = wire.control;
        request.eventType = wire.eventType;
        request.sessionId = wire.sessionId;
        Deliver(handler, request);
        Reply(connection.Get(), ServiceReply::Done);
    }

    void HandleSignals(const ControlHandler& handler)
    {
        signalfd_siginfo info;
        bool stop = false;
        // Reads until the non-blocking descriptor is empty, so SIGTERM and SIGINT pending together
        // give a single Stop.
        while (::read(signals, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info)))
            stop = true;
        // The system's own stop request is never refused: it would be followed by a kill.
        if (stop) {
            ServiceControlRequest request;
            request.control = ServiceControlCode::Stop;
            Deliver(handler, request);
        }
    }

    // From the power and session watch's thread.
    void QueueSystemEvent(const PowerSessionEvent& event)
    {
        ServiceControlRequest request;
        request.control = event.control;
        request.eventType = event.eventType;
        request.sessionId = event.sessionId;
        {
            std::lock_guard<std::mutex> guard(systemEventsLock);
            // Queued before the wake-up is written, so the loop finds the event when it wakes.
            systemEvents.push_back(request);
        }
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof(one));
    }

    // Taken as the control socket's requests are: what the service does not accept now
    // does not reach it.
    void HandleSystemEvents(const ControlHandler& handler)
    {
        std::vector<ServiceControlRequest> taken;
        {
            std::lock_guard<std::mutex> guard(systemEventsLock);
            // Swapping empties the queue in one short step; handlers then run without the lock,
            // and the watch's thread can go on queuing.
            taken.swap(systemEvents);
        }
        for (const ServiceControlRequest& request : taken)
            if (Accepts(request.control))
                Deliver(handler, request);
    }

    bool Accepts(uint32_t control) const
    {
        // Given back before the handler is called, so that the handler may itself call SetStatus,
        // which takes mLock.
        std::lock_guard<std::mutex> guard(host.mLock);
        return Accepted(control, host.mControlsAccepted);
    }

    static void Deliver(const ControlHandler& handler, const ServiceControlRequest& request)
    {
        try {
            handler(request);
        } catch (...) {
            // The handler is the service's; a failure in it must not end the dispatcher.
        }
    }

    ServiceHost& host;
    int wake = -1;
    int signals = -1;
    int listener = -1;
    std::string socketPath;
    sigset_t previousMask{};
    bool signalsBlocked = false;
    std::mutex systemEventsLock;
    std::vector<ServiceControlRequest> systemEvents;
    PowerSessionWatch powerSession;
};

// Blocks the calling thread until serviceMain has ended. Delivering a Stop does not end the loop:
// the handler has to make serviceMain return. AlreadyRunning and Failed come back before
// serviceMain is started, and Failed leaves its reason in mFailure.
ServiceHost::RunStatus ServiceHost::Run(std::function<void()> serviceMain, ControlHandler handler)
{
    mFailure.clear();
    // What could not be set up, and the system's reason where it gave one.
    const auto failed = [this](std::string what, bool withError = true) {
        mFailure = withError ? what + ": " + std::strerror(errno) : std::move(what);
        return RunStatus::Failed;
    };
    // Declared before the dispatcher and so destroyed after it: the socket file is removed while
    // the lock is still held, and cannot be one that a next instance has just bound.
    NamedMutex single;
    switch (single.Create("Global\\Service-" + UnitName(mName))) {
    case NamedMutexStatus::Created: break;
    case NamedMutexStatus::AlreadyExists: return RunStatus::AlreadyRunning;
    default: return failed("its single-instance lock below the runtime root could not be made", false);
    }
    Dispatcher dispatcher(*this);

    std::string folder;
    if (MakeOwnRuntimeFolder(NameScope::Machine, kServiceFolder, folder) != RuntimeFolderStatus::Ok)
        return failed("the folder of its control socket below the runtime root could not be made", false);
    sockaddr_un address;
    const std::string socketPath = folder + "/" + UnitName(mName);
    if (!FillAddress(socketPath, address))
        return failed("the path of its control socket is too long for a socket: " + socketPath, false);
    dispatcher.listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (dispatcher.listener < 0)
        return failed("its control socket could not be made");
    // The name is ours while we hold the mutex: whatever is there was left by a crash.
    ::unlink(socketPath.c_str());
    if (::bind(dispatcher.listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return failed("its control socket " + socketPath + " could not be bound");
    dispatcher.socketPath = socketPath;
    // The mode is set before listen, and until listen connections are refused, so no client gets
    // in under the wider mode bind may have left.
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(dispatcher.listener, 8) != 0)
        return failed("its control socket " + socketPath + " could not be opened to requests");

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocking comes before signalfd, since an unblocked signal would take its default action and
    // end the process instead of waiting to be read. The call returns its error rather than
    // setting errno, so no system reason is added.
    if (::pthread_sigmask(SIG_BLOCK, &stopSignals, &dispatcher.previousMask) != 0)
        return failed("the stop signals could not be held for it", false);
    dispatcher.signalsBlocked = true;
    dispatcher.signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    dispatcher.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (dispatcher.signals < 0 || dispatcher.wake < 0)
        return failed("the stop signals could not be watched");
    {
        // From here on Wake reaches the loop.
        std::lock_guard<std::mutex> guard(mLock);
        mWakeHandle = dispatcher.wake;
    }
    // Followed from before the start-up, as the control socket's requests are.
    dispatcher.powerSession.Start([&dispatcher](const PowerSessionEvent& event) { dispatcher.QueueSystemEvent(event); },
                                  [this](const std::string& why) {
                                      WriteEventLog(mName, EventLogType::Information,
                                                    "Power and session events will not reach the service: " + why);
                                  });

    std::atomic<bool> mainEnded{false};
    // Threads inherit the blocked stop signals, so only the dispatcher ever takes them.
    std::thread mainThread([&] {
        try {
            serviceMain();
        } catch (...) {
            // Nothing may leave the thread; the service reports its own failures.
        }
        // Set before the write. The other way round, the loop could use up the wake-up, still see
        // false and sleep in poll with nothing left to wake it.
        mainEnded = true;
        const uint64_t one = 1;
        (void)!::write(dispatcher.wake, &one, sizeof(one));
    });

    while (!mainEnded) {
        pollfd waits[] = {{dispatcher.wake, POLLIN, 0}, {dispatcher.signals, POLLIN, 0}, {dispatcher.listener, POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0)
            continue; // interrupted
        // One read resets the counter however many writes came: three events give a single pass.
        // It comes before the queues are emptied, so an event queued later leaves a new wake-up
        // behind.
        if ((waits[0].revents & POLLIN) != 0) {
            uint64_t count;
            (void)!::read(dispatcher.wake, &count, sizeof(count));
        }
        if ((waits[1].revents & POLLIN) != 0)
            dispatcher.HandleSignals(handler);
        if ((waits[2].revents & POLLIN) != 0)
            dispatcher.HandleConnection(handler);
        dispatcher.HandleSystemEvents(handler);
        std::vector<DeviceChange> changes;
        {
            std::lock_guard<std::mutex> guard(mChangesLock);
            changes.swap(mChanges);
        }
        for (const DeviceChange& change : changes) {
            {
                // A registration dropped meanwhile (by an earlier event's handler) hears no more.
                std::lock_guard<std::mutex> guard(mLock);
                // The lock covers only this lookup, as the handler below may register or
                // unregister, and both take mLock.
                if (mWatches.find(change.id) == mWatches.end())
                    continue;
            }
            ServiceControlRequest request;
            request.control = ServiceControlCode::DeviceEvent;
            request.eventType = change.arrived ? DeviceEventType::Arrival : DeviceEventType::RemoveComplete;
            request.interfaceClass = change.interfaceClass;
            request.interfacePath = change.path;
            Dispatcher::Deliver(handler, request);
        }
    }
    // The thread may still be writing to the wake descriptor, which the dispatcher closes on
    // return, and it refers to locals of this function.
    mainThread.join();
    // A stop signal that came too late to matter must not kill the process once unblocked.
    signalfd_siginfo info;
    while (::read(dispatcher.signals, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
    }
    return RunStatus::Stopped;
}

} // namespace Platform
