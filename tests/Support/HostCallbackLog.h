#pragma once
// A host's change callback for tests: it copies what it is given, as a host must (the
// values belong to the library only during the call), and lets the test wait for calls
// and read them.
//
//   TestSupport::CallbackLog log;
//   AADI_ConnectDevice(&identifier, &TestSupport::CallbackLog::OnChanges, &log);
//   ASSERT_TRUE(log.WaitForValue(2, 256));
//
// Threading: the library calls it on its delivery thread; the test reads it through the
// locked accessors.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "QSFramework/Utilities/Storage/Variant.h"
#include "tests/Support/Deadlines.h"

namespace TestSupport {

// One value record of a change: [value, id, sub-address].
struct CallbackRecord {
    int32_t id = -1;
    QS::Variant value;
    QS::Variant subAddress;
};

inline std::vector<CallbackRecord> RecordsOf(const QS::Variant& list)
{
    QS::ParamValues values;
    values.Assign(list);
    std::vector<CallbackRecord> records;
    for (uint32_t i = 0; i < values.GetArrayCount(); ++i) {
        CallbackRecord record;
        values.GetAt(i, record.value, record.id, record.subAddress);
        records.push_back(record);
    }
    return records;
}

inline constexpr uint32_t kCallbackWaitMs = DeadlineMs(5000);

// What a host's callback received, copied as the panel copies it.
class CallbackLog {
public:
    static void OnChanges(void* context, const QS::DeviceIdentifier* device, const QS::ParamValues* changes)
    {
        auto* log = static_cast<CallbackLog*>(context);
        if (log->mDuringCall)
            log->mDuringCall(device, changes);
        std::lock_guard<std::mutex> guard(log->mLock);
        log->mCalls.push_back(RecordsOf(*changes));
        log->mDevices.push_back(device);
        log->mChanged.notify_all();
    }

    // Runs inside the callback, before the call is logged.
    void SetDuringCall(std::function<void(const QS::DeviceIdentifier*, const QS::ParamValues*)> action)
    {
        mDuringCall = std::move(action);
    }

    bool WaitForCalls(size_t count, uint32_t timeoutMs = kCallbackWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return mCalls.size() >= count; });
    }
    // Waits for a call that holds a record of the id; its value.
    std::optional<QS::Variant> WaitForId(int32_t id, uint32_t timeoutMs = kCallbackWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        std::optional<QS::Variant> found;
        mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& call : mCalls)
                for (const CallbackRecord& record : call)
                    if (record.id == id)
                        found = record.value;
            return found.has_value();
        });
        return found;
    }
    // Waits for a record of the id with the value.
    bool WaitForValue(int32_t id, int32_t value, uint32_t timeoutMs = kCallbackWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& call : mCalls)
                for (const CallbackRecord& record : call)
                    if (record.id == id && record.value.ToInt32() == value)
                        return true;
            return false;
        });
    }
    std::vector<std::vector<CallbackRecord>> Calls()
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
        return mDevices.empty() ? nullptr : mDevices.back();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::vector<CallbackRecord>> mCalls;
    std::vector<const QS::DeviceIdentifier*> mDevices;
    std::function<void(const QS::DeviceIdentifier*, const QS::ParamValues*)> mDuringCall;
};

} // namespace TestSupport
