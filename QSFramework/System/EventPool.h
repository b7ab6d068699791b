#pragma once
// A fixed set of auto-reset events that one thread waits on together: Wait answers
// the index of an event that was signalled (the lowest when several were) and
// consumes that one signal. A thread pool gives each of its threads one event as the
// completion event, so its dispatcher hears whichever thread finishes first.
//
//   QS::EventPool pool(2);
//   threader0.TriggerWithEvent(worker, nullptr, pool.GetEvent(0), priority);
//   int32_t finished = pool.Wait(QS::kWaitForever);
//
// One wait can watch at most kMaxEvents events, so a pool holds no more.
//
// Threading: the events may be set from any thread; Wait may be called from any
// thread, usually one.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Event.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

class EventPool {
public:
    static constexpr int32_t kMaxEvents = static_cast<int32_t>(Platform::kMaxWaitObjects);

    // `count` new events, none signalled. Invalid Argument for a count below 0 or
    // above kMaxEvents; Runtime Error when the system refuses an event.
    explicit EventPool(int32_t count);
    virtual ~EventPool();
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(mEvents.GetCount()); }
    // Index below GetCount().
    const RCPtr<LEvent>& GetEvent(int32_t index) const { return mEvents[static_cast<uint32_t>(index)]; }
    // The index of the signalled event, or -1 on time-out (or a failed wait).
    int32_t Wait(uint32_t timeoutMs);
    int32_t GetWaiterCount() const { return mWaiterCount.load(); }

private:
    RCPtrArray<LEvent, 1, 0> mEvents;
    std::atomic<int32_t> mWaiterCount{0};
    std::vector<Platform::Event*> mHandles;
};

} // namespace QS
