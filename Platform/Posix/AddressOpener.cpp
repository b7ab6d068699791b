#include "Platform/AddressOpener.h"

#include <cerrno>
#include <mutex>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>

#include "Platform/Posix/Spawn.h"

namespace Platform {
namespace {

std::mutex gLauncherLock;
AddressLauncher gLauncher;

// The handler starts as a program started from the desktop would: looked up on the
// PATH, the arguments as they are (no shell sees them), no signal blocked or ignored
// whatever the UI thread does with them, and in a session of its own, so that a Ctrl+C
// in the panel's terminal does not take the browser down with it.
bool SpawnDetached(const std::vector<std::string>& arguments)
{
    const pid_t id = Posix::SpawnProgram(arguments, {.searchPath = true, .defaultSignals = true, .ownSession = true});
    if (id < 0)
        return false;
    // Collected when it ends, without holding up the caller (the UI thread) and without
    // a SIGCHLD handler, which would take the ends of every other child too.
    try {
        std::thread([id] {
            int status = 0;
            while (::waitpid(id, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the handler stays a zombie until this process ends, which
        // is still better than reporting a started handler as a failure.
    }
    return true;
}

} // namespace

std::string_view DesktopOpenerProgram()
{
    return "xdg-open";
}

bool OpenAddressWithDesktop(std::string_view utf8Address)
{
    if (utf8Address.find('\0') != std::string_view::npos)
        return false;
    const std::vector<std::string> arguments{std::string(DesktopOpenerProgram()), std::string(utf8Address)};
    AddressLauncher launcher;
    {
        std::lock_guard<std::mutex> hold(gLauncherLock);
        launcher = gLauncher;
    }
    return launcher ? launcher(arguments) : SpawnDetached(arguments);
}

void SetAddressLauncherForTests(AddressLauncher launcher)
{
    std::lock_guard<std::mutex> hold(gLauncherLock);
    gLauncher = std::move(launcher);
}

} // namespace Platform
