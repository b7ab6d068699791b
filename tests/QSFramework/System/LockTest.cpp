#include "QSFramework/System/LightLock.h"
#include "QSFramework/System/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QSFramework/System/Event.h"
#include "tests/QSFramework/System/SystemTestSupport.h"

using QS::Testing::kBoundMs;
using QS::Testing::kQuietMs;
using QS::Testing::WaitUntil;

namespace LockTests {

template <class Lock>
class Locks : public ::testing::Test {
protected:
    // Locks on another thread and reports through `mAcquired`, then waits for
    // `mLetGo` before unlocking.
    std::thread LockElsewhere()
    {
        return std::thread([this] {
            mLock.Lock();
            mAcquired.Set();
            mLetGo.Wait(kBoundMs);
            mLock.Unlock();
        });
    }

    Lock mLock;
    QS::Event mAcquired{false};
    QS::Event mLetGo{false};
};

using LockTypes = ::testing::Types<QS::Mutex, QS::LightLock>;
TYPED_TEST_SUITE(Locks, LockTypes);

TYPED_TEST(Locks, SecondThreadWaitsUntilUnlocked)
{
    this->mLock.Lock();
    std::thread other = this->LockElsewhere();
    EXPECT_EQ(this->mAcquired.Wait(kQuietMs), QS::kWaitTimedOut);
    this->mLock.Unlock();
    EXPECT_EQ(this->mAcquired.Wait(kBoundMs), QS::kWaitSignalled);
    this->mLetGo.Set();
    other.join();
}

TYPED_TEST(Locks, ContendingThreadsKeepUpdatesWhole)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 5000;
    int counter = 0; // deliberately not atomic: the lock alone guards it
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;

    // Hold the lock while the others pile up behind it, so they all take the
    // contended path and must be woken one by one.
    this->mLock.Lock();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++started;
            for (int i = 0; i < kRounds; ++i) {
                this->mLock.Lock();
                ++counter;
                this->mLock.Unlock();
            }
            ++finished;
        });
    ASSERT_TRUE(WaitUntil([&] { return started == kThreads; }));
    this->mLock.Unlock();

    ASSERT_TRUE(WaitUntil([&] { return finished == kThreads; })) << "a waiter was never woken";
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(Mutex, OwnerReentersAndReleasesOnTheLastUnlock)
{
    QS::Mutex mutex;
    QS::Event acquired(false);
    mutex.Lock();
    {
        QS::MutexGuard again(mutex); // would deadlock a lock that is not re-entrant
    }
    mutex.Lock();
    std::thread other([&] {
        QS::MutexGuard guard(mutex);
        acquired.Set();
    });
    mutex.Unlock();
    EXPECT_EQ(acquired.Wait(kQuietMs), QS::kWaitTimedOut) << "still held once";
    mutex.Unlock();
    EXPECT_EQ(acquired.Wait(kBoundMs), QS::kWaitSignalled);
    other.join();
}

} // namespace LockTests
