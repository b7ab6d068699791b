#pragma once
// The machine's power and session changes, for a service that must follow them: the
// machine about to sleep and awake again, users logging on and off, sessions locked
// and unlocked, and the session at the machine's own screen changing hands. Each one
// comes as the request a service's control handler takes (the codes of ServiceHost.h).
//
//   Platform::PowerSessionWatch watch;
//   watch.Start([](const Platform::PowerSessionEvent& event) { ... },
//               [](const std::string& why) { ...say once that nothing will come... });
//
// On Linux the changes are the login manager's signals on the system bus (at
// DBUS_SYSTEM_BUS_ADDRESS, else the standard socket). Only what the login manager
// itself sends counts: anyone on the bus may aim a signal at us, and a forged suspend
// would detach every device.
//
// Threading: both callbacks run on the watch's own thread, one call at a time (a watch
// that cannot even make its thread says so before Start returns); Stop (and the
// destructor) return once no callback runs and none will.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

struct PowerSessionEvent {
    uint32_t control = 0;   // ServiceControlCode::PowerEvent or SessionChange
    uint32_t eventType = 0; // PowerEventType or SessionEventType
    uint32_t sessionId = 0; // session changes; kUnknownSession when it has no number
};

class PowerSessionWatch {
public:
    using EventCallback = std::function<void(const PowerSessionEvent& event)>;
    // Told once, with the reason, when the changes cannot be followed (from the start,
    // or from the moment the source went away); no event comes after it.
    using UnavailableCallback = std::function<void(const std::string& why)>;

    PowerSessionWatch();
    ~PowerSessionWatch();
    PowerSessionWatch(const PowerSessionWatch&) = delete;
    PowerSessionWatch& operator=(const PowerSessionWatch&) = delete;

    // Follows the changes from now on. Reaching the source takes its time, so a
    // failure to do so is told through `unavailable`, never here.
    void Start(EventCallback onEvent, UnavailableCallback unavailable);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Platform
