/*
 * Wraps the Linux socket, poll and interface calls for callers that pass IPv4 addresses and ports
 * in host byte order. LastSocketError translates errno, so it has to be read right after the call
 * that failed. A non-blocking connect runs through OpenSocket, SetSocketBlocking, ConnectSocket
 * and then WaitSocket, which shows whether the connection came up. The lookups at the end read the
 * interface list or routing table afresh on each call.
 */
#include "Platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {
namespace {

int Fd(SocketHandle handle) { return static_cast<int>(handle); }

sockaddr_in IPv4(uint32_t address, uint16_t port)
{
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = htons(port);
    name.sin_addr.s_addr = htonl(address);
    return name;
}

// Any family but IPv4 gives address 0, though IPv6 still gives its port. Zeroing first also covers
// a call that filled in no name, as recvfrom does on a connected stream socket: the family is then
// 0 and so are both results.
void ReadIPv4(const sockaddr_storage& name, uint32_t& address, uint16_t& port)
{
    address = 0;
    port = 0;
    if (name.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(name);
        address = ntohl(ipv4.sin_addr.s_addr);
        port = ntohs(ipv4.sin_port);
    } else if (name.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(name).sin6_port);
    }
}

// A signal may cut a call short; the caller asked for the call, not for the signal.
template <class Call>
auto Retried(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

using Clock = std::chrono::steady_clock;

// poll with a deadline in microseconds, resumed after a signal with the time left.
int PollUntil(pollfd* fds, nfds_t count, uint64_t timeoutUs)
{
    // steady_clock keeps the deadline in place when the wall clock is set. Fixing it once, outside
    // the loop, keeps repeated signals from stretching the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeoutUs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        // ppoll takes nanoseconds where poll takes whole milliseconds: with 1.5 s left, tv_sec is
        // 1 and tv_nsec 500000000. Once the deadline has passed, wait stays zero, so ppoll still
        // looks once and returns at once.
        timespec wait{};
        if (left.count() > 0) {
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
        const int polled = ::ppoll(fds, count, &wait, nullptr);
        if (polled >= 0 || errno != EINTR)
            return polled;
    }
}

// Owns the list from getifaddrs, so names and addresses must be copied out before the scope ends.
// Two owners would free the list twice, hence no copying. A failed query leaves read false.
struct InterfaceTable {
    ifaddrs* first = nullptr;
    bool read = false;
    InterfaceTable() { read = ::getifaddrs(&first) == 0; }
    ~InterfaceTable()
    {
        if (first != nullptr)
            ::freeifaddrs(first);
    }
    InterfaceTable(const InterfaceTable&) = delete;
    InterfaceTable& operator=(const InterfaceTable&) = delete;
};

bool Read(const std::string& path, std::string& text)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

} // namespace

SocketError LastSocketError()
{
    switch (errno) {
    case 0: return SocketError::None;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return SocketError::WouldBlock;
    case EINPROGRESS: return SocketError::InProgress;
    case EADDRINUSE: return SocketError::AddressInUse;
    default: return SocketError::Other;
    }
}

SocketHandle OpenSocket(SocketKind kind)
{
    // SOCK_CLOEXEC takes effect with the creation, so a program started by another thread
    // meanwhile cannot inherit the descriptor.
    const int fd = kind == SocketKind::Stream ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                                              : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd < 0 ? kInvalidSocket : fd;
}

void CloseSocket(SocketHandle handle)
{
    // Not retried after a signal: the descriptor is gone either way.
    if (handle >= 0)
        ::close(Fd(handle));
}

bool SetSocketBlocking(SocketHandle handle, bool blocking)
{
    const int flags = ::fcntl(Fd(handle), F_GETFL);
    if (flags < 0)
        return false;
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return wanted == flags || ::fcntl(Fd(handle), F_SETFL, wanted) == 0;
}

