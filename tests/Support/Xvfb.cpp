// Starting and stopping the test's own X server.
#include "tests/Support/Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {
namespace {

// How long the server may take to say which display it took, and to end.
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(5);

} // namespace

Xvfb::Xvfb(int32_t width, int32_t height, int32_t dotsPerInch)
{
    // The server writes its display number on the write end once it accepts clients.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const int writeFd = ::fcntl(fds[1], F_DUPFD, 3); // a copy without close-on-exec
    ::close(fds[1]);
    const std::string fdText = std::to_string(writeFd);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Without -noreset the server starts over whenever its last client goes, and a test's
    // client that connects just then is refused.
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fdText, "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset"};
    if (dotsPerInch > 0)
        arguments.insert(arguments.end(), {"-dpi", std::to_string(dotsPerInch)});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its start-up chatter would only bury the test's own output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeFd);
    if (spawned != 0) {
        mPid = -1;
        ::close(fds[0]);
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty()) {
        Stop();
        return;
    }
    mDisplayName = ":" + number;
}

Xvfb::~Xvfb()
{
    Stop();
}

void Xvfb::Stop()
{
    if (mPid <= 0)
        return;
    ::kill(mPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    int status = 0;
    while (::waitpid(mPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mPid = -1;
    mDisplayName.clear();
}

int RunAllTestsOnOwnDisplay(int argc, char** argv, int32_t width, int32_t height)
{
    testing::InitGoogleTest(&argc, argv);
    Xvfb server(width, height);
    if (!server.Started()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", server.DisplayName().c_str(), 1);
    ::setenv("LP_NUM_THREADS", "0", 0);
    return RUN_ALL_TESTS();
}

} // namespace TestSupport
