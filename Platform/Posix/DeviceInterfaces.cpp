#include "Platform/DeviceInterfaces.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "Platform/Paths.h"

// The driver host publishes each interface as an entry of its class's folder under
// the runtime root; it moves an entry into place whole and removes it by unlinking,
// so a watch of the folder sees arrivals as moves (or creations) and removals as
// deletions. Names beginning with a dot are the host's entries in the making.

namespace Platform {

namespace {

// While a class's folder does not exist yet, the watch looks for it this often.
constexpr int kMissingFolderRetryMs = 250;

bool IsPublishedName(const char* name) { return name[0] != '.' && name[0] != 0; }

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> paths;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return paths;
    while (const dirent* entry = ::readdir(directory))
        if (IsPublishedName(entry->d_name))
            paths.push_back(folder + "/" + entry->d_name);
    ::closedir(directory);
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

std::string InterfaceClassText(const InterfaceClass& c)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", c.data1, c.data2, c.data3,
                  c.data4[0], c.data4[1], c.data4[2], c.data4[3], c.data4[4], c.data4[5], c.data4[6], c.data4[7]);
    return text;
}

std::string InterfaceClassFolder(const InterfaceClass& interfaceClass)
{
    return RuntimeRoot() + "/devices/" + InterfaceClassText(interfaceClass);
}

std::vector<std::string> ListDeviceInterfaces(const InterfaceClass& interfaceClass)
{
    return ListFolder(InterfaceClassFolder(interfaceClass));
}

struct DeviceInterfaceWatch::Impl {
    struct Watched {
        InterfaceClass interfaceClass;
        std::string folder;
        int descriptor = -1;
    };

    int inotify = -1;
    int stop = -1;
    std::vector<Watched> watched;
    Callback callback;
    std::thread thread;

    ~Impl()
    {
        if (thread.joinable()) {
            const uint64_t one = 1;
            while (::write(stop, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        if (inotify >= 0)
            ::close(inotify);
        if (stop >= 0)
            ::close(stop);
    }

    // Watches every class folder that exists now; a folder found only now may
    // already hold entries, which are reported as arrivals.
    bool AttachMissing(bool report)
    {
        bool missing = false;
        for (Watched& entry : watched) {
            if (entry.descriptor >= 0)
                continue;
            entry.descriptor = ::inotify_add_watch(inotify, entry.folder.c_str(),
                                                   IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                                       IN_DELETE_SELF | IN_ONLYDIR);
            if (entry.descriptor < 0) {
                missing = true;
                continue;
            }
            if (report)
                for (const std::string& path : ListFolder(entry.folder))
                    callback(entry.interfaceClass, path, true);
        }
        return missing;
    }

    void HandleEvents()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(inotify, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                for (Watched& entry : watched) {
                    if (entry.descriptor != event->wd)
                        continue;
                    if ((event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) {
                        entry.descriptor = -1;
                    } else if (event->len > 0 && IsPublishedName(event->name) && (event->mask & IN_ISDIR) == 0) {
                        const bool arrived = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
                        callback(entry.interfaceClass, entry.folder + "/" + event->name, arrived);
                    }
                }
            }
        }
    }

    void Run()
    {
        // Start attached what existed then; a folder made since may already hold
        // entries, which the next attach reports.
        bool missing = false;
        for (const Watched& entry : watched)
            missing = missing || entry.descriptor < 0;
        for (;;) {
            pollfd fds[2] = {{stop, POLLIN, 0}, {inotify, POLLIN, 0}};
            const int ready = ::poll(fds, 2, missing ? kMissingFolderRetryMs : -1);
            if (ready < 0 && errno != EINTR)
                return;
            if ((fds[0].revents & POLLIN) != 0)
                return;
            if ((fds[1].revents & POLLIN) != 0)
                HandleEvents();
            missing = AttachMissing(true);
        }
    }
};

DeviceInterfaceWatch::DeviceInterfaceWatch() = default;
DeviceInterfaceWatch::~DeviceInterfaceWatch() { Stop(); }

bool DeviceInterfaceWatch::Start(std::span<const InterfaceClass> classes, Callback callback)
{
    Stop();
    auto impl = std::make_unique<Impl>();
    impl->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    impl->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->inotify < 0 || impl->stop < 0)
        return false;
    for (const InterfaceClass& interfaceClass : classes)
        impl->watched.push_back({interfaceClass, InterfaceClassFolder(interfaceClass), -1});
    impl->callback = std::move(callback);
    // The folders that exist are watched before Start returns, so nothing published
    // afterwards is missed.
    impl->AttachMissing(false);
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->Run(); });
    mImpl = std::move(impl);
    return true;
}

void DeviceInterfaceWatch::Stop() { mImpl.reset(); }

} // namespace Platform
