#pragma once
// Result codes inside the framework: HRESULT-style, negative means failure. Counting
// operations return a non-negative count or one of the failure codes.
#include <cstdint>

namespace QS {

using Result = int32_t;

inline constexpr Result QS_S_OK = 0;
inline constexpr Result QS_S_FALSE = 1; // nothing to do
inline constexpr Result QS_E_FAIL = static_cast<Result>(0x80004005u);
inline constexpr Result QS_E_INVALIDARG = static_cast<Result>(0x80070057u);
inline constexpr Result QS_E_NOTIMPL = static_cast<Result>(0x80004001u);
inline constexpr Result QS_E_PENDING = static_cast<Result>(0x8000000Au);

constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

} // namespace QS
