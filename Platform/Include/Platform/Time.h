#pragma once
// The process's clock and sleeping. The clock is monotonic: it never jumps with the
// wall clock, so deadlines and intervals computed from it stay right.
//
// Beside it, the 32-bit timer count and the pause that user-interface code times its
// waits with. A test installs its own TimerClock behind those two, so that a wait of
// seconds passes at once and a count may start just below its wrap; the monotonic
// clock and SleepMilliseconds, which other threads use, stay the machine's.
#include <cstdint>

namespace Platform {

// Milliseconds since an arbitrary fixed point (the machine's start on Linux).
uint64_t MonotonicMilliseconds();

// Blocks the calling thread for at least `ms` milliseconds.
void SleepMilliseconds(uint32_t ms);

// A stand-in for the timer count and the pause.
class TimerClock {
public:
    virtual uint32_t Count() = 0;
    virtual void Pause(uint32_t ms) = 0;

protected:
    ~TimerClock() = default;
};

// The timer count in milliseconds: the low 32 bits of the monotonic clock, so it wraps
// about every 49.7 days and callers take unsigned differences of it.
uint32_t TimerMilliseconds();
// Pauses the caller for at least `ms` milliseconds of the timer count.
void PauseMilliseconds(uint32_t ms);
// Puts `clock` behind the two above and returns the one it replaces; null puts the
// machine's back. The clock must outlive its installation.
TimerClock* InstallTimerClock(TimerClock* clock);

} // namespace Platform
