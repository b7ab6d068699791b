#include "Platform/NamedMutex.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "Platform/Posix/RuntimeFolder.h"

// A named mutex is an flock on a file of a "lock" folder: the runtime root's for the
// machine's names ("Global\"), the session root's for a session's own ("Local\" or
// a bare name), so one user's session names never meet another's. The files stay
// when their holders go: removing one could let two processes lock two different
// files of the same name.

namespace Platform {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The scope and folder of a mutex name and its file name; false for a name that is
// not one component after its scope.
bool LockLocation(std::string_view name, NameScope& scope, std::string& folder, std::string& file)
{
    scope = NameScope::Session;
    folder = "lock/Local";
    if (StartsWith(name, "Global\\")) {
        scope = NameScope::Machine;
        folder = "lock/Global";
        name.remove_prefix(7);
    } else if (StartsWith(name, "Local\\")) {
        name.remove_prefix(6);
    }
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    file = std::string(name);
    return true;
}

} // namespace

NamedMutex::~NamedMutex() { Close(); }

NamedMutexStatus NamedMutex::Create(std::string_view name)
{
    Close();
    NameScope scope = NameScope::Session;
    std::string relative, file, folder;
    if (!LockLocation(name, scope, relative, file))
        return NamedMutexStatus::InvalidName;
    switch (MakeOwnRuntimeFolder(scope, relative, folder)) {
    case RuntimeFolderStatus::Ok: break;
    case RuntimeFolderStatus::Unsafe: return NamedMutexStatus::UnsafeFolder;
    case RuntimeFolderStatus::NoSession: return NamedMutexStatus::NoSessionFolder;
    case RuntimeFolderStatus::Failed: return NamedMutexStatus::Failed;
    }
    // Close-on-exec: a child started while we hold the lock must not keep it alive.
    const int fd = ::open((folder + "/" + file).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return NamedMutexStatus::Failed;
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? NamedMutexStatus::AlreadyExists : NamedMutexStatus::Failed;
    }
    mHandle = fd;
    return NamedMutexStatus::Created;
}

bool NamedMutex::IsHeldByAnyone(std::string_view name)
{
    NameScope scope = NameScope::Session;
    std::string relative, file, folder;
    if (!LockLocation(name, scope, relative, file) ||
        LocateRuntimeFolder(scope, relative, folder) != RuntimeFolderStatus::Ok)
        return false;
    // Read only and never made here: the file is its creator's, and a user who may not
    // write it may still ask.
    const int fd = ::open((folder + "/" + file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock is refused only while someone holds the exclusive one; it goes again
    // at once.
    int locked;
    do
        locked = ::flock(fd, LOCK_SH | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    const bool held = locked != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void NamedMutex::Close()
{
    if (mHandle >= 0)
        ::close(static_cast<int>(mHandle));
    mHandle = -1;
}

} // namespace Platform
