#include "Platform/CloseRequests.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The pipe the handler reports to, made by the first watch and kept for the process's
// life, so a handler still running while a watch stops never writes to a closed or
// reused descriptor. A pipe keeps the handler to one async-signal-safe write whatever
// the threads' signal masks are.
std::atomic<int> gRequestWriteFd{-1};
int gRequestReadFd = -1;
std::atomic<bool> gWatching{false};
struct sigaction gPrevious[2];

void Drain(int fd)
{
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

void OnSignal(int)
{
    const int savedErrno = errno;
    const int fd = gRequestWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request that will be seen.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void ClosePair(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            ::close(fds[i]);
        fds[i] = -1;
    }
}

} // namespace

CloseRequestWatch::~CloseRequestWatch()
{
    Stop();
}

bool CloseRequestWatch::Start(std::function<void()> onRequest)
{
    if (mThread.joinable() || gWatching.exchange(true))
        return false;
    if (gRequestReadFd < 0) {
        int requestFds[2];
        if (::pipe2(requestFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            gWatching = false;
            return false;
        }
        gRequestReadFd = requestFds[0];
        gRequestWriteFd.store(requestFds[1]);
    }
    if (::pipe2(mStopFds, O_CLOEXEC) != 0) {
        gWatching = false;
        return false;
    }
    // A request from before this watch was handled by the system, not by us.
    Drain(gRequestReadFd);

    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);

    const int requestFd = gRequestReadFd;
    const int stopFd = mStopFds[0];
    mThread = std::thread([requestFd, stopFd, onRequest = std::move(onRequest)] {
        for (;;) {
            pollfd fds[2] = {{requestFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents & POLLIN) {
                // Requests that came together are one request: the program ends once.
                Drain(requestFd);
                if (onRequest)
                    onRequest();
            }
        }
    });
    return true;
}

void CloseRequestWatch::Stop()
{
    if (!mThread.joinable())
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(mStopFds[1], &byte, 1);
    mThread.join();
    ClosePair(mStopFds);
    gWatching = false;
}

} // namespace Platform
