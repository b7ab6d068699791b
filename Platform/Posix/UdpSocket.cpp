#include "Platform/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open()
{
    Close();
    mHandle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return IsOpen();
}

void UdpSocket::Close()
{
    if (IsOpen())
        ::close(static_cast<int>(mHandle));
    mHandle = -1;
}

bool UdpSocket::SendTo(std::string_view dottedAddress, uint16_t port, std::span<const uint8_t> bytes)
{
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    if (!IsOpen() || ::inet_pton(AF_INET, std::string(dottedAddress).c_str(), &destination.sin_addr) != 1)
        return false;
    return ::sendto(static_cast<int>(mHandle), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&destination), sizeof destination) ==
           static_cast<ssize_t>(bytes.size());
}

bool UdpSocket::BindLoopback(uint16_t port)
{
    if (!Open())
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(static_cast<int>(mHandle), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    Close();
    return false;
}

uint16_t UdpSocket::GetLocalPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (!IsOpen() || ::getsockname(static_cast<int>(mHandle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool UdpSocket::Receive(std::vector<uint8_t>& datagram, uint32_t timeoutMs)
{
    pollfd ready{static_cast<int>(mHandle), POLLIN, 0};
    int polled;
    do
        polled = ::poll(&ready, 1, static_cast<int>(timeoutMs));
    while (polled < 0 && errno == EINTR);
    if (polled <= 0)
        return false;
    datagram.resize(65536);
    const ssize_t got = ::recv(static_cast<int>(mHandle), datagram.data(), datagram.size(), 0);
    if (got < 0)
        return false;
    datagram.resize(static_cast<size_t>(got));
    return true;
}

} // namespace Platform
