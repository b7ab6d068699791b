#include "tests/Support/Network/NetworkNamespace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace TestSupport {
namespace {

struct PrivateNetwork {
    bool entered = false;
    std::string refusal;
};

#if defined(__linux__)
// Set in the program that a user's start runs in the namespaces it made for it.
constexpr const char* kEnteredVariable = "KOLDIVANT_TEST_PRIVATE_NETWORK";

std::string Failure(const char* step)
{
    return std::string(step) + " failed: " + std::strerror(errno);
}

// A new namespace has `lo` down, and with it 127.0.0.1 unreachable.
bool BringLoopbackUp(std::string& refusal)
{
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        refusal = Failure("socket for the interface flags");
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        refusal = Failure("bringing lo up");
    ::close(control);
    return up;
}

bool WriteFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// In a user namespace of its own the process keeps its user and group ids, so files and
// peers' credentials read as they would outside.
bool MapOwnIds(uid_t user, gid_t group)
{
    return WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
}

std::vector<std::string> OwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return arguments;
}

// A user without the right to make a network namespace may still make a user namespace
// and one inside it. That takes a process with one thread (the sanitizers' runtimes have
// started theirs by now) whose capabilities in the new namespace last until it starts a
// program, so a child of this process makes them, brings `lo` up and starts this program
// again inside them, while this process only waits and ends as the child ends. Returns
// only when that could not be done, with the reason.
std::string RunAgainInUserNamespace()
{
    const std::vector<std::string> arguments = OwnArguments();
    if (arguments.empty())
        return "this program's command line cannot be read";
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Failure("pipe");
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    const pid_t child = ::fork();
    if (child < 0)
        return Failure("fork");
    if (child == 0) {
        ::close(report[0]);
        std::string refusal;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            refusal = Failure("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        else if (!MapOwnIds(user, group))
            refusal = Failure("mapping the user in its namespace");
        else if (BringLoopbackUp(refusal) && ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != 1) {
            ::setenv(kEnteredVariable, "1", 1);
            ::execv("/proc/self/exe", argv.data());
            refusal = Failure("starting this program again");
        }
        [[maybe_unused]] const ssize_t told = ::write(report[1], refusal.data(), refusal.size());
        ::_exit(127);
    }
    ::close(report[1]);
    // The report's end closes when the child starts the program (close-on-exec) or dies.
    std::string refusal;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        refusal.append(buffer, static_cast<size_t>(got));
    }
    ::close(report[0]);
    if (!refusal.empty()) {
        ::waitpid(child, nullptr, 0);
        return refusal;
    }
    // The tests run in the child; what it ends with is this program's end.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::fflush(nullptr);
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
#endif

PrivateNetwork Enter()
{
    PrivateNetwork network;
#if defined(__linux__)
    // Before main, so every thread the tests start lives in the namespace.
    if (std::getenv(kEnteredVariable) != nullptr) {
        // The programs the tests start are not in the know.
        ::unsetenv(kEnteredVariable);
        network.entered = true;
    } else if (::unshare(CLONE_NEWNET) == 0) {
        network.entered = BringLoopbackUp(network.refusal);
    } else {
        const std::string plain = Failure("unshare(CLONE_NEWNET)");
        network.refusal = plain + "; " + RunAgainInUserNamespace();
    }
#else
    network.refusal = "this platform has no network namespaces";
#endif
    return network;
}

const PrivateNetwork& TheNetwork()
{
    static const PrivateNetwork network = Enter();
    return network;
}

// Enters at load time; the object library keeps this file linked into the executable.
[[maybe_unused]] const bool kEnteredAtStart = (TheNetwork(), true);

} // namespace

bool InPrivateNetwork() { return TheNetwork().entered; }

const std::string& PrivateNetworkRefusal() { return TheNetwork().refusal; }

} // namespace TestSupport
