#pragma once
// The programs of a whole-system run, each started for a test and ended with it: the
// driver host (with its control socket) and the monitor service (with what it logs).
// Every wait is bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Time.h"

extern char** environ;

namespace TestSupport {

inline constexpr uint32_t kSystemWaitMs = 10000;

// Runs `check` until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& check, uint32_t timeoutMs = kSystemWaitMs)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
    while (!check()) {
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(5);
    }
    return true;
}

// A program whose standard output and error are read line by line as they come.
class ChildProgram {
public:
    explicit ChildProgram(std::vector<std::string> arguments)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        mOutput = out[0];
        mReader = std::thread([this] { Read(); });
    }
    ~ChildProgram()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        // Programs it started may still hold the other end; stop reading regardless.
        mStopReading = true;
        mReader.join();
        ::close(mOutput);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return mPid > 0; }

    // True once a line containing `text` has come.
    bool WaitForLine(const std::string& text, uint32_t timeoutMs = kSystemWaitMs)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& line : mLines)
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        });
    }
    std::string Output()
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::string all;
        for (const std::string& line : mLines)
            all += line + "\n";
        return all;
    }

    // Sends the signal and answers the exit code, or -1 when it did not end in time.
    int Stop(int signal = SIGTERM)
    {
        if (mPid <= 0)
            return -1;
        ::kill(mPid, signal);
        const uint64_t deadline = Platform::MonotonicMilliseconds() + kSystemWaitMs;
        int status = 0;
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (Platform::MonotonicMilliseconds() >= deadline)
                return -1;
            Platform::SleepMilliseconds(5);
        }
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    void Read()
    {
        std::string line;
        char c;
        for (;;) {
            pollfd readable{mOutput, POLLIN, 0};
            const int ready = ::poll(&readable, 1, 50);
            if (mStopReading)
                return;
            if (ready != 1)
                continue;
            if (::read(mOutput, &c, 1) != 1)
                return;
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            std::lock_guard<std::mutex> guard(mLock);
            mLines.push_back(line);
            line.clear();
            mChanged.notify_all();
        }
    }

    pid_t mPid = -1;
    int mOutput = -1;
    std::atomic<bool> mStopReading{false};
    std::thread mReader;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
};

// One command on the driver host's control socket; its reply, or empty.
inline std::string HostCommand(const std::string& command)
{
    const std::string path = Platform::RuntimeRoot() + "/host/control";
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::string reply;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, command.data(), command.size(), 0) == static_cast<ssize_t>(command.size())) {
        pollfd readable{socket, POLLIN, 0};
        char buffer[4096];
        if (::poll(&readable, 1, kSystemWaitMs) == 1) {
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got > 0)
                reply.assign(buffer, static_cast<size_t>(got));
        }
    }
    ::close(socket);
    return reply;
}

// The ids of the running processes of a program file.
inline std::vector<pid_t> ProcessesOf(const std::filesystem::path& program)
{
    std::vector<pid_t> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) == program)
            ids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return ids;
}

} // namespace TestSupport
