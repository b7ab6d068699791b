#pragma once
// A program that runs as a system service: installed so the system starts it at boot,
// removed again, and while it runs, told of control requests (stop, shutdown, power
// and session changes, the service's own codes) and of device interfaces that arrive
// and go. The codes are the ones the service frame is written against.
//
//   Platform::ServiceHost host("KOLDIVANT Obrelle");
//   host.Run([&] { ...start-up, then wait for the stop... },
//            [&](const Platform::ServiceControlRequest& request) { ... });
//
// On Linux a service is a foreground daemon: installing writes a systemd unit into the
// unit folder (KOLDIVANT_UNIT_DIR, else /etc/systemd/system); SIGTERM and SIGINT are
// the stop request, which the unit sends to the service's own process only (the
// programs it started are its to stop; what outlives it is killed); other requests
// come over a socket below the runtime root that only the administrator and the
// service's own user may use (SendServiceControl); power and session changes come
// from the login manager (PowerSessionEvents.h), and where it cannot be reached the
// service runs without them and its log says so once; device events come from the
// driver host's published interfaces.
//
// Threading: Run's thread is the dispatcher: it calls the handler, one request at a
// time. The service-main function runs on a thread of its own, at the same time.
// SetStatus and the device registrations may be called from either.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/DeviceInterfaces.h"

namespace Platform {

inline constexpr const char* kUnitDirVariable = "KOLDIVANT_UNIT_DIR";

namespace ServiceControlCode {
inline constexpr uint32_t Stop = 1;
inline constexpr uint32_t Pause = 2;
inline constexpr uint32_t Continue = 3;
inline constexpr uint32_t Interrogate = 4;
inline constexpr uint32_t Shutdown = 5;
inline constexpr uint32_t DeviceEvent = 11;
inline constexpr uint32_t PowerEvent = 13;
inline constexpr uint32_t SessionChange = 14;
// Codes 128 to 255 are the service's own.
inline constexpr uint32_t FirstUserDefined = 128;
inline constexpr uint32_t LastUserDefined = 255;
} // namespace ServiceControlCode

// Bits of the accepted-controls mask: which requests the host passes on. Device
// events and the service's own codes are always passed on.
namespace ServiceAccept {
inline constexpr uint32_t Stop = 0x01;
inline constexpr uint32_t PauseContinue = 0x02;
inline constexpr uint32_t Shutdown = 0x04;
inline constexpr uint32_t PowerEvent = 0x40;
inline constexpr uint32_t SessionChange = 0x80;
} // namespace ServiceAccept

namespace DeviceEventType {
inline constexpr uint32_t Arrival = 0x8000;
inline constexpr uint32_t RemoveComplete = 0x8004;
} // namespace DeviceEventType

namespace PowerEventType {
inline constexpr uint32_t Suspend = 4;
inline constexpr uint32_t ResumeCritical = 6;
inline constexpr uint32_t ResumeSuspend = 7;
} // namespace PowerEventType

namespace SessionEventType {
inline constexpr uint32_t ConsoleConnect = 1;    // a session took the machine's own screen
inline constexpr uint32_t ConsoleDisconnect = 2; // and one left it
inline constexpr uint32_t Logon = 5;
inline constexpr uint32_t Logoff = 6;
inline constexpr uint32_t Lock = 7;
inline constexpr uint32_t Unlock = 8;
} // namespace SessionEventType

// The session id of a session change whose session has no number.
inline constexpr uint32_t kUnknownSession = 0xFFFFFFFF;

enum class ServiceState : uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

struct ServiceControlRequest {
    uint32_t control = 0;
    uint32_t eventType = 0;
    uint32_t sessionId = 0;              // session changes
    InterfaceClass interfaceClass{};     // device events
    std::string interfacePath;           // device events
};

struct ServiceDefinition {
    std::string name;        // the service's name; the unit's file name is made from it
    std::string displayName;
    std::string description;
};

enum class ServiceManagerStatus {
    Ok,
    NoManager, // the service manager (the unit folder) cannot be reached
    NoService, // not installed, or not running
    Refused,   // the running service does not take this request
    Failed,
};

bool IsServiceInstalled(std::string_view name);
// Installs this program, started at boot. Installing an installed service fails; callers
// check first. On a failure `problem`, where given, says what failed: the folder or file
// and the system's reason.
ServiceManagerStatus InstallService(const ServiceDefinition& definition, std::string* problem = nullptr);
// Removes the unit; a running service is not touched (ask it to stop first).
ServiceManagerStatus UninstallService(std::string_view name, std::string* problem = nullptr);
// Hands a request to the running service and waits until its handler has run.
ServiceManagerStatus SendServiceControl(std::string_view name, uint32_t control, uint32_t eventType,
                                        uint32_t sessionId = 0);

// The id of the session at the machine's own screen and keyboard; false when no one
// is logged on there.
bool GetActiveConsoleSession(uint32_t& sessionId);

class ServiceHost {
public:
    using ControlHandler = std::function<void(const ServiceControlRequest&)>;
    using NotificationId = uint32_t; // 0 is none

    enum class RunStatus {
        Stopped,        // the service ran and its main function returned
        AlreadyRunning, // another process runs this service
        Failed,         // the control socket or the signals could not be set up
    };

    explicit ServiceHost(std::string name);
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Runs `serviceMain` on the service-main thread and hands every request to
    // `handler` on the calling thread until `serviceMain` returns.
    RunStatus Run(std::function<void()> serviceMain, ControlHandler handler);
    // After Run answered Failed: what could not be set up, and why where the system said.
    // A root that cannot be made or is not the service's own has been reported already
    // (Paths.h); this says what the service needed it for.
    const std::string& GetFailure() const { return mFailure; }

    // What the service reports; requests that `controlsAccepted` leaves out are refused.
    void SetStatus(ServiceState state, uint32_t controlsAccepted);
    ServiceState GetState() const;

    // Arrivals and removals of the class's interfaces become device events. 0 when the
    // class cannot be watched.
    NotificationId RegisterDeviceNotification(const InterfaceClass& interfaceClass);
    void UnregisterDeviceNotification(NotificationId id);

private:
    struct Dispatcher;

    struct DeviceChange {
        NotificationId id;
        InterfaceClass interfaceClass;
        std::string path;
        bool arrived;
    };

    void Wake();

    std::string mName;
    mutable std::mutex mLock;
    ServiceState mState = ServiceState::Stopped;
    uint32_t mControlsAccepted = 0;
    NotificationId mNextId = 1;
    std::map<NotificationId, std::unique_ptr<DeviceInterfaceWatch>> mWatches;
    // What the watches saw, waiting for the dispatcher; under its own lock, since a
    // watch reports from its thread and is stopped under mLock's owner.
    std::mutex mChangesLock;
    std::vector<DeviceChange> mChanges;
    int mWakeHandle = -1;
    std::string mFailure; // Run's thread only
};

} // namespace Platform
