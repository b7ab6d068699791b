#pragma once
// Counts the calls a callback receives from another thread and lets the test wait, with
// a bound, until a number of them have come.
//
//   TestSupport::CallCounter changes;
//   key.Watch(false, changes.Callback());
//   ASSERT_TRUE(changes.WaitFor(1));
//
// Threading: Add from any thread; the rest from the test's thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "tests/Support/Deadlines.h"

namespace TestSupport {

class CallCounter {
public:
    void Add()
    {
        {
            std::lock_guard lock(mMutex);
            ++mCount;
        }
        mChanged.notify_all();
    }
    // A callback that counts into this counter, which must outlive it.
    std::function<void()> Callback()
    {
        return [this] { Add(); };
    }
    // False when the count was not reached within ten seconds (more under sanitizers).
    bool WaitFor(int count)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(10'000)),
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

} // namespace TestSupport
