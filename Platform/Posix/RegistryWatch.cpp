/*
 * Calls a function once when something changes in a watched directory, or optionally anywhere
 * below it. A single background thread waits on inotify, collects the watches that the events
 * concern, disarms each and then runs its callback. A caller that wants further changes must call
 * Add again, which also walks the tree afresh and so picks up new subdirectories. The maps are
 * shared between callers and the thread under one mutex, which is released while a callback runs,
 * so a callback may itself call Add, Cancel or IsArmed.
 */
#include "Platform/Posix/RegistryWatch.h"

#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform::RegistryWatch {
namespace {

// Writing into an existing file is not among these events, so a changed value is noticed only if
// the change creates, renames, deletes or touches the attributes of an entry. IN_ONLYDIR makes the
// call fail on anything but a directory.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class Service {
public:
    Service()
    {
        mInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        mWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Started in the constructor body, when all members exist, including those declared after
        // mThread. Without both descriptors there is no thread, and Add reports Failed.
        if (mInotify >= 0 && mWake >= 0)
            mThread = std::thread([this] { Run(); });
    }

    ~Service()
    {
        // The write makes poll return and Run leave its loop. The join has to come before the
        // closes, since the thread still uses both descriptors until then.
        if (mThread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(mWake, &one, sizeof one);
            mThread.join();
        }
        if (mInotify >= 0)
            ::close(mInotify);
        if (mWake >= 0)
            ::close(mWake);
    }

    RegistryStatus Add(int directoryFd, bool subtree, std::function<void()> onChange, uint64_t& id)
    {
        if (!mThread.joinable())
            return RegistryStatus::Failed;
        std::lock_guard lock(mMutex);
        Watch watch;
        watch.onChange = std::move(onChange);
        // Each directory is watched before its children are listed, so a key created
        // during the walk is seen either in the listing or as an event.
        RegistryStatus status = AddDirectory(directoryFd, subtree, watch.descriptors);
        if (status != RegistryStatus::Ok) {
            // Nothing is registered under this watch yet, so Release removes the descriptors that
            // only this attempt used and keeps those that armed watches share.
            Release(watch.descriptors);
            return status;
        }
        // Set while the lock is held, so the id is in place before the thread can fire the watch.
        // The callback may still run before Add has returned to its caller.
        id = ++mLastId;
        for (int descriptor : watch.descriptors)
            mByDescriptor[descriptor].insert(id);
        mWatches.emplace(id, std::move(watch));
        return RegistryStatus::Ok;
    }

    void Cancel(uint64_t id)
    {
        std::unique_lock lock(mMutex);
        Disarm(id);
        // Waits for a callback already under way, so that it is no longer running when Cancel
        // returns. The thread itself must not wait, or a callback cancelling its own watch would
        // block forever. For the same reason a caller must not hold a lock that the callback
        // needs.
        if (std::this_thread::get_id() != mThread.get_id())
            mFiringDone.wait(lock, [&] { return mFiring != id; });
    }

    bool IsArmed(uint64_t id)
    {
        std::lock_guard lock(mMutex);
        return mWatches.count(id) != 0;
    }

private:
    struct Watch {
        std::vector<int> descriptors;
        std::function<void()> onChange;
    };

    RegistryStatus AddDirectory(int directoryFd, bool subtree, std::vector<int>& descriptors)
    {
        // Going through the open descriptor watches the very directory the caller holds, even if
        // it has been renamed since.
        const std::string path = "/proc/self/fd/" + std::to_string(directoryFd);
        // inotify returns the same descriptor for a directory it already watches, which is why one
        // descriptor can serve several watches.
        const int descriptor = ::inotify_add_watch(mInotify, path.c_str(), kWatchMask);
        if (descriptor < 0)
            return errno == EACCES || errno == EPERM ? RegistryStatus::AccessDenied : RegistryStatus::Failed;
        descriptors.push_back(descriptor);
        if (!subtree)
            return RegistryStatus::Ok;
        // A fresh open has its own read position and is closed by closedir, which leaves
        // directoryFd to the caller.
        const int listFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (listing == nullptr) {
            if (listFd >= 0)
                ::close(listFd);
            return RegistryStatus::Failed;
        }
        RegistryStatus status = RegistryStatus::Ok;
        while (const dirent* entry = ::readdir(listing)) {
            // Besides the store's dot entries this skips "." and "..", without which the recursion
            // would not end.
            if (entry->d_name[0] == '.')
                continue;
            // O_NOFOLLOW keeps a symbolic link from leading the walk out of the tree or round in a
            // circle.
            const int childFd = ::openat(directoryFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0)
                continue; // a value, or a key deleted meanwhile: its parent's watch covers it
            status = AddDirectory(childFd, true, descriptors);
            ::close(childFd);
            if (status != RegistryStatus::Ok)
                break;
        }
        ::closedir(listing);
        return status;
    }

