#pragma once
// Runs a probe in a forked child, optionally as another user, and answers its result.
// The probe runs in a copy of this process, so it may use what the test has set up;
// it must not use the test framework's assertions (they would report in the child).
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

inline constexpr uid_t kNobody = 65534;
// What RunForked answers when the child could not become the user or did not end normally.
inline constexpr int kProbeBroken = 99;

inline int RunForked(const std::function<int()>& probe, uid_t user = static_cast<uid_t>(-1))
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (user != static_cast<uid_t>(-1) && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(kProbeBroken);
        ::_exit(probe());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return kProbeBroken;
    return WEXITSTATUS(status);
}

// Runs the probe where `folder` refuses it new entries. Root writes anywhere, so under
// root it runs as another user, whom the folder's mode shuts out; under any other user
// it runs as that user, with the folder read-only meanwhile.
inline int RunWithoutWriteRight(const std::string& folder, const std::function<int()>& probe)
{
    if (::geteuid() == 0) {
        ::chmod(folder.c_str(), 0755);
        return RunForked(probe, kNobody);
    }
    ::chmod(folder.c_str(), 0555);
    const int result = RunForked(probe);
    ::chmod(folder.c_str(), 0755);
    return result;
}

} // namespace TestSupport
