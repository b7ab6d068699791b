/*
 * Turns interface notifications into listening sockets and carries packets between connected
 * clients and their sessions. An enabled interface gets a list entry with a socket and an acceptor
 * thread; the acceptor makes an InterfaceSession for each client, and Serve then loops over
 * receive, answer and send until the connection ends. Withdrawal takes the entry out of the list,
 * stops its acceptor and gives back its factory reference. mLock guards just the list, so threads
 * are joined after it is released.
 */
#include "DriverHost/InterfacePublisher.h"

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "DriverHost/InterfaceSession.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"

namespace DriverHost {

namespace Ks = Kernel::Ks;

namespace {
// Only the host's own user and group reach the interfaces: whoever can open one can
// reconfigure the device.
constexpr mode_t kFolderMode = 0750;
constexpr mode_t kSocketMode = 0660;
// Room for the largest request: the header, four bytes for each handle value, and one full buffer
// each for input and output.
constexpr size_t kMaxRequest = Platform::Posix::kWireRequestHeader + 4 * Platform::kDeviceIoMaxEvents +
                               2 * Platform::kDeviceIoMaxBuffer;

Platform::InterfaceClass ClassOf(const Kernel::Guid& guid)
{
    Platform::InterfaceClass c{guid.data1, guid.data2, guid.data3, {}};
    for (int i = 0; i < 8; ++i)
        c.data4[i] = guid.data4[i];
    return c;
}
} // namespace

// One published interface. It holds a factory reference, and its acceptor must be joined before
// the entry is destroyed, because destroying a joinable std::thread terminates the process.
struct InterfacePublisher::Published {
    std::string path;
    Ks::FilterFactory* factory;
    Kernel::Guid category;
    int socket;
    std::thread acceptor;
};

InterfacePublisher::InterfacePublisher() = default;
InterfacePublisher::~InterfacePublisher() { Shutdown(); }

std::string InterfacePublisher::PathOf(const Ks::DeviceInterface& deviceInterface)
{
    return Platform::InterfaceClassFolder(ClassOf(deviceInterface.category)) + "/" + *deviceInterface.instanceId +
           "#" + deviceInterface.reference;
}

// On failure nothing is listed and no reference is taken, so a later disable for the same
// interface finds no entry and returns.
void InterfacePublisher::OnInterfaceEnabled(const Ks::DeviceInterface& deviceInterface)
{
    const std::string path = PathOf(deviceInterface);
    // Everything before the last slash: "a/b#c" gives the folder "a".
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!Platform::Posix::MakeFolders(folder, kFolderMode)) {
        std::fprintf(stderr, "driver host: cannot create %s\n", folder.c_str());
        return;
    }
    ::unlink(path.c_str());
    const int socket = Platform::Posix::ListenPacketSocket(path, kSocketMode);
    if (socket < 0) {
        std::fprintf(stderr, "driver host: cannot publish %s (errno %d)\n", path.c_str(), errno);
        return;
    }
    // The publication's own reference, taken before the acceptor starts handing the factory to
    // sessions.
    deviceInterface.factory->Reference();
    auto published = std::make_unique<Published>(Published{path, deviceInterface.factory, deviceInterface.category, socket, {}});
    Published* raw = published.get();
    // The raw pointer stays valid when the unique_ptr moves into the list, since the entry itself
    // does not move.
    published->acceptor = std::thread([this, raw] { Accept(raw); });
    std::lock_guard guard(mLock);
    mPublished.push_back(std::move(published));
}

void InterfacePublisher::OnInterfaceDisabled(const Ks::DeviceInterface& deviceInterface)
{
    std::unique_ptr<Published> withdrawn;
    {
        std::lock_guard guard(mLock);
        for (auto it = mPublished.begin(); it != mPublished.end(); ++it) {
            // Both must match, as entries are told apart by factory and category together.
            if ((*it)->factory == deviceInterface.factory && (*it)->category == deviceInterface.category) {
                withdrawn = std::move(*it);
                mPublished.erase(it);
                break;
            }
        }
    }
    if (withdrawn == nullptr)
        return;
    ::unlink(withdrawn->path.c_str());
    ::shutdown(withdrawn->socket, SHUT_RDWR);
    // The shutdown makes the blocked accept4 fail, which ends the thread. The socket is closed
    // only after the join, so its number cannot be reused while the acceptor may still pass it to
    // accept4.
    withdrawn->acceptor.join();
    ::close(withdrawn->socket);
    withdrawn->factory->Dereference();
}

void InterfacePublisher::Accept(Published* published)
{
    for (;;) {
        const int socket = ::accept4(published->socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the interface was withdrawn
        }
        // The session holds its own reference on the factory, so the connection
        // outlives the interface's publication.
        auto session = std::make_shared<InterfaceSession>(published->factory);
        // The captured shared_ptr keeps the session alive while Serve uses it; the session's
        // destructor closes the filter once the last copy is gone.
        mConnections.Add(socket, [session](int client) { Serve(client, *session); });
    }
}

void InterfacePublisher::Serve(int socket, InterfaceSession& session)
{
    using Platform::Posix::ReceiveResult;
    std::vector<uint8_t> bytes;
    std::vector<int> descriptors;
    for (;;) {
        const ReceiveResult outcome =
            Platform::Posix::ReceivePacket(socket, kMaxRequest, Platform::kDeviceIoMaxEvents, bytes, descriptors);
        if (outcome == ReceiveResult::Closed || outcome == ReceiveResult::Failed)
            return;
        // Every request is answered once, one that is no request (too long, too many
        // descriptors) with a refusal.
        const std::vector<uint8_t> reply = outcome == ReceiveResult::Message
                                               ? session.Serve(bytes, std::move(descriptors))
                                               : Platform::Posix::EncodeReply(Kernel::StatusInvalidParameter, 0, {});
        // A new pin's socket goes with the reply that opened it.
        const int passed[1] = {session.TakeReplyDescriptor()};
        const bool sent = Platform::Posix::SendPacket(
            socket, reply, passed[0] >= 0 ? std::span<const int>(passed) : std::span<const int>());
        // Passing a descriptor gives the receiver a duplicate, so the host's copy is closed
        // whether or not the send worked.
        if (passed[0] >= 0)
            ::close(passed[0]);
        if (!sent)
            return;
    }
}

std::vector<std::string> InterfacePublisher::PublishedPaths()
{
    std::lock_guard guard(mLock);
    std::vector<std::string> paths;
    for (const auto& published : mPublished)
        paths.push_back(published->path);
    return paths;
}

void InterfacePublisher::Shutdown()
{
    std::vector<std::unique_ptr<Published>> published;
    {
        // Swapping empties the list, so the destructor's call after an explicit Shutdown has no
        // acceptor left to join.
        std::lock_guard guard(mLock);
        published.swap(mPublished);
    }
    for (auto& entry : published) {
        ::unlink(entry->path.c_str());
        ::shutdown(entry->socket, SHUT_RDWR);
        entry->acceptor.join();
        ::close(entry->socket);
        entry->factory->Dereference();
    }
    // Comes after the joins: with every acceptor ended, none can add a connection behind this
    // call.
    mConnections.CloseAll();
}

} // namespace DriverHost
