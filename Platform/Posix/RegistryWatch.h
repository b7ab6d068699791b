#pragma once
// Change watches on registry keys, through one inotify instance and one thread for
// the whole process. A watch covers a key's directory (and, for a subtree watch, every
// directory below it at the time it is armed: a key created later shows up as a change
// of its parent first) and fires once.
//
// The store's own temporary and deleted entries (names starting with '.') never fire
// a watch: a value being written fires when it is renamed into place, so whoever the
// callback wakes reads the new value.
#include <cstdint>
#include <functional>

#include "Platform/Registry.h"

namespace Platform::RegistryWatch {

// Arms a watch on the directory `directoryFd`; `id` names it for Cancel.
RegistryStatus Add(int directoryFd, bool subtree, std::function<void()> onChange, uint64_t& id);

// Disarms the watch. When its callback is running on the watch thread, waits for it
// to return, unless called from that callback.
void Cancel(uint64_t id);

// Whether the watch is still waiting for its change.
bool IsArmed(uint64_t id);

} // namespace Platform::RegistryWatch
