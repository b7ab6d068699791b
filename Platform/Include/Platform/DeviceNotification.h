#pragma once
// Device interfaces as the driver host publishes them: one entry per interface in a
// folder per interface class below the runtime root, named
// <instance>#<reference> (the interface path is the entry's full path). Listing a
// class gives the interfaces present now; a watch on a class tells of each interface
// that arrives or goes.
//
//   Platform::DeviceInterfaceWatch watch;
//   if (watch.Open(kTopologyClass)) {
//       ... wait until watch.GetWaitHandle() is readable, then:
//       for (const auto& change : watch.ReadChanges()) ...
//   }
//
// Threading: a watch has one owner thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// A class GUID in its storage order (the first three fields little-endian).
using InterfaceClassId = std::array<uint8_t, 16>;

// "{dda54a40-1e4c-11d1-a050-405705c10000}": lower-case, braced.
std::string InterfaceClassText(const InterfaceClassId& interfaceClass);
// The folder of the class's interfaces below the runtime root.
std::string DeviceInterfaceFolder(const InterfaceClassId& interfaceClass);

// Paths of the class's interfaces present now, in name order; empty when none is.
std::vector<std::string> ListDeviceInterfaces(const InterfaceClassId& interfaceClass);

struct DeviceInterfaceChange {
    bool arrived = false; // else removed
    std::string path;
};

class DeviceInterfaceWatch {
public:
    DeviceInterfaceWatch() = default;
    ~DeviceInterfaceWatch();
    DeviceInterfaceWatch(const DeviceInterfaceWatch&) = delete;
    DeviceInterfaceWatch& operator=(const DeviceInterfaceWatch&) = delete;

    // Watches the class's folder, making it (as the runtime root's folders are made:
    // only this user may add entries) when no interface of the class was ever published.
    bool Open(const InterfaceClassId& interfaceClass);
    bool IsOpen() const { return mHandle >= 0; }
    void Close();

    // Readable while changes wait to be read; for waits on several sources at once.
    intptr_t GetWaitHandle() const { return mHandle; }
    // The changes since the last call, in the order they happened; never waits.
    std::vector<DeviceInterfaceChange> ReadChanges();

private:
    intptr_t mHandle = -1;
    std::string mFolder;
};

} // namespace Platform
