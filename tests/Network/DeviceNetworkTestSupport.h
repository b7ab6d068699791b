#pragma once
// What the network device's tests share: a host callback that copies what it is given
// (the values belong to the device only during the call), a millisecond clock that
// moves only when a test steps it, and the bounds of their waits.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Common/Timers.h"
#include "QSFramework/Utilities/Storage/Variant.h"
#include "tests/Support/Deadlines.h"

namespace DeviceNetworkTest {

inline constexpr uint32_t kWaitMs = TestSupport::DeadlineMs(5000);
// The device's reply time-out in tests that do not measure it: long enough for a
// loaded sanitizer build, short enough that a stalled peer costs little.
inline constexpr uint32_t kReplyMs = TestSupport::DeadlineMs(400);

struct Record {
    int32_t id = -1;
    QS::Variant value;
};

inline std::vector<Record> RecordsOf(const QS::ParamValues& values)
{
    std::vector<Record> records;
    for (uint32_t i = 0; i < values.GetArrayCount(); ++i) {
        Record record;
        QS::Variant subAddress;
        values.GetAt(i, record.value, record.id, subAddress);
        records.push_back(record);
    }
    return records;
}

// The host: every call's records, copied during the call.
class HostLog {
public:
    static void OnChanges(void* context, const QS::DeviceIdentifier* device, const QS::ParamValues* changes)
    {
        auto* log = static_cast<HostLog*>(context);
        if (log->mDuringCall)
            log->mDuringCall();
        std::lock_guard<std::mutex> guard(log->mLock);
        log->mCalls.push_back(RecordsOf(*changes));
        log->mDevice = device;
        log->mChanged.notify_all();
    }

    // Runs inside the callback, on the delivery thread, before the call is logged. Set
    // before the device connects.
    void SetDuringCall(std::function<void()> action) { mDuringCall = std::move(action); }

    bool WaitForCalls(size_t count, uint32_t timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return mCalls.size() >= count; });
    }
    std::vector<std::vector<Record>> Calls()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mCalls;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mCalls.size();
    }
    const QS::DeviceIdentifier* LastDevice()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mDevice;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::vector<Record>> mCalls;
    const QS::DeviceIdentifier* mDevice = nullptr;
    std::function<void()> mDuringCall;
};

// Time behind QS::TimeGetTime that moves only by Step. One for the whole process: the
// connections' sender threads read it, and may outlive a test by a moment.
class StepClock : public QS::MillisecondClock {
public:
    uint32_t Now() override { return mNow.load(); }
    void Step(uint32_t ms) { mNow.fetch_add(ms); }

    static StepClock& Shared()
    {
        static StepClock clock;
        return clock;
    }

private:
    std::atomic<uint32_t> mNow{1000000};
};

// Installs the shared stepped clock for a scope and puts the previous one back.
class SteppedTime {
public:
    SteppedTime() : mPrevious(QS::InstallMillisecondClock(&StepClock::Shared())) {}
    ~SteppedTime() { QS::InstallMillisecondClock(mPrevious); }
    SteppedTime(const SteppedTime&) = delete;
    SteppedTime& operator=(const SteppedTime&) = delete;
    void Step(uint32_t ms) { StepClock::Shared().Step(ms); }

private:
    QS::MillisecondClock* mPrevious;
};

// Polls `condition` until it holds or `timeoutMs` passed, for state that no event
// announces.
inline bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = kWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace DeviceNetworkTest
