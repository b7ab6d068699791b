#pragma once
// Lets a test reach the paths where the system refuses a new event or thread (out of
// handles, memory or threads), which cannot be provoked reliably on a healthy machine.
// While an object of this class lives, every event and thread the process creates
// fails exactly as the system's refusal would. Only tests create one.
namespace Platform {

class ScopedResourceExhaustion {
public:
    ScopedResourceExhaustion();
    ~ScopedResourceExhaustion();
    ScopedResourceExhaustion(const ScopedResourceExhaustion&) = delete;
    ScopedResourceExhaustion& operator=(const ScopedResourceExhaustion&) = delete;
};

namespace Detail {
// Asked by the backends before they create an event or a thread.
bool IsResourceExhaustionSimulated();
} // namespace Detail

} // namespace Platform
