/*
 * Creates a fixed number of auto-reset events and waits on all of them at once through their raw
 * handles, which point into the events that mEvents holds.
 */
#include "QSFramework/System/EventPool.h"

#include <span>

namespace QS {

EventPool::EventPool(int32_t count)
{
    // Comes before the cast below, which would turn -1 into an enormous size.
    if (count < 0 || count > kMaxEvents)
        QS_THROW(InvalidArgument, "an event pool holds 0 to 64 events");
    mHandles.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RCPtr<LEvent> eventRCPtr(new LEvent);
        // A pool with a dead event could never wait again; refuse it now.
        if (eventRCPtr->GetHandle() == nullptr)
            QS_THROW(RuntimeError, "the system refused an event");
        mHandles.push_back(eventRCPtr->GetHandle());
        mEvents.Add(eventRCPtr);
    }
}

EventPool::~EventPool()
{
    mEvents.SetCount(0);
}

int32_t EventPool::Wait(uint32_t timeoutMs)
{
    mWaiterCount.fetch_add(1);
    uint32_t result = Platform::WaitForAny(std::span<Platform::Event* const>(mHandles), timeoutMs);
    mWaiterCount.fetch_sub(1);
    // A time-out and a failed wait both become -1, so callers cannot tell them apart.
    if (result == kWaitTimedOut || result == kWaitFailed)
        return -1;
    return static_cast<int32_t>(result);
}

} // namespace QS
