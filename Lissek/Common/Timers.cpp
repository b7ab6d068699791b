/*
 * Supplies a replaceable millisecond tick and a microsecond clock counted from its first use, on
 * which the stopwatch takes its readings.
 */
#include "Lissek/Common/Timers.h"

#include <atomic>
#include <chrono>

#include "Platform/Time.h"

namespace QS {

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

std::atomic<MillisecondClock*> gMillisecondClock{nullptr};

int64_t CounterNow()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

constexpr int64_t CounterFrequency()
{
    using Period = std::chrono::steady_clock::period;
    static_assert(Period::num == 1, "a counter of whole ticks per second");
    return Period::den;
}

} // namespace

uint32_t TimeGetTime()
{
    if (MillisecondClock* clock = gMillisecondClock.load(std::memory_order_acquire))
        return clock->Now();
    return static_cast<uint32_t>(Platform::MonotonicMilliseconds());
}

MillisecondClock* InstallMillisecondClock(MillisecondClock* clock)
{
    // The release half pairs with the acquire load in TimeGetTime, so a reader that sees the new
    // pointer also sees a fully built clock.
    return gMillisecondClock.exchange(clock, std::memory_order_acq_rel);
}

// At 10 MHz, 25000003 ticks give 2 whole seconds, 2000000, plus 5000003 * 1000000 / 10000000 =
// 500000 with the fraction dropped, so 2500000.
int64_t CounterToMicroseconds(int64_t counter, int64_t frequency)
{
    // The whole seconds and the rest separately: counter * 10^6 overflows 64 bits
    // after about 10 days of a 10 MHz counter, the split form never does.
    return (counter / frequency) * kMicrosecondsPerSecond + (counter % frequency) * kMicrosecondsPerSecond / frequency;
}

int64_t HighResolutionMicroseconds()
{
    // Initialised once even with concurrent first callers, and before the reading below, so the
    // steady clock never yields a negative result.
    static const int64_t origin = CounterToMicroseconds(CounterNow(), CounterFrequency());
    return CounterToMicroseconds(CounterNow(), CounterFrequency()) - origin;
}

void Stopwatch::Start()
{
    mStart = HighResolutionMicroseconds();
    mRunning = true;
}

void Stopwatch::Stop()
{
    mStop = HighResolutionMicroseconds();
    mRunning = false;
}

int64_t Stopwatch::Elapsed() const
{
    return (mRunning ? HighResolutionMicroseconds() : mStop) - mStart;
}

} // namespace QS
