#pragma once
// Runs the driver host program for a test: started in the test's roots, ready once
// it says so, commanded through its control socket, and stopped (and reaped) with
// the test. Every wait is bounded.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Posix/UnixSocket.h"

extern char** environ;

namespace DriverHostTest {

class HostProcess {
public:
    explicit HostProcess(std::vector<std::string> arguments)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> all{DRIVER_HOST_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        mOutput = pipeFds[0];
    }

    ~HostProcess()
    {
        if (mControl >= 0)
            ::close(mControl);
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            if (!WaitExit(10'000)) {
                ::kill(mPid, SIGKILL);
                WaitExit(10'000);
            }
        }
        if (mOutput >= 0)
            ::close(mOutput);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Waits for "ready" (or the host's end) at most `timeoutMs`.
    bool WaitReady(int timeoutMs = 10'000)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{mOutput, POLLIN, 0};
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            if (::poll(&fd, 1, left > 0 ? left : 0) <= 0)
                continue;
            char c;
            if (::read(mOutput, &c, 1) != 1)
                return false;
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            if (line == "ready")
                return true;
            line.clear();
        }
        return false;
    }

    // One control command and its reply; empty when the host did not answer.
    std::string Command(const std::string& command)
    {
        if (mControl < 0)
            mControl = Platform::Posix::ConnectPacketSocket(Platform::RuntimeRoot() + "/host/control");
        if (mControl < 0)
            return {};
        const std::vector<uint8_t> bytes(command.begin(), command.end());
        if (!Platform::Posix::SendPacket(mControl, bytes, {}))
            return {};
        pollfd fd{mControl, POLLIN, 0};
        if (::poll(&fd, 1, 30'000) != 1)
            return {};
        std::vector<uint8_t> reply;
        std::vector<int> descriptors;
        if (Platform::Posix::ReceivePacket(mControl, 1 << 16, 0, reply, descriptors) != Platform::Posix::ReceiveResult::Message)
            return {};
        return std::string(reply.begin(), reply.end());
    }

    pid_t Pid() const { return mPid; }

    // The exit code once the host ended within `timeoutMs`, else -1.
    int WaitExitCode(int timeoutMs)
    {
        return WaitExit(timeoutMs) ? mExitCode : -1;
    }

private:
    bool WaitExit(int timeoutMs)
    {
        if (mPid <= 0)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                mPid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            ::usleep(2'000);
        }
    }

    pid_t mPid = -1;
    int mOutput = -1;
    int mControl = -1;
    int mExitCode = -1;
};

} // namespace DriverHostTest
