#pragma once
// Runs the platform test child (see Child/ChildMain.cpp) and reads what it prints.
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> all{PLATFORM_TEST_CHILD};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        mOutput = pipeFds[0];
    }
    ~ChildProcess()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            Wait();
        }
        if (mOutput >= 0)
            ::close(mOutput);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }

    // The next line the child prints, without its newline; empty at its end.
    std::string ReadLine()
    {
        std::string line;
        char c;
        while (::read(mOutput, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }

    void Kill() { ::kill(mPid, SIGKILL); }

    // The exit code, or 128 + the signal that ended it.
    int Wait()
    {
        int status = 0;
        if (mPid <= 0 || ::waitpid(mPid, &status, 0) != mPid)
            return -1;
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t mPid = -1;
    int mOutput = -1;
};

// Runs the child to its end and answers its first line.
inline std::string RunChild(const std::vector<std::string>& arguments)
{
    ChildProcess child(arguments);
    std::string line = child.ReadLine();
    child.Wait();
    return line;
}

} // namespace TestSupport
