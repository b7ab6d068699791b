// koldivant-driver-host: hosts the driver in user mode. It loads the driver, plugs
// the simulated products asked for on the command line, publishes their device
// interfaces under the runtime root and serves them until it is told to quit (the
// control socket's "quit", SIGINT or SIGTERM).
//
//   koldivant-driver-host [--virtual-clock] [--plug mixer|lcd-left|lcd-right]...
//
// "ready" on stdout tells that every interface asked for is published and the control
// socket listens.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include "DriverHost/ControlServer.h"
#include "DriverHost/DriverHost.h"
#include "Platform/Posix/UnixSocket.h"

namespace {

int gWake = -1;

void Wake()
{
    const uint64_t one = 1;
    while (::write(gWake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void OnSignal(int) { Wake(); }

int Usage()
{
    std::fprintf(stderr, "usage: koldivant-driver-host [--virtual-clock] [--demo] [--plug mixer|lcd-left|lcd-right]...\n"
                         "       koldivant-driver-host --send <command words>...\n");
    return 2;
}

// Sends one command to the running host and prints its reply. No deadline: the host
// answers every command, and the connection ends if it goes away.
int Send(int argc, char** argv)
{
    std::string command;
    for (int i = 0; i < argc; ++i)
        command += (i == 0 ? "" : " ") + std::string(argv[i]);
    const std::string path = DriverHost::ControlServer::DefaultPath();
    const int socket = Platform::Posix::ConnectPacketSocket(path);
    if (socket < 0) {
        std::fprintf(stderr, "koldivant-driver-host: no driver host listens on %s (%s)\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::vector<uint8_t> bytes(command.begin(), command.end());
    std::vector<uint8_t> reply;
    std::vector<int> descriptors;
    const bool answered = Platform::Posix::SendPacket(socket, bytes, {}) &&
                          Platform::Posix::ReceivePacket(socket, 1 << 16, 0, reply, descriptors) ==
                              Platform::Posix::ReceiveResult::Message;
    ::close(socket);
    if (!answered) {
        std::fprintf(stderr, "koldivant-driver-host: the driver host on %s did not answer\n", path.c_str());
        return 1;
    }
    const std::string text(reply.begin(), reply.end());
    std::printf("%s\n", text.c_str());
    return text.rfind("ok", 0) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--send") == 0)
        return argc > 2 ? Send(argc - 2, argv + 2) : Usage();

    DriverHost::HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--virtual-clock") == 0)
            options.virtualClock = true;
        else if (std::strcmp(argv[i], "--demo") == 0)
            options.demo = true;
        else if (std::strcmp(argv[i], "--plug") == 0 && i + 1 < argc)
            options.plugAtStart.push_back(argv[++i]);
        else
            return Usage();
    }

    gWake = ::eventfd(0, EFD_CLOEXEC);
    struct sigaction action{};
    action.sa_handler = &OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    int result = 0;
    {
        DriverHost::DriverHost host(options);
        if (!host.Start())
            return 1;
        DriverHost::ControlServer control([&host](const std::string& command) { return host.Execute(command); },
                                          &Wake);
        if (!control.Start(DriverHost::ControlServer::DefaultPath())) {
            std::fprintf(stderr, "driver host: cannot open the control socket\n");
            result = 1;
        } else {
            std::printf("ready\n");
            std::fflush(stdout);
            pollfd wake{gWake, POLLIN, 0};
            while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
            }
        }
        control.Stop();
        host.Shutdown();
    }
    ::close(gWake);
    return result;
}
