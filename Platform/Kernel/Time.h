#pragma once
// Time base of the kernel stand-in: the performance counter (10 MHz), the system
// time (100-ns units since 1 January 1601), the interrupt time (100-ns units since
// the stand-in started), the tick count, and delays.
//
// Tests may switch to a manual clock: every time read and every timer then follows
// AdvanceManualClock, so timer behaviour is exact and does not depend on the
// machine's load. Delays always sleep in real time; they are waits, not clock reads.
#include <cstdint>

#include "Platform/Kernel/Status.h"

namespace Kernel {

inline constexpr int64_t PerformanceFrequency = 10'000'000;
// 100-ns units per tick of the tick count (15.625 ms, the kernel's usual tick).
inline constexpr uint32_t TickIncrement = 156'250;

int64_t QueryPerformanceCounter(int64_t* frequency = nullptr);
uint64_t QuerySystemTime();
uint64_t QueryInterruptTime();
uint64_t QueryTickCount();

// Negative intervals are relative, positive ones absolute system times (both in
// 100-ns units). PASSIVE_LEVEL only.
NtStatus DelayExecution(int64_t interval100ns);

void UseManualClock(bool manual);
bool IsManualClock();
// Moves the manual clock forward and returns once every timer that fell due has run.
void AdvanceManualClock(uint64_t units100ns);

} // namespace Kernel
