// The device control server's entry. Nothing leaves it but an exit code.
#include <exception>
#include <string>

#include "Pardune/ServerApp/ServerProcess.h"
#include "Platform/DebugOutput.h"
#include "Platform/Process.h"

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
        return QS::ServerMain(commandLine);
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string("Pardune: ") + failure.what() + "\n");
    } catch (...) {
        Platform::WriteDebugOutput("Pardune: ended by an unknown exception\n");
    }
    return QS::kServerExitStartFailed;
}
