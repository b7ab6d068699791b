#include "Platform/File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

// Tests without the right to mount a small file system make a full disk here instead:
// while a file ".full" exists in the folder that KOLDIVANT_TEST_FULL_DISK names, the bytes
// of every file replaced in or below that folder are refused as a full disk refuses them.
bool TestDiskIsFull(int folderDescriptor)
{
    const char* disk = std::getenv(kTestFullDiskVariable);
    if (disk == nullptr || *disk == '\0' || ::access((std::string(disk) + "/.full").c_str(), F_OK) != 0)
        return false;
    char diskPath[PATH_MAX];
    char folderPath[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(folderDescriptor);
    const ssize_t length = ::readlink(link.c_str(), folderPath, sizeof folderPath - 1);
    if (::realpath(disk, diskPath) == nullptr || length <= 0)
        return false;
    const std::string_view folder(folderPath, static_cast<size_t>(length));
    const std::string_view root(diskPath);
    return folder == root || (folder.starts_with(root) && folder[root.size()] == '/');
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

bool IsEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string TemporaryPrefix(std::string_view name, const ReplaceFileOptions& options)
{
    return options.temporaryPrefix.empty() ? "." + std::string(name) + ".tmp-" : std::string(options.temporaryPrefix);
}

// Writes the bytes to a new temporary file with `prefix` in the folder, its name in
// `temporary`. The data must be on disk before a rename makes it the file, or a machine
// crash could leave an empty file under the name. 0, or the errno value of the step
// that failed; nothing is left then.
int WriteTemporaryAt(int folderDescriptor, const std::string& prefix, std::string_view bytes, int permissions,
                     std::string& temporary)
{
    const mode_t createMode = permissions >= 0 ? static_cast<mode_t>(permissions) & 07777 : 0666;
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

    int error = 0;
    errno = 0;
    if (!bytes.empty() && TestDiskIsFull(folderDescriptor))
        error = ENOSPC;
    else if (!WriteAll(descriptor, bytes))
        error = ErrnoOrEio();
    else if (permissions >= 0 && ::fchmod(descriptor, createMode) != 0)
        error = ErrnoOrEio();
    else if (::fsync(descriptor) != 0)
        error = ErrnoOrEio();
    // Linux frees the descriptor even when close is interrupted; any other failure may
    // mean lost data.
    if (::close(descriptor) != 0 && errno != EINTR && error == 0)
        error = ErrnoOrEio();
    if (error != 0)
        ::unlinkat(folderDescriptor, temporary.c_str(), 0);
    return error;
}

// The rename lives in the folder: without this a machine crash could bring the old file
// back after the caller was told the new one is in place. A file system that cannot
// flush a folder says EINVAL; its renames are as durable as it makes them.
int FlushFolder(int folderDescriptor)
{
    if (::fsync(folderDescriptor) != 0 && errno != EINVAL && errno != EROFS)
        return ErrnoOrEio();
    return 0;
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
    if (!IsEntryName(name))
        return EINVAL;
    std::string temporary;
    if (const int error = WriteTemporaryAt(folderDescriptor, TemporaryPrefix(name, options), bytes,
                                           options.permissions, temporary);
        error != 0)
        return error;
    const std::string fileName(name);
    if (::renameat(folderDescriptor, temporary.c_str(), folderDescriptor, fileName.c_str()) != 0) {
        const int error = ErrnoOrEio();
        ::unlinkat(folderDescriptor, temporary.c_str(), 0);
        return error;
    }
    return FlushFolder(folderDescriptor);
}

int ReplaceFileContents(std::string_view path, std::string_view bytes, const ReplaceFileOptions& options)
{
    StagedFiles files;
    if (const int error = files.Stage(path, bytes, options); error != 0)
        return error;
    return files.Commit();
}

StagedFiles::~StagedFiles()
{
    Release(0);
}

int StagedFiles::Stage(std::string_view path, std::string_view bytes, const ReplaceFileOptions& options)
{
    const std::string native = NativePath(path);
    const size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (!IsEntryName(name))
        return EINVAL;
    int folderDescriptor;
    do
        folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folderDescriptor < 0 && errno == EINTR);
    if (folderDescriptor < 0)
        return ErrnoOrEio();

    const std::string prefix = TemporaryPrefix(name, options);
    SweepDeadWriters(folderDescriptor, prefix);
    // A folder in the file's place would refuse its rename only after the files staged
    // before it were put in place.
    struct stat status {};
    if (::fstatat(folderDescriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
        ::close(folderDescriptor);
        return EISDIR;
    }
    std::string temporary;
    if (const int error = WriteTemporaryAt(folderDescriptor, prefix, bytes, options.permissions, temporary);
        error != 0) {
        ::close(folderDescriptor);
        return error;
    }

    // The later stage of one place is the one the commit leaves there.
    const auto same = std::find_if(mFiles.begin(), mFiles.end(),
                                   [&](const Staged& file) { return file.folder == folder && file.name == name; });
    if (same != mFiles.end()) {
        ::unlinkat(same->folderDescriptor, same->temporary.c_str(), 0);
        ::close(same->folderDescriptor);
        mFiles.erase(same);
    }
    mFiles.push_back(Staged{folderDescriptor, std::move(folder), std::move(name), std::move(temporary)});
    return 0;
}

int StagedFiles::Commit()
{
    int error = 0;
    size_t placed = 0;
    for (; placed < mFiles.size(); ++placed) {
        const Staged& file = mFiles[placed];
        if (::renameat(file.folderDescriptor, file.temporary.c_str(), file.folderDescriptor, file.name.c_str()) != 0) {
            error = ErrnoOrEio();
            break;
        }
    }
    // Each folder once, however many of its files it received; the files already in place
    // are made to last even when a later rename failed.
    for (size_t i = 0; i < placed; ++i) {
        bool flushed = false;
        for (size_t j = 0; j < i && !flushed; ++j)
            flushed = mFiles[j].folder == mFiles[i].folder;
        if (flushed)
            continue;
        if (const int flushError = FlushFolder(mFiles[i].folderDescriptor); flushError != 0 && error == 0)
            error = flushError;
    }
    Release(placed);
    return error;
}

void StagedFiles::Release(size_t first)
{
    for (size_t i = 0; i < mFiles.size(); ++i) {
        if (i >= first)
            ::unlinkat(mFiles[i].folderDescriptor, mFiles[i].temporary.c_str(), 0);
        ::close(mFiles[i].folderDescriptor);
    }
    mFiles.clear();
}

} // namespace Platform
