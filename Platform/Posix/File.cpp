#include "Platform/File.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Posix/FileAt.h"
#include "Platform/Posix/NativePath.h"

namespace Platform {

namespace {

int ErrnoOrEio()
{
    return errno != 0 ? errno : EIO;
}

// The process id comes first, so that a sweep can tell whose file it is.
std::string UniqueSuffix()
{
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + std::to_string(random() & 0xFFFFFFFF);
}

bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// Removes the temporary files with `prefix` whose writer no longer runs: it was killed
// between creating the file and renaming it. A process id that was given again to
// another process keeps its file, which costs only the space.
void SweepDeadWriters(int folderDescriptor, std::string_view prefix)
{
    const int listing = ::dup(folderDescriptor);
    if (listing < 0)
        return;
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        ::close(listing);
        return;
    }
    ::rewinddir(folder);
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        pid_t writer = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), writer);
        if (error != std::errc() || end == rest.data() || writer <= 0 || writer == ::getpid())
            continue;
        if (::kill(writer, 0) != 0 && errno == ESRCH)
            dead.emplace_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : dead)
        ::unlinkat(folderDescriptor, name.c_str(), 0);
}

} // namespace

int OpenFile(std::string_view path, FileOpenMode mode)
{
    int flags = O_CLOEXEC | (mode.readWrite ? O_RDWR : O_RDONLY);
    if (mode.create)
        flags |= O_CREAT | (mode.exclusive ? O_EXCL : 0);
    const std::string native = NativePath(path);
    int descriptor;
    do
        descriptor = ::open(native.c_str(), flags, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

void CloseFile(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int64_t SeekFile(int descriptor, int64_t offset, int origin)
{
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    return ::lseek(descriptor, static_cast<off_t>(offset), kWhence[origin]);
}

int64_t ReadFile(int descriptor, void* destination, size_t count)
{
    ssize_t got;
    do
        got = ::read(descriptor, destination, count);
    while (got < 0 && errno == EINTR);
    return got;
}

int64_t WriteFile(int descriptor, const void* source, size_t count)
{
    ssize_t put;
    do
        put = ::write(descriptor, source, count);
    while (put < 0 && errno == EINTR);
    return put;
}

int64_t GetFileSize(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

bool SetFileSize(int descriptor, int64_t size)
{
    return size >= 0 && ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

bool RemoveFile(std::string_view path)
{
    return ::unlink(NativePath(path).c_str()) == 0;
}

bool FlushFile(int descriptor)
{
    return ::fsync(descriptor) == 0;
}

bool ReplaceFile(std::string_view source, std::string_view target)
{
    return ::rename(NativePath(source).c_str(), NativePath(target).c_str()) == 0;
}

int ReplaceFileContentsAt(int folderDescriptor, std::string_view name, std::string_view bytes,
                          const ReplaceFileOptions& options)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return EINVAL;
    const std::string fileName(name);
    const std::string prefix =
        options.temporaryPrefix.empty() ? "." + fileName + ".tmp-" : std::string(options.temporaryPrefix);
    const mode_t createMode = options.permissions >= 0 ? static_cast<mode_t>(options.permissions) & 07777 : 0666;
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt) {
        temporary = prefix + UniqueSuffix();
        descriptor = ::openat(folderDescriptor, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (descriptor < 0 && errno != EEXIST)
            return ErrnoOrEio();
    }
    if (descriptor < 0)
        return EEXIST;

    // The data must be on disk before the rename makes it the file, or a machine crash
    // could leave an empty file under the name.
    int error = 0;
    errno = 0;
    if (!WriteAll(descriptor, bytes))
        error = ErrnoOrEio();
    else if (options.permissions >= 0 && ::fchmod(descriptor, createMode) != 0)
        error = ErrnoOrEio();
    else if (::fsync(descriptor) != 0)
        error = ErrnoOrEio();
    // Linux frees the descriptor even when close is interrupted; any other failure may
    // mean lost data.
    if (::close(descriptor) != 0 && errno != EINTR && error == 0)
        error = ErrnoOrEio();
    if (error == 0 && ::renameat(folderDescriptor, temporary.c_str(), folderDescriptor, fileName.c_str()) != 0)
        error = ErrnoOrEio();
    if (error != 0) {
        ::unlinkat(folderDescriptor, temporary.c_str(), 0);
        return error;
    }
    // The rename lives in the folder: without this a machine crash could bring the old
    // file back after the caller was told the new one is in place. A file system that
    // cannot flush a folder says EINVAL; its renames are as durable as it makes them.
    if (::fsync(folderDescriptor) != 0 && errno != EINVAL && errno != EROFS)
        return ErrnoOrEio();
    return 0;
}

int ReplaceFileContents(std::string_view path, std::string_view bytes, const ReplaceFileOptions& options)
{
    const std::string native = NativePath(path);
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return EINVAL;
    int folderDescriptor;
    do
        folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folderDescriptor < 0 && errno == EINTR);
    if (folderDescriptor < 0)
        return ErrnoOrEio();
    SweepDeadWriters(folderDescriptor,
                     options.temporaryPrefix.empty() ? "." + name + ".tmp-" : std::string(options.temporaryPrefix));
    const int result = ReplaceFileContentsAt(folderDescriptor, name, bytes, options);
    ::close(folderDescriptor);
    return result;
}

} // namespace Platform
