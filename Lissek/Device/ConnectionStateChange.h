#pragma once
// The one kind of change message the notification reader looks into: a single
// connection-state record (-4) that names a client by its server-side handle, as
// [int64 handle, bool state] or as the handle's 8 bytes followed by a 32-bit state.
// Every other message is an ordinary change, passed on as it came.
//
//   const ConnectionStateChange change = ReadConnectionStateChange(changes);
//   if (change.isConnectionState && change.names && change.handle == ownHandle) ...
#include <atomic>
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"

namespace QS {

struct ConnectionStateChange {
    bool isConnectionState = false; // exactly one record [value, -4, sub-address]
    bool names = false;             // its value names a client
    int64_t handle = 0;
    int32_t state = 0;              // 1 or 0 for the array form; as sent for the bytes
};

ConnectionStateChange ReadConnectionStateChange(const ParamValues& changes);

// What of a client's change messages reaches its host: nothing until the client's own
// connection-state record arrives, which passes on as the device-available pseudo
// parameter (-2, int32 0 or 1) and opens the way for every later change; a
// connection-state record naming another client never passes.
//
//   const ParamValues* passed = gate.Pass(changes, scratch);
//   if (passed != nullptr) callback(context, device, passed);
//
// Threading: the handle is set by the connecting thread, Pass runs on the delivering
// thread; both are atomic.
class ClientChangeGate {
public:
    void SetClientHandle(int64_t handle) { mClientHandle.store(handle); }
    int64_t GetClientHandle() const { return mClientHandle.load(); }
    bool IsOpen() const { return mOpen.load(); }

    // What the host is to receive for `changes` (`changes` itself, or `scratch` holding
    // the -2 record), or null for nothing.
    const ParamValues* Pass(const ParamValues& changes, ParamValues& scratch);

private:
    std::atomic<int64_t> mClientHandle{-1};
    std::atomic<bool> mOpen{false};
};

} // namespace QS
