#pragma once
// Clocks for timing inside the library: a millisecond tick, a microsecond clock that
// starts at 0 on its first use, and a stopwatch over it.
//
//   QS::Stopwatch watch;
//   watch.Start();
//   ...
//   int64_t spentUs = watch.Elapsed();
//
// Threading: the clocks may be read from any thread; a stopwatch belongs to one.
// Installing a clock is atomic; the clock itself answers from any thread.
#include <cstdint>

namespace QS {

// Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days); callers take
// unsigned (or signed) differences of it.
uint32_t TimeGetTime();

// A stand-in for the millisecond tick, so that a test can hold time still or step it
// past a rule's limit (the sender's 300 ms and 50 ms) without waiting, or start it just
// below the wrap.
class MillisecondClock {
public:
    virtual uint32_t Now() = 0;

protected:
    ~MillisecondClock() = default;
};

// Puts `clock` behind TimeGetTime and returns the one it replaces; null puts the
// machine's back. The clock must outlive its installation.
MillisecondClock* InstallMillisecondClock(MillisecondClock* clock);

// Microseconds since the first call in the process.
int64_t HighResolutionMicroseconds();

// A counter reading in microseconds, for a counter of `frequency` ticks per second.
// Divides before it multiplies, so it holds for any counter value a machine reaches,
// not only for the first days of uptime.
int64_t CounterToMicroseconds(int64_t counter, int64_t frequency);

class Stopwatch {
public:
    void Start();
    void Stop();
    // Now minus start while running; stop minus start after Stop.
    int64_t Elapsed() const;
    bool IsRunning() const { return mRunning; }

private:
    int64_t mStart = 0;
    int64_t mStop = 0;
    bool mRunning = false;
};

} // namespace QS
