// The registry as a directory tree under the state root: a key is a directory, a
// value a file (see RegistryValueFile.h) named by the escaped value name
// (RegistryNames.h).
//
// Writers of a key take an exclusive flock on its directory for the whole of a
// change, so a name is never created twice in two cases and a value is written to a
// temporary file and renamed over the old one under the lock. Readers take no lock:
// a rename is atomic, so they see the old file or the new one. A key tree is deleted
// by renaming it out of sight, then removing it; the removal locks each directory
// and leaves it unlinked, which is how a writer waiting for that lock learns that its
// key is gone. Entries whose names start with '.' are the store's own, and a writer
// has its own only while it holds the lock: any found by someone who holds it were
// left by a process that died. They are swept when a key is opened for writing (so a
// key whose values are only ever rewritten loses them too) and when a write's lookup
// meets them.
#include "Platform/Registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "Platform/Paths.h"
#include "Platform/Posix/FileAt.h"
#include "Platform/Posix/Folders.h"
#include "Platform/Posix/RegistryNames.h"
#include "Platform/Posix/RegistryValueFile.h"
#include "Platform/Posix/RegistryWatch.h"
#include "Platform/Posix/Descriptor.h"

namespace Platform {
namespace {

using RegistryNames::EqualIgnoringCase;

constexpr mode_t kKeyMode = 0755;       // the owner writes, everyone reads
constexpr mode_t kValueMode = 0644;
constexpr mode_t kUserRootMode = 0700;  // a user's own keys are private
constexpr size_t kMaxValueFile = 64u << 20;
constexpr const char* kTemporaryPrefix = ".tmp-";
constexpr const char* kDeletedPrefix = ".del-";

using Posix::Descriptor;

RegistryStatus RegistryStatusFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return RegistryStatus::AccessDenied;
    case ENOENT:
    case ENOTDIR:
        return RegistryStatus::NotFound;
    case ENAMETOOLONG:
        return RegistryStatus::BadName;
    case ENOSPC:
    case EDQUOT:
        return RegistryStatus::NoSpace;
    default:
        return RegistryStatus::Failed;
    }
}

bool StartsWith(const char* name, const char* prefix)
{
    return std::string_view(name).starts_with(prefix);
}

std::string UniqueName(const char* prefix)
{
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random() & 0xFFFFFFFF);
}

