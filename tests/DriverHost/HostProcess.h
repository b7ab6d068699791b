#pragma once
// Runs the driver host program for a test: started in the test's roots, ready once
// it says so, commanded through its control socket, and stopped (and reaped) with
// the test. Every wait is bounded.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Posix/UnixSocket.h"
#include "tests/Support/SpawnedProgram.h"

namespace DriverHostTest {

class HostProcess {
public:
    explicit HostProcess(std::vector<std::string> arguments) : mProgram(WithProgram(std::move(arguments))) {}

    ~HostProcess()
    {
        if (mControl >= 0)
            ::close(mControl);
        mProgram.Signal(SIGTERM);
        if (mProgram.WaitExit(10'000) < 0) {
            mProgram.Signal(SIGKILL);
            mProgram.WaitExit(10'000);
        }
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Waits for "ready" (or the host's end) at most `timeoutMs`.
    bool WaitReady(int timeoutMs = 10'000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (mProgram.ReadLine(line, std::max(0, int(left.count()))) != TestSupport::SpawnedProgram::LineEnd::Newline)
                return false;
            if (line == "ready")
                return true;
        }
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

    pid_t Pid() const { return mProgram.Pid(); }

    // The exit code once the host ended within `timeoutMs`, else -1.
    int WaitExitCode(int timeoutMs) { return mProgram.WaitExit(timeoutMs); }

private:
    static std::vector<std::string> WithProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), DRIVER_HOST_PROGRAM);
        return arguments;
    }

    TestSupport::SpawnedProgram mProgram;
    int mControl = -1;
};

} // namespace DriverHostTest
