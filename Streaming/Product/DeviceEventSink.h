#pragma once
// How the product object tells its device context what happened: clock status and
// source changes, a new format record, a finished start. Called from engine and USB
// context at any level up to DISPATCH_LEVEL.
#include <cstdint>

namespace Streaming {

// The clock-source summary: a stamp that changes with the list, the number of
// sources and the selected one (-1 for none).
struct ClockSourceList {
    uint32_t stamp;
    uint32_t count;
    int32_t current;
};

class DeviceEventSink {
public:
    virtual void OnClockStatus(const ClockSourceList& sources, int32_t status, uint32_t rate) = 0;
    virtual void OnFormatChanged() = 0;
    virtual void OnClockSourceChanged() = 0;
    virtual void OnDeviceStarted() = 0;
    virtual void OnDeviceChanged() = 0;

protected:
    ~DeviceEventSink() = default;
};

} // namespace Streaming
