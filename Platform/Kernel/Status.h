/*
 * Defines the status words and the sign test that sorts them: a word with its top bit set is
 * negative and so a failure.
 */
#pragma once
// Status values of the kernel stand-in. A status is a signed 32-bit word: negative
// values are failures, zero and positive values success or information, as the
// driver's callers expect.
#include <cstdint>

namespace Kernel {

using NtStatus = int32_t;

// StatusPending and StatusTimeout are positive and pass this test, so a caller that must know
// whether work has finished, or whether a wait ran out, has to compare with them by value.
constexpr bool IsSuccess(NtStatus status) { return status >= 0; }

// Keeps the bit pattern and changes only how it is read: 0xC0000005 becomes -1073741819, which
// IsSuccess rejects.
constexpr NtStatus StatusFromWord(uint32_t word) { return static_cast<NtStatus>(word); }

inline constexpr NtStatus StatusSuccess = 0;
inline constexpr NtStatus StatusTimeout = 0x00000102;
inline constexpr NtStatus StatusPending = 0x00000103;
// Negative, so IsSuccess reports failure even though the string routines return it with a usable,
// cut and terminated result. Callers that accept cut text must test for it before treating the
// status as an error.
inline constexpr NtStatus StatusBufferOverflow = StatusFromWord(0x80000005);
inline constexpr NtStatus StatusUnsuccessful = StatusFromWord(0xC0000001);
inline constexpr NtStatus StatusNotImplemented = StatusFromWord(0xC0000002);
inline constexpr NtStatus StatusInfoLengthMismatch = StatusFromWord(0xC0000004);
inline constexpr NtStatus StatusAccessViolation = StatusFromWord(0xC0000005);
inline constexpr NtStatus StatusInvalidParameter = StatusFromWord(0xC000000D);
inline constexpr NtStatus StatusNoSuchDevice = StatusFromWord(0xC000000E);
inline constexpr NtStatus StatusMoreProcessingRequired = StatusFromWord(0xC0000016);
inline constexpr NtStatus StatusBufferTooSmall = StatusFromWord(0xC0000023);
inline constexpr NtStatus StatusObjectNameNotFound = StatusFromWord(0xC0000034);
inline constexpr NtStatus StatusDataError = StatusFromWord(0xC000003E);
inline constexpr NtStatus StatusDeletePending = StatusFromWord(0xC0000056);
inline constexpr NtStatus StatusInsufficientResources = StatusFromWord(0xC000009A);
inline constexpr NtStatus StatusDeviceDataError = StatusFromWord(0xC000009C);
inline constexpr NtStatus StatusDeviceNotConnected = StatusFromWord(0xC000009D);
inline constexpr NtStatus StatusIoTimeout = StatusFromWord(0xC00000B5);
inline constexpr NtStatus StatusNotSupported = StatusFromWord(0xC00000BB);
inline constexpr NtStatus StatusCancelled = StatusFromWord(0xC0000120);

} // namespace Kernel
