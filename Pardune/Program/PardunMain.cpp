// The device control server's entry. What leaves it is an exit code, and for a command
// line it cannot use, one line on the standard error that says what was wrong.
#include <exception>
#include <string>

#include "Pardune/ServerApp/ServerProcess.h"
#include "Platform/DebugOutput.h"
#include "Platform/Process.h"

namespace {

constexpr const char* kUsage = "usage: Pardune DeviceID=\"DeviceID<32 hexadecimal digits of the product id>"
                               "<32 of the instance id>\" (the monitor service and the client library start it so)";

// Why the command line names no device the server can serve: it has no argument, or
// the argument is not a device id string.
std::string BadCommandLine(const QS::WString& commandLine)
{
    QS::WString deviceId;
    if (!QS::ExtractDeviceId(commandLine, deviceId))
        return std::string("Pardune: no DeviceID=\"...\" argument with a device id in it; ") + kUsage + "\n";
    return std::string("Pardune: \"") + deviceId.ToUtf8().GetString() + "\" is not a device id; " + kUsage + "\n";
}

} // namespace

int main()
{
    try {
        // Every client holds several handles; within a service's default limit the
        // clients one user may have would take them all.
        if (!Platform::RaiseOpenHandleLimit())
            Platform::WriteDebugOutput("Pardune: could not raise the limit of open handles\n");
        const std::string line = Platform::CurrentCommandLine();
        QS::WString commandLine;
        commandLine.AssignUtf8(line.c_str(), static_cast<int32_t>(line.size()));
        const int32_t exitCode = QS::ServerMain(commandLine);
        if (exitCode == QS::kServerExitBadDeviceId)
            Platform::WriteDebugOutput(BadCommandLine(commandLine));
        else if (exitCode == QS::kServerExitAlreadyRunning)
            Platform::WriteDebugOutput("Pardune: another server serves this device, or its single-instance lock could "
                                       "not be made\n");
        return exitCode;
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string("Pardune: ") + failure.what() + "\n");
    } catch (...) {
        Platform::WriteDebugOutput("Pardune: ended by an unknown exception\n");
    }
    return QS::kServerExitStartFailed;
}
