#include "Platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "Platform/ResourceExhaustion.h"
#include "Platform/Time.h"

// An event is an eventfd: signalled while its counter is not zero. A manual-reset event
// is only polled; an auto-reset one is also read, which zeroes the counter, so one
// reader wins the signal however many Sets came before and the others go back to
// waiting.

namespace Platform {

namespace {

int EventDescriptor(intptr_t handle)
{
    return static_cast<int>(handle);
}

// Takes the signal of an auto-reset event; false when another waiter took it first.
bool TryConsume(int fd)
{
    uint64_t count = 0;
    for (;;) {
        if (::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The time a wait has left, in the form poll takes.
class Deadline {
public:
    explicit Deadline(uint32_t timeoutMs) : mTimeoutMs(timeoutMs), mStart(MonotonicMilliseconds()) {}

    int RemainingForPoll() const
    {
        if (mTimeoutMs == kWaitForever)
            return -1;
        uint64_t elapsed = MonotonicMilliseconds() - mStart;
        if (elapsed >= mTimeoutMs)
            return 0;
        uint64_t left = mTimeoutMs - elapsed;
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }

private:
    uint32_t mTimeoutMs;
    uint64_t mStart;
};

} // namespace

Event::Event(EventReset reset, bool signalled) : mReset(reset)
{
    if (Detail::AreDescriptorsExhausted())
        return;
    int fd = ::eventfd(signalled ? 1u : 0u, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0)
        mHandle = fd;
}

Event::~Event()
{
    if (IsValid())
        ::close(EventDescriptor(mHandle));
}

bool Event::Set()
{
    if (!IsValid())
        return false;
    const uint64_t one = 1;
    mSetCount.fetch_add(1, std::memory_order_release);
    for (;;) {
        if (::write(EventDescriptor(mHandle), &one, sizeof one) == static_cast<ssize_t>(sizeof one))
            return true;
        // A counter at its ceiling is signalled already.
        if (errno == EAGAIN)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool Event::Reset()
{
    if (!IsValid())
        return false;
    uint64_t count = 0;
    for (;;) {
        if (::read(EventDescriptor(mHandle), &count, sizeof count) == static_cast<ssize_t>(sizeof count))
            return true;
        if (errno == EAGAIN)
            return true; // not signalled: nothing to reset
        if (errno != EINTR)
            return false;
    }
}

uint32_t Event::Wait(uint32_t timeoutMs)
{
    Event* self = this;
    return WaitForAny(std::span<Event* const>(&self, 1), timeoutMs);
}

uint32_t WaitForAny(std::span<Event* const> events, uint32_t timeoutMs)
{
    if (events.empty() || events.size() > kMaxWaitObjects)
        return kWaitFailed;
    pollfd fds[kMaxWaitObjects];
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] == nullptr || !events[i]->IsValid())
            return kWaitFailed;
        fds[i] = pollfd{EventDescriptor(events[i]->mHandle), POLLIN, 0};
    }

    Deadline deadline(timeoutMs);
    for (;;) {
        int ready = ::poll(fds, static_cast<nfds_t>(events.size()), deadline.RemainingForPoll());
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kWaitFailed;
        }
        if (ready == 0) {
            // poll takes at most INT_MAX ms at a time; a longer wait goes round again.
            if (deadline.RemainingForPoll() == 0)
                return kWaitTimedOut;
            continue;
        }
        for (size_t i = 0; i < events.size(); ++i) {
            if ((fds[i].revents & (POLLERR | POLLNVAL)) != 0)
                return kWaitFailed;
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            if (!events[i]->IsAutoReset() || TryConsume(fds[i].fd)) {
                (void)events[i]->mSetCount.load(std::memory_order_acquire);
                return static_cast<uint32_t>(i);
            }
        }
        // Every signal we saw went to another waiter; wait on for what is left.
    }
}

} // namespace Platform
