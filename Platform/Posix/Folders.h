#pragma once
// Making the folders a root needs, and judging whether one is this user's own.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace Platform::Posix {

// A variable that names a folder only with an absolute path, as the XDG ones do;
// anything else counts as unset.
std::string FolderVariable(const char* name);

// $HOME, else the home folder the user database gives this user; empty when neither
// names one.
std::string HomeFolder();

// Makes `path` and every folder missing above it, each one it makes with exactly
// `mode` whatever the umask; folders that exist are left as they are. False when one
// cannot be made, with `failed` naming it and errno saying why.
bool MakeFolderPath(const std::string& path, mode_t mode, std::string& failed);

// Why a folder (its lstat) is not this user's own to keep names or keys in: not a
// real folder, another user's (the administrator may own it where
// `administratorMayOwn`), or writable by others, who could then put entries there.
// Empty when it is.
std::string NotOwnFolderReason(const struct stat& status, bool administratorMayOwn);

} // namespace Platform::Posix
