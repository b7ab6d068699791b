#include "Platform/CloseRequests.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

sigset_t CloseSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kSignals)
        sigaddset(&signals, signal);
    return signals;
}

// While a watch runs, the owner thread and every thread it starts block the signals, and
// the watch reads them from a signal descriptor: nothing depends on a handler running.
// A thread that was started before the watch may still take one; its handler reports to
// this pipe, made by the first watch and kept for the process's life, so a handler still
// running while a watch stops never writes to a closed or reused descriptor.
std::atomic<int> gRequestWriteFd{-1};
int gRequestReadFd = -1;
std::atomic<bool> gWatching{false};
// What the one running watch changed, given back by its Stop.
struct sigaction gPrevious[2];
sigset_t gOwnerMask;
int gSignalFd = -1;

// True when anything was read.
bool Drain(int fd)
{
    char bytes[sizeof(signalfd_siginfo)];
    bool read = false;
    while (::read(fd, bytes, sizeof bytes) > 0)
        read = true;
    return read;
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
    const sigset_t signals = CloseSignals();
    gSignalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (gSignalFd < 0 || ::pipe2(mStopFds, O_CLOEXEC) != 0) {
        if (gSignalFd >= 0)
            ::close(gSignalFd);
        gSignalFd = -1;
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
    // Blocked before the watch's thread starts, so it is born with them blocked too.
    ::pthread_sigmask(SIG_BLOCK, &signals, &gOwnerMask);

    const int signalFd = gSignalFd;
    const int requestFd = gRequestReadFd;
    const int stopFd = mStopFds[0];
    mThread = std::thread([signalFd, requestFd, stopFd, onRequest = std::move(onRequest)] {
        for (;;) {
            pollfd fds[3] = {{signalFd, POLLIN, 0}, {requestFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[2].revents != 0)
                return;
            if ((fds[0].revents | fds[1].revents) & POLLIN) {
                // Requests that came together are one request: the program ends once. A
                // signal seen pending here can still be taken by a thread that does not
                // block it, and then comes again through its handler: only what was read
                // is a request.
                const bool fromSignalFd = Drain(signalFd);
                const bool fromHandler = Drain(requestFd);
                if ((fromSignalFd || fromHandler) && onRequest)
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
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(mStopFds[1], &byte, 1);
    mThread.join();
    ClosePair(mStopFds);
    // Requests that came while the watch ran were the watch's, heard or not; the system's
    // handling resumes with the next one.
    Drain(gSignalFd);
    ::close(gSignalFd);
    gSignalFd = -1;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &gOwnerMask, nullptr);
    gWatching = false;
}

} // namespace Platform
