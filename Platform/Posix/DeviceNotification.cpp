/*
 * Lists the entries of an interface class's folder and reports changes to it through inotify.
 * There is no thread or callback here: Open sets the watch, and the caller then collects what has
 * queued up by calling ReadChanges. The handle and the folder's path are set together and cleared
 * together, because events carry bare names that need the path in front.
 */
#include "Platform/DeviceNotification.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "Platform/Paths.h"
#include "RuntimeFolder.h"

namespace Platform {

namespace {

constexpr const char* kDevicesFolder = "devices";

} // namespace

// The first three groups are stored low byte first and so are printed reversed, the rest in order:
// bytes 00 to 0F give {03020100-0504-0706-0809-0a0b0c0d0e0f}.
std::string InterfaceClassText(const InterfaceClassId& c)
{
    // The text takes 32 digits, 4 dashes, 2 braces and the final zero, 39 bytes in all.
    char text[40];
    std::snprintf(text, sizeof(text), "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", c[3], c[2],
                  c[1], c[0], c[5], c[4], c[7], c[6], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]);
    return text;
}

std::string DeviceInterfaceFolder(const InterfaceClassId& interfaceClass)
{
    return RuntimeRoot() + "/" + kDevicesFolder + "/" + InterfaceClassText(interfaceClass);
}

std::vector<std::string> ListDeviceInterfaces(const InterfaceClassId& interfaceClass)
{
    const std::string folder = DeviceInterfaceFolder(interfaceClass);
    std::vector<std::string> paths;
    DIR* listing = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one without entries.
    if (listing == nullptr)
        return paths;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            paths.push_back(folder + "/" + name);
    }
    ::closedir(listing);
    // readdir promises no order; sorting makes the result depend on the names alone.
    std::sort(paths.begin(), paths.end());
    return paths;
}

DeviceInterfaceWatch::~DeviceInterfaceWatch() { Close(); }

bool DeviceInterfaceWatch::Open(const InterfaceClassId& interfaceClass)
{
    // The old watch goes first, so a failed Open leaves the object closed rather than still on the
    // earlier folder.
    Close();
    std::string folder;
    if (MakeOwnRuntimeFolder(std::string(kDevicesFolder) + "/" + InterfaceClassText(interfaceClass), folder) !=
        RuntimeFolderStatus::Ok)
        return false;
    // Without IN_NONBLOCK the last read in ReadChanges would wait for a new event instead of
    // ending the loop.
    const int handle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (handle < 0)
        return false;
    // Entries are made in place or renamed into place; either way they arrive.
    if (::inotify_add_watch(handle, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        ::close(handle);
        return false;
    }
    mHandle = handle;
    mFolder = folder;
    return true;
}

void DeviceInterfaceWatch::Close()
{
    if (mHandle >= 0)
        ::close(static_cast<int>(mHandle));
    mHandle = -1;
    mFolder.clear();
}

std::vector<DeviceInterfaceChange> DeviceInterfaceWatch::ReadChanges()
{
    std::vector<DeviceInterfaceChange> changes;
    if (mHandle < 0)
        return changes;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(mHandle), buffer, sizeof(buffer));
        if (got <= 0)
            break; // EAGAIN: nothing more waits
        // Each event is a 16-byte header plus `len` bytes of padded name, so one with `len` 16
        // moves the offset by 32.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || (event->mask & IN_ISDIR) != 0)
                continue;
            const bool arrived = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            const bool removed = (event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
            // A rename inside the folder comes as two events and so as two changes: the old name
            // removed, the new one arrived.
            if (arrived || removed)
                changes.push_back({arrived, mFolder + "/" + event->name});
        }
    }
    return changes;
}

} // namespace Platform
