#pragma once
// Starting programs and reading this program's own command line. A command line is
// one text, split into arguments by the rules programs written for Windows use
// (whitespace separates, double quotes group, backslashes escape only before a
// quote), so the starter and the started program see the same text on every system.
//
//   Platform::Process server;
//   if (!server.Start("\"/opt/koldivant/Pardune\" DeviceID=\"DeviceID0102...\"")) ...
//   int exitCode = 0;
//   if (server.Wait(5000, exitCode)) ...
//
// A watcher of several processes waits for the first to end with WaitForAnyEnd, which
// collects nothing, and then collects that one with Wait.
//
// Threading: one owner thread per Process object, or callers that take turns under a
// lock of their own; WaitForAnyEnd only looks at the processes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Event.h"
#include "Platform/FileTrust.h"

namespace Platform {

// What a program's file name ends in on this system ("" here, ".exe" on Windows).
#ifdef _WIN32
inline constexpr const char* kProgramFileSuffix = ".exe";
#else
inline constexpr const char* kProgramFileSuffix = "";
#endif

// The arguments of a command line; the first is the program, taken up to the first
// whitespace or, when it begins with a quote, up to the next quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// One argument as a command line writes it: as it is when it needs nothing, else in
// quotes with its quotes and the backslashes before them escaped. An argument of the
// form name=value quotes its value only ("DeviceID=\"...\"" splits back to
// DeviceID=...), which is how launchers write such arguments.
std::string QuoteCommandLineArgument(std::string_view argument);

// The command line this process was started with. Where the system keeps only the
// arguments, they are joined with QuoteCommandLineArgument (the program only quoted
// when it holds whitespace), which splits back to the same arguments.
std::string CurrentCommandLine();

// The full path of this process's own program file; empty when the system will not say.
std::string CurrentProgramPath();

// Lets this process hold as many open handles (files, pipes, events) as the system
// allows it, where it starts with fewer (a service's default on Linux is 1024 of a
// far larger allowance); false when the system refused.
bool RaiseOpenHandleLimit();

class Process {
public:
    Process() = default;
    // A process that was never waited for is collected in the background when it ends.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the program the command line names, with the command line's arguments,
    // this process's environment and working folder. False when the line names no
    // program or the program cannot be started.
    bool Start(std::string_view commandLine);
    // Starts the checked program file itself (not whatever its path names by now) with
    // exactly these arguments, the first being the name the program sees; no text is
    // split, so no argument can turn into two. The new process starts with no signal
    // blocked or ignored, whatever this process does with them.
    bool Start(const TrustedProgram& program, const std::vector<std::string>& arguments);
    bool IsStarted() const { return mId > 0; }
    uint32_t GetId() const { return mId > 0 ? static_cast<uint32_t>(mId) : 0; }

    // True with the exit code once the process has ended, waiting at most timeoutMs.
    // The code is the low 8 bits of what the program returned (-1 reads as 255); a
    // process ended by a signal gives 128 plus the signal's number, and `endSignal`,
    // when given, that number (0 for a process that returned).
    bool Wait(uint32_t timeoutMs, int& exitCode, int* endSignal = nullptr);
    // Waits until one of `processes` has ended (not yet collected; null entries and
    // those not started are passed over), or `wake`, when given, is signalled (the wait
    // takes the signal), at most timeoutMs. The index of one that ended, else -1.
    static int32_t WaitForAnyEnd(std::span<Process* const> processes, Event* wake, uint32_t timeoutMs);
    // Asks the process to end in its own order (on Linux SIGTERM, as a service manager
    // asks). The process stays this object's until Wait collects it, so the request can
    // never reach another process that was given its id. False when it was collected.
    bool RequestEnd();

private:
    int64_t mId = -1;
};

} // namespace Platform
