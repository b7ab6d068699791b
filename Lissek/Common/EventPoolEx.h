#pragma once
// An event pool with a dispatch thread of its own: the thread waits on all of the
// pool's events at once and calls the callback for each one that is signalled. Events
// can be added and removed while it runs; the thread itself makes each change, between
// two waits, so it never waits on a half-changed set.
//
//   QS::RCPtr<QS::LEventPoolEx> poolRCPtr(new QS::LEventPoolEx(&OnSignalled, context));
//   QS::RCPtr<QS::LEvent> readyRCPtr = poolRCPtr->AddEvent();
//   readyRCPtr->Set();              // OnSignalled(context, readyRCPtr) on the pool's thread
//   poolRCPtr->RemoveEvent(readyRCPtr);
//
// Index 0 is the pool's control event; a pool holds at most EventPool::kMaxEvents
// events, the control event included.
//
// Threading: callbacks run on the pool's thread, one at a time, the lowest signalled
// index first. AddEvent and RemoveEvent may be called from any other thread (callers
// are served one at a time); from a callback they refuse, since the pool's thread
// would wait for itself. The pool must not be destroyed from its own callback.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Lissek/Common/ThreadOwnerBase.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/EventPool.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/System/Mutex.h"

namespace QS {

// Sets the pool's event at the index; false for an index outside the pool.
bool SignalEvent(EventPool& pool, int32_t index);

class LEventPoolEx : public ThreadOwnerBase, public virtual LRefCountedObject {
public:
    using Callback = void (*)(uint64_t context, const RCPtr<LEvent>& event);

    // How long AddEvent and RemoveEvent wait for the pool's thread to make a change.
    static constexpr uint32_t kChangeTimeoutMs = 60000;

    // Starts the pool's thread with the control event alone.
    LEventPoolEx(Callback callback, uint64_t context);
    ~LEventPoolEx() override;

    // A new auto-reset event in the pool; null when the pool is full, stopped, or
    // called from a callback.
    RCPtr<LEvent> AddEvent();
    // QS_S_OK; QS_E_INVALIDARG for the control event or an event of another pool;
    // QS_E_FAIL when the pool is stopped, called from a callback, or the event keeps
    // a waiter of its own.
    Result RemoveEvent(const RCPtr<LEvent>& eventRCPtr);

    // Events in the pool, the control event included.
    int32_t GetEventCount();

protected:
    int32_t ThreadMain() override;
    void SignalStop() override;

private:
    static constexpr int64_t kNoChange = -1;

    // Carries out the pending change on the pool's thread.
    void ApplyPendingChange();
    // Hands one change to the pool's thread and waits until it is made.
    bool RequestChange(int64_t index);

    Callback mCallback;
    uint64_t mContext;
    // Index 0 of the pool, kept apart so that callers can signal it without the list.
    RCPtr<LEvent> mControlRCPtr;
    // Changed only by the pool's thread, under mListLock; the pool's thread reads
    // them without it.
    std::vector<RCPtr<LEvent>> mEvents;
    std::vector<Platform::Event*> mHandles;
    LightLock mListLock;
    // One caller's change at a time.
    Mutex mRequestLock;
    // The index being added (== count) or removed; kNoChange when none is pending.
    std::atomic<int64_t> mPendingIndex{kNoChange};
    Event mChangeDone{true};
};

} // namespace QS
