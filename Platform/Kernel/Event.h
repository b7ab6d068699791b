#pragma once
// Kernel events. A notification event stays signalled until cleared and releases
// every waiter; a synchronisation event releases one waiter and clears itself.
// Setting may happen at any level up to DISPATCH_LEVEL; waiting with a time-out
// other than zero only below it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Platform/Kernel/Status.h"

namespace Kernel {

enum class EventType { Notification, Synchronization };

// Relative time-outs are in 100-ns units, as every wait of the kernel takes them.
inline constexpr int64_t WaitForever = -1;

class Event {
public:
    explicit Event(EventType type = EventType::Notification, bool signalled = false)
        : mType(type), mSignalled(signalled)
    {
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns whether the event was signalled before.
    bool Set();
    void Clear();
    bool IsSet() const;
    // StatusSuccess when signalled, StatusTimeout when the time ran out first.
    NtStatus Wait(int64_t timeout100ns = WaitForever);

private:
    const EventType mType;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    bool mSignalled;
};

} // namespace Kernel
