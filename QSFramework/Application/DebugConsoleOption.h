#pragma once
// The panel's debug-output switch on its command line: "-DEBUG_CONSOLE" sends the
// diagnostics to the console, "-DEBUG_CONSOLE:port" to UDP on this computer and
// "-DEBUG_CONSOLE:port:host" to UDP on that host. The switch is found anywhere in the
// upper-cased command line, so it matches in any case and even inside another argument;
// its value ends at the first space.
//
//   const QS::DebugConsoleSetup setup = QS::ParseDebugConsoleOption(Platform::CurrentCommandLine());
//   QS::ApplyDebugConsoleOption(setup, QS::GetDebugOutput());
//
// Parsing is a pure function of the text, so it can be tested and fuzzed apart from the
// process-wide debug record. Threading: parse anywhere; apply on the thread that owns
// start-up, before other threads write diagnostics.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace QS {

class DebugOutput;

struct DebugConsoleSetup {
    enum class Kind {
        None,    // no switch, or a port text shorter than two characters
        Console, // the switch without a value
        Network, // a port, and perhaps a host
    };
    Kind kind = Kind::None;
    // Network only: the port as the C library's atoi reads the text from portBegin to
    // portEnd (saturated to the 32-bit range); 0 or less keeps the debugger output.
    int32_t port = 0;
    // Network only: upper-cased, as the switch was matched; empty keeps the default host.
    std::string host;
    // Where the port and host texts lie in the command line (byte offsets, end exclusive).
    size_t portBegin = 0;
    size_t portEnd = 0;
    size_t hostBegin = 0;
    size_t hostEnd = 0;
};

// Reads the switch from a UTF-8 command line.
DebugConsoleSetup ParseDebugConsoleOption(std::string_view commandLineUtf8);

// Console: opens the debug console. Network: sets the record's port, and its host when
// one was given. None: nothing.
void ApplyDebugConsoleOption(const DebugConsoleSetup& setup, DebugOutput& record);

} // namespace QS
