// The parameter pools used from several threads at once. A block handed to two threads
// at the same time shows as a stamp the other thread overwrote; a lost or doubled free
// shows in the pool's counts once the threads are done. Run under tsan as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "QSFramework/ControlBase/EventParams.h"

namespace QS {
namespace EventParamPoolThreadTests {

constexpr int kThreads = 4;
constexpr int kRounds = 4000;
constexpr int kHeld = 6;

template <class T>
uint32_t InUse()
{
    auto& pool = T::Pool::GetPool();
    return pool.GetBlockCount() - pool.GetFreeCount();
}

// Each thread keeps a ring of parameters of every pooled class, replacing one of each
// per round; every parameter carries the thread and round that made it.
struct Ring {
    RCPtr<LMouseButtonParam> presses[kHeld];
    RCPtr<LPointWithModifiersParam> moves[kHeld];
    RCPtr<LMouseWheelParam> wheels[kHeld];
    RCPtr<LValueParam> values[kHeld];
    RCPtr<LConditionsParam> conditions[kHeld];
    IntPoint stamps[kHeld];
};

bool Intact(const Ring& ring, int slot)
{
    const IntPoint& stamp = ring.stamps[slot];
    if (!ring.presses[slot])
        return true;
    const DoublePoint asDouble{static_cast<double>(stamp.x), static_cast<double>(stamp.y)};
    return ring.presses[slot]->GetPoint() == stamp && ring.presses[slot]->GetButton() == stamp.x &&
           ring.moves[slot]->GetPoint() == stamp && ring.wheels[slot]->GetPoint() == stamp &&
           ring.values[slot]->GetValue() == asDouble.y && ring.values[slot]->GetRangeValue() == asDouble.x &&
           ring.conditions[slot]->GetPoint() == asDouble;
}

TEST(EventParamPools, ServeSeveralThreadsWithoutSharingABlock)
{
    const uint32_t pressesInUse = InUse<LMouseButtonParam>();
    const uint32_t movesInUse = InUse<LPointWithModifiersParam>();
    const uint32_t wheelsInUse = InUse<LMouseWheelParam>();
    const uint32_t valuesInUse = InUse<LValueParam>();
    const uint32_t conditionsInUse = InUse<LConditionsParam>();

    std::vector<int> overwritten(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &overwritten] {
            Ring ring;
            for (int round = 0; round < kRounds; ++round) {
                const int slot = round % kHeld;
                if (!Intact(ring, slot))
                    ++overwritten[t];
                const IntPoint stamp{t + 1, round};
                ring.stamps[slot] = stamp;
                ring.presses[slot] = LMouseButtonParam::Create(stamp.x, stamp, 0, false, 0, 0);
                ring.moves[slot] = LPointWithModifiersParam::Create(stamp, 0, 0);
                ring.wheels[slot] = LMouseWheelParam::Create(stamp, 0, round & 3);
                ring.values[slot] = new LValueParam(stamp.y, stamp.x);
                RCPtr<LConditionsParam> conditionsRCPtr(new LConditionsParam);
                conditionsRCPtr->Set(0, 1, {static_cast<double>(stamp.x), static_cast<double>(stamp.y)});
                ring.conditions[slot] = conditionsRCPtr;
            }
            for (int slot = 0; slot < kHeld; ++slot) {
                if (!Intact(ring, slot))
                    ++overwritten[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(overwritten[t], 0) << "thread " << t;
    // Every block the threads took is back on its free list, once.
    EXPECT_EQ(InUse<LMouseButtonParam>(), pressesInUse);
    EXPECT_EQ(InUse<LPointWithModifiersParam>(), movesInUse);
    EXPECT_EQ(InUse<LMouseWheelParam>(), wheelsInUse);
    EXPECT_EQ(InUse<LValueParam>(), valuesInUse);
    EXPECT_EQ(InUse<LConditionsParam>(), conditionsInUse);
}

} // namespace EventParamPoolThreadTests
} // namespace QS
