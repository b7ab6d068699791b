#pragma once
// The driver host with one simulated mixer plugged in, started for a test and ended
// with it, and its control socket.
#include <csignal>
#include <string>

#include "Pardune/Unit/DriverTestSupport.h"
#include "Platform/DeviceInterfaces.h"
#include "tests/Support/HostControl.h"
#include "tests/Support/SpawnedProgram.h"

namespace TestSupport {

class DriverHostProcess {
public:
    DriverHostProcess() : mProgram({DRIVER_HOST_PROGRAM, "--plug", "mixer"})
    {
        std::string line;
        mReady = mProgram.ReadLine(line, kDriverWaitMs) == SpawnedProgram::LineEnd::Newline && line == "ready";
    }
    ~DriverHostProcess()
    {
        mProgram.Signal(SIGTERM);
        mProgram.WaitExit(-1);
    }
    DriverHostProcess(const DriverHostProcess&) = delete;
    DriverHostProcess& operator=(const DriverHostProcess&) = delete;

    bool IsReady() const { return mReady; }

    // Ends the host at once, as a crash would: nothing is unplugged or closed first.
    void Kill()
    {
        mProgram.Signal(SIGKILL);
        mProgram.WaitExit(-1);
    }

    // One command on the control socket; its reply, or empty.
    std::string Command(const std::string& command) { return HostCommand(command, kDriverWaitMs); }

private:
    SpawnedProgram mProgram;
    bool mReady = false;
};

// The control filter the host publishes for its mixer; empty when there is none.
inline std::string PublishedControlFilterPath()
{
    for (const std::string& path : Platform::ListDeviceInterfaces(Platform::ToInterfaceClass(kTopologyCategory)))
        if (path.ends_with(kControlFilterReference))
            return path;
    return {};
}

} // namespace TestSupport
