/*
 * Defines the driver-wide values, constant-initialised so that no start-up constructor has to run.
 */
#include "Streaming/Driver/DriverGlobals.h"

namespace Streaming {

char16_t DriverGlobals::registryPathCopy[256] = {};
std::atomic<uint32_t> DriverGlobals::preferredBufferSize{kInitialPreferredBufferSize};
std::atomic<uint32_t> DriverGlobals::preferredSampleRate{kInitialPreferredSampleRate};

} // namespace Streaming
