// The event pool with its own dispatch thread: callbacks for signalled events, adding
// up to the limit, removing, the refusals, and calls from a callback that would make
// the pool's thread wait for itself.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "Lissek/Common/EventPoolEx.h"

namespace EventPoolExTests {

using namespace QS;

constexpr uint32_t kEventWaitMs = 5000;

// The events the callback saw, in order.
struct Seen {
    std::mutex lock;
    std::vector<LEvent*> events;
    Event changed{true};
    // Runs inside the callback, before the event is recorded. A test sets it before it signals the
    // event.
    std::function<void(const RCPtr<LEvent>&)> during;

    // The context is the address that Context() returned, so a Seen must outlive its pool. The
    // tests declare it before the pool, which makes it the later of the two to be destroyed.
    static void OnSignalled(uint64_t context, const RCPtr<LEvent>& eventRCPtr)
    {
        auto* seen = reinterpret_cast<Seen*>(static_cast<uintptr_t>(context));
        if (seen->during)
            seen->during(eventRCPtr);
        {
            // Recorded before changed is set, so a WaitFor woken by it finds the new event in the
            // list.
            std::lock_guard<std::mutex> guard(seen->lock);
            seen->events.push_back(eventRCPtr.Get());
        }
        seen->changed.Set();
    }
    // Checks the list before each wait, so events recorded before the call count too. The time
    // limit applies to each wait, not to the whole call.
    bool WaitFor(size_t count)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (events.size() >= count)
                    return true;
            }
            if (changed.Wait(kEventWaitMs) != kWaitSignalled)
                return false;
        }
    }
    uint64_t Context() { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }
};

TEST(EventPoolEx, ACreatedPoolStopsAtOnce)
{
    Seen seen;
    RCPtr<LEventPoolEx> poolRCPtr(new LEventPoolEx(&Seen::OnSignalled, seen.Context()));
    // The pool's own control event is counted, so a pool without added events reports 1.
    EXPECT_EQ(poolRCPtr->GetEventCount(), 1);
    poolRCPtr = nullptr;
    EXPECT_TRUE(seen.events.empty());
}

TEST(EventPoolEx, SignalledEventsReachTheCallbackAndRemovalMovesTheRestDown)
{
    Seen seen;
    RCPtr<LEventPoolEx> poolRCPtr(new LEventPoolEx(&Seen::OnSignalled, seen.Context()));
    const RCPtr<LEvent> firstRCPtr = poolRCPtr->AddEvent();
    const RCPtr<LEvent> secondRCPtr = poolRCPtr->AddEvent();
    ASSERT_TRUE(firstRCPtr && secondRCPtr);
    secondRCPtr->Set();
    ASSERT_TRUE(seen.WaitFor(1));
    EXPECT_EQ(poolRCPtr->RemoveEvent(firstRCPtr), QS_S_OK);
    // Control event plus two added made 3; one removal leaves 2.
    EXPECT_EQ(poolRCPtr->GetEventCount(), 2);
    // The second event now sits at index 1 and is still the one the callback gets.
    secondRCPtr->Set();
    ASSERT_TRUE(seen.WaitFor(2));
    EXPECT_EQ(seen.events[0], secondRCPtr.Get());
    EXPECT_EQ(seen.events[1], secondRCPtr.Get());
}

TEST(EventPoolEx, AddingAndRemovingHaveTheirLimits)
{
    Seen seen;
    RCPtr<LEventPoolEx> poolRCPtr(new LEventPoolEx(&Seen::OnSignalled, seen.Context()));
    RCPtr<LEventPoolEx> otherRCPtr(new LEventPoolEx(&Seen::OnSignalled, seen.Context()));
    // The control event takes one place, so kMaxEvents - 1 additions succeed and the next one is
    // refused.
    for (int i = 0; i < EventPool::kMaxEvents - 1; ++i)
        ASSERT_TRUE(poolRCPtr->AddEvent()) << i;
    EXPECT_FALSE(poolRCPtr->AddEvent()) << "64 events, the control event included";
    // An event of another pool, an event of no pool and a null pointer are all refused with the
    // same code.
    const RCPtr<LEvent> foreignRCPtr = otherRCPtr->AddEvent();
    EXPECT_EQ(poolRCPtr->RemoveEvent(foreignRCPtr), QS_E_INVALIDARG);
    EXPECT_EQ(poolRCPtr->RemoveEvent(RCPtr<LEvent>(new LEvent)), QS_E_INVALIDARG);
    EXPECT_EQ(poolRCPtr->RemoveEvent(nullptr), QS_E_INVALIDARG);
}

TEST(EventPoolEx, ACallbackCannotChangeItsOwnPool)
{
    Seen seen;
    RCPtr<LEventPoolEx> poolRCPtr(new LEventPoolEx(&Seen::OnSignalled, seen.Context()));
    const RCPtr<LEvent> eventRCPtr = poolRCPtr->AddEvent();
    // Both start with the opposite of the expected result, so the test fails if the callback never
    // assigns them.
    bool added = true;
    Result removed = QS_S_OK;
    seen.during = [&](const RCPtr<LEvent>& signalled) {
        added = static_cast<bool>(poolRCPtr->AddEvent());
        removed = poolRCPtr->RemoveEvent(signalled);
    };
    eventRCPtr->Set();
    // The results are stored before the event is recorded under the lock, so once WaitFor returns
    // they can be read here.
    ASSERT_TRUE(seen.WaitFor(1));
    EXPECT_FALSE(added);
    EXPECT_EQ(removed, QS_E_FAIL);
    EXPECT_EQ(poolRCPtr->GetEventCount(), 2);
}

} // namespace EventPoolExTests
