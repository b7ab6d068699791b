/*
 * Asks the file system about paths, lists the files of a folder by pattern and makes single
 * folders. Except in LongPath, a path goes through NativePath before the system sees it. The
 * functions share no state, and they tell of failure by their return value, so a caller that skips
 * it will not notice.
 */
#include "Platform/Directory.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Posix/NativePath.h"

namespace Platform {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// '*' and '?' over bytes, letters in either case; the star is matched by remembering
// where it last stood, so no input makes this slower than length times length.
bool Matches(std::string_view pattern, std::string_view name)
{
    // "*.*" stands for every name, also one without a dot such as "README".
    if (pattern == "*.*")
        pattern = "*";
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first takes nothing; the branch below lengthens it when the rest does not
            // fit.
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // Gives the star one more byte and tries again behind it. For "*.txt" and "a.b.txt"
            // the first dot fits but 'b' is no 't', so the star grows until it holds "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

PathKind GetPathKind(std::string_view path)
{
    struct stat status {};
    // stat follows links, so a link to a folder is a Folder, while a dangling link, like any other
    // failure of stat, gives Missing.
    if (::stat(NativePath(path).c_str(), &status) != 0)
        return PathKind::Missing;
    if (S_ISDIR(status.st_mode))
        return PathKind::Folder;
    return S_ISREG(status.st_mode) ? PathKind::File : PathKind::Other;
}

bool MakeFolder(std::string_view path)
{
    // Makes one level only: a missing parent or an existing entry gives false. The process's umask
    // narrows the mode.
    return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool MayChange(std::string_view path)
{
    const std::string native = NativePath(path);
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0)
        return false;
    // The effective ids decide, as they do for the write itself.
    const int wanted = S_ISDIR(status.st_mode) ? W_OK | X_OK : W_OK;
    return ::faccessat(AT_FDCWD, native.c_str(), wanted, AT_EACCESS) == 0;
}

// Adds to `names` without clearing it, in the order readdir gives; after Failed it may hold part
// of the listing.
ListResult ListFiles(std::string_view folder, std::string_view pattern, std::vector<std::string>& names)
{
    const std::string native = NativePath(folder);
    DIR* listing = ::opendir(native.c_str());
    if (listing == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? ListResult::NoFolder : ListResult::Failed;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems give no type, and for a link the target decides. A link that leads
        // nowhere counts as a file and is listed.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            isFolder = ::stat((native + "/" + entry->d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (!isFolder && Matches(pattern, name))
            names.emplace_back(name);
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // The stat above may have left a value there that would pass for a failed listing.
        errno = 0;
    }
    // Saved at once, because closedir may change errno.
    const int error = errno;
    ::closedir(listing);
    return error == 0 ? ListResult::Ok : ListResult::Failed;
}

std::string LongPath(std::string_view path)
{
    return std::string(path);
}

std::string CanonicalPath(std::string_view path)
{
    const std::string native = NativePath(path);
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter. A
    // path that does not exist resolves to nothing and gives an empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(native.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace Platform
