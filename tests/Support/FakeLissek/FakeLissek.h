#pragma once
// A stand-in of the client library for the binding's, the link's and the engine's
// tests: it exports the fourteen entry points with scripted answers, records the
// calls, and calls the connection callback on threads of its own, as the real library
// does. Tests reach its state through the exported control functions below, which
// they look up in the same loaded copy that the binding loads.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Include/Lissek/Lissek.h"

struct FakeLissekCall {
    std::string name;
    QS::Variant identifier;
    QS::ParamDescriptor descriptor;
    QS::Variant value; // the value set, or the list asked for
};

struct FakeLissekState {
    std::mutex lock;
    // Answers.
    std::vector<QS::Variant> devices;       // what AADI_FindDevices lists
    int32_t findResult = 0;                 // AADI_FindDevices' answer; a negative one lists nothing
    bool known = true;                      // AADI_GetDeviceInfo: 0 listed, 1 not
    int32_t connectResult = 0;
    bool connected = false;                 // set by a good connect, cleared by a disconnect
    int32_t remoteResult = -4;
    std::vector<QS::Variant> remoteDevices; // listed by a remote search that succeeds
    int32_t setResult = 0;
    QS::Variant getValue;                   // what AADI_GetParamValue reads
    // What happened.
    std::vector<FakeLissekCall> calls;
    int32_t releaseAllCalls = 0;
};

// The control functions, by the names the library exports them under.
using FakeLissekStateFn = FakeLissekState* (*)();
using FakeLissekResetFn = void (*)();
// Calls the callback once with the changes on a thread of the library's own and
// returns after it, the library's copy of the list gone.
using FakeLissekNotifyFn = void (*)(const QS::ParamValues* changes);
// Calls the callback `count` times in a row on one thread of its own, as a reader
// thread would, each time with the next record of the list alone (round robin); a
// disconnect ends it.
using FakeLissekStartNotifierFn = void (*)(const QS::ParamValues* changes, uint32_t count);
// How many times the callback has been called.
using FakeLissekNotifyCountFn = uint32_t (*)();
