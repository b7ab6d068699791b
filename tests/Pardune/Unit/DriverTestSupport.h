#pragma once
// What the tests of the server's driver access share: where a control filter is
// published, how long to wait for the driver, and a receiver that records what the
// driver object reports.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Pardune/ServerApp/Driver.h"
#include "Platform/DeviceNotification.h"
#include "tests/Support/Deadlines.h"

namespace TestSupport {

// Control filters are published under the topology category, with the drivers GUID as
// the interface's reference.
inline const Platform::InterfaceClassId kTopologyCategory = {0x40, 0x4A, 0xA5, 0xDD, 0x4C, 0x1E, 0xD1, 0x11,
                                                             0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00};
inline constexpr const char* kControlFilterReference = "#{6e9aac96-aeda-4f9a-b222-13ea83facee8}";

// How long a test waits for something the host, the driver or the server must do:
// bounded, so a hang fails, and long enough for a loaded machine.
inline constexpr int kDriverWaitMs = TestSupport::DeadlineMs(10000);

class DriverReportRecorder : public IDriverNotificationReceiver {
public:
    struct Report {
        int32_t code;
        std::vector<uint8_t> bytes;
    };

    int32_t OnDriverNotification(int32_t code, const uint8_t* bytes, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mReports.push_back({code, std::vector<uint8_t>(bytes, bytes + length)});
        mReported.notify_all();
        return 0;
    }
    std::vector<Report> Reports()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mReports;
    }
    size_t Count(int32_t code)
    {
        std::lock_guard<std::mutex> guard(mLock);
        return CountLocked(code);
    }
    // Waits (bounded) until `count` reports of `code` have come.
    bool WaitFor(int32_t code, size_t count = 1, int timeoutMs = kDriverWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mReported.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return CountLocked(code) >= count; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mReports.clear();
    }

private:
    size_t CountLocked(int32_t code) const
    {
        size_t n = 0;
        for (const Report& report : mReports)
            n += report.code == code;
        return n;
    }

    std::mutex mLock;
    std::condition_variable mReported;
    std::vector<Report> mReports;
};

} // namespace TestSupport
