/*
 * Carries named pipes over Unix-domain sockets. A pipe name is split into scope and component, the
 * scope picks the folder, and the two give the socket address that PipeListener::Create binds and
 * ConnectPipe connects to. Accept and ConnectPipe both end in a PipeConnection, which owns its
 * descriptor and keeps the rest of a message too large for the reader's room. Waiting goes through
 * poll, where an Event can break off a wait on a listener or on several connections. System errors
 * are turned into PipeStatus values on the way out.
 */
#include "Platform/NamedPipe.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "Platform/Event.h"
#include "Platform/Paths.h"
#include "Platform/Posix/RuntimeFolder.h"
#include "Platform/Posix/Descriptor.h"

// A pipe is a Unix-domain socket in a "pipe" folder: the runtime root's for the
// machine's pipes, the session root's for a session's own ("\\.\pipe\Local\..."). It
// is a sequenced packet socket for message mode, a stream socket for byte mode. Socket
// paths are short (108 bytes), and a root can be deep, so the socket is named through
// a descriptor of its folder ("/proc/self/fd/N/name") whenever the plain path is too
// long; that also keeps the folder we checked the one we bind in.

namespace Platform {
namespace {

// Nine characters, matched without regard to case. A name must go on after them to be a pipe name.
constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr std::string_view kLocalPrefix = "Local\\";
constexpr const char* kPipeFolder = "pipe";
// Everyone may connect: a socket is reached by whoever may write it.
constexpr mode_t kSocketMode = 0666;

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// A sequenced packet socket keeps message boundaries, which a stream does not. Both ends must use
// the same mode, since connecting to a socket of the other type fails.
int SocketType(PipeMode mode) { return mode == PipeMode::Message ? SOCK_SEQPACKET : SOCK_STREAM; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, so the result does not depend on the locale; 'P' (80) becomes
        // 'p' (112).
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The scope and name component of a pipe name; an empty component when the name is
// not a pipe name.
std::string_view NameComponent(std::string_view pipeName, NameScope& scope)
{
    // "\\.\pipe\Local\abc" gives the session scope and "abc"; "\\.\pipe\abc" gives the machine
    // scope and "abc". The result is a view into pipeName and lives no longer than it.
    scope = NameScope::Machine;
    if (pipeName.size() <= kPipePrefix.size() || !EqualsIgnoringCase(pipeName.substr(0, kPipePrefix.size()), kPipePrefix))
        return {};
    std::string_view name = pipeName.substr(kPipePrefix.size());
    // The name must be longer than the prefix. A bare "Local\" keeps its backslash and is refused
    // by the check below.
    if (name.size() > kLocalPrefix.size() && EqualsIgnoringCase(name.substr(0, kLocalPrefix.size()), kLocalPrefix)) {
        scope = NameScope::Session;
        name.remove_prefix(kLocalPrefix.size());
    }
    // The component becomes a file name, so it may not lead to another folder. The explicit length
    // of 3 brings the NUL into the set, which a plain literal would end at.
    if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return {};
    return name;
}

PipeStatus FromFolderStatus(RuntimeFolderStatus status)
{
    switch (status) {
    case RuntimeFolderStatus::Ok: return PipeStatus::Ok;
    case RuntimeFolderStatus::Unsafe: return PipeStatus::UnsafeFolder;
    case RuntimeFolderStatus::NoSession: return PipeStatus::NoSessionFolder;
    // Breaks out to the common return, which also serves a value outside the enumeration.
    case RuntimeFolderStatus::Failed: break;
    }
    return PipeStatus::Failed;
}

using Posix::Descriptor;

// The socket address of `name` in the folder at `folderPath`, open as `folderFd`.
bool SocketAddress(const std::string& folderPath, int folderFd, std::string_view name, sockaddr_un& address)
{
    // sun_path has to hold the closing NUL too, so 107 characters fit. A folder path of 100 and a
    // name of 10 make 111, and "/proc/self/fd/7/" with the same name makes 26. The long form works
    // only while folderFd is open, so the caller keeps it open until bind or connect has returned.
    address = {};
    address.sun_family = AF_UNIX;
    std::string path = folderPath + "/" + std::string(name);
    if (path.size() >= sizeof address.sun_path)
        path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + std::string(name);
    // Only a long name gets here, as the descriptor form no longer depends on the folder's depth.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

PipeStatus PipeStatusFromErrno(int error)
{
    // ECONNREFUSED joins ENOENT because a socket file can outlast its server: the name is there
    // but no one listens, which to a client is the same as no pipe.
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN: return PipeStatus::Closed;
    case ENOENT:
    case ECONNREFUSED: return PipeStatus::NotFound;
    default: return PipeStatus::Failed;
    }
}

// Waits until the descriptor is readable: Ok, TimedOut or Failed.
PipeStatus WaitReadable(int fd, uint32_t timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    // poll takes a negative timeout as no limit, so values above INT_MAX, UINT32_MAX among them,
    // wait for as long as it takes.
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(timeoutMs);
    for (;;) {
        const int ready = ::poll(&entry, 1, timeout);
        // A hang-up or an error also counts as ready, so that the recv or accept that follows
        // reports it.
        if (ready > 0)
            return PipeStatus::Ok;
        if (ready == 0)
            return PipeStatus::TimedOut;
        if (errno != EINTR)
            return PipeStatus::Failed;
    }
}

} // namespace

const char* PipeStatusText(PipeStatus status)
{
    switch (status) {
    case PipeStatus::Ok: return "ok";
    case PipeStatus::MoreData: return "more data";
    case PipeStatus::TimedOut: return "timed out";
    case PipeStatus::Closed: return "closed";
    case PipeStatus::NotFound: return "not found";
    case PipeStatus::InvalidName: return "invalid name";
    case PipeStatus::UnsafeFolder: return "unsafe folder";
    case PipeStatus::NoSessionFolder: return "no session folder";
    case PipeStatus::Failed: return "failed";
    }
    return "unknown";
}

bool PipePath(std::string_view pipeName, std::string& path)
{
    // Only works out where the socket would be; it does not look whether a server is there. `path`
    // is left as it was when the answer is false.
    NameScope scope = NameScope::Machine;
    const std::string_view name = NameComponent(pipeName, scope);
    std::string folder;
    if (name.empty() || LocateRuntimeFolder(scope, kPipeFolder, folder) != RuntimeFolderStatus::Ok)
        return false;
    path = folder + "/" + std::string(name);
    return true;
}

// ---- connections ----

PipeConnection::~PipeConnection() { Close(); }

// The source is left with handle -1, so its destructor does not close the descriptor that now
// belongs here. The unread rest of a message moves along with its position.
PipeConnection::PipeConnection(PipeConnection&& other) noexcept
    : mHandle(std::exchange(other.mHandle, -1)),
      mMode(other.mMode),
      mPending(std::move(other.mPending)),
      mPendingRead(std::exchange(other.mPendingRead, 0))
{
}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept
{
    // Without this test a self-move would close the connection and drop its pending bytes.
    if (this != &other) {
        Close();
        mHandle = std::exchange(other.mHandle, -1);
        mMode = other.mMode;
        mPending = std::move(other.mPending);
        mPendingRead = std::exchange(other.mPendingRead, 0);
    }
    return *this;
}

PipeStatus PipeConnection::Read(std::span<uint8_t> into, size_t& got)
{
    // UINT32_MAX skips the poll, and recv itself blocks until something arrives.
    return Read(into, got, UINT32_MAX);
}

PipeStatus PipeConnection::Read(std::span<uint8_t> into, size_t& got, uint32_t timeoutMs)
{
    // In message mode MoreData means the same message goes on. With room for 4, a message of 10
    // comes as 4 with MoreData, 4 with MoreData and 2 with Ok, so a caller reads until Ok to have
    // it whole.
    got = 0;
    if (!IsOpen())
        return PipeStatus::Closed;
    // The rest of an earlier message comes first and without waiting, as those bytes have already
    // left the socket. The timeout plays no part here.
    if (mPendingRead < mPending.size()) {
        got = std::min(into.size(), mPending.size() - mPendingRead);
        std::memcpy(into.data(), mPending.data() + mPendingRead, got);
        mPendingRead += got;
        if (mPendingRead < mPending.size())
            return PipeStatus::MoreData;
        mPending.clear();
        mPendingRead = 0;
        return PipeStatus::Ok;
    }
    // On a timeout nothing has been taken from the socket, so the caller may simply read again.
    if (timeoutMs != UINT32_MAX) {
        const PipeStatus ready = WaitReadable(Fd(mHandle), timeoutMs);
        if (ready != PipeStatus::Ok)
            return ready;
    }
    for (;;) {
        ssize_t size = 0;
        // Byte mode has no boundaries to keep and goes straight to the recv below with size still
        // 0.
        if (mMode == PipeMode::Message) {
            // The whole length of the next message, so that a message larger than the
            // room is kept instead of cut off.
            size = ::recv(Fd(mHandle), nullptr, 0, MSG_PEEK | MSG_TRUNC);
            // A message that fits is left in the socket for the recv below. A larger one is taken
            // whole into mPending, because a packet socket throws away what a short read leaves
            // over.
            if (size > 0 && static_cast<size_t>(size) > into.size()) {
                mPending.resize(static_cast<size_t>(size));
                size = ::recv(Fd(mHandle), mPending.data(), mPending.size(), 0);
                if (size < 0 && errno == EINTR)
                    continue;
                if (size <= 0) {
                    mPending.clear();
                    return size == 0 ? PipeStatus::Closed : PipeStatusFromErrno(errno);
                }
                // Cut to what really arrived, since the size of mPending decides when the message
                // is finished.
                mPending.resize(static_cast<size_t>(size));
                got = std::min(into.size(), mPending.size());
                std::memcpy(into.data(), mPending.data(), got);
                mPendingRead = got;
                return PipeStatus::MoreData;
            }
        }
        // When the peek failed, size stays negative and the recv is skipped, so errno still holds
        // the peek's error for the checks below.
        if (size >= 0)
            size = ::recv(Fd(mHandle), into.data(), into.size(), 0);
        if (size > 0) {
            got = static_cast<size_t>(size);
            return PipeStatus::Ok;
        }
        if (size == 0)
            return PipeStatus::Closed;
        if (errno != EINTR)
            return PipeStatusFromErrno(errno);
    }
}

PipeStatus PipeConnection::Write(std::span<const uint8_t> bytes)
{
    if (!IsOpen())
        return PipeStatus::Closed;
    // A stream may take only part of the bytes at a time; `sent` marks where the next send goes
    // on. The call blocks until all is taken or an error ends it.
    size_t sent = 0;
    do {
        // Without MSG_NOSIGNAL, writing after the peer has closed would raise SIGPIPE, which by
        // default ends the process. This way it comes back as EPIPE and becomes Closed.
        const ssize_t result = ::send(Fd(mHandle), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return PipeStatusFromErrno(errno);
        }
        sent += static_cast<size_t>(result);
        // A packet goes whole or not at all.
        if (mMode == PipeMode::Message && sent != bytes.size())
            return PipeStatus::Failed;
    } while (sent < bytes.size());
    return PipeStatus::Ok;
}

PipeStatus PipeConnection::WriteAvailable(std::span<const uint8_t> bytes, size_t& written)
{
    // Ok does not mean all was written: a full socket also ends with Ok, and the caller compares
    // `written` with the size and sends the rest later. With an error, `written` still tells what
    // went out before it.
    written = 0;
    if (!IsOpen())
        return PipeStatus::Closed;
    while (written < bytes.size()) {
        // MSG_DONTWAIT holds for this call alone, so Read and Write on the same descriptor go on
        // blocking.
        const ssize_t result =
            ::send(Fd(mHandle), bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return PipeStatus::Ok;
            return PipeStatusFromErrno(errno);
        }
        written += static_cast<size_t>(result);
        if (mMode == PipeMode::Message && written != bytes.size())
            return PipeStatus::Failed;
    }
    return PipeStatus::Ok;
}

bool PipeConnection::WaitReady(std::span<const PipeConnection* const> pipes, PipeReadiness readiness, Event* wake,
                               uint32_t timeoutMs, std::vector<bool>& ready)
{
    // Bytes kept in mPending are no longer in the socket and do not make a pipe ready here, so
    // read a message through to Ok before waiting for its pipe. True with no pipe ready means that
    // the time ran out or the event was set.
    ready.assign(pipes.size(), false);
    if (wake != nullptr && !wake->IsValid())
        return false;
    std::vector<pollfd> entries;
    entries.reserve(pipes.size() + 1);
    // The event's kernel handle is its eventfd in this backend; without an event the
    // first entry is ignored.
    entries.push_back(pollfd{wake != nullptr ? static_cast<int>(wake->KernelHandle()) : -1, POLLIN, 0});
    const short events = readiness == PipeReadiness::Readable ? POLLIN : POLLOUT;
    // poll skips an entry with a negative descriptor. Null and closed pipes thus keep their place,
    // entry i + 1 stays the one for pipe i, and they are never reported ready.
    for (const PipeConnection* pipe : pipes)
        entries.push_back(pollfd{pipe != nullptr && pipe->IsOpen() ? Fd(pipe->mHandle) : -1, events, 0});
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(timeoutMs);
    int count;
    do
        count = ::poll(entries.data(), entries.size(), timeout);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return false;
    // The event is used up here, so a later wait does not end on the same signal.
    if (wake != nullptr && entries[0].revents != 0)
        wake->Reset();
    // Hang-ups and errors count as ready too, and the caller's next read or write then learns of
    // them.
    for (size_t i = 0; i < pipes.size(); ++i)
        ready[i] = entries[i + 1].revents != 0;
    return true;
}

bool PipeConnection::GetPeerCredentials(PeerCredentials& out) const
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel recorded these when the connection was made; the peer does not send them and
    // cannot choose them freely.
    if (!IsOpen() || ::getsockopt(Fd(mHandle), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    out.processId = static_cast<uint32_t>(credentials.pid);
    out.userId = credentials.uid;
    out.groupId = credentials.gid;
    return true;
}

bool PipeConnection::IsPeerTrusted() const
{
    PeerCredentials peer;
    // True for root and for the effective user of this process. Credentials that cannot be read
    // give false.
    return GetPeerCredentials(peer) && (peer.userId == 0 || peer.userId == ::geteuid());
}

bool PipeConnection::IsPeerSystemUser() const
{
    PeerCredentials peer;
    if (!GetPeerCredentials(peer))
        return false;
    if (peer.userId == 0)
        return true;
    // The state root belongs to the service's user: only that user writes it.
    struct stat root {};
    // The owner is looked up on each call. If the state root cannot be examined, only root passes.
    return ::stat(StateRoot().c_str(), &root) == 0 && root.st_uid == peer.userId;
}

bool PipeConnection::HasPeerHungUp() const
{
    // A connection that is not open counts as hung up.
    if (!IsOpen())
        return true;
    // POLLRDHUP has to be asked for, while POLLHUP and POLLERR are reported regardless. The
    // timeout of 0 makes this a look, not a wait. Bytes sent before the hang-up may still be
    // waiting to be read.
    pollfd entry{Fd(mHandle), POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

void PipeConnection::Disconnect()
{
    // Ends the traffic but keeps the descriptor, so a thread blocked in Read wakes and finds the
    // stream ended while the descriptor's number cannot yet pass to another file. Close releases
    // it.
    if (IsOpen())
        ::shutdown(Fd(mHandle), SHUT_RDWR);
}

void PipeConnection::Close()
{
    if (IsOpen())
        ::close(Fd(mHandle));
    // The pending bytes go too, or a connection assigned here later would start with the old one's
    // data. A second Close does nothing more.
    mHandle = -1;
    mPending.clear();
    mPendingRead = 0;
}

// ---- listeners ----

PipeListener::~PipeListener() { Close(); }

PipeStatus PipeListener::Create(std::string_view pipeName, PipeMode mode)
{
    // An earlier pipe of this listener ends first, even if creating the new one then fails.
    Close();
    NameScope scope = NameScope::Machine;
    const std::string_view name = NameComponent(pipeName, scope);
    if (name.empty())
        return PipeStatus::InvalidName;
    std::string folder;
    const PipeStatus made = FromFolderStatus(MakeOwnRuntimeFolder(scope, kPipeFolder, folder));
    if (made != PipeStatus::Ok)
        return made;
    // The removal and the mode change below go through this descriptor, so they act on the same
    // folder even if its path is renamed meanwhile.
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    sockaddr_un address{};
    if (folderFd.Get() < 0 || !SocketAddress(folder, folderFd.Get(), name, address))
        return PipeStatus::Failed;
    // Non-blocking, so that Accept does not hang when a client leaves between the poll and the
    // accept.
    Descriptor listener(::socket(AF_UNIX, SocketType(mode) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.Get() < 0)
        return PipeStatus::Failed;
    // A string of its own, because the system calls need a closing NUL that the view does not
    // promise. bind refuses a name that exists, hence the removal before it.
    const std::string nameText(name);
    // What is left under the name belongs to a server of this name that ended.
    if (::unlinkat(folderFd.Get(), nameText.c_str(), 0) != 0 && errno != ENOENT)
        return PipeStatus::Failed;
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return PipeStatus::Failed;
    // bind creates the file with a mode cut down by the umask, so it is set again here. That comes
    // before listen, and until then connections are refused, so no client meets the narrower mode.
    if (::fchmodat(folderFd.Get(), nameText.c_str(), kSocketMode, 0) != 0 || ::listen(listener.Get(), SOMAXCONN) != 0) {
        ::unlinkat(folderFd.Get(), nameText.c_str(), 0);
        return PipeStatus::Failed;
    }
    // The members are set only once everything has succeeded; after a failure the listener stays
    // closed.
    mHandle = listener.Release();
    mMode = mode;
    // The plain path even when the address used the descriptor form, since Close removes the file
    // by it.
    mPath = folder + "/" + nameText;
    return PipeStatus::Ok;
}

PipeStatus PipeListener::Accept(PipeConnection& out, uint32_t timeoutMs, Event* wake)
{
    // With `wake`, TimedOut also stands for the event having been set, so the caller looks at its
    // own reason for waking after such a return.
    if (!IsOpen() || (wake != nullptr && !wake->IsValid()))
        return PipeStatus::Failed;
    if (wake == nullptr) {
        const PipeStatus ready = WaitReadable(Fd(mHandle), timeoutMs);
        if (ready != PipeStatus::Ok)
            return ready;
    } else {
        // The event's kernel handle is its eventfd in this backend.
        pollfd entries[2] = {{static_cast<int>(wake->KernelHandle()), POLLIN, 0}, {Fd(mHandle), POLLIN, 0}};
        const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(timeoutMs);
        int count;
        do
            count = ::poll(entries, 2, timeout);
        while (count < 0 && errno == EINTR);
        if (count < 0)
            return PipeStatus::Failed;
        // If a client is waiting as well, the event is still reset and the client accepted. A
        // caller should therefore check what the event stood for after Ok too.
        if (entries[0].revents != 0)
            wake->Reset();
        if (entries[1].revents == 0)
            return PipeStatus::TimedOut;
    }
    // The accepted socket does not take over the listener's non-blocking mode on Linux, so Read
    // and Write on it block as they expect to.
    const int client = ::accept4(Fd(mHandle), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        // The client that woke us may have gone again already.
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
                   ? PipeStatus::TimedOut
                   : PipeStatus::Failed;
    }
    out = PipeConnection(client, mMode);
    return PipeStatus::Ok;
}

void PipeListener::Close()
{
    // Closing a socket does not remove its file, so the name is taken away here as well. The test
    // keeps a second Close from removing the file of a later server.
    if (!IsOpen())
        return;
    ::unlink(mPath.c_str());
    ::close(Fd(mHandle));
    mHandle = -1;
    mPath.clear();
}

int PipeListener::WaitAny(std::span<PipeListener* const> listeners, uint32_t timeoutMs)
{
    // Answers the index of the first ready listener, the lowest when several are; it accepts
    // nothing, so Accept follows. -1 stands for a timeout, a failed poll, and a null or closed
    // listener in the span, which ends the call before any waiting.
    std::vector<pollfd> entries;
    for (PipeListener* listener : listeners) {
        if (listener == nullptr || !listener->IsOpen())
            return -1;
        entries.push_back(pollfd{Fd(listener->mHandle), POLLIN, 0});
    }
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(timeoutMs);
    int ready;
    do
        ready = ::poll(entries.data(), entries.size(), timeout);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].revents != 0)
            return static_cast<int>(i);
    return -1;
}

PipeStatus ConnectPipe(std::string_view pipeName, PipeMode mode, PipeConnection& out)
{
    // Closed first, so `out` is not open after any failure.
    out.Close();
    NameScope scope = NameScope::Machine;
    const std::string_view name = NameComponent(pipeName, scope);
    if (name.empty())
        return PipeStatus::InvalidName;
    std::string folder;
    const PipeStatus located = FromFolderStatus(LocateRuntimeFolder(scope, kPipeFolder, folder));
    if (located != PipeStatus::Ok)
        return located;
    // O_PATH needs no read permission on the folder itself, and the descriptor is wanted only to
    // name the socket through.
    Descriptor folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0) {
        // No folder yet is no server yet; a folder out of reach is worth saying.
        if (errno == ENOENT)
            return PipeStatus::NotFound;
        ReportRootProblem(RootProblem(scope == NameScope::Machine ? Root::Runtime : Root::Session, folder, "reached", errno));
        return PipeStatus::Failed;
    }
    sockaddr_un address{};
    if (!SocketAddress(folder, folderFd.Get(), name, address))
        return PipeStatus::Failed;
    Descriptor connection(::socket(AF_UNIX, SocketType(mode) | SOCK_CLOEXEC, 0));
    if (connection.Get() < 0)
        return PipeStatus::Failed;
    // No socket file and a file without a listener both come back as NotFound, so a client can
    // tell a server not yet started from other failures.
    if (::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return PipeStatusFromErrno(errno);
    out = PipeConnection(connection.Release(), mode);
    return PipeStatus::Ok;
}

} // namespace Platform
