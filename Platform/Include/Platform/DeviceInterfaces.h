#pragma once
// Device interfaces present on the machine, by interface class: the paths that
// DeviceHandle opens, listed now, and followed as they arrive and go.
//
//   Platform::DeviceInterfaceWatch watch;
//   watch.Start({&topology, 1}, [](const Platform::InterfaceClass& c, const std::string& path, bool arrived) {...});
//
// Threading: the watch calls back on a thread of its own, one call at a time; Stop
// (and the destructor) return once no callback runs and none will.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Platform {

struct InterfaceClass {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    bool operator==(const InterfaceClass&) const = default;
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
std::string InterfaceClassText(const InterfaceClass& interfaceClass);

// The folder under which the interfaces of a class are published.
std::string InterfaceClassFolder(const InterfaceClass& interfaceClass);

// The paths of the class's interfaces present now, sorted.
std::vector<std::string> ListDeviceInterfaces(const InterfaceClass& interfaceClass);

class DeviceInterfaceWatch {
public:
    using Callback = std::function<void(const InterfaceClass& interfaceClass, const std::string& path, bool arrived)>;

    DeviceInterfaceWatch();
    ~DeviceInterfaceWatch();
    DeviceInterfaceWatch(const DeviceInterfaceWatch&) = delete;
    DeviceInterfaceWatch& operator=(const DeviceInterfaceWatch&) = delete;

    // Reports every arrival and removal from now on (present interfaces are not
    // reported; list them after starting). False when the system refused the watch.
    bool Start(std::span<const InterfaceClass> classes, Callback callback);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Platform
