#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Platform/CloseRequests.h"
#include "tests/Support/Deadlines.h"

namespace CloseRequestsTests {

// Counts the requests a watch hands on and lets the test wait for the next one.
class RequestCounter {
public:
    void Add()
    {
        {
            std::lock_guard lock(mMutex);
            ++mCount;
        }
        mChanged.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(TestSupport::DeadlineMs(10'000)),
                                 [&] { return mCount >= count; });
    }
    int Count()
    {
        std::lock_guard lock(mMutex);
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
};

TEST(CloseRequestWatch, HandsEachSignalToTheCallbackWhileItRuns)
{
    RequestCounter counter;
    Platform::CloseRequestWatch watch;
    ASSERT_TRUE(watch.Start([&] { counter.Add(); }));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int before = counter.Count();
        ::kill(::getpid(), signal);
        EXPECT_TRUE(counter.WaitFor(before + 1));
    }
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
}

bool Blocked(int signal)
{
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(CloseRequestWatch, AThreadOlderThanTheWatchMayTakeTheSignalAndTheOwnerGetsItsMaskBack)
{
    // Started before the watch, with the signals open: the only thread the system can
    // hand them to while the owner and the watch hold them back.
    std::atomic<bool> done{false};
    std::thread older([&] {
        while (!done)
            ::usleep(1000);
    });
    RequestCounter counter;
    Platform::CloseRequestWatch watch;
    ASSERT_FALSE(Blocked(SIGTERM));
    ASSERT_TRUE(watch.Start([&] { counter.Add(); }));
    EXPECT_TRUE(Blocked(SIGTERM)) << "the owner holds requests back for the watch";
    ::kill(::getpid(), SIGTERM);
    EXPECT_TRUE(counter.WaitFor(1));
    // Started by the owner while the watch runs: born holding them back too.
    std::thread younger([] { EXPECT_TRUE(Blocked(SIGINT)); });
    younger.join();
    watch.Stop();
    EXPECT_FALSE(Blocked(SIGTERM));
    EXPECT_FALSE(Blocked(SIGINT));
    done = true;
    older.join();
}

TEST(CloseRequestWatch, OneWatchAtATimeAndANewOneAfterStop)
{
    RequestCounter first;
    RequestCounter second;
    Platform::CloseRequestWatch watch;
    Platform::CloseRequestWatch other;
    ASSERT_TRUE(watch.Start([&] { first.Add(); }));
    EXPECT_FALSE(other.Start([&] { second.Add(); })) << "a second watch while one runs";
    EXPECT_FALSE(watch.Start([&] { second.Add(); })) << "the same watch twice";
    watch.Stop();
    watch.Stop(); // stopping twice is harmless

    ASSERT_TRUE(other.Start([&] { second.Add(); }));
    ::kill(::getpid(), SIGTERM);
    EXPECT_TRUE(second.WaitFor(1));
    EXPECT_EQ(first.Count(), 0) << "the stopped watch heard nothing";
    other.Stop();
}

} // namespace CloseRequestsTests
