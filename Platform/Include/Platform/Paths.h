#pragma once
// The two roots everything of the suite lives under. The state root holds what must
// survive a restart (the registry tree); the runtime root holds what lives only while
// the system runs (pipes, locks, device interfaces). Each root can be moved with its
// environment variable, which is how tests and demos run in a private tree without
// touching the machine's own.
//
// The variables are read on every call, so a test that sets them takes effect at once.
#include <string>

namespace Platform {

inline constexpr const char* kStateDirVariable = "KOLDIVANT_STATE_DIR";
inline constexpr const char* kRuntimeDirVariable = "KOLDIVANT_RUNTIME_DIR";

// KOLDIVANT_STATE_DIR; otherwise /var/lib/koldivant for root and
// $XDG_STATE_HOME/koldivant (or ~/.local/state/koldivant) for anyone else.
std::string StateRoot();

// KOLDIVANT_RUNTIME_DIR; otherwise /run/koldivant for root and
// $XDG_RUNTIME_DIR/koldivant for anyone else (the state root's "run" folder when the
// session has no runtime directory, since a guessable name in /tmp could be taken
// by another user first).
std::string RuntimeRoot();

} // namespace Platform
