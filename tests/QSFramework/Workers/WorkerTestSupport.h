#pragma once
// Workers that record when they run and can be held until the test lets them go, so
// the worker tests order events with events, never with sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "QSFramework/System/Event.h"
#include "QSFramework/System/ThreadWorker.h"
#include "tests/QSFramework/System/SystemTestSupport.h"
#include "tests/Support/EntryLog.h"

namespace QS::Testing {

// A latch: once set, every wait passes.
class Latch {
public:
    void Set() { mEvent.Set(); }
    bool Wait() { return mEvent.Wait(kBoundMs) == kWaitSignalled; }

private:
    Event mEvent{false};
};

// Counts events and lets a test wait until a number is reached.
class Counter {
public:
    void Add()
    {
        std::lock_guard<std::mutex> guard(mLock);
        ++mCount;
        mChanged.notify_all();
    }
    bool WaitFor(int target)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return mCount >= target; });
    }
    int Get()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mCount;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    int mCount = 0;
};

// The order in which workers ran.
using RunLog = TestSupport::EntryLog;

// Logs its name when it runs, sets `started`, then waits for `release` (when given).
class LRecordingWorker : public LThreadWorker {
public:
    LRecordingWorker(std::string name, RunLog* log, Latch* started = nullptr, Latch* release = nullptr,
                     int32_t result = 0)
        : mName(std::move(name)), mLog(log), mStarted(started), mRelease(release), mResult(result)
    {
    }

    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override
    {
        if (mLog != nullptr)
            mLog->Add(mName);
        mLastParameter = parameterRCPtr->Get();
        if (mStarted != nullptr)
            mStarted->Set();
        if (mRelease != nullptr) {
            EXPECT_TRUE(mRelease->Wait()) << mName << " was never released";
        }
        return mResult;
    }
    WString ToString() const override { return WString(mName.c_str()); }

    const LRefCountedObject* mLastParameter = nullptr;

private:
    std::string mName;
    RunLog* mLog;
    Latch* mStarted;
    Latch* mRelease;
    int32_t mResult;
};

using RecordingWorkerRCPtr = RCPtr<LRecordingWorker>;

} // namespace QS::Testing
