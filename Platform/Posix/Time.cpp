/*
 * Reads the monotonic clock and sleeps, and lets one installed clock object take over counting and
 * pausing. TimerMilliseconds and PauseMilliseconds look that object up on each call and fall back
 * to the system when it is null.
 */
#include "Platform/Time.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace Platform {

namespace {

std::atomic<TimerClock*> gTimerClock{nullptr};

} // namespace

uint64_t MonotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void SleepMilliseconds(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // A signal cuts the sleep short; carry on with what is left of it.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint32_t TimerMilliseconds()
{
    if (TimerClock* clock = gTimerClock.load(std::memory_order_acquire))
        return clock->Count();
    // The cast keeps the low 32 bits, so this count wraps to 0 after 4294967295 ms, about 49.7
    // days.
    return static_cast<uint32_t>(MonotonicMilliseconds());
}

void PauseMilliseconds(uint32_t ms)
{
    if (TimerClock* clock = gTimerClock.load(std::memory_order_acquire)) {
        clock->Pause(ms);
        return;
    }
    SleepMilliseconds(ms);
}

// Returns the clock it replaces, so a caller can put it back.
TimerClock* InstallTimerClock(TimerClock* clock)
{
    return gTimerClock.exchange(clock, std::memory_order_acq_rel);
}

} // namespace Platform
