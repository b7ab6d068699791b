/*
 * Finds the user's home folder, creates folder chains and judges from a stat result whether a
 * folder belongs to this user alone. Failures come back as values: an empty string for no home,
 * false with errno and the failing path for creation, and a sentence fragment for a folder that is
 * refused.
 */
#include "Platform/Posix/Folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Platform::Posix {

std::string FolderVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = FolderVariable("HOME");
    if (!home.empty())
        return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // 16384 bytes stand in when the system names no size; an entry too big for the buffer counts
    // as no home.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

bool MakeFolderPath(const std::string& path, mode_t mode, std::string& failed)
{
    // Searching from index 1 skips the root: "/a/b" gives "/a", then the whole path. A doubled or
    // trailing slash yields a prefix ending in '/', which is passed over.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && folder.back() != '/') {
            if (::mkdir(folder.c_str(), mode) == 0) {
                ::chmod(folder.c_str(), mode);
            } else if (errno != EEXIST) {
                failed = folder;
                return false;
            }
        }
        if (end == std::string::npos)
            break;
    }
    // What is there under the name must be a folder (or a link to one).
    struct stat status {};
    const bool found = ::stat(path.c_str(), &status) == 0;
    if (!found || !S_ISDIR(status.st_mode)) {
        // The stat succeeded and set no errno, so the cause is supplied here.
        if (found)
            errno = ENOTDIR;
        failed = path;
        return false;
    }
    return true;
}

std::string NotOwnFolderReason(const struct stat& status, bool administratorMayOwn)
{
    // Needs lstat data: after a plain stat, a link to a folder would pass this test.
    if (!S_ISDIR(status.st_mode))
        return "is not a folder (a link or a file stands there), so it is not used";
    const uid_t self = ::geteuid();
    if (status.st_uid != self && !(administratorMayOwn && status.st_uid == 0))
        return "belongs to user " + std::to_string(status.st_uid) + ", not to this user (" + std::to_string(self) +
               "), so it is not used";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("may be written by others (mode ") + mode + "), who could put entries there, so it is not used";
    }
    return {};
}

} // namespace Platform::Posix
