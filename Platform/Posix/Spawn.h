#pragma once
// Starting a program from an argument vector, for the process and address-opener
// facilities: no shell sees the arguments, and the child starts with no signal blocked,
// whatever the calling thread blocks.
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform::Posix {

struct SpawnOptions {
    bool searchPath = false;      // look the program up on the PATH
    bool defaultSignals = false;  // every signal's action back to its default
    bool ownSession = false;      // a session of its own, away from this terminal
};

// The child's id, or -1 when it could not be started (errno then says why).
pid_t SpawnProgram(const std::vector<std::string>& arguments, const SpawnOptions& options);

} // namespace Platform::Posix
