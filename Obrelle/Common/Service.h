#pragma once
// The frame of a program that installs itself as a system service and, when the
// system starts it, runs as that service: the status it reports, the service-main
// thread that runs the start-up and then waits for the stop, the control handler, and
// the event-log entries. A derived class does the service's own work in OnStart,
// OnStop and OnControl. One Service exists per process.
//
//   class LMyService : public Obrelle::Service { ... };
//   LMyService service;                       // a second one throws
//   return Obrelle::RunServiceProgram(service, arguments);
//
// Threading: the program's main thread runs install, uninstall and Run; the host runs
// ServiceMain (start-up, then the wait) on a thread of its own and hands controls to
// HandlerEx on the main thread, one at a time. The stop is handed over through an event.
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/EventLog.h"
#include "Platform/ServiceHost.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Mutex.h"

namespace Obrelle {

// Exit codes and results of the frame, as the system's service tools know them.
inline constexpr uint32_t kErrorInvalidFunction = 1;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorBadArguments = 160;
inline constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr uint32_t kErrorServiceManagerUnavailable = 1063;

struct ServiceStatus {
    uint32_t serviceType = 0x10; // a service in a process of its own
    Platform::ServiceState currentState = Platform::ServiceState::Stopped;
    uint32_t controlsAccepted = 0;
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
    uint32_t checkPoint = 0;
    uint32_t waitHint = 0;
};

class Service {
public:
    // Throws std::runtime_error "singleton already created?!?" when one exists.
    Service();
    virtual ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    static Service* GetSingleton();

    virtual std::string GetName() const = 0;
    virtual std::string GetDisplayName() const = 0;
    virtual std::string GetDescription() const = 0;

    virtual bool IsInstalled();
    // 0, or the code of what failed (a message says which).
    virtual uint32_t Install();
    virtual uint32_t Uninstall();
    // Runs the service until it stops; the exit code is then GetStatus().win32ExitCode.
    virtual void Run();
    virtual void SetStatus(Platform::ServiceState state);
    virtual ServiceStatus GetStatus() const;
    virtual void OnStart() {}
    virtual void OnStop() {}
    // The base ends the service on the stop request and ignores everything else.
    virtual void OnControl(const Platform::ServiceControlRequest& request);

    // One event-log entry; `format` is a literal printf format, and texts from outside
    // (paths, system messages) only ever go in as its arguments.
    void Log(Platform::EventLogType type, const char* format, ...) QS_PRINTF_FORMAT(3, 4);
    // An information entry: the text, then ", Error: 0x%08X - " and the system's words
    // for the error number.
    void LogLastError(std::string_view text, int errorNumber);

    // The service-main function and the control handler that the host calls.
    void ServiceMain();
    void HandlerEx(const Platform::ServiceControlRequest& request);

protected:
    // While Run runs: the host, for the device registrations; null otherwise.
    Platform::ServiceHost* GetHost() const { return mHost; }
    // Writes one finished entry.
    virtual void WriteLogEntry(Platform::EventLogType type, const std::string& text);
    // What the system would show in a message box; here the standard error.
    virtual void ShowMessage(const std::string& text, const std::string& caption);

private:
    // It says what was wrong with an argument as the frame says its other failures.
    friend int RunServiceProgram(Service& service, bool hasArguments, std::string_view arguments);

    mutable QS::Mutex mStatusLock;
    ServiceStatus mStatus;
    QS::TrafficLight mQuit;
    Platform::ServiceHost* mHost = nullptr;
};

// The program entry after the singleton exists. No arguments: run as the service.
// Otherwise the argument text is split at every space (empty pieces count); each piece,
// trimmed and with every '-' read as '/', must be "/install" or "/uninstall"; the exit
// code is that of the last piece (160 for a piece that is neither, with a message that
// says which piece and what the program takes).
int RunServiceProgram(Service& service, bool hasArguments, std::string_view arguments);

} // namespace Obrelle
