#pragma once
// Result codes inside the streaming engine: HRESULT values, plus the engine's own
// small negative codes. Operations that report a ring position return it as a
// non-negative value of the same type.
#include <cstdint>

namespace Streaming {

using HResult = int32_t;

inline constexpr HResult kResultOk = 0;
inline constexpr HResult kResultFalse = 1;
inline constexpr HResult kResultFail = int32_t(0x80004005);
inline constexpr HResult kResultInvalidArg = int32_t(0x80070057);
inline constexpr HResult kResultOutOfMemory = int32_t(0x8007000E);
// The format set changed under the caller; it must resynchronise.
inline constexpr HResult kResultPending = int32_t(0x8000000A);

// A client's write would reach into the reserve zone just behind the read position.
inline constexpr HResult kClientTooFarAhead = -1;
// A client's position already lies in that zone: its data comes too late.
inline constexpr HResult kClientLate = -2;
inline constexpr HResult kRingLayoutFailed = -3;

constexpr bool Succeeded(HResult result) { return result >= 0; }

} // namespace Streaming
