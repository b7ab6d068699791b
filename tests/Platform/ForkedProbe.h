#pragma once
// Runs a probe in a forked child, optionally as another user, and answers its result.
// The probe runs in a copy of this process, so it may use what the test has set up;
// it must not use the test framework's assertions (they would report in the child).
#include <functional>
#include <grp.h>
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

} // namespace TestSupport
