#pragma once
// What the network device's tests share: the host callback's log, a millisecond clock
// that moves only when a test steps it, and the bounds of their waits.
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
#include "tests/Support/HostCallbackLog.h"

namespace DeviceNetworkTest {

inline constexpr uint32_t kWaitMs = TestSupport::DeadlineMs(5000);
// The device's reply time-out in tests that do not measure it: long enough for a
// loaded sanitizer build, short enough that a stalled peer costs little.
inline constexpr uint32_t kReplyMs = TestSupport::DeadlineMs(400);

// The device's buffer size parameter, the one the tests read, write and change.
inline constexpr int32_t kBufferSize = 2;

// The host: every call's records, copied during the call.
using HostLog = TestSupport::CallbackLog;
using Record = TestSupport::CallbackRecord;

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
