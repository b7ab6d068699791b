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
#include <sys/eventfd.h>
#include <unistd.h>

#include "DriverHost/ControlServer.h"
#include "DriverHost/DriverHost.h"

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
    std::fprintf(stderr, "usage: koldivant-driver-host [--virtual-clock] [--plug mixer|lcd-left|lcd-right]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    DriverHost::HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--virtual-clock") == 0)
            options.virtualClock = true;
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
