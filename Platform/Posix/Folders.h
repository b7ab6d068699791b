#pragma once
// Making the folders a root needs, with the modes its callers ask for.
#include <string>
#include <sys/types.h>

namespace Platform::Posix {

// Makes `path` and every folder missing above it, each one it makes with exactly
// `mode` whatever the umask; folders that exist are left as they are. False when one
// cannot be made, with `failed` naming it and errno saying why.
bool MakeFolderPath(const std::string& path, mode_t mode, std::string& failed);

} // namespace Platform::Posix
