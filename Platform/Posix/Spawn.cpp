/*
 * Starts a program through posix_spawn from copied arguments, with the child's signal state and
 * session set by attributes. The result is the child's id, and the caller has to wait on it to
 * collect the exit status. A failed start gives -1 with the cause in errno.
 */
#include "Platform/Posix/Spawn.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>

extern char** environ;

namespace Platform::Posix {

pid_t SpawnProgram(const std::vector<std::string>& arguments, const SpawnOptions& options)
{
    if (arguments.empty() || arguments[0].empty()) {
        errno = EINVAL;
        return -1;
    }
    // argv takes char*, not const char*, so it points into these copies, which must outlive the
    // spawn call.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (const int error = ::posix_spawnattr_init(&attributes); error != 0) {
        errno = error;
        return -1;
    }
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (options.defaultSignals) {
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    if (options.ownSession)
        flags |= POSIX_SPAWN_SETSID;
    ::posix_spawnattr_setflags(&attributes, flags);
    pid_t id = -1;
    const int failed = options.searchPath
                           ? ::posix_spawnp(&id, argv[0], nullptr, &attributes, argv.data(), environ)
                           : ::posix_spawn(&id, argv[0], nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    // The posix_spawn calls return the error instead of setting errno.
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    return id;
}

} // namespace Platform::Posix
