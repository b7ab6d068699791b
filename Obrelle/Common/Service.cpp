/*
 * Runs a program as a system service, or installs and removes it. RunServiceProgram chooses:
 * without arguments it calls Run, otherwise it works through the argument pieces with Install and
 * Uninstall. Run lends the host two callbacks: ServiceMain, which reports each state and then
 * blocks on mQuit, and HandlerEx, which passes controls to OnControl, where a stop releases that
 * wait. The two sides share mStatus, so it is read and written under mStatusLock once the service
 * runs.
 */
#include "Obrelle/Common/Service.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Platform/DebugOutput.h"

namespace Obrelle {

namespace {

std::atomic<Service*> gSingleton{nullptr};

std::string FormatText(const char* format, va_list arguments)
{
    // Formatting takes two passes and the first one uses up its argument list, so it measures with
    // a copy and leaves the original for the second.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    // One more than the length, for the terminator vsnprintf writes: "abc" measures 3, needs 4 and
    // returns as 3 characters.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    return std::string(text.data(), static_cast<size_t>(length));
}

std::string_view Trim(std::string_view piece)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = piece.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // Both ends are inclusive, hence the + 1: in " /install " the first kept index is 1 and the
    // last 8, which gives 8 characters.
    return piece.substr(first, piece.find_last_not_of(kBlanks) - first + 1);
}

// The system's words for a failure, then what failed and why where that is known.
std::string WithReason(std::string_view text, const std::string& reason)
{
    return reason.empty() ? std::string(text) : std::string(text) + ": " + reason;
}

} // namespace

Service::Service() : mQuit()
{
    Service* expected = nullptr;
    // Claims the slot in one atomic step, only while it is null. When this throws, the destructor
    // does not run, so the instance already registered stays registered.
    if (!gSingleton.compare_exchange_strong(expected, this))
        throw std::runtime_error("singleton already created?!?");
    // Power and shutdown are accepted as well, so a suspend or a shutdown reaches the
    // handler and the devices' records are closed before the machine goes down.
    mStatus.controlsAccepted = Platform::ServiceAccept::Stop | Platform::ServiceAccept::SessionChange |
                               Platform::ServiceAccept::Shutdown | Platform::ServiceAccept::PowerEvent;
}

Service::~Service()
{
    Service* expected = this;
    // Clears the slot only if it still holds this object.
    gSingleton.compare_exchange_strong(expected, nullptr);
}

Service* Service::GetSingleton() { return gSingleton.load(); }

bool Service::IsInstalled() { return Platform::IsServiceInstalled(GetName()); }

uint32_t Service::Install()
{
    // Being installed already counts as success, so a repeated install changes nothing and shows
    // no message.
    if (IsInstalled())
        return 0;
    std::string problem;
    switch (Platform::InstallService({GetName(), GetDisplayName(), GetDescription()}, &problem)) {
    case Platform::ServiceManagerStatus::Ok: return 0;
    case Platform::ServiceManagerStatus::NoManager:
        ShowMessage(WithReason("Couldn't open service manager", problem), GetName());
        return kErrorServiceManagerUnavailable;
    default:
        ShowMessage(WithReason("Couldn't create service", problem), GetName());
        return kErrorInvalidHandle;
    }
}

uint32_t Service::Uninstall()
{
    if (!IsInstalled())
        return 0;
    // A service that is not running has nothing to stop; the answer does not matter.
    (void)Platform::SendServiceControl(GetName(), Platform::ServiceControlCode::Stop, 0);
    std::string problem;
    switch (Platform::UninstallService(GetName(), &problem)) {
    case Platform::ServiceManagerStatus::Ok: return 0;
    case Platform::ServiceManagerStatus::NoManager:
        ShowMessage(WithReason("Couldn't open service manager", problem), GetName());
        return kErrorServiceManagerUnavailable;
    case Platform::ServiceManagerStatus::NoService:
        ShowMessage(WithReason("Couldn't open service", problem), GetName());
        return kErrorInvalidHandle;
    default:
        ShowMessage(WithReason("Service could not be deleted", problem), GetName());
        return kErrorInvalidHandle;
    }
}

void Service::Run()
{
    Platform::ServiceHost host(GetName());
    // Valid only while the host on this stack frame lives; SetStatus and GetHost reach the host
    // through it.
    mHost = &host;
    const Platform::ServiceHost::RunStatus result =
        host.Run([this] { ServiceMain(); }, [this](const Platform::ServiceControlRequest& request) { HandlerEx(request); });
    mHost = nullptr;
    if (result == Platform::ServiceHost::RunStatus::Stopped)
        return;
    const bool running = result == Platform::ServiceHost::RunStatus::AlreadyRunning;
    // Shown in hexadecimal below: 1056 for a service already running reads "Error: 0x00000420".
    const uint32_t code = running ? kErrorServiceAlreadyRunning : kErrorServiceManagerUnavailable;
    char text[32];
    std::snprintf(text, sizeof(text), "Error: 0x%08lX", static_cast<unsigned long>(code));
    // The code alone tells a person nothing: what stood in the way follows it.
    ShowMessage(std::string(text) + " - " +
                    (running ? std::string("the service runs already in another process")
                             : "the service could not start: " + host.GetFailure()),
                GetName());
    // The service never ran: the exit code says so rather than report success.
    QS::MutexGuard guard(mStatusLock);
    mStatus.win32ExitCode = code;
}

