#include "Platform/File.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Posix/NativePath.h"

namespace Platform {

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

} // namespace Platform
