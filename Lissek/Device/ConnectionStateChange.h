#pragma once
// The one kind of change message the notification reader looks into: a single
// connection-state record (-4) that names a client by its server-side handle, as
// [int64 handle, bool state] or as the handle's 8 bytes followed by a 32-bit state.
// Every other message is an ordinary change, passed on as it came.
//
//   const ConnectionStateChange change = ReadConnectionStateChange(changes);
//   if (change.isConnectionState && change.names && change.handle == ownHandle) ...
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

} // namespace QS
