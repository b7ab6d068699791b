#pragma once
// IPv4 stream and datagram sockets, and what the local tables say about this host's
// addresses, interfaces and default route: what the network transport needs of the
// system. Addresses and ports are in host byte order; handles are closed on exec.
//
//   Platform::SocketHandle handle = Platform::OpenSocket(Platform::SocketKind::Stream);
//   if (!Platform::ConnectSocket(handle, 0x7F000001, 51000) &&
//       Platform::LastSocketError() == Platform::SocketError::InProgress) ...
//
// Every call answers failure through its result and leaves the thread's last error for
// LastSocketError; none throws, and none asks for privileges. The host queries read the
// local tables only and never put anything on the network.
//
// Threading: one handle may be used by several threads as the system allows (one
// sending while another receives); the host queries may run on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

using SocketHandle = intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;

enum class SocketKind { Stream, Datagram };

// What the portable code tells apart of a failed call.
enum class SocketError : int32_t {
    None = 0,
    WouldBlock = 1,   // a non-blocking call found nothing to do yet
    InProgress = 2,   // a non-blocking connect has started
    AddressInUse = 3, // bind: the address and port are taken
    Other = 4,
};

// The error of this thread's last failed socket call.
SocketError LastSocketError();

// kInvalidSocket when the system refuses one.
SocketHandle OpenSocket(SocketKind kind);
void CloseSocket(SocketHandle handle);
bool SetSocketBlocking(SocketHandle handle, bool blocking);

// A failed bind leaves the system's error number in errno as well.
bool BindSocket(SocketHandle handle, uint32_t address, uint16_t port);
bool ListenSocket(SocketHandle handle, int32_t backlog);
// The connection's handle (blocking), or kInvalidSocket; the peer's address is 0 when
// it is not IPv4.
SocketHandle AcceptSocket(SocketHandle handle, uint32_t& peerAddress, uint16_t& peerPort);
bool ConnectSocket(SocketHandle handle, uint32_t address, uint16_t port);

// Bytes sent or received, or -1 on failure. Sending never raises a signal for a
// closed peer.
intptr_t SocketSend(SocketHandle handle, const void* data, size_t length);
intptr_t SocketSendTo(SocketHandle handle, uint32_t address, uint16_t port, const void* data, size_t length);
intptr_t SocketReceive(SocketHandle handle, void* buffer, size_t capacity);
intptr_t SocketReceiveFrom(SocketHandle handle, void* buffer, size_t capacity, uint32_t& senderAddress,
                           uint16_t& senderPort);

bool GetSocketLocalName(SocketHandle handle, uint32_t& address, uint16_t& port);

// Options by neutral names; the backend maps them to its own numbers.
inline constexpr int32_t kSocketLevelSocket = 1;
inline constexpr int32_t kSocketLevelTcp = 2;
inline constexpr int32_t kSocketOptionSendBufferSize = 1; // level socket, int32 bytes
inline constexpr int32_t kSocketOptionNoDelay = 2;        // level TCP, int32 0 or 1
// False for a level or option it does not know, or when the system refuses the value.
bool SetSocketOption(SocketHandle handle, int32_t level, int32_t option, const void* value, size_t length);

enum class SocketWait {
    Readable,
    Writable,
    WritableWithoutError, // writable, with no pending error on the socket
};
// 1 when ready, 0 when the time ran out, -1 when the wait failed.
int32_t WaitSocket(SocketHandle handle, SocketWait what, uint64_t timeoutUs);

inline constexpr size_t kMaxSocketsInOneWait = 64;
// Waits until any of `handles` (at most kMaxSocketsInOneWait) can be read; `readable`
// (as long as `handles`) tells which. The count of readable handles, 0 when the time
// ran out, -1 when the wait failed.
int32_t WaitSocketsReadable(std::span<const SocketHandle> handles, uint64_t timeoutUs, std::span<bool> readable);

using HardwareAddress = std::array<uint8_t, 6>;

enum class HostLookup { Found, NotFound, Failed };

// The host's IPv4 addresses in the order the interface table gives them.
bool LocalIPv4Addresses(std::vector<uint32_t>& addresses);
// The interface of the default route (the smallest metric, the first on a tie);
// NotFound when there is no default route.
HostLookup DefaultRouteInterface(std::string& interfaceName);
// The same choice made over the text of a route table in the kernel's format.
HostLookup DefaultRouteInTable(std::string_view routeTable, std::string& interfaceName);
// The hardware address of an interface, or of the interface that holds an IPv4
// address; an interface without one (loopback, tunnels) gives NotFound.
HostLookup InterfaceHardwareAddress(const std::string& interfaceName, HardwareAddress& address);
HostLookup HardwareAddressHolding(uint32_t ipv4Address, HardwareAddress& address);

} // namespace Platform
