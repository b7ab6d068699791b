#pragma once
// A program a test starts, with what it prints on a pipe this process reads. The
// owner decides how and when the program ends; one still running when this goes is
// killed and reaped, so no test leaves a process behind.
//
//   SpawnedProgram host({DRIVER_HOST_PROGRAM, "--plug", "mixer"});
//   std::string line;
//   if (host.ReadLine(line, 10'000) == SpawnedProgram::LineEnd::Newline && line == "ready") ...
//   host.Signal(SIGTERM);
//   const int code = host.WaitExit(10'000);
//
// Reading and waiting for the exit touch separate state, so one thread may read while
// another ends the program. A program can also run as another user, with an
// environment of the test's choosing:
//
//   SpawnedProgram client({CLIENT_PROGRAM}, {.user = 65534, .environment = std::vector<std::string>{"HOME=/"}});
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

class SpawnedProgram {
public:
    // Where the program's standard error goes: where this process's goes, or into the
    // pipe with its output.
    enum class Errors { Inherited, WithOutput };
    // How a read of a line ended.
    enum class LineEnd { Newline, EndOfOutput, TimedOut };

    struct Options {
        Errors errors = Errors::Inherited;
        // The user it runs as, with the group of the same number and no others, as a
        // program of another user on the machine would; only root can ask for it.
        std::optional<uid_t> user;
        // Its whole environment ("NAME=value" each); this process's when not given.
        std::optional<std::vector<std::string>> environment;
    };

    // arguments[0] is the program's path.
    explicit SpawnedProgram(std::vector<std::string> arguments, Errors errors = Errors::Inherited)
        : SpawnedProgram(std::move(arguments), Options{errors, std::nullopt, std::nullopt})
    {
    }
    SpawnedProgram(std::vector<std::string> arguments, Options options)
    {
        int pipeFds[2];
        if (arguments.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv = Pointers(arguments);
        std::vector<char*> envp = options.environment ? Pointers(*options.environment) : std::vector<char*>();
        char** const environment = options.environment ? envp.data() : environ;
        if (options.user) {
            // Only calls that are safe between fork and exec in a process with threads.
            const uid_t user = *options.user;
            mPid = ::fork();
            if (mPid == 0) {
                if (::dup2(pipeFds[1], STDOUT_FILENO) < 0 ||
                    (options.errors == Errors::WithOutput && ::dup2(pipeFds[1], STDERR_FILENO) < 0) ||
                    ::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(kNotStarted);
                ::execve(argv[0], argv.data(), environment);
                ::_exit(kNotStarted);
            }
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            if (options.errors == Errors::WithOutput)
                posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
            if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environment) != 0)
                mPid = -1;
            posix_spawn_file_actions_destroy(&actions);
        }
        ::close(pipeFds[1]);
        mOutput = pipeFds[0];
    }
    ~SpawnedProgram()
    {
        Signal(SIGKILL);
        WaitExit(-1);
        if (mOutput >= 0)
            ::close(mOutput);
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Started and not yet reaped.
    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }

    // Only to a program not yet reaped: a pid of -1 would signal every process.
    void Signal(int signal)
    {
        if (mPid > 0)
            ::kill(mPid, signal);
    }

    // The exit code, or 128 + the signal that ended it, once the program has ended
    // within `timeoutMs` (no bound when negative); the same code again once reaped;
    // -1 when it has not ended in time or never started.
    int WaitExit(int timeoutMs)
    {
        if (mPid <= 0)
            return mExitCode;
        int status = 0;
        if (timeoutMs < 0) {
            if (::waitpid(mPid, &status, 0) != mPid)
                return -1;
        } else {
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            while (::waitpid(mPid, &status, WNOHANG) != mPid) {
                if (Clock::now() >= deadline)
                    return -1;
                ::usleep(2'000);
            }
        }
        mPid = -1;
        mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return mExitCode;
    }

    // The next line of output, without its newline, waiting at most `timeoutMs` in all
    // (no bound when negative). At the end of the output `line` holds what followed the
    // last newline. A line the time cut short is continued by the next call.
    LineEnd ReadLine(std::string& line, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int waitMs = -1;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    return LineEnd::TimedOut;
                waitMs = static_cast<int>(left);
            }
            pollfd readable{mOutput, POLLIN, 0};
            if (mOutput >= 0 && ::poll(&readable, 1, waitMs) != 1)
                continue;
            char c;
            if (mOutput < 0 || ::read(mOutput, &c, 1) != 1) {
                line = TakePartial();
                return LineEnd::EndOfOutput;
            }
            if (c == '\n') {
                line = TakePartial();
                return LineEnd::Newline;
            }
            mPartial.push_back(c);
        }
    }

    // What a program started as another user exits with when it could not become that
    // user or could not be run.
    static constexpr int kNotStarted = 127;

private:
    using Clock = std::chrono::steady_clock;

    static std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    std::string TakePartial()
    {
        std::string taken;
        taken.swap(mPartial);
        return taken;
    }

    pid_t mPid = -1;
    int mExitCode = -1;
    int mOutput = -1;
    std::string mPartial;
};

} // namespace TestSupport
