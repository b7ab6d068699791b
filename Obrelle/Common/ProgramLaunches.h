#pragma once
// Starting the programs the service starts (the device control server, the driver
// replacement, the firmware updater): the texts that may go into their arguments, and
// the start itself, which opens and checks the program file first (only a file that
// no one but the administrator or the service's user can have written is started)
// and then starts that very file with its arguments as a list, never through a shell.
#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Platform {
class Process;
}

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

} // namespace Obrelle