bool BindSocket(SocketHandle handle, uint32_t address, uint16_t port)
{
    // A stream port whose last connections linger in TIME_WAIT can be bound again at once,
    // as on the system the callers were written for; a port that a socket holds still
    // cannot. Datagram sockets go without: for them the option would share ports in use.
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(Fd(handle), SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
        const int on = 1;
        ::setsockopt(Fd(handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const sockaddr_in name = IPv4(address, port);
    return ::bind(Fd(handle), reinterpret_cast<const sockaddr*>(&name), sizeof name) == 0;
}

bool ListenSocket(SocketHandle handle, int32_t backlog) { return ::listen(Fd(handle), backlog) == 0; }

// On failure the peer outputs keep their old values. The accepted socket starts out blocking even
// when the listening one is not, since Linux does not pass O_NONBLOCK on.
SocketHandle AcceptSocket(SocketHandle handle, uint32_t& peerAddress, uint16_t& peerPort)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = Retried([&] { return ::accept4(Fd(handle), reinterpret_cast<sockaddr*>(&peer), &length,
                                                  SOCK_CLOEXEC); });
    if (fd < 0)
        return kInvalidSocket;
    ReadIPv4(peer, peerAddress, peerPort);
    return fd;
}

bool ConnectSocket(SocketHandle handle, uint32_t address, uint16_t port)
{
    const sockaddr_in name = IPv4(address, port);
    // A connect cut short by a signal goes on in the background, as a non-blocking one
    // does; it is not started again.
    if (::connect(Fd(handle), reinterpret_cast<const sockaddr*>(&name), sizeof name) == 0)
        return true;
    // LastSocketError then gives InProgress, so the caller can wait with WaitSocket just as after
    // a non-blocking connect.
    if (errno == EINTR)
        errno = EINPROGRESS;
    return false;
}

intptr_t SocketSend(SocketHandle handle, const void* data, size_t length)
{
    // Without MSG_NOSIGNAL, sending on a stream whose peer has closed raises SIGPIPE, which ends
    // the process by default. A stream may take less than length; the result tells how much.
    return Retried([&] { return ::send(Fd(handle), data, length, MSG_NOSIGNAL); });
}

intptr_t SocketSendTo(SocketHandle handle, uint32_t address, uint16_t port, const void* data, size_t length)
{
    const sockaddr_in name = IPv4(address, port);
    return Retried([&] {
        return ::sendto(Fd(handle), data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&name),
                        sizeof name);
    });
}

intptr_t SocketReceive(SocketHandle handle, void* buffer, size_t capacity)
{
    return Retried([&] { return ::recv(Fd(handle), buffer, capacity, 0); });
}

intptr_t SocketReceiveFrom(SocketHandle handle, void* buffer, size_t capacity, uint32_t& senderAddress,
                           uint16_t& senderPort)
{
    sockaddr_storage sender{};
    socklen_t length = sizeof sender;
    const ssize_t got = Retried(
        [&] { return ::recvfrom(Fd(handle), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sender), &length); });
    if (got >= 0)
        ReadIPv4(sender, senderAddress, senderPort);
    return got;
}

bool GetSocketLocalName(SocketHandle handle, uint32_t& address, uint16_t& port)
{
    sockaddr_storage name{};
    socklen_t length = sizeof name;
    address = 0;
    port = 0;
    if (::getsockname(Fd(handle), reinterpret_cast<sockaddr*>(&name), &length) != 0)
        return false;
    ReadIPv4(name, address, port);
    return true;
}

bool SetSocketOption(SocketHandle handle, int32_t level, int32_t option, const void* value, size_t length)
{
    // The caller's level and option numbers are translated, not passed on. Any pair but the two
    // below fails with ENOPROTOOPT, the kernel's own answer to an unknown option.
    int systemLevel;
    int systemOption;
    if (level == kSocketLevelSocket && option == kSocketOptionSendBufferSize) {
        systemLevel = SOL_SOCKET;
        systemOption = SO_SNDBUF;
    } else if (level == kSocketLevelTcp && option == kSocketOptionNoDelay) {
        systemLevel = IPPROTO_TCP;
        systemOption = TCP_NODELAY;
    } else {
        errno = ENOPROTOOPT;
        return false;
    }
    return ::setsockopt(Fd(handle), systemLevel, systemOption, value, static_cast<socklen_t>(length)) == 0;
}

// Returns 1 when ready, 0 when not and -1 on failure. For WritableWithoutError, 0 covers both a
// wait that ran out and a connect that failed.
int32_t WaitSocket(SocketHandle handle, SocketWait what, uint64_t timeoutUs)
{
    // poll skips a negative descriptor and would sit out the whole time for nothing.
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd entry{Fd(handle), static_cast<short>(what == SocketWait::Readable ? POLLIN : POLLOUT), 0};
    const int polled = PollUntil(&entry, 1, timeoutUs);
    if (polled <= 0)
        return polled < 0 ? -1 : 0;
    if ((entry.revents & POLLNVAL) != 0)
        return -1;
    // poll reports POLLERR and POLLHUP unasked, so a plain wait gives 1 for them too; the next
    // send or receive then brings out the error or the end of the stream.
    if (what != SocketWait::WritableWithoutError)
        return 1;
    // A failed connect shows as writable with an error or a hang-up; reading SO_ERROR
    // clears the error, so the hang-up is what still tells on a second look.
    if ((entry.revents & POLLOUT) == 0 || (entry.revents & (POLLERR | POLLHUP)) != 0)
        return 0;
    // Catches an error that arrived after poll had filled in revents.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        return -1;
    return pending == 0 ? 1 : 0;
}

