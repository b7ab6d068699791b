/*
 * Resolves host names to IPv4 text and keeps one datagram socket handle over the shared socket
 * calls. Open or BindLoopback must succeed before SendTo, GetLocalPort or Receive can; both close
 * the handle held before making a new one, and the destructor closes the last.
 */
#include "Platform/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Sockets.h"

namespace Platform {

bool ResolveIPv4(std::string_view hostName, std::string& dottedAddress)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(std::string(hostName).c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (ok)
        dottedAddress = text;
    return ok;
}

std::string LocalHostName()
{
    char name[256] = {};
    // The size given leaves out the last byte, which stays zero and ends the name even when
    // gethostname cuts it without a terminator.
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open()
{
    Close();
    mHandle = OpenSocket(SocketKind::Datagram);
    return IsOpen();
}

void UdpSocket::Close()
{
    CloseSocket(mHandle);
    mHandle = kInvalidSocket;
}

bool UdpSocket::SendTo(std::string_view dottedAddress, uint16_t port, std::span<const uint8_t> bytes)
{
    in_addr destination{};
    if (!IsOpen() || ::inet_pton(AF_INET, std::string(dottedAddress).c_str(), &destination) != 1)
        return false;
    // inet_pton leaves the address in network byte order, hence the ntohl. A datagram sent short
    // counts as a failure.
    return SocketSendTo(mHandle, ntohl(destination.s_addr), port, bytes.data(), bytes.size()) ==
           static_cast<intptr_t>(bytes.size());
}

bool UdpSocket::BindLoopback(uint16_t port)
{
    if (!Open())
        return false;
    if (BindSocket(mHandle, INADDR_LOOPBACK, port))
        return true;
    Close();
    return false;
}

uint16_t UdpSocket::GetLocalPort() const
{
    uint32_t address = 0;
    uint16_t port = 0;
    if (!IsOpen() || !GetSocketLocalName(mHandle, address, port))
        return 0;
    return port;
}

bool UdpSocket::Receive(std::vector<uint8_t>& datagram, uint32_t timeoutMs)
{
    // Widened before the multiplication: 5000000 ms becomes 5000000000, which 32 bits cannot hold.
    if (!IsOpen() || WaitSocket(mHandle, SocketWait::Readable, uint64_t{timeoutMs} * 1000) != 1)
        return false;
    // UDP's 16-bit length field ends at 65535, so no datagram is cut here.
    datagram.resize(65536);
    const intptr_t got = SocketReceive(mHandle, datagram.data(), datagram.size());
    if (got < 0)
        return false;
    datagram.resize(static_cast<size_t>(got));
    return true;
}

} // namespace Platform
