#pragma once
// Where the suite keeps what it shares and what belongs to one user.
//
// The machine's roots are the same for every user, whoever runs the program, so a
// desktop user's panel and client library find the records the service wrote and the
// server it started:
// - the state root (KOLDIVANT_STATE_DIR, else /var/lib/koldivant) holds what must
//   survive a restart: the machine's registry;
// - the runtime root (KOLDIVANT_RUNTIME_DIR, else /run/koldivant) holds what lives only
//   while the system runs: pipes, locks, device interfaces, the driver host's socket.
// A user's own things live with that user and are made by that user alone, so no one
// can create or take another's:
// - the user's configuration root ($XDG_CONFIG_HOME/koldivant, else
//   ~/.config/koldivant) holds the user's registry;
// - the session root ($XDG_RUNTIME_DIR/koldivant) holds session-local mutexes and
//   pipes; a session without XDG_RUNTIME_DIR has none.
// Tests and demos move every root with its variable, so they run in a private tree.
//
// The variables are read on every call, so a test that sets them takes effect at once.
// An empty variable counts as unset, and so does a relative XDG one, as the XDG rules
// have it.
#include <string>
#include <string_view>

namespace Platform {

inline constexpr const char* kStateDirVariable = "KOLDIVANT_STATE_DIR";
inline constexpr const char* kRuntimeDirVariable = "KOLDIVANT_RUNTIME_DIR";
inline constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kSessionDirVariable = "XDG_RUNTIME_DIR";

enum class Root { State, Runtime, UserConfig, Session };

std::string StateRoot();
std::string RuntimeRoot();

// The user's configuration root; false with `problem` when the user has no home
// folder to put it in.
bool UserConfigRoot(std::string& path, std::string& problem);

// The session root; false with `problem` when the session has no runtime folder.
bool SessionRoot(std::string& path, std::string& problem);

// One line for a person saying which folder of which root could not be reached and
// why: "the state root (KOLDIVANT_STATE_DIR): /var/lib/koldivant cannot be made:
// Permission denied". The first form takes what failed and an errno value, the second
// the whole reason.
std::string RootProblem(Root root, std::string_view folder, std::string_view failed, int error);
std::string RootProblem(Root root, std::string_view folder, std::string_view reason);

// Writes a root problem to the debug output, once per text in a process: a program
// that keeps trying says why once, not on every try.
void ReportRootProblem(std::string_view problem);

} // namespace Platform
