#pragma once
// Starting the programs the service starts (the device control server, the driver
// replacement, the firmware updater): the texts that may go into their arguments, and
// the start itself, which opens and checks the program file first (only a file that
// no one but the administrator or the service's user can have written is started)
// and then starts that very file with its arguments as a list, never through a shell.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Event.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Platform {
class Process;
class Thread;
} // namespace Platform

namespace Obrelle {

// The default file name of the server beside the service's own program.
inline constexpr const char* kServerProgramName = "Pardune";

// A registry value as text: a string gives its own text, any other value its text form.
bool ReadRegistryText(QS::LRegistryKey& key, const QS::WString& name, QS::WString& text);
// An installed program's path: the install folder without its trailing separators, the
// system's separator and the file name.
QS::WString JoinInstallPath(QS::WString folder, const QS::WString& file);

// Whether a text from the registry or a device may go into a launch: no double quote
// (which would end a quoted argument on systems that read one command line) and no
// control character.
bool IsSafeLaunchText(const QS::WString& text);
// The same for a program and every one of its arguments.
bool AreSafeLaunchTexts(const QS::WString& application, const std::vector<QS::WString>& arguments);

enum class LaunchResult {
    Started,
    Untrusted, // `reason` says why the file was refused
    Failed,    // the system would not start it; `errorNumber` says why
};

// Starts the program in `process` when one is given, so the caller can follow it and
// ask it to end; otherwise it lives on its own and is collected when it ends.
LaunchResult StartTrustedProgram(const QS::WString& application, const std::vector<QS::WString>& arguments,
                                 std::string& reason, int& errorNumber, Platform::Process* process = nullptr);

// The session at the machine's own screen: false with 0xFFFFFFFF when there is none.
// A session id of 0 is the services' own and counts as none where sessions are kept
// apart (`servicesHaveOwnSession`).
bool GetActiveConsoleSessionId(bool servicesHaveOwnSession, uint32_t& sessionId);

// The servers the service started and that may still run. Each is collected the moment
// it ends, and how it ended is told, so no ended server lingers unreaped beside the
// service; the service asks those still running to end at its stop.
//
//   ServerWatch servers([&](uint32_t processId, int exitCode, int endSignal) { ...log... });
//   servers.Add(std::move(process));
//   ...
//   servers.RequestEndAll();
//   if (!servers.WaitUntilNoneRuns(10000)) ...servers.RunningIds() did not end
//
// Threading: any thread. One thread of the watch's own, made at the first Add, waits
// for the servers to end and tells of each; the lock guards the list, and a process is
// only collected or asked to end under it.
class ServerWatch {
public:
    // How a server ended: its exit code, and the signal that ended it (0 when none did).
    using EndReport = std::function<void(uint32_t processId, int exitCode, int endSignal)>;

    explicit ServerWatch(EndReport report);
    // Servers still running are let go, and collected in the background when they end.
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // A server just started.
    void Add(std::unique_ptr<Platform::Process> process);
    // Asks every server still running to end.
    void RequestEndAll();
    // Waits up to `timeoutMs` until no server runs; false when some still do.
    bool WaitUntilNoneRuns(uint32_t timeoutMs);
    std::vector<uint32_t> RunningIds();
    // Ends the watching thread, which tells of ends through the report; from then on an
    // end is found by the next Add or wait, and told by that caller.
    void StopWatching();

private:
    struct Ended {
        uint32_t processId;
        int exitCode;
        int endSignal;
    };
    void Watch();
    // Under the lock: collects every server that has ended, to be told of once the lock
    // is left.
    std::vector<Ended> CollectEnded();
    void Tell(const std::vector<Ended>& ended) const;

    const EndReport mReport;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::unique_ptr<Platform::Process>> mServers;
    bool mQuit = false;
    // Wakes the watching thread to take a new list, or to end.
    Platform::Event mWake{Platform::EventReset::Auto};
    std::unique_ptr<Platform::Thread> mThread;
};

} // namespace Obrelle
