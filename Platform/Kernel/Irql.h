#pragma once
// Interrupt-request levels of the kernel stand-in. The driver is written against the
// same rules as a kernel driver: code that runs at DISPATCH_LEVEL may not wait, touch
// pageable memory or call services that need PASSIVE_LEVEL. Each thread carries its
// own level; debug builds check the rules where a service has them.
#include <cassert>
#include <cstdint>

namespace Kernel {

using Irql = uint8_t;
inline constexpr Irql PassiveLevel = 0;
inline constexpr Irql ApcLevel = 1;
inline constexpr Irql DispatchLevel = 2;

Irql CurrentIrql();
// Raises the calling thread's level; returns the previous one for LowerIrql.
Irql RaiseIrql(Irql newIrql);
void LowerIrql(Irql oldIrql);

// A value that tells the calling thread from every other running thread.
const void* CurrentThreadId();

#ifdef NDEBUG
#define KERNEL_ASSERT_IRQL_AT_MOST(level) ((void)0)
#define KERNEL_ASSERT_IRQL_IS(level) ((void)0)
#else
#define KERNEL_ASSERT_IRQL_AT_MOST(level) assert(::Kernel::CurrentIrql() <= (level))
#define KERNEL_ASSERT_IRQL_IS(level) assert(::Kernel::CurrentIrql() == (level))
#endif

} // namespace Kernel
