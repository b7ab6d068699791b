// The microsecond conversion over the whole range a counter reaches, and the clocks
// built on it.
#include <gtest/gtest.h>

#include <cstdint>

#include "Lissek/Common/Timers.h"

namespace TimersTests {

using namespace QS;

// Checks the conversion from counter ticks to microseconds against exact integers, then the
// clocks: the microsecond clock, the stopwatch and the replaceable millisecond tick. The
// conversion rounds down: the odd frequency row is seven seconds and 3,579,544 of 3,579,545 ticks,
// which gives 7,999,999 and not 8,000,000.
TEST(Timers, CounterToMicrosecondsHoldsForLongUptimes)
{
    constexpr int64_t kTenMHz = 10'000'000;
    constexpr int64_t kSecondsIn30Years = 30LL * 365 * 24 * 3600;
    struct Case {
        const char* name;
        int64_t counter;
        int64_t frequency;
        int64_t microseconds;
    };
    const Case cases[] = {
        {"zero", 0, kTenMHz, 0},
        {"one tick below a microsecond", 9, kTenMHz, 0},
        {"one second and a half", 15'000'000, kTenMHz, 1'500'000},
        // counter * 10^6 alone would overflow after about ten days of this counter.
        {"thirty years", kSecondsIn30Years * kTenMHz + 5, kTenMHz, kSecondsIn30Years * 1'000'000},
        {"nanosecond counter, 100 years", 100LL * 365 * 24 * 3600 * 1'000'000'000 + 1999, 1'000'000'000,
         100LL * 365 * 24 * 3600 * 1'000'000 + 1},
        {"odd frequency", 3'579'545LL * 7 + 3'579'544, 3'579'545, 7'999'999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CounterToMicroseconds(c.counter, c.frequency), c.microseconds);
    }
}

TEST(Timers, TheMicrosecondClockStartsAtZeroAndTheStopwatchHolds)
{
    const int64_t first = HighResolutionMicroseconds();
    EXPECT_GE(first, 0);
    // One minute in microseconds. A clock that passed on a counter running since the machine
    // started would exceed it on most machines.
    EXPECT_LT(first, 60'000'000);
    EXPECT_GE(HighResolutionMicroseconds(), first);

    Stopwatch watch;
    watch.Start();
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_GE(watch.Elapsed(), 0);
    watch.Stop();
    // Read after Stop, so a second reading must give the same number however much time has passed.
    const int64_t held = watch.Elapsed();
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_GE(held, 0);
    EXPECT_EQ(watch.Elapsed(), held);
}

TEST(Timers, TheMillisecondTickFollowsAnInstalledClockUntilItIsTakenAway)
{
    struct FixedClock : MillisecondClock {
        uint32_t value = 0xFFFFFFF0u;
        uint32_t Now() override { return value; }
    } clock;

    EXPECT_EQ(InstallMillisecondClock(&clock), nullptr);
    EXPECT_EQ(TimeGetTime(), 0xFFFFFFF0u);
    clock.value += 0x20; // across the wrap: differences stay small
    EXPECT_EQ(TimeGetTime(), 0x10u);
    // The installed clock is a local object, so it has to be taken out before the test returns.
    EXPECT_EQ(InstallMillisecondClock(nullptr), &clock);

    // The machine's tick again, moving forward.
    const uint32_t first = TimeGetTime();
    // The unsigned difference stays right even if the tick wraps to zero between the two reads.
    EXPECT_LT(static_cast<uint32_t>(TimeGetTime() - first), 60'000u);
}

} // namespace TimersTests
