#include "Platform/Posix/Folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace Platform::Posix {

bool MakeFolderPath(const std::string& path, mode_t mode, std::string& failed)
{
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
        if (found)
            errno = ENOTDIR;
        failed = path;
        return false;
    }
    return true;
}

} // namespace Platform::Posix
