/*
 * Scopes raise process-wide counts while they live, and the Detail queries report a resource as
 * exhausted while its count is above zero.
 */
#include "Platform/ResourceExhaustion.h"

#include <atomic>

namespace Platform {

namespace {
// Counts, not flags, so scopes may overlap: when one of two ends, 1 remains and refusals go on.
std::atomic<int> gDescriptorRefusals{0};
std::atomic<int> gThreadRefusals{0};

bool Refuses(ExhaustedResource what, ExhaustedResource resource)
{
    return what == resource || what == ExhaustedResource::Both;
}
} // namespace

ScopedResourceExhaustion::ScopedResourceExhaustion(ExhaustedResource what) : mWhat(what)
{
    if (Refuses(mWhat, ExhaustedResource::Descriptors))
        gDescriptorRefusals.fetch_add(1);
    if (Refuses(mWhat, ExhaustedResource::Threads))
        gThreadRefusals.fetch_add(1);
}

ScopedResourceExhaustion::~ScopedResourceExhaustion()
{
    // The same tests as in the constructor, so a Both scope lowers the two counts it raised.
    if (Refuses(mWhat, ExhaustedResource::Descriptors))
        gDescriptorRefusals.fetch_sub(1);
    if (Refuses(mWhat, ExhaustedResource::Threads))
        gThreadRefusals.fetch_sub(1);
}

namespace Detail {
bool AreDescriptorsExhausted()
{
    return gDescriptorRefusals.load() > 0;
}

bool AreThreadsExhausted()
{
    return gThreadRefusals.load() > 0;
}
} // namespace Detail

} // namespace Platform
