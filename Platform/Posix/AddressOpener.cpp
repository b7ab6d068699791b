#include "Platform/AddressOpener.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace Platform {
namespace {

std::mutex gLauncherLock;
AddressLauncher gLauncher;

// posix_spawnp looks the program up on the PATH and runs it with the arguments as they
// are: no shell sees them.
bool SpawnDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return false;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return false;
    // The handler starts as a program started from the desktop would: no signal blocked
    // or ignored whatever the UI thread does with them, and in a session of its own, so
    // that a Ctrl+C in the panel's terminal does not take the browser down with it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t id = -1;
    const int failed = ::posix_spawnp(&id, argv[0], nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0)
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