Descriptor OpenDirectoryAt(int parentFd, const char* name)
{
    return Descriptor(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Calls visit(fileName, d_type) for every entry but "." and ".."; stops early when
// visit answers false.
template <class Visit>
RegistryStatus ForEachEntry(int directoryFd, Visit visit)
{
    // An open of its own, so the listing's position is its own.
    Descriptor listFd(::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listFd.IsValid())
        return RegistryStatusFromErrno(errno);
    // Entries are read straight into a buffer on the stack: a directory stream would
    // allocate and fill 32 KB for every listing, and keys are listed on most opens.
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t read = ::getdents64(listFd.Get(), buffer, sizeof(buffer));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return RegistryStatusFromErrno(errno);
        if (read == 0)
            return RegistryStatus::Ok;
        for (ssize_t at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            if (!visit(entry->d_name, entry->d_type))
                return RegistryStatus::Ok;
        }
    }
}

enum class EntryKind { Key, Value, Other };

EntryKind KindOf(int directoryFd, const char* name, unsigned char type)
{
    if (type == DT_DIR)
        return EntryKind::Key;
    if (type == DT_REG)
        return EntryKind::Value;
    if (type != DT_UNKNOWN)
        return EntryKind::Other;
    struct stat status {};
    if (::fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Other;
    return S_ISDIR(status.st_mode) ? EntryKind::Key : S_ISREG(status.st_mode) ? EntryKind::Value : EntryKind::Other;
}

// Removes a directory tree of the store. Each directory is locked while it is
// emptied and unlinked, so a writer that was waiting for its lock finds it unlinked.
void RemoveTree(int parentFd, const std::string& name)
{
    Descriptor directory = OpenDirectoryAt(parentFd, name.c_str());
    if (!directory.IsValid()) {
        ::unlinkat(parentFd, name.c_str(), 0);
        return;
    }
    while (::flock(directory.Get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<std::pair<std::string, EntryKind>> entries;
        ForEachEntry(directory.Get(), [&](const char* entry, unsigned char type) {
            entries.emplace_back(entry, KindOf(directory.Get(), entry, type));
            return true;
        });
        for (const auto& [entry, kind] : entries) {
            if (kind == EntryKind::Key)
                RemoveTree(directory.Get(), entry);
            else
                ::unlinkat(directory.Get(), entry.c_str(), 0);
        }
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno != ENOTEMPTY)
            return;
    }
}

// Removes what a process that died in the middle of a write or a deletion left. Only
// called with the directory's lock held, when no live writer can own such an entry.
void SweepStaleEntry(int directoryFd, const char* name, unsigned char type)
{
    if (StartsWith(name, kTemporaryPrefix))
        ::unlinkat(directoryFd, name, 0);
    else if (StartsWith(name, kDeletedPrefix) && KindOf(directoryFd, name, type) == EntryKind::Key)
        RemoveTree(directoryFd, name);
}

struct Entry {
    std::string fileName;
    EntryKind kind = EntryKind::Other;
};

// Finds the entry of `name` whatever its case. `locked` says the caller holds the
// directory's lock, so stale entries met on the way may be swept.
RegistryStatus Find(int directoryFd, std::u16string_view name, bool locked, Entry& found)
{
    const std::optional<std::string> escaped = RegistryNames::Escape(name);
    if (!escaped)
        return RegistryStatus::BadName;
    struct stat status {};
    if (::fstatat(directoryFd, escaped->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        found.fileName = *escaped;
        found.kind = S_ISDIR(status.st_mode) ? EntryKind::Key : S_ISREG(status.st_mode) ? EntryKind::Value : EntryKind::Other;
        return RegistryStatus::Ok;
    }
    if (errno != ENOENT)
        return RegistryStatusFromErrno(errno);
    bool matched = false;
    const RegistryStatus listed = ForEachEntry(directoryFd, [&](const char* entry, unsigned char type) {
        if (entry[0] == '.') {
            if (locked)
                SweepStaleEntry(directoryFd, entry, type);
            return true;
        }
        const std::optional<std::u16string> entryName = RegistryNames::Unescape(entry);
        if (!entryName || !EqualIgnoringCase(*entryName, name))
            return true;
        found.fileName = entry;
        found.kind = KindOf(directoryFd, entry, type);
        matched = true;
        return false;
    });
    if (listed != RegistryStatus::Ok)
        return listed;
    return matched ? RegistryStatus::Ok : RegistryStatus::NotFound;
}

// Holds a key's write lock. A key whose directory was unlinked while we waited has
// been deleted: the lock then answers NotFound.
class WriteLock {
public:
    explicit WriteLock(int directoryFd) : mFd(directoryFd)
    {
        while (::flock(mFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                mStatus = RegistryStatusFromErrno(errno);
                mFd = -1;
                return;
            }
        }
        struct stat status {};
        if (::fstat(mFd, &status) != 0)
            mStatus = RegistryStatusFromErrno(errno);
        else if (status.st_nlink == 0)
            mStatus = RegistryStatus::NotFound;
    }
    ~WriteLock()
    {
        if (mFd >= 0)
            ::flock(mFd, LOCK_UN);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    RegistryStatus Status() const { return mStatus; }

private:
    int mFd;
    RegistryStatus mStatus = RegistryStatus::Ok;
};

// Sweeps what dead writers left in a key, when its lock is free at once: whoever
// holds it may own a temporary file here that is still being written, and a later
// open sweeps instead of waiting for it.
void SweepLeftovers(int directoryFd)
{
    if (::flock(directoryFd, LOCK_EX | LOCK_NB) != 0)
        return;
    std::vector<std::pair<std::string, unsigned char>> stale;
    ForEachEntry(directoryFd, [&](const char* entry, unsigned char type) {
        if (entry[0] == '.')
            stale.emplace_back(entry, type);
        return true;
    });
    for (const auto& [entry, type] : stale)
        SweepStaleEntry(directoryFd, entry.c_str(), type);
    ::flock(directoryFd, LOCK_UN);
}

std::vector<std::u16string_view> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string_view> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Creates a directory with exactly `mode`, whatever the umask; an existing one is
// left as it is.
bool MakeDirectory(int parentFd, const char* name, mode_t mode)
{
    if (::mkdirat(parentFd, name, mode) != 0)
        return errno == EEXIST;
    ::fchmodat(parentFd, name, mode, 0);
    return true;
}

// The folder of a root: the machine's roots below the state root, the current user's
// below that user's configuration root. NotFound for an id that names no root, Failed
// when the user has no configuration root.
RegistryStatus RootFolder(RegistryRoot root, std::string& folder, Root& base)
{
    base = Root::State;
    switch (root) {
    case RegistryRoot::LocalMachine: folder = StateRoot() + "/registry/HKLM"; return RegistryStatus::Ok;
    case RegistryRoot::ClassesRoot: folder = StateRoot() + "/registry/HKCR"; return RegistryStatus::Ok;
    case RegistryRoot::Users: folder = StateRoot() + "/registry/HKU"; return RegistryStatus::Ok;
    case RegistryRoot::CurrentUser: {
        base = Root::UserConfig;
        std::string problem;
        if (!UserConfigRoot(folder, problem)) {
            ReportRootProblem(problem);
            return RegistryStatus::Failed;
        }
        folder += "/registry/HKCU";
        return RegistryStatus::Ok;
    }
    }
    return RegistryStatus::NotFound;
}

// Opens a root's folder; with `create`, makes it (and what leads to it) first when it
// is missing: the machine's for everyone to read, a user's for that user alone. A
// root that cannot be reached or made is reported once, by folder and reason; a
// missing one that is only read is merely empty.
RegistryStatus OpenRoot(RegistryRoot root, bool create, Descriptor& out)
{
    std::string path;
    Root base = Root::State;
    const RegistryStatus located = RootFolder(root, path, base);
    if (located != RegistryStatus::Ok)
        return create ? located : RegistryStatus::NotFound;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsValid() && errno == ENOENT && create) {
        std::string failed;
        if (!Posix::MakeFolderPath(path, base == Root::State ? kKeyMode : kUserRootMode, failed)) {
            const int error = errno;
            ReportRootProblem(RootProblem(base, failed, "made", error));
            return RegistryStatusFromErrno(error);
        }
        fd = Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd.IsValid()) {
        const int error = errno;
        if (error != ENOENT)
            ReportRootProblem(RootProblem(base, path, "opened", error));
        return RegistryStatusFromErrno(error);
    }
    if (root == RegistryRoot::CurrentUser) {
        // Only keys this user alone could have made are this user's: a folder of
        // someone else's, or one others may write, is neither read nor written.
        struct stat status {};
        if (::fstat(fd.Get(), &status) != 0)
            return RegistryStatusFromErrno(errno);
        const std::string reason = Posix::NotOwnFolderReason(status, false);
        if (!reason.empty()) {
            ReportRootProblem(RootProblem(base, path, reason));
            return RegistryStatus::AccessDenied;
        }
    }
    out = std::move(fd);
    return RegistryStatus::Ok;
}

// Opens the subkey `name` of the key open at `parentFd`; with `create`, makes it when
// it is missing.
RegistryStatus OpenChild(int parentFd, std::u16string_view name, bool create, Descriptor& out)
{
    // A key deleted between finding and opening it is looked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Entry entry;
        RegistryStatus status = Find(parentFd, name, false, entry);
        if (status == RegistryStatus::NotFound && create) {
            WriteLock lock(parentFd);
            if (lock.Status() != RegistryStatus::Ok)
                return lock.Status();
            status = Find(parentFd, name, true, entry);
            if (status == RegistryStatus::NotFound) {
                entry.fileName = *RegistryNames::Escape(name); // Find has checked it escapes
                entry.kind = EntryKind::Key;
                if (!MakeDirectory(parentFd, entry.fileName.c_str(), kKeyMode))
                    return RegistryStatusFromErrno(errno);
                status = RegistryStatus::Ok;
            }
        }
        if (status != RegistryStatus::Ok)
            return status;
        if (entry.kind != EntryKind::Key)
            return create ? RegistryStatus::NameInUse : RegistryStatus::NotFound;
        out = OpenDirectoryAt(parentFd, entry.fileName.c_str());
        if (out.IsValid())
            return RegistryStatus::Ok;
        if (errno != ENOENT)
            return RegistryStatusFromErrno(errno);
    }
    return RegistryStatus::NotFound;
}

// The key at `components` opened in one step when every name is on disk in the case
// asked for and no link lies on the way: what the walk below finds then, without its
// look, open and close for each name. Invalid when that is not so (or the system has no
// such open), and the walk decides.
Descriptor OpenExactPath(int startFd, const std::vector<std::u16string_view>& components)
{
#ifdef SYS_openat2
    if (components.empty())
        return Descriptor();
    std::string path;
    for (std::u16string_view component : components) {
        const std::optional<std::string> escaped = RegistryNames::Escape(component);
        if (!escaped)
            return Descriptor();
        if (!path.empty())
            path += '/';
        path += *escaped;
    }
    open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return Descriptor(static_cast<int>(::syscall(SYS_openat2, startFd, path.c_str(), &how, sizeof(how))));
#else
    (void)startFd;
    (void)components;
    return Descriptor();
#endif
}

RegistryStatus OpenPath(int startFd, const std::vector<std::u16string_view>& components, bool create,
                        Descriptor& out)
{
    Descriptor exact = OpenExactPath(startFd, components);
    if (exact.IsValid()) {
        out = std::move(exact);
        return RegistryStatus::Ok;
    }
    Descriptor current(::dup(startFd));
    if (!current.IsValid())
        return RegistryStatusFromErrno(errno);
    for (std::u16string_view component : components) {
        Descriptor child;
        RegistryStatus status = OpenChild(current.Get(), component, create, child);
        if (status != RegistryStatus::Ok)
            return status;
        current = std::move(child);
    }
    out = std::move(current);
    return RegistryStatus::Ok;
}

RegistryStatus ReadValueFile(int directoryFd, const std::string& fileName, RegistryValue& value)
{
    Descriptor fd(::openat(directoryFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsValid())
        return RegistryStatusFromErrno(errno);
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0)
        return RegistryStatusFromErrno(errno);
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > kMaxValueFile)
        return RegistryStatus::BadData;
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return RegistryStatusFromErrno(errno);
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return RegistryValueFile::Decode(bytes, value);
}

// Writes the value file beside its final name and renames it into place; the
// caller holds the key's lock, so the temporary file is ours until the rename and a
// dead writer's is swept under the same lock.
RegistryStatus ReplaceValueFile(int directoryFd, const std::string& fileName, const RegistryValue& value)
{
    const std::vector<uint8_t> bytes = RegistryValueFile::Encode(value);
    const int error = ReplaceFileContentsAt(
        directoryFd, fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        {.permissions = static_cast<int>(kValueMode), .temporaryPrefix = kTemporaryPrefix});
    return error == 0 ? RegistryStatus::Ok : RegistryStatusFromErrno(error);
}

RegistryStatus ListEntries(int directoryFd, EntryKind wanted, std::vector<std::u16string>& names)
{
    std::vector<std::u16string> found;
    RegistryStatus status = ForEachEntry(directoryFd, [&](const char* entry, unsigned char type) {
        if (entry[0] == '.' || KindOf(directoryFd, entry, type) != wanted)
            return true;
        if (std::optional<std::u16string> name = RegistryNames::Unescape(entry))
            found.push_back(std::move(*name));
        return true;
    });
    if (status != RegistryStatus::Ok)
        return status;
    std::sort(found.begin(), found.end(), RegistryNames::LessIgnoringCase);
    names = std::move(found);
    return RegistryStatus::Ok;
}

} // namespace

