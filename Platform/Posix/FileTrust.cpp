/*
 * Opens a program file only after each folder from the root down to it, and the file itself, has
 * passed an owner and mode check. The path is resolved once, then walked entry by entry through
 * open descriptors, with fstat on each before the next is opened beneath it. A pass leaves the
 * descriptor and the resolved path in the caller's TrustedProgram; a refusal leaves that object
 * closed and the cause in the reason text.
 */
#include "Platform/FileTrust.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "NativePath.h"
#include "Platform/Posix/Descriptor.h"

namespace Platform {

TrustedProgram::~TrustedProgram() { Close(); }

TrustedProgram::TrustedProgram(TrustedProgram&& other) noexcept
    : mHandle(std::exchange(other.mHandle, -1)), mPath(std::move(other.mPath))
{
}

TrustedProgram& TrustedProgram::operator=(TrustedProgram&& other) noexcept
{
    // Self-assignment has to be left out: Close would drop the very descriptor and path about to
    // be taken.
    if (this != &other) {
        Close();
        mHandle = std::exchange(other.mHandle, -1);
        mPath = std::move(other.mPath);
    }
    return *this;
}

// Can be called repeatedly, since -1 marks that no descriptor is held; 0 counts as a real one.
void TrustedProgram::Close()
{
    if (mHandle >= 0)
        ::close(static_cast<int>(mHandle));
    mHandle = -1;
    mPath.clear();
}

namespace {

using Posix::Descriptor;

FileTrustStatus Refuse(FileTrustStatus status, std::string& reason, std::string text)
{
    reason = std::move(text);
    return status;
}

// Only the administrator and this process's own user may be able to change it.
FileTrustStatus CheckOwnerAndMode(const struct stat& info, const std::string& path, std::string& reason)
{
    const bool folder = S_ISDIR(info.st_mode);
    const char* what = folder ? "the folder " : "the file ";
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return Refuse(FileTrustStatus::Untrusted, reason,
                      what + path + " belongs to user " + std::to_string(info.st_uid));
    // The owner is settled by now, so the mode decides: 0755 passes here, while a file with 0775
    // is refused as writable by its group. A root-owned folder with 1777 passes the sticky test
    // below; with 0777 it does not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return FileTrustStatus::Trusted;
    // Others may add names to a sticky folder of the administrator's, but not replace ours.
    if (folder && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0)
        return FileTrustStatus::Trusted;
    return Refuse(FileTrustStatus::Untrusted, reason,
                  what + path + ((info.st_mode & S_IWOTH) != 0 ? " is writable by others" : " is writable by its group"));
}

FileTrustStatus OpenFailed(int error, const std::string& path, std::string& reason)
{
    if (error == ENOENT)
        return Refuse(FileTrustStatus::Missing, reason, path + " does not exist");
    // A link or a non-folder put in place of what was resolved a moment ago.
    if (error == ELOOP || error == ENOTDIR)
        return Refuse(FileTrustStatus::Untrusted, reason, path + " changed while it was checked");
    return Refuse(FileTrustStatus::Failed, reason, path + " cannot be opened");
}

} // namespace

FileTrustStatus OpenTrustedProgram(std::string_view path, TrustedProgram& program, std::string& reason)
{
    program.Close();
    reason.clear();
    const std::string native = NativePath(path);
    if (native.empty() || native[0] != '/')
        return Refuse(FileTrustStatus::NotAProgram, reason, "\"" + native + "\" is not an absolute path");

    char resolvedBuffer[PATH_MAX];
    if (::realpath(native.c_str(), resolvedBuffer) == nullptr)
        return OpenFailed(errno, native, reason);
    const std::string resolved(resolvedBuffer);
    if (resolved == "/")
        return Refuse(FileTrustStatus::NotAProgram, reason, "/ is not a regular file");

    // Walk down from the root without following links, checking each step on the open
    // folder itself, so no step can be swapped between its check and its use.
    Descriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0)
        return Refuse(FileTrustStatus::Failed, reason, "the root folder cannot be opened");
    std::string walked = "/";
    size_t start = 1;
    for (;;) {
        struct stat info {};
        if (::fstat(current.Get(), &info) != 0)
            return Refuse(FileTrustStatus::Failed, reason, walked + " cannot be examined");
        // start passes the end only once the last entry is open: for "/bin/x", size 6, it goes 1,
        // 5, 7, so the third round examines x itself.
        const bool last = start > resolved.size();
        if (last && !S_ISREG(info.st_mode))
            return Refuse(FileTrustStatus::NotAProgram, reason, walked + " is not a regular file");
        if (const FileTrustStatus status = CheckOwnerAndMode(info, walked, reason); status != FileTrustStatus::Trusted)
            return status;
        if (last) {
            // One execute bit for anyone is enough; whether this user holds it is not asked.
            if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
                return Refuse(FileTrustStatus::NotAProgram, reason, walked + " may not be run");
            break;
        }
        size_t end = resolved.find('/', start);
        if (end == std::string::npos)
            end = resolved.size();
        const std::string component = resolved.substr(start, end - start);
        const bool folderNext = end < resolved.size();
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so a link in the last
        // place is turned away by the S_ISREG test. In a folder's place O_DIRECTORY makes the open
        // fail with ENOTDIR, which OpenFailed reports as a change during the check.
        const int next = ::openat(current.Get(), component.c_str(),
                                  O_PATH | O_NOFOLLOW | O_CLOEXEC | (folderNext ? O_DIRECTORY : 0));
        if (walked.back() != '/')
            walked += '/';
        walked += component;
        if (next < 0)
            return OpenFailed(errno, walked, reason);
        current.Reset(next);
        start = end + 1;
    }
    // Filled in only after the last check, so an early return leaves program as Close left it.
    program.mHandle = current.Release();
    program.mPath = resolved;
    return FileTrustStatus::Trusted;
}

} // namespace Platform
