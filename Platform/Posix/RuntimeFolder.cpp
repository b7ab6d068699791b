#include "Platform/Posix/RuntimeFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Paths.h"

namespace Platform {
namespace {

constexpr mode_t kFolderMode = 0755;

// Makes one folder with exactly kFolderMode, whatever the umask; false only when it
// is missing and cannot be made.
bool MakeFolderOnce(const std::string& path)
{
    if (::mkdir(path.c_str(), kFolderMode) == 0) {
        ::chmod(path.c_str(), kFolderMode);
        return true;
    }
    return errno == EEXIST;
}

bool IsOwnFolder(const std::string& path, bool administratorMayOwn)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    const bool ownerOk = status.st_uid == ::geteuid() || (administratorMayOwn && status.st_uid == 0);
    return ownerOk && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

RuntimeFolderStatus MakeOwnRuntimeFolder(std::string_view relative, std::string& path)
{
    const std::string root = RuntimeRoot();
    if (root.empty())
        return RuntimeFolderStatus::Failed;
    // The folders above the root are the machine's or the session's; they are made
    // when missing but not judged.
    for (size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1))
        MakeFolderOnce(root.substr(0, slash));
    if (!MakeFolderOnce(root))
        return RuntimeFolderStatus::Failed;
    if (!IsOwnFolder(root, true))
        return RuntimeFolderStatus::Unsafe;
    path = root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view component = relative.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return RuntimeFolderStatus::Failed;
        path += '/';
        path += component;
        if (!MakeFolderOnce(path))
            return RuntimeFolderStatus::Failed;
        if (!IsOwnFolder(path, false))
            return RuntimeFolderStatus::Unsafe;
        start = end + 1;
    }
    return RuntimeFolderStatus::Ok;
}

} // namespace Platform
