#pragma once
// Bounds of the waits a test makes for events. A wait bounds how long a failure takes
// to show, never the pace of a test: a sanitizer build runs several times slower (the
// thread sanitizer most), and a busy machine slower still, so every bound scales with
// the build.
#include <cstdint>

namespace TestSupport {

#if defined(__SANITIZE_THREAD__)
inline constexpr uint32_t kSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr uint32_t kSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr uint32_t kSlowdown = 10;
#elif __has_feature(address_sanitizer)
inline constexpr uint32_t kSlowdown = 3;
#else
inline constexpr uint32_t kSlowdown = 1;
#endif
#else
inline constexpr uint32_t kSlowdown = 1;
#endif

inline constexpr bool kSanitizerBuild = kSlowdown > 1;

// `ms` of a plain build, as long as this build needs.
inline constexpr int DeadlineMs(int ms) { return ms * static_cast<int>(kSlowdown); }

} // namespace TestSupport
