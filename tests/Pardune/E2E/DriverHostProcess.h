#pragma once
// The driver host with one simulated mixer plugged in, started for a test and ended
// with it, and its control socket.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Paths.h"

extern char** environ;

namespace TestSupport {

class DriverHostProcess {
public:
    DriverHostProcess()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const char* argv[] = {DRIVER_HOST_PROGRAM, "--plug", "mixer", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawn(&mPid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        mOutput = out[0];
        mReady = ReadLine(10000) == "ready";
    }
    ~DriverHostProcess()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            int status = 0;
            ::waitpid(mPid, &status, 0);
        }
        if (mOutput >= 0)
            ::close(mOutput);
    }
    DriverHostProcess(const DriverHostProcess&) = delete;
    DriverHostProcess& operator=(const DriverHostProcess&) = delete;

    bool IsReady() const { return mReady; }

    // One command on the control socket; its reply, or empty.
    std::string Command(const std::string& command)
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
            if (::poll(&readable, 1, 10000) == 1) {
                const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
                if (got > 0)
                    reply.assign(buffer, static_cast<size_t>(got));
            }
        }
        ::close(socket);
        return reply;
    }

private:
    std::string ReadLine(int timeoutMs)
    {
        std::string line;
        pollfd readable{mOutput, POLLIN, 0};
        char c;
        while (::poll(&readable, 1, timeoutMs) == 1 && ::read(mOutput, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }

    pid_t mPid = -1;
    int mOutput = -1;
    bool mReady = false;
};

} // namespace TestSupport
