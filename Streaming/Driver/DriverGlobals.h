#pragma once
// Values shared by every device and every handle of the driver: the service key path
// it was loaded with, and the preferred buffer size and sample rate that the control
// clients set. They live from the driver's entry to its unload.
#include <atomic>
#include <cstdint>

namespace Streaming {

inline constexpr uint32_t kInitialPreferredBufferSize = 512;
inline constexpr uint32_t kInitialPreferredSampleRate = 44100;

struct DriverGlobals {
    // The service key path, NUL-terminated; empty when the path was absent or too long.
    static char16_t registryPathCopy[256];
    static std::atomic<uint32_t> preferredBufferSize; // samples
    static std::atomic<uint32_t> preferredSampleRate; // Hz
};

} // namespace Streaming
