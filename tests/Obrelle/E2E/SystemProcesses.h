#pragma once
// The programs of a whole-system run, each started for a test and ended with it: the
// driver host (with its control socket) and the monitor service (with what it logs).
// Every wait is bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Time.h"
#include "tests/Support/HostControl.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/Deadlines.h"

namespace TestSupport {

inline constexpr uint32_t kSystemWaitMs = TestSupport::DeadlineMs(10000);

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
    // Options as SpawnedProgram takes them; errors always come with the output.
    explicit ChildProgram(std::vector<std::string> arguments, SpawnedProgram::Options options = {})
        : mProgram(std::move(arguments), WithErrors(std::move(options)))
    {
        mReader = std::thread([this] { Read(); });
    }
    ~ChildProgram()
    {
        mProgram.Signal(SIGKILL);
        mProgram.WaitExit(-1);
        // Programs it started may still hold the other end; stop reading regardless.
        mStopReading = true;
        mReader.join();
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return mProgram.Started(); }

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

    // Sends the signal without waiting for the end.
    void Signal(int signal) { mProgram.Signal(signal); }

    // Sends the signal and answers the exit code, or -1 when it did not end in time.
    int Stop(int signal = SIGTERM)
    {
        if (!mProgram.Started())
            return -1;
        mProgram.Signal(signal);
        return mProgram.WaitExit(kSystemWaitMs);
    }

    // The exit code once the program has ended by itself, or -1 when it did not in time.
    int WaitExit(uint32_t timeoutMs = kSystemWaitMs) { return mProgram.WaitExit(static_cast<int>(timeoutMs)); }

private:
    static SpawnedProgram::Options WithErrors(SpawnedProgram::Options options)
    {
        options.errors = SpawnedProgram::Errors::WithOutput;
        return options;
    }

    void Read()
    {
        std::string line;
        while (!mStopReading) {
            const SpawnedProgram::LineEnd end = mProgram.ReadLine(line, 50);
            if (end == SpawnedProgram::LineEnd::EndOfOutput)
                return;
            if (end == SpawnedProgram::LineEnd::TimedOut)
                continue;
            std::lock_guard<std::mutex> guard(mLock);
            mLines.push_back(line);
            mChanged.notify_all();
        }
    }

    SpawnedProgram mProgram;
    std::atomic<bool> mStopReading{false};
    std::thread mReader;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
};

// One command on the driver host's control socket; its reply, or empty.
inline std::string HostCommand(const std::string& command)
{
    return HostCommand(command, kSystemWaitMs);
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
