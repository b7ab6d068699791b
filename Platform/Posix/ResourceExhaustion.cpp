#include "Platform/ResourceExhaustion.h"

#include <atomic>

namespace Platform {

namespace {
std::atomic<int> gSimulations{0};
}

ScopedResourceExhaustion::ScopedResourceExhaustion()
{
    gSimulations.fetch_add(1);
}

ScopedResourceExhaustion::~ScopedResourceExhaustion()
{
    gSimulations.fetch_sub(1);
}

namespace Detail {
bool IsResourceExhaustionSimulated()
{
    return gSimulations.load() > 0;
}
} // namespace Detail

} // namespace Platform
