#pragma once
// Lets a test reach the paths where the system refuses a new event or thread (out of
// descriptors, memory or threads), which cannot be provoked reliably on a healthy
// machine. While an object of this class lives, every event (each needs a descriptor)
// or every thread the process creates, or both, fails exactly as the system's refusal
// would. Only tests create one.
namespace Platform {

enum class ExhaustedResource { Descriptors, Threads, Both };

class ScopedResourceExhaustion {
public:
    explicit ScopedResourceExhaustion(ExhaustedResource what = ExhaustedResource::Both);
    ~ScopedResourceExhaustion();
    ScopedResourceExhaustion(const ScopedResourceExhaustion&) = delete;
    ScopedResourceExhaustion& operator=(const ScopedResourceExhaustion&) = delete;

private:
    ExhaustedResource mWhat;
};

namespace Detail {
// Asked by the backends before they create an event or a thread.
bool AreDescriptorsExhausted();
bool AreThreadsExhausted();
} // namespace Detail

} // namespace Platform
