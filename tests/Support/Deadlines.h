#pragma once
// Bounds of the waits a test makes for events: a sanitizer build runs several times
// slower, so its bounds are longer by the same measure.
namespace TestSupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// `ms` of a plain build, as long as this build needs.
inline constexpr int DeadlineMs(int ms) { return kSanitizerBuild ? ms * 5 : ms; }

} // namespace TestSupport
