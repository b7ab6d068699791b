#pragma once
// IPv4 datagrams: what the debug output needs to send its text to a receiver on the
// network, and what a receiver (a test, a log viewer) needs to read it.
//
// Threading: a socket is used by one thread at a time.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The dotted text of the host's first IPv4 address; false when it has none.
bool ResolveIPv4(std::string_view hostName, std::string& dottedAddress);

// This computer's name.
std::string LocalHostName();

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    bool IsOpen() const { return mHandle >= 0; }
    void Close();

    // One datagram to the dotted address and port; false when it was not sent.
    bool SendTo(std::string_view dottedAddress, uint16_t port, std::span<const uint8_t> bytes);

    // Opens and binds to the loopback address; port 0 lets the system choose one.
    bool BindLoopback(uint16_t port);
    uint16_t GetLocalPort() const;
    // One datagram, waiting at most timeoutMs; false when none came.
    bool Receive(std::vector<uint8_t>& datagram, uint32_t timeoutMs);

private:
    intptr_t mHandle = -1;
};

} // namespace Platform
