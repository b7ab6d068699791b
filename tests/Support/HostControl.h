#pragma once
// One command on the driver host's control socket, over a connection of its own.
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Paths.h"

namespace TestSupport {

// The host's reply, or empty when it did not answer within `timeoutMs`.
inline std::string HostCommand(const std::string& command, int timeoutMs)
{
    const std::string path = Platform::RuntimeRoot() + "/host/control";
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::string reply;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, command.data(), command.size(), 0) == static_cast<ssize_t>(command.size())) {
        pollfd readable{socket, POLLIN, 0};
        char buffer[4096];
        if (::poll(&readable, 1, timeoutMs) == 1) {
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got > 0)
                reply.assign(buffer, static_cast<size_t>(got));
        }
    }
    ::close(socket);
    return reply;
}

} // namespace TestSupport