    // Drops the inotify watches that no armed watch uses any more.
    void Release(const std::vector<int>& descriptors)
    {
        for (int descriptor : descriptors) {
            auto users = mByDescriptor.find(descriptor);
            if (users == mByDescriptor.end() || users->second.empty()) {
                if (users != mByDescriptor.end())
                    mByDescriptor.erase(users);
                ::inotify_rm_watch(mInotify, descriptor);
            }
        }
    }

    // Expects mMutex to be held. Returns the callback, or an empty function if the watch has
    // already fired or been cancelled. The id is taken out of every user set before Release looks
    // for sets that are empty.
    std::function<void()> Disarm(uint64_t id)
    {
        auto found = mWatches.find(id);
        if (found == mWatches.end())
            return {};
        Watch watch = std::move(found->second);
        mWatches.erase(found);
        for (int descriptor : watch.descriptors) {
            auto users = mByDescriptor.find(descriptor);
            if (users != mByDescriptor.end())
                users->second.erase(id);
        }
        Release(watch.descriptors);
        return std::move(watch.onChange);
    }

    void Fire(const std::set<uint64_t>& ids)
    {
        for (uint64_t id : ids) {
            std::function<void()> onChange;
            {
                std::lock_guard lock(mMutex);
                onChange = Disarm(id);
                // Set in the same locked section as the disarming, so Cancel finds the watch
                // either still armed or marked as firing, with no gap between.
                if (onChange)
                    mFiring = id;
            }
            if (!onChange)
                continue;
            onChange();
            {
                std::lock_guard lock(mMutex);
                mFiring = 0;
            }
            mFiringDone.notify_all();
        }
    }

    void Run()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            pollfd fds[2] = {{mInotify, POLLIN, 0}, {mWake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the events, so shutdown does not wait for pending changes to be
            // delivered.
            if (fds[1].revents != 0)
                return;
            const ssize_t length = ::read(mInotify, buffer, sizeof buffer);
            if (length <= 0)
                continue;
            // A set, so many events in one read still fire a watch only once.
            std::set<uint64_t> due;
            {
                std::lock_guard lock(mMutex);
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    // Events vary in length: len counts the name with its padding, so a 16-byte
                    // header with a 16-byte name field moves the offset by 32.
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    Collect(*event, due);
                }
            }
            Fire(due);
        }
    }

    void Collect(const inotify_event& event, std::set<uint64_t>& due)
    {
        // Has to be tested first, as an overflow event belongs to no directory and its wd of -1
        // would match no entry.
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: every watch may have missed its change.
            for (const auto& [id, watch] : mWatches)
                due.insert(id);
            return;
        }
        if (event.mask & IN_IGNORED) {
            mByDescriptor.erase(event.wd); // the directory is gone; its watch with it
            return;
        }
        // Events about the watched directory itself carry no name, so len is checked before the
        // first character is read.
        if (event.len > 0 && event.name[0] == '.')
            return; // the store's own temporary and deleted entries
        auto users = mByDescriptor.find(event.wd);
        if (users != mByDescriptor.end())
            due.insert(users->second.begin(), users->second.end());
    }

    int mInotify = -1;
    int mWake = -1;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mFiringDone;
    uint64_t mLastId = 0;
    // The id whose callback is running, or 0 for none; ids start at 1 and are not reused.
    uint64_t mFiring = 0;
    std::map<uint64_t, Watch> mWatches;
    // The ids of the armed watches that use each inotify descriptor. An entry may vanish before
    // its watches do, when the directory is deleted, so lookups must allow for a missing one.
    std::map<int, std::set<uint64_t>> mByDescriptor;
};

Service& TheService()
{
    // Created on the first call of any of the functions below, which also starts the thread;
    // destroyed at normal program exit, which joins it.
    static Service service;
    return service;
}

} // namespace

RegistryStatus Add(int directoryFd, bool subtree, std::function<void()> onChange, uint64_t& id)
{
    return TheService().Add(directoryFd, subtree, std::move(onChange), id);
}

void Cancel(uint64_t id)
{
    TheService().Cancel(id);
}

bool IsArmed(uint64_t id)
{
    return TheService().IsArmed(id);
}

} // namespace Platform::RegistryWatch