void Service::SetStatus(Platform::ServiceState state)
{
    // Copies the status under the lock and calls the host after releasing it, so the lock is not
    // held during the host's work. Without a host only the record changes.
    ServiceStatus status;
    {
        QS::MutexGuard guard(mStatusLock);
        mStatus.currentState = state;
        status = mStatus;
    }
    if (mHost != nullptr)
        mHost->SetStatus(status.currentState, status.controlsAccepted);
}

ServiceStatus Service::GetStatus() const
{
    QS::MutexGuard guard(mStatusLock);
    return mStatus;
}

void Service::ServiceMain()
{
    if (GetSingleton() == nullptr)
        return;
    {
        QS::MutexGuard guard(mStatusLock);
        mStatus.win32ExitCode = 0;
        mStatus.checkPoint = 0;
        mStatus.waitHint = 0;
    }
    SetStatus(Platform::ServiceState::StartPending);
    // Runs while the state is still StartPending; Running is reported only after it returns, so
    // slow start-up work delays that report.
    OnStart();
    Log(Platform::EventLogType::Information, "Service started");
    SetStatus(Platform::ServiceState::Running);
    (void)mQuit.Wait(QS::kWaitForever); // a broken event stops at once rather than hang
    SetStatus(Platform::ServiceState::Stopped);
    Log(Platform::EventLogType::Information, "Service stopped");
}

void Service::HandlerEx(const Platform::ServiceControlRequest& request)
{
    // Goes through the singleton, so a control that arrives when no instance is registered is
    // dropped.
    if (Service* service = GetSingleton())
        service->OnControl(request);
}

void Service::OnControl(const Platform::ServiceControlRequest& request)
{
    // Shutdown and power events are accepted by the constructor but end here. A derived class that
    // wants them overrides OnControl, and must still pass Stop on to this version or end the wait
    // some other way.
    if (request.control != Platform::ServiceControlCode::Stop)
        return;
    OnStop();
    SetStatus(Platform::ServiceState::StopPending);
    // Has to come last: once released, ServiceMain reports Stopped, and a StopPending sent after
    // that would overwrite it. It also means OnStop has finished before ServiceMain moves on.
    mQuit.SetGreen();
}

void Service::Log(Platform::EventLogType type, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatText(format, arguments);
    va_end(arguments);
    WriteLogEntry(type, text);
}

void Service::LogLastError(std::string_view text, int errorNumber)
{
    char code[32];
    // Error number 13 gives ", Error: 0x0000000D - ", 22 characters, which fits the buffer with
    // its terminator.
    std::snprintf(code, sizeof(code), ", Error: 0x%08X - ", static_cast<unsigned>(errorNumber));
    WriteLogEntry(Platform::EventLogType::Information, std::string(text) + code + std::strerror(errorNumber));
}

void Service::WriteLogEntry(Platform::EventLogType type, const std::string& text)
{
    // Log and LogLastError both end here, so one override sees the entries of both.
    Platform::WriteEventLog(GetName(), type, text);
}

void Service::ShowMessage(const std::string& text, const std::string& caption)
{
    Platform::WriteDebugOutput(caption + ": " + text + "\n");
}

int RunServiceProgram(Service& service, bool hasArguments, std::string_view arguments)
{
    if (!hasArguments) {
        service.Run();
        return static_cast<int>(service.GetStatus().win32ExitCode);
    }
    uint32_t exitCode = 0;
    for (;;) {
        const size_t space = arguments.find(' ');
        // Without a further space the count is npos and substr takes all that is left.
        std::string piece(Trim(arguments.substr(0, space)));
        // Kept as typed, because the loop below rewrites the piece and the message should quote
        // what the user entered.
        const std::string given = piece;
        for (char& c : piece)
            if (c == '-')
                c = '/';
        if (piece == "/install") {
            // Each piece overwrites the code of the one before: "-install /other" installs the
            // service and still ends with 160.
            exitCode = service.Install();
        } else if (piece == "/uninstall") {
            exitCode = service.Uninstall();
        } else {
            exitCode = kErrorBadArguments;
            service.ShowMessage((given.empty() ? std::string("an empty argument (two spaces in a row, or one at either end)")
                                               : "\"" + given + "\"") +
                                    " is not an argument it takes; it takes /install or /uninstall (or -install, "
                                    "-uninstall), or none to run as the service",
                                service.GetName());
        }
        if (space == std::string_view::npos)
            break;
        // After a trailing space this leaves an empty text, and the next round reports it as an
        // empty argument.
        arguments.remove_prefix(space + 1);
    }
    return static_cast<int>(exitCode);
}

} // namespace Obrelle
