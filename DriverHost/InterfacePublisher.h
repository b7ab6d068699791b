#pragma once
// Publishes the device interfaces of the hosted devices: each interface that a
// factory turns on becomes a socket under its class's folder of the runtime root,
// openable only by the host's own user and group; each connection to it is one open
// handle, served on a thread of its own. When the interface goes off the socket goes;
// connections already made stay until their clients close them.
//
// Threading: the listener calls come under the device's mutex; connection threads
// call into the driver at PASSIVE_LEVEL, several at a time.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DriverHost/ConnectionThreads.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"

namespace DriverHost {

class InterfaceSession;

class InterfacePublisher final : public Kernel::Ks::DeviceInterfaceListener {
public:
    InterfacePublisher();
    ~InterfacePublisher();
    InterfacePublisher(const InterfacePublisher&) = delete;
    InterfacePublisher& operator=(const InterfacePublisher&) = delete;

    void OnInterfaceEnabled(const Kernel::Ks::DeviceInterface& deviceInterface) override;
    void OnInterfaceDisabled(const Kernel::Ks::DeviceInterface& deviceInterface) override;

    // The paths published now.
    std::vector<std::string> PublishedPaths();
    // Withdraws every interface and ends every connection (their handles close).
    void Shutdown();

    // The path an interface is published at.
    static std::string PathOf(const Kernel::Ks::DeviceInterface& deviceInterface);

private:
    struct Published;

    void Accept(Published* published);
    // Answers the connection's requests, each exactly once, until it ends.
    static void Serve(int socket, InterfaceSession& session);

    std::mutex mLock;
    std::vector<std::unique_ptr<Published>> mPublished;
    ConnectionThreads mConnections;
};

} // namespace DriverHost