int32_t WaitSocketsReadable(std::span<const SocketHandle> handles, uint64_t timeoutUs, std::span<bool> readable)
{
    if (handles.size() > kMaxSocketsInOneWait || readable.size() < handles.size()) {
        errno = EINVAL;
        return -1;
    }
    pollfd entries[kMaxSocketsInOneWait];
    for (size_t i = 0; i < handles.size(); ++i)
        entries[i] = pollfd{Fd(handles[i]), POLLIN, 0};
    const int polled = PollUntil(entries, handles.size(), timeoutUs);
    int32_t count = 0;
    // Each handle's flag is written even after a timeout or failure, so no old value survives. An
    // error or hang-up counts as readable, because a receive would not block. For one handle idle,
    // one with data and one closed, the flags are false, true, false and the count is 1.
    for (size_t i = 0; i < handles.size(); ++i) {
        // A closed or foreign descriptor answers POLLNVAL: it is not readable.
        readable[i] = polled > 0 && (entries[i].revents & POLLNVAL) == 0 && entries[i].revents != 0;
        count += readable[i] ? 1 : 0;
    }
    return polled < 0 ? -1 : count;
}

bool LocalIPv4Addresses(std::vector<uint32_t>& addresses)
{
    addresses.clear();
    InterfaceTable table;
    if (!table.read)
        return false;
    // An interface may be listed without an address, hence the null test. Loopback is included,
    // and an interface with two IPv4 addresses adds both.
    for (const ifaddrs* entry = table.first; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
            addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr));
    return true;
}

HostLookup DefaultRouteInTable(std::string_view routeTable, std::string& interfaceName)
{
    // Lines of "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", numbers in
    // hexadecimal for the addresses, decimal for the metric; the first line names them.
    interfaceName.clear();
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);
    bool found = false;
    unsigned long bestMetric = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, references, uses;
        unsigned long metric = 0;
        if (!(fields >> name >> destination >> gateway >> flags >> references >> uses >> metric))
            continue;
        // Destination 00000000 marks a default route; 0002A8C0, for one, is a route to a
        // particular network and is passed over.
        if (std::strtoul(destination.c_str(), nullptr, 16) != 0 || destination.empty())
            continue;
        // The lowest metric wins, and on a tie the earlier line stays: eth0 at 100 followed by
        // wlan0 at 600, or at 100, leaves eth0.
        if (!found || metric < bestMetric) {
            found = true;
            bestMetric = metric;
            interfaceName = name;
        }
    }
    return found ? HostLookup::Found : HostLookup::NotFound;
}

HostLookup DefaultRouteInterface(std::string& interfaceName)
{
    interfaceName.clear();
    std::string table;
    if (!Read("/proc/net/route", table))
        return HostLookup::Failed;
    return DefaultRouteInTable(table, interfaceName);
}

HostLookup InterfaceHardwareAddress(const std::string& interfaceName, HardwareAddress& address)
{
    InterfaceTable table;
    if (!table.read)
        return HostLookup::Failed;
    for (const ifaddrs* entry = table.first; entry != nullptr; entry = entry->ifa_next) {
        // An interface's hardware address sits in an AF_PACKET entry of its own, apart from its
        // IPv4 entries. The first such entry with this name settles the result.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || interfaceName != entry->ifa_name)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        HardwareAddress found{};
        // Only an address that fills HardwareAddress exactly is taken. The output is written on
        // Found alone.
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || link->sll_halen != found.size())
            return HostLookup::NotFound;
        std::memcpy(found.data(), link->sll_addr, found.size());
        if (found == HardwareAddress{})
            return HostLookup::NotFound;
        address = found;
        return HostLookup::Found;
    }
    return HostLookup::NotFound;
}

HostLookup HardwareAddressHolding(uint32_t ipv4Address, HardwareAddress& address)
{
    // The IPv4 entry yields just the interface's name; a second pass finds the hardware address by
    // it. holder keeps a copy because the inner block frees the table before
    // InterfaceHardwareAddress reads its own.
    std::string holder;
    {
        InterfaceTable table;
        if (!table.read)
            return HostLookup::Failed;
        for (const ifaddrs* entry = table.first; entry != nullptr && holder.empty(); entry = entry->ifa_next)
            if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
                ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr) == ipv4Address)
                holder = entry->ifa_name;
    }
    if (holder.empty())
        return HostLookup::NotFound;
    return InterfaceHardwareAddress(holder, address);
}

} // namespace Platform