RegistryKey::~RegistryKey() { Close(); }

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : mHandle(std::exchange(other.mHandle, -1)), mAccess(other.mAccess), mWatches(std::move(other.mWatches))
{
    other.mWatches.clear();
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    if (this != &other) {
        Close();
        mHandle = std::exchange(other.mHandle, -1);
        mAccess = other.mAccess;
        mWatches = std::move(other.mWatches);
        other.mWatches.clear();
    }
    return *this;
}

RegistryStatus RegistryKey::Open(RegistryRoot root, std::u16string_view path, RegistryAccess access, RegistryKey& key,
                                 RegistryView)
{
    key.Close();
    const bool create = access == RegistryAccess::Write;
    Descriptor rootFd;
    RegistryStatus status = OpenRoot(root, create, rootFd);
    if (status != RegistryStatus::Ok)
        return status;
    Descriptor keyFd;
    status = OpenPath(rootFd.Get(), SplitPath(path), create, keyFd);
    if (status != RegistryStatus::Ok)
        return status;
    // A key opened for writing must be writable now, as a write would find out later.
    if (create && ::faccessat(keyFd.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return RegistryStatusFromErrno(errno);
    if (create)
        SweepLeftovers(keyFd.Get());
    key.mHandle = keyFd.Release();
    key.mAccess = access;
    return RegistryStatus::Ok;
}

void RegistryKey::Close()
{
    for (uint64_t id : mWatches)
        RegistryWatch::Cancel(id);
    mWatches.clear();
    if (mHandle >= 0)
        ::close(static_cast<int>(mHandle));
    mHandle = -1;
}

std::string RegistryKey::Location() const
{
    if (!IsOpen())
        return std::string();
    // The folder as it is named now, whatever path opened it.
    const std::string link = "/proc/self/fd/" + std::to_string(mHandle);
    std::string folder(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), folder.data(), folder.size());
    if (length <= 0 || static_cast<size_t>(length) >= folder.size())
        return std::string();
    folder.resize(static_cast<size_t>(length));
    return folder;
}

RegistryStatus RegistryKey::GetValue(std::u16string_view name, RegistryValue& value) const
{
    if (!IsOpen())
        return RegistryStatus::Failed;
    const int fd = static_cast<int>(mHandle);
    Entry entry;
    RegistryStatus status = Find(fd, name, false, entry);
    if (status != RegistryStatus::Ok)
        return status;
    if (entry.kind != EntryKind::Value)
        return RegistryStatus::NotFound;
    return ReadValueFile(fd, entry.fileName, value);
}

RegistryStatus RegistryKey::SetValue(std::u16string_view name, const RegistryValue& value)
{
    if (!IsOpen())
        return RegistryStatus::Failed;
    if (mAccess != RegistryAccess::Write)
        return RegistryStatus::AccessDenied;
    if (!value.IsWellFormed())
        return RegistryStatus::BadData;
    const int fd = static_cast<int>(mHandle);
    WriteLock lock(fd);
    if (lock.Status() != RegistryStatus::Ok)
        return lock.Status();
    Entry entry;
    RegistryStatus status = Find(fd, name, true, entry);
    if (status == RegistryStatus::NotFound) {
        entry.fileName = *RegistryNames::Escape(name);
        entry.kind = EntryKind::Value;
    } else if (status != RegistryStatus::Ok) {
        return status;
    } else if (entry.kind != EntryKind::Value) {
        return RegistryStatus::NameInUse;
    }
    return ReplaceValueFile(fd, entry.fileName, value);
}

RegistryStatus RegistryKey::DeleteValue(std::u16string_view name)
{
    if (!IsOpen())
        return RegistryStatus::Failed;
    if (mAccess != RegistryAccess::Write)
        return RegistryStatus::AccessDenied;
    const int fd = static_cast<int>(mHandle);
    WriteLock lock(fd);
    if (lock.Status() != RegistryStatus::Ok)
        return lock.Status();
    Entry entry;
    RegistryStatus status = Find(fd, name, true, entry);
    if (status != RegistryStatus::Ok)
        return status;
    if (entry.kind != EntryKind::Value)
        return RegistryStatus::NotFound;
    return ::unlinkat(fd, entry.fileName.c_str(), 0) == 0 ? RegistryStatus::Ok : RegistryStatusFromErrno(errno);
}

RegistryStatus RegistryKey::DeleteSubKeyTree(std::u16string_view path)
{
    if (!IsOpen())
        return RegistryStatus::Failed;
    if (mAccess != RegistryAccess::Write)
        return RegistryStatus::AccessDenied;
    std::vector<std::u16string_view> components = SplitPath(path);
    if (components.empty())
        return RegistryStatus::BadName;
    const std::u16string_view name = components.back();
    components.pop_back();
    Descriptor parent;
    RegistryStatus status = OpenPath(static_cast<int>(mHandle), components, false, parent);
    if (status != RegistryStatus::Ok)
        return status;
    WriteLock lock(parent.Get());
    if (lock.Status() != RegistryStatus::Ok)
        return lock.Status();
    Entry entry;
    status = Find(parent.Get(), name, true, entry);
    if (status != RegistryStatus::Ok)
        return status;
    if (entry.kind != EntryKind::Key)
        return RegistryStatus::NotFound;
    // The rename is the deletion as readers see it; what follows only frees the space,
    // and what it cannot free is swept by a later write.
    const std::string trash = UniqueName(kDeletedPrefix);
    if (::renameat(parent.Get(), entry.fileName.c_str(), parent.Get(), trash.c_str()) != 0)
        return RegistryStatusFromErrno(errno);
    RemoveTree(parent.Get(), trash);
    return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::ListSubKeys(std::vector<std::u16string>& names) const
{
    if (!IsOpen())
        return RegistryStatus::Failed;
    return ListEntries(static_cast<int>(mHandle), EntryKind::Key, names);
}

RegistryStatus RegistryKey::ListValues(std::vector<std::u16string>& names) const
{
    if (!IsOpen())
        return RegistryStatus::Failed;
    return ListEntries(static_cast<int>(mHandle), EntryKind::Value, names);
}

RegistryStatus RegistryKey::Watch(bool subtree, std::function<void()> onChange)
{
    if (!IsOpen() || !onChange)
        return RegistryStatus::Failed;
    // Watches that fired are forgotten, so a key re-armed for years holds only its live ones.
    std::erase_if(mWatches, [](uint64_t id) { return !RegistryWatch::IsArmed(id); });
    uint64_t id = 0;
    RegistryStatus status = RegistryWatch::Add(static_cast<int>(mHandle), subtree, std::move(onChange), id);
    if (status == RegistryStatus::Ok)
        mWatches.push_back(id);
    return status;
}

} // namespace Platform
